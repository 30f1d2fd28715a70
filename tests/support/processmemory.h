#pragma once
// How much memory this test process holds, for tests that show a hostile
// input does not make us touch a large frame.

#include <QFile>
#include <QList>
#include <unistd.h>

// Resident memory of this process in bytes, -1 when it cannot be read.
inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}
