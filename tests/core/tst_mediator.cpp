// The coordinator in-process: the real main window (offscreen), the real viewer
// widget, relay and protocol endpoint on loopback ports of their own, and fake
// peers on 127.0.0.2 and 127.0.0.3 that speak the LAN protocol and, where a
// case needs a picture, a little RFB.

#include "core/appglobaldata.h"
#include "core/coordinator/mediator.h"
#include "core/deviceinfo.h"
#include "core/messager.h"
#include "core/netpack.h"
#include "platform/localdatagramsocket.h"
#include "tests/support/lanpacks.h"
#include "ui/main/qvbasescene.h"
#include "ui/main/qvmainui.h"
#include "ui/main/qvreceiveritem.h"
#include "ui/main/qvreceiverlabelitem.h"
#include "ui/toolkit/qvuidatamanager.h"
#include "ui/main/qvsenderpanelitem.h"
#include "ui/main/qvwaitinginfostaticpixmapitem.h"
#include "ui/main/qvwaitingscene.h"
#include "ui/main/uifunctypes.h"
#include "viewer/viewerwidget.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLocalServer>
#include <QNetworkDatagram>
#include <QScopeGuard>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/socket.h>

#include "tests/support/eventwait.h"

// QTRY_* look at their condition every 50 ms and sleep 10 ms at a time in
// between; these cases wait for hundreds of conditions. The same checks, with
// the same time-outs, looked at every millisecond while the loop runs.
#undef QTRY_LOOP_IMPL
#define QTRY_LOOP_IMPL(expr, timeoutValue, step)                                                                  \
    QElapsedTimer qt_test_clock;                                                                                   \
    qt_test_clock.start();                                                                                         \
    (void)eventwait::until([&] { return bool(expr); }, timeoutValue);                                             \
    const int qt_test_i = int(qt_test_clock.elapsed());                                                            \
    Q_UNUSED(qt_test_i)
// Their default of 5 s is a safety net, not a clock: a sanitised build on a
// busy machine has taken longer to connect a viewer.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), 30000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), expected, 30000)

namespace {

// Answers the screen-server controller's pings, so the sender counts as able
// to project for as long as a case runs.
class Ponger : public QObject
{
public:
    Ponger()
    {
        socket.bind(path());
        connect(&socket, &LocalDatagramSocket::readyRead, this, [this] {
            while (socket.hasPendingDatagrams()) {
                const LocalDatagramSocket::Datagram d = socket.receive();
                if (d.data.startsWith("~PING|"))
                    socket.reply("~PONG|", d);
            }
        });
    }
    QString path() const { return dir.filePath("control"); }
    QTemporaryDir dir;
    LocalDatagramSocket socket;
};

// A device on the LAN at an address of its own, on the shared protocol port.
class FakePeer : public QObject
{
public:
    FakePeer(const QHostAddress &address, quint16 port, const QString &name)
        : address(address), uid(QUuid::createUuid()), name(name)
    {
        bound = socket.bind(address, port);
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            while (socket.hasPendingDatagrams())
                received.append(socket.receiveDatagram().data());
        });
    }

    template <typename Pack>
    Pack pack()
    {
        return lanpacks::packFrom<Pack>(uid);
    }

    void send(const QByteArray &datagram) { socket.writeDatagram(datagram, QHostAddress::LocalHost, target); }

    void announce(int shareState = ShareStateIdle)
    {
        auto p = pack<NPDeviceInfo>();
        DeviceInfo me;
        me.name = name;
        me.screenCount = 1;
        me.screens[0].width = 800;
        me.screens[0].height = 600;
        me.shareState = shareState;
        me.shareIn = 1;
        me.foundout = 1;
        me.deviceType = DeviceTypeMac;
        deviceinfo2netpack(&me, &p);
        p.header = pack<NPDeviceInfo>().header;
        send(encodeNetPack(p));
    }

    void broadcast(quint8 kind)
    {
        auto p = pack<NPBroadcast>();
        p.broadcastKind = kind;
        send(encodeNetPack(p));
    }

    void control(int p1, int p2)
    {
        auto p = pack<NPControlViewer>();
        p.p1 = p1;
        p.p2 = p2;
        send(encodeNetPack(p));
    }

    void share(ShareProtocolDef command, int value)
    {
        auto p = pack<NPShareProcotol>();
        p.command = command;
        p.value = value;
        send(encodeNetPack(p));
    }

    void probe()
    {
        auto p = pack<NPDeviceDetect>();
        p.detectKind = DetectProbe;
        send(encodeNetPack(p));
    }

    // Answers to probes received so far.
    int probeAnswers() const
    {
        int n = 0;
        for (const QByteArray &d : received) {
            NPDeviceDetect p;
            if (d.size() == NPDeviceDetect::Size && decodeNetPack(d, &p) && p.header.packMajor == NetPackDeviceDetect
                && p.detectKind == DetectAnswer)
                ++n;
        }
        return n;
    }

    // Share messages of that command received so far, by value.
    QList<int> shares(ShareProtocolDef command) const
    {
        QList<int> values;
        for (const QByteArray &d : received) {
            NPShareProcotol p;
            if (d.size() == NPShareProcotol::Size && decodeNetPack(d, &p) && p.header.packMajor == NetPackShareProtocol
                && p.command == command)
                values.append(p.value);
        }
        return values;
    }

    int count(NetPackMajor major, int size) const
    {
        int n = 0;
        for (const QByteArray &d : received) {
            NetPackHeader h;
            if (d.size() == size && decodeNetPack(d, &h) && h.packMajor == major)
                ++n;
        }
        return n;
    }

    // Broadcasts of that kind received so far.
    int broadcasts(quint8 kind) const
    {
        int n = 0;
        for (const QByteArray &d : received) {
            NPBroadcast p;
            if (d.size() == NPBroadcast::Size && decodeNetPack(d, &p) && p.header.packMajor == NetPackBroadcast
                && p.broadcastKind == kind)
                ++n;
        }
        return n;
    }

    // Device records received, by the share state they carry.
    QList<int> recordStates() const
    {
        QList<int> states;
        for (const QByteArray &d : received) {
            NPDeviceInfo p;
            if (d.size() == NPDeviceInfo::Size && decodeNetPack(d, &p) && p.header.packMajor == NetPackDeviceInfo)
                states.append(p.shareState);
        }
        return states;
    }

    QHostAddress address;
    QUuid uid;
    QString name;
    QUdpSocket socket;
    quint16 target = 0;
    bool bound = false;
    QList<QByteArray> received;
};

// Keeps the streams its listeners accept, for as long as it lives: a case that
// fails part-way leaves no connection behind that points into its stack.
class StreamCatcher : public QObject
{
public:
    void watch(QTcpServer *server)
    {
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (QTcpSocket *s = server->nextPendingConnection()) {
                s->setParent(server);
                accepted.append(s);
            }
        });
    }

    QList<QTcpSocket *> accepted;
};

// The start of an RFB server's side, all of it sent at once: a client reads
// it in order, so it needs no answers first.
QByteArray rfbGreeting()
{
    QByteArray b("RFB 003.008\n");
    b.append(char(1)).append(char(1));           // one security type: None
    b.append(QByteArray(4, 0));                  // security result: OK
    const char init[] = {0, 64, 0, 48,           // 64 x 48
                         32, 24, 0, 1,           // bpp, depth, little endian, true colour
                         0, char(255), 0, char(255), 0, char(255), 16, 8, 0, 0, 0, 0,
                         0, 0, 0, 1, 's'};
    b.append(init, sizeof(init));
    return b;
}

} // namespace

class TestMediator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readyCountsOnlyFromPeer_data();
    void readyCountsOnlyFromPeer();
    void shareMessagesCountOnlyInTheirDirection_data();
    void shareMessagesCountOnlyInTheirDirection();
    void refusedAndStopOnlyFromPeer();
    void viewOnlyRefusesThroughTheBoxSeam();
    void viewOnlyWhileNoServerWorks_data();
    void viewOnlyWhileNoServerWorks();
    void enterPageSetsDiscoverable_data();
    void enterPageSetsDiscoverable();
    void receiverOpensViewerAndAnswersReady();
    void closeHandlingResetsOnce_data();
    void closeHandlingResetsOnce();
    void switchToNewSender_data();
    void switchToNewSender();
    void switchWithNobodyWaitingNeverReopens();
    void switchTimeOutResets();
    void receiverLimit_data();
    void receiverLimit();
    void heartbeatLossDropsTheSilentRecord();
    void destructionStopsProjectingCards_data();
    void destructionStopsProjectingCards();
    void exitPath_data();
    void exitPath();
    void stopWithoutViewerResetsAtOnce();
    void stopEndsTheStreamTheReceiverKeeps();
    void lostReceiverEndsTheSendersShare();
    void streamCutByReceiverTurnsItsCardBack();
    void refreshDropsSilentDevices_data();
    void refreshDropsSilentDevices();
    void lostReceiverLeavesNoCardBehind();
    void shareEndsOnlyForThePeer_data();
    void shareEndsOnlyForThePeer();
    void controlTurnsOnlyByQuarterTurnsFromTheSender_data();
    void controlTurnsOnlyByQuarterTurnsFromTheSender();
    void sharingInOffRefusesAndOpensNoViewer();
    void silentWhileAnotherHoldsAPort_data();
    void silentWhileAnotherHoldsAPort();
    void screenIndexOpensTheChosenOrTheDefaultScreen_data();
    void screenIndexOpensTheChosenOrTheDefaultScreen();
    void windowRelaysAreConnected();
    void contestedIdGetsNoCardAndNoShare_data();
    void contestedIdGetsNoCardAndNoShare();

private:
    // Builds the coordinator from mediatorOptions and waits for its arrival
    // broadcast when it is to be heard; its viewer dials viewerPort, or the
    // relay's own port when 0. Unless told otherwise, it also waits until
    // the screen server counts as running: launched and answering.
    void startMediator(quint16 viewerPort = 0, bool heard = true, bool serverAnswers = true);
    // Destroys the coordinator and ends the screen server its controller,
    // which outlives it, had started.
    void endMediator();
    // Everything sent to the peer so far has arrived once a marker sent now has.
    void syncWith(FakePeer &peer);
    void makeKnown(FakePeer &peer);
    bool openViewerFor(FakePeer &sender);
    std::unique_ptr<QTcpSocket> streamFrom(FakePeer &sender);

    std::unique_ptr<Ponger> ponger;
    std::unique_ptr<FakePeer> r;
    std::unique_ptr<FakePeer> s2;
    std::unique_ptr<QTcpServer> streamServer;
    // Stands in for the local screen server; takes connections and says nothing.
    std::unique_ptr<QLocalServer> screen;
    QTemporaryDir screenDir;
    // The program keeps its settings beside itself: copies run side by side
    // would share one file in the build folder.
    QTemporaryDir appDir;
    Mediator::Options mediatorOptions;
    std::unique_ptr<Mediator> mediator;
    QList<std::tuple<QMessageBox::Icon, QString, QString>> boxes;
    // Share state of the local device each time this case's screen server was
    // killed. The controllers of earlier cases live on (the program never frees
    // its own) and do not count.
    QList<int> kills;
    // Called with each of those kills, as the controller starts a server.
    std::function<void()> onKill;
    int caseNumber = 0;
};

void TestMediator::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QFile script(screenDir.filePath("qvmacsvr"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 100000\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVUIDataManager::setAppPathOverride(appDir.path());
    qRegisterMetaType<ShareProtocolDef>();
    Mediator::setMessageBoxHandler([this](QMessageBox::Icon icon, const QString &title, const QString &text,
                                          QMessageBox::StandardButtons) {
        boxes.append({icon, title, text});
        return QMessageBox::Ok;
    });
}

void TestMediator::init()
{
    boxes.clear();
    // The shared state outlives each case's coordinator: start from a fresh
    // device, as a program start does.
    DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    me->newShareInit();
    me->cleanupShare();
    me->handshakeCount = 0;
    me->sharingPoints.clear();
    ponger = std::make_unique<Ponger>();
    // Both fakes share one port, each on its own loopback address.
    r = std::make_unique<FakePeer>(QHostAddress(QStringLiteral("127.0.0.2")), 0, QStringLiteral("R"));
    QVERIFY(r->bound);
    s2 = std::make_unique<FakePeer>(QHostAddress(QStringLiteral("127.0.0.3")), r->socket.localPort(), QStringLiteral("S2"));
    QVERIFY(s2->bound);
    streamServer = std::make_unique<QTcpServer>();
    QVERIFY(streamServer->listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));

    Mediator::Options options;
    options.udpBindPort = 0;
    options.udpDestinationPort = r->socket.localPort();
    options.broadcastAddresses = QList<QHostAddress>{r->address};
    options.relayPorts.remoteListen = 0;
    options.relayPorts.localListen = 0;
    options.relayPorts.remoteDial = streamServer->serverPort();
    screen = std::make_unique<QLocalServer>();
    QVERIFY(screen->listen(screenDir.filePath("screen")));
    options.relayPorts.screenServer = screen->fullServerName();
    SrvCtrllerMac::Options server;
    // A server that runs for as long as the case; the ponger answers for it.
    server.program = screenDir.filePath("qvmacsvr");
    server.controlPath = ponger->path();
    kills.clear();
    onKill = nullptr;
    server.killByName = [this, thisCase = ++caseNumber](const QString &name) {
        if (name == QLatin1String("qvmacsvr") && thisCase == caseNumber) {
            kills.append(AppGlobalData::d()->getLocalDevice()->shareState);
            if (onKill)
                onKill();
        }
    };
    server.startPauseMs = 0;
    server.stopPauseMs = 0;
    // Pings go out only when a case ticks, so no silence is ever counted.
    server.tickMs = 24 * 3600 * 1000;
    options.screenServer = server;
    // Every switch must complete long before the safety net; the time-out
    // case ends it by hand once it has seen the switch stuck.
    options.switchTimeoutMs = qstrcmp(QTest::currentTestFunction(), "switchTimeOutResets") == 0 ? 60000 : 8000;
    // The refresh case ends the window itself, once the answer it needs has counted.
    options.refreshWindowMs = 60000;
    mediatorOptions = options;
    startMediator();
}

void TestMediator::startMediator(quint16 viewerPort, bool heard, bool serverAnswers)
{
    mediator = std::make_unique<Mediator>(qApp, mediatorOptions);
    AppGlobalData::d()->setPort(viewerPort ? viewerPort : mediator->relay()->localListenPort());
    AppGlobalData::d()->getLocalDevice()->shareIn = 1;
    r->target = mediator->endpoint()->boundPort();
    s2->target = r->target;
    const int before = r->count(NetPackBroadcast, NPBroadcast::Size);
    mediator->run();
    // The arrival broadcast reaches R.
    if (heard)
        QTRY_VERIFY(r->count(NetPackBroadcast, NPBroadcast::Size) > before);
    if (serverAnswers) {
        SrvCtrllerMac *server = mediator->screenServer();
        QTRY_VERIFY(server->serverProcessId() > 0);
        server->timerDetectSvrSlot();
        QTRY_COMPARE(server->getSrvStatus(), SrvStatusRunning);
    }
}

void TestMediator::endMediator()
{
    if (!mediator)
        return;
    SrvCtrllerMac *server = mediator->screenServer();
    mediator.reset();
    if (server->serverProcessId() > 0)
        ::kill(server->serverProcessId(), SIGKILL);
}

void TestMediator::syncWith(FakePeer &peer)
{
    const QByteArray mark = "marker " + QUuid::createUuid().toByteArray();
    QUdpSocket marker;
    marker.writeDatagram(mark, peer.address, peer.socket.localPort());
    QTRY_VERIFY(peer.received.contains(mark));
    peer.received.removeAll(mark);
}

void TestMediator::cleanup()
{
    endMediator();
    streamServer.reset();
    screen.reset();
    s2.reset();
    r.reset();
    ponger.reset();
}

void TestMediator::makeKnown(FakePeer &peer)
{
    peer.announce();
    QTRY_VERIFY(AppGlobalData::d()->getDeviceInfoFromUID(peer.uid));
}

// Ready (either value) acts only when it comes from the device this one is
// handshaking with: anyone else must not make the sender stream its screen.
void TestMediator::readyCountsOnlyFromPeer_data()
{
    QTest::addColumn<bool>("startShare");
    QTest::addColumn<bool>("fromPeer");
    QTest::addColumn<int>("connects");
    QTest::addColumn<int>("answers");
    QTest::newRow("from the receiver asked") << true << true << 1 << 3;
    QTest::newRow("from another device during a share") << true << false << 0 << 0;
    QTest::newRow("unsolicited, while idle") << false << true << 0 << 0;
}

void TestMediator::readyCountsOnlyFromPeer()
{
    QFETCH(bool, startShare);
    QFETCH(bool, fromPeer);
    QFETCH(int, connects);
    QFETCH(int, answers);
    makeKnown(*r);
    makeKnown(*s2);
    StreamCatcher streams;
    streams.watch(streamServer.get());

    if (startShare) {
        mediator->shareTo(AppGlobalData::d()->getDeviceInfoFromUID(r->uid));
        QTRY_COMPARE(r->shares(ShareProtocolRequest).size(), 1);
    }
    FakePeer &from = fromPeer ? *r : *s2;
    for (int i = 0; i < 3; ++i)
        from.share(ShareProtocolReady, 0);
    if (connects)
        QTRY_COMPARE(streams.accepted.size(), connects);
    QTRY_COMPARE(from.shares(ShareProtocolReady).size(), answers);
    QTest::qWait(300);
    QCOMPARE(streams.accepted.size(), connects);
    QCOMPARE(from.shares(ShareProtocolReady), QList<int>(QVector<int>(answers, 1).toList()));
}

// Each share message counts only in its own direction. Ready with 0 and a
// refusal answer our request to receive: only the receiver we asked, and still
// ask, sends them. From the sender we are watching, or from a receiver the user
// has stopped since, a ready must not send our screen there, and a refusal must
// not leave us idle under a running picture. Stop is the sender's word: from
// the receiver we stream to, it must not have us tell everyone we are idle.
namespace {
enum ShareSetUp { WatchingIt, StoppedIt, RefusedThenSendingToUs, SendingToIt };
}

void TestMediator::shareMessagesCountOnlyInTheirDirection_data()
{
    QTest::addColumn<int>("setUp");
    QTest::addColumn<ShareProtocolDef>("command");
    QTest::addColumn<int>("value");
    QTest::newRow("ready from the sender we are watching") << int(WatchingIt) << ShareProtocolReady << 0;
    QTest::newRow("ready from a receiver whose projection was stopped") << int(StoppedIt) << ShareProtocolReady << 0;
    QTest::newRow("ready from a receiver that refused, now sending to us")
        << int(RefusedThenSendingToUs) << ShareProtocolReady << 0;
    QTest::newRow("refusal from the sender we are watching") << int(WatchingIt) << ShareProtocolRefused << 2;
    QTest::newRow("stop from the receiver we stream to") << int(SendingToIt) << ShareProtocolStop << 0;
}

void TestMediator::shareMessagesCountOnlyInTheirDirection()
{
    QFETCH(int, setUp);
    QFETCH(ShareProtocolDef, command);
    QFETCH(int, value);
    makeKnown(*r);
    // R stays alive, as a running device does: its loss would end the share.
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, this, [&] { r->broadcast(BroadcastHeartbeat); });
    heartbeat.start(200);
    StreamCatcher streams;
    streams.watch(streamServer.get());
    DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    DeviceInfo *device = AppGlobalData::d()->getDeviceInfoFromUID(r->uid);
    // The picture we watch runs, so the viewer's connect time-out never comes.
    std::unique_ptr<QTcpSocket> stream;
    const auto watch = [&] {
        if (!openViewerFor(*r))
            return false;
        stream = streamFrom(*r);
        return stream && eventwait::until([&] {
            return mediator->viewer()->viewerAdapter()
                && mediator->viewer()->viewerAdapter()->getStatus() == ViewerConnected;
        }, 30000);
    };

    switch (setUp) {
    case WatchingIt:
        QVERIFY(watch());
        break;
    case StoppedIt:
        mediator->senderFuncActivateSlot(device, SenderFunc_Projection, 0, 0);
        QTRY_COMPARE(r->shares(ShareProtocolRequest).size(), 1);
        mediator->senderFuncActivateSlot(device, SenderFunc_Stop, 0, 0);
        QTRY_COMPARE(r->shares(ShareProtocolStop).size(), 1);
        break;
    case RefusedThenSendingToUs:
        mediator->shareTo(device);
        QTRY_COMPARE(r->shares(ShareProtocolRequest).size(), 1);
        r->share(ShareProtocolRefused, 2);
        QTRY_VERIFY(me->peer->ip.isNull());
        QVERIFY(watch());
        break;
    case SendingToIt:
        mediator->shareTo(device);
        QTRY_COMPARE(r->shares(ShareProtocolRequest).size(), 1);
        r->share(ShareProtocolReady, 0);
        // The record that tells it is the last thing the handshake sends.
        QTRY_VERIFY(r->recordStates().contains(ShareStateSending));
        QTRY_COMPARE(streams.accepted.size(), 1);
        break;
    }
    const int state = me->shareState;
    const SharingPointInfo peer = *me->peer;
    const quint8 handshakes = me->handshakeCount;
    const int readyAnswers = r->shares(ShareProtocolReady).count(1);
    const int records = r->recordStates().size();
    const int accepted = streams.accepted.size();

    for (int i = 0; i < 3; ++i)
        r->share(command, value);
    // Handled in the order sent: once the probe is answered, so are they.
    const int answered = r->probeAnswers();
    r->probe();
    QTRY_VERIFY(r->probeAnswers() > answered);
    QCOMPARE(r->shares(ShareProtocolReady).count(1), readyAnswers);
    QCOMPARE(me->handshakeCount, handshakes);
    QCOMPARE(me->shareState, state);
    QCOMPARE(me->peer->uid, peer.uid);
    QCOMPARE(me->peer->ip, peer.ip);
    // The probe's answer brings the one record that is not about the share.
    QCOMPARE(r->recordStates().mid(records), QList<int>({state}));
    QCOMPARE(streams.accepted.size(), accepted);
}

void TestMediator::refusedAndStopOnlyFromPeer()
{
    makeKnown(*r);
    makeKnown(*s2);
    DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    mediator->shareTo(AppGlobalData::d()->getDeviceInfoFromUID(r->uid));
    QTRY_COMPARE(r->shares(ShareProtocolRequest).size(), 1);

    s2->share(ShareProtocolRefused, 2);
    QTest::qWait(300);
    QCOMPARE(me->peer->ip, r->address);

    r->share(ShareProtocolRefused, 2);
    QTRY_VERIFY(me->peer->ip.isNull());
    QCOMPARE(me->shareState, int(ShareStateIdle));
}

void TestMediator::viewOnlyRefusesThroughTheBoxSeam()
{
    makeKnown(*r);
    mediator->screenServer()->setSrvStatus(SrvStatusStopped);
    mediator->senderFuncActivateSlot(AppGlobalData::d()->getDeviceInfoFromUID(r->uid), SenderFunc_Projection, 0, 0);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(std::get<0>(boxes.at(0)), QMessageBox::Information);
    QCOMPARE(std::get<1>(boxes.at(0)), QStringLiteral("tip"));
    QCOMPARE(std::get<2>(boxes.at(0)), QStringLiteral("You're in view-only mode!"));
    QTest::qWait(200);
    QVERIFY(r->shares(ShareProtocolRequest).isEmpty());
}

void TestMediator::viewOnlyWhileNoServerWorks_data()
{
    QTest::addColumn<QString>("program"); // none: one that runs on, and nobody answers its pings
    QTest::newRow("program missing") << "/nonexistent/qvmacsvr";
    QTest::newRow("program ends at once") << "/bin/false";
    QTest::newRow("server never answers") << QString();
}

// The controller starts the server again and again; at no moment of that
// does a click start a share. It is clicked before the first launch, as each
// start begins (after the server before has ended or fallen silent), after
// each launch of a server that lives on, and after each silent tick.
void TestMediator::viewOnlyWhileNoServerWorks()
{
    QFETCH(QString, program);
    const bool lives = program.isEmpty();
    endMediator();
    if (lives)
        mediatorOptions.screenServer->controlPath = screenDir.filePath("nobody");
    else
        mediatorOptions.screenServer->program = program;
    mediatorOptions.screenServer->restartBackoffMs = 10;
    startMediator(0, true, false);
    makeKnown(*r);
    SrvCtrllerMac *server = mediator->screenServer();
    QSignalSpy changed(server, &SrvCtrllerMac::statusChanged);
    int clicks = 0;
    const auto click = [&] {
        mediator->senderFuncActivateSlot(AppGlobalData::d()->getDeviceInfoFromUID(r->uid), SenderFunc_Projection, 0, 0);
        ++clicks;
    };
    onKill = click;
    click();
    if (lives) {
        QTRY_VERIFY(server->serverProcessId() > 0);
        click();
    }
    for (int round = 0; round < 3; ++round) {
        const int starts = kills.size();
        const pid_t before = server->serverProcessId();
        if (lives) {
            for (int tick = 0; tick < 3; ++tick) {
                server->timerDetectSvrSlot();
                click();
            }
        }
        QTRY_VERIFY(kills.size() > starts);
        if (lives) {
            QTRY_VERIFY(server->serverProcessId() > 0 && server->serverProcessId() != before);
            click();
        }
    }
    onKill = nullptr;
    click();
    QCOMPARE(boxes.size(), clicks);
    for (const auto &box : qAsConst(boxes))
        QCOMPARE(std::get<2>(box), QStringLiteral("You're in view-only mode!"));
    QCOMPARE(changed.count(), 0);
    syncWith(*r);
    QVERIFY(r->shares(ShareProtocolRequest).isEmpty());
    QCOMPARE(AppGlobalData::d()->getLocalDevice()->shareState, int(ShareStateIdle));
}

void TestMediator::enterPageSetsDiscoverable_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("setting");
    QTest::addColumn<int>("foundout");
    for (const bool setting : {true, false}) {
        const char *s = setting ? "setting on" : "setting off";
        QTest::addRow("waiting page, %s", s) << int(Page_Waiting) << setting << 1;
        QTest::addRow("sender page, %s", s) << int(Page_Sending) << setting << int(setting);
        QTest::addRow("settings page, %s", s) << int(Page_Setting) << setting << int(setting);
    }
}

void TestMediator::enterPageSetsDiscoverable()
{
    QFETCH(int, page);
    QFETCH(bool, setting);
    QFETCH(int, foundout);
    makeKnown(*r);
    // The answer to R's own record comes first.
    QTRY_VERIFY(r->count(NetPackDeviceInfo, NPDeviceInfo::Size) >= 1);
    QTest::qWait(100);
    AppGlobalData::d()->setFoundout(setting);
    const int before = r->count(NetPackDeviceInfo, NPDeviceInfo::Size);
    mediator->onEnterPage(page);
    QCOMPARE(int(AppGlobalData::d()->getLocalDevice()->foundout), foundout);
    QTRY_COMPARE(r->count(NetPackDeviceInfo, NPDeviceInfo::Size), before + 1);
    QTest::qWait(100);
    QCOMPARE(r->count(NetPackDeviceInfo, NPDeviceInfo::Size), before + 1);
}

bool TestMediator::openViewerFor(FakePeer &sender)
{
    const int before = sender.shares(ShareProtocolReady).size();
    sender.share(ShareProtocolRequest, 0);
    // The viewer reaches the relay, and the relay's report makes the receiver
    // tell the sender three times.
    return QTest::qWaitFor([&] { return sender.shares(ShareProtocolReady).size() >= before + 3; }, 30000);
}

std::unique_ptr<QTcpSocket> TestMediator::streamFrom(FakePeer &sender)
{
    auto stream = std::make_unique<QTcpSocket>();
    stream->bind(sender.address);
    stream->connectToHost(QHostAddress::LocalHost, mediator->relay()->remoteListenPort());
    if (!stream->waitForConnected(30000))
        return nullptr;
    stream->write(rfbGreeting());
    return stream;
}

void TestMediator::receiverOpensViewerAndAnswersReady()
{
    makeKnown(*r);
    QVERIFY(openViewerFor(*r));
    DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    QCOMPARE(me->shareState, int(ShareStateReceiving));
    QCOMPARE(me->peer->uid, r->uid);
    QCOMPARE(r->shares(ShareProtocolReady), QList<int>({0, 0, 0}));
    QVERIFY(mediator->viewer());

    // The sender's stream runs to the viewer; a stranger's is refused and
    // leaves the projection alone.
    auto stream = streamFrom(*r);
    QVERIFY(stream);
    QTRY_COMPARE(mediator->viewer()->viewerAdapter() ? mediator->viewer()->viewerAdapter()->getStatus() : -1,
                 int(ViewerConnected));
    QTcpSocket stranger;
    stranger.bind(s2->address);
    stranger.connectToHost(QHostAddress::LocalHost, mediator->relay()->remoteListenPort());
    QVERIFY(stranger.waitForConnected(3000));
    QTRY_COMPARE(stranger.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(stream->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(me->shareState, int(ShareStateReceiving));
}

// Closing the viewer drops the sender's stream, whose end is reported at
// once and closes the viewer again; or the stream ends first and closes the
// viewer: either way the reset and its record go out once.
void TestMediator::closeHandlingResetsOnce_data()
{
    QTest::addColumn<bool>("streamEnds");
    QTest::newRow("the sender stops") << false;
    QTest::newRow("the sender's stream ends") << true;
}

void TestMediator::closeHandlingResetsOnce()
{
    QFETCH(bool, streamEnds);
    makeKnown(*r);
    QVERIFY(openViewerFor(*r));
    auto stream = streamFrom(*r);
    QVERIFY(stream);
    QTRY_COMPARE(mediator->viewer()->viewerAdapter() ? mediator->viewer()->viewerAdapter()->getStatus() : -1,
                 int(ViewerConnected));
    QTest::qWait(200);
    const int before = r->recordStates().size();
    if (streamEnds)
        stream->disconnectFromHost();
    else
        r->share(ShareProtocolStop, 0);
    QTRY_COMPARE(AppGlobalData::d()->getLocalDevice()->shareState, int(ShareStateIdle));
    QTRY_COMPARE(stream->state(), QAbstractSocket::UnconnectedState);
    QTest::qWait(500);
    QCOMPARE(r->recordStates().mid(before), QList<int>({ShareStateIdle}));
}

void TestMediator::switchToNewSender_data()
{
    QTest::addColumn<bool>("oldStream");
    QTest::newRow("old viewer still connecting") << false;
    QTest::newRow("old stream running") << true;
}

// A second sender takes over: the first is cut off, the viewer closes and
// reopens for the newcomer, whatever stage the first projection had reached.
void TestMediator::switchToNewSender()
{
    QFETCH(bool, oldStream);
    makeKnown(*r);
    makeKnown(*s2);
    QVERIFY(openViewerFor(*r));
    std::unique_ptr<QTcpSocket> stream;
    if (oldStream) {
        stream = streamFrom(*r);
        QVERIFY(stream);
        QTRY_COMPARE(mediator->viewer()->viewerAdapter() ? mediator->viewer()->viewerAdapter()->getStatus() : -1,
                     int(ViewerConnected));
    }

    QVERIFY(openViewerFor(*s2));
    DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    QCOMPARE(r->count(NetPackProxyCutoffConn, NPProxyCutoffConn::Size), 1);
    QCOMPARE(me->peer->uid, s2->uid);
    QCOMPARE(me->shareState, int(ShareStateReceiving));
    QCOMPARE(me->pendingReopen, 0);
    QVERIFY(mediator->pendingSender().ip.isNull());
    QVERIFY(mediator->viewer()->isVisible());
    if (stream)
        QTRY_COMPARE(stream->state(), QAbstractSocket::UnconnectedState);

    // The old sender cannot come back on the new sender's stream.
    auto late = streamFrom(*r);
    QVERIFY(late);
    QTRY_COMPARE(late->state(), QAbstractSocket::UnconnectedState);
    auto current = streamFrom(*s2);
    QVERIFY(current);
    QTRY_COMPARE(mediator->viewer()->viewerAdapter() ? mediator->viewer()->viewerAdapter()->getStatus() : -1,
                 int(ViewerConnected));
}

void TestMediator::switchWithNobodyWaitingNeverReopens()
{
    makeKnown(*r);
    QVERIFY(openViewerFor(*r));
    DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    // A switch marked by someone else's notice, with no sender waiting.
    me->pendingReopen = 1;
    r->share(ShareProtocolStop, 0);
    QTRY_COMPARE(me->shareState, int(ShareStateIdle));
    QTest::qWait(300);
    QCOMPARE(me->shareState, int(ShareStateIdle));
    QCOMPARE(me->pendingReopen, 0);
    QVERIFY(!mediator->viewer()->isVisible());
}

// The old viewer never reports its end (its session's end does not reach the
// widget), so the switch to S2 cannot complete: the safety time-out closes the
// viewer and resets, and nothing afterwards opens a viewer for S2.
void TestMediator::switchTimeOutResets()
{
    makeKnown(*r);
    makeKnown(*s2);
    QVERIFY(openViewerFor(*r));
    ViewerWidget *viewer = mediator->viewer();
    QVERIFY(viewer->viewerAdapter());
    QVERIFY(disconnect(viewer->viewerAdapter(), &ViewerAdapter::viewerEnd, viewer, nullptr));
    DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    QTest::qWait(200);
    const int records = r->recordStates().size();

    s2->share(ShareProtocolRequest, 0);
    QTRY_COMPARE(r->count(NetPackProxyCutoffConn, NPProxyCutoffConn::Size), 1);
    QCOMPARE(me->pendingReopen, 1);
    QCOMPARE(mediator->pendingSender().uid, s2->uid);
    // Stuck: the old viewer stays up and S2 is still waiting.
    QTest::qWait(500);
    QVERIFY(viewer->isVisible());
    QCOMPARE(me->pendingReopen, 1);

    // The safety net's time comes, through its own timer.
    auto *timeout = mediator->findChild<QTimer *>(QStringLiteral("switchTimeout"));
    QVERIFY(timeout && timeout->isActive());
    timeout->start(0);
    QTRY_VERIFY(!viewer->isVisible());
    QCOMPARE(me->pendingReopen, 0);
    QVERIFY(mediator->pendingSender().ip.isNull());
    QCOMPARE(me->shareState, int(ShareStateIdle));
    QVERIFY(me->peer->ip.isNull());
    QTRY_COMPARE(r->recordStates().mid(records), QList<int>({ShareStateIdle}));
    // S2 hears no Ready, but a refusal, and only S2.
    QTRY_COMPARE(s2->shares(ShareProtocolRefused), QList<int>({2}));
    QVERIFY(r->shares(ShareProtocolRefused).isEmpty());

    // A later projection from R, unrelated to the abandoned switch, ends with
    // its stream: the viewer closes and stays closed.
    QVERIFY(openViewerFor(*r));
    auto stream = streamFrom(*r);
    QVERIFY(stream);
    QTRY_COMPARE(mediator->viewer()->viewerAdapter() ? mediator->viewer()->viewerAdapter()->getStatus() : -1,
                 int(ViewerConnected));
    stream->disconnectFromHost();
    QTRY_VERIFY(!mediator->viewer()->isVisible());
    QTest::qWait(500);
    QVERIFY(!mediator->viewer()->isVisible());
    QCOMPARE(me->shareState, int(ShareStateIdle));
    QVERIFY(me->peer->ip.isNull());
    QVERIFY(s2->shares(ShareProtocolReady).isEmpty());
}

// At most five receivers stream from this device at once: starting a sixth,
// as a projection or a photo share, is refused with a box and nothing is sent.
void TestMediator::receiverLimit_data()
{
    QTest::addColumn<int>("streaming");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("refused");
    QTest::newRow("four streaming, projection") << 4 << int(SenderFunc_Projection) << false;
    QTest::newRow("four streaming, photo") << 4 << int(SenderFunc_Photo) << false;
    QTest::newRow("five streaming, projection") << 5 << int(SenderFunc_Projection) << true;
    QTest::newRow("five streaming, photo") << 5 << int(SenderFunc_Photo) << true;
}

void TestMediator::receiverLimit()
{
    QFETCH(int, streaming);
    QFETCH(int, code);
    QFETCH(bool, refused);
    // R, S2 and four more receivers, each taking the relay's stream on the
    // same port at its own address.
    std::vector<std::unique_ptr<FakePeer>> more;
    std::vector<std::unique_ptr<QTcpServer>> servers;
    QList<FakePeer *> peers{r.get(), s2.get()};
    QList<QTcpServer *> listeners{streamServer.get()};
    for (int i = 4; i <= 7; ++i) {
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(i));
        more.push_back(std::make_unique<FakePeer>(address, r->socket.localPort(), QStringLiteral("R%1").arg(i)));
        QVERIFY(more.back()->bound);
        more.back()->target = r->target;
        peers.append(more.back().get());
    }
    for (int i = 1; i < peers.size(); ++i) {
        servers.push_back(std::make_unique<QTcpServer>());
        QVERIFY(servers.back()->listen(peers.at(i)->address, streamServer->serverPort()));
        listeners.append(servers.back().get());
    }
    StreamCatcher streams;
    for (QTcpServer *server : qAsConst(listeners))
        streams.watch(server);
    for (FakePeer *peer : qAsConst(peers))
        makeKnown(*peer);

    for (int i = 0; i < streaming; ++i) {
        FakePeer &peer = *peers.at(i);
        mediator->senderFuncActivateSlot(AppGlobalData::d()->getDeviceInfoFromUID(peer.uid), SenderFunc_Projection, 0,
                                         0);
        QTRY_COMPARE(peer.shares(ShareProtocolRequest).size(), 1);
        peer.share(ShareProtocolReady, 0);
        QTRY_COMPARE(mediator->relay()->getClientCount(), i + 1);
    }
    QCOMPARE(streams.accepted.size(), streaming);
    QVERIFY(boxes.isEmpty());

    FakePeer &next = *peers.last();
    mediator->senderFuncActivateSlot(AppGlobalData::d()->getDeviceInfoFromUID(next.uid), code, 0, 0);
    if (refused) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(std::get<0>(boxes.at(0)), QMessageBox::Warning);
        QCOMPARE(std::get<1>(boxes.at(0)), QStringLiteral("tip"));
        QCOMPARE(std::get<2>(boxes.at(0)), QStringLiteral("You have exceeded the maximum number of receivers."));
        QTest::qWait(300);
        QVERIFY(next.shares(ShareProtocolRequest).isEmpty());
        // Stopping a receiver is never limited.
        mediator->senderFuncActivateSlot(AppGlobalData::d()->getDeviceInfoFromUID(r->uid), SenderFunc_Stop, 0, 0);
        QTRY_COMPARE(r->shares(ShareProtocolStop), QList<int>({0}));
        QCOMPARE(boxes.size(), 1);
        // Its stream goes with it.
        QTRY_COMPARE(mediator->relay()->getClientCount(), streaming - 1);
    } else {
        QTRY_COMPARE(next.shares(ShareProtocolRequest), QList<int>({0}));
        QVERIFY(boxes.isEmpty());
        QCOMPARE(mediator->relay()->getClientCount(), streaming);
    }
}

// A reinstalled peer answers from the same address under a new id; losing the
// old record's heartbeat must not remove the live one.
void TestMediator::heartbeatLossDropsTheSilentRecord()
{
    auto *devices = AppGlobalData::d()->getRemoteDevices();
    auto *live = new DeviceInfo;
    live->uid = QUuid::createUuid();
    live->ip = QHostAddress(QStringLiteral("127.0.0.9"));
    live->aliveCount = 1;
    auto *silent = new DeviceInfo;
    silent->uid = QUuid::createUuid();
    silent->ip = live->ip;
    silent->aliveCount = -3;
    devices->insert(live->uid, live);
    devices->insert(silent->uid, silent);

    mediator->heartbeatConnLostSlot(live->ip);
    QVERIFY(devices->contains(live->uid));
    QVERIFY(!devices->contains(silent->uid));
}

// The window stops its projecting cards as it goes; each stop reaches the
// receiver as a datagram and nothing touches the window on the way.
void TestMediator::destructionStopsProjectingCards_data()
{
    QTest::addColumn<bool>("alsoReceiving");
    QTest::newRow("sending only") << false;
    // The relay last took a stream, and the viewer is open as the window goes.
    QTest::newRow("while also receiving") << true;
}

void TestMediator::destructionStopsProjectingCards()
{
    QFETCH(bool, alsoReceiving);
    makeKnown(*r);
    std::unique_ptr<QTcpSocket> stream;
    if (alsoReceiving) {
        makeKnown(*s2);
        QVERIFY(openViewerFor(*s2));
        stream = streamFrom(*s2);
        QVERIFY(stream);
        QTRY_COMPARE(mediator->relay()->getRunningMode(), 1);
    }
    DeviceInfo *device = AppGlobalData::d()->getDeviceInfoFromUID(r->uid);
    mediator->mainWindow()->onSenderAddDevice(device);
    // R reports that it shows our screen: its card turns to the projecting look.
    DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    if (!alsoReceiving)
        *me->peer = SharingPointInfo(r->uid, r->address);
    me->sharingPoints.append(SharingPointInfo(r->uid, r->address));
    r->announce(ShareStateReceiving);
    QTRY_COMPARE(device->shareState, int(ShareStateReceiving));
    QTest::qWait(100);

    QCOMPARE(r->broadcasts(BroadcastGone), 0);
    mediator.reset();
    QTRY_COMPARE(r->shares(ShareProtocolStop), QList<int>({0}));
    // ... and the endpoint's departure, once.
    QTRY_COMPARE(r->broadcasts(BroadcastGone), 1);
    QTest::qWait(100);
    QCOMPARE(r->broadcasts(BroadcastGone), 1);
}

void TestMediator::exitPath_data()
{
    QTest::addColumn<bool>("viewing");
    QTest::newRow("while a projection is received") << true;
    QTest::newRow("nothing ever viewed") << false;
}

// The viewer's close is handled first (relay, window, record), then the
// screen server is stopped and the loop told to quit.
void TestMediator::exitPath()
{
    QFETCH(bool, viewing);
    makeKnown(*r);
    std::unique_ptr<QTcpSocket> stream;
    if (viewing) {
        QVERIFY(openViewerFor(*r));
        stream = streamFrom(*r);
        QVERIFY(stream);
        QTRY_COMPARE(mediator->viewer()->viewerAdapter() ? mediator->viewer()->viewerAdapter()->getStatus() : -1,
                     int(ViewerConnected));
    }
    QTest::qWait(200);
    const int records = r->recordStates().size();
    const int killsAtStart = kills.size();
    // The path ends by quitting the event loop: run it inside the
    // application's own loop, which a guard ends with 1 if it never quits.
    QTimer::singleShot(0, mediator.get(), [this] { mediator->exitAppSlot(); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!mediator->viewer());
    QCOMPARE(kills.size(), killsAtStart + 1);
    QCOMPARE(kills.last(), int(ShareStateIdle));
    // Quitting, nothing brings the server back. (Its status may still turn:
    // an answer to a ping sent before the stop can arrive after it.)
    mediator->screenServer()->start();
    QCOMPARE(kills.size(), killsAtStart + 1);
    if (viewing) {
        QTRY_COMPARE(r->recordStates().mid(records), QList<int>({ShareStateIdle}));
        QTRY_COMPARE(stream->state(), QAbstractSocket::UnconnectedState);
    } else {
        QTest::qWait(200);
        QCOMPARE(r->recordStates().size(), records);
    }
}

void TestMediator::stopWithoutViewerResetsAtOnce()
{
    makeKnown(*r);
    QTest::qWait(200);
    DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    me->shareState = ShareStateReceiving;
    *me->peer = SharingPointInfo(r->uid, r->address);
    const int records = r->recordStates().size();
    r->share(ShareProtocolStop, 0);
    QTRY_COMPARE(r->recordStates().mid(records), QList<int>({ShareStateIdle}));
    QCOMPARE(me->shareState, int(ShareStateIdle));
    QVERIFY(me->peer->ip.isNull());
    QVERIFY(!mediator->viewer());
}

// The user's stop ends our stream to that receiver by itself: one that ignores
// the stop and keeps its side open must not go on getting our screen. The
// other receivers keep theirs.
void TestMediator::stopEndsTheStreamTheReceiverKeeps()
{
    makeKnown(*r);
    makeKnown(*s2);
    // Both stay alive, as running devices do: a lost one would have all
    // streams dropped.
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, this, [&] {
        r->broadcast(BroadcastHeartbeat);
        s2->broadcast(BroadcastHeartbeat);
    });
    heartbeat.start(200);
    QTcpServer s2Server;
    QVERIFY(s2Server.listen(s2->address, streamServer->serverPort()));
    StreamCatcher streams;
    streams.watch(streamServer.get());
    streams.watch(&s2Server);
    for (FakePeer *peer : {r.get(), s2.get()}) {
        const int before = streams.accepted.size();
        mediator->senderFuncActivateSlot(AppGlobalData::d()->getDeviceInfoFromUID(peer->uid), SenderFunc_Projection,
                                         0, 0);
        QTRY_COMPARE(peer->shares(ShareProtocolRequest).size(), 1);
        peer->share(ShareProtocolReady, 0);
        QTRY_COMPARE(streams.accepted.size(), before + 1);
    }
    QTRY_COMPARE(mediator->relay()->getClientCount(), 2);
    QTcpSocket *toR = streams.accepted.at(0);
    QTcpSocket *toS2 = streams.accepted.at(1);
    QCOMPARE(toR->localAddress(), r->address);

    mediator->senderFuncActivateSlot(AppGlobalData::d()->getDeviceInfoFromUID(r->uid), SenderFunc_Stop, 0, 0);
    QTRY_COMPARE(r->shares(ShareProtocolStop), QList<int>({0}));
    QTRY_COMPARE(toR->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(mediator->relay()->getClientCount(), 1);
    QCOMPARE(toS2->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(AppGlobalData::d()->getLocalDevice()->shareState, int(ShareStateSending));
}

// The receiver of the current share falls silent: every pair is dropped, the
// sender is idle again and the receiver's record is gone.
void TestMediator::lostReceiverEndsTheSendersShare()
{
    makeKnown(*r);
    StreamCatcher streams;
    streams.watch(streamServer.get());
    mediator->shareTo(AppGlobalData::d()->getDeviceInfoFromUID(r->uid));
    QTRY_COMPARE(r->shares(ShareProtocolRequest).size(), 1);
    r->share(ShareProtocolReady, 0);
    QTRY_COMPARE(streams.accepted.size(), 1);
    QTRY_COMPARE(mediator->relay()->getClientCount(), 1);
    QTest::qWait(200);
    DeviceInfo *before = AppGlobalData::d()->getLocalDevice();
    QCOMPARE(before->shareState, int(ShareStateSending));
    QCOMPARE(before->sharingPoints.size(), 1);

    mediator->heartbeatConnLostSlot(r->address);
    DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    QCOMPARE(me->shareState, int(ShareStateIdle));
    QVERIFY(me->peer->ip.isNull());
    QVERIFY(me->sharingPoints.isEmpty());
    QVERIFY(!AppGlobalData::d()->getDeviceInfoFromUID(r->uid));
    QTRY_COMPARE(streams.accepted.first()->state(), QAbstractSocket::UnconnectedState);
}

// A receiver taken over by another sender closes our stream and need not say
// anything more: the card must not keep its projecting look.
void TestMediator::streamCutByReceiverTurnsItsCardBack()
{
    makeKnown(*r);
    StreamCatcher streams;
    streams.watch(streamServer.get());
    DeviceInfo *device = AppGlobalData::d()->getDeviceInfoFromUID(r->uid);
    mediator->mainWindow()->onSenderAddDevice(device);
    // R never answers probes: its card goes when R counts as lost, which must not be what turns it back.
    const QPointer<QVReceiverItem> card = mediator->mainWindow()->getBaseScenePtr()->senderPanel()->itemFor(r->uid);
    QVERIFY(card);
    mediator->shareTo(device);
    QTRY_COMPARE(r->shares(ShareProtocolRequest).size(), 1);
    r->share(ShareProtocolReady, 0);
    QTRY_COMPARE(streams.accepted.size(), 1);
    r->announce(ShareStateReceiving);
    QTRY_VERIFY(card->isWorking());

    streams.accepted.first()->abort();
    QTRY_COMPARE(mediator->relay()->getClientCount(), 0);
    QVERIFY(card);
    QTRY_VERIFY_WITH_TIMEOUT(card && !card->isWorking(), 2000);
    QCOMPARE(AppGlobalData::d()->getLocalDevice()->shareState, int(ShareStateIdle));
}

// Rows: whether the LAN socket drops datagrams during the refresh, then a
// silent device may have answered in vain; or whether someone else speaks
// under the silent device's id (another address, or its own address far more
// than a device does), when its silence may be theirs to make and dropping
// it would hand its id to the next host that speaks under it. Either way,
// nobody goes, and the device keeps its record.
void TestMediator::refreshDropsSilentDevices_data()
{
    QTest::addColumn<bool>("dropping");
    QTest::addColumn<QString>("dispute");
    QTest::newRow("nothing dropped") << false << "";
    QTest::newRow("datagrams dropped") << true << "";
    QTest::newRow("its id contested") << false << "rival";
    QTest::newRow("others out-talk it") << false << "others out-talk";
    QTest::newRow("its address out-talks a device") << false << "listed out-talks";
}

void TestMediator::refreshDropsSilentDevices()
{
    QFETCH(bool, dropping);
    QFETCH(QString, dispute);
    quint32 drops = 0;
    mediator->endpoint()->setDropCounter([&drops] { return drops; });
    const auto restore = qScopeGuard([this] { mediator->endpoint()->setDropCounter(nullptr); });
    makeKnown(*r);
    makeKnown(*s2);
    const auto listed = [](const QUuid &uid) { return AppGlobalData::d()->getDeviceInfoFromUID(uid); };
    DeviceInfo *silent = listed(s2->uid);
    if (dispute == QLatin1String("rival"))
        silent->rivalIp = QHostAddress(QStringLiteral("127.0.0.9"));
    else if (dispute == QLatin1String("others out-talk"))
        silent->othersOutTalkChecks = Messager::outTalkHoldDownChecks;
    else if (dispute == QLatin1String("listed out-talks"))
        silent->listedOutTalkChecks = Messager::outTalkHoldDownChecks;
    const int probesBefore = s2->count(NetPackDeviceDetect, NPDeviceDetect::Size);
    mediator->requestRefreshSlot();
    QVERIFY(listed(s2->uid)->stale);
    QVERIFY(listed(r->uid)->stale);
    r->announce();
    QTRY_VERIFY(listed(r->uid) && !listed(r->uid)->stale);
    // Probed all the same.
    QTRY_COMPARE(s2->count(NetPackDeviceDetect, NPDeviceDetect::Size), probesBefore + 1);
    // R has answered within the window; its end comes through its own timer, now.
    auto *window = mediator->findChild<QTimer *>(QStringLiteral("refreshWindow"));
    QVERIFY(window && window->isActive());
    QVERIFY(listed(s2->uid));
    if (dropping)
        ++drops;
    window->start(0);
    QTRY_VERIFY(!window->isActive());
    const bool kept = dropping || !dispute.isEmpty();
    QCOMPARE(listed(s2->uid), kept ? silent : nullptr);
    QVERIFY(listed(r->uid));
}

// The receiver's link goes down during a projection: the sender drops its
// record and its card, and no card may come back for the record that goes
// (dropping the relay reports the receiver again while it is being removed).
// When the receiver returns, its card shows it and projects again.
void TestMediator::lostReceiverLeavesNoCardBehind()
{
    makeKnown(*r);
    StreamCatcher streams;
    streams.watch(streamServer.get());
    QVSenderPanelItem *panel = mediator->mainWindow()->getBaseScenePtr()->senderPanel();
    DeviceInfo *device = AppGlobalData::d()->getDeviceInfoFromUID(r->uid);
    QVERIFY(panel->itemFor(r->uid));
    mediator->shareTo(device);
    QTRY_COMPARE(r->shares(ShareProtocolRequest).size(), 1);
    r->share(ShareProtocolReady, 0);
    QTRY_COMPARE(mediator->relay()->getClientCount(), 1);
    r->announce(ShareStateReceiving);
    QTRY_VERIFY(panel->itemFor(r->uid) && panel->itemFor(r->uid)->isWorking());

    // No card for it, even for a moment, when its record is deleted.
    int cardsAtDeletion = -1;
    connect(device, &QObject::destroyed, this, [&] { cardsAtDeletion = panel->getReceiverItemNum(); });
    device->aliveCount = -3;
    mediator->endpoint()->timerCheckHeartbeatSlot();
    QVERIFY(!AppGlobalData::d()->getDeviceInfoFromUID(r->uid));
    QCOMPARE(cardsAtDeletion, 0);
    QCOMPARE(panel->getReceiverItemNum(), 0);
    QCOMPARE(AppGlobalData::d()->getLocalDevice()->shareState, int(ShareStateIdle));
    QTRY_COMPARE(streams.accepted.first()->state(), QAbstractSocket::UnconnectedState);

    r->announce();
    QTRY_VERIFY(panel->itemFor(r->uid));
    QCOMPARE(panel->getReceiverItemNum(), 1);
    QVReceiverItem *card = panel->itemFor(r->uid);
    QCOMPARE(card->deviceInfo(), AppGlobalData::d()->getDeviceInfoFromUID(r->uid));
    QCOMPARE(card->ipLabel()->text(), r->address.toString());
    card->slotStartProjection();
    QTRY_COMPARE(r->shares(ShareProtocolRequest).size(), 2);
}

namespace {
enum ShareEvent {
    ArrivalUnderFreshId,   // from the peer's address
    RecordUnderFreshIdLost, // listed at the peer's address, then lost
    StopUnderFreshId,
    RefusedUnderFreshId,
    PeerRestarts,          // departure and arrival, as a program restart sends
    PeerLost,
};
}

// Anyone on the LAN can send from the peer's address under an id of its own:
// only what comes under the peer's id at the peer's address ends a share.
void TestMediator::shareEndsOnlyForThePeer_data()
{
    QTest::addColumn<bool>("receiving");
    QTest::addColumn<int>("event");
    QTest::addColumn<bool>("ends");
    for (const bool receiving : {true, false}) {
        const char *side = receiving ? "receiving" : "sending";
        QTest::addRow("%s: arrival under a fresh id", side) << receiving << int(ArrivalUnderFreshId) << false;
        QTest::addRow("%s: a fresh id's record, then its loss", side)
            << receiving << int(RecordUnderFreshIdLost) << false;
        QTest::addRow("%s: the peer restarts", side) << receiving << int(PeerRestarts) << true;
        QTest::addRow("%s: the peer is lost", side) << receiving << int(PeerLost) << true;
    }
    QTest::newRow("receiving: stop under a fresh id") << true << int(StopUnderFreshId) << false;
    QTest::newRow("sending: refusal under a fresh id") << false << int(RefusedUnderFreshId) << false;
}

void TestMediator::shareEndsOnlyForThePeer()
{
    QFETCH(bool, receiving);
    QFETCH(int, event);
    QFETCH(bool, ends);
    makeKnown(*r);
    DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    StreamCatcher streams;
    streams.watch(streamServer.get());
    std::unique_ptr<QTcpSocket> stream;
    if (receiving) {
        QVERIFY(openViewerFor(*r));
        stream = streamFrom(*r);
        QVERIFY(stream);
        QTRY_COMPARE(mediator->viewer()->viewerAdapter() ? mediator->viewer()->viewerAdapter()->getStatus() : -1,
                     int(ViewerConnected));
    } else {
        mediator->shareTo(AppGlobalData::d()->getDeviceInfoFromUID(r->uid));
        QTRY_COMPARE(r->shares(ShareProtocolRequest).size(), 1);
        r->share(ShareProtocolReady, 0);
        QTRY_COMPARE(mediator->relay()->getClientCount(), 1);
        QTRY_COMPARE(me->shareState, int(ShareStateSending));
    }
    const int sharing = me->shareState;

    // Another host, sending from the peer's address under an id of its own.
    FakePeer forger(r->address, 0, QStringLiteral("X"));
    QVERIFY(forger.bound);
    forger.target = r->target;
    const auto listed = [](const QUuid &uid) { return AppGlobalData::d()->getDeviceInfoFromUID(uid); };
    switch (event) {
    case ArrivalUnderFreshId:
        forger.broadcast(BroadcastNewComer);
        QTRY_VERIFY(listed(forger.uid));
        break;
    case RecordUnderFreshIdLost:
        forger.announce();
        QTRY_VERIFY(listed(forger.uid));
        listed(forger.uid)->aliveCount = -3;
        mediator->endpoint()->timerCheckHeartbeatSlot();
        QVERIFY(!listed(forger.uid));
        break;
    case StopUnderFreshId:
        forger.announce();
        QTRY_VERIFY(listed(forger.uid));
        forger.share(ShareProtocolStop, 0);
        break;
    case RefusedUnderFreshId:
        forger.announce();
        QTRY_VERIFY(listed(forger.uid));
        forger.share(ShareProtocolRefused, 2);
        break;
    case PeerRestarts:
        r->broadcast(BroadcastGone);
        QTRY_VERIFY(!listed(r->uid));
        r->broadcast(BroadcastNewComer);
        QTRY_VERIFY(listed(r->uid));
        break;
    case PeerLost:
        listed(r->uid)->aliveCount = -3;
        mediator->endpoint()->timerCheckHeartbeatSlot();
        QVERIFY(!listed(r->uid));
        break;
    }

    if (ends) {
        QTRY_COMPARE(me->shareState, int(ShareStateIdle));
        QVERIFY(me->peer->ip.isNull());
        if (receiving)
            QVERIFY(!mediator->viewer()->isVisible());
        else
            QTRY_COMPARE(mediator->relay()->getClientCount(), 0);
        return;
    }
    QTest::qWait(300);
    QCOMPARE(me->shareState, sharing);
    QCOMPARE(me->peer->uid, r->uid);
    QCOMPARE(me->peer->ip, r->address);
    if (receiving) {
        QVERIFY(mediator->viewer()->isVisible());
        QCOMPARE(stream->state(), QAbstractSocket::ConnectedState);
    } else {
        QCOMPARE(mediator->relay()->getClientCount(), 1);
        QCOMPARE(me->sharingPoints.size(), 1);
    }
}

// The sender on screen turns its picture by quarter turns; any other angle,
// or a turn under another id from its address, leaves the picture as it is.
// Each case ends with the sender's -90, so the turns add up.
void TestMediator::controlTurnsOnlyByQuarterTurnsFromTheSender_data()
{
    QTest::addColumn<QList<int>>("angles");
    QTest::addColumn<bool>("forged");
    QTest::addColumn<qreal>("rotation");
    QTest::newRow("a quarter turn") << QList<int>{-90} << false << -180.0;
    QTest::newRow("a quarter turn the other way, as 450") << QList<int>{450} << false << 0.0;
    QTest::newRow("45") << QList<int>{45} << false << -90.0;
    QTest::newRow("180") << QList<int>{180} << false << -90.0;
    QTest::newRow("2147483647 after a right turn") << QList<int>{90, 2147483647} << false << 0.0;
    QTest::newRow("-2147483648") << QList<int>{int(0x80000000u)} << false << -90.0;
    QTest::newRow("a quarter turn under another id") << QList<int>{-90} << true << -90.0;
}

void TestMediator::controlTurnsOnlyByQuarterTurnsFromTheSender()
{
    QFETCH(QList<int>, angles);
    QFETCH(bool, forged);
    QFETCH(qreal, rotation);
    makeKnown(*r);
    QVERIFY(openViewerFor(*r));
    QGraphicsProxyWidget *proxy = mediator->viewer()->graphicsProxyWidget();
    QVERIFY(proxy);
    QCOMPARE(proxy->rotation(), 0.0);

    FakePeer forger(r->address, 0, QStringLiteral("X"));
    QVERIFY(forger.bound);
    forger.target = r->target;
    for (int angle : qAsConst(angles))
        (forged ? forger : *r).control(0, angle);
    r->control(0, -90);
    QTRY_COMPARE(proxy->rotation(), rotation);
    QTest::qWait(200);
    QCOMPARE(proxy->rotation(), rotation);
}

// A receiver that does not take shares refuses, and nothing else changes.
void TestMediator::sharingInOffRefusesAndOpensNoViewer()
{
    makeKnown(*r);
    DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    me->shareIn = 0;
    r->share(ShareProtocolRequest, 0);
    QTRY_COMPARE(r->shares(ShareProtocolRefused), QList<int>({2}));
    QTest::qWait(200);
    QVERIFY(!mediator->viewer());
    QCOMPARE(me->shareState, int(ShareStateIdle));
    QVERIFY(me->peer->ip.isNull());
    QVERIFY(r->shares(ShareProtocolReady).isEmpty());
}

// Another program that holds one of our ports before we start would hear
// our peers' answers (the LAN port), take the viewer's input (the loopback
// port) or the sender's screen (the stream port). Until all three are ours we
// say nothing under our id, hear nobody, and the waiting page says we cannot
// receive; once they are free we arrive and receive as ever.
void TestMediator::silentWhileAnotherHoldsAPort_data()
{
    QTest::addColumn<int>("port");
    QTest::newRow("the LAN port") << 0;
    QTest::newRow("the viewer's port") << 1;
    QTest::newRow("the stream port") << 2;
}

void TestMediator::silentWhileAnotherHoldsAPort()
{
    QFETCH(int, port);
    QUdpSocket lanSquatter;
    QTcpServer relaySquatter;
    StreamCatcher caught;
    quint16 held = 0;
    if (port == 0) {
        // On a host address, with address reuse, as another user may bind it.
        QVERIFY(lanSquatter.bind(QHostAddress::LocalHost, 0,
                                 QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        held = lanSquatter.localPort();
        mediatorOptions.udpBindPort = held;
    } else {
        QVERIFY(relaySquatter.listen(port == 1 ? QHostAddress::LocalHost : QHostAddress::AnyIPv4, 0));
        held = relaySquatter.serverPort();
        caught.watch(&relaySquatter);
        (port == 1 ? mediatorOptions.relayPorts.localListen : mediatorOptions.relayPorts.remoteListen) = held;
    }
    // A child the program forks (the screen server) holds a copy of every
    // socket for a moment, the squatter's too: the ports are tried until free.
    mediatorOptions.portsRetryMs = 20;
    mediator.reset();
    syncWith(*r);
    r->received.clear();
    startMediator(port == 1 ? held : 0, false);
    if (port == 0)
        r->target = held; // where the program's port is: the squatter hears it
    Messager *endpoint = mediator->endpoint();

    // The arrival, a heartbeat, and whatever R's record, probe and share
    // request would draw (on loopback they wait in our queue once sent).
    r->announce();
    r->probe();
    r->share(ShareProtocolRequest, 0);
    if (port != 0) // else they reach the squatter
        endpoint->processPendingDatagramsSlot();
    endpoint->timerBroadcastSlot();
    endpoint->timerBroadcastHeartbeatSlot();
    syncWith(*r);
    QVERIFY2(r->received.isEmpty(), qPrintable(QString::number(r->received.size())));
    DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    QVERIFY(!AppGlobalData::d()->getDeviceInfoFromUID(r->uid));
    QVERIFY(!mediator->viewer());
    QCOMPARE(me->shareState, int(ShareStateIdle));
    QVERIFY(caught.accepted.isEmpty());
    QVWaitingScene *waiting = nullptr;
    for (QGraphicsView *view : mediator->mainWindow()->findChildren<QGraphicsView *>()) {
        if (auto *scene = qobject_cast<QVWaitingScene *>(view->scene()))
            waiting = scene;
    }
    QVERIFY(waiting);
    QCOMPARE(waiting->waitingText()->getInfo(), QStringLiteral("Cannot receive: ports in use"));
    QVERIFY(endpoint->isMuted());

    // The squatter leaves; a try takes the port, and we arrive.
    auto *retry = mediator->findChild<QTimer *>(QStringLiteral("portsRetry"));
    QVERIFY(retry && retry->isActive());
    lanSquatter.close();
    // Shut down, a listener lets go of its port whoever still holds a copy.
    if (relaySquatter.isListening())
        ::shutdown(int(relaySquatter.socketDescriptor()), SHUT_RDWR);
    relaySquatter.close();
    QTRY_COMPARE(r->broadcasts(BroadcastNewComer), 1);
    QVERIFY(!endpoint->isMuted());
    QVERIFY(!retry->isActive());
    QCOMPARE(waiting->waitingText()->getInfo(), QStringLiteral("Waiting to be projected..."));
    r->target = endpoint->boundPort();
    s2->target = r->target;
    makeKnown(*r);
    QVERIFY(openViewerFor(*r));
    QCOMPARE(me->shareState, int(ShareStateReceiving));
    QVERIFY(r->shares(ShareProtocolRefused).isEmpty());
    auto stream = streamFrom(*r);
    QVERIFY(stream);
    QTRY_COMPARE(mediator->viewer()->viewerAdapter() ? mediator->viewer()->viewerAdapter()->getStatus() : -1,
                 int(ViewerConnected));
    QVERIFY(caught.accepted.isEmpty());
}

// The viewer opens on the screen the request names, and on the default screen
// when the receiver has no screen of that index. On one screen only the range
// check shows; tst_mediator_twoscreens runs this on two screens of different
// sizes, where "default" and "the one named" differ.
void TestMediator::screenIndexOpensTheChosenOrTheDefaultScreen_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("screen"); // the screen it opens on; 0 is the default one
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1: the second screen") << 1 << 1;
    QTest::newRow("2: out of range") << 2 << 0;
    QTest::newRow("255: out of range") << 255 << 0;
}

void TestMediator::screenIndexOpensTheChosenOrTheDefaultScreen()
{
    QFETCH(int, index);
    QFETCH(int, screen);
    // The screens the test's display was given, when it was given some.
    const int given = qEnvironmentVariable("QUORVEL_XVFB_SCREENS").split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (given > 0)
        QCOMPARE(screens.size(), given);
    if (screen >= screens.size())
        QSKIP("needs a second screen: tst_mediator_twoscreens has one");
    QCOMPARE(screens.first(), QGuiApplication::primaryScreen());
    if (screens.size() > 1)
        QVERIFY(screens.at(0)->size() != screens.at(1)->size());

    makeKnown(*r);
    const int before = r->shares(ShareProtocolReady).size();
    r->share(ShareProtocolRequest, index);
    QTRY_VERIFY(r->shares(ShareProtocolReady).size() >= before + 3);
    QCOMPARE(int(AppGlobalData::d()->getLocalDevice()->selectedScreen), index);
    QGraphicsProxyWidget *proxy = mediator->viewer()->graphicsProxyWidget();
    QVERIFY(proxy && proxy->scene() && !proxy->scene()->views().isEmpty());
    QWidget *view = proxy->scene()->views().first();
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(view->geometry(), screens.at(screen)->geometry());
}

// The window's relays the coordinator feeds, and the two window signals that
// reach slots of its own.
void TestMediator::windowRelaysAreConnected()
{
    QVMainUI *window = mediator->mainWindow();
    QSignalSpy back(window, &QVMainUI::mainuiBackActivate);
    QSignalSpy toReturn(window, &QVMainUI::mainuiSignalToReturn);
    QSignalSpy exitPhotos(window, &QVMainUI::mainuiSignanlToExitPhotoList);
    emit mediator->backActivate();
    emit mediator->signalToReturn();
    emit mediator->signanlToExitPhotoList();
    QCOMPARE(back.count(), 1);
    QCOMPARE(toReturn.count(), 1);
    QCOMPARE(exitPhotos.count(), 1);
    QVERIFY(QObject::disconnect(window, SIGNAL(miniFuncSiganls()), mediator.get(), SLOT(miniFuncSlot())));
    QVERIFY(QObject::disconnect(window, SIGNAL(androidBackKeyPress()), mediator.get(),
                                SLOT(androidBackKeyPressSlot())));
}

// A host sends Bravo's record under Bravo's id from its own address. Whoever
// was heard first, neither gets a card or a share request while both talk;
// once the impostor falls silent Bravo is listed at its own address and
// projects as ever.
void TestMediator::contestedIdGetsNoCardAndNoShare_data()
{
    QTest::addColumn<bool>("impostorFirst");
    QTest::newRow("the impostor heard first") << true;
    QTest::newRow("the device heard first") << false;
}

void TestMediator::contestedIdGetsNoCardAndNoShare()
{
    QFETCH(bool, impostorFirst);
    FakePeer &bravo = *r;
    FakePeer &impostor = *s2;
    impostor.uid = bravo.uid;
    impostor.name = bravo.name;
    QVSenderPanelItem *panel = mediator->mainWindow()->getBaseScenePtr()->senderPanel();
    const auto card = [&] { return panel->updatesPending() ? nullptr : panel->itemFor(bravo.uid); };
    const auto device = [&] { return AppGlobalData::d()->getDeviceInfoFromUID(bravo.uid); };

    FakePeer &first = impostorFirst ? impostor : bravo;
    FakePeer &second = impostorFirst ? bravo : impostor;
    first.announce();
    QTRY_VERIFY(card());
    QCOMPARE(card()->ipLabel()->text(), first.address.toString());

    // Bravo keeps its heartbeat going for the whole case, at a running
    // device's pace: more would out-talk the device under its id.
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, this, [&] { bravo.broadcast(BroadcastHeartbeat); });
    heartbeat.start(600);
    second.announce();
    QTRY_VERIFY(device() && device()->contested());
    QTRY_VERIFY(!panel->updatesPending());
    QVERIFY(!panel->itemFor(bravo.uid));

    // Neither gets a request, whichever way one is asked for.
    QVERIFY(device());
    mediator->senderFuncActivateSlot(device(), SenderFunc_Projection, 0, 0);
    mediator->shareTo(device());
    impostor.announce(); // the impostor talks on
    QTest::qWait(300);
    QVERIFY(bravo.shares(ShareProtocolRequest).isEmpty());
    QVERIFY(impostor.shares(ShareProtocolRequest).isEmpty());
    QVERIFY(!panel->itemFor(bravo.uid));

    // The impostor falls silent; Bravo goes on, until the impostor's entry
    // is lost or the contest settles. (The program's own checks may run in
    // between as well.)
    const int lossChecks = 5; // from its last word until it is reported lost
    for (int check = 0; check < (impostorFirst ? lossChecks : Messager::rivalSilentChecks); ++check) {
        // Bravo heard since the last check. (Should the program's own checks
        // have dropped the impostor's record meanwhile, Bravo is simply new.)
        if (impostorFirst)
            QTRY_VERIFY(!device() || device()->rivalQuietChecks == 0);
        else
            QTRY_VERIFY(device() && device()->aliveCount >= 1);
        mediator->endpoint()->timerCheckHeartbeatSlot();
    }
    // Lost where the impostor was listed, Bravo is listed at home.
    if (impostorFirst)
        bravo.announce();
    QTRY_VERIFY(card() && device() && device()->ip == bravo.address);
    QVERIFY(!device()->contested());
    QCOMPARE(card()->ipLabel()->text(), bravo.address.toString());

    card()->slotStartProjection();
    QTRY_COMPARE(bravo.shares(ShareProtocolRequest).size(), 1);
    QVERIFY(impostor.shares(ShareProtocolRequest).isEmpty());
}

QTEST_MAIN(TestMediator)
#include "tst_mediator.moc"
