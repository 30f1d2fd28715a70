/*
 * Qt supplies the machine's facts here, and current() hands out the installed object or else one
 * shared default.
 */
#include "stats/cyplatform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkInterface>

namespace {
const CYPlatform* g_installed = nullptr;
}

QString CYPlatform::homeDir() const
{
    return QDir::homePath();
}

QStringList CYPlatform::hardwareAddresses() const
{
    QStringList addresses;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces)
        addresses << iface.hardwareAddress();
    return addresses;
}

qint64 CYPlatform::monotonicMsecs() const
{
    QElapsedTimer clock;
    clock.start();
    // The start time itself is the reading, so no timer is kept between calls.
    return clock.msecsSinceReference();
}

const CYPlatform& CYPlatform::current()
{
    static const CYPlatform machine;
    return g_installed ? *g_installed : machine;
}

void CYPlatform::setCurrent(const CYPlatform* platform)
{
    // Only the address is kept: the object must outlive its installation.
    g_installed = platform;
}
