// signalowner: a process whose end never comes by itself, as a program whose
// end has stalled: it hears termination signals and only reports them.
//
//   signalowner FORCED_END_AFTER_MS PROGRAM [ARGUMENT...]
//
// Starts PROGRAM as its child, prints "ready <child pid>", then "received <n>"
// for each signal its loop hears. Ends by itself after a minute at most.

#include "platform/childprocess.h"
#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    TerminationSignals::setForcedEndAfter(std::chrono::milliseconds(std::atoll(argv[1])));
    TerminationSignals termination;
    if (!termination.isActive())
        return 3;
    QObject::connect(&termination, &TerminationSignals::received, [](int signal) {
        std::printf("received %d\n", signal);
        std::fflush(stdout);
    });
    QStringList arguments;
    for (int i = 3; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    ChildProcess child;
    if (!child.start(QString::fromLocal8Bit(argv[2]), arguments, QStringLiteral("/")))
        return 4;
    std::printf("ready %d\n", int(child.processId()));
    std::fflush(stdout);
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
