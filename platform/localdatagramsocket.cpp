/*
 * Ties one non-blocking Unix datagram socket to the event loop. The constructor opens it and
 * passes the notifier's activation on as readyRead; receive() then takes a datagram with its
 * sender's address and user id, and reply() sends back to that address. bind() records the path
 * and inode of the socket file it made, which the destructor checks before removing the file.
 * sendTo(), exchangeWith() and reply() all end in sendToAddress().
 */
#include "platform/localdatagramsocket.h"

#include "platform/credentialdatagram.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool pathAddress(const QString &path, sockaddr_un &address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    // The terminating NUL must fit as well: with the 108 bytes Linux gives sun_path, a path of 107
    // bytes passes and one of 108 is refused.
    if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()) + 1);
    return true;
}

} // namespace

LocalDatagramSocket::LocalDatagramSocket(QObject *parent)
    : QObject(parent)
{
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    // Makes the kernel attach the sender's credentials to what is received; without them
    // fromThisUser() has no user id to compare.
    if (m_fd < 0 || ::setsockopt(m_fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LocalDatagramSocket::readyRead);
}

LocalDatagramSocket::~LocalDatagramSocket()
{
    // The notifier goes before the descriptor is closed, so the event loop never watches a number
    // that may already belong to something else.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
    // The socket file goes when it is still the one bound here.
    struct stat st {};
    const QByteArray path = QFile::encodeName(m_boundPath);
    if (!path.isEmpty() && ::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == m_boundInode)
        ::unlink(path.constData());
}

bool LocalDatagramSocket::bind(const QString &path)
{
    if (m_fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socklen_t length = sizeof(sa_family_t); // the system picks an abstract name
    if (!path.isEmpty()) {
        if (!pathAddress(path, address)) {
            m_error = QStringLiteral("socket path too long");
            return false;
        }
        length = sizeof(address);
    }
    // The umask is the whole process's, and other threads make files too: the
    // socket file takes its mode from the socket itself, which the system
    // narrows further by the umask. An abstract address has no file at all.
    if (!path.isEmpty() && ::fchmod(m_fd, 0600) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Fails with EADDRINUSE when anything already lies at the path, a socket file left by an ended
    // process included.
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (path.isEmpty())
        return true;
    const QByteArray file = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(file.constData(), &st) == 0) {
        // Recorded only after bind() succeeded, so a failed attempt never leads the destructor to
        // another socket's file.
        m_boundPath = path;
        m_boundInode = quint64(st.st_ino);
        // A system that made the file from the umask alone: narrowed now.
        if ((st.st_mode & 077) != 0)
            ::chmod(file.constData(), 0600);
    }
    return true;
}

bool LocalDatagramSocket::sendToAddress(const QByteArray &data, const void *address, unsigned length)
{
    if (m_fd < 0)
        return false;
    // A datagram goes whole or not at all, and a full receiver queue is a failure here, not a
    // wait. A null address sends to the peer set by connect().
    if (::sendto(m_fd, data.constData(), size_t(data.size()), MSG_DONTWAIT, static_cast<const sockaddr *>(address),
                 socklen_t(length))
        == ssize_t(data.size()))
        return true;
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool LocalDatagramSocket::sendTo(const QByteArray &data, const QString &path)
{
    sockaddr_un address;
    if (!pathAddress(path, address)) {
        m_error = QStringLiteral("socket path too long");
        return false;
    }
    return sendToAddress(data, &address, sizeof(address));
}

bool LocalDatagramSocket::exchangeWith(const QByteArray &data, const QString &path)
{
    sockaddr_un address;
    if (!pathAddress(path, address)) {
        m_error = QStringLiteral("socket path too long");
        return false;
    }
    if (m_fd < 0)
        return false;
    // Once connected, the socket takes datagrams from this peer only, so another process cannot
    // slip in an answer.
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return sendToAddress(data, nullptr, 0);
}

bool LocalDatagramSocket::reply(const QByteArray &data, const Datagram &to)
{
    // An address no longer than its family field names nobody: the sender had not bound its
    // socket. One the system named on Linux has 8 bytes: 2 for the family, a NUL and 5 characters.
    if (to.sender.size() <= int(sizeof(sa_family_t)) || to.sender.size() > int(sizeof(sockaddr_un)))
        return false;
    return sendToAddress(data, to.sender.constData(), unsigned(to.sender.size()));
}

bool LocalDatagramSocket::hasPendingDatagrams() const
{
    char byte;
    // Peeking leaves the datagram queued for receive(). A result of 0 counts too, since a datagram
    // may be empty.
    return m_fd >= 0 && ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
}

LocalDatagramSocket::Datagram LocalDatagramSocket::receive()
{
    Datagram datagram;
    if (m_fd < 0)
        return datagram;
    // Only short texts travel here; anything longer is cut, as a full datagram
    // would be by a small buffer.
    char data[512];
    const CredentialDatagram received = receiveWithCredentials(m_fd, data, sizeof(data));
    if (received.size < 0)
        return datagram;
    // Copied, since the buffer lives on this stack frame. Of a 600-byte datagram, the first 512
    // bytes arrive here.
    datagram.data = QByteArray(data, int(received.size));
    if (received.senderLength > sizeof(sa_family_t))
        datagram.sender = QByteArray(reinterpret_cast<const char *>(&received.sender), int(received.senderLength));
    datagram.uid = qint64(received.uid);
    return datagram;
}

bool LocalDatagramSocket::fromThisUser(const Datagram &datagram)
{
    // Missing credentials leave the id at -1, which no user id equals once widened to 64 bits, so
    // such a datagram is refused.
    return datagram.uid == qint64(::geteuid());
}
