#include "scraper.h"

#include "forwarder.h"
#include "platform/descriptors.h"
#include "privatenetwork.h"
#include "privileges.h"
#include "socketfiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace {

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

// Ends this process (SIGKILL) when `parent` dies; false when it already has.
bool dieWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return ::getppid() == parent; // else the parent died before the line above
}

// Runs the scraper in this process: on `socketPath`, or on the private
// loopback when that is empty.
[[noreturn]] void execScraper(pid_t parent, const ScraperStart &start, const std::string &socketPath)
{
    if (!dieWithParent(parent))
        ::_exit(127);
    ::sigprocmask(SIG_SETMASK, &start.originalMask, nullptr);
    nullStandardStreams();
    if (!dropPrivileges())
        ::_exit(127);
    const std::string port = std::to_string(kScraperPort);
    std::vector<const char *> args = {"X0tigervnc", "-display", start.display};
    if (socketPath.empty()) {
        for (const char *arg : {"-rfbport", port.c_str(), "-interface", "127.0.0.1"})
            args.push_back(arg);
    } else {
        for (const char *arg : {"-rfbport", "-1", "-rfbunixpath", socketPath.c_str(), "-rfbunixmode", "0600"})
            args.push_back(arg);
    }
    // Every viewer is a process of this user and reaches the scraper from one
    // address (the private loopback, or the socket file): the blacklist would
    // turn the program's own relay away after a few connections that closed
    // before their handshake.
    for (const char *arg : {"-SecurityTypes", "None", "-AlwaysShared=1", "-UseBlacklist=0"})
        args.push_back(arg);
    if (!start.operate) {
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

} // namespace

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

bool scraperListens()
{
    // 127.0.0.1:kScraperPort in the kernel's notation, listening (state 0A).
    char local[32];
    std::snprintf(local, sizeof(local), "0100007F:%04X", unsigned(kScraperPort));
    FILE *table = std::fopen("/proc/self/net/tcp", "re");
    if (!table)
        return false;
    char line[256];
    bool listening = false;
    while (!listening && std::fgets(line, sizeof(line), table)) {
        char address[32] = {}, remote[32] = {};
        unsigned state = 0;
        listening = std::sscanf(line, " %*u: %31s %31s %x", address, remote, &state) == 3
                    && std::string(address) == local && state == 0x0A;
    }
    std::fclose(table);
    return listening;
}

int dialScraper()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int on = 1; // a viewer's key or pointer goes at once
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(kScraperPort);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 || errno == EINPROGRESS)
        return fd;
    ::close(fd);
    return -1;
}

pid_t startScraper(const ScraperStart &start)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;

    if (!dieWithParent(parent))
        ::_exit(127);
    ::umask(0077);
    const bool reachable = start.privateNetwork && displayReachableFromPrivateNetwork(start.display);
    // Made before the namespace, so the sockets belong to the network the
    // program is in and show there as the screen server's.
    const auto socket = [&] { return reachable ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) : -1; };
    const int listener = socket();
    const int handover = socket();
    if (!reachable || listener < 0 || handover < 0 || !enterPrivateNetwork()) {
        complain(!start.privateNetwork ? "serving on the socket file (no private network, as asked)"
                 : !reachable ? "serving on the socket file (the display's socket file is not provably its server's: "
                                "no private network)"
                              : "serving on the socket file (no private network namespace to be had)");
        execScraper(parent, start, start.socketPath);
    }
    // Entering a user namespace clears the parent-death signal: set again.
    if (!dieWithParent(parent))
        ::_exit(127);
    complain("serving over TCP in a private network namespace, through the socket file");
    const std::vector<int> kept = nullStandardStreams({listener, handover});
    // The namespace gave this process every capability there; a forwarder of
    // viewers' bytes needs none.
    if (!dropPrivileges())
        ::_exit(127);
    const pid_t forwarder = ::getpid();
    const pid_t scraper = ::fork();
    if (scraper == 0)
        execScraper(forwarder, start, std::string());
    if (scraper < 0)
        ::_exit(127);
    forward(scraper, kept[0], kept[1], start.socketPath, start.handoverPath);
}
