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
    // Of a remote device: reported lost at the last liveness check.
    bool lostReported = false;
    quint8 handshakeCount = 0;
    QString tid;

    // Of a remote device: another address speaks under its id too, or the
    // listed address says far more than a device does. Nothing tells which
    // host is the device, so it gets no card and no share until the rival
    // falls silent and nobody has out-talked a device under the id for a
    // while (Messager).
    bool contested() const { return !rivalIp.isNull() || listedOutTalkChecks > 0; }
    // Its id is contested or others out-talk it: silence at its address may
    // be theirs to make, so a refresh does not drop it (the liveness check,
    // which waits out the loss time, still may).
    bool silenceDisputed() const { return contested() || othersOutTalkChecks > 0; }
    QHostAddress rivalIp;
    // Liveness checks since the rival address was last heard.
    int rivalQuietChecks = 0;

    // What was said under this id since the last liveness check, by kind.
    struct Speech
    {
        int heartbeats = 0;
        int records = 0;
        int others = 0;
    };
    // From the listed address, and from every other address together.
    Speech heardListed;
    Speech heardOthers;
    // Probes we sent since the last check (each draws an answer and a
    // record), to the listed address and to others.
    int probedListed = 0;
    int probedOthers = 0;
    // Checks left during which the listed address, or another one, counts
    // as having out-talked a device under this id.
    int listedOutTalkChecks = 0;
    int othersOutTalkChecks = 0;
};

// Diagnostic hooks; they print nothing.
void printDeviceInfo(DeviceInfo *info);
void printDeviceInfoMap(QMap<QUuid, DeviceInfo *> &devices);
