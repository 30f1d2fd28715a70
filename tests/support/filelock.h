#pragma once
// Whether anybody holds the whole-file lock that the program's single-instance
// check takes: a process it left behind would keep the next start from running.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace filelock {

// A lock file that is not there is held by nobody.
inline bool isFree(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace filelock
