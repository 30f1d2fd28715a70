/*
 * Checks that an X display can be reached through its socket file, and moves the process into a
 * network namespace of its own. Socket files stay reachable across network namespaces, while TCP
 * and abstract sockets do not, which is why only local displays with a file pass the check.
 * enterPrivateNetwork() returns false only while the process is still where it was; a failure
 * after the move ends it.
 */
#include "privatenetwork.h"

#include "socketfiles.h"

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kXSocketFolder[] = "/tmp/.X11-unix";

// The display number of ":N[.S]" or "unix:N[.S]"; empty for any other form
// (a TCP host, a path).
std::string localDisplayNumber(const char *display)
{
    // Skips four of the five characters and leaves the colon for the next check: "unix:0.1" goes
    // on as ":0.1" and gives "0".
    if (std::strncmp(display, "unix:", 5) == 0)
        display += 4;
    if (*display++ != ':')
        return {};
    std::string number;
    // Stops after nine digits; a tenth is then neither "." nor the end, so the whole display is
    // refused.
    while (std::isdigit(static_cast<unsigned char>(*display)) && number.size() < 9)
        number += *display++;
    if (number.empty())
        return {};
    if (*display == '.') {
        ++display;
        if (!std::isdigit(static_cast<unsigned char>(*display)))
            return {};
        while (std::isdigit(static_cast<unsigned char>(*display)))
            ++display;
    }
    return *display == '\0' ? number : std::string();
}

bool ownedByRootOrUs(uid_t uid)
{
    return uid == 0 || uid == ::geteuid();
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
    // The current flags are read first, so that adding IFF_UP keeps the others. The loopback of a
    // new namespace starts out down.
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0
                    && (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        ::close(fd);
    return up;
}

} // namespace

bool displayReachableFromPrivateNetwork(const char *display)
{
    const std::string number = localDisplayNumber(display);
    if (number.empty())
        return false;
    // A folder of root's or ours; if others may write in it, sticky, so that
    // nobody removes a file of ours or root's there to put theirs in its place.
    struct stat folder {};
    if (::lstat(kXSocketFolder, &folder) != 0 || !S_ISDIR(folder.st_mode) || !ownedByRootOrUs(folder.st_uid)
        || ((folder.st_mode & (S_IWGRP | S_IWOTH)) && !(folder.st_mode & S_ISVTX)))
        return false;
    const std::string path = std::string(kXSocketFolder) + "/X" + number;
    struct stat file {};
    sockaddr_un address;
    if (::lstat(path.c_str(), &file) != 0 || !S_ISSOCK(file.st_mode) || !ownedByRootOrUs(file.st_uid)
        || !socketAddress(path, address))
        return false;
    // Without blocking: a server too busy to take us is not judged.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ucred peer{};
    socklen_t length = sizeof(peer);
    // The owner of the file does not tell who listens behind it, so the credentials of the
    // listening side are checked as well.
    const bool served = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
                        && ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0
                        && ownedByRootOrUs(peer.uid);
    if (probe >= 0)
        ::close(probe);
    return served;
}

bool enterPrivateNetwork()
{
    // Read before unshare(): in a new user namespace the ids show as the overflow id until the
    // maps are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        // Each map line is id inside, id outside, count: user 1000 writes "1000 1000 1" and keeps
        // its id. Without privileges the kernel accepts the group map only after setgroups is
        // denied, so the order matters.
        if (!writeProcFile("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1")
            || !writeProcFile("/proc/self/setgroups", "deny")
            || !writeProcFile("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1")) {
            // There is no way back from the new namespace, so returning false would let the caller
            // go on with ids half mapped.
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
