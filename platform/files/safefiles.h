#pragma once

#include <QByteArray>
#include <QString>

// Reading the program's own files defensively: what lies at a path may be a
// FIFO (whose open() blocks), a link to a device, a folder or a huge file.
// Only regular files under a size cap suited to each are read; anything else
// is treated as a damaged file.
namespace platform {

// Size caps of the files read at start.
constexpr qint64 MaxSettingsFileBytes = 1 << 20;   // the INI files: a few keys each
constexpr qint64 MaxStatisticsFileBytes = 8 << 20; // grows with unsent expansions

// True when path is, after links, a regular file of at most maxBytes that this
// process may read. Asks the file system only and never opens the file.
bool isReadableRegularFile(const QString &path, qint64 maxBytes);

// Reads path whole when it is such a file (and stays within maxBytes while
// being read); false otherwise, with out left empty.
bool readRegularFile(const QString &path, qint64 maxBytes, QByteArray *out);

// Moves whatever lies at path (file, link, FIFO, folder) to "<path>.bad",
// replacing the copy kept there before. False when nothing was moved.
bool setAsideDamaged(const QString &path);

// Removes what an interrupted atomic write leaves beside path: its temporary
// copies "<name>.XXXXXX" and the lock "<name>.lock". Only for files this
// single-instance program alone writes, before it writes them.
void removeInterruptedWriteLeftovers(const QString &path);

// What prepareFileForReading() leaves at a path.
enum class FileAtPath {
    Usable,  // a readable regular file within the cap
    Absent,  // nothing: the reader starts from its defaults and may create it
    InTheWay // something unusable that could not be moved: leave the path alone
};

// For a file read at start: leftovers of interrupted writes go, and anything
// at path that is not a readable regular file within maxBytes is set aside, so
// that the file's reader finds either a usable file or none.
FileAtPath prepareFileForReading(const QString &path, qint64 maxBytes);

// A name to use as (part of) a file or folder name that stays inside its
// folder: separators and NUL become "_", and so do leading dots.
QString safeFileNamePart(QString name);

} // namespace platform
