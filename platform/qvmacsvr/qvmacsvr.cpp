// qvmacsvr: the local screen server.
//
// Serves the X display named by DISPLAY over RFB on 127.0.0.1:5999 through
// TigerVNC's scraping server, run as a child, and answers the control
// datagrams on UDP 127.0.0.1:13132: "~PING|" gets "~PONG|" back, "~KILL|" ends
// it. SIGTERM, SIGINT and SIGHUP end it too. The child never outlives it, and
// when the child cannot serve (no display, no server binary, port taken) this
// program ends as well, so the controller's ping falls silent.

#include "core/ports.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

constexpr int kStopGraceMs = 2000;

void complain(const char *what)
{
    std::fprintf(stderr, "qvmacsvr: %s\n", what);
}

// Binds the control socket to loopback; the port is ours alone, so a second
// server fails here instead of answering for the first.
int openControlSocket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_udp_server_send);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Starts the scraping server. It gets SIGKILL when this process dies, however
// it dies; its output goes to the null device.
pid_t startScraper(const char *display, const sigset_t &originalMask)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;

    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) // the parent died before the line above
        ::_exit(127);
    ::sigprocmask(SIG_SETMASK, &originalMask, nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    const std::string port = std::to_string(port_vnc_server);
    const char *args[] = {"X0tigervnc",    "-display",      display,           "-rfbport",
                          port.c_str(),    "-interface",    "127.0.0.1",       "-localhost",
                          "-SecurityTypes", "None",         "-AlwaysShared=1", nullptr};
    // X0tigervnc is the server itself; elsewhere x0vncserver is, not a wrapper.
    ::execvp("X0tigervnc", const_cast<char *const *>(args));
    args[0] = "x0vncserver";
    ::execvp("x0vncserver", const_cast<char *const *>(args));
    ::_exit(127);
}

bool reaped(pid_t child)
{
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    return done == child || (done < 0 && errno == ECHILD);
}

void stopScraper(pid_t child)
{
    if (reaped(child))
        return;
    ::kill(child, SIGTERM);
    for (int waited = 0; waited < kStopGraceMs; waited += 10) {
        if (reaped(child))
            return;
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

enum class Command { None, Ping, Kill };

// Only datagrams from this machine count; the text ends at a zero byte.
Command readCommand(int fd, sockaddr_in &sender)
{
    char data[64];
    socklen_t length = sizeof(sender);
    const ssize_t size = ::recvfrom(fd, data, sizeof(data), 0, reinterpret_cast<sockaddr *>(&sender), &length);
    if (size <= 0 || sender.sin_family != AF_INET || (ntohl(sender.sin_addr.s_addr) >> 24) != 127)
        return Command::None;
    const std::string text(data, ::strnlen(data, size_t(size)));
    if (text == "~PING|")
        return Command::Ping;
    if (text == "~KILL|")
        return Command::Kill;
    return Command::None;
}

} // namespace

int main()
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        complain("no DISPLAY to serve");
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

    const int control = openControlSocket();
    if (signals < 0 || control < 0) {
        complain("cannot open the control socket");
        return 1;
    }

    const pid_t child = startScraper(display, original);
    if (child < 0) {
        complain("cannot start the RFB server");
        return 1;
    }

    pollfd fds[] = {{signals, POLLIN, 0}, {control, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof(info)) != ssize_t(sizeof(info)))
                continue;
            if (info.ssi_signo == SIGCHLD) {
                if (reaped(child)) {
                    complain("the RFB server has ended");
                    return 1;
                }
                continue;
            }
            break; // asked to end
        }
        if (fds[1].revents & POLLIN) {
            sockaddr_in sender{};
            const Command command = readCommand(control, sender);
            if (command == Command::Ping)
                ::sendto(control, "~PONG|", 6, 0, reinterpret_cast<sockaddr *>(&sender), sizeof(sender));
            else if (command == Command::Kill)
                break;
        }
    }
    stopScraper(child);
    return 0;
}
