/*
 * Binds Unix socket files and tells whether one is still served. When a name is taken, listenOn
 * asks staleSocket, which tries a connection, and binds once more only after the dead file is
 * unlinked. listenedOn connects to nothing and reads the kernel's table instead, so it can be
 * called repeatedly while a server starts.
 */
#include "socketfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

void complain(const char *what)
{
    std::fprintf(stderr, "qvmacsvr: %s\n", what);
}

bool socketAddress(const std::string &path, sockaddr_un &address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too: with Linux's 108-byte sun_path, a path of 107 bytes
    // passes and one of 108 is refused.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool staleSocket(const std::string &path, int type)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    const int probe = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    // Only a refused connection proves that nobody listens; any other error, such as a socket of
    // another type, leaves the file alone. errno is read before close can change it.
    const bool refused = probe >= 0
                         && ::connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
                         && errno == ECONNREFUSED;
    if (probe >= 0)
        ::close(probe);
    return refused;
}

bool listenOn(int listener, const std::string &path, int backlog)
{
    sockaddr_un address;
    // The mode is set before bind creates the file, so it never appears with wider access.
    if (listener < 0 || !socketAddress(path, address) || ::fchmod(listener, 0600) != 0)
        return false;
    bool bound = ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    if (!bound && errno == EADDRINUSE && staleSocket(path, SOCK_STREAM) && ::unlink(path.c_str()) == 0)
        bound = ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    return bound && ::listen(listener, backlog) == 0;
}

bool listenedOn(const std::string &path)
{
    FILE *table = std::fopen("/proc/self/net/unix", "re");
    if (!table)
        return false;
    // "Num RefCount Protocol Flags Type St Inode Path": a listener has the
    // flag __SO_ACCEPTCON and the state unconnected. A line longer than the
    // buffer holds no path of ours, which fits a socket address; its rest is
    // no line of its own.
    constexpr unsigned kAcceptsConnections = 0x10000;
    char line[512];
    bool listening = false;
    for (bool lineStart = true; !listening && std::fgets(line, sizeof(line), table);) {
        const bool whole = lineStart && std::strchr(line, '\n');
        lineStart = std::strchr(line, '\n') != nullptr;
        unsigned flags = 0, type = 0, state = 0;
        int pathAt = 0;
        // sscanf does not count %n, so a full match returns 3; the table's heading fails here.
        if (!whole || std::sscanf(line, "%*s %*s %*s %x %x %x %*s %n", &flags, &type, &state, &pathAt) != 3 || pathAt == 0)
            continue;
        std::string bound(line + pathAt);
        if (!bound.empty() && bound.back() == '\n')
            bound.pop_back();
        listening = (flags & kAcceptsConnections) && type == SOCK_STREAM && state == 1 && bound == path;
    }
    std::fclose(table);
    return listening;
}
