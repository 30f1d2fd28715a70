#include "core/appglobaldata.h"
#include "core/deviceinfo.h"
#include "core/messager.h"
#include "core/netpack.h"
#include "core/sourceaddress.h"
#include "tests/support/lanpacks.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QHostAddress)

using namespace lanpacks;

namespace {

const QHostAddress loopback(QHostAddress::LocalHost);
const QHostAddress loopback2(QStringLiteral("127.0.0.2"));

QByteArray recordFrom(const QUuid &uid, const QString &name, quint8 screenCount = 1)
{
    auto pack = packFrom<NPDeviceInfo>(uid);
    DeviceInfo device;
    device.name = name;
    device.screenCount = screenCount;
    deviceinfo2netpack(&device, &pack);
    return encodeNetPack(pack);
}

QByteArray shareFrom(const QUuid &uid, qint32 command, qint32 value)
{
    auto pack = packFrom<NPShareProcotol>(uid);
    pack.command = command;
    pack.value = value;
    return encodeNetPack(pack);
}

QByteArray cutoffFrom(const QUuid &uid)
{
    auto pack = packFrom<NPProxyCutoffConn>(uid);
    pack.reason = CutoffReplacedBySender;
    return encodeNetPack(pack);
}

QByteArray controlFrom(const QUuid &uid, qint32 p1, qint32 p2, const QByteArray &p3 = QByteArray())
{
    auto pack = packFrom<NPControlViewer>(uid);
    pack.p1 = p1;
    pack.p2 = p2;
    std::memcpy(pack.p3, p3.constData(), size_t(qMin(p3.size(), int(NPControlViewer::TextSize))));
    return encodeNetPack(pack);
}

// The record said that many times, each a datagram of its own: the same
// bytes again would be a copy of it.
QList<QByteArray> repeated(int times, const QByteArray &datagram)
{
    QList<QByteArray> out;
    for (int i = 0; i < times; ++i)
        out.append(datagram);
    return out;
}

// "address/prefix" as the system lists it, with the subnet's broadcast
// address where it has one.
QNetworkAddressEntry entryOf(const QString &text)
{
    QNetworkAddressEntry entry;
    const QHostAddress ip(text.section(QLatin1Char('/'), 0, 0));
    const int prefix = text.section(QLatin1Char('/'), 1).toInt();
    entry.setIp(ip);
    entry.setPrefixLength(prefix);
    if (prefix <= 30 && !ip.isLoopback())
        entry.setBroadcast(QHostAddress(ip.toIPv4Address() | (~quint32(0) >> prefix)));
    return entry;
}

QByteArray withMajor(QByteArray datagram, quint16 major)
{
    datagram[1] = char(major & 0xff);
    datagram[2] = char(major >> 8);
    return datagram;
}

// What a socket received up to a marker sent to it now: datagrams to one
// socket on loopback arrive in the order they were sent.
QList<QByteArray> receivedUpToNow(QUdpSocket &socket, const QHostAddress &address)
{
    const QByteArray mark = "end of the case " + QUuid::createUuid().toByteArray();
    QUdpSocket marker;
    marker.writeDatagram(mark, address, socket.localPort());
    QList<QByteArray> out;
    const bool marked = QTest::qWaitFor([&] {
        while (socket.hasPendingDatagrams()) {
            const QByteArray d = socket.receiveDatagram().data();
            if (d == mark)
                return true;
            out.append(d);
        }
        return false;
    }, 5000);
    if (!marked)
        qFatal("the marker never arrived");
    return out;
}

// A UDP socket bound with the given SO_REUSEADDR / SO_REUSEPORT options, as
// any local program may bind one; null when the system refuses the bind.
constexpr int reuseAddress = 1;
constexpr int reusePort = 2;
std::unique_ptr<QUdpSocket> boundSocket(const QHostAddress &address, quint16 port, int options)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        qFatal("no socket");
    const int on = 1;
    if (options & reuseAddress)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (options & reusePort)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(address.toIPv4Address());
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&where), sizeof where) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState))
        qFatal("cannot adopt the socket");
    return socket;
}

// Datagrams that carry this device's id.
int fromUs(const QList<QByteArray> &datagrams)
{
    int n = 0;
    for (const QByteArray &d : datagrams) {
        NetPackHeader header;
        if (decodeNetPack(d, &header) && header.senderUid == appUID)
            ++n;
    }
    return n;
}

// Another device on loopback, played by a bare socket.
class TestPeer
{
public:
    explicit TestPeer(const QHostAddress &address = loopback, quint16 port = 0)
    {
        if (!socket.bind(address, port))
            qFatal("test peer cannot bind");
    }

    quint16 port() const { return socket.localPort(); }
    // To the port on one of the host's addresses: a datagram sent to another
    // of them comes by another way, as over a second link.
    void send(const QByteArray &datagram, quint16 port, const QHostAddress &to = loopback)
    {
        socket.writeDatagram(datagram, to, port);
    }

    // The next datagram the endpoint sent us; empty after the timeout.
    QByteArray receive(int timeoutMs = 2000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!socket.hasPendingDatagrams() && !deadline.hasExpired())
            QTest::qWait(2);
        return socket.hasPendingDatagrams() ? socket.receiveDatagram().data() : QByteArray();
    }

    bool quietFor(int ms)
    {
        QTest::qWait(ms);
        return !socket.hasPendingDatagrams();
    }

    void drain()
    {
        while (socket.hasPendingDatagrams())
            socket.receiveDatagram();
    }

    QUdpSocket socket;
};

struct Received
{
    explicit Received(const QByteArray &bytes) : bytes(bytes) { decodeNetPack(bytes, &header); }
    int kind() const { return bytes.size() > 37 ? quint8(bytes[37]) : -1; }

    QByteArray bytes;
    NetPackHeader header;
};

// The eight signals, counted.
struct Spies
{
    explicit Spies(Messager *m)
        : newComer(m, &Messager::broadcastNewComerSignal)
        , update(m, &Messager::broadcastUpdateSignal)
        , gone(m, &Messager::broadcastGoneSignal)
        , newDevice(m, &Messager::newDeviceInfoSignal)
        , updatedDevice(m, &Messager::updatedDeviceInfoSignal)
        , share(m, &Messager::shareProtocolSignal)
        , lost(m, &Messager::heartbeatConnLostSignal)
        , control(m, &Messager::ctrlViewerSignal)
    {
    }

    int total() const
    {
        return newComer.count() + update.count() + gone.count() + newDevice.count() + updatedDevice.count()
            + share.count() + lost.count() + control.count();
    }

    QSignalSpy newComer, update, gone, newDevice, updatedDevice, share, lost, control;
};

QMap<QUuid, DeviceInfo *> &remoteDevices()
{
    return *AppGlobalData::d()->getRemoteDevices();
}

DeviceInfo *listDevice(const QUuid &uid, const QHostAddress &ip, const QString &name)
{
    auto *device = new DeviceInfo;
    device->uid = uid;
    device->ip = ip;
    device->name = name;
    device->infoState = 1;
    remoteDevices().insert(uid, device);
    return device;
}

} // namespace

class TestMessager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void malformedDatagramsChangeNothing_data();
    void malformedDatagramsChangeNothing();
    void hostileScreenCount();

    void arrivalCreatesRecordOnce();
    void updateBroadcast();
    void departure();
    void departureDeletedBySlot();
    void heartbeatFromStrangerIsProbed();
    void probeIsAnswered();
    void deviceRecordMovesAddress_data();
    void deviceRecordMovesAddress();
    void movedDeviceIsProbedAtItsNewAddress_data();
    void movedDeviceIsProbedAtItsNewAddress();
    void handledUidDuringSignals();
    void forgedIdFromAnotherAddress_data();
    void forgedIdFromAnotherAddress();
    void shareMessages();
    void controlMessages();
    void cutoffNotice_data();
    void cutoffNotice();

    void newIdsPastTheCap_data();
    void newIdsPastTheCap();
    void newIdsPerSource_data();
    void newIdsPerSource();
    void idsHeldPerAddress();
    void contestedId_data();
    void contestedId();
    void silenceWhileDropping_data();
    void silenceWhileDropping();
    void rivalUnderListedId_data();
    void rivalUnderListedId();
    void deviceSaysNoMoreThanItsPace_data();
    void deviceSaysNoMoreThanItsPace();
    void dropsAreCounted();
    void repliesPerSource_data();
    void repliesPerSource();
    void repliesUnderRotatingSources_data();
    void repliesUnderRotatingSources();
    void onLink_data();
    void onLink();
    void copiesOfOneDatagramCountOnce_data();
    void copiesOfOneDatagramCountOnce();
    void probeAskedAgainIsAnsweredAgain();
    void broadcastOncePerAddress_data();
    void broadcastOncePerAddress();
    void speaksFromOneAddress_data();
    void speaksFromOneAddress();
    void datagramLeavesFromItsSource_data();
    void datagramLeavesFromItsSource();

    void silentDeviceProbedThenLost();
    void lostSlotDeletingDevices();
    void refreshMarksAndProbes();

    void arrivalBroadcastAndItsCancellation();
    void updateGoesToEveryKnownDevice();
    void departureOnDestruction();

    void portHeldByAnother_data();
    void portHeldByAnother();
    void mutedEndpointNeitherSpeaksNorListens();

    void randomDatagramsAgainstLiveEndpoint();

private:
    // Sends a control message that touches nothing and waits for its signal:
    // everything sent before it has been handled by then.
    void settle();
    void send(const QByteArray &datagram) { peer->send(datagram, messager->boundPort()); }
    // Datagrams the endpoint sent the test peer until it fell quiet.
    int receivedCount();
    // Sends heartbeats and records under the peer's id from the given peer.
    void speak(TestPeer *from, int heartbeats, int records);
    // A liveness check after ms on the endpoint's clock.
    void checkAfter(int ms = Messager::paceWindowMs);
    qint64 m_now = 0;

    const QUuid peerUid = QUuid::createUuid();
    const QUuid sentinelUid = QUuid::createUuid();
    std::unique_ptr<TestPeer> peer;
    std::unique_ptr<Messager> messager;
    std::unique_ptr<Spies> spies;
};

void TestMessager::initTestCase()
{
    qRegisterMetaType<QHostAddress>();
    qRegisterMetaType<ShareProtocolDef>("ShareProtocolDef");
    AppGlobalData::d()->getLocalDevice()->uid = appUID;
}

void TestMessager::init()
{
    AppGlobalData::d()->clearRemoteDevices();
    DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    local->cleanupShare();
    local->sharingPoints.clear();
    local->name = QStringLiteral("Local");
    local->screenCount = 1;

    peer = std::make_unique<TestPeer>();
    messager = std::make_unique<Messager>(nullptr, 0);
    QVERIFY(messager->boundPort() != 0);
    messager->setDestinationPort(peer->port());
    messager->setBroadcastAddresses({loopback});
    spies = std::make_unique<Spies>(messager.get());
}

void TestMessager::cleanup()
{
    spies.reset();
    messager.reset();
    peer.reset();
    AppGlobalData::d()->clearRemoteDevices();
}

void TestMessager::settle()
{
    const int before = spies->control.count();
    send(controlFrom(sentinelUid, 4242, 0));
    QTRY_COMPARE(spies->control.count(), before + 1);
    QCOMPARE(spies->control.last().at(2).toInt(), 4242);
    spies->control.removeLast();
}

void TestMessager::speak(TestPeer *from, int heartbeats, int records)
{
    for (int i = 0; i < qMax(heartbeats, records); ++i) {
        if (i < heartbeats)
            from->send(broadcastFrom(peerUid, BroadcastHeartbeat), messager->boundPort());
        if (i < records)
            from->send(recordFrom(peerUid, QStringLiteral("Said")), messager->boundPort());
    }
    settle();
}

void TestMessager::checkAfter(int ms)
{
    m_now += ms;
    messager->timerCheckHeartbeatSlot();
}

int TestMessager::receivedCount()
{
    int n = 0;
    while (!peer->receive(200).isEmpty())
        ++n;
    return n;
}

void TestMessager::malformedDatagramsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("datagram");

    // "known" is listed before each row; rows from it would change it if read.
    const QUuid known(0x0a0b0c0d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    const QUuid stranger = QUuid::createUuid();
    const QByteArray arrival = broadcastFrom(stranger, BroadcastNewComer);

    QTest::newRow("0 bytes") << QByteArray();
    QTest::newRow("36 bytes") << arrival.left(36);
    QTest::newRow("37 bytes: a header alone") << arrival.left(37);
    QTest::newRow("probe of 37 bytes") << detectFrom(stranger, DetectProbe).left(37);
    QTest::newRow("device record of 270 bytes") << recordFrom(stranger, "Short").left(270);
    QTest::newRow("device record of 270 bytes from a known id") << recordFrom(known, "Changed").left(270);
    QTest::newRow("share of 44 bytes from a known id") << shareFrom(known, ShareProtocolRequest, 0).left(44);
    QTest::newRow("control of 94 bytes") << controlFrom(stranger, 0, 90).left(94);
    QTest::newRow("major 4") << withMajor(arrival, 4);
    QTest::newRow("major 7") << withMajor(arrival, 7);
    QTest::newRow("major 65535") << withMajor(arrival, 0xffff);
    QTest::newRow("broadcast kind 9") << broadcastFrom(stranger, 9);
    QTest::newRow("broadcast kind 0") << broadcastFrom(stranger, 0);
    QTest::newRow("detect kind 7") << detectFrom(stranger, 7);
    QTest::newRow("own id: arrival") << broadcastFrom(appUID, BroadcastNewComer);
    QTest::newRow("own id: probe") << detectFrom(appUID, DetectProbe);
    QTest::newRow("own id: device record") << recordFrom(appUID, "Me");
    QTest::newRow("1500 bytes of 0xa5") << QByteArray(1500, '\xa5');
}

void TestMessager::malformedDatagramsChangeNothing()
{
    QFETCH(QByteArray, datagram);
    const QUuid known(0x0a0b0c0d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    DeviceInfo *device = listDevice(known, loopback, QStringLiteral("Known"));

    send(datagram);
    settle();

    QCOMPARE(spies->total(), 0);
    QCOMPARE(remoteDevices().keys(), QList<QUuid>{known});
    QCOMPARE(device->name, QStringLiteral("Known"));
    QCOMPARE(device->aliveCount, 1);
    QCOMPARE(device->infoState, 1);
    QCOMPARE(AppGlobalData::d()->getLocalDevice()->pendingReopen, 0);
    QVERIFY(peer->quietFor(0)); // no answer, no probe
}

void TestMessager::hostileScreenCount()
{
    auto pack = packFrom<NPDeviceInfo>(peerUid);
    pack.screenCount = 255;
    for (ScreenInfo &screen : pack.screens)
        screen.width = 0xffff;
    send(encodeNetPack(pack));
    QTRY_COMPARE(spies->newDevice.count(), 1);

    const DeviceInfo *device = remoteDevices().value(peerUid);
    QVERIFY(device);
    QCOMPARE(device->screenCount, 255);
    QCOMPARE(device->validScreenCount(), 8);
    QCOMPARE(device->screens[7].width, quint16(0xffff));
}

void TestMessager::arrivalCreatesRecordOnce()
{
    send(broadcastFrom(peerUid, BroadcastNewComer));
    QTRY_COMPARE(spies->newComer.count(), 1);
    QCOMPARE(spies->newComer.at(0).at(0).value<QHostAddress>(), loopback);
    const DeviceInfo *device = remoteDevices().value(peerUid);
    QVERIFY(device);
    QCOMPARE(device->uid, peerUid);
    QCOMPARE(device->ip, loopback);
    QCOMPARE(device->infoState, 0);

    send(broadcastFrom(peerUid, BroadcastNewComer));
    settle();
    QCOMPARE(spies->newComer.count(), 1);
    QCOMPARE(remoteDevices().size(), 1);
}

// The coordinator tells an arrival from its peer's id from one under another
// id at the same address by asking the endpoint while the signal runs.
void TestMessager::handledUidDuringSignals()
{
    QList<QUuid> during;
    connect(messager.get(), &Messager::broadcastNewComerSignal, this,
            [&] { during.append(messager->handledUid()); });
    const QUuid other = QUuid::createUuid();
    send(broadcastFrom(peerUid, BroadcastNewComer));
    send(broadcastFrom(other, BroadcastNewComer));
    QTRY_COMPARE(during.size(), 2);
    QCOMPARE(during, QList<QUuid>({peerUid, other}));
    QVERIFY(messager->handledUid().isNull());
}

void TestMessager::updateBroadcast()
{
    send(broadcastFrom(peerUid, BroadcastUpdate));
    QTRY_COMPARE(spies->update.count(), 1);
    QCOMPARE(remoteDevices().value(peerUid)->infoState, 0);

    send(broadcastFrom(peerUid, BroadcastUpdate));
    QTRY_COMPARE(spies->update.count(), 2);
    QCOMPARE(remoteDevices().value(peerUid)->infoState, 2);
    QCOMPARE(spies->update.at(1).at(0).value<QHostAddress>(), loopback);
    QCOMPARE(remoteDevices().size(), 1);
}

void TestMessager::departure()
{
    send(broadcastFrom(peerUid, BroadcastGone)); // not listed: nothing
    settle();
    QCOMPARE(spies->gone.count(), 0);

    listDevice(peerUid, loopback, QStringLiteral("Peer"));
    bool listedDuringSignal = false;
    connect(messager.get(), &Messager::broadcastGoneSignal, this,
            [&] { listedDuringSignal = remoteDevices().contains(peerUid); });
    send(broadcastFrom(peerUid, BroadcastGone));
    QTRY_COMPARE(spies->gone.count(), 1);
    QCOMPARE(spies->gone.at(0).at(0).toUuid(), peerUid);
    QCOMPARE(spies->gone.at(0).at(1).value<QHostAddress>(), loopback);
    QVERIFY(listedDuringSignal); // the card goes before the record
    QVERIFY(!remoteDevices().contains(peerUid));
}

void TestMessager::departureDeletedBySlot()
{
    listDevice(peerUid, loopback, QStringLiteral("Peer"));
    connect(messager.get(), &Messager::broadcastGoneSignal, this,
            [](QUuid uid, QHostAddress) { delete remoteDevices().take(uid); });
    send(broadcastFrom(peerUid, BroadcastGone));
    QTRY_COMPARE(spies->gone.count(), 1);
    QVERIFY(remoteDevices().isEmpty());
}

void TestMessager::heartbeatFromStrangerIsProbed()
{
    send(broadcastFrom(peerUid, BroadcastHeartbeat));
    const Received probe(peer->receive());
    QCOMPARE(probe.bytes.size(), 38);
    QCOMPARE(probe.header.packMajor, quint16(NetPackDeviceDetect));
    QCOMPARE(probe.kind(), int(DetectProbe));
    QCOMPARE(probe.header.senderUid, appUID);
    QCOMPARE(spies->total(), 0);
    QVERIFY(remoteDevices().isEmpty());

    // The answer to a probe: a detect answer, then the record.
    send(detectFrom(peerUid, DetectAnswer));
    send(recordFrom(peerUid, QStringLiteral("Peer")));
    QTRY_COMPARE(spies->newDevice.count(), 1);
    QCOMPARE(spies->newDevice.at(0).at(0).toUuid(), peerUid);
    QCOMPARE(spies->newDevice.at(0).at(1).value<QHostAddress>(), loopback);
    const DeviceInfo *device = remoteDevices().value(peerUid);
    QVERIFY(device);
    QCOMPARE(device->name, QStringLiteral("Peer"));
    QCOMPARE(device->infoState, 1);
    QCOMPARE(device->ip, loopback);
    settle();
    QCOMPARE(spies->total(), 1);

    // Listed now: heartbeats count.
    send(broadcastFrom(peerUid, BroadcastHeartbeat));
    send(broadcastFrom(peerUid, BroadcastHeartbeat));
    QTRY_COMPARE(device->aliveCount, 3);
}

void TestMessager::probeIsAnswered()
{
    send(detectFrom(peerUid, DetectProbe));
    const Received answer(peer->receive());
    QCOMPARE(answer.bytes.size(), 38);
    QCOMPARE(answer.header.packMajor, quint16(NetPackDeviceDetect));
    QCOMPARE(answer.kind(), int(DetectAnswer));

    const Received record(peer->receive());
    QCOMPARE(record.bytes.size(), 271);
    QCOMPARE(record.header.packMajor, quint16(NetPackDeviceInfo));
    QCOMPARE(record.header.packetLength, quint8(15));
    QCOMPARE(record.header.senderUid, appUID);
    NPDeviceInfo pack;
    QVERIFY(decodeNetPack(record.bytes, &pack));
    QCOMPARE(readUtf8Field(pack.name, NPDeviceInfo::NameSize), QStringLiteral("Local"));

    QCOMPARE(spies->total(), 0);
    QVERIFY(remoteDevices().isEmpty()); // a probe alone lists nobody
}

// Every heartbeat tells a device's id, so anyone can send a record under it.
// A listed device moves to another address only once it has been silent at
// its own for as long as it takes to count as lost.
void TestMessager::deviceRecordMovesAddress_data()
{
    QTest::addColumn<int>("aliveCount");
    QTest::addColumn<bool>("sharing");
    QTest::addColumn<bool>("moves");

    QTest::newRow("heard since the last check") << 1 << false << false;
    QTest::newRow("checked, heard in time for the next") << 0 << false << false;
    QTest::newRow("one probe out") << -1 << false << false;
    QTest::newRow("a probe went unanswered") << -2 << false << false;
    QTest::newRow("lost") << -3 << false << true;
    QTest::newRow("lost, but we share with it") << -3 << true << false;
}

void TestMessager::deviceRecordMovesAddress()
{
    QFETCH(int, aliveCount);
    QFETCH(bool, sharing);
    QFETCH(bool, moves);
    DeviceInfo *device = listDevice(peerUid, loopback, QStringLiteral("Old"));
    device->stale = 1;
    device->aliveCount = aliveCount;
    device->lostReported = aliveCount < -2;
    if (sharing) {
        DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
        *local->peer = SharingPointInfo(peerUid, loopback);
        local->sharingPoints.append(SharingPointInfo(peerUid, loopback));
    }
    TestPeer moved(loopback2);
    moved.send(recordFrom(peerUid, QStringLiteral("New")), messager->boundPort());
    settle();

    if (!moves) {
        // Still alive where it is listed: the id is contested, unless we
        // share with it there.
        QCOMPARE(device->contested(), !sharing);
        QCOMPARE(spies->total(), sharing ? 0 : 1);
        QCOMPARE(spies->updatedDevice.count(), sharing ? 0 : 1);
        QCOMPARE(device->ip, loopback);
        QCOMPARE(device->name, QStringLiteral("Old"));
        QCOMPARE(device->aliveCount, aliveCount);
        QCOMPARE(device->stale, 1);
        return;
    }
    QCOMPARE(spies->updatedDevice.count(), 1);
    QCOMPARE(spies->updatedDevice.at(0).at(1).value<QHostAddress>(), loopback2);
    QCOMPARE(device->ip, loopback2);
    QCOMPARE(device->name, QStringLiteral("New"));
    QCOMPARE(device->stale, 0);
    QCOMPARE(device->infoState, 1);
    QCOMPARE(device->aliveCount, 1);
    QVERIFY(!device->contested());

    // A record from the old address moves nothing back: alive at the new
    // one, the id is contested.
    send(recordFrom(peerUid, QStringLiteral("Back")));
    settle();
    QCOMPARE(device->ip, loopback2);
    QCOMPARE(device->name, QStringLiteral("New"));
    QVERIFY(device->contested());
    QCOMPARE(device->rivalIp, loopback);
}

// A device that really moved keeps its heartbeat at the new address; once it
// counts as lost at the old one, it is probed there and its answer moves it.
void TestMessager::movedDeviceIsProbedAtItsNewAddress_data()
{
    QTest::addColumn<int>("aliveCount");
    QTest::addColumn<bool>("probed");
    QTest::newRow("still alive at its address") << 1 << false;
    QTest::newRow("a probe unanswered there") << -2 << false;
    QTest::newRow("lost there") << -3 << true;
}

void TestMessager::movedDeviceIsProbedAtItsNewAddress()
{
    QFETCH(int, aliveCount);
    QFETCH(bool, probed);
    DeviceInfo *device = listDevice(peerUid, loopback, QStringLiteral("Peer"));
    device->aliveCount = aliveCount;
    device->lostReported = aliveCount < -2;
    TestPeer moved(loopback2, peer->port());
    moved.send(broadcastFrom(peerUid, BroadcastHeartbeat), messager->boundPort());
    settle();
    QCOMPARE(device->aliveCount, aliveCount);
    // Alive at both addresses: contested until one falls silent.
    QCOMPARE(device->contested(), !probed);
    QCOMPARE(spies->total(), probed ? 0 : 1);
    if (!probed) {
        QVERIFY(moved.quietFor(50));
        return;
    }
    const Received probe(moved.receive());
    QCOMPARE(probe.header.packMajor, quint16(NetPackDeviceDetect));
    QCOMPARE(probe.kind(), int(DetectProbe));
    QVERIFY(peer->quietFor(0));
}

void TestMessager::forgedIdFromAnotherAddress_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("sharing");

    // A host that is not the listed device writes its id into records.
    QTest::newRow("departure") << broadcastFrom(peerUid, BroadcastGone) << false;
    QTest::newRow("update") << broadcastFrom(peerUid, BroadcastUpdate) << false;
    QTest::newRow("heartbeat") << broadcastFrom(peerUid, BroadcastHeartbeat) << false;
    QTest::newRow("probe") << detectFrom(peerUid, DetectProbe) << false;
    QTest::newRow("probe answer") << detectFrom(peerUid, DetectAnswer) << false;
    QTest::newRow("share request") << shareFrom(peerUid, ShareProtocolRequest, 0) << true;
    QTest::newRow("share stop") << shareFrom(peerUid, ShareProtocolStop, 0) << true;
    QTest::newRow("cut-off notice") << cutoffFrom(peerUid) << true;
    QTest::newRow("control") << controlFrom(peerUid, 0, 90) << true;
    QTest::newRow("device record during a share") << recordFrom(peerUid, "Forged") << true;
}

void TestMessager::forgedIdFromAnotherAddress()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, sharing);
    DeviceInfo *device = listDevice(peerUid, loopback2, QStringLiteral("Known"));
    DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    if (sharing) {
        *local->peer = SharingPointInfo(peerUid, loopback2);
        local->sharingPoints.append(SharingPointInfo(peerUid, loopback2));
    }

    send(datagram); // from loopback, not from the device's 127.0.0.2
    settle();

    // It changes nothing of the record; while we do not share with the
    // device, it contests the id, which takes the device's card.
    QCOMPARE(device->contested(), !sharing);
    QCOMPARE(spies->total(), sharing ? 0 : 1);
    if (!sharing) {
        QCOMPARE(spies->updatedDevice.count(), 1);
        QCOMPARE(spies->updatedDevice.at(0).at(0).toUuid(), peerUid);
        QCOMPARE(spies->updatedDevice.at(0).at(1).value<QHostAddress>(), loopback2);
        QCOMPARE(device->rivalIp, loopback);
    }
    QCOMPARE(remoteDevices().value(peerUid), device);
    QCOMPARE(device->ip, loopback2);
    QCOMPARE(device->name, QStringLiteral("Known"));
    QCOMPARE(device->aliveCount, 1);
    QCOMPARE(local->pendingReopen, 0);
    QVERIFY(peer->quietFor(0));
}

// Two live addresses under one id: nothing tells which host is the device,
// so neither has it until one falls silent. Row: who goes on talking after
// the contest began (the listed address, the rival, both), and how.
void TestMessager::contestedId_data()
{
    QTest::addColumn<bool>("listedTalks");
    QTest::addColumn<bool>("rivalTalks");
    QTest::addColumn<bool>("byRecords"); // records instead of heartbeats
    QTest::newRow("the listed address falls silent: the rival moves in") << false << true << false;
    QTest::newRow("the rival falls silent: the id stays where it is listed") << true << false << false;
    QTest::newRow("both talk on: contested") << true << true << false;
    QTest::newRow("both send records only: contested") << true << true << true;
}

void TestMessager::contestedId()
{
    QFETCH(bool, listedTalks);
    QFETCH(bool, rivalTalks);
    QFETCH(bool, byRecords);
    DeviceInfo *device = listDevice(peerUid, loopback, QStringLiteral("First"));
    TestPeer rival(loopback2, peer->port());
    const auto talk = [&](TestPeer *from) {
        const QByteArray datagram
            = byRecords ? recordFrom(peerUid, QStringLiteral("Either")) : broadcastFrom(peerUid, BroadcastHeartbeat);
        if (from == peer.get())
            send(datagram);
        else
            from->send(datagram, messager->boundPort());
    };

    talk(&rival);
    settle();
    QVERIFY(device->contested());
    QCOMPARE(device->rivalIp, loopback2);
    QCOMPARE(spies->updatedDevice.count(), 1);
    QCOMPARE(spies->updatedDevice.at(0).at(0).toUuid(), peerUid);
    QCOMPARE(device->ip, loopback);

    // Twice the time either side needs to count as silent.
    for (int check = 0; check < 2 * Messager::rivalSilentChecks; ++check) {
        if (listedTalks)
            talk(peer.get());
        if (rivalTalks)
            talk(&rival);
        settle();
        messager->timerCheckHeartbeatSlot();
    }
    peer->drain();
    rival.drain();

    if (listedTalks && rivalTalks) {
        QVERIFY(device->contested());
        QCOMPARE(device->ip, loopback);
        QCOMPARE(spies->updatedDevice.count(), byRecords ? 1 + 2 * Messager::rivalSilentChecks : 1);
        QVERIFY(spies->lost.isEmpty());
        return;
    }
    if (listedTalks) {
        QVERIFY(!device->contested());
        QCOMPARE(device->ip, loopback);
        QCOMPARE(spies->updatedDevice.count(), 2); // the card comes back
        return;
    }
    // The listed address has gone silent: the rival is probed, and its
    // record moves the device.
    QVERIFY(device->contested());
    talk(&rival);
    const Received probe(rival.receive());
    QCOMPARE(probe.header.packMajor, quint16(NetPackDeviceDetect));
    QCOMPARE(probe.kind(), int(DetectProbe));
    rival.send(recordFrom(peerUid, QStringLiteral("Survivor")), messager->boundPort());
    settle();
    QVERIFY(!device->contested());
    QCOMPARE(device->ip, loopback2);
    QCOMPARE(device->name, QStringLiteral("Survivor"));
}

// While our socket drops datagrams, a flood decides whose we hear: silence
// then proves nothing. No check in such a window may lose a device, settle a
// contest or hand an id to another address. Rows: who falls silent (a plain
// device; the listed address of a contested id; its rival), and whether
// datagrams are dropped meanwhile.
void TestMessager::silenceWhileDropping_data()
{
    QTest::addColumn<QString>("silent");
    QTest::addColumn<bool>("dropping");
    for (const char *who : {"device", "listed", "rival"}) {
        QTest::addRow("%s silent, nothing dropped", who) << QString::fromLatin1(who) << false;
        QTest::addRow("%s silent, datagrams dropped", who) << QString::fromLatin1(who) << true;
    }
}

void TestMessager::silenceWhileDropping()
{
    QFETCH(QString, silent);
    QFETCH(bool, dropping);
    quint32 drops = 0;
    messager->setDropCounter([&drops] { return drops; });
    DeviceInfo *device = listDevice(peerUid, loopback, QStringLiteral("Peer"));
    TestPeer rival(loopback2, peer->port());
    const bool contested = silent != QLatin1String("device");
    const QByteArray heartbeat = broadcastFrom(peerUid, BroadcastHeartbeat);
    const QByteArray record = recordFrom(peerUid, QStringLiteral("Rival"));
    if (contested) {
        rival.send(heartbeat, messager->boundPort());
        settle();
        QVERIFY(device->contested());
    }

    // More checks than a loss, a move or a settled contest take.
    for (int check = 0; check < 6; ++check) {
        if (silent == QLatin1String("rival"))
            send(heartbeat);
        if (silent == QLatin1String("listed"))
            rival.send(record, messager->boundPort());
        settle();
        if (dropping)
            drops += 1000;
        messager->timerCheckHeartbeatSlot();
    }
    if (silent == QLatin1String("listed")) {
        rival.send(record, messager->boundPort());
        settle();
    }
    peer->drain();
    rival.drain();

    if (dropping) {
        QCOMPARE(device->ip, loopback);
        QCOMPARE(device->contested(), contested);
        QVERIFY(spies->lost.isEmpty());
        QVERIFY(remoteDevices().contains(peerUid));
        // Once nothing is dropped, silence counts again.
        for (int check = 0; check < 5; ++check)
            messager->timerCheckHeartbeatSlot();
        QVERIFY(!spies->lost.isEmpty());
        return;
    }
    if (silent == QLatin1String("device")) {
        QCOMPARE(spies->lost.count(), 2);
    } else if (silent == QLatin1String("listed")) {
        QVERIFY(!device->contested());
        QCOMPARE(device->ip, loopback2);
    } else {
        QVERIFY(!device->contested());
        QCOMPARE(device->ip, loopback);
    }
}

// Another address speaks under a listed id while the link loses the device's
// own words (a flood congests it): only silence as long as a loss hands the id
// over, and none at all while the other address says more than a device
// does. Rows: what the rival says per check, how often the listed address is
// heard (every n-th check; 0: never), and whether the id moves.
void TestMessager::rivalUnderListedId_data()
{
    QTest::addColumn<int>("heartbeats");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("listedEvery");
    QTest::addColumn<bool>("moves");
    QTest::newRow("the rival floods, the device silent") << 40 << 40 << 0 << false;
    QTest::newRow("the rival out-talks with heartbeats, the device silent") << 20 << 0 << 0 << false;
    QTest::newRow("the rival out-talks with records, the device silent") << 0 << 20 << 0 << false;
    QTest::newRow("the rival steady and fast, the device heard every fifth check") << 15 << 15 << 5 << false;
    QTest::newRow("the rival at a device's pace, the device heard every fourth check") << 5 << 0 << 4 << false;
    QTest::newRow("the rival at a device's pace, the device silent: a real move") << 5 << 0 << 0 << true;
}

void TestMessager::rivalUnderListedId()
{
    QFETCH(int, heartbeats);
    QFETCH(int, records);
    QFETCH(int, listedEvery);
    QFETCH(bool, moves);
    messager->setBudgetClock([this] { return m_now; });
    DeviceInfo *device = listDevice(peerUid, loopback, QStringLiteral("Listed"));
    TestPeer rival(loopback2, peer->port());
    const int lossChecks = 5; // from the last word until the device is reported lost
    const int checks = 4 * lossChecks;
    int movedAt = 0;
    for (int check = 1; check <= checks && !movedAt; ++check) {
        speak(&rival, heartbeats, records);
        if (listedEvery && check % listedEvery == 0)
            speak(peer.get(), 1, 0);
        // The rival answers our probes, as a device would.
        while (rival.socket.hasPendingDatagrams()) {
            if (Received(rival.socket.receiveDatagram().data()).kind() == DetectProbe) {
                rival.send(detectFrom(peerUid, DetectAnswer), messager->boundPort());
                speak(&rival, 0, 1);
            }
        }
        if (device->ip == loopback2)
            movedAt = check;
        else
            checkAfter();
        if (check > 1)
            QCOMPARE(device->contested(), !movedAt);
    }
    peer->drain();
    if (moves) {
        // Within the loss time, which the hold-down of a rival that never
        // out-talked does not lengthen.
        QVERIFY2(movedAt > lossChecks, qPrintable(QString::number(movedAt)));
        QVERIFY2(movedAt <= lossChecks + 1, qPrintable(QString::number(movedAt)));
        QVERIFY(!device->contested());
        QCOMPARE(device->name, QStringLiteral("Said"));
        return;
    }
    QCOMPARE(movedAt, 0);
    QCOMPARE(device->ip, loopback);
    QCOMPARE(device->name, QStringLiteral("Listed"));
    QVERIFY(spies->lost.isEmpty());

    // The rival falls silent and the device talks on: its card comes back
    // once the hold-down of an out-talking rival is over.
    const bool outTalked = heartbeats > Messager::heartbeatsPerCheck || records > Messager::recordsPerCheck;
    const int holdDown = outTalked ? Messager::outTalkHoldDownChecks : 0;
    int back = 0;
    for (int check = 1; check <= Messager::outTalkHoldDownChecks + 2 * Messager::rivalSilentChecks && !back; ++check) {
        speak(peer.get(), 5, 0);
        checkAfter();
        if (!device->contested())
            back = check;
    }
    // (The rival's last words came before the last check above.)
    QCOMPARE(back, qMax(holdDown, Messager::rivalSilentChecks - 1));
    QCOMPARE(spies->updatedDevice.last().at(0).toUuid(), peerUid);
    QVERIFY(spies->lost.isEmpty());
}

// Nothing a device says at its own pace counts as out-talking: its arrival
// and the repeats of it, its answers to our probes, a share's steps and its
// own probes, a check that came late. Rows: what comes within one check (span ms long),
// from an id listed before or arriving; and whether its address out-talks.
void TestMessager::deviceSaysNoMoreThanItsPace_data()
{
    QTest::addColumn<QList<QByteArray>>("said");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("probes"); // our refresh probes within the check
    QTest::addColumn<int>("span");
    QTest::addColumn<bool>("outTalks");
    const QByteArray heartbeat = broadcastFrom(peerUid, BroadcastHeartbeat);
    const QByteArray arrival = broadcastFrom(peerUid, BroadcastNewComer);
    const QByteArray record = recordFrom(peerUid, QStringLiteral("Peer"));
    const QList<QByteArray> fiveBeats = repeated(5, heartbeat);
    const QList<QByteArray> burst = repeated(3, arrival) + repeated(2, record)
        + QList<QByteArray>{detectFrom(peerUid, DetectProbe)} + fiveBeats;
    QTest::newRow("an arrival, its repeats and its record") << burst << false << 0 << 3000 << false;
    QTest::newRow("a restart at its listed address") << burst << true << 0 << 3000 << false;
    QTest::newRow("answers to refresh probes")
        << (fiveBeats + repeated(3, detectFrom(peerUid, DetectAnswer)) + repeated(3, record))
        << true << 3 << 3000 << false;
    const QList<QByteArray> handshake = repeated(3, shareFrom(peerUid, ShareProtocolReady, 0))
        + repeated(4, record) + repeated(2, detectFrom(peerUid, DetectProbe));
    QTest::newRow("a share's steps") << (fiveBeats + handshake) << true << 0 << 3000 << false;
    QTest::newRow("a check that came late") << repeated(3 * 6, heartbeat) << true << 0 << 9000 << false;
    QTest::newRow("twice a device's heartbeats") << repeated(2 * 5, heartbeat) << true << 0 << 3000 << true;
    QTest::newRow("a record every 200 ms") << repeated(15, record) << true << 0 << 3000 << true;
}

void TestMessager::deviceSaysNoMoreThanItsPace()
{
    QFETCH(QList<QByteArray>, said);
    QFETCH(bool, listed);
    QFETCH(int, probes);
    QFETCH(int, span);
    QFETCH(bool, outTalks);
    messager->setBudgetClock([this] { return m_now; });
    if (listed)
        listDevice(peerUid, loopback, QStringLiteral("Peer"));
    for (int i = 0; i < probes; ++i)
        messager->sendRefreshRequest();
    for (const QByteArray &datagram : said)
        send(datagram);
    settle();
    DeviceInfo *device = remoteDevices().value(peerUid);
    QVERIFY(device);
    QVERIFY(!device->contested());
    spies->updatedDevice.clear();

    checkAfter(span);
    QCOMPARE(device->contested(), outTalks);
    // Its card goes only for out-talking.
    QCOMPARE(spies->updatedDevice.count(), outTalks ? 1 : 0);
    QCOMPARE(device->ip, loopback);
    peer->drain();
}

// A host on the LAN twice hears each datagram of a device once per link, and
// a datagram sent to one of its addresses and to a broadcast address comes
// twice: the copies count once, the device is no louder for them, and a share
// message is handled once. Rows: what the device says within one check, how
// many times each datagram arrives (after the originals, gapMs apart), how
// (by other links, modelled by other destination addresses; again the same
// way; from another host), and whether the id ends up contested. The same
// bytes again by the same way were sent again.
enum class Again { ByOtherLinks, SameWay, FromAnotherHost };
Q_DECLARE_METATYPE(Again)

void TestMessager::copiesOfOneDatagramCountOnce_data()
{
    QTest::addColumn<QList<QByteArray>>("said");
    QTest::addColumn<int>("arrivals");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<Again>("again");
    QTest::addColumn<bool>("contested");
    const QByteArray heartbeat = broadcastFrom(peerUid, BroadcastHeartbeat);
    const QList<QByteArray> device = repeated(5, heartbeat) + repeated(2, recordFrom(peerUid, QStringLiteral("Peer")))
        + QList<QByteArray> { shareFrom(peerUid, ShareProtocolReady, 0) };
    QTest::newRow("once") << device << 1 << 0 << Again::SameWay << false;
    QTest::newRow("by two links") << device << 2 << 0 << Again::ByOtherLinks << false;
    QTest::newRow("by four links") << device << 4 << 0 << Again::ByOtherLinks << false;
    QTest::newRow("a copy held back by a slow link") << device << 2 << 1500 << Again::ByOtherLinks << false;
    QTest::newRow("the same bytes from another host") << device << 2 << 0 << Again::FromAnotherHost << true;
    QTest::newRow("one heartbeat twelve times") << QList<QByteArray> { heartbeat } << 12 << 0 << Again::SameWay << true;
    QTest::newRow("one heartbeat every 200 ms") << QList<QByteArray> { heartbeat } << 15 << 200 << Again::SameWay
                                                << true;
    QTest::newRow("twice a device's heartbeats, by two links")
        << repeated(10, heartbeat) << 2 << 0 << Again::ByOtherLinks << true;
}

void TestMessager::copiesOfOneDatagramCountOnce()
{
    QFETCH(QList<QByteArray>, said);
    QFETCH(int, arrivals);
    QFETCH(int, gapMs);
    QFETCH(Again, again);
    QFETCH(bool, contested);
    messager->setBudgetClock([this] { return m_now; });
    listDevice(peerUid, loopback, QStringLiteral("Peer"));
    TestPeer elsewhere(loopback2);
    for (int round = 0; round < arrivals; ++round) {
        if (round > 0)
            m_now += gapMs;
        TestPeer *from = round > 0 && again == Again::FromAnotherHost ? &elsewhere : peer.get();
        const QHostAddress to(again == Again::ByOtherLinks ? loopback.toIPv4Address() + round : loopback.toIPv4Address());
        for (const QByteArray &datagram : qAsConst(said))
            from->send(datagram, messager->boundPort(), to);
    }
    settle();
    const int shares = int(std::count_if(said.cbegin(), said.cend(), [](const QByteArray &d) {
        NetPackHeader header;
        return decodeNetPack(d, &header) && header.packMajor == NetPackShareProtocol;
    }));
    QCOMPARE(spies->share.count(), shares);

    // One check's worth of time in all.
    checkAfter(qMax(0, Messager::paceWindowMs - (arrivals - 1) * gapMs));
    DeviceInfo *device = remoteDevices().value(peerUid);
    QVERIFY(device);
    QCOMPARE(device->contested(), contested);
    QCOMPARE(device->ip, loopback);
    peer->drain();
}

// A prober that asks again with the same bytes gets its answer again; the
// same probe by another way, at once, is a copy and draws nothing more.
void TestMessager::probeAskedAgainIsAnsweredAgain()
{
    messager->setBudgetClock([this] { return m_now; });
    const QByteArray probe = detectFrom(QUuid::createUuid(), DetectProbe);
    for (int i = 0; i < 4; ++i) {
        m_now += 500;
        send(probe);
    }
    peer->send(probe, messager->boundPort(), loopback2);
    settle();
    // Each answer is a detect answer and our record.
    QCOMPARE(receivedCount(), 4 * 2);
}

// The socket's own count: what arrives while nobody reads overflows it.
void TestMessager::dropsAreCounted()
{
    const quint32 before = messager->droppedDatagrams();
    // Shorter than a header: dropped at once once read.
    const QByteArray tiny(36, 'x');
    for (int i = 0; i < 20000 && messager->droppedDatagrams() == before; ++i)
        send(tiny);
    QVERIFY(messager->droppedDatagrams() != before);
    // It reads on: a datagram sent once the queue has room is handled.
    QTRY_VERIFY_WITH_TIMEOUT((send(controlFrom(sentinelUid, 4242, 0)), !spies->control.isEmpty()), 10000);
}

void TestMessager::shareMessages()
{
    send(shareFrom(peerUid, ShareProtocolRequest, 1)); // not listed: dropped
    settle();
    QCOMPARE(spies->share.count(), 0);

    listDevice(peerUid, loopback, QStringLiteral("Peer"));
    send(shareFrom(peerUid, ShareProtocolRequest, 1));
    send(shareFrom(peerUid, 77, -5)); // the coordinator ignores commands it does not know
    QTRY_COMPARE(spies->share.count(), 2);
    const QList<QVariant> request = spies->share.at(0);
    QCOMPARE(request.at(0).toUuid(), peerUid);
    QCOMPARE(request.at(1).value<QHostAddress>(), loopback);
    QCOMPARE(request.at(2).value<ShareProtocolDef>(), ShareProtocolRequest);
    QCOMPARE(request.at(3).toInt(), 1);
    QCOMPARE(int(spies->share.at(1).at(2).value<ShareProtocolDef>()), 77);
}

void TestMessager::controlMessages()
{
    // Signalled from anyone, listed or not.
    send(controlFrom(peerUid, 0, -90));
    send(controlFrom(peerUid, 1, 2, QByteArray(50, 'x'))); // text without its NUL
    QTRY_COMPARE(spies->control.count(), 2);
    const QList<QVariant> rotate = spies->control.at(0);
    QCOMPARE(rotate.at(0).toUuid(), peerUid);
    QCOMPARE(rotate.at(1).value<QHostAddress>(), loopback);
    QCOMPARE(rotate.at(2).toInt(), 0);
    QCOMPARE(rotate.at(3).toInt(), -90);
    QCOMPARE(rotate.at(4).toString(), QString());
    QCOMPARE(spies->control.at(1).at(4).toString(), QString(50, 'x'));
    QVERIFY(remoteDevices().isEmpty());

    // Sent text is cut to 49 bytes before a split character.
    const QByteArray text = QByteArray(48, 't') + "\xc3\xa9" + "tail";
    messager->sendCtrlViewer(0, 90, text.constData(), loopback, port_udp_ctrl);
    NPControlViewer pack;
    QVERIFY(decodeNetPack(peer->receive(), &pack));
    QCOMPARE(QByteArray(pack.p3, NPControlViewer::TextSize), QByteArray(48, 't') + QByteArray(2, '\0'));
}

void TestMessager::cutoffNotice_data()
{
    // Who the local peer and sharing point are: nobody, the sender of the
    // notice, or another id at the sender's address.
    enum { Nobody, Sender, OtherIdThere };
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("peerIs");
    QTest::addColumn<int>("sharingPointIs");
    QTest::addColumn<int>("pendingReopen");

    QTest::newRow("stranger") << false << int(Nobody) << int(Nobody) << 0;
    QTest::newRow("unlisted, at the peer's address") << false << int(Sender) << int(Nobody) << 0;
    QTest::newRow("listed, no share with us") << true << int(Nobody) << int(Nobody) << 0;
    QTest::newRow("our peer") << true << int(Sender) << int(Nobody) << 1;
    QTest::newRow("one of our sharing points") << true << int(Nobody) << int(Sender) << 1;
    QTest::newRow("listed, another id at the peer's address") << true << int(OtherIdThere) << int(Nobody) << 0;
    QTest::newRow("listed, another id at a sharing point's address")
        << true << int(Nobody) << int(OtherIdThere) << 0;
}

void TestMessager::cutoffNotice()
{
    QFETCH(bool, listed);
    QFETCH(int, peerIs);
    QFETCH(int, sharingPointIs);
    QFETCH(int, pendingReopen);

    const QUuid otherUid = QUuid::createUuid();
    const auto point = [&](int who) {
        return who == 1 ? SharingPointInfo(peerUid, loopback) : SharingPointInfo(otherUid, loopback);
    };
    DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    if (listed)
        listDevice(peerUid, loopback, QStringLiteral("Peer"));
    if (peerIs)
        *local->peer = point(peerIs);
    else
        *local->peer = SharingPointInfo(QUuid::createUuid(), QHostAddress(QStringLiteral("10.9.9.9")));
    if (sharingPointIs)
        local->sharingPoints.append(point(sharingPointIs));

    send(cutoffFrom(peerUid));
    settle();
    QCOMPARE(local->pendingReopen, pendingReopen);
    QCOMPARE(spies->total(), 0);
}

// The ways an id we do not know reaches us, and what each one draws: the
// number of devices it lists, or of probes we send back.
static void newIdRows()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("probes");
    QTest::newRow("arrival") << int(BroadcastNewComer) << 1 << 0;
    QTest::newRow("update broadcast") << int(BroadcastUpdate) << 1 << 0;
    QTest::newRow("device record") << -1 << 1 << 0;
    QTest::newRow("heartbeat") << int(BroadcastHeartbeat) << 0 << 1;
    QTest::newRow("probe answer") << -2 << 0 << 1;
}

static QByteArray fromNewId(int kind, const QUuid &uid)
{
    if (kind == -1)
        return recordFrom(uid, QStringLiteral("New"));
    if (kind == -2)
        return detectFrom(uid, DetectAnswer);
    return broadcastFrom(uid, quint8(kind));
}

void TestMessager::newIdsPastTheCap_data()
{
    newIdRows();
}

void TestMessager::newIdsPastTheCap()
{
    QFETCH(int, kind);
    QFETCH(int, listed);
    QFETCH(int, probes);
    QList<DeviceInfo *> full;
    for (int i = 0; i < Messager::maxRemoteDevices; ++i)
        full.append(listDevice(QUuid::createUuid(), QHostAddress(quint32(0x7f010000 + i)), QString()));

    send(fromNewId(kind, QUuid::createUuid()));
    settle();
    QCOMPARE(remoteDevices().size(), Messager::maxRemoteDevices);
    QCOMPARE(spies->total(), 0);
    QCOMPARE(receivedCount(), 0);

    // Room again once a device is lost.
    delete remoteDevices().take(full.first()->uid);
    send(fromNewId(kind, QUuid::createUuid()));
    settle();
    QCOMPARE(remoteDevices().size(), Messager::maxRemoteDevices - 1 + listed);
    QCOMPARE(spies->total(), listed);
    QCOMPARE(receivedCount(), probes);
}

void TestMessager::newIdsPerSource_data()
{
    newIdRows();
}

void TestMessager::newIdsPerSource()
{
    QFETCH(int, kind);
    QFETCH(int, listed);
    if (!listed)
        QSKIP("lists nothing by itself");
    qint64 now = 1000;
    messager->setBudgetClock([&now] { return now; });

    // One host sending new ids, each followed by its departure so that it
    // never holds many at once: a few per liveness window, whatever it sends.
    const auto churn = [this, kind](TestPeer &from) {
        const QUuid uid = QUuid::createUuid();
        from.send(fromNewId(kind, uid), messager->boundPort());
        from.send(broadcastFrom(uid, BroadcastGone), messager->boundPort());
    };
    for (int i = 0; i < 3 * Messager::newIdsPerSource; ++i)
        churn(*peer);
    settle();
    QCOMPARE(spies->gone.count(), Messager::newIdsPerSource);

    // Another host is not held back by it.
    TestPeer other(loopback2);
    churn(other);
    settle();
    QCOMPARE(spies->gone.count(), Messager::newIdsPerSource + 1);

    now += Messager::livenessWindowMs - 1;
    churn(*peer);
    settle();
    QCOMPARE(spies->gone.count(), Messager::newIdsPerSource + 1);
    now += 1;
    churn(*peer);
    settle();
    QCOMPARE(spies->gone.count(), Messager::newIdsPerSource + 2);
    QVERIFY(remoteDevices().isEmpty());
}

// A device speaks for one id. A host that keeps announcing fresh ids, slowly
// enough for every per-window allowance, holds no more than a few at once,
// and a device that starts afterwards is still listed.
void TestMessager::idsHeldPerAddress()
{
    qint64 now = 1000;
    messager->setBudgetClock([&now] { return now; });
    const auto heldByPeer = [] {
        int n = 0;
        for (const DeviceInfo *device : qAsConst(remoteDevices()))
            n += device->ip == loopback ? 1 : 0;
        return n;
    };
    for (int i = 0; i < 300; ++i) {
        now += Messager::livenessWindowMs / Messager::newIdsPerSource;
        send(i % 2 ? broadcastFrom(QUuid::createUuid(), BroadcastNewComer)
                   : recordFrom(QUuid::createUuid(), QStringLiteral("Fresh")));
        if (i % 25 == 0) {
            settle();
            QVERIFY2(heldByPeer() <= Messager::maxIdsPerAddress, qPrintable(QString::number(heldByPeer())));
        }
    }
    settle();
    QCOMPARE(heldByPeer(), Messager::maxIdsPerAddress);
    QCOMPARE(remoteDevices().size(), Messager::maxIdsPerAddress);
    peer->drain();

    // Its heartbeats under yet more ids draw no probe.
    send(broadcastFrom(QUuid::createUuid(), BroadcastHeartbeat));
    settle();
    QCOMPARE(receivedCount(), 0);

    // A device started afterwards.
    const QUuid lateUid = QUuid::createUuid();
    TestPeer late(loopback2);
    late.send(recordFrom(lateUid, QStringLiteral("Late")), messager->boundPort());
    settle();
    QVERIFY(remoteDevices().contains(lateUid));
    QCOMPARE(remoteDevices().value(lateUid)->ip, loopback2);
}

void TestMessager::repliesPerSource_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("freshIds");
    QTest::addColumn<int>("datagramsPerReply");

    QTest::addColumn<QByteArray>("otherKind");
    QTest::addColumn<int>("otherDatagrams");

    // A 38-byte probe draws a detect answer and our 271-byte record.
    const QByteArray probe = detectFrom(QUuid::createUuid(), DetectProbe);
    const QByteArray heartbeat = broadcastFrom(QUuid::createUuid(), BroadcastHeartbeat);
    QTest::newRow("probe") << probe << false << 2 << heartbeat << 1;
    // Heartbeats and detect answers under ids we do not know draw a probe each.
    QTest::newRow("heartbeat under fresh ids") << heartbeat << true << 1 << probe << 2;
    QTest::newRow("detect answer under fresh ids") << detectFrom(QUuid(), DetectAnswer) << true << 1 << probe << 2;
}

void TestMessager::repliesPerSource()
{
    QFETCH(QByteArray, first);
    QFETCH(bool, freshIds);
    QFETCH(int, datagramsPerReply);
    QFETCH(QByteArray, otherKind);
    QFETCH(int, otherDatagrams);
    qint64 now = 1000;
    messager->setBudgetClock([&now] { return now; });
    const auto datagram = [&] {
        if (!freshIds)
            return first;
        NetPackHeader header;
        decodeNetPack(first, &header);
        return header.packMajor == NetPackBroadcast ? broadcastFrom(QUuid::createUuid(), BroadcastHeartbeat)
                                                    : detectFrom(QUuid::createUuid(), DetectAnswer);
    };

    for (int i = 0; i < 5 * Messager::repliesPerSource; ++i)
        send(datagram());
    settle();
    QCOMPARE(receivedCount(), Messager::repliesPerSource * datagramsPerReply);
    // The other kind of reply has an allowance of its own.
    send(otherKind);
    settle();
    QCOMPARE(receivedCount(), otherDatagrams);

    // The next interval brings a new allowance.
    now += Messager::replyWindowMs;
    send(datagram());
    settle();
    QCOMPARE(receivedCount(), datagramsPerReply);
    QCOMPARE(spies->total(), 0);
}

// The table of sources forgets the sources it evicts. Replies to a spray from
// more rotating sources than it holds are bounded in all, and a victim's
// address gets no more than its own share. Rows: what each source sends.
void TestMessager::repliesUnderRotatingSources_data()
{
    QTest::addColumn<bool>("probes"); // else heartbeats under fresh ids
    QTest::addColumn<int>("datagramsPerReply");
    QTest::newRow("probes") << true << 2;
    QTest::newRow("heartbeats under fresh ids") << false << 1;
}

void TestMessager::repliesUnderRotatingSources()
{
    QFETCH(bool, probes);
    QFETCH(int, datagramsPerReply);
    messager->setBudgetClock([] { return qint64(1000); });
    // Replies to every source land here.
    TestPeer catcher(QHostAddress::AnyIPv4);
    messager->setDestinationPort(catcher.port());
    const auto datagram = [&] {
        return probes ? detectFrom(QUuid::createUuid(), DetectProbe)
                      : broadcastFrom(QUuid::createUuid(), BroadcastHeartbeat);
    };
    const QHostAddress victim(QStringLiteral("127.3.0.1"));
    int all = 0, toVictim = 0;
    // Read often: the replies must not overflow the catcher's socket.
    const auto collect = [&] {
        settle();
        while (catcher.socket.hasPendingDatagrams()) {
            const QNetworkDatagram reply = catcher.socket.receiveDatagram();
            ++all;
            if (reply.destinationAddress() == victim)
                ++toVictim;
        }
    };
    TestPeer victimSocket(victim);
    const auto fromVictim = [&] {
        for (int i = 0; i < Messager::repliesPerSource; ++i)
            victimSocket.send(datagram(), messager->boundPort());
        collect();
    };

    fromVictim();
    const int sources = SourceBudget::defaultMaxSources + 100;
    for (int i = 0; i < sources; ++i) {
        TestPeer source(QHostAddress(quint32(0x7f040000 + i + 1))); // 127.4.x.y
        source.send(datagram(), messager->boundPort());
        if (i % 32 == 31)
            collect();
    }
    collect();
    fromVictim();

    QCOMPARE(toVictim, Messager::repliesPerSource * datagramsPerReply);
    QCOMPARE(all, Messager::repliesInAll * datagramsPerReply);
}

// Rows: a source, the interface it came in on (address entries, loopback or
// not), and whether it is taken.
void TestMessager::onLink_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("entries"); // "address/prefix"
    QTest::addColumn<bool>("loopback");
    QTest::addColumn<bool>("taken");
    const QStringList lan { QStringLiteral("192.168.1.10/24") };
    QTest::newRow("a neighbour") << "192.168.1.20" << lan << false << true;
    QTest::newRow("an IPv4-mapped neighbour") << "::ffff:192.168.1.20" << lan << false << true;
    QTest::newRow("off the link") << "192.168.2.20" << lan << false << false;
    QTest::newRow("far away") << "8.8.8.8" << lan << false << false;
    QTest::newRow("the subnet's broadcast") << "192.168.1.255" << lan << false << false;
    QTest::newRow("the subnet's network") << "192.168.1.0" << lan << false << false;
    QTest::newRow("the limited broadcast") << "255.255.255.255" << lan << false << false;
    QTest::newRow("multicast") << "224.0.0.1" << lan << false << false;
    QTest::newRow("our own address") << "192.168.1.10" << lan << false << false;
    QTest::newRow("no address") << "0.0.0.0" << lan << false << false;
    QTest::newRow("loopback, from outside") << "127.0.0.1" << lan << false << false;
    QTest::newRow("IPv6") << "fe80::1" << lan << false << false;
    QTest::newRow("an interface without addresses") << "192.168.1.20" << QStringList() << false << false;
    QTest::newRow("the second subnet of an interface")
        << "10.1.2.3" << QStringList { "192.168.1.10/24", "10.1.0.1/16" } << false << true;
    QTest::newRow("the other end of a /31") << "10.0.0.1" << QStringList { "10.0.0.0/31" } << false << true;
    QTest::newRow("a /32 has no neighbours") << "10.0.0.2" << QStringList { "10.0.0.1/32" } << false << false;
    QTest::newRow("this machine, on loopback") << "127.0.0.2" << QStringList { "127.0.0.1/8" } << true << true;
    QTest::newRow("our own address, on loopback") << "192.168.1.10" << QStringList { "127.0.0.1/8" } << true << true;
    QTest::newRow("broadcast, on loopback") << "255.255.255.255" << QStringList { "127.0.0.1/8" } << true << false;
}

void TestMessager::onLink()
{
    QFETCH(QString, source);
    QFETCH(QStringList, entries);
    QFETCH(bool, loopback);
    QFETCH(bool, taken);
    QList<QNetworkAddressEntry> list;
    for (const QString &text : qAsConst(entries))
        list.append(entryOf(text));
    QCOMPARE(Messager::onLink(QHostAddress(source), list, loopback), taken);
}

// Rows: this host's address entries, and where its broadcasts go.
void TestMessager::broadcastOncePerAddress_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("broadcasts");
    QTest::newRow("one address") << QStringList { "192.168.1.10/24" } << QStringList { "192.168.1.255" };
    QTest::newRow("two addresses or links in one subnet")
        << QStringList { "192.168.1.10/24", "192.168.1.11/24" } << QStringList { "192.168.1.255" };
    QTest::newRow("two subnets") << QStringList { "192.168.1.10/24", "10.1.0.1/16", "192.168.1.11/24" }
                                 << QStringList { "192.168.1.255", "10.1.255.255" };
    QTest::newRow("a /32 has no broadcast") << QStringList { "10.0.0.1/32" } << QStringList();
}

void TestMessager::broadcastOncePerAddress()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, broadcasts);
    QList<QNetworkAddressEntry> list;
    for (const QString &text : qAsConst(entries))
        list.append(entryOf(text));
    QStringList sent;
    for (const QHostAddress &address : Messager::broadcastAddressesOf(list))
        sent.append(address.toString());
    QCOMPARE(sent, broadcasts);
}

// Rows: this host's links ("up" or "down", then its address entries), a
// peer, and the address we speak to it from ("" for the system's choice).
void TestMessager::speaksFromOneAddress_data()
{
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("source");
    const QString lan = QStringLiteral("up 192.168.1.10/24");
    QTest::newRow("one link") << QStringList { lan } << "192.168.1.20" << "192.168.1.10";
    QTest::newRow("its broadcast address") << QStringList { lan } << "192.168.1.255" << "192.168.1.10";
    QTest::newRow("a second address on the link")
        << QStringList { "up 192.168.1.10/24 192.168.1.11/24" } << "192.168.1.20" << "192.168.1.10";
    QTest::newRow("a second link on the LAN")
        << QStringList { lan, "up 192.168.1.11/24" } << "192.168.1.255" << "192.168.1.10";
    QTest::newRow("the peer in the second link's subnet")
        << QStringList { lan, "up 10.0.0.5/24" } << "10.0.0.9" << "10.0.0.5";
    QTest::newRow("a link without a carrier comes last")
        << QStringList { "down 192.168.1.10/24", "up 192.168.1.11/24" } << "192.168.1.20" << "192.168.1.11";
    QTest::newRow("the only link has no carrier")
        << QStringList { "down 192.168.1.10/24" } << "192.168.1.20" << "192.168.1.10";
    QTest::newRow("outside every subnet") << QStringList { lan } << "10.9.9.9" << "";
    QTest::newRow("a peer on loopback") << QStringList { "loopback 127.0.0.1/8", lan } << "127.0.0.1" << "";
}

void TestMessager::speaksFromOneAddress()
{
    QFETCH(QStringList, links);
    QFETCH(QString, peer);
    QFETCH(QString, source);
    QList<LocalLink> list;
    for (const QString &text : qAsConst(links)) {
        const QStringList words = text.split(QLatin1Char(' '));
        LocalLink link;
        link.index = list.size() + 1;
        link.loopback = words.first() == QLatin1String("loopback");
        link.running = words.first() != QLatin1String("down");
        for (const QString &entry : words.mid(1))
            link.entries.append(entryOf(entry));
        list.append(link);
    }
    const QHostAddress chosen = sourceAddressTowards(QHostAddress(peer), list);
    QCOMPARE(chosen.isNull() ? QString() : chosen.toString(), source);
}

// A datagram leaves from the address asked for; one that is not ours (gone
// since the interfaces were read) leaves the choice to the system.
void TestMessager::datagramLeavesFromItsSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("arrivesFrom");
    QTest::newRow("an address of ours") << "127.0.0.2" << "127.0.0.2";
    QTest::newRow("the system's choice") << "" << "127.0.0.1";
    QTest::newRow("an address gone") << "192.0.2.1" << "127.0.0.1";
}

void TestMessager::datagramLeavesFromItsSource()
{
    QFETCH(QString, source);
    QFETCH(QString, arrivesFrom);
    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
    const QByteArray datagram = broadcastFrom(peerUid, BroadcastHeartbeat);
    QCOMPARE(writeDatagramFrom(sender, datagram, loopback, peer->port(), QHostAddress(source)),
             qint64(datagram.size()));
    QTRY_VERIFY(peer->socket.hasPendingDatagrams());
    const QNetworkDatagram received = peer->socket.receiveDatagram();
    QCOMPARE(received.data(), datagram);
    QCOMPARE(received.senderAddress().toString(), arrivesFrom);
}

void TestMessager::silentDeviceProbedThenLost()
{
    DeviceInfo *device = listDevice(peerUid, loopback, QStringLiteral("Peer"));

    messager->timerCheckHeartbeatSlot(); // heard from since the last check: reset only
    QCOMPARE(device->aliveCount, 0);
    QVERIFY(peer->quietFor(20));

    for (int expected = -1; expected >= -3; --expected) {
        messager->timerCheckHeartbeatSlot();
        const Received probe(peer->receive());
        QCOMPARE(probe.header.packMajor, quint16(NetPackDeviceDetect));
        QCOMPARE(probe.kind(), int(DetectProbe));
        QCOMPARE(device->aliveCount, expected);
        QCOMPARE(spies->lost.count(), 0);
    }

    messager->timerCheckHeartbeatSlot();
    messager->timerCheckHeartbeatSlot();
    QCOMPARE(spies->lost.count(), 2); // again at every check while listed
    QCOMPARE(spies->lost.at(0).at(0).value<QHostAddress>(), loopback);
    QCOMPARE(device->aliveCount, -3);
    QVERIFY(peer->quietFor(20));

    send(detectFrom(peerUid, DetectAnswer));
    QTRY_COMPARE(device->aliveCount, 1);
}

void TestMessager::lostSlotDeletingDevices()
{
    // Like the coordinator: the slot removes and deletes the lost device, or,
    // worse, every device; the check must not touch a deleted record.
    for (bool all : {false, true}) {
        for (int i = 0; i < 4; ++i)
            listDevice(QUuid::createUuid(), QHostAddress(QStringLiteral("127.0.1.%1").arg(i + 1)), QString())
                ->aliveCount = -3;
        QMetaObject::Connection connection
            = connect(messager.get(), &Messager::heartbeatConnLostSignal, this, [all](QHostAddress ip) {
                  if (all) {
                      AppGlobalData::d()->clearRemoteDevices();
                      return;
                  }
                  DeviceInfo *device = AppGlobalData::d()->getDeviceInfoFromHostAddr(ip);
                  delete remoteDevices().take(device->uid);
              });
        spies->lost.clear();
        messager->timerCheckHeartbeatSlot();
        disconnect(connection);
        QCOMPARE(spies->lost.count(), all ? 1 : 4);
        QVERIFY(remoteDevices().isEmpty());
    }
}

void TestMessager::refreshMarksAndProbes()
{
    DeviceInfo *answering = listDevice(peerUid, loopback, QStringLiteral("Peer"));
    DeviceInfo *silent = listDevice(QUuid::createUuid(), loopback, QStringLiteral("Gone"));
    messager->sendRefreshRequest();
    QCOMPARE(answering->stale, 1);
    QCOMPARE(silent->stale, 1);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(Received(peer->receive()).kind(), int(DetectProbe));

    send(detectFrom(peerUid, DetectAnswer));
    QTRY_COMPARE(answering->stale, 0);
    QCOMPARE(silent->stale, 1);
}

void TestMessager::arrivalBroadcastAndItsCancellation()
{
    listDevice(peerUid, loopback, QStringLiteral("Peer"));
    messager->broadcastNewComer(2);
    QVERIFY(remoteDevices().isEmpty());
    for (int i = 0; i < 2; ++i) {
        const Received arrival(peer->receive(500));
        QCOMPARE(arrival.bytes.size(), 38);
        QCOMPARE(arrival.header.packMajor, quint16(NetPackBroadcast));
        QCOMPARE(arrival.kind(), int(BroadcastNewComer));
    }
    peer->drain();

    // An update with nobody known sends nothing, and the arrival still
    // waiting for its timer never goes out.
    messager->broadcastNewComer(1);
    messager->broadcastUpdateDeviceInfo(1);
    QVERIFY(peer->quietFor(100));
}

void TestMessager::updateGoesToEveryKnownDevice()
{
    TestPeer second(loopback2, peer->port());
    listDevice(peerUid, loopback, QStringLiteral("Peer"));
    listDevice(QUuid::createUuid(), loopback2, QStringLiteral("Second"));
    AppGlobalData::d()->getLocalDevice()->shareState = ShareStateSending;

    messager->broadcastUpdateDeviceInfo(1);
    for (TestPeer *to : {peer.get(), &second}) {
        const Received record(to->receive());
        QCOMPARE(record.bytes.size(), 271);
        QCOMPARE(quint8(record.bytes[264]), quint8(ShareStateSending));
        QVERIFY(to->quietFor(0)); // a record, never a broadcast of kind 2
    }
}

// Another local user may bind the protocol's port before we start, on one
// of our addresses and with SO_REUSEADDR. A socket the system binds for us on
// the first send would speak under our id where that program hears our peers
// and their answers, and it learns the id from our broadcasts. The endpoint
// says nothing until it holds the port, and then nobody can share it.
void TestMessager::portHeldByAnother_data()
{
    QTest::addColumn<QHostAddress>("address");
    QTest::addColumn<int>("options");
    QTest::newRow("one address, SO_REUSEADDR") << loopback << reuseAddress;
    QTest::newRow("every address, SO_REUSEADDR") << QHostAddress(QHostAddress::AnyIPv4) << reuseAddress;
    QTest::newRow("one address, SO_REUSEADDR and SO_REUSEPORT") << loopback << (reuseAddress | reusePort);
    QTest::newRow("every address, SO_REUSEPORT") << QHostAddress(QHostAddress::AnyIPv4) << reusePort;
    QTest::newRow("one address, alone") << loopback << 0;
}

void TestMessager::portHeldByAnother()
{
    QFETCH(QHostAddress, address);
    QFETCH(int, options);
    auto squatter = boundSocket(address, 0, options);
    QVERIFY(squatter);
    const quint16 port = squatter->localPort();

    Messager endpoint(nullptr, port);
    QVERIFY(!endpoint.holdsPort());
    // Whatever it says goes to the squatter's port, as our broadcasts reach
    // another user's socket on the LAN port of our own host.
    endpoint.setDestinationPort(port);
    endpoint.setBroadcastAddresses({loopback});
    endpoint.setIntervals({600000, 600000, 600000});
    endpoint.broadcastNewComer(1);
    endpoint.timerBroadcastSlot();
    endpoint.timerBroadcastHeartbeatSlot();
    endpoint.sendLocalDeviceInfo(AppGlobalData::d()->getLocalDevice(), loopback, port);
    endpoint.sendShareProtocol(ShareProtocolRefused, 2, loopback, port);
    endpoint.broadcastGone(1);
    QCOMPARE(fromUs(receivedUpToNow(*squatter, loopback)), 0);

    // Once it has left, the port is ours, and ours alone.
    squatter.reset();
    QVERIFY(endpoint.holdsPort());
    QCOMPARE(endpoint.boundPort(), port);
    for (const QHostAddress &where : {loopback, QHostAddress(QHostAddress::AnyIPv4)})
        QVERIFY2(!boundSocket(where, port, reuseAddress | reusePort), qPrintable(where.toString()));
    endpoint.setDestinationPort(peer->port());
    endpoint.timerBroadcastHeartbeatSlot();
    const Received heartbeat(peer->receive());
    QCOMPARE(heartbeat.header.senderUid, appUID);
    QCOMPARE(heartbeat.kind(), int(BroadcastHeartbeat));
}

// Muted, the endpoint sends nothing and drops what it hears; unmuted once
// the protocol has started, it announces its arrival and answers again.
void TestMessager::mutedEndpointNeitherSpeaksNorListens()
{
    messager->setIntervals({600000, 600000, 600000});
    messager->setMuted(true);
    messager->broadcastNewComer(1);
    messager->timerBroadcastSlot();
    messager->timerBroadcastHeartbeatSlot();
    // On loopback these are in the endpoint's queue once sent.
    send(detectFrom(peerUid, DetectProbe));
    send(recordFrom(peerUid, QStringLiteral("Peer")));
    send(broadcastFrom(QUuid::createUuid(), BroadcastHeartbeat));
    send(shareFrom(peerUid, ShareProtocolRequest, 0));
    send(controlFrom(peerUid, 0, 90));
    messager->processPendingDatagramsSlot();
    messager->broadcastUpdateDeviceInfo(1);
    QCOMPARE(fromUs(receivedUpToNow(peer->socket, loopback)), 0);
    QCOMPARE(spies->total(), 0);
    QVERIFY(remoteDevices().isEmpty());

    messager->setIntervals({0, 600000, 600000});
    messager->setMuted(false);
    const Received arrival(peer->receive());
    QCOMPARE(arrival.header.senderUid, appUID);
    QCOMPARE(arrival.kind(), int(BroadcastNewComer));
    send(detectFrom(peerUid, DetectProbe));
    QCOMPARE(Received(peer->receive()).kind(), int(DetectAnswer));
}

void TestMessager::departureOnDestruction()
{
    messager->broadcastGone(2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(Received(peer->receive()).kind(), int(BroadcastGone));

    spies.reset();
    messager.reset();
    const Received gone(peer->receive());
    QCOMPARE(gone.bytes.size(), 38);
    QCOMPARE(gone.header.packMajor, quint16(NetPackBroadcast));
    QCOMPARE(gone.kind(), int(BroadcastGone));
    QVERIFY(peer->quietFor(20));
}

void TestMessager::randomDatagramsAgainstLiveEndpoint()
{
    // Random, truncated and mangled records from random, known and our own
    // ids, while slots remove devices as the coordinator does. The endpoint
    // must stay consistent and keep working.
    connect(messager.get(), &Messager::heartbeatConnLostSignal, this, [](QHostAddress ip) {
        if (DeviceInfo *device = AppGlobalData::d()->getDeviceInfoFromHostAddr(ip))
            delete remoteDevices().take(device->uid);
    });
    QRandomGenerator rng(0x51a7);
    const QUuid known = QUuid::createUuid();
    const QList<QByteArray> templates = {
        broadcastFrom(known, BroadcastNewComer), recordFrom(known, QStringLiteral("Known"), 2),
        shareFrom(known, ShareProtocolReady, 0),  cutoffFrom(known),
        detectFrom(known, DetectProbe),           controlFrom(known, 0, 90, "text"),
    };

    // A fixed number of rounds: every run sends the same datagrams, however
    // fast the machine.
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    for (int round = 0; round < 250; ++round) {
        for (int i = 0; i < 40; ++i, ++sent) {
            QByteArray datagram;
            if (rng.bounded(4) == 0) {
                datagram.resize(int(rng.bounded(400)));
                for (char &c : datagram)
                    c = char(rng.bounded(256));
            } else {
                datagram = templates.at(int(rng.bounded(templates.size())));
                for (int flips = int(rng.bounded(6)); flips > 0; --flips)
                    datagram[int(37 + rng.bounded(datagram.size() - 37))] = char(rng.bounded(256));
                if (rng.bounded(3) == 0)
                    datagram.truncate(int(rng.bounded(datagram.size() + 1)));
                if (datagram.size() >= 29 && rng.bounded(3) == 0) {
                    const QUuid uid = rng.bounded(2) ? appUID : QUuid::createUuid();
                    NetPackHeader header = newNetPack<NPBroadcast>().header;
                    header.senderUid = uid;
                    NPBroadcast stamp;
                    stamp.header = header;
                    datagram.replace(0, 29, encodeNetPack(stamp).left(29));
                }
            }
            send(datagram);
        }
        QTest::qWait(1);
        if (rng.bounded(8) == 0)
            messager->timerCheckHeartbeatSlot();
        peer->drain();

        const auto &devices = remoteDevices();
        for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
            QVERIFY(it.value());
            QCOMPARE(it.value()->uid, it.key());
            QVERIFY(it.key() != appUID);
            QVERIFY(it.value()->ip.isLoopback());
            QVERIFY(it.value()->validScreenCount() <= DeviceInfo::MaxScreens);
        }
    }
    qInfo("%d datagrams in %lld ms", sent, clock.elapsed());

    settle();
    // From a host that took no part in it.
    const QUuid fresh = QUuid::createUuid();
    const int before = spies->newDevice.count();
    TestPeer other(loopback2);
    other.send(recordFrom(fresh, QStringLiteral("Fresh")), messager->boundPort());
    QTRY_COMPARE(spies->newDevice.count(), before + 1);
    QCOMPARE(remoteDevices().value(fresh)->name, QStringLiteral("Fresh"));
}

QTEST_GUILESS_MAIN(TestMessager)
#include "tst_messager.moc"
