#pragma once

#include "tests/ui/toolkit/toolkittestsupport.h"

#include "core/appglobaldata.h"
#include "core/localenvironment.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QTemporaryDir>

namespace waitingtest {

// The UI metrics of a 1920 x 1080 screen and a local device of our own making,
// with its user settings in a scratch folder.
class Environment
{
public:
    explicit Environment(int deviceType = DeviceTypeMac)
    {
        QVUIDataManager::GetInstance()->initUIDataModule(1920, 1080);
        LocalEnvironment env;
        env.hostName = QStringLiteral("studio-mac");
        env.addresses = { QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("192.168.7.20")),
                          QHostAddress(QStringLiteral("10.1.2.3")), QHostAddress(QStringLiteral("172.20.0.4")) };
        env.screenGeometries = { QRect(0, 0, 1440, 900) };
        env.devicePixelRatio = 2.0;
        env.dataPath = data.path();
        gDeviceType = deviceType;
        AppGlobalData::d()->collectLocalDeviceInfo(env);
        AppGlobalData::d()->setFoundout(false);
        // The pictures the page loads, so that none is missing.
        for (const char *name : { "qrcode.png", "version_cion.png", "setting_title_icon.png", "icon_mac.png" })
            toolkittest::writePicture(dir.path(QStringLiteral("skin/") + QLatin1String(name)), QSize(8, 8), Qt::gray);
    }
    ~Environment() { gDeviceType = DeviceTypeMac; }

    const toolkittest::AppDir &appDir() const { return dir; }

private:
    toolkittest::AppDir dir;
    QTemporaryDir data;
};

using toolkittest::behaviourCount;

} // namespace waitingtest
