#include "core/srvctrllermac.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// Stands in for the screen server's control socket; remembers what it was sent.
struct FakeServer
{
    QUdpSocket socket;
    QList<QByteArray> received;
    QHostAddress controllerAddress;
    quint16 controllerPort = 0;

    FakeServer()
    {
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = socket.receiveDatagram();
                received << datagram.data();
                controllerAddress = datagram.senderAddress();
                controllerPort = quint16(datagram.senderPort());
            }
        });
    }
    void answer(const QByteArray &data) { socket.writeDatagram(data, controllerAddress, controllerPort); }
};

} // namespace

class TestSrvCtrller : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void silentServerFallsToStoppedAtThirdTick();
    void answerAtStoppedRestoresRunningAtOnce();
    void startLaunchesServerQuietly();
    void stopSendsKillAndKillsByName();

private:
    // Brings the controller to a known state: pinged once, so the fake knows its port.
    void pingOnce();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<SrvCtrllerMac> m_ctrl;
    QStringList m_killed;
};

void TestSrvCtrller::initTestCase()
{
    qRegisterMetaType<SrvStatus>();
}

void TestSrvCtrller::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The stand-in server reports where it runs and what its standard streams are.
    const QString program = m_dir->filePath("qvmacsvr");
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "links=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                 "printf '%s\\n' \"$(pwd)\" \"$links\" > \"$(dirname \"$0\")/launched.tmp\"\n"
                 "mv \"$(dirname \"$0\")/launched.tmp\" \"$(dirname \"$0\")/launched\"\n"
                 "echo noise; echo noise >&2\n"
                 "exec sleep 30\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_server = std::make_unique<FakeServer>();
    m_killed.clear();
    SrvCtrllerMac::Options options;
    options.program = program;
    options.controlPort = m_server->socket.localPort();
    options.killByName = [this](const QString &name) { m_killed << name; };
    options.startPauseMs = 0;
    options.stopPauseMs = 0;
    m_ctrl = std::make_unique<SrvCtrllerMac>(options);
}

void TestSrvCtrller::cleanup()
{
    m_ctrl.reset();
    m_server.reset();
    m_dir.reset();
}

void TestSrvCtrller::pingOnce()
{
    m_ctrl->timerDetectSvrSlot();
    QVERIFY(QTest::qWaitFor([this] { return m_server->received.size() == 1; }, 2000));
    QCOMPARE(m_server->received.at(0), QByteArray("~PING|"));
}

void TestSrvCtrller::answers_data()
{
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<bool>("counts");
    QTest::newRow("exact") << QList<QByteArray>{"~PONG|"} << true;
    QTest::newRow("without bar") << QList<QByteArray>{"~PONG"} << false;
    QTest::newRow("lower case") << QList<QByteArray>{"~pong|"} << false;
    QTest::newRow("trailing text") << QList<QByteArray>{"~PONG|x"} << false;
    QTest::newRow("leading text") << QList<QByteArray>{" ~PONG|"} << false;
    QTest::newRow("zero byte then junk") << QList<QByteArray>{QByteArray("~PONG|\0junk", 11)} << true;
    QTest::newRow("empty") << QList<QByteArray>{""} << false;
    QTest::newRow("answer then other") << QList<QByteArray>{"~PONG|", "zz"} << false;
    QTest::newRow("other then answer") << QList<QByteArray>{"zz", "~PONG|"} << true;
}

void TestSrvCtrller::answers()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(bool, counts);
    pingOnce();
    QSignalSpy changed(m_ctrl.get(), &ISrvCtrller::statusChanged);
    for (const QByteArray &datagram : datagrams)
        m_server->answer(datagram); // queued together before the controller reads
    QCOMPARE(changed.wait(300), counts);
    QCOMPARE(m_ctrl->getSrvStatus(), counts ? SrvStatusRunning : SrvStatusStopped);
    QCOMPARE(m_ctrl->isRunning(), counts);
}

void TestSrvCtrller::silentServerFallsToStoppedAtThirdTick()
{
    m_ctrl->start();
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusRunning);
    QSignalSpy changed(m_ctrl.get(), &ISrvCtrller::statusChanged);
    QList<SrvStatus> afterTicks;
    for (int tick = 0; tick < 4; ++tick) {
        m_ctrl->timerDetectSvrSlot();
        afterTicks << m_ctrl->getSrvStatus();
    }
    QCOMPARE(afterTicks, (QList<SrvStatus>{SrvStatusRunning, SrvStatusRunning, SrvStatusStopped, SrvStatusStopped}));
    QCOMPARE(changed.count(), 1);
    // Pings go on after the fall.
    QVERIFY(QTest::qWaitFor([this] { return m_server->received.size() == 4; }, 2000));
    QVERIFY(std::all_of(m_server->received.begin(), m_server->received.end(),
                        [](const QByteArray &d) { return d == "~PING|"; }));
}

void TestSrvCtrller::answerAtStoppedRestoresRunningAtOnce()
{
    pingOnce();
    m_ctrl->timerDetectSvrSlot();
    m_ctrl->timerDetectSvrSlot();
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
    QSignalSpy changed(m_ctrl.get(), &ISrvCtrller::statusChanged);
    m_server->answer("~PONG|");
    QVERIFY(changed.wait(1000));
    QCOMPARE(changed.at(0).at(0).value<SrvStatus>(), SrvStatusRunning);
    // The same status again is no change; a tick after an answer keeps it.
    m_server->answer("~PONG|");
    QVERIFY(!changed.wait(200));
    m_ctrl->timerDetectSvrSlot();
    m_ctrl->timerDetectSvrSlot();
    m_ctrl->timerDetectSvrSlot();
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusRunning);
    QCOMPARE(changed.count(), 1);
}

void TestSrvCtrller::startLaunchesServerQuietly()
{
    m_ctrl->start();
    QCOMPARE(m_killed, QStringList{"qvmacsvr"});
    const QString report = m_dir->filePath("launched");
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(report); }, 5000));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, QStringList({QDir(m_dir->path()).canonicalPath(), "/dev/null", "/dev/null", "/dev/null"}));

    // Already running: no kill, no second server.
    QFile::remove(report);
    m_ctrl->start();
    QCOMPARE(m_killed.size(), 1);
    QTest::qWait(200);
    QVERIFY(!QFile::exists(report));
}

void TestSrvCtrller::stopSendsKillAndKillsByName()
{
    m_ctrl->start();
    m_ctrl->stop(true);
    QVERIFY(QTest::qWaitFor([this] { return !m_server->received.isEmpty(); }, 2000));
    QCOMPARE(m_server->received, QList<QByteArray>{"~KILL|"});
    QCOMPARE(m_killed, QStringList({"qvmacsvr", "qvmacsvr"}));
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);

    // Stopped already: only the kill by name, no datagram.
    m_ctrl->stop(false);
    QTest::qWait(200);
    QCOMPARE(m_server->received.size(), 1);
    QCOMPARE(m_killed.size(), 3);
}

QTEST_GUILESS_MAIN(TestSrvCtrller)
#include "tst_srvctrller.moc"
