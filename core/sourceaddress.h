#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>

class QUdpSocket;

// Where this host speaks from to a peer on the LAN. A host on the LAN twice
// (two links on one switch, or a second address on one link) leaves the
// choice to its routes otherwise, which may take one address for broadcasts,
// another for a peer's own address and another again for a stream: the peer
// then hears one device under its id from two addresses, which is what an
// impostor looks like. Everything we send a peer, datagrams and the relay's
// stream alike, leaves from the address chosen here.

// One network interface of this host.
struct LocalLink
{
    int index = 0;
    bool loopback = false;
    bool running = false; // up, with a carrier
    QList<QNetworkAddressEntry> entries;
};

// Every interface, in the order the system lists them.
QList<LocalLink> localLinks();

// The first IPv4 address, in the order of the links and their entries, whose
// subnet holds peer or whose broadcast address peer is; a running link before
// one that is not. Null, leaving the choice to the system, for a loopback
// peer or one outside every subnet.
QHostAddress sourceAddressTowards(const QHostAddress &peer, const QList<LocalLink> &links);

// Sends one datagram from the given local address (from a UDP socket bound to
// any address); a null source, or one that has gone, leaves the choice to the
// system. Returns the bytes sent, or -1.
qint64 writeDatagramFrom(QUdpSocket &socket, const QByteArray &datagram, const QHostAddress &to, quint16 port,
                         const QHostAddress &source);
