/*
 * Takes a one-time snapshot of host name, addresses, settings folder and screens; later changes do
 * not reach it, and without a GUI application the screen fields keep their defaults.
 */
#include "core/localenvironment.h"

#include <QGuiApplication>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QScreen>
#include <QStandardPaths>

LocalEnvironment LocalEnvironment::current()
{
    LocalEnvironment env;
    env.hostName = QHostInfo::localHostName();
    env.addresses = QNetworkInterface::allAddresses();
    env.dataPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

    // Screens exist only under a GUI application object.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (const QScreen *screen : screens)
            env.screenGeometries.append(screen->geometry());
        if (QScreen *primary = QGuiApplication::primaryScreen()) {
            // indexOf() gives -1 for a screen not in the list; 0 keeps the index from going
            // negative.
            env.primaryScreen = qMax(0, screens.indexOf(primary));
            env.devicePixelRatio = primary->devicePixelRatio();
        }
    }
    return env;
}
