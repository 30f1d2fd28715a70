#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Reading the program's own files defensively: what lies at a path may be a
// FIFO (whose open() blocks), a link to a device, a folder or a huge file.
// Only regular files under a size cap suited to each are read; anything else
// is treated as a damaged file. A symbolic link to a regular file is that file:
// it is read through, and written through with the link kept (dotfile
// managers keep settings as links).
namespace platform {

// Size caps of the files read at start.
constexpr qint64 MaxSettingsFileBytes = 1 << 20;   // the INI files: a few keys each
constexpr qint64 MaxStatisticsFileBytes = 8 << 20; // grows with unsent expansions

// True when path is, after links, a regular file of at most maxBytes that this
// process may read. Decided on an open descriptor; nothing is read.
bool isReadableRegularFile(const QString &path, qint64 maxBytes);

// Reads path whole when it is such a file (and stays within maxBytes while
// being read); false otherwise, with out left empty. Never blocks on a FIFO or
// device, whatever is put at path meanwhile: the file is opened without
// blocking and judged on the descriptor.
bool readRegularFile(const QString &path, qint64 maxBytes, QByteArray *out);

// Replaces the file at path with bytes, or leaves it as it was: written to a
// temporary file of a name only this program makes, then renamed into place.
// Through a link to a regular file the link's target is replaced and the link
// kept. False when path holds something else than a regular file (or a link
// to one) or anything fails.
bool writeFileAtomically(const QString &path, const QByteArray &bytes);

// Moves whatever lies at path (file, link, FIFO, folder) aside to
// "<path>.bad", or "<path>.bad.1" to "<path>.bad.9" when that is taken;
// nothing is ever replaced. False when nothing was moved.
bool setAsideDamaged(const QString &path);

// Removes what an interrupted write of this program leaves beside path (or
// beside the file a link at path leads to): writeFileAtomically()'s temporary
// copies, and a lock file in the format QSettings' lock writes that no process
// holds. Files of other names or contents are the user's and stay, among them
// the temporary copies QSettings itself names "<name>.XXXXXX".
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

namespace testing {
// Runs between the look at a path and its opening in the readers above, so a
// test can swap what lies there at the worst moment. Empty in the program.
void setBeforeOpenHook(std::function<void()> hook);
} // namespace testing

} // namespace platform
