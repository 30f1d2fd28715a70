#pragma once

#include "tests/ui/toolkit/toolkittestsupport.h"

#include "core/appglobaldata.h"
#include "core/deviceinfo.h"
#include "ui/main/uifunctypes.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <memory>
#include <vector>

Q_DECLARE_METATYPE(QKeyEvent *)

namespace sendertest {

// So that signal spies keep the record and key event pointers.
inline void registerTypes()
{
    qRegisterMetaType<DeviceInfo *>("DeviceInfo*");
    qRegisterMetaType<QKeyEvent *>("QKeyEvent*");
}

// Receiver records owned by the test, as the shared state would own them.
class Devices
{
public:
    DeviceInfo *make(const QString &name, const QString &ip, int screenCount, int deviceType = DeviceTypeWindows,
                     int shareState = ShareStateIdle, int foundout = 1)
    {
        auto device = std::make_unique<DeviceInfo>();
        device->uid = QUuid::createUuid();
        device->name = name;
        device->ip = QHostAddress(ip);
        device->screenCount = screenCount;
        for (int i = 0; i < DeviceInfo::MaxScreens; ++i) {
            device->screens[i].index = quint8(i);
            device->screens[i].width = quint16(i == 0 ? 1920 : 1280 + i);
            device->screens[i].height = quint16(i == 0 ? 1080 : 720 + i);
        }
        device->deviceType = quint8(deviceType);
        device->shareState = shareState;
        device->foundout = quint8(foundout);
        m_devices.push_back(std::move(device));
        return m_devices.back().get();
    }

private:
    std::vector<std::unique_ptr<DeviceInfo>> m_devices;
};

// The application directory with every sender-page picture as a solid square.
inline void writeSenderPictures(const toolkittest::AppDir &dir)
{
    const char *names[] = { "s_icon_windows.png", "s_icon_android.png", "s_icon_ios.png", "s_icon_mac.png",
                            "s_icon_ubt.png", "s_icon_act.png", "icon_share.png", "icon_cancel_share.png",
                            "viewer_left_rotiaon.png", "noReceiver.png", "notOnline.png", "icon_pass.png" };
    for (const char *name : names)
        toolkittest::writePicture(dir.path(QStringLiteral("skin/") + QLatin1String(name)), QSize(64, 64), Qt::red);
}

using toolkittest::behaviourCount;

// The local device's current projection targets.
inline void setSharingTo(const QList<DeviceInfo *> &receivers)
{
    DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    local->sharingPoints.clear();
    local->peer = std::make_unique<SharingPointInfo>();
    for (DeviceInfo *receiver : receivers) {
        local->sharingPoints.append(SharingPointInfo(receiver->uid, receiver->ip));
        local->peer = std::make_unique<SharingPointInfo>(receiver->uid, receiver->ip);
    }
}

// A mouse event with its own last and press positions, as a view sends it.
inline void mouse(QGraphicsScene *scene, QEvent::Type type, QPointF pos, QPointF last, QPointF down)
{
    toolkittest::sendMouse(scene, type, pos, last, down);
}

// Press and release at one point.
inline void click(QGraphicsScene *scene, QPointF pos)
{
    mouse(scene, QEvent::GraphicsSceneMousePress, pos, pos, pos);
    mouse(scene, QEvent::GraphicsSceneMouseRelease, pos, pos, pos);
}

inline void wheel(QGraphicsScene *scene, QPointF pos, int delta, Qt::Orientation orientation = Qt::Vertical)
{
    QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
    event.setScenePos(pos);
    event.setDelta(delta);
    event.setOrientation(orientation);
    QCoreApplication::sendEvent(scene, &event);
}

inline QKeyEvent keyRelease(int key)
{
    return QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier);
}

// Frees what deleteLater() queued.
// What the event loop does once the current turn's events are handled: the
// sender page lays its cards out then.
inline void endTurn()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace sendertest
