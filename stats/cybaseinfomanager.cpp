/*
 * Owns the one statistics record and decides when it is brought up to date, saved and sent.
 * Construction settles the device id and hardware address and starts the upload timer. initLib
 * then fills in the identity texts and emits readFile; the loader's answer arrives in
 * onReadFileFinish, which restores the live identity, saves and may upload. Later changes go into
 * the record first and are then followed by writeFile. The loader works on this same record
 * through the pointer the signals carry, so the record must live as long as the loader is in use.
 */
#include "stats/cybaseinfomanager.h"

#include "stats/cybehaviorfileloader.h"
#include "stats/cyplatform.h"

#include "platform/files/safefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUuid>

#include <algorithm>
#include <limits>

namespace {
const QString kUuidKey = QStringLiteral("uuid");
const QByteArray kNewUuidFile = QByteArrayLiteral("uuid=0");
constexpr qint64 kMsecsPerHour = 3600000;
}

CYBaseInfoManager::CYBaseInfoManager()
    : info(std::make_unique<S_Info>())
{
    initHomePath();
    checkUUID();
    getMac();
    connect(&timer, &QTimer::timeout, this, &CYBaseInfoManager::onTimeOut);
    timer.start(interval * 60000);
    startTime = CYPlatform::current().monotonicMsecs();
}

CYBaseInfoManager::~CYBaseInfoManager() = default;

QString CYBaseInfoManager::uuidFilePath()
{
    initHomePath();
    return g_HomePath + QStringLiteral("/uuidconfig");
}

bool CYBaseInfoManager::needsNewUUID(const QString& id)
{
    return id == QLatin1String("0") || id.trimmed().isEmpty();
}

void CYBaseInfoManager::checkUUID()
{
    const QString path = uuidFilePath();
    mkHomePath();
    const platform::FileAtPath found = platform::prepareFileForReading(path, platform::MaxSettingsFileBytes);
    if (found == platform::FileAtPath::Absent) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(kNewUuidFile);
    }

    // Something that cannot be moved away is not touched: the id is kept in memory only.
    QSettings settings(found == platform::FileAtPath::InTheWay ? QString() : path, QSettings::IniFormat);
    // The default "0" sends a file without the key down the same path as a new one.
    uuid = settings.value(kUuidKey, QStringLiteral("0")).toString();
    // "0" marks a new file; an empty id would make every start take the
    // statistics file for empty. Any other stored text is this device's id.
    if (!needsNewUUID(uuid))
        return;
    uuid = createUUID();
    // QSettings writes this out at the latest when settings is destroyed at the end of the method.
    settings.setValue(kUuidKey, uuid);
}

QString CYBaseInfoManager::createUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString CYBaseInfoManager::chooseMac(const QStringList& addresses)
{
    for (const QString& address : addresses) {
        if (address.isEmpty())
            continue;
        // Pairs are compared at 0, 3, 6, 9, 12 and 15, so the separators do not matter:
        // "00:00:00:00:00:00" is passed over, while "00:00:00:00:00:01" differs at 15 and is
        // returned.
        bool allZero = true;
        for (int pos = 0; pos <= 15 && allZero; pos += 3)
            allZero = address.mid(pos, 2) == QLatin1String("00");
        if (!allZero)
            return address;
    }
    return QString();
}

QString CYBaseInfoManager::getMac()
{
    if (mac.isEmpty())
        mac = chooseMac(CYPlatform::current().hardwareAddresses());
    info->mac = mac;
    return mac;
}

S_Info* CYBaseInfoManager::getInfo()
{
    getOnlineTime();
    return info.get();
}

void CYBaseInfoManager::initLib(QString appName, QString version, QString os, QString mobile)
{
    this->appName = appName;
    this->version = version;
    this->os = os;
    this->mobile = mobile;

    // filePath builds the name from the record's appName and os, so these must be in place before
    // it is called.
    copyIdentity();
    info->OnlineTime = 0;

    const QString path = CYBehaviorFileLoader::filePath(*info);
    mkHomePath();
    // A dangling link is no file either, but is not followed: the reader sets it aside.
    const QFileInfo existing(path);
    if (!existing.exists() && !existing.isSymLink()) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        info->markChanged();
    }
    emit readFile(info.get());
}

void CYBaseInfoManager::copyIdentity()
{
    info->uuid = uuid;
    info->mac = mac;
    info->appName = appName;
    info->version = version;
    info->os = os;
    info->moblie = mobile;
}

void CYBaseInfoManager::onReadFileFinish()
{
    // The read may have replaced the record's identity with what the file held. Without copying
    // the live values back, the next write could go to another file, since filePath uses the
    // record's appName and os. markChanged also clears post, so a changed identity leads to the
    // upload below.
    if (info->appName != appName || info->version != version || info->os != os || info->mac != mac
        || info->uuid != uuid || info->moblie != mobile) {
        copyIdentity();
        info->markChanged();
    }
    getOnlineTime();
    emit writeFile(info.get());
    if (info->post == 0 || info->startpost != 0) {
        getOnlineTime();
        emit emitPost();
    }
}

void CYBaseInfoManager::getOnlineTime()
{
    // A monotonic clock: changes of the wall clock or of daylight saving time
    // neither add nor remove online time.
    const qint64 now = CYPlatform::current().monotonicMsecs();
    // Adds only the time since the last call, and startTime then moves on so that nothing is
    // counted twice: 1800000 ms add 0.5 hours.
    info->OnlineTime += double(now - startTime) / kMsecsPerHour;
    startTime = now;
}

void CYBaseInfoManager::activateBehavior(int id)
{
    auto it = std::find_if(info->behaviors.begin(), info->behaviors.end(),
                           [id](const S_InfoBehavior& behavior) { return behavior.id == id; });
    if (it != info->behaviors.end()) {
        // A count read from a tampered file may already stand at the limit.
        if (it->count < std::numeric_limits<int>::max())
            ++it->count;
    }
    else
        info->behaviors.append({id, 1});
    info->markChanged();
    emit writeFile(info.get());
}

void CYBaseInfoManager::addExpansion(int id, QString value)
{
    const QString key = QStringLiteral("exp%1").arg(id);
    // Taken before the text is stored, so that the text bears the new number: when this goes from
    // 7 to 8, the acknowledgement of an upload built at 7 leaves the text in place.
    const quint64 revision = info->markChanged();
    auto it = std::find_if(info->expansions.begin(), info->expansions.end(),
                           [&key](const S_Expansion& expansion) { return expansion.key == key; });
    if (it != info->expansions.end())
        it->append(value, revision);
    else
        info->expansions.append(S_Expansion(key, value, revision));
    emit writeFile(info.get());
}

void CYBaseInfoManager::onTimeOut()
{
    postByteArray();
}

void CYBaseInfoManager::postByteArray()
{
    getOnlineTime();
    emit emitPost();
}

void CYBaseInfoManager::setTime(int minutes)
{
    // QTimer takes an int of milliseconds.
    constexpr int maxMinutes = std::numeric_limits<int>::max() / 60000;
    // 2147483647 / 60000 allows 35791 minutes at most, which keeps the product below within int; 0
    // or a negative number becomes 1.
    interval = qBound(1, minutes, maxMinutes);
    timer.stop();
    timer.start(interval * 60000);
}

void CYBaseInfoManager::setStartPost(bool on)
{
    info->startpost = on ? 1 : 0;
    emit writeFile(info.get());
}

void CYBaseInfoManager::setEndPost(bool on)
{
    info->endpost = on ? 1 : 0;
    emit writeFile(info.get());
}

void CYBaseInfoManager::setMac(QString address)
{
    if (address == mac)
        return;
    mac = address;
    // Takes the same steps as after a read: the record still has the old address, so the new one
    // is copied in, saved and, with post now 0, uploaded.
    onReadFileFinish();
}

void CYBaseInfoManager::postUUID()
{
    // The argument selects the signal of the same name, not this method.
    emit postUUID(uuid.toLocal8Bit());
}
