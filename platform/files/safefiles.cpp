#include "platform/files/safefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFiles, "quorvel.files")

namespace platform {

bool isReadableRegularFile(const QString &path, qint64 maxBytes)
{
    // stat() itself: QFileInfo counts a character device such as /dev/zero
    // as a file of size 0.
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes
           && ::access(name.constData(), R_OK) == 0;
}

bool readRegularFile(const QString &path, qint64 maxBytes, QByteArray *out)
{
    out->clear();
    if (!isReadableRegularFile(path, maxBytes))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The file may have grown since it was looked at.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes || file.error() != QFileDevice::NoError)
        return false;
    *out = std::move(bytes);
    return true;
}

bool setAsideDamaged(const QString &path)
{
    const QString aside = path + QStringLiteral(".bad");
    const QFileInfo old(aside);
    if (old.isDir() && !old.isSymLink())
        QDir(aside).removeRecursively();
    else if (old.exists() || old.isSymLink())
        QFile::remove(aside);
    // A plain rename: nothing is opened, so a FIFO or a device is moved as it is.
    const bool moved = QDir().rename(path, aside);
    qCWarning(lcFiles) << (moved ? "set aside a damaged file:" : "cannot set aside a damaged file:") << path;
    return moved;
}

void removeInterruptedWriteLeftovers(const QString &path)
{
    const QFileInfo info(path);
    QDir folder = info.dir();
    const QString name = info.fileName();
    // QSaveFile's temporary copies end in six letters or digits.
    const QRegularExpression temporary(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(name)));
    const QStringList entries = folder.entryList({name + QStringLiteral(".*")},
                                                 QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry == name + QStringLiteral(".lock") || temporary.match(entry).hasMatch())
            folder.remove(entry);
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

} // namespace platform
