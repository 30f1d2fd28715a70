/*
 * Builds the three working objects, joins them by signals and forwards the program's calls to the
 * manager. A recorded action goes from the manager to the loader, which saves it; an upload goes
 * from the manager through the loader to the poster, whose acknowledgement returns to the loader.
 * The folder in g_HomePath is shared by the id file and the statistics file and must be set before
 * the manager is built. initLib is what loads the saved record.
 */
#include "stats/cybehaviorlib.h"

#include "stats/cybaseinfomanager.h"
#include "stats/cybehaviorfileloader.h"
#include "stats/cyhttppostmode.h"
#include "stats/cyplatform.h"

#include <QDir>

#include <algorithm>

QString g_HomePath;

namespace {
QString homeStatsFolder()
{
    return CYPlatform::current().homeDir() + QStringLiteral("/.uuid");
}
} // namespace

void initHomePath()
{
    // A path already set is kept; only the CYBehaviorLib constructor replaces it.
    if (g_HomePath.isEmpty())
        g_HomePath = homeStatsFolder();
}

bool mkHomePath()
{
    initHomePath();
    return QDir().mkpath(g_HomePath);
}

S_Expansion::S_Expansion(QString key, QString value, quint64 revision)
    : key(std::move(key))
{
    parts.append({std::move(value), revision});
}

QString S_Expansion::value() const
{
    QStringList texts;
    texts.reserve(parts.size());
    for (const Part& part : parts)
        texts << part.text;
    // Parts "10-20" and "30-40" give "10-20,30-40"; no parts give an empty text.
    return texts.join(QLatin1Char(','));
}

void S_Expansion::append(const QString& text, quint64 revision)
{
    // An empty value is replaced rather than joined to.
    if (value().isEmpty())
        parts.clear();
    parts.append({text, revision});
}

bool S_Expansion::dropUpTo(quint64 revision)
{
    parts.erase(std::remove_if(parts.begin(), parts.end(),
                               [revision](const Part& part) { return part.revision <= revision; }),
                parts.end());
    return parts.isEmpty();
}

CYBehaviorLib::CYBehaviorLib()
{
    // Must come before the manager is made, because its constructor already reads or creates the
    // id file in this folder.
    g_HomePath = homeStatsFolder();
    mkHomePath();

    loader = std::make_unique<CYBehaviorFileLoader>();
    poster = std::make_unique<CYHttpPostMode>();
    manager = std::make_unique<CYBaseInfoManager>();

    QObject::connect(manager.get(), &CYBaseInfoManager::emitPost, loader.get(), &CYBehaviorFileLoader::onPostByteArray);
    QObject::connect(loader.get(), &CYBehaviorFileLoader::postByteArray, poster.get(), &CYHttpPostMode::onPostByteArray);
    QObject::connect(manager.get(), &CYBaseInfoManager::readFile, loader.get(), &CYBehaviorFileLoader::onReadFile);
    QObject::connect(loader.get(), &CYBehaviorFileLoader::readFileFinish, manager.get(), &CYBaseInfoManager::onReadFileFinish);
    QObject::connect(manager.get(), &CYBaseInfoManager::writeFile, loader.get(), &CYBehaviorFileLoader::onWriteFile);
    QObject::connect(loader.get(), &CYBehaviorFileLoader::writeFileFinish, manager.get(), &CYBaseInfoManager::onWriteFileFinish);
    // The name also belongs to a method without arguments, so the signal has to be picked by its
    // parameter.
    QObject::connect(manager.get(), qOverload<QByteArray>(&CYBaseInfoManager::postUUID), poster.get(), &CYHttpPostMode::onPostUUID);
    QObject::connect(poster.get(), &CYHttpPostMode::replyUUIDStr, manager.get(), &CYBaseInfoManager::onReplyUUIDStr);
    QObject::connect(poster.get(), &CYHttpPostMode::sigToResetData, loader.get(), &CYBehaviorFileLoader::onResetWriteFile);
}

// The manager goes first, and its upload timer with it. It also owns the record the loader points
// to, so no loader slot that uses the record may run after that.
CYBehaviorLib::~CYBehaviorLib()
{
    // Every change is on disk already; nothing is written or sent here.
    manager.reset();
    poster.reset();
    loader.reset();
}

void CYBehaviorLib::initLib(QString appName, QString version, QString os, QString postAddress, QString mobile)
{
    // Set first, because the manager's initLib may already start an upload before it returns.
    poster->setPostAdress(postAddress);
    manager->initLib(appName, version, os, mobile);
}

void CYBehaviorLib::activateBehavior(int id)
{
    manager->activateBehavior(id);
}

void CYBehaviorLib::addExpansion(int id, QString value)
{
    manager->addExpansion(id, value);
}

void CYBehaviorLib::setTime(int minutes)
{
    manager->setTime(minutes);
}

void CYBehaviorLib::setStartPost(bool on)
{
    manager->setStartPost(on);
}

void CYBehaviorLib::setEndPost(bool on)
{
    manager->setEndPost(on);
}

QString CYBehaviorLib::getUUID() const
{
    return manager->getUUID();
}

void CYBehaviorLib::post()
{
    // Asks for an upload whatever the post flag says; that flag matters only to the upload after a
    // read.
    manager->postByteArray();
}

void CYBehaviorLib::postUUID()
{
    manager->postUUID();
}
