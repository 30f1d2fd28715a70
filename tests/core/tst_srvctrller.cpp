#include "core/srvctrllermac.h"
#include "platform/localdatagramsocket.h"
#include "tests/support/categorylog.h"
#include "tests/support/stranger.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <csignal>
#include <sys/socket.h>

namespace {

// A launched script reports itself within this; a loaded machine may take
// seconds to fork and run it.
constexpr int kLaunchWaitMs = 60000;
// A pause no run of a test reaches.
constexpr int kNeverMs = 24 * 3600 * 1000;

// Stands in for the screen server's control socket; remembers what it was sent.
struct FakeServer
{
    LocalDatagramSocket socket;
    QString path;
    QList<QByteArray> received;
    LocalDatagramSocket::Datagram controller;
    bool heardController = false;
    // Answers every ping, as a live server does.
    bool answering = false;

    explicit FakeServer(const QString &path)
        : path(path)
    {
        socket.bind(path);
        QObject::connect(&socket, &LocalDatagramSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                controller = socket.receive();
                received << controller.data;
                heardController = true;
                if (answering && controller.data == "~PING|")
                    answer("~PONG|");
            }
        });
    }
    void answer(const QByteArray &data) { socket.reply(data, controller); }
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
    void strangersAnswersDoNotCount_data();
    void strangersAnswersDoNotCount();
    void launchArgumentsFollowOperate_data();
    void launchArgumentsFollowOperate();
    void silentServerFallsToStoppedAtThirdTick();
    void answerAtStoppedRestoresRunningAtOnce();
    void startLaunchesServerQuietly();
    void startPausesWithoutBlocking();
    void stopSendsKillAndKillsByName();
    void silentServerIsStartedAgain();
    void restartsBackOffUntilAnswered();
    void endedServerIsStoppedAtOnceAndStartedAgain_data();
    void endedServerIsStoppedAtOnceAndStartedAgain();
    void unreachableServerIsStoppedAtOnceAndStartedAgain_data();
    void unreachableServerIsStoppedAtOnceAndStartedAgain();
    void serverThatCannotRunNeverCountsAsRunning_data();
    void serverThatCannotRunNeverCountsAsRunning();
    void stoppedOnPurposeIsNotRestarted();
    void nothingStartsOnceExiting_data();
    void nothingStartsOnceExiting();

private:
    // Brings the controller to a known state: pinged once, so the fake knows its port.
    void pingOnce();
    // start() and the pause after it; true once the server is launched.
    bool startAndWait();
    // A tick whose ping the fake answers; true once the status is running.
    bool answeredTick();
    // True once a server other than `before` has been launched.
    bool relaunched(pid_t before);
    // Ticks with no answer in between.
    void silentTicks(int count);
    bool halfBackoffPassed();
    bool launchedAgain(int timeoutMs);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<SrvCtrllerMac> m_ctrl;
    SrvCtrllerMac::Options m_options;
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
                 "printf '%s\\n' \"$*\" > \"$(dirname \"$0\")/arguments\"\n"
                 "printf '%s\\n' \"$(pwd)\" \"$links\" > \"$(dirname \"$0\")/launched.tmp\"\n"
                 "mv \"$(dirname \"$0\")/launched.tmp\" \"$(dirname \"$0\")/launched\"\n"
                 "echo noise on standard output; echo noise on standard error >&2\n"
                 "exec sleep 30\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_server = std::make_unique<FakeServer>(m_dir->filePath("control"));
    m_killed.clear();
    m_options = SrvCtrllerMac::Options();
    m_options.program = program;
    m_options.controlPath = m_server->path;
    m_options.operate = [] { return false; };
    m_options.killByName = [this](const QString &name) { m_killed << name; };
    m_options.startPauseMs = 0;
    m_options.stopPauseMs = 0;
    m_options.restartBackoffMs = 400;
    // The cases tick by hand: a tick of the controller's own in between,
    // which a busy machine may bring, would count as one more silence.
    m_options.tickMs = 3600 * 1000;
    m_ctrl = std::make_unique<SrvCtrllerMac>(m_options);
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

bool TestSrvCtrller::startAndWait()
{
    m_ctrl->start();
    return QTest::qWaitFor([this] { return m_ctrl->serverProcessId() > 0; }, 5000);
}

bool TestSrvCtrller::answeredTick()
{
    const int before = m_server->received.size();
    m_ctrl->timerDetectSvrSlot();
    if (!QTest::qWaitFor([&] { return m_server->received.size() > before; }, 5000))
        return false;
    m_server->answer("~PONG|");
    return QTest::qWaitFor([this] { return m_ctrl->getSrvStatus() == SrvStatusRunning; }, 5000);
}

bool TestSrvCtrller::relaunched(pid_t before)
{
    return QTest::qWaitFor([&] {
        const pid_t now = m_ctrl->serverProcessId();
        return now > 0 && now != before;
    }, kLaunchWaitMs);
}

void TestSrvCtrller::silentTicks(int count)
{
    for (int tick = 0; tick < count; ++tick)
        m_ctrl->timerDetectSvrSlot();
}

bool TestSrvCtrller::launchedAgain(int timeoutMs)
{
    const QString report = m_dir->filePath("launched");
    return QTest::qWaitFor([&] { return QFile::exists(report); }, timeoutMs);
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
    QVERIFY(startAndWait());
    pingOnce();
    QSignalSpy changed(m_ctrl.get(), &SrvCtrllerMac::statusChanged);
    for (const QByteArray &datagram : datagrams)
        m_server->answer(datagram); // queued together before the controller reads
    QCOMPARE(changed.wait(300), counts);
    QCOMPARE(m_ctrl->getSrvStatus(), counts ? SrvStatusRunning : SrvStatusStopped);
    QCOMPARE(m_ctrl->isRunning(), counts);
}

void TestSrvCtrller::strangersAnswersDoNotCount_data()
{
    QTest::addColumn<QByteArray>("answerBefore"); // the server's, before the other user sends
    QTest::addColumn<QByteArray>("strangerText");
    QTest::addColumn<int>("strangerSends");
    QTest::addColumn<QByteArray>("answerAfter");
    QTest::addColumn<bool>("counts");
    QTest::newRow("another user's answer alone") << QByteArray() << QByteArray("~PONG|") << 1 << QByteArray()
                                                 << false;
    // Another user's datagram after the server's answer cannot hide it.
    QTest::newRow("the server's answer, then another user's text")
        << QByteArray("~PONG|") << QByteArray("zz") << 1 << QByteArray() << true;
    // Nor can a queue another user filled: the system would drop the answer.
    QTest::newRow("another user's flood, then the server's answer")
        << QByteArray() << QByteArray("zz") << 100 << QByteArray("~PONG|") << true;
}

// The answers come to an address that any local process can name; only the
// server may send there, and only this user's answers count.
void TestSrvCtrller::strangersAnswersDoNotCount()
{
    QFETCH(QByteArray, answerBefore);
    QFETCH(QByteArray, strangerText);
    QFETCH(int, strangerSends);
    QFETCH(QByteArray, answerAfter);
    QFETCH(bool, counts);
    QVERIFY(startAndWait());
    pingOnce();
    QSignalSpy changed(m_ctrl.get(), &SrvCtrllerMac::statusChanged);
    if (!answerBefore.isEmpty())
        m_server->answer(answerBefore);
    const QByteArray address = m_server->controller.sender;
    QVERIFY(!address.isEmpty());
    // Sends until the system refuses one; true when it took any. The
    // controller reads nothing meanwhile: this thread waits for the child.
    const int sent = stranger::run([&] {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        int taken = 0;
        while (fd >= 0 && taken < strangerSends
               && ::sendto(fd, strangerText.constData(), size_t(strangerText.size()), 0,
                           reinterpret_cast<const sockaddr *>(address.constData()), socklen_t(address.size()))
                      > 0)
            ++taken;
        return taken > 0;
    });
    if (sent == stranger::kCannotSwitch)
        QSKIP("needs root to act as another user");
    if (!answerAfter.isEmpty())
        m_server->answer(answerAfter);
    if (counts)
        QVERIFY(changed.wait(10000));
    else
        QVERIFY(!changed.wait(300)); // a counted answer would change the status at once
    QCOMPARE(m_ctrl->getSrvStatus(), counts ? SrvStatusRunning : SrvStatusStopped);
    QCOMPARE(sent, 1); // the system refused every datagram of the other user
}

void TestSrvCtrller::launchArgumentsFollowOperate_data()
{
    QTest::addColumn<bool>("operate");
    QTest::addColumn<QString>("arguments");
    // %1: the folder of the control socket, where the server is to put its own.
    QTest::newRow("operate off: view only") << false << "--runtime-folder %1";
    QTest::newRow("operate on") << true << "--operate --runtime-folder %1";
}

// The server learns at its start whether viewers may drive this computer, and
// which runtime folder this program chose.
void TestSrvCtrller::launchArgumentsFollowOperate()
{
    QFETCH(bool, operate);
    QFETCH(QString, arguments);
    arguments = arguments.arg(m_dir->path());
    m_options.operate = [operate] { return operate; };
    m_ctrl = std::make_unique<SrvCtrllerMac>(m_options);
    QVERIFY(startAndWait());
    QVERIFY(launchedAgain(5000));
    QFile file(m_dir->filePath("arguments"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(file.readAll()).trimmed(), arguments);
}

// The first tick after an answer finds it; the third after that without one
// stops the server's status.
void TestSrvCtrller::silentServerFallsToStoppedAtThirdTick()
{
    QVERIFY(startAndWait());
    QVERIFY(answeredTick());
    m_server->received.clear();
    QSignalSpy changed(m_ctrl.get(), &SrvCtrllerMac::statusChanged);
    QList<SrvStatus> afterTicks;
    for (int tick = 0; tick < 5; ++tick) {
        m_ctrl->timerDetectSvrSlot();
        afterTicks << m_ctrl->getSrvStatus();
    }
    QCOMPARE(afterTicks, (QList<SrvStatus>{SrvStatusRunning, SrvStatusRunning, SrvStatusRunning, SrvStatusStopped,
                                           SrvStatusStopped}));
    QCOMPARE(changed.count(), 1);
    // Pings go on after the fall.
    QVERIFY(QTest::qWaitFor([this] { return m_server->received.size() == 5; }, 2000));
    QVERIFY(std::all_of(m_server->received.begin(), m_server->received.end(),
                        [](const QByteArray &d) { return d == "~PING|"; }));
}

void TestSrvCtrller::answerAtStoppedRestoresRunningAtOnce()
{
    QVERIFY(startAndWait());
    pingOnce();
    m_ctrl->timerDetectSvrSlot();
    m_ctrl->timerDetectSvrSlot();
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
    QSignalSpy changed(m_ctrl.get(), &SrvCtrllerMac::statusChanged);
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

// The server runs in its folder with nothing to read and its output
// dropped; what it writes to its standard error goes to the program's log,
// line by line (it says there which way it serves).
void TestSrvCtrller::startLaunchesServerQuietly()
{
    CategoryLog log("quorvel.srvctrl", QtInfoMsg);
    QVERIFY(startAndWait());
    QCOMPARE(m_killed, QStringList{"qvmacsvr"});
    const QString report = m_dir->filePath("launched");
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(report); }, kLaunchWaitMs));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.mid(0, 3), QStringList({QDir(m_dir->path()).canonicalPath(), "/dev/null", "/dev/null"}));
    QVERIFY2(lines.value(3).startsWith("pipe:"), qPrintable(lines.value(3)));
    QTRY_VERIFY_WITH_TIMEOUT(log.lines.contains("noise on standard error"), kLaunchWaitMs);
    QVERIFY(!log.lines.contains("noise on standard output"));

    // Already running: no kill, no second server.
    QVERIFY(answeredTick());
    QFile::remove(report);
    m_ctrl->start();
    QCOMPARE(m_killed.size(), 1);
    QTest::qWait(200);
    QVERIFY(!QFile::exists(report));
}

void TestSrvCtrller::startPausesWithoutBlocking()
{
    // A pause longer than the test may live: a start() that slept through
    // it on the calling thread would never return.
    m_options.startPauseMs = kNeverMs;
    m_ctrl = std::make_unique<SrvCtrllerMac>(m_options);
    m_ctrl->start();
    m_ctrl->start(); // while pausing: nothing more
    QCOMPARE(m_killed, QStringList{"qvmacsvr"});
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
    QVERIFY(!m_ctrl->isRunning());

    m_options.startPauseMs = 600;
    m_ctrl = std::make_unique<SrvCtrllerMac>(m_options);
    m_killed.clear();
    QSignalSpy changed(m_ctrl.get(), &SrvCtrllerMac::statusChanged);
    QElapsedTimer clock;
    clock.start();
    m_ctrl->start();
    QCOMPARE(m_killed, QStringList{"qvmacsvr"});
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
    QVERIFY(!QFile::exists(m_dir->filePath("launched")));

    // The launch comes after the whole pause; the running status only with
    // the server's answer.
    QVERIFY(QTest::qWaitFor([this] { return m_ctrl->serverProcessId() > 0; }, 10000));
    QVERIFY(clock.elapsed() >= 600);
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
    QVERIFY(launchedAgain(kLaunchWaitMs));
    QCOMPARE(m_killed.size(), 1);
    QCOMPARE(changed.count(), 0);

    // A stop during the pause cancels the launch.
    m_ctrl = std::make_unique<SrvCtrllerMac>(m_options);
    QFile::remove(m_dir->filePath("launched"));
    m_ctrl->start();
    // Started after the controller's pause, with the same length: it fires
    // after the pause would have ended.
    QTimer pauseOver;
    pauseOver.setSingleShot(true);
    pauseOver.setTimerType(Qt::PreciseTimer);
    QSignalSpy over(&pauseOver, &QTimer::timeout);
    pauseOver.start(m_options.startPauseMs);
    m_ctrl->stop(true);
    QVERIFY(over.wait(10000));
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
    QVERIFY(!m_ctrl->isRunning());
    QVERIFY(!QFile::exists(m_dir->filePath("launched")));
}

void TestSrvCtrller::silentServerIsStartedAgain()
{
    QVERIFY(startAndWait());
    QVERIFY(launchedAgain(kLaunchWaitMs));
    QFile::remove(m_dir->filePath("launched"));
    QVERIFY(answeredTick());
    const pid_t first = m_ctrl->serverProcessId();
    QSignalSpy changed(m_ctrl.get(), &SrvCtrllerMac::statusChanged);

    // The tick that finds the answer, then three without one.
    silentTicks(4);
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
    // "killall", the pause and a new server, as at the first start.
    QVERIFY(launchedAgain(kLaunchWaitMs));
    QVERIFY(relaunched(first));
    QCOMPARE(m_killed, QStringList({"qvmacsvr", "qvmacsvr"}));

    // Not running before the new server's answer, whatever the ticks count.
    m_ctrl->timerDetectSvrSlot();
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
    QVERIFY(QTest::qWaitFor([this] { return m_server->heardController; }, 2000));
    m_server->answer("~PONG|");
    QTRY_COMPARE(m_ctrl->getSrvStatus(), SrvStatusRunning);
    QCOMPARE(changed.count(), 2);
    // Answering, it is left alone.
    for (int tick = 0; tick < 5; ++tick) {
        m_server->answer("~PONG|");
        QTest::qWait(30);
        m_ctrl->timerDetectSvrSlot();
    }
    QTest::qWait(100);
    QCOMPARE(m_killed.size(), 2);
}

void TestSrvCtrller::restartsBackOffUntilAnswered()
{
    QVERIFY(startAndWait());
    pid_t server = m_ctrl->serverProcessId();
    silentTicks(3);
    QTRY_COMPARE(m_killed.size(), 2); // the first restart at once
    QVERIFY(relaunched(server));
    server = m_ctrl->serverProcessId();

    // The restarted server is silent too: the next start waits its back-off
    // (400 ms); timers of one thread fire in the order they fall due.
    silentTicks(3);
    QVERIFY(halfBackoffPassed());
    QCOMPARE(m_killed.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_killed.size(), 3, 10000);
    QVERIFY(relaunched(server));

    // An answer ends the back-off: the next silence restarts at once.
    silentTicks(1);
    QVERIFY(QTest::qWaitFor([this] { return m_server->heardController; }, 2000));
    m_server->answer("~PONG|");
    QTRY_COMPARE(m_ctrl->getSrvStatus(), SrvStatusRunning);
    silentTicks(4);
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
    QVERIFY(halfBackoffPassed());
    QCOMPARE(m_killed.size(), 4);
}

// Waits for a timer of half the first back-off started now: a restart due
// at once has come by then, one that waits the back-off has not.
bool TestSrvCtrller::halfBackoffPassed()
{
    QTimer half;
    half.setSingleShot(true);
    half.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&half, &QTimer::timeout);
    half.start(m_options.restartBackoffMs / 2);
    return fired.wait(10000);
}

void TestSrvCtrller::endedServerIsStoppedAtOnceAndStartedAgain_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("killed while answering") << true;
    QTest::newRow("killed before its first answer") << false;
}

// A server that ends is stopped at once, not after three silent ticks: a
// click in between would start a share that cannot work. It is started again
// straight away, and counts as running once the new one answers. No tick
// comes of itself here, so nothing but the end can change the status.
void TestSrvCtrller::endedServerIsStoppedAtOnceAndStartedAgain()
{
    QFETCH(bool, answered);
    QVERIFY(startAndWait());
    if (answered)
        QVERIFY(answeredTick());
    QCOMPARE(m_ctrl->getSrvStatus(), answered ? SrvStatusRunning : SrvStatusStopped);
    const pid_t first = m_ctrl->serverProcessId();
    QSignalSpy changed(m_ctrl.get(), &SrvCtrllerMac::statusChanged);
    QCOMPARE(m_killed.size(), 1);

    QCOMPARE(::kill(first, SIGKILL), 0);
    QVERIFY(relaunched(first));
    QCOMPARE(m_killed.size(), 2);
    QCOMPARE(changed.count(), answered ? 1 : 0);
    if (answered)
        QCOMPARE(changed.at(0).at(0).value<SrvStatus>(), SrvStatusStopped);
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);

    QVERIFY(answeredTick());
    // An answer ended the back-off: the next end restarts at once too.
    const pid_t second = m_ctrl->serverProcessId();
    QCOMPARE(::kill(second, SIGKILL), 0);
    QVERIFY(relaunched(second));
    QCOMPARE(m_killed.size(), 3);
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
}

void TestSrvCtrller::unreachableServerIsStoppedAtOnceAndStartedAgain_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("running") << true;
    QTest::newRow("started, not yet answered") << false;
}

// A relay that cannot reach the running server stops it at once: a click
// right after gets the view-only message instead of a share that cannot
// work. It is ended and started again at once, as one that ended. A start
// still under way (no answer yet) is left to finish.
void TestSrvCtrller::unreachableServerIsStoppedAtOnceAndStartedAgain()
{
    QFETCH(bool, answered);
    QVERIFY(startAndWait());
    if (answered)
        QVERIFY(answeredTick());
    const pid_t first = m_ctrl->serverProcessId();
    auto *restart = m_ctrl->findChild<QTimer *>(QStringLiteral("restartTimer"));
    QVERIFY(restart);
    QSignalSpy changed(m_ctrl.get(), &SrvCtrllerMac::statusChanged);

    m_ctrl->screenServerUnreachable();
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
    if (!answered) {
        QCOMPARE(changed.count(), 0);
        QVERIFY(!restart->isActive());
        QCOMPARE(m_ctrl->serverProcessId(), first);
        QCOMPARE(::kill(first, 0), 0);
        return;
    }
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<SrvStatus>(), SrvStatusStopped);
    QVERIFY(relaunched(first));
    QVERIFY(::kill(first, 0) != 0);
    QCOMPARE(m_killed.size(), 2);
    QVERIFY(answeredTick());
}

void TestSrvCtrller::serverThatCannotRunNeverCountsAsRunning_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("program missing") << "/nonexistent/qvmacsvr";
    QTest::newRow("program ends at once") << "/bin/false";
}

// Each launch ends at once. The status never says running, and the starts
// back off as after
// silence: at once, then after the back-off, then after twice as long. The
// back-off is far off here; the case lets each wait end by hand once it has
// seen it.
void TestSrvCtrller::serverThatCannotRunNeverCountsAsRunning()
{
    QFETCH(QString, program);
    m_options.program = program;
    m_options.restartBackoffMs = kNeverMs / 4;
    m_options.restartBackoffMaxMs = kNeverMs;
    m_ctrl = std::make_unique<SrvCtrllerMac>(m_options);
    auto *restart = m_ctrl->findChild<QTimer *>(QStringLiteral("restartTimer"));
    QVERIFY(restart);
    QSignalSpy changed(m_ctrl.get(), &SrvCtrllerMac::statusChanged);
    m_ctrl->start();
    // Started, ended, started again at once.
    QTRY_COMPARE_WITH_TIMEOUT(m_killed.size(), 2, kLaunchWaitMs);
    for (const int backoffMs : {kNeverMs / 4, kNeverMs / 2}) {
        const int starts = m_killed.size();
        QTRY_VERIFY_WITH_TIMEOUT(restart->isActive(), kLaunchWaitMs);
        QCOMPARE(restart->interval(), backoffMs);
        QCOMPARE(m_killed.size(), starts);
        QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
        restart->start(0);
        QTRY_COMPARE_WITH_TIMEOUT(m_killed.size(), starts + 1, kLaunchWaitMs);
    }
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
}

void TestSrvCtrller::stoppedOnPurposeIsNotRestarted()
{
    QVERIFY(startAndWait());
    QVERIFY(answeredTick());
    const pid_t server = m_ctrl->serverProcessId();
    m_ctrl->stop(true);
    QCOMPARE(m_killed.size(), 2);
    silentTicks(5);
    // Its process ends after the stop (here the fake "killall" left it).
    QCOMPARE(::kill(server, SIGKILL), 0);
    QVERIFY(QTest::qWaitFor([this] { return m_ctrl->serverProcessId() == 0; }, kLaunchWaitMs));
    QTest::qWait(300);
    QCOMPARE(m_killed.size(), 2);
    QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);

    // Never started: silence is no reason to start.
    m_ctrl = std::make_unique<SrvCtrllerMac>(m_options);
    m_killed.clear();
    silentTicks(5);
    QTest::qWait(300);
    QVERIFY(m_killed.isEmpty());
}

// Once the program is on its way out no server is launched or killed by name
// any more: neither a restart that was due, nor a start half-way through its
// pause, nor a later call.
void TestSrvCtrller::nothingStartsOnceExiting_data()
{
    QTest::addColumn<bool>("restartDue");
    QTest::addColumn<bool>("applicationQuits");
    QTest::newRow("restart due, the application quits") << true << true;
    QTest::newRow("restart due, the coordinator goes") << true << false;
    QTest::newRow("start pausing, the application quits") << false << true;
    QTest::newRow("start pausing, the coordinator goes") << false << false;
}

void TestSrvCtrller::nothingStartsOnceExiting()
{
    QFETCH(bool, restartDue);
    QFETCH(bool, applicationQuits);
    if (restartDue) {
        // Answering until the server is up, so that no silence counts before
        // the ticks below.
        m_server->answering = true;
        QVERIFY(startAndWait());
        QVERIFY(launchedAgain(kLaunchWaitMs));
        QFile::remove(m_dir->filePath("launched"));
        m_server->answering = false;
        // Silent since: a restart falls due at once.
        silentTicks(4);
        QCOMPARE(m_ctrl->getSrvStatus(), SrvStatusStopped);
    } else {
        m_options.startPauseMs = 200;
        m_ctrl = std::make_unique<SrvCtrllerMac>(m_options);
        m_ctrl->start();
    }
    QCOMPARE(m_killed.size(), 1);

    // Before any event is handled.
    if (applicationQuits)
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    else
        m_ctrl->beginExit();
    QTest::qWait(400);
    m_ctrl->start();
    silentTicks(5);
    QTest::qWait(200);
    QCOMPARE(m_killed.size(), 1);
    QVERIFY(!QFile::exists(m_dir->filePath("launched")));
}

void TestSrvCtrller::stopSendsKillAndKillsByName()
{
    QVERIFY(startAndWait());
    QVERIFY(answeredTick());
    m_server->received.clear();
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
