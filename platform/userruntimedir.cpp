/*
 * Finds or makes a folder that belongs to this user alone and returns its path. The runtime folder
 * is tried first, then up to ten names in the temp folder; each candidate is created if missing
 * and then checked as it really is on disk. The first to pass wins. Nothing is cached, so each
 * call repeats the search.
 */
#include "platform/userruntimedir.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRuntimeDir, "quorvel.runtimedir", QtCriticalMsg)

namespace platform {

namespace {

// Fallback names another user may have taken first, tried in order.
constexpr int MaxFallbackNames = 10;

// The folder at path, made when missing; empty unless it is private.
QString privateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // EEXIST is no failure: whoever made the entry, the check below decides whether it can be
    // used.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    if (!isPrivateFolder(path)) {
        qCWarning(lcRuntimeDir) << "not using a folder another user can reach or owns:" << path;
        return QString();
    }
    return path;
}

} // namespace

bool isPrivateFolder(const QString &path)
{
    struct stat st {};
    // Mode 0750, for example, leaves 050 under the mask 077 and is refused.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

QString userRuntimeDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) {
        const QString folder = privateFolder(QDir(runtime).filePath(QStringLiteral("quorvel")));
        if (!folder.isEmpty())
            return folder;
    }
    const QString base = QDir(QDir::tempPath()).filePath(QStringLiteral("quorvel-%1").arg(::geteuid()));
    for (int i = 0; i < MaxFallbackNames; ++i) {
        const QString folder = privateFolder(i == 0 ? base : QStringLiteral("%1-%2").arg(base).arg(i));
        if (!folder.isEmpty())
            return folder;
    }
    return QString();
}

} // namespace platform
