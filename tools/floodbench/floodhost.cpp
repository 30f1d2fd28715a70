// floodhost: the two outside parties of the flood benchmark (floodbench.sh).
//
//   floodhost flood COUNT RATE ADDRESS
//       Sends COUNT datagrams at RATE a second to port 14130 of ADDRESS (a
//       host or a subnet broadcast address), then stops: half of them under an
//       id never used before (discoverable device records, arrivals, updates,
//       heartbeats, probes, detect answers), the other half the same kinds under
//       32 ids used over and over, with cut-short records among them. Prints
//       "flood sent=N ms=T". Ends after COUNT datagrams or 2 * COUNT / RATE + 10 s.
//   floodhost record STARTFILE SECONDS RATE ADDRESS
//       A device of its own on port 14130: sends its discoverable record to
//       ADDRESS, heartbeats to it every 600 ms and answers its probes, so that
//       the program there lists it and keeps it listed. Once STARTFILE exists
//       (waiting at most 120 s) it also sends the same record at RATE a second
//       for SECONDS, then prints "record sent=N ms=T" and stops.
//   floodhost probe STOPFILE LIMIT-SECONDS INTERVAL-MS ADDRESS...
//       Probes each address every INTERVAL-MS from an id of its own and notes
//       when each answer comes. Stops when STOPFILE exists or after
//       LIMIT-SECONDS, and prints per address "probe ADDRESS answers=N
//       longest_gap_ms=G at_ms=T" (the longest time between two answers, and
//       when it ended, from the start).

#include "core/deviceinfo.h"
#include "core/netpack.h"
#include "tests/support/lanpacks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

using namespace lanpacks;

namespace {

constexpr quint16 kLanPort = 14130;

// A discoverable, idle device with one screen: it would get a card.
QByteArray recordFrom(const QUuid &uid, int n)
{
    auto pack = packFrom<NPDeviceInfo>(uid);
    DeviceInfo device;
    device.name = QStringLiteral("Flood %1").arg(n);
    device.screenCount = 1;
    device.screens[0].width = 1920;
    device.screens[0].height = 1080;
    device.foundout = 1;
    device.shareState = ShareStateIdle;
    deviceinfo2netpack(&device, &pack);
    return encodeNetPack(pack);
}

QByteArray datagramOf(int kind, const QUuid &uid, int n)
{
    switch (kind % 6) {
    case 0:
        return recordFrom(uid, n);
    case 1:
        return broadcastFrom(uid, BroadcastNewComer);
    case 2:
        return broadcastFrom(uid, BroadcastUpdate);
    case 3:
        return broadcastFrom(uid, BroadcastHeartbeat);
    case 4:
        return detectFrom(uid, DetectProbe);
    default:
        return detectFrom(uid, DetectAnswer);
    }
}

int flood(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    const long count = std::atol(argv[2]);
    const long rate = std::atol(argv[3]);
    const QHostAddress target(QString::fromLatin1(argv[4]));
    if (count <= 0 || rate <= 0 || target.isNull())
        return 2;
    const qint64 limitMs = 2 * count * 1000 / rate + 10000;

    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    QList<QUuid> reused;
    for (int i = 0; i < 32; ++i)
        reused << QUuid::createUuid();

    QElapsedTimer clock;
    clock.start();
    long sent = 0;
    for (long i = 0; i < count && clock.elapsed() < limitMs; ++i) {
        QByteArray datagram;
        if (i % 2 == 0) {
            datagram = datagramOf(int(i / 2), QUuid::createUuid(), int(i));
        } else {
            const long k = i / 2;
            datagram = datagramOf(int(k / 7), reused.at(int(k % 32)), int(k % 32));
            if (k % 11 == 0)
                datagram.truncate(int(k % datagram.size()));
        }
        if (socket.writeDatagram(datagram, target, kLanPort) >= 0)
            ++sent;
        // Paced in steps of a millisecond's worth.
        const qint64 due = (i + 1) * 1000 / rate;
        while (clock.elapsed() < due && clock.elapsed() < limitMs)
            QThread::usleep(200);
    }
    std::printf("flood sent=%ld ms=%lld\n", sent, static_cast<long long>(clock.elapsed()));
    return 0;
}

int record(int argc, char **argv)
{
    if (argc != 6)
        return 2;
    const QString startFile = QString::fromLocal8Bit(argv[2]);
    const long seconds = std::atol(argv[3]);
    const long rate = std::atol(argv[4]);
    const QHostAddress target(QString::fromLatin1(argv[5]));
    if (seconds <= 0 || rate <= 0 || target.isNull())
        return 2;

    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, kLanPort)) {
        std::fprintf(stderr, "floodhost: cannot bind %d\n", kLanPort);
        return 1;
    }
    const QUuid self = QUuid::createUuid();
    const QByteArray own = recordFrom(self, 0);
    const QByteArray heartbeat = broadcastFrom(self, BroadcastHeartbeat);
    const QByteArray answer = detectFrom(self, DetectAnswer);
    socket.writeDatagram(own, target, kLanPort);

    QElapsedTimer clock;
    clock.start();
    qint64 nextHeartbeat = 0;
    qint64 floodStart = -1;
    long sent = 0;
    const qint64 waitLimitMs = 120000;
    // Keeps the device alive: heartbeats, and answers to the program's probes.
    const auto live = [&] {
        if (clock.elapsed() >= nextHeartbeat) {
            socket.writeDatagram(heartbeat, target, kLanPort);
            nextHeartbeat += 600;
        }
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            NPDeviceDetect pack;
            if (decodeNetPack(d.data(), &pack) && pack.header.packMajor == NetPackDeviceDetect
                && pack.detectKind == DetectProbe) {
                socket.writeDatagram(answer, d.senderAddress(), kLanPort);
                socket.writeDatagram(own, d.senderAddress(), kLanPort);
            }
        }
    };
    while (floodStart < 0) {
        if (clock.elapsed() > waitLimitMs) {
            std::fprintf(stderr, "floodhost: no start file\n");
            return 1;
        }
        live();
        if (QFile::exists(startFile))
            floodStart = clock.elapsed();
        else
            socket.waitForReadyRead(20);
    }
    const qint64 endMs = floodStart + seconds * 1000;
    while (clock.elapsed() < endMs) {
        // Paced in steps of a millisecond's worth.
        const qint64 due = (clock.elapsed() - floodStart + 1) * rate / 1000;
        for (; sent < due; ++sent)
            socket.writeDatagram(own, target, kLanPort);
        live();
        QThread::usleep(200);
    }
    std::printf("record sent=%ld ms=%lld\n", sent, static_cast<long long>(clock.elapsed() - floodStart));
    return 0;
}

struct Answers
{
    int count = 0;
    qint64 last = -1;
    qint64 longestGap = 0;
    qint64 longestGapEnd = 0;
};

int probe(int argc, char **argv)
{
    if (argc < 6)
        return 2;
    const QString stopFile = QString::fromLocal8Bit(argv[2]);
    const qint64 limitMs = qint64(std::atol(argv[3])) * 1000;
    const int intervalMs = std::atoi(argv[4]);
    QList<QHostAddress> targets;
    for (int i = 5; i < argc; ++i)
        targets << QHostAddress(QString::fromLatin1(argv[i]));
    if (intervalMs <= 0 || limitMs <= 0)
        return 2;

    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, kLanPort)) {
        std::fprintf(stderr, "floodhost: cannot bind %d\n", kLanPort);
        return 1;
    }
    const QUuid self = QUuid::createUuid();
    QHash<quint32, Answers> answers;
    QElapsedTimer clock;
    clock.start();
    qint64 nextProbe = 0;
    while (clock.elapsed() < limitMs) {
        if (clock.elapsed() >= nextProbe) {
            for (const QHostAddress &to : qAsConst(targets))
                socket.writeDatagram(detectFrom(self, DetectProbe), to, kLanPort);
            nextProbe += intervalMs;
            if (QFile::exists(stopFile))
                break;
        }
        if (!socket.waitForReadyRead(10))
            continue;
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            NPDeviceDetect pack;
            if (!decodeNetPack(d.data(), &pack) || pack.detectKind != DetectAnswer)
                continue;
            Answers &a = answers[d.senderAddress().toIPv4Address()];
            const qint64 now = clock.elapsed();
            if (a.last >= 0 && now - a.last > a.longestGap) {
                a.longestGap = now - a.last;
                a.longestGapEnd = now;
            }
            a.last = now;
            ++a.count;
        }
    }
    for (const QHostAddress &to : qAsConst(targets)) {
        const Answers a = answers.value(to.toIPv4Address());
        std::printf("probe %s answers=%d longest_gap_ms=%lld at_ms=%lld\n", qPrintable(to.toString()), a.count,
                    static_cast<long long>(a.longestGap), static_cast<long long>(a.longestGapEnd));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "flood") == 0)
        return flood(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "probe") == 0)
        return probe(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "record") == 0)
        return record(argc, argv);
    std::fprintf(stderr, "usage: floodhost flood COUNT RATE ADDRESS\n"
                         "       floodhost record STARTFILE SECONDS RATE ADDRESS\n"
                         "       floodhost probe STOPFILE LIMIT-SECONDS INTERVAL-MS ADDRESS...\n");
    return 2;
}
