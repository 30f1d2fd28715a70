// relayhost: one host's relay, as the program runs it during a projection.
//
//   relayhost receiver
//       Listens on the stream port (all IPv4 addresses) and on the viewer's
//       loopback port, and joins the two as a receiver does.
//   relayhost sender ADDRESS [delay-ms]
//       After the delay, dials ADDRESS's stream port and joins that stream to
//       the local screen server, as a sender does after the first ready message.
//
// Runs until killed. Only for the benchmark's private namespaces.

#include "core/proxyer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 2 && args.at(1) == QLatin1String("receiver")) {
        Proxyer relay;
        return app.exec();
    }
    if (args.size() >= 3 && args.at(1) == QLatin1String("sender")) {
        Proxyer::Ports ports;
        // A sender listens too, but nobody dials it here.
        ports.remoteListen = 0;
        ports.localListen = 0;
        Proxyer relay(ports);
        const QHostAddress address(args.at(2));
        const int delay = args.size() > 3 ? args.at(3).toInt() : 0;
        QTimer::singleShot(delay, &relay, [&relay, address] { relay.sendShareInitPackage(address); });
        return app.exec();
    }
    std::fprintf(stderr, "usage: relayhost receiver | relayhost sender ADDRESS [delay-ms]\n");
    return 2;
}
