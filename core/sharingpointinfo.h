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

    QUuid uid;
    QHostAddress ip;
};
