#include "platform/useractivity.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>
#include <QLoggingCategory>
#include <atomic>

Q_LOGGING_CATEGORY(lcActivity, "quorvel.activity", QtCriticalMsg)

namespace platform {

namespace {

std::atomic<quint64> reportCount{0};

// Without an address libdbus would try X11 autolaunch and spawn a bus daemon of
// its own; only an existing session bus is worth telling.
bool sessionBusConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

} // namespace

void reportUserActivity()
{
    ++reportCount;
    if (!sessionBusConfigured())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("SimulateUserActivity"));
    call.setAutoStartService(false);
    // The reply is of no interest; a desktop without the service just answers with an error.
    if (!bus.send(call))
        qCDebug(lcActivity) << "activity report not sent:" << bus.lastError().message();
}

quint64 userActivityReportCount()
{
    return reportCount.load();
}

} // namespace platform
