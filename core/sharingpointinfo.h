#pragma once

#include <QHostAddress>
#include <QUuid>

// A peer this device shares with. Peers are told apart by address alone: the
// same address under another id is the same receiver.
struct SharingPointInfo
{
    SharingPointInfo() = default;
    SharingPointInfo(const QUuid &uid, const QHostAddress &ip) : uid(uid), ip(ip) {}

    bool operator==(const SharingPointInfo &other) const { return ip == other.ip; }
    bool operator!=(const SharingPointInfo &other) const { return !(*this == other); }

    // Any host on the LAN can send from a peer's address, and every heartbeat
    // tells the peer's id: only the two together name the peer.
    bool isSentBy(const QUuid &sender, const QHostAddress &from) const
    {
        return !uid.isNull() && uid == sender && !ip.isNull() && ip.isEqual(from, QHostAddress::ConvertV4MappedToIPv4);
    }

    QUuid uid;
    QHostAddress ip;
};
