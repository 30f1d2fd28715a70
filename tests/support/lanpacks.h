#pragma once
// LAN datagrams as another device would send them, for the endpoint's tests
// and the flood benchmark.

#include "core/netpack.h"

#include <QByteArray>
#include <QDateTime>
#include <QUuid>
#include <atomic>

namespace lanpacks {

// A send time for the next record: now, or a millisecond after the last one
// when records go out faster. A program never sends one record twice in a
// millisecond, and the endpoint takes the same bytes again so soon for a
// copy that came by another link.
inline qint64 nextSendTime()
{
    static std::atomic<qint64> last { 0 };
    qint64 seen = last.load();
    qint64 next;
    do {
        next = qMax(QDateTime::currentMSecsSinceEpoch(), seen + 1);
    } while (!last.compare_exchange_weak(seen, next));
    return next;
}

// Any record, stamped as sent now by the device uid.
template <typename Pack>
Pack packFrom(const QUuid &uid)
{
    Pack pack = newNetPack<Pack>();
    pack.header.senderUid = uid;
    pack.header.sendTimeMs = nextSendTime();
    return pack;
}

inline QByteArray broadcastFrom(const QUuid &uid, quint8 kind)
{
    auto pack = packFrom<NPBroadcast>(uid);
    pack.broadcastKind = kind;
    return encodeNetPack(pack);
}

inline QByteArray detectFrom(const QUuid &uid, quint8 kind)
{
    auto pack = packFrom<NPDeviceDetect>(uid);
    pack.detectKind = kind;
    return encodeNetPack(pack);
}

} // namespace lanpacks
