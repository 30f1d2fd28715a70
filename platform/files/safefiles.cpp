#include "platform/files/safefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFiles, "quorvel.files", QtCriticalMsg)

namespace platform {

namespace {

// What writeFileAtomically() puts between a file's name and the six random
// characters of its temporary copy: a name no user gives a file, so that a
// leftover of ours is told from the user's own "<name>.backup".
const char TemporaryInfix[] = ".quorvel-tmp-";
// A lock file in QLockFile's format is a few short lines.
constexpr qint64 MaxLockFileBytes = 1024;
// How many "<name>.bad" copies may pile up before a damaged file stays put.
constexpr int MaxSetAsideCopies = 10;

std::function<void()> &beforeOpenHook()
{
    static std::function<void()> hook;
    return hook;
}

// A descriptor open for reading on path when it is, after links, a regular
// file of at most maxBytes; -1 otherwise.
int openRegularFile(const QString &path, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // A first look spares opening a device, whose open() alone may act.
    // stat() itself: QFileInfo counts a character device as a file of size 0.
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return -1;
    if (beforeOpenHook())
        beforeOpenHook()();
    // Without blocking: a FIFO put here meanwhile opens at once, and is then
    // refused on what was really opened.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

// rename() that never replaces what lies at to.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: look, then move. Only the user's own
    // processes can write in the folders this is used in.
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

// The lines QLockFile writes: the holder's process id, then its application
// and host names (and, since Qt 5.10, the machine and boot ids).
bool looksLikeQtLockFile(QByteArray bytes)
{
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 3 || lines.size() > 5 || lines.first().isEmpty())
        return false;
    for (const char c : lines.first()) {
        if (c < '0' || c > '9')
            return false;
    }
    return lines.first().toLongLong() > 0;
}

// Removes a lock file of QSettings' making that no live process holds.
void removeUnheldLockFile(const QString &path)
{
    QByteArray bytes;
    if (!readRegularFile(path, MaxLockFileBytes, &bytes) || !looksLikeQtLockFile(bytes))
        return;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return;
    // Its holder keeps a lock on the file for as long as it lives.
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
        && st.st_uid == ::geteuid()) {
        ::unlink(name.constData());
        qCInfo(lcFiles) << "removed a lock left by an interrupted write:" << path;
    }
    ::close(fd);
}

void removeLeftoversBeside(const QFileInfo &file)
{
    const QDir folder = file.dir();
    const QString name = file.fileName();
    const QRegularExpression temporary(QStringLiteral("^%1%2[A-Za-z0-9]{6}$")
                                           .arg(QRegularExpression::escape(name), QLatin1String(TemporaryInfix)));
    const QStringList entries = folder.entryList({name + QStringLiteral(".*")},
                                                 QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QString path = folder.filePath(entry);
        if (entry == name + QStringLiteral(".lock")) {
            removeUnheldLockFile(path);
            continue;
        }
        if (!temporary.match(entry).hasMatch())
            continue;
        struct stat st {};
        const QByteArray encoded = QFile::encodeName(path);
        if (::lstat(encoded.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
            ::unlink(encoded.constData());
            qCInfo(lcFiles) << "removed a copy left by an interrupted write:" << path;
        }
    }
}

} // namespace

bool isReadableRegularFile(const QString &path, qint64 maxBytes)
{
    const int fd = openRegularFile(path, maxBytes);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool readRegularFile(const QString &path, qint64 maxBytes, QByteArray *out)
{
    out->clear();
    const int fd = openRegularFile(path, maxBytes);
    if (fd < 0)
        return false;
    // The file may grow while it is read: one byte past the cap tells.
    QByteArray bytes;
    char chunk[64 * 1024];
    bool ok = true;
    while (bytes.size() <= maxBytes) {
        const ssize_t n = ::read(fd, chunk, size_t(qMin<qint64>(sizeof chunk, maxBytes + 1 - bytes.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        bytes.append(chunk, int(n));
    }
    ::close(fd);
    if (!ok || bytes.size() > maxBytes)
        return false;
    *out = std::move(bytes);
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QString target = path;
    mode_t mode = 0600;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Written through: the copy goes beside the target so that the
            // rename stays on its file system, and the link stays a link.
            target = QFileInfo(path).canonicalFilePath();
            if (target.isEmpty() || ::stat(QFile::encodeName(target).constData(), &st) != 0)
                return false;
        }
        if (!S_ISREG(st.st_mode))
            return false;
        mode = st.st_mode & 07777;
    }
    const QFileInfo info(target);
    QByteArray temporary =
        QFile::encodeName(info.absoluteDir().filePath(info.fileName() + QLatin1String(TemporaryInfix) + "XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), QFile::encodeName(target).constData()) == 0;
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}

bool setAsideDamaged(const QString &path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int copy = 0; copy < MaxSetAsideCopies; ++copy) {
        QString aside = path + QStringLiteral(".bad");
        if (copy > 0)
            aside += QStringLiteral(".%1").arg(copy);
        // A plain rename: nothing is opened, so a FIFO or a device is moved as
        // it is; and nothing already there is replaced.
        if (renameNoReplace(from, QFile::encodeName(aside))) {
            qCWarning(lcFiles) << "set aside a damaged file:" << path << "as" << aside;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    qCWarning(lcFiles) << "cannot set aside a damaged file:" << path;
    return false;
}

void removeInterruptedWriteLeftovers(const QString &path)
{
    const QFileInfo file(path);
    removeLeftoversBeside(file);
    if (file.isSymLink()) {
        const QString target = file.canonicalFilePath();
        if (!target.isEmpty())
            removeLeftoversBeside(QFileInfo(target));
    }
}

FileAtPath prepareFileForReading(const QString &path, qint64 maxBytes)
{
    removeInterruptedWriteLeftovers(path);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return FileAtPath::Absent;
    if (isReadableRegularFile(path, maxBytes))
        return FileAtPath::Usable;
    return setAsideDamaged(path) ? FileAtPath::Absent : FileAtPath::InTheWay;
}

QString safeFileNamePart(QString name)
{
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            c = QLatin1Char('_');
    }
    for (int i = 0; i < name.size() && name.at(i) == QLatin1Char('.'); ++i)
        name[i] = QLatin1Char('_');
    return name;
}

namespace testing {
void setBeforeOpenHook(std::function<void()> hook)
{
    beforeOpenHook() = std::move(hook);
}
} // namespace testing

} // namespace platform
