// screenowner: a stand-in for the program as the screen server's owner. It
// starts "qvmacsvr" (the path given) through the real controller and keeps it
// running; when its standard input closes it leaves its event loop without
// stopping the server, as the program's quick quit does.

#include "core/srvctrllermac.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    SrvCtrllerMac::Options options;
    options.program = QString::fromLocal8Bit(argv[1]);
    options.killByName = [](const QString &) {};
    options.operate = [] { return false; };
    options.startPauseMs = 0;
    SrvCtrllerMac controller(options);
    controller.start();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
