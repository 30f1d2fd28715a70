/*
 * Keeps the state that the whole process shares: the local device record, the map of remote
 * devices and the user's settings, behind one lazily built instance. collectLocalDeviceInfo()
 * opens the settings, so before it has run the getters return their fallbacks and the setters
 * store no key. It then fills the local record from a LocalEnvironment and puts the persistent id
 * in appUID. The setters for operate, share-in, foundout and the device name change the record
 * along with the key.
 */
#include "core/appglobaldata.h"

#include "core/macscreensaver.h"
#include "platform/files/safefiles.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSettings>

QUuid appUID = QUuid::createUuid();
QString writablePath;
MacScreenSaver *mss = nullptr;
int gDeviceType = DeviceTypeMac;

namespace {
const QString keyGuid = QStringLiteral("default/guid");
const QString keyOperate = QStringLiteral("operate");
const QString keyShareIn = QStringLiteral("sharein");
const QString keyAutoRun = QStringLiteral("autorun");
const QString keyAppleAirplay = QStringLiteral("appleairplay");
const QString keyStartMini = QStringLiteral("startmini");
const QString keyFoundout = QStringLiteral("foundout");
const QString keyDeviceName = QStringLiteral("devicename");

bool isPrivateAddressText(const QString &text)
{
    // A loose test on the text, as peers expect: "10" also takes 100.x.x.x.
    return text.startsWith(QLatin1String("192")) || text.startsWith(QLatin1String("172"))
        || text.startsWith(QLatin1String("10"));
}
} // namespace

AppGlobalData *AppGlobalData::d()
{
    static AppGlobalData instance;
    return &instance;
}

AppGlobalData::AppGlobalData()
{
    // A further instance reuses the object already made; the destructor leaves it alone, so mss
    // stays valid after an instance has gone.
    if (!mss)
        mss = new MacScreenSaver(nullptr);
}

AppGlobalData::~AppGlobalData()
{
    clearRemoteDevices();
}

void AppGlobalData::clearRemoteDevices()
{
    // This frees the records but leaves their pointers in the map, so the map is emptied straight
    // after. Pointers handed out by the lookups are dangling from here on.
    qDeleteAll(remoteDevices);
    remoteDevices.clear();
}

DeviceInfo *AppGlobalData::getDeviceInfoFromUID(const QUuid &uid) const
{
    return remoteDevices.value(uid, nullptr);
}

DeviceInfo *AppGlobalData::getDeviceInfoFromHostAddr(const QHostAddress &addr) const
{
    for (DeviceInfo *info : remoteDevices) {
        if (info->ip == addr)
            return info;
    }
    return nullptr;
}

bool AppGlobalData::getUidFromHostAddr(const QHostAddress &addr, QUuid &out) const
{
    // When no record has the address, out keeps the value it came with, so callers must check the
    // result.
    const DeviceInfo *info = getDeviceInfoFromHostAddr(addr);
    if (!info)
        return false;
    out = info->uid;
    return true;
}

std::unique_ptr<ArgumentVector> AppGlobalData::getArgv() const
{
    if (args.isEmpty())
        return nullptr;
    // Each call builds a fresh vector, so a client that consumes its arguments leaves args as it
    // was.
    return std::make_unique<ArgumentVector>(args);
}

QVariant AppGlobalData::setting(const QString &key, const QVariant &fallback) const
{
    return settings ? settings->value(key, fallback) : fallback;
}

void AppGlobalData::setSetting(const QString &key, const QVariant &value)
{
    if (settings)
        settings->setValue(key, value);
}

bool AppGlobalData::getOperate() const { return setting(keyOperate, false).toBool(); }
bool AppGlobalData::getShareIn() const { return setting(keyShareIn, true).toBool(); }
bool AppGlobalData::getAutoRun() const { return setting(keyAutoRun, true).toBool(); }
bool AppGlobalData::getAppleAirplay() const { return setting(keyAppleAirplay, true).toBool(); }
bool AppGlobalData::getStartMini() const { return setting(keyStartMini, false).toBool(); }
bool AppGlobalData::getFoundout() const { return setting(keyFoundout, false).toBool(); }
// Without a stored name this gives the record's name, including any random suffix added at
// collection.
QString AppGlobalData::getDeviceName() const { return setting(keyDeviceName, localDevice.name).toString(); }

void AppGlobalData::setOperate(bool on)
{
    localDevice.operate = on;
    setSetting(keyOperate, on);
}

void AppGlobalData::setShareIn(bool on)
{
    localDevice.shareIn = on;
    setSetting(keyShareIn, on);
}

void AppGlobalData::setAutoRun(bool on) { setSetting(keyAutoRun, on); }
void AppGlobalData::setAppleAirplay(bool on) { setSetting(keyAppleAirplay, on); }
void AppGlobalData::setStartMini(bool on) { setSetting(keyStartMini, on); }

void AppGlobalData::setFoundout(bool on)
{
    localDevice.foundout = on;
    setSetting(keyFoundout, on);
}

void AppGlobalData::setDeviceName(const QString &name)
{
    localDevice.name = name;
    setSetting(keyDeviceName, name);
}

void AppGlobalData::setScreenSaver(bool enabled)
{
    mss->setScreenSaverEnabled(enabled);
}

QString AppGlobalData::userSettingsFile(const QString &dataPath)
{
    const QString path = dataPath + QStringLiteral("/config.ini");
    // Anything but a small regular file is set aside and the defaults apply;
    // what cannot be moved is left alone and the settings live in memory.
    if (platform::prepareFileForReading(path, platform::MaxSettingsFileBytes) == platform::FileAtPath::InTheWay)
        return QString();
    return path;
}

void AppGlobalData::collectLocalDeviceInfo()
{
    collectLocalDeviceInfo(LocalEnvironment::current());
}

void AppGlobalData::collectLocalDeviceInfo(const LocalEnvironment &env)
{
    // Only the first collection opens the file; a later one with another dataPath goes on using
    // the first.
    if (!settings) {
        QDir().mkpath(env.dataPath);
        settings = std::make_unique<QSettings>(userSettingsFile(env.dataPath), QSettings::IniFormat);
    }

    // Stored as the "{...}" text so the file stays readable; toUuid() also
    // takes the binary variant form older files may hold. An unreadable id
    // would make every message anonymous, so it is replaced by a fresh one.
    QUuid stored = settings->value(keyGuid).toUuid();
    appUID = stored.isNull() ? QUuid::createUuid() : stored;
    settings->setValue(keyGuid, appUID.toString());
    // Writes the id out now instead of waiting for a later automatic sync, so a fresh one is kept
    // even if the process ends abruptly.
    settings->sync();

    localDevice.uid = appUID;
    localDevice.infoState = 1;

    // The count covers every screen, but only the first MaxScreens entries are filled, so a reader
    // of screens must keep within both limits.
    localDevice.screenCount = env.screenGeometries.size();
    const int filled = qMin(env.screenGeometries.size(), int(DeviceInfo::MaxScreens));
    for (int i = 0; i < filled; ++i) {
        const QRect &geometry = env.screenGeometries.at(i);
        ScreenInfo &screen = localDevice.screens[i];
        // Sizes are scaled to device pixels, while the position below stays unscaled: 1536x864 at
        // a ratio of 1.25 is recorded as 1920x1080. Positions are signed because a screen left of
        // or above the primary one has negative coordinates.
        screen.width = quint16(qRound(geometry.width() * env.devicePixelRatio));
        screen.height = quint16(qRound(geometry.height() * env.devicePixelRatio));
        screen.x = qint16(geometry.left());
        screen.y = qint16(geometry.top());
        screen.index = quint8(i);
        screen.isPrimary = i == env.primaryScreen ? 1 : 0;
    }

    // A machine merely called "localhost" gets a random suffix on every start
    // until the user names it, so two such machines still tell apart.
    QString hostName = env.hostName;
    if (hostName == QLatin1String("localhost"))
        hostName = QStringLiteral("localhost-%1").arg(getRandomString(4));
    localDevice.name = settings->value(keyDeviceName, hostName).toString();

    localDevice.deviceType = quint8(gDeviceType);

    localDevice.ip = QHostAddress();
    localDevice.ipList.clear();
    const QHostAddress loopback(QHostAddress::LocalHost);
    for (const QHostAddress &addr : env.addresses) {
        if (addr.protocol() != QAbstractSocket::IPv4Protocol || addr == loopback)
            continue;
        if (!isPrivateAddressText(addr.toString()))
            continue;
        localDevice.ip = addr;
        localDevice.ipList.append(addr);
    }

    localDevice.shareState = ShareStateIdle;
    localDevice.spare1 = 0;
    localDevice.operate = getOperate();
    localDevice.shareIn = getShareIn();
    localDevice.spare2 = 1;
    localDevice.spare3 = 0;
    // Set on the record directly, not through setFoundout(), so the user's stored choice is
    // untouched.
    localDevice.foundout = 1; // discoverable at start; pages adjust it later

    // Writing back the value just read puts the default in the file when the key is absent.
    setAutoRun(getAutoRun());
    setAppleAirplay(getAppleAirplay());
}

QString AppGlobalData::getRandomString(int n)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static_assert(sizeof(alphabet) - 1 == 62, "62-character alphabet");
    QString out;
    out.reserve(qMax(0, n));
    // bounded(62) yields 0 to 61, so the terminating null is never picked. A zero or negative n
    // gives an empty string.
    for (int i = 0; i < n; ++i)
        out.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]));
    return out;
}
