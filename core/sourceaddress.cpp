/*
 * Picks the local IPv4 address that shares a subnet with a peer and sends UDP datagrams carrying
 * that address as their source. localLinks() takes a snapshot of the interfaces,
 * sourceAddressTowards() searches it, and writeDatagramFrom() uses the result. A null result is a
 * valid input to the last step, which then leaves the choice of source to the system.
 */
#include "core/sourceaddress.h"

#include <QNetworkInterface>
#include <QUdpSocket>
#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

bool holdsPeer(const QNetworkAddressEntry &entry, const QHostAddress &peer)
{
    // Qt reports -1 when the prefix length is unknown, and such an entry matches nothing. With
    // prefix 24 the peer must share the first three bytes. The broadcast address is compared
    // separately, as it may be configured outside the prefix.
    const int prefix = entry.prefixLength();
    if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || prefix < 0 || prefix > 32)
        return false;
    return peer == entry.broadcast() || peer.isInSubnet(entry.ip(), prefix);
}

} // namespace

QList<LocalLink> localLinks()
{
    QList<LocalLink> links;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        const auto running = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
        links.append({iface.index(), bool(flags & QNetworkInterface::IsLoopBack), (flags & running) == running,
                      iface.addressEntries()});
    }
    return links;
}

QHostAddress sourceAddressTowards(const QHostAddress &peer, const QList<LocalLink> &links)
{
    bool isIPv4 = false;
    // An IPv4-mapped IPv6 peer is reduced to plain IPv4 here, so it can match IPv4 entries.
    const QHostAddress v4(peer.toIPv4Address(&isIPv4));
    if (!isIPv4 || v4.isLoopback())
        return QHostAddress();
    // Links that are up and running are tried first, the rest only if none of those matched. If a
    // stopped link and a running one both hold the peer, the running one wins even when listed
    // later. Within a pass the first match is taken, without comparing prefix lengths.
    for (const bool running : {true, false}) {
        for (const LocalLink &link : links) {
            if (link.loopback || link.running != running)
                continue;
            for (const QNetworkAddressEntry &entry : link.entries) {
                if (holdsPeer(entry, v4))
                    return entry.ip();
            }
        }
    }
    return QHostAddress();
}

qint64 writeDatagramFrom(QUdpSocket &socket, const QByteArray &datagram, const QHostAddress &to, quint16 port,
                         const QHostAddress &source)
{
    bool toV4 = false, fromV4 = false;
    const quint32 destination = to.toIPv4Address(&toV4);
    const quint32 from = source.toIPv4Address(&fromV4);
    const qintptr fd = socket.socketDescriptor();
    // The descriptor is -1 until the socket has been bound or used; Qt's own call handles that
    // case and non-IPv4 addresses.
    if (!toV4 || !fromV4 || fd < 0)
        return socket.writeDatagram(datagram, to, port);

    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(destination);
    iovec data { const_cast<char *>(datagram.constData()), size_t(datagram.size()) };
    // The kernel takes ipi_spec_dst as the source; any interface may carry it.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message {};
    message.msg_name = &target;
    message.msg_namelen = sizeof target;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // CMSG_FIRSTHDR relies on msg_control and msg_controllen, so both must be set before it.
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info {};
    info.ipi_spec_dst.s_addr = htonl(from);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);

    ssize_t sent;
    do {
        sent = ::sendmsg(int(fd), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // A full queue returns -1 without a second attempt, and the socket's error() does not reflect
    // it because sendmsg() bypasses Qt.
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS) {
        // The address went away since the interfaces were read (the system
        // says so in more words than one): the system chooses.
        return socket.writeDatagram(datagram, to, port);
    }
    return sent;
}
