#pragma once
// LAN datagrams as another device would send them, for the endpoint's tests
// and the flood benchmark.

#include "core/netpack.h"

#include <QByteArray>
#include <QUuid>

namespace lanpacks {

// Any record, stamped as sent now by the device uid.
template <typename Pack>
Pack packFrom(const QUuid &uid)
{
    Pack pack = newNetPack<Pack>();
    pack.header.senderUid = uid;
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
