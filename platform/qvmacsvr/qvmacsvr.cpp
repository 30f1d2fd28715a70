// qvmacsvr: the local screen server.
//
// Serves the X display named by DISPLAY over RFB through TigerVNC's scraping
// server, run as a child, on a Unix socket in this user's runtime folder
// (mode 0600, no TCP port), and answers the control datagrams on a Unix
// datagram socket beside it: "~PING|" gets "~PONG|" back, "~KILL|" ends it.
// Only datagrams whose sender runs as this user count, and the folder and both
// sockets are closed to other users. Keys, pointer and desktop-size changes
// from viewers are taken only when started with "--operate". The program
// hands over the runtime folder it uses with "--runtime-folder <folder>", so
// both meet in the same one; without it the server chooses one itself (a
// start by hand). SIGTERM, SIGINT
// and SIGHUP end it too; the program that starts it has the system send it
// SIGTERM when the program is gone. The child never outlives it, and when the
// child cannot serve (no display, no server binary) this program ends as
// well, so the controller's ping falls silent.

#include "core/ports.h"
#include "platform/credentialdatagram.h"
#include "platform/descriptors.h"
#include "platform/runtimefolder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The scraper's time to end on its own when asked to stop. When the program
// that started this one is gone there is none: the screen must stop being
// served at once, however loaded the machine.
constexpr int kStopGraceMs = 1000;

void complain(const char *what)
{
    std::fprintf(stderr, "qvmacsvr: %s\n", what);
}

bool socketAddress(const std::string &path, sockaddr_un &address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A socket file of ours that nobody receives on any more (its server was killed).
bool staleSocket(const std::string &path, int type)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    const int probe = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    const bool refused = probe >= 0
                         && ::connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
                         && errno == ECONNREFUSED;
    if (probe >= 0)
        ::close(probe);
    return refused;
}

// Binds the control socket, 0600, with the senders' credentials on every
// datagram. A second server fails here instead of answering for the first; a
// socket left by a killed one is replaced.
int openControlSocket(const std::string &path, ino_t &inode)
{
    sockaddr_un address;
    if (!socketAddress(path, address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // The socket file takes its mode from the socket, as the program's own do.
    bool bound = ::fchmod(fd, 0600) == 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    if (!bound && errno == EADDRINUSE && staleSocket(path, SOCK_DGRAM) && ::unlink(path.c_str()) == 0)
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    struct stat st {};
    if (!bound || ::lstat(path.c_str(), &st) != 0) {
        ::close(fd);
        return -1;
    }
    inode = st.st_ino;
    return fd;
}

// Removes the control socket when it is still the one this process made.
void removeControlSocket(const std::string &path, ino_t inode)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode)
        ::unlink(path.c_str());
}

// Starts the scraping server. It gets SIGKILL when this process dies, however
// it dies; its output goes to the null device, and it gets no other
// descriptor of this process or of what started it.
pid_t startScraper(const char *display, const std::string &socketPath, bool operate, const sigset_t &originalMask)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;

    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) // the parent died before the line above
        ::_exit(127);
    ::sigprocmask(SIG_SETMASK, &originalMask, nullptr);
    ::umask(0077);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    closeDescriptorsFrom(3);
    // No TCP port: the socket file alone, readable and writable by this user.
    std::vector<const char *> args = {"X0tigervnc",  "-display",      display, "-rfbport",       "-1",
                                      "-rfbunixpath", socketPath.c_str(), "-rfbunixmode", "0600",
                                      "-SecurityTypes", "None",      "-AlwaysShared=1"};
    if (!operate) {
        // The user does not let viewers drive this computer.
        for (const char *refuse : {"-AcceptKeyEvents=0", "-AcceptPointerEvents=0", "-AcceptSetDesktopSize=0"})
            args.push_back(refuse);
    }
    args.push_back(nullptr);
    // X0tigervnc is the server itself; elsewhere x0vncserver is, not a wrapper.
    ::execvp("X0tigervnc", const_cast<char *const *>(args.data()));
    args[0] = "x0vncserver";
    ::execvp("x0vncserver", const_cast<char *const *>(args.data()));
    ::_exit(127);
}

bool reaped(pid_t child)
{
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    return done == child || (done < 0 && errno == ECHILD);
}

void stopScraper(pid_t child, int graceMs)
{
    if (reaped(child))
        return;
    ::kill(child, SIGTERM);
    for (int waited = 0; waited < graceMs; waited += 10) {
        if (reaped(child))
            return;
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

enum class Command { None, Ping, Kill };

// Only datagrams from a process of this user count (the kernel vouches for
// the sender's credentials); the text ends at a zero byte.
Command readCommand(int fd, sockaddr_un &sender, socklen_t &senderLength)
{
    char data[64];
    const CredentialDatagram received = receiveWithCredentials(fd, data, sizeof(data));
    if (received.size <= 0 || received.uid != static_cast<long long>(::geteuid()))
        return Command::None;
    sender = received.sender;
    senderLength = received.senderLength;
    const std::string text(data, ::strnlen(data, size_t(received.size)));
    if (text == "~PING|")
        return Command::Ping;
    if (text == "~KILL|")
        return Command::Kill;
    return Command::None;
}

} // namespace

int main(int argc, char **argv)
{
    bool operate = false;
    const char *folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--operate") == 0) {
            operate = true;
        } else if (std::strcmp(argv[i], "--runtime-folder") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else {
            complain("usage: qvmacsvr [--operate] [--runtime-folder <folder>]");
            return 2;
        }
    }
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        complain("no DISPLAY to serve");
        return 1;
    }
    if (folder && !RuntimeFolder::adopt(folder)) {
        complain("the runtime folder handed over is not a private folder of this user");
        return 1;
    }
    const std::string controlPath = RuntimeFolder::file(screen_server_control);
    const std::string rfbPath = RuntimeFolder::file(screen_server_socket);
    if (controlPath.empty()) {
        complain("no private runtime folder for the sockets");
        return 1;
    }

    // Signals arrive through a descriptor, so the loop below sees them in turn.
    sigset_t handled, original;
    sigemptyset(&handled);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&handled, signal);
    ::signal(SIGPIPE, SIG_IGN);
    ::sigprocmask(SIG_BLOCK, &handled, &original);
    const int signals = ::signalfd(-1, &handled, SFD_CLOEXEC);

    ino_t controlInode = 0;
    const int control = openControlSocket(controlPath, controlInode);
    if (signals < 0 || control < 0) {
        complain("cannot open the control socket");
        return 1;
    }

    const pid_t owner = ::getppid();
    const pid_t child = startScraper(display, rfbPath, operate, original);
    if (child < 0) {
        complain("cannot start the RFB server");
        removeControlSocket(controlPath, controlInode);
        return 1;
    }

    int result = 0;
    pollfd fds[] = {{signals, POLLIN, 0}, {control, POLLIN, 0}};
    for (bool running = true; running;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof(info)) != ssize_t(sizeof(info)))
                continue;
            if (info.ssi_signo != SIGCHLD)
                break; // asked to end
            if (reaped(child)) {
                complain("the RFB server has ended");
                result = 1;
                break;
            }
            continue;
        }
        if (fds[1].revents & POLLIN) {
            sockaddr_un sender{};
            socklen_t senderLength = 0;
            const Command command = readCommand(control, sender, senderLength);
            // An unbound sender has no address to answer to.
            if (command == Command::Ping && senderLength > sizeof(sa_family_t))
                ::sendto(control, "~PONG|", 6, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&sender), senderLength);
            else if (command == Command::Kill)
                running = false;
        }
    }
    // The scraper first: its RFB socket must be gone before a new server may
    // take the control socket and start one of its own. The system has made
    // another process our parent when the owner died.
    const bool ownerGone = ::getppid() != owner;
    stopScraper(child, ownerGone ? 0 : kStopGraceMs);
    if (staleSocket(rfbPath, SOCK_STREAM))
        ::unlink(rfbPath.c_str());
    removeControlSocket(controlPath, controlInode);
    return result;
}
