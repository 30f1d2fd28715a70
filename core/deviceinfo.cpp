/*
 * Keeps a device's sharing state, with separate resets for starting and ending a share.
 */
#include "core/deviceinfo.h"

#include <QtGlobal>

DeviceInfo::DeviceInfo(QObject *parent) : QObject(parent)
{
    newShareInit();
}

DeviceInfo::~DeviceInfo() = default;

void DeviceInfo::newShareInit()
{
    pendingReopen = 0;
    handshakeCount = 0;
    peer = std::make_unique<SharingPointInfo>();
}

// Unlike newShareInit, this sets the state to idle and leaves handshakeCount as it was.
void DeviceInfo::cleanupShare()
{
    shareState = ShareStateIdle;
    pendingReopen = 0;
    peer = std::make_unique<SharingPointInfo>();
}

int DeviceInfo::validScreenCount() const
{
    return qBound(0, screenCount, MaxScreens);
}

void printDeviceInfo(DeviceInfo *)
{
}

void printDeviceInfoMap(QMap<QUuid, DeviceInfo *> &)
{
}
