/*
 * Remembers each datagram by source and leading bytes, and counts its arrivals per interface and
 * destination to tell copies from repeats. Each call first drops expired entries, then looks the
 * key up. The map and the order queue hold the same keys, so they change together.
 */
#include "core/datagramcopies.h"

#include <QNetworkDatagram>

namespace {

QByteArray keyOf(const QHostAddress &source, const QByteArray &datagram)
{
    // An IPv4-mapped IPv6 source yields the same key as its plain IPv4 form.
    bool isIPv4 = false;
    const quint32 v4 = source.toIPv4Address(&isIPv4);
    QByteArray key = isIPv4 ? QByteArray(reinterpret_cast<const char *>(&v4), sizeof v4) : source.toString().toLatin1();
    key += char(0);
    key += datagram.left(DatagramCopies::keptBytes);
    return key;
}

} // namespace

bool DatagramCopies::isCopy(const QNetworkDatagram &datagram, qint64 now)
{
    forgetOlderThan(now - memoryMs);
    const uint interfaceIndex = datagram.interfaceIndex();
    const QHostAddress destination = datagram.destinationAddress();
    const QByteArray key = keyOf(datagram.senderAddress(), datagram.data());
    auto found = m_seen.find(key);
    if (found == m_seen.end()) {
        if (int(m_order.size()) >= capacity) {
            m_seen.remove(m_order.front());
            m_order.pop_front();
        }
        Seen seen { now, now, {} };
        seen.ways.append(Way { interfaceIndex, destination, 1 });
        m_seen.insert(key, seen);
        m_order.push_back(key);
        return false;
    }

    // Its n-th arrival by one way is a copy when another way has brought an
    // n-th already: each time the bytes were sent, each way brings them once.
    Seen &seen = *found;
    Way *mine = nullptr;
    int byOthers = 0;
    for (Way &way : seen.ways) {
        if (way.interfaceIndex == interfaceIndex && way.destination == destination)
            mine = &way;
        else
            byOthers = qMax(byOthers, way.arrivals);
    }
    if (!mine) {
        // More ways than a datagram has copies: said again.
        if (seen.ways.size() > maxCopies)
            return false;
        seen.ways.append(Way { interfaceIndex, destination, 0 });
        mine = &seen.ways.last();
    }
    ++mine->arrivals;
    // Way A at 0 ms is taken; B at 50 has 1 <= 1, a copy. A at 60 has 2 > 1, taken; B at 90 has 2
    // <= 2, a copy.
    if (mine->arrivals <= byOthers && now - seen.lastTakenAt <= windowMs)
        return true;
    // Copies leave this time alone, so they can't stretch the window.
    seen.lastTakenAt = now;
    return false;
}

void DatagramCopies::clear()
{
    m_seen.clear();
    m_order.clear();
}

void DatagramCopies::forgetOlderThan(qint64 oldest)
{
    // firstAt is never renewed, so the queue runs oldest first and the scan can stop at the first
    // young entry.
    while (!m_order.empty()) {
        const auto found = m_seen.constFind(m_order.front());
        if (found != m_seen.cend() && found->firstAt >= oldest)
            return;
        m_seen.remove(m_order.front());
        m_order.pop_front();
    }
}
