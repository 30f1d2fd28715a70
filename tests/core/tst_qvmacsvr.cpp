#include "core/ports.h"
#include "core/proxyer.h"
#include "core/srvctrllermac.h"
#include "platform/processkiller.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kServer = QStringLiteral(QUORVEL_APP_DIR "/qvmacsvr");

// The screen server's ports are fixed; a network namespace of our own keeps
// them, and the kill by name, away from every other test.
bool enterPrivateNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0
                    && (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    ::close(fd);
    return up;
}

QByteArray procField(qint64 pid, const char *file)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// Running (not zombie) processes whose parent is `parent`.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> children;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        const QByteArray stat = procField(pid, "stat");
        const int close = stat.lastIndexOf(')');
        if (!ok || close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(0) != "Z" && fields.at(1).toLongLong() == parent)
            children << pid;
    }
    return children;
}

bool running(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    const QByteArray stat = procField(pid, "stat");
    const int close = stat.lastIndexOf(')');
    return close >= 0 && stat.mid(close + 2, 1) != "Z";
}

// Pings the server until it answers or the time is up.
bool answersPing(int timeoutMs)
{
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        socket.writeDatagram("~PING|", QHostAddress::LocalHost, port_udp_server_send);
        if (socket.waitForReadyRead(100) && socket.receiveDatagram().data() == "~PONG|")
            return true;
    }
    return false;
}

bool rfbListening(int timeoutMs)
{
    return QTest::qWaitFor([] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port_vnc_server);
        return probe.waitForConnected(200);
    }, timeoutMs);
}

QByteArray readExactly(QTcpSocket &socket, int size, int timeoutMs = 5000)
{
    QByteArray data;
    (void)QTest::qWaitFor([&] {
        data += socket.read(size - data.size());
        return data.size() == size;
    }, timeoutMs);
    return data;
}

} // namespace

class TestQvmacsvr : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void controllerAndRelaysReachTheScreen();
    void endsWithoutLeavingItsChild_data();
    void endsWithoutLeavingItsChild();
    void endsWhenItCannotServe_data();
    void endsWhenItCannotServe();
};

void TestQvmacsvr::initTestCase()
{
    if (!enterPrivateNetwork())
        QSKIP("needs a network namespace of its own (run as root)");
    QVERIFY(QFileInfo(kServer).isExecutable());
    QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));
}

void TestQvmacsvr::controllerAndRelaysReachTheScreen()
{
    SrvCtrllerMac::Options options;
    options.program = kServer;
    SrvCtrllerMac ctrl(options);
    QSignalSpy changed(&ctrl, &SrvCtrllerMac::statusChanged);
    ctrl.start();
    QTRY_COMPARE_WITH_TIMEOUT(ctrl.getSrvStatus(), SrvStatusRunning, 5000);

    // A server that answers keeps the status through many ticks. Each tick
    // waits for the answer to its ping: a server slow to start, on a busy
    // machine, would otherwise miss three in a row.
    QUdpSocket *control = ctrl.findChild<QUdpSocket *>();
    QVERIFY(control);
    int answers = 0;
    connect(control, &QUdpSocket::readyRead, this, [&answers] { ++answers; });
    for (int tick = 0; tick < 8; ++tick) {
        const int before = answers;
        ctrl.timerDetectSvrSlot();
        QTRY_VERIFY_WITH_TIMEOUT(answers > before, 30000);
    }
    QCOMPARE(ctrl.getSrvStatus(), SrvStatusRunning);
    QCOMPARE(changed.count(), 1);
    QVERIFY(rfbListening(10000));

    // viewer -> receiver relay <- sender relay -> screen server, and back
    Proxyer receiver(Proxyer::Ports{0, 0, 0, 0});
    Proxyer sender(Proxyer::Ports{0, 0, receiver.remoteListenPort(), port_vnc_server});
    QTcpSocket viewer;
    viewer.connectToHost(QHostAddress::LocalHost, receiver.localListenPort());
    QVERIFY(viewer.waitForConnected(2000));
    sender.sendShareInitPackage(QHostAddress::LocalHost);

    QCOMPARE(readExactly(viewer, 12), QByteArray("RFB 003.008\n"));
    viewer.write("RFB 003.008\n");
    QCOMPARE(readExactly(viewer, 2), QByteArray("\x01\x01", 2)); // one type: None
    viewer.write("\x01", 1);
    QCOMPARE(readExactly(viewer, 4), QByteArray(4, '\0')); // security result: ok
    viewer.write("\x01", 1);                                // shared
    QCOMPARE(readExactly(viewer, 4), QByteArray("\x07\x80\x04\x38", 4)); // 1920 x 1080
    QCOMPARE(sender.getClientCount(), 1);

    // ~KILL| and the kill by name: nothing of the server remains.
    const QList<qint64> servers = childrenOf(QCoreApplication::applicationPid());
    QCOMPARE(servers.size(), 1);
    const QList<qint64> scrapers = childrenOf(servers.first());
    QCOMPARE(scrapers.size(), 1);
    ctrl.stop(true);
    QCOMPARE(ctrl.getSrvStatus(), SrvStatusStopped);
    QVERIFY(QTest::qWaitFor([&] { return !running(servers.first()) && !running(scrapers.first()); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return viewer.state() == QAbstractSocket::UnconnectedState; }, 5000));
}

void TestQvmacsvr::endsWithoutLeavingItsChild_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("~KILL|") << "kill datagram" << 0;
    QTest::newRow("SIGTERM") << "sigterm" << 0;
    QTest::newRow("SIGKILL") << "sigkill" << -1;
    QTest::newRow("RFB server dies") << "child dies" << 1;
}

void TestQvmacsvr::endsWithoutLeavingItsChild()
{
    QFETCH(QString, how);
    QFETCH(int, exitCode);
    QProcess server;
    server.start(kServer, QStringList());
    QVERIFY(server.waitForStarted());
    QVERIFY(answersPing(5000));
    QVERIFY(rfbListening(10000));
    const QList<qint64> scrapers = childrenOf(server.processId());
    QCOMPARE(scrapers.size(), 1);
    QCOMPARE(procField(scrapers.first(), "comm"), QByteArray("X0tigervnc"));

    if (how == "kill datagram") {
        QUdpSocket control;
        control.writeDatagram("~KILL|", QHostAddress::LocalHost, port_udp_server_send);
    } else if (how == "sigterm") {
        ::kill(pid_t(server.processId()), SIGTERM);
    } else if (how == "sigkill") {
        ::kill(pid_t(server.processId()), SIGKILL);
    } else {
        ::kill(pid_t(scrapers.first()), SIGKILL);
    }
    QVERIFY(server.waitForFinished(5000));
    if (exitCode >= 0)
        QCOMPARE(server.exitCode(), exitCode);
    QVERIFY(QTest::qWaitFor([&] { return !running(scrapers.first()); }, 5000));
    QVERIFY(!answersPing(300));
}

void TestQvmacsvr::endsWhenItCannotServe_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("no DISPLAY") << QString();
    QTest::newRow("no X server there") << ":97";
}

void TestQvmacsvr::endsWhenItCannotServe()
{
    QFETCH(QString, display);
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    if (!display.isEmpty())
        env.insert("DISPLAY", display);
    server.setProcessEnvironment(env);
    server.start(kServer, QStringList());
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitCode(), 1);
    QVERIFY(!answersPing(300));
    QCOMPARE(ProcessKiller::killByName("X0tigervnc", 100), 0);
}

QTEST_GUILESS_MAIN(TestQvmacsvr)
#include "tst_qvmacsvr.moc"
