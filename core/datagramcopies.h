#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QVarLengthArray>
#include <deque>

class QNetworkDatagram;

// Tells copies of one datagram from datagrams of their own. A host on the
// LAN twice hears each broadcast once per link it has there, and a datagram
// sent to one of our addresses and to a broadcast address comes twice; the
// copies carry the same bytes from the same source, and must count once, or
// a device would seem to say twice what it says.
//
// A copy comes by another way: in on another interface, or to another of
// our addresses. The same bytes again by the same way were sent again, and
// count each time: a prober may well ask with the same bytes twice, and a
// host that repeats a datagram is saying it again.
class DatagramCopies
{
public:
    // How long after its original a copy may still arrive (a Wi-Fi link may
    // hold broadcasts back for a while), and how many copies a datagram may
    // have at most: one per further link or address the hosts have.
    static constexpr qint64 windowMs = 2000;
    static constexpr int maxCopies = 3;
    // How long a datagram is remembered after it was first seen.
    static constexpr qint64 memoryMs = 10000;
    // Datagrams remembered at once; past it the oldest is forgotten. A LAN
    // of 256 devices says about 800 a second. Bytes past the longest record
    // are never read, and are not kept.
    static constexpr int capacity = 4096;
    static constexpr int keptBytes = 271;

    // Whether the datagram is a copy of one taken by another way within the
    // window; remembers it otherwise. now is in milliseconds on a monotonic clock.
    bool isCopy(const QNetworkDatagram &datagram, qint64 now);
    void clear();

private:
    struct Way
    {
        uint interfaceIndex = 0;
        QHostAddress destination;
        int arrivals = 0;
    };
    struct Seen
    {
        qint64 firstAt = 0;
        qint64 lastTakenAt = 0; // when it last arrived as no copy
        QVarLengthArray<Way, maxCopies + 1> ways;
    };
    void forgetOlderThan(qint64 oldest);

    QHash<QByteArray, Seen> m_seen;
    // Keys in the order they were first seen.
    std::deque<QByteArray> m_order;
};
