#include "core/datagramcopies.h"

namespace {

QByteArray keyOf(const QHostAddress &source, const QByteArray &datagram)
{
    bool isIPv4 = false;
    const quint32 v4 = source.toIPv4Address(&isIPv4);
    QByteArray key = isIPv4 ? QByteArray(reinterpret_cast<const char *>(&v4), sizeof v4) : source.toString().toLatin1();
    key += char(0);
    key += datagram.left(DatagramCopies::keptBytes);
    return key;
}

} // namespace

bool DatagramCopies::isCopy(const QHostAddress &source, const QByteArray &datagram, qint64 now)
{
    forgetOlderThan(now - memoryMs);
    const QByteArray key = keyOf(source, datagram);
    const auto found = m_seen.find(key);
    if (found != m_seen.end()) {
        // Past its copies, or late, the same bytes are said again and count.
        if (found->copies == maxCopies || now - found->at > windowMs)
            return false;
        ++found->copies;
        return true;
    }
    if (int(m_order.size()) >= capacity) {
        m_seen.remove(m_order.front());
        m_order.pop_front();
    }
    m_seen.insert(key, Seen { now, 0 });
    m_order.push_back(key);
    return false;
}

void DatagramCopies::clear()
{
    m_seen.clear();
    m_order.clear();
}

void DatagramCopies::forgetOlderThan(qint64 oldest)
{
    while (!m_order.empty()) {
        const auto found = m_seen.constFind(m_order.front());
        if (found != m_seen.cend() && found->at >= oldest)
            return;
        m_seen.remove(m_order.front());
        m_order.pop_front();
    }
}
