// One LAN device for the two-host test, run inside a network namespace of
// the test's own:
//
//   lanpeer <name> <uid> [by-hand]
//                          a Messager as the device <name>, with a stand-in for
//                          the coordinator's part of discovery and loss; by
//                          hand, its timers never come due: the arrival goes
//                          out before "ready", heartbeats and liveness checks
//                          only on "heartbeat" and "check"
//   lanpeer --listen       prints every datagram that reaches the LAN port
//
// It reports on stdout, one line per event, and reads "list", "heartbeat",
// "check" and "quit" on stdin.

#include "core/appglobaldata.h"
#include "core/deviceinfo.h"
#include "core/messager.h"
#include "core/netpack.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    // Stdout into a pipe is block buffered, so without the flush a test waiting for this line
    // would not see it.
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString text(const QUuid &uid)
{
    return uid.toString(QUuid::WithoutBraces);
}

// A reference to the live map, not a copy, so take() in the loss handler really removes the
// record.
QMap<QUuid, DeviceInfo *> &remoteDevices()
{
    return *AppGlobalData::d()->getRemoteDevices();
}

int listen()
{
    auto *socket = new QUdpSocket(qApp);
    if (!socket->bind(QHostAddress::AnyIPv4, port_udp_ctrl)) {
        say(QStringLiteral("error bind"));
        return 1;
    }
    QObject::connect(socket, &QUdpSocket::readyRead, [socket] {
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            const QByteArray bytes = datagram.data();
            NetPackHeader header;
            // Datagrams whose header does not decode print no line.
            if (!decodeNetPack(bytes, &header))
                continue;
            say(QStringLiteral("datagram %1 %2 %3 %4 %5")
                    .arg(datagram.senderAddress().toString())
                    .arg(bytes.size())
                    .arg(header.packMajor)
                    .arg(bytes.size() > 37 ? quint8(bytes[37]) : -1)
                    .arg(text(header.senderUid)));
        }
    });
    say(QStringLiteral("listening"));
    return qApp->exec();
}

// Writes fixed values instead of asking the machine, so each peer announces one 1280x800 screen
// wherever it runs. It copies appUID, which must be set before the call.
void fillLocalDevice(const QString &name)
{
    DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    local->uid = appUID;
    local->infoState = 1;
    local->name = name;
    local->screenCount = 1;
    local->screens[0].width = 1280;
    local->screens[0].height = 800;
    local->screens[0].isPrimary = 1;
    local->deviceType = quint8(gDeviceType);
    local->shareIn = 1;
    local->spare2 = 1;
    local->foundout = 1;
}

int runDevice(const QString &name, const QUuid &uid, bool byHand)
{
    appUID = uid;
    fillLocalDevice(name);
    auto *messager = new Messager(nullptr);
    if (byHand) {
        // One day in milliseconds, 86,400,000, which still fits an int.
        constexpr int never = 24 * 3600 * 1000;
        messager->setIntervals({never, never, never});
    }
    DeviceInfo *local = AppGlobalData::d()->getLocalDevice();

    // The coordinator's side of discovery: answer arrivals and new records
    // with our own record, drop a device once it is lost.
    QObject::connect(messager, &Messager::broadcastNewComerSignal, [=](QHostAddress src) {
        say(QStringLiteral("arrival %1").arg(src.toString()));
        messager->sendLocalDeviceInfo(local, src, port_udp_ctrl);
    });
    QObject::connect(messager, &Messager::broadcastUpdateSignal,
                     [=](QHostAddress src) { messager->sendLocalDeviceInfo(local, src, port_udp_ctrl); });
    QObject::connect(messager, &Messager::newDeviceInfoSignal, [=](QUuid uid, QHostAddress src) {
        // The record is dereferenced without a check, so it has to be in the map by the time this
        // signal is emitted.
        say(QStringLiteral("new %1 %2 %3").arg(text(uid), src.toString(), remoteDevices().value(uid)->name));
        messager->sendLocalDeviceInfo(local, src, port_udp_ctrl);
    });
    QObject::connect(messager, &Messager::updatedDeviceInfoSignal, [](QUuid uid, QHostAddress src) {
        say(QStringLiteral("updated %1 %2 %3").arg(text(uid), src.toString(), remoteDevices().value(uid)->name));
    });
    // Only reports the departure; this handler leaves the map alone.
    QObject::connect(messager, &Messager::broadcastGoneSignal, [](QUuid uid, QHostAddress src) {
        say(QStringLiteral("gone %1 %2").arg(text(uid), src.toString()));
    });
    QObject::connect(messager, &Messager::heartbeatConnLostSignal, [](QHostAddress ip) {
        say(QStringLiteral("lost %1").arg(ip.toString()));
        // take() removes the entry before the record is deleted, so the map never holds a dead
        // pointer. An unknown address does nothing, and of several devices at one address just one
        // is dropped.
        if (DeviceInfo *device = AppGlobalData::d()->getDeviceInfoFromHostAddr(ip))
            delete remoteDevices().take(device->uid);
    });

    // Liveness counters, reported as they change.
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [] {
        // Both maps outlive the devices they describe: one that is dropped and comes back with the
        // same count prints no new "alive" line.
        static QMap<QUuid, int> seen;
        static QMap<QUuid, bool> contested;
        for (const DeviceInfo *device : qAsConst(remoteDevices())) {
            // INT_MIN stands for "not seen yet", so a first count of 0 is reported too. The
            // contested flag starts as false and is reported first when it turns true.
            if (seen.value(device->uid, INT_MIN) != device->aliveCount) {
                seen.insert(device->uid, device->aliveCount);
                say(QStringLiteral("alive %1 %2").arg(text(device->uid)).arg(device->aliveCount));
            }
            if (contested.value(device->uid) != device->contested()) {
                contested.insert(device->uid, device->contested());
                say(QStringLiteral("contested %1 %2").arg(text(device->uid)).arg(int(device->contested())));
            }
        }
    });
    // A value that changes and changes back within 20 ms goes unreported.
    poll->start(20);

    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    // `messager` is captured by reference so that the quit branch can null the variable itself.
    // That local stays alive because runDevice() sits in exec() below for as long as this handler
    // can run.
    QObject::connect(input, &QSocketNotifier::activated, [=, &messager] {
        char line[64];
        // End of input counts as "quit", so the peer does not outlive the test that holds its
        // pipe.
        if (!std::fgets(line, sizeof line, stdin) || QByteArray(line).trimmed() == "quit") {
            // At end of file the descriptor stays readable and the notifier would keep firing, now
            // with a null messager.
            input->setEnabled(false);
            delete messager; // sends the departure
            messager = nullptr;
            say(QStringLiteral("bye"));
            qApp->quit();
        } else if (QByteArray(line).trimmed() == "heartbeat") {
            messager->timerBroadcastHeartbeatSlot();
            say(QStringLiteral("heartbeat sent"));
        } else if (QByteArray(line).trimmed() == "check") {
            messager->timerCheckHeartbeatSlot();
            say(QStringLiteral("checked"));
        } else if (QByteArray(line).trimmed() == "list") {
            QStringList uids;
            // QMap keys come out sorted, so the ids are listed in ascending order, whatever order
            // the devices arrived in.
            for (const QUuid &uid : remoteDevices().keys())
                uids.append(text(uid));
            // With no devices the joined list is empty, and trimmed() turns "devices 0 " into
            // "devices 0".
            say(QStringLiteral("devices %1 %2").arg(uids.size()).arg(uids.join(QLatin1Char(' '))).trimmed());
        }
    });

    messager->broadcastNewComer(1);
    if (byHand)
        messager->timerBroadcastSlot(); // the arrival, now rather than when its timer comes due
    say(QStringLiteral("ready %1").arg(text(appUID)));
    return qApp->exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args.at(1) == QLatin1String("--listen"))
        return listen();
    const bool byHand = args.size() == 4 && args.at(3) == QLatin1String("by-hand");
    // Text that is no valid uid parses to a null QUuid and ends at the usage line with exit code
    // 2, as does a third argument other than "by-hand".
    if ((args.size() == 3 || byHand) && !QUuid(args.at(2)).isNull())
        return runDevice(args.at(1), QUuid(args.at(2)), byHand);
    std::fputs("usage: lanpeer <name> <uid> [by-hand] | lanpeer --listen\n", stderr);
    return 2;
}
