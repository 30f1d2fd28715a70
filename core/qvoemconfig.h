#pragma once

#include <QString>

// The branding of this build and the addresses of its servers, read once from
// "oemConfig_osx.ini" beside the executable. Every part reads the members directly.
class QVOEMConfig
{
public:
    enum OEM_OSType { OEM_Windows = 0, OEM_Android = 1, OEM_IOS = 2, OEM_OSX = 3 };

    // Created and read on first use, released at exit. Before the application
    // object exists the executable's directory is unknown, so that call gets
    // the defaults and the file is read by the first call after it.
    static QVOEMConfig *GetInstance();
    static void Release();
    static QString getAppPath();
    // "/oemConfig_osx.ini" and its siblings for the other systems.
    static QString fileName(OEM_OSType os);

    // Only the defaults; GetInstance() reads the file.
    QVOEMConfig() = default;

    void initConfigValue();
    void saveConfigValue(OEM_OSType os);
    // The same with an explicit file: missing file or keys leave the defaults.
    void readConfigFile(const QString &path);
    void writeConfigFile(const QString &path) const;

    QString m_AppName = QStringLiteral("Quorvel");
    QString m_AppVersionNumber = QStringLiteral("2.1.4");
    int m_AppInnerVersionNumber = 34;
    bool m_IsOEM = false;
    bool m_UpgradeEnable = true;
    QString m_UpgradeNetAddress_win_china = QStringLiteral("http://cn.quorvel.example/updater/updater.xml");
    QString m_UpgradeNetAddress_win_foreign = QStringLiteral("http://www.quorvel.example/updater/updater.xml");
    int m_PassageType = 0; // 0 the China-region server, 1 the one for other regions
    QString m_UpgradeNewAddress_android = QStringLiteral("http://cn.quorvel.example/updater/");
    QString m_TitleIcon = QStringLiteral("icon_title.png");
    QString m_BehaviorAddress_china = QStringLiteral("http://cn.quorvel.example/index.php?a=index&m=Xml&g=Admin");
    QString m_BehaviorAddress_foreign = QStringLiteral("http://www.quorvel.example/xml/index");
    QString m_2DCodePic = QStringLiteral("qrcode.png");
    QString m_DownLoadShowedAddress = QStringLiteral("cn.quorvel.example");
    QString m_OfficialWebsitAddress = QStringLiteral("http://cn.quorvel.example/");
    QString m_CopyrightOwner = QStringLiteral("Torvik");

private:
    static QVOEMConfig *m_pInstance;
};
