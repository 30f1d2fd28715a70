// qvmacsvr: the local screen server.
//
// Serves the X display named by DISPLAY over RFB through TigerVNC's scraping
// server, run as a child, on a Unix socket in this user's runtime folder
// (mode 0600, no TCP port). The scraper listens on TCP in a network namespace
// of its own, behind a forwarder that holds the socket file, since over TCP
// it sends each update whole; beside the socket file, the forwarder hands a
// TCP connection to the scraper to whoever asks (the program's relay, which
// then reads the scraper directly). "--no-namespace" (for tests and
// diagnosis), a display the namespace cannot reach, or a system that refuses
// namespaces has the scraper serve the socket file itself. Which way it went
// goes to stderr. It answers the control datagrams on a Unix datagram socket
// beside it: "~PING|" gets "~PONG|" back, "~KILL|" ends it.
// Only datagrams whose sender runs as this user count, and the folder and its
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
#include "platform/descriptorpassing.h"
#include "platform/descriptors.h"
#include "platform/runtimefolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <memory>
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

// The scraper's TCP port inside its private network namespace; nothing
// outside that namespace can reach it.
constexpr int kPrivatePort = 5900;
// Viewers the forwarder serves at once (the relay opens one per projection).
constexpr int kMaxForwarded = 8;
// Bytes held per direction of a forwarded connection; a full buffer stops
// reading the side that fills it.
constexpr size_t kForwardBuffer = 256 * 1024;
// How long the forwarder waits for the scraper to listen before it gives up.
constexpr int kScraperStartMs = 60 * 1000;

// A display reached through its socket file, which a new network namespace
// still sees (the abstract socket and TCP hosts it does not): ":N[.S]" or
// "unix:N[.S]".
bool localDisplay(const char *display)
{
    if (std::strncmp(display, "unix:", 5) == 0)
        display += 4;
    if (*display++ != ':' || !std::isdigit(static_cast<unsigned char>(*display)))
        return false;
    while (std::isdigit(static_cast<unsigned char>(*display)))
        ++display;
    if (*display == '.') {
        ++display;
        if (!std::isdigit(static_cast<unsigned char>(*display)))
            return false;
        while (std::isdigit(static_cast<unsigned char>(*display)))
            ++display;
    }
    return *display == '\0';
}

bool writeProcFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0)
        ::close(fd);
    return written;
}

bool bringUpLoopback()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0
                    && (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        ::close(fd);
    return up;
}

// Moves this process into a network namespace of its own, in a user
// namespace of its own where the user stays itself (an unprivileged user
// needs one; so the same way is taken with or without privileges); when user
// namespaces are refused, a network namespace alone where privileges allow.
// False, with nothing changed, when neither can be had.
bool enterPrivateNetwork()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        // Past this point there is no way back: a namespace without the maps
        // leaves nothing of this user to serve the screen with.
        if (!writeProcFile("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1")
            || !writeProcFile("/proc/self/setgroups", "deny")
            || !writeProcFile("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1")) {
            complain("cannot map this user into the screen server's namespace");
            ::_exit(127);
        }
    } else if (::unshare(CLONE_NEWNET) != 0) {
        return false;
    }
    if (!bringUpLoopback()) {
        complain("cannot bring up the loopback of the screen server's namespace");
        ::_exit(127);
    }
    return true;
}

// The null device as 0-2 and no other descriptor but those in `keep`, which
// become 3, 4, ... in turn (-1 for one that cannot be kept).
std::vector<int> nullStandardStreams(std::vector<int> keep = {})
{
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    // Out of the way first, so that no move lands on one still to be moved.
    const int above = 3 + int(keep.size());
    for (int &fd : keep)
        fd = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, above) : -1;
    for (size_t i = 0; i < keep.size(); ++i) {
        const int target = 3 + int(i);
        if (keep[i] >= 0)
            keep[i] = ::dup3(keep[i], target, O_CLOEXEC) == target ? target : -1;
        if (keep[i] < 0)
            ::close(target);
    }
    closeDescriptorsFrom(above);
    return keep;
}

// Runs the scraper in this process. It gets SIGKILL when its parent dies,
// the null device as 0-2 and no other descriptor.
[[noreturn]] void execScraper(pid_t parent, const char *display, const std::string &socketPath, bool operate,
                              const sigset_t &originalMask)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) // the parent died before the line above
        ::_exit(127);
    ::sigprocmask(SIG_SETMASK, &originalMask, nullptr);
    nullStandardStreams();
    const std::string port = std::to_string(kPrivatePort);
    // On a socket file, readable and writable by this user alone; or on the
    // loopback of a network namespace nobody else is in.
    std::vector<const char *> args = {"X0tigervnc", "-display", display};
    if (socketPath.empty()) {
        for (const char *arg : {"-rfbport", port.c_str(), "-interface", "127.0.0.1"})
            args.push_back(arg);
    } else {
        for (const char *arg : {"-rfbport", "-1", "-rfbunixpath", socketPath.c_str(), "-rfbunixmode", "0600"})
            args.push_back(arg);
    }
    for (const char *arg : {"-SecurityTypes", "None", "-AlwaysShared=1"})
        args.push_back(arg);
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

int dialScraper()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(kPrivatePort);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) {
        const int on = 1; // a viewer's key or pointer goes at once
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        return fd;
    }
    if (fd >= 0)
        ::close(fd);
    return -1;
}

void pause(int ms)
{
    const timespec pause{ms / 1000, (ms % 1000) * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
}

// One viewer's connection: the viewer's side, the scraper's side, and what
// is on its way to each.
struct Forward {
    int fd[2] = {-1, -1};
    std::unique_ptr<char[]> buffer[2]; // buffer[i] goes out on fd[i], from head[i] to tail[i]
    size_t head[2] = {0, 0};
    size_t tail[2] = {0, 0};
    bool ended = false;                // a side has ended: flush, then close both

    size_t queued(int side) const { return tail[side] - head[side]; }
};

// Reads what side `from` has into the buffer for the other side; false when
// that side has ended.
bool pull(Forward &f, int from)
{
    const int to = 1 - from;
    if (f.head[to] > 0) {
        std::memmove(f.buffer[to].get(), f.buffer[to].get() + f.head[to], f.queued(to));
        f.tail[to] -= f.head[to];
        f.head[to] = 0;
    }
    if (f.tail[to] == kForwardBuffer)
        return true;
    const ssize_t got = ::read(f.fd[from], f.buffer[to].get() + f.tail[to], kForwardBuffer - f.tail[to]);
    if (got > 0)
        f.tail[to] += size_t(got);
    return got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN));
}

bool push(Forward &f, int to)
{
    const ssize_t put = ::send(f.fd[to], f.buffer[to].get() + f.head[to], f.queued(to), MSG_NOSIGNAL);
    if (put < 0)
        return errno == EINTR || errno == EAGAIN;
    f.head[to] += size_t(put);
    if (f.head[to] == f.tail[to])
        f.head[to] = f.tail[to] = 0;
    return true;
}

// A connection to the scraper, non-blocking; -1 once it has not listened for
// a second or has ended.
int dialScraperPatiently(pid_t scraper)
{
    int server = dialScraper();
    for (int tries = 0; server < 0 && tries < 50 && !reaped(scraper); ++tries) {
        pause(20);
        server = dialScraper();
    }
    if (server >= 0 && ::fcntl(server, F_SETFL, O_NONBLOCK) != 0) {
        ::close(server);
        server = -1;
    }
    return server;
}

// Binds and opens a listening socket file, 0600; one left by a killed server
// is replaced.
bool listenOn(int listener, const std::string &path)
{
    sockaddr_un address;
    if (listener < 0 || !socketAddress(path, address) || ::fchmod(listener, 0600) != 0)
        return false;
    bool bound = ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    if (!bound && errno == EADDRINUSE && staleSocket(path, SOCK_STREAM) && ::unlink(path.c_str()) == 0)
        bound = ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    return bound && ::listen(listener, kMaxForwarded) == 0;
}

// Gives whoever asks on the handover socket (this user alone can) a
// connection of its own to the scraper, as one byte with the descriptor
// beside it, and keeps no part in it: the updates then go from the scraper
// to the asker with no copy between. When the scraper cannot be reached the
// asker gets nothing, and takes the socket file instead.
void handOver(int handover, pid_t scraper)
{
    const int asker = ::accept4(handover, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (asker < 0)
        return;
    const int server = dialScraperPatiently(scraper);
    if (server >= 0) {
        sendDescriptor(asker, server);
        ::close(server);
    }
    ::close(asker);
}

// The forwarder: the scraper serves on the loopback of this process's own
// network namespace. This process hands a connection to it to whoever asks on
// the handover socket (the program's relay), and carries each other viewer of
// the socket file to it and back, in large pieces, so the scraper's corked
// updates stay whole. It ends when the scraper ends; the scraper ends with it.
[[noreturn]] void forward(pid_t scraper, int listener, int handover, const std::string &socketPath,
                          const std::string &handoverPath)
{
    sigset_t watched;
    sigemptyset(&watched);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&watched, signal);
    const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
    auto scraperEnded = [scraper] { return reaped(scraper); };
    auto end = [scraper](int code) {
        stopScraper(scraper, kStopGraceMs);
        ::_exit(code);
    };
    if (signals < 0)
        end(127);

    // The socket file appears once the scraper listens, as it did when the
    // scraper made it itself.
    int probe = -1;
    for (int waited = 0; (probe = dialScraper()) < 0; waited += 20) {
        if (waited >= kScraperStartMs || scraperEnded())
            end(127);
        pause(20);
    }
    ::close(probe);

    // The handover first: a relay that finds the socket file finds it too.
    if (!listenOn(handover, handoverPath) || !listenOn(listener, socketPath))
        end(127);

    std::vector<Forward> forwards;
    std::vector<pollfd> fds;
    constexpr size_t kWatchedBefore = 3; // the signals, the socket file and the handover, before the viewers
    for (;;) {
        fds.assign({{signals, POLLIN, 0}, {listener, POLLIN, 0}, {handover, POLLIN, 0}});
        for (const Forward &f : forwards) {
            for (int side = 0; side < 2; ++side) {
                short events = 0;
                if (!f.ended && f.queued(1 - side) < kForwardBuffer)
                    events |= POLLIN;
                if (f.queued(side) > 0)
                    events |= POLLOUT;
                // A side with nothing to do is not watched: its hang-up would wake us for nothing.
                fds.push_back({events ? f.fd[side] : -1, events, 0});
            }
        }
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            end(1);
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof(info)) == ssize_t(sizeof(info))) {
                if (info.ssi_signo != SIGCHLD)
                    end(0);
                if (scraperEnded())
                    ::_exit(1);
            }
        }
        for (size_t i = 0; i < forwards.size(); ++i) {
            Forward &f = forwards[i];
            bool alive = true;
            for (int side = 0; side < 2 && alive; ++side) {
                const pollfd &watched = fds[kWatchedBefore + 2 * i + side];
                if ((watched.revents & POLLOUT) && !push(f, side))
                    alive = false;
                else if ((watched.revents & (POLLIN | POLLHUP | POLLERR)) && !f.ended
                         && (!(watched.events & POLLIN) || !pull(f, side)))
                    f.ended = true;
            }
            if (alive && f.ended && (f.queued(0) > 0 || f.queued(1) > 0)) {
                // Flushes what is left; a side that cannot take it any more ends it.
                for (int side = 0; side < 2 && alive; ++side)
                    if (f.queued(side) > 0 && (fds[kWatchedBefore + 2 * i + side].revents & (POLLHUP | POLLERR)))
                        alive = false;
            }
            if (!alive || (f.ended && f.queued(0) == 0 && f.queued(1) == 0)) {
                ::close(f.fd[0]);
                ::close(f.fd[1]);
                f.fd[0] = -1;
            }
        }
        forwards.erase(std::remove_if(forwards.begin(), forwards.end(), [](const Forward &f) { return f.fd[0] < 0; }),
                       forwards.end());
        if (fds[2].revents & POLLIN)
            handOver(handover, scraper);
        if (fds[1].revents & POLLIN) {
            const int viewer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (viewer >= 0 && int(forwards.size()) >= kMaxForwarded) {
                ::close(viewer);
            } else if (viewer >= 0) {
                const int server = dialScraperPatiently(scraper);
                if (server < 0) {
                    ::close(viewer);
                } else {
                    Forward f;
                    f.fd[0] = viewer;
                    f.fd[1] = server;
                    f.buffer[0].reset(new char[kForwardBuffer]);
                    f.buffer[1].reset(new char[kForwardBuffer]);
                    forwards.push_back(std::move(f));
                }
            }
        }
    }
}

// Starts the scraping server, in a network namespace of its own behind a
// forwarder when it can have one and `useNamespace` allows, else on the
// socket file itself. The process returned (the forwarder or the scraper)
// gets SIGKILL when this process dies, however it dies, and takes the
// scraper along; output goes to the null device, and neither gets any other
// descriptor of this process or of what started it.
pid_t startScraper(const char *display, const std::string &socketPath, const std::string &handoverPath, bool operate,
                   bool useNamespace, const sigset_t &originalMask)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;

    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) // the parent died before the line above
        ::_exit(127);
    ::umask(0077);
    const bool local = localDisplay(display);
    // Made before the namespace, so the sockets belong to the network the
    // program is in and show there as the screen server's.
    const auto listen = [&] {
        return useNamespace && local ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) : -1;
    };
    const int listener = listen();
    const int handover = listen();
    if (!useNamespace || !local || listener < 0 || handover < 0 || !enterPrivateNetwork()) {
        complain(!useNamespace ? "serving on the socket file (no private network, as asked)"
                 : !local      ? "serving on the socket file (the display is not local: no private network)"
                               : "serving on the socket file (no private network namespace to be had)");
        execScraper(parent, display, socketPath, operate, originalMask);
    }
    // A change of credentials may clear the parent-death signal: set again.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    complain("serving over TCP in a private network namespace, through the socket file");
    const std::vector<int> kept = nullStandardStreams({listener, handover});
    const pid_t forwarder = ::getpid();
    const pid_t scraper = ::fork();
    if (scraper == 0)
        execScraper(forwarder, display, std::string(), operate, originalMask);
    if (scraper < 0)
        ::_exit(127);
    forward(scraper, kept[0], kept[1], socketPath, handoverPath);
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
    bool useNamespace = true;
    const char *folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--operate") == 0) {
            operate = true;
        } else if (std::strcmp(argv[i], "--no-namespace") == 0) {
            useNamespace = false;
        } else if (std::strcmp(argv[i], "--runtime-folder") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else {
            complain("usage: qvmacsvr [--operate] [--no-namespace] [--runtime-folder <folder>]");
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
    const std::string handoverPath = RuntimeFolder::file(screen_server_handover);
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
    const pid_t child = startScraper(display, rfbPath, handoverPath, operate, useNamespace, original);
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
    for (const std::string &path : {rfbPath, handoverPath}) {
        if (staleSocket(path, SOCK_STREAM))
            ::unlink(path.c_str());
    }
    removeControlSocket(controlPath, controlInode);
    return result;
}
