/*
 * Loads the branding values and server addresses from an INI file beside the executable and can
 * write them back to one. The first use that finds an application object creates the shared
 * instance and fills it through initConfigValue() and readConfigFile(); saving goes through
 * saveConfigValue() to writeConfigFile(). The members serve as the store and also as the fallback
 * for keys the file lacks, so their initial values in the class are the defaults. Reading and
 * writing spell each key separately, and a new setting needs the same key in both.
 */
#include "core/qvoemconfig.h"

#include "platform/files/safefiles.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QStringList>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcOem, "quorvel.oem")

QVOEMConfig *QVOEMConfig::m_pInstance = nullptr;

namespace {

// An unquoted comma makes QSettings split a value into a list; a name such as
// "Torvik, Inc." is still one text.
QString textValue(const QSettings &s, const QString &key, const QString &fallback)
{
    // The list check has to come before toString(), because a QVariant holding a list of several
    // strings converts to an empty string. For the name above, QSettings yields "Torvik" and
    // "Inc.", and joining them with a comma and a space restores "Torvik, Inc.".
    const QVariant v = s.value(key, fallback);
    if (v.type() == QVariant::StringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

} // namespace

QVOEMConfig *QVOEMConfig::GetInstance()
{
    if (!m_pInstance) {
        if (!QCoreApplication::instance()) {
            qCWarning(lcOem) << "OEM configuration asked for before the application exists; using defaults";
            // This object is not stored in m_pInstance, so a later call still finds null there and
            // can create the instance that reads the file. A pointer obtained here keeps showing
            // the defaults even after that.
            static QVOEMConfig defaults;
            return &defaults;
        }
        m_pInstance = new QVOEMConfig;
        m_pInstance->initConfigValue();
        std::atexit(&QVOEMConfig::Release);
    }
    return m_pInstance;
}

void QVOEMConfig::Release()
{
    // Pointers obtained earlier from GetInstance() dangle after this. Clearing the member makes a
    // second call harmless, since deleting null does nothing, and that matters when Release() is
    // called by hand and again at exit.
    delete m_pInstance;
    m_pInstance = nullptr;
}

QString QVOEMConfig::getAppPath()
{
    return QCoreApplication::applicationDirPath();
}

QString QVOEMConfig::fileName(OEM_OSType os)
{
    // Without a default label the compiler can warn when a new system is added to the enum but not
    // here. OEM_OSX and values outside the enum reach the return below the switch. Each name
    // begins with a slash because callers append it directly to a directory.
    switch (os) {
    case OEM_Windows: return QStringLiteral("/oemConfig_win.ini");
    case OEM_Android: return QStringLiteral("/oemConfig_android.ini");
    case OEM_IOS: return QStringLiteral("/oemConfig_ios.ini");
    case OEM_OSX: break;
    }
    return QStringLiteral("/oemConfig_osx.ini");
}

void QVOEMConfig::initConfigValue()
{
    readConfigFile(getAppPath() + fileName(OEM_OSX));
}

void QVOEMConfig::saveConfigValue(OEM_OSType os)
{
    // Startup reads only the OEM_OSX file, so values saved for another system are not picked up by
    // initConfigValue().
    writeConfigFile(getAppPath() + fileName(os));
}

void QVOEMConfig::readConfigFile(const QString &path)
{
    // Shipped beside the program and never ours to move: anything but a small
    // regular file leaves every default.
    if (!platform::isReadableRegularFile(path, platform::MaxSettingsFileBytes))
        return;
    const QSettings s(path, QSettings::IniFormat);
    // Each fallback is the member's present value, so a second read keeps what an earlier one set
    // for keys that are now missing.
    m_AppName = textValue(s, QStringLiteral("AppName"), m_AppName);
    m_AppVersionNumber = textValue(s, QStringLiteral("AppVersionNumber"), m_AppVersionNumber);
    // The fallback covers only a missing key: text that is present but is no number becomes 0, not
    // 34.
    m_AppInnerVersionNumber = s.value(QStringLiteral("AppInnerVersionNumber"), m_AppInnerVersionNumber).toInt();
    m_IsOEM = s.value(QStringLiteral("IsOEM"), m_IsOEM).toBool();
    m_UpgradeEnable = s.value(QStringLiteral("UpgradeEnable"), m_UpgradeEnable).toBool();
    m_UpgradeNetAddress_win_china = textValue(s, QStringLiteral("UpgradeNetAddress_win_china"), m_UpgradeNetAddress_win_china);
    m_UpgradeNetAddress_win_foreign = textValue(s, QStringLiteral("UpgradeNetAddress_win_foreign"), m_UpgradeNetAddress_win_foreign);
    m_PassageType = s.value(QStringLiteral("PassageType"), m_PassageType).toInt();
    m_UpgradeNewAddress_android = textValue(s, QStringLiteral("UpgradeNewAddress_android"), m_UpgradeNewAddress_android);
    m_TitleIcon = textValue(s, QStringLiteral("TitleIcon"), m_TitleIcon);
    m_BehaviorAddress_china = textValue(s, QStringLiteral("BehaviorAddress_china"), m_BehaviorAddress_china);
    m_BehaviorAddress_foreign = textValue(s, QStringLiteral("BehaviorAddress_foreign"), m_BehaviorAddress_foreign);
    m_2DCodePic = textValue(s, QStringLiteral("2DCodePic"), m_2DCodePic);
    m_DownLoadShowedAddress = textValue(s, QStringLiteral("DownLoadShowedAddress"), m_DownLoadShowedAddress);
    m_OfficialWebsitAddress = textValue(s, QStringLiteral("OfficialWebsitAddress"), m_OfficialWebsitAddress);
    m_CopyrightOwner = textValue(s, QStringLiteral("CopyrightOwner"), m_CopyrightOwner);
}

void QVOEMConfig::writeConfigFile(const QString &path) const
{
    QSettings s(path, QSettings::IniFormat);
    // setValue() only records the change; QSettings writes the file at the latest when s is
    // destroyed at the end of this function. Keys already in the file that are not set here stay
    // in it.
    s.setValue(QStringLiteral("AppName"), m_AppName);
    s.setValue(QStringLiteral("AppVersionNumber"), m_AppVersionNumber);
    s.setValue(QStringLiteral("AppInnerVersionNumber"), m_AppInnerVersionNumber);
    s.setValue(QStringLiteral("IsOEM"), m_IsOEM);
    s.setValue(QStringLiteral("UpgradeEnable"), m_UpgradeEnable);
    s.setValue(QStringLiteral("UpgradeNetAddress_win_china"), m_UpgradeNetAddress_win_china);
    s.setValue(QStringLiteral("UpgradeNetAddress_win_foreign"), m_UpgradeNetAddress_win_foreign);
    s.setValue(QStringLiteral("PassageType"), m_PassageType);
    s.setValue(QStringLiteral("UpgradeNewAddress_android"), m_UpgradeNewAddress_android);
    s.setValue(QStringLiteral("TitleIcon"), m_TitleIcon);
    s.setValue(QStringLiteral("BehaviorAddress_china"), m_BehaviorAddress_china);
    s.setValue(QStringLiteral("BehaviorAddress_foreign"), m_BehaviorAddress_foreign);
    s.setValue(QStringLiteral("2DCodePic"), m_2DCodePic);
    s.setValue(QStringLiteral("DownLoadShowedAddress"), m_DownLoadShowedAddress);
    s.setValue(QStringLiteral("OfficialWebsitAddress"), m_OfficialWebsitAddress);
    s.setValue(QStringLiteral("CopyrightOwner"), m_CopyrightOwner);
}
