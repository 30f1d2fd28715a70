#pragma once

#include "core/screeninfo.h"
#include "core/sharingpointinfo.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>
#include <memory>

enum ShareState {
    ShareStateIdle = 0,
    ShareStateSending = 2,   // this device's relay stream to a receiver is up
    ShareStateReceiving = 3, // this device shows another device's screen
};

enum DeviceType {
    DeviceTypeWindows = 0,
    DeviceTypeAndroid = 1,
    DeviceTypeIOS = 2,
    DeviceTypeMac = 3,
    DeviceTypeUbuntu = 4,
};

// One device taking part in projection: this machine or a peer on the LAN.
// Plain public data; the protocol, the coordinator and the pages read it directly.
class DeviceInfo : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxScreens = 8;

    explicit DeviceInfo(QObject *parent = nullptr);
    ~DeviceInfo() override;

    // Prepares a new share: forgets the old peer and the handshake progress.
    void newShareInit();
    // Ends a share: back to idle with no peer. The handshake count stays.
    void cleanupShare();

    // How many entries of `screens` are meaningful. `screenCount` itself may
    // exceed the array (a large desktop, a peer's record), so read through this.
    int validScreenCount() const;

    QUuid uid;
    int infoState = 0;
    QHostAddress ip;
    QList<QHostAddress> ipList;
    int screenCount = 0;
    ScreenInfo screens[MaxScreens];
    quint8 selectedScreen = 0;
    QString name;
    quint8 deviceType = 0;
    int shareState = ShareStateIdle;
    quint8 spare1 = 0;
    quint8 operate = 0;
    quint8 shareIn = 0;
    quint8 spare2 = 0;
    quint8 spare3 = 0;
    quint8 foundout = 0;
    int pendingReopen = 0;
    // Never null; replaced by newShareInit() and cleanupShare(), so never keep
    // the pointer itself across those calls.
    std::unique_ptr<SharingPointInfo> peer;
    QList<SharingPointInfo> sharingPoints;
    int aliveCount = 1;
    int stale = 0;
    quint8 handshakeCount = 0;
    QString tid;

    // Of a remote device: another address speaks under its id too. Nothing
    // tells which of the two is the device, so it gets no card and no share
    // until one of them falls silent (Messager).
    bool contested() const { return !rivalIp.isNull(); }
    QHostAddress rivalIp;
    // Liveness checks since the rival address was last heard.
    int rivalQuietChecks = 0;
};

// Diagnostic hooks; they print nothing.
void printDeviceInfo(DeviceInfo *info);
void printDeviceInfoMap(QMap<QUuid, DeviceInfo *> &devices);
