/*
 * Serves pings and a kill order on a Unix datagram socket file. open() comes first and works once
 * per object; it notes the inode of the file it made, which remove() compares before deleting.
 * serveOne() takes one datagram per call and only reports a kill, leaving the ending to its
 * caller.
 */
#include "controlsocket.h"

#include "platform/credentialdatagram.h"
#include "socketfiles.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

ControlSocket::~ControlSocket()
{
    // Closes the descriptor only; the socket file stays until remove() is called.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ControlSocket::open(const std::string &path)
{
    sockaddr_un address;
    if (m_fd >= 0 || !socketAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // The socket file takes its mode from the socket, as the program's own do.
    bool bound = ::fchmod(fd, 0600) == 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    // A file in the way is unlinked only when staleSocket() agrees, and then bind is tried once
    // more.
    if (!bound && errno == EADDRINUSE && staleSocket(path, SOCK_DGRAM) && ::unlink(path.c_str()) == 0)
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    struct stat st {};
    if (!bound || ::lstat(path.c_str(), &st) != 0) {
        ::close(fd);
        return false;
    }
    m_path = path;
    m_fd = fd;
    m_inode = st.st_ino;
    return true;
}

ControlSocket::Command ControlSocket::serveOne(bool answer)
{
    char data[64];
    const CredentialDatagram received = receiveWithCredentials(m_fd, data, sizeof(data));
    if (received.size <= 0 || received.uid != static_cast<long long>(::geteuid()))
        return Command::None;
    // The text ends at a zero byte.
    const std::string text(data, ::strnlen(data, size_t(received.size)));
    if (text == "~KILL|")
        return Command::Kill;
    if (text != "~PING|")
        return Command::None;
    // An unbound sender has no address to answer to.
    if (received.senderLength > sizeof(sa_family_t)) {
        // A later ping overwrites this address, so a single answer is owed at a time.
        m_owed = received.sender;
        m_owedLength = received.senderLength;
        if (answer)
            answerOwed();
    }
    return Command::Ping;
}

void ControlSocket::answerOwed()
{
    if (m_owedLength > 0)
        ::sendto(m_fd, "~PONG|", 6, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&m_owed), m_owedLength);
    // Cleared even when sending failed: an answer that cannot go out at once is dropped, not
    // retried.
    m_owedLength = 0;
}

void ControlSocket::remove()
{
    struct stat st {};
    if (!m_path.empty() && ::lstat(m_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == m_inode)
        ::unlink(m_path.c_str());
}
