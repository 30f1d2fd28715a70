#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <deque>

// Tells copies of one datagram from datagrams of their own. A host on the
// LAN twice hears each broadcast once per link it has there, and a peer with
// two addresses on one link may send each broadcast twice; the copies carry
// the same bytes from the same source, and must count once, or a device
// would seem to say twice what it says.
//
// Only a few copies pass as copies, and only soon after the first: a host
// that sends the same bytes over and over is saying them again, and is
// counted each time.
class DatagramCopies
{
public:
    // How long after the first one a copy may still arrive (a Wi-Fi link may
    // hold broadcasts back for a while), and how many copies a datagram may
    // have at most: one per further link or address the hosts have.
    static constexpr qint64 windowMs = 2000;
    static constexpr int maxCopies = 3;
    // How long a datagram is remembered: the same bytes again after its
    // window count, and do not open a window of their own until then.
    static constexpr qint64 memoryMs = 10000;
    // Datagrams remembered at once; past it the oldest is forgotten. A LAN
    // of 256 devices says about 800 a second. Bytes past the longest record
    // are never read, and are not kept.
    static constexpr int capacity = 4096;
    static constexpr int keptBytes = 271;

    // Whether the datagram from source is a copy of one taken within the
    // window; remembers it otherwise. now is in milliseconds on a monotonic clock.
    bool isCopy(const QHostAddress &source, const QByteArray &datagram, qint64 now);
    void clear();

private:
    struct Seen
    {
        qint64 at = 0; // first seen
        int copies = 0;
    };
    void forgetOlderThan(qint64 oldest);

    QHash<QByteArray, Seen> m_seen;
    // Keys in the order they were first seen.
    std::deque<QByteArray> m_order;
};
