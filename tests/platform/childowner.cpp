// childowner: holds a lock as the program holds its single-instance lock, and
// starts and ends children without pause, so that a kill from outside is
// likely to land while a child is being made.
//
//   childowner LOCKFILE PROGRAM [ARGUMENT...]
//
// Prints "ready" once the lock is held; ends by itself after a minute at most.

#include "platform/childprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const int lock = ::open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0)
        return 1;
    std::puts("ready");
    std::fflush(stdout);

    const QString program = QString::fromLocal8Bit(argv[2]);
    QStringList arguments;
    for (int i = 3; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QElapsedTimer running;
    running.start();
    for (int started = 0; started < 100000 && running.elapsed() < 60000; ++started) {
        ChildProcess child;
        child.start(program, arguments, QStringLiteral("/"));
    }
    return 0;
}
