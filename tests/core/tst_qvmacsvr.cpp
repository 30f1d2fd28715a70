#include "core/ports.h"
#include "core/proxyer.h"
#include "core/srvctrllermac.h"
#include "platform/descriptorpassing.h"
#include "platform/localdatagramsocket.h"
#include "platform/processkiller.h"
#include "platform/runtimefolder.h"
#include "tests/support/runtimesandbox.h"
#include "tests/support/stranger.h"
#include "tests/support/syscallfilter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

const QString kServer = QStringLiteral(QUORVEL_APP_DIR "/qvmacsvr");

QString controlPath()
{
    return QString::fromStdString(RuntimeFolder::file(screen_server_control));
}

QString rfbPath()
{
    return QString::fromStdString(RuntimeFolder::file(screen_server_socket));
}

QString handoverPath()
{
    return QString::fromStdString(RuntimeFolder::file(screen_server_handover));
}

// A network namespace of our own keeps the kill by name away from every
// other test, and lets the check for TCP listeners see ours alone.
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

// What serves the screen below a qvmacsvr: the scraper, and the forwarder in
// between when the scraper has a network namespace of its own. Settled once
// the socket file takes connections.
struct ScreenProcesses {
    qint64 forwarder = 0;
    qint64 scraper = 0;
    QList<qint64> all() const { return forwarder ? QList<qint64>{forwarder, scraper} : QList<qint64>{scraper}; }
};

ScreenProcesses screenProcesses(qint64 server)
{
    const QList<qint64> children = childrenOf(server);
    if (children.size() != 1)
        return {};
    if (procField(children.first(), "comm") == "X0tigervnc")
        return {0, children.first()};
    const QList<qint64> below = childrenOf(children.first());
    if (below.size() != 1 || procField(below.first(), "comm") != "X0tigervnc")
        return {};
    return {children.first(), below.first()};
}

// "net:[inode]"; empty when there is no such process.
QByteArray networkNamespace(const QString &process)
{
    char target[64] = {};
    const QByteArray link = QStringLiteral("/proc/%1/ns/net").arg(process).toLatin1();
    const ssize_t size = ::readlink(link.constData(), target, sizeof(target) - 1);
    return size > 0 ? QByteArray(target, int(size)) : QByteArray();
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
    LocalDatagramSocket socket;
    socket.bind();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        socket.sendTo("~PING|", controlPath());
        if (QTest::qWaitFor([&] { return socket.hasPendingDatagrams(); }, 100) && socket.receive().data == "~PONG|")
            return true;
    }
    return false;
}

bool rfbListening(int timeoutMs)
{
    return QTest::qWaitFor([] {
        QLocalSocket probe;
        probe.connectToServer(rfbPath());
        return probe.waitForConnected(200);
    }, timeoutMs);
}

// The two ways the scraper serves, as rows "privateNetwork".
void addServingWays()
{
    QTest::addColumn<bool>("privateNetwork");
    QTest::newRow("TCP in a private network, forwarded") << true;
    QTest::newRow("socket file (--no-namespace)") << false;
}

QStringList servingWay(bool privateNetwork)
{
    return privateNetwork ? QStringList() : QStringList{"--no-namespace"};
}

// Starts the server and waits until its socket file takes connections; what
// serves the screen below it then, or nothing when it does not serve.
ScreenProcesses startServing(QProcess &server, const QStringList &arguments = {})
{
    server.start(kServer, arguments);
    if (!server.waitForStarted() || !rfbListening(10000))
        return {};
    return screenProcesses(server.processId());
}

// Sockets listening for TCP in this network namespace, IPv4 and IPv6.
int tcpListeners()
{
    int count = 0;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            count += fields.size() > 3 && fields.at(3) == "0A" ? 1 : 0;
        }
    }
    return count;
}

// A Unix socket of this network namespace listening on `path` (as `ss -lx`
// shows the screen server's to the program's network).
bool unixListenerHere(const QString &path)
{
    QFile file(QStringLiteral("/proc/thread-self/net/unix"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && fields.at(3) == "00010000" && fields.at(7) == QFile::encodeName(path))
            return true;
    }
    return false;
}

// "x y" of the X pointer on this display.
QString pointer()
{
    QProcess xdotool;
    xdotool.start("xdotool", {"getmouselocation", "--shell"});
    if (!xdotool.waitForFinished(5000))
        return QString();
    QString x, y;
    for (const QString &line : QString::fromLatin1(xdotool.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("X="))
            x = line.mid(2);
        else if (line.startsWith("Y="))
            y = line.mid(2);
    }
    return x + ' ' + y;
}

bool movePointer(int x, int y)
{
    return QProcess::execute("xdotool", {"mousemove", QString::number(x), QString::number(y)}) == 0;
}

// The bound is a safety net against a server that never answers; a loaded
// machine may keep a scraper that is just starting waiting for seconds.
QByteArray readExactly(QIODevice &socket, int size, int timeoutMs = 30000)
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
    void meetsTheProgramInItsFolder_data();
    void meetsTheProgramInItsFolder();
    void scraperGetsOnlyItsStandardStreams_data();
    void scraperGetsOnlyItsStandardStreams();
    void endsWithoutLeavingItsChild_data();
    void endsWithoutLeavingItsChild();
    void endsWhenItCannotServe_data();
    void endsWhenItCannotServe();
    void strangersCannotReachIt_data();
    void strangersCannotReachIt();
    void servesThroughItsSocketFile_data();
    void servesThroughItsSocketFile();
    void handsOverAConnectionOfItsOwn_data();
    void handsOverAConnectionOfItsOwn();
    void inputOnlyWithOperate_data();
    void inputOnlyWithOperate();
    void endsWithItsOwner_data();
    void endsWithItsOwner();
    void servesADisplayItsNamespaceCannotTrust_data();
    void servesADisplayItsNamespaceCannotTrust();
    void earlyClosesTurnNoViewerAway_data();
    void earlyClosesTurnNoViewerAway();
    void aStalledScraperHoldsUpNobody();
    void answersOnceItsScraperTakesConnections_data();
    void answersOnceItsScraperTakesConnections();
    void noProcessHoldsAPrivilege_data();
    void noProcessHoldsAPrivilege();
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
    // Ticks by hand, once the server is there to answer.
    options.tickMs = 3600 * 1000;
    SrvCtrllerMac ctrl(options);
    QSignalSpy changed(&ctrl, &SrvCtrllerMac::statusChanged);
    ctrl.start();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(options.controlPath), 30000);

    // Running from the first answer on, and through many ticks after. Each
    // tick waits for the answer to its ping: a server slow to start, on a
    // busy machine, would otherwise miss three in a row.
    auto *control = ctrl.findChild<LocalDatagramSocket *>();
    QVERIFY(control);
    int answers = 0;
    connect(control, &LocalDatagramSocket::readyRead, this, [&answers] { ++answers; });
    for (int tick = 0; tick < 8; ++tick) {
        const int before = answers;
        ctrl.timerDetectSvrSlot();
        QTRY_VERIFY_WITH_TIMEOUT(answers > before, 30000);
    }
    QCOMPARE(ctrl.getSrvStatus(), SrvStatusRunning);
    QCOMPARE(changed.count(), 1);
    QVERIFY(rfbListening(10000));

    // viewer -> receiver relay <- sender relay -> screen server, and back
    Proxyer receiver(Proxyer::Ports{0, 0, 0, QString()});
    Proxyer sender(Proxyer::Ports{0, 0, receiver.remoteListenPort(), rfbPath()});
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
    // The sender's relay reads the scraper on a connection handed over to it.
    const QList<QTcpSocket *> relaySockets = sender.findChildren<QTcpSocket *>();
    QVERIFY(std::any_of(relaySockets.begin(), relaySockets.end(), [](const QTcpSocket *s) {
        return s->peerAddress() == QHostAddress::LocalHost && s->peerPort() == 5900;
    }));

    // ~KILL| and the kill by name: nothing of the server remains.
    const QList<qint64> servers = childrenOf(QCoreApplication::applicationPid());
    QCOMPARE(servers.size(), 1);
    const ScreenProcesses screen = screenProcesses(servers.first());
    QVERIFY(screen.scraper);
    ctrl.stop(true);
    QCOMPARE(ctrl.getSrvStatus(), SrvStatusStopped);
    QVERIFY(QTest::qWaitFor([&] {
        return !running(servers.first()) && !running(screen.forwarder) && !running(screen.scraper);
    }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return viewer.state() == QAbstractSocket::UnconnectedState; }, 5000));
}

void TestQvmacsvr::meetsTheProgramInItsFolder_data()
{
    QTest::addColumn<int>("taken");
    QTest::addColumn<bool>("freed");
    QTest::newRow("first name freed after the program chose") << 1 << true;
    QTest::newRow("all eight names in the temp folder taken") << 8 << false;
}

// Another user holds names in the shared temp folder. The server started by
// the controller serves from the folder this program chose, however those
// names have changed hands since, and answers there.
void TestQvmacsvr::meetsTheProgramInItsFolder()
{
    QFETCH(int, taken);
    QFETCH(bool, freed);
    const RuntimeSandbox sandbox;
    QVERIFY(sandbox.isValid());
    for (int n = 0; n < taken; ++n)
        QVERIFY(RuntimeSandbox::takeAsAnother(sandbox.tempName(n)));
    const QString folder = QString::fromStdString(RuntimeFolder::path());
    QCOMPARE(folder, taken < 8 ? sandbox.tempName(taken)
                               : sandbox.filePath("cache/quorvel-run-" + QSysInfo::machineHostName()));
    if (freed)
        QVERIFY(QDir(sandbox.tempName(0)).removeRecursively());

    SrvCtrllerMac::Options options;
    options.program = kServer;
    options.startPauseMs = 0;
    // Ticks by hand, once the server is there to answer.
    options.tickMs = 3600 * 1000;
    QCOMPARE(options.controlPath, folder + "/" + screen_server_control);
    SrvCtrllerMac ctrl(options);
    auto *control = ctrl.findChild<LocalDatagramSocket *>();
    QVERIFY(control);
    int answers = 0;
    connect(control, &LocalDatagramSocket::readyRead, this, [&answers] { ++answers; });
    ctrl.start();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(options.controlPath), 30000);
    ctrl.timerDetectSvrSlot();
    QTRY_VERIFY_WITH_TIMEOUT(answers > 0, 30000);
    QCOMPARE(ctrl.getSrvStatus(), SrvStatusRunning);
    QVERIFY(rfbListening(10000));
    QCOMPARE(QFileInfo(rfbPath()).path(), folder);
    if (freed)
        QVERIFY(!QFileInfo::exists(sandbox.tempName(0)));

    const QList<qint64> servers = childrenOf(QCoreApplication::applicationPid());
    QCOMPARE(servers.size(), 1);
    ctrl.stop(true);
    QVERIFY(QTest::qWaitFor([&] { return !running(servers.first()); }, 5000));
}

void TestQvmacsvr::scraperGetsOnlyItsStandardStreams_data()
{
    QTest::addColumn<bool>("closeRange");
    QTest::addColumn<bool>("privateNetwork");
    QTest::newRow("close_range, private network") << true << true;
    QTest::newRow("close_range, socket file") << true << false;
    QTest::newRow("no close_range (kernels before 5.9), private network") << false << true;
    QTest::newRow("no close_range (kernels before 5.9), socket file") << false << false;
}

// The scraper, and the forwarder before it, get the null device as their
// standard streams and nothing else of the server's: neither the server's own
// descriptor of the null device nor anything the server was started with,
// whatever the kernel offers to close them. What else they have, they opened
// themselves.
void TestQvmacsvr::scraperGetsOnlyItsStandardStreams()
{
    QFETCH(bool, closeRange);
    QFETCH(bool, privateNetwork);
    QTemporaryFile marker;
    QVERIFY(marker.open());
    const QByteArray markerPath = QFile::encodeName(QFileInfo(marker.fileName()).canonicalFilePath());
    const int leaked = ::open(markerPath.constData(), O_RDONLY); // no O_CLOEXEC on purpose
    QVERIFY(leaked >= 0);
    // Started by hand from a thread of its own, with the descriptor above,
    // and with that thread's filter.
    const QByteArray program = QFile::encodeName(kServer);
    char noNamespace[] = "--no-namespace";
    char *const argv[] = {const_cast<char *>(program.constData()), privateNetwork ? nullptr : noNamespace, nullptr};
    bool filtered = true;
    pid_t server = -1;
    std::thread([&] {
        if (!closeRange)
            filtered = syscallfilter::fail(SYS_close_range, ENOSYS);
        if (!filtered)
            return;
        server = ::fork();
        if (server == 0) {
            ::execv(argv[0], argv);
            ::_exit(127);
        }
    }).join();
    ::close(leaked);
    auto reap = qScopeGuard([&] {
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
    });
    if (!filtered)
        QSKIP("this system allows no seccomp filter");
    QVERIFY(server > 0);
    QVERIFY(answersPing(10000));
    QVERIFY(rfbListening(10000));
    const ScreenProcesses screen = screenProcesses(server);
    QVERIFY(screen.scraper);
    QCOMPARE(screen.forwarder != 0, privateNetwork);

    for (qint64 process : screen.all()) {
        const QString fds = QStringLiteral("/proc/%1/fd/").arg(process);
        const QStringList descriptors = QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot);
        QVERIFY(descriptors.size() >= 3);
        for (const QString &descriptor : descriptors) {
            const QString target = QFileInfo(fds + descriptor).symLinkTarget();
            if (descriptor.toInt() <= 2)
                QCOMPARE(target, QStringLiteral("/dev/null"));
            else
                QVERIFY2(target != QLatin1String("/dev/null") && target != QFile::decodeName(markerPath),
                         qPrintable(descriptor + " -> " + target));
        }
    }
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
    const ScreenProcesses screen = startServing(server);
    QVERIFY(screen.scraper);
    QVERIFY(answersPing(5000));

    if (how == "kill datagram") {
        LocalDatagramSocket control;
        QVERIFY(control.sendTo("~KILL|", controlPath()));
    } else if (how == "sigterm") {
        ::kill(pid_t(server.processId()), SIGTERM);
    } else if (how == "sigkill") {
        ::kill(pid_t(server.processId()), SIGKILL);
    } else {
        ::kill(pid_t(screen.scraper), SIGKILL);
    }
    QVERIFY(server.waitForFinished(5000));
    if (exitCode >= 0)
        QCOMPARE(server.exitCode(), exitCode);
    QVERIFY(QTest::qWaitFor([&] { return !running(screen.forwarder) && !running(screen.scraper); }, 5000));
    QVERIFY(!answersPing(300));
}

void TestQvmacsvr::endsWhenItCannotServe_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("folder");
    QTest::newRow("no DISPLAY") << QString() << QString();
    QTest::newRow("no X server there") << ":97" << QString();
    // Its sockets never go where another user could reach them.
    QTest::newRow("runtime folder handed over is another user's")
        << QString::fromLocal8Bit(qgetenv("DISPLAY")) << "another user's";
    QTest::newRow("runtime folder handed over is a link") << QString::fromLocal8Bit(qgetenv("DISPLAY")) << "link";
}

void TestQvmacsvr::endsWhenItCannotServe()
{
    QFETCH(QString, display);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList arguments;
    if (folder == "another user's") {
        QVERIFY(RuntimeSandbox::takeAsAnother(dir.filePath("theirs")));
        arguments << "--runtime-folder" << dir.filePath("theirs");
    } else if (folder == "link") {
        QVERIFY(QFile::link(QString::fromStdString(RuntimeFolder::path()), dir.filePath("link")));
        arguments << "--runtime-folder" << dir.filePath("link");
    }
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    if (!display.isEmpty())
        env.insert("DISPLAY", display);
    server.setProcessEnvironment(env);
    server.start(kServer, arguments);
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitCode(), 1);
    QVERIFY(!answersPing(300));
    if (folder == "another user's")
        QVERIFY(QDir(dir.filePath("theirs")).isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot));
    QCOMPARE(ProcessKiller::killByName("X0tigervnc", 100), 0);
}

namespace {

// A Unix stream connection to `path` as the other user; true when it stands.
bool strangerConnects(const char *path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
    return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
}

// A datagram to `path` as the other user; true when it was delivered.
bool strangerSends(const char *path, const char *text)
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
    return fd >= 0
           && ::sendto(fd, text, std::strlen(text), 0, reinterpret_cast<sockaddr *>(&address), sizeof(address)) > 0;
}

// A TCP connection to 127.0.0.1:port as the other user.
bool strangerDials(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
}

// Lets others through a folder; gives back its mode before.
mode_t openFolder(const QByteArray &path, mode_t mode)
{
    struct stat st {};
    ::stat(path.constData(), &st);
    ::chmod(path.constData(), mode);
    return st.st_mode & 07777;
}

// The RFB handshake up to the server's init; the framebuffer's size.
QSize rfbHandshake(QIODevice &socket)
{
    if (readExactly(socket, 12) != "RFB 003.008\n")
        return {};
    socket.write("RFB 003.008\n");
    const QByteArray types = readExactly(socket, 1);
    if (types.size() != 1 || readExactly(socket, quint8(types.at(0))).indexOf('\x01') < 0)
        return {};
    socket.write("\x01", 1);
    if (readExactly(socket, 4) != QByteArray(4, '\0'))
        return {};
    socket.write("\x01", 1); // shared
    const QByteArray init = readExactly(socket, 24);
    if (init.size() != 24)
        return {};
    const quint32 nameLength = qFromBigEndian<quint32>(init.constData() + 20);
    readExactly(socket, int(qMin<quint32>(nameLength, 4096)));
    return QSize(qFromBigEndian<quint16>(init.constData()), qFromBigEndian<quint16>(init.constData() + 2));
}

} // namespace

void TestQvmacsvr::strangersCannotReachIt_data()
{
    QTest::addColumn<QString>("door");
    QTest::newRow("the RFB socket") << "rfb";
    QTest::newRow("the handover socket") << "handover";
    QTest::newRow("no TCP port, the old one or the default") << "tcp";
    QTest::newRow("~KILL| on the control socket") << "control";
    // Folders opened by mistake: the server still obeys only this user.
    QTest::newRow("~KILL| on a control socket open to all") << "control opened";
}

// Another local user can neither watch nor drive this screen, nor stop its server.
void TestQvmacsvr::strangersCannotReachIt()
{
    QFETCH(QString, door);
    QProcess server;
    server.start(kServer, QStringList());
    QVERIFY(server.waitForStarted());
    QVERIFY(answersPing(5000));
    QVERIFY(rfbListening(10000));
    const QByteArray control = QFile::encodeName(controlPath());

    if (door == "rfb" || door == "handover") {
        const QString path = door == "rfb" ? rfbPath() : handoverPath();
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(QFileInfo(path).exists());
        QCOMPARE(stranger::run([&] { return strangerConnects(name.constData()); }), 1);
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup
                                                  | QFile::WriteGroup),
                 QFileDevice::Permissions());
    } else if (door == "tcp") {
        QCOMPARE(tcpListeners(), 0);
        QCOMPARE(stranger::run([] { return strangerDials(5999) || strangerDials(5900); }), 1);
    } else if (door == "control") {
        QCOMPARE(stranger::run([&] { return strangerSends(control.constData(), "~KILL|"); }), 1);
        QCOMPARE(QFileInfo(controlPath()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup
                                                           | QFile::WriteGroup),
                 QFileDevice::Permissions());
    } else {
        // Every folder from the test's own sandbox down, and the socket, open to all.
        const QByteArray folder = QFile::encodeName(QFileInfo(controlPath()).absolutePath());
        const QByteArray runtime = QFile::encodeName(QFileInfo(QString::fromLocal8Bit(folder)).absolutePath());
        const QByteArray sandbox = QFile::encodeName(QFileInfo(QString::fromLocal8Bit(runtime)).absolutePath());
        const mode_t modes[] = {openFolder(sandbox, 0711), openFolder(runtime, 0711), openFolder(folder, 0711)};
        ::chmod(control.constData(), 0666);
        const int sent = stranger::run([&] { return strangerSends(control.constData(), "~KILL|"); });
        openFolder(folder, modes[2]);
        openFolder(runtime, modes[1]);
        openFolder(sandbox, modes[0]);
        if (sent == 1)
            QSKIP("the folders above the test's own cannot be passed by another user");
        QCOMPARE(sent, 0);
    }
    // It still serves, and answers its owner. Its control datagrams are read
    // in order, so its answer to a ping sent after the stranger's datagram
    // shows that one was read and ignored.
    QVERIFY(answersPing(10000));
    QCOMPARE(server.state(), QProcess::Running);
    QVERIFY(rfbListening(10000));
    LocalDatagramSocket owner;
    QVERIFY(owner.sendTo("~KILL|", controlPath()));
    QVERIFY(server.waitForFinished(5000));
    QCOMPARE(server.exitCode(), 0);
    QVERIFY(!QFile::exists(controlPath()));
}

void TestQvmacsvr::servesThroughItsSocketFile_data()
{
    addServingWays();
}

// Either way the scraper is started, a viewer of the socket file gets the
// screen, from a process of this user, and no TCP port of the scraper shows
// in this network.
void TestQvmacsvr::servesThroughItsSocketFile()
{
    QFETCH(bool, privateNetwork);
    QProcess server;
    const ScreenProcesses screen = startServing(server, servingWay(privateNetwork));
    QVERIFY(screen.scraper);
    QCOMPARE(screen.forwarder != 0, privateNetwork);
    const QByteArray ours = networkNamespace("thread-self");
    QVERIFY(!ours.isEmpty());
    QCOMPARE(networkNamespace(QString::number(screen.scraper)) != ours, privateNetwork);
    QCOMPARE(tcpListeners(), 0);
    QVERIFY(unixListenerHere(rfbPath()));

    QLocalSocket viewer;
    viewer.connectToServer(rfbPath());
    QVERIFY(viewer.waitForConnected(2000));
    ucred peer{};
    socklen_t length = sizeof(peer);
    QCOMPARE(::getsockopt(int(viewer.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length), 0);
    QCOMPARE(peer.uid, ::geteuid());
    QCOMPARE(qint64(peer.pid), privateNetwork ? screen.forwarder : screen.scraper);

    QCOMPARE(rfbHandshake(viewer), QSize(1920, 1080));
    // The whole screen, in the server's own pixel format (32 bits) and Raw.
    viewer.write(QByteArray::fromHex("03000000000007800438"));
    const QByteArray header = readExactly(viewer, 4);
    QCOMPARE(header.size(), 4);
    QCOMPARE(header.at(0), '\0');
    qint64 pixels = 0;
    for (int rect = qFromBigEndian<quint16>(header.constData() + 2); rect > 0; --rect) {
        const QByteArray head = readExactly(viewer, 12);
        QCOMPARE(head.size(), 12);
        QCOMPARE(qFromBigEndian<qint32>(head.constData() + 8), 0); // Raw
        const int area = qFromBigEndian<quint16>(head.constData() + 4) * qFromBigEndian<quint16>(head.constData() + 6);
        QCOMPARE(readExactly(viewer, area * 4, 30000).size(), area * 4);
        pixels += area;
    }
    QCOMPARE(pixels, qint64(1920) * 1080);

    server.terminate();
    QVERIFY(server.waitForFinished(5000));
    QVERIFY(QTest::qWaitFor([&] { return !running(screen.forwarder) && !running(screen.scraper); }, 5000));
    QVERIFY(!QFile::exists(rfbPath()));
}

void TestQvmacsvr::handsOverAConnectionOfItsOwn_data()
{
    QTest::addColumn<bool>("privateNetwork");
    QTest::newRow("TCP in a private network") << true;
    QTest::newRow("socket file (--no-namespace): nothing to hand over") << false;
}

// The forwarder hands whoever asks on the handover socket a TCP connection to
// the scraper and keeps no part in it; the connection serves the screen and
// ends with the server.
void TestQvmacsvr::handsOverAConnectionOfItsOwn()
{
    QFETCH(bool, privateNetwork);
    QProcess server;
    const ScreenProcesses screen = startServing(server, servingWay(privateNetwork));
    QVERIFY(screen.scraper);
    if (!privateNetwork) {
        QVERIFY(!QFileInfo::exists(handoverPath()));
        server.terminate();
        QVERIFY(server.waitForFinished(5000));
        return;
    }
    const auto forwarderSockets = [&] {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(screen.forwarder));
        int sockets = 0;
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            sockets += fd.symLinkTarget().contains(QLatin1String("socket:")) ? 1 : 0;
        return sockets;
    };
    const int before = forwarderSockets();
    QVERIFY(before > 0);

    const int asker = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(handoverPath()).constData(), sizeof(address.sun_path) - 1);
    QCOMPARE(::connect(asker, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    char byte = 1;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    QCOMPARE(::recvmsg(asker, &message, MSG_CMSG_CLOEXEC), ssize_t(1));
    const cmsghdr *given = CMSG_FIRSTHDR(&message);
    QVERIFY(given && given->cmsg_type == SCM_RIGHTS && given->cmsg_len == CMSG_LEN(sizeof(int)));
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(given), sizeof(fd));
    // The other end hangs up: the forwarder holds nothing of it.
    QCOMPARE(::recv(asker, &byte, 1, 0), ssize_t(0));
    ::close(asker);
    QVERIFY(QTest::qWaitFor([&] { return forwarderSockets() == before; }, 5000));

    QTcpSocket connection;
    QVERIFY(connection.setSocketDescriptor(fd));
    QCOMPARE(connection.peerAddress(), QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(connection.peerPort(), quint16(5900));
    QCOMPARE(rfbHandshake(connection), QSize(1920, 1080));

    server.terminate();
    QVERIFY(server.waitForFinished(5000));
    QVERIFY(connection.state() == QAbstractSocket::UnconnectedState || connection.waitForDisconnected(5000));
    QVERIFY(!QFile::exists(handoverPath()));
}

void TestQvmacsvr::inputOnlyWithOperate_data()
{
    QTest::addColumn<bool>("operate");
    QTest::newRow("operate off: the pointer stays") << false;
    QTest::newRow("operate on: the pointer follows") << true;
}

void TestQvmacsvr::inputOnlyWithOperate()
{
    QFETCH(bool, operate);
    QProcess server;
    server.start(kServer, operate ? QStringList{"--operate"} : QStringList());
    QVERIFY(server.waitForStarted());
    QVERIFY(rfbListening(10000));
    QVERIFY(movePointer(10, 10));
    QCOMPARE(pointer(), QString("10 10"));

    QLocalSocket viewer;
    viewer.connectToServer(rfbPath());
    QVERIFY(viewer.waitForConnected(2000));
    QCOMPARE(rfbHandshake(viewer), QSize(1920, 1080));
    // A pointer move, a key (the letter a, pressed and released), then a
    // request for one pixel: its answer shows that the server has handled
    // everything sent before it.
    viewer.write(QByteArray::fromHex("05000309022b"));
    viewer.write(QByteArray::fromHex("0401000000000061") + QByteArray::fromHex("0400000000000061"));
    viewer.write(QByteArray::fromHex("03000000000000010001"));
    QVERIFY(QTest::qWaitFor([&] { return viewer.bytesAvailable() >= 4; }, 5000));
    QCOMPARE(viewer.read(1), QByteArray(1, '\0')); // a framebuffer update

    if (operate)
        QTRY_COMPARE(pointer(), QString("777 555"));
    else
        QCOMPARE(pointer(), QString("10 10"));
    server.terminate();
    QVERIFY(server.waitForFinished(5000));
}

void TestQvmacsvr::endsWithItsOwner_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("owner killed (SIGKILL)") << "sigkill";
    QTest::newRow("owner terminated (SIGTERM)") << "sigterm";
    QTest::newRow("owner quits without stopping it") << "quit";
}

// However the program ends, its screen server follows: the parent-death
// signal the controller asks for ends it, and it takes its scraper along. The
// test adopts the orphans (a child subreaper), so the server's end is an event
// it reaps, not a race against a clock; how soon it follows on a real desktop
// is bounded by the end-to-end suite.
void TestQvmacsvr::endsWithItsOwner()
{
    QFETCH(QString, how);
    QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    QProcess owner;
    owner.start(SCREENOWNER, {kServer});
    QVERIFY(owner.waitForStarted());
    QList<qint64> servers;
    QVERIFY(QTest::qWaitFor([&] {
        servers = childrenOf(owner.processId());
        return servers.size() == 1;
    }, 10000));
    QVERIFY(answersPing(5000));
    QVERIFY(rfbListening(10000));
    const ScreenProcesses screen = screenProcesses(servers.first());
    QVERIFY(screen.scraper);

    if (how == "sigkill")
        ::kill(pid_t(owner.processId()), SIGKILL);
    else if (how == "sigterm")
        ::kill(pid_t(owner.processId()), SIGTERM);
    else
        owner.closeWriteChannel();
    QVERIFY(owner.waitForFinished(5000));
    if (how == "quit")
        QCOMPARE(owner.exitCode(), 0);

    // The owner has been reaped, so the server is either gone with it (an
    // owner that quits ends its child process on the way out and reaps it) or
    // this process's child now. Nothing here signals it: only the owner's
    // death can end it. The bound is a safety net against a server that would
    // never end.
    const pid_t server = pid_t(servers.first());
    int status = 0;
    pid_t reaped = 0;
    int error = 0;
    QVERIFY(QTest::qWaitFor([&] {
        reaped = ::waitpid(server, &status, WNOHANG);
        error = errno;
        return reaped != 0;
    }, 60000));
    // The forwarder and the scraper each end by their own parent-death
    // signal, or are stopped by their parent; orphaned, they are ours to reap.
    auto screenEnded = [&] {
        for (qint64 process : screen.all())
            ::waitpid(pid_t(process), nullptr, WNOHANG);
        return !running(screen.forwarder) && !running(screen.scraper);
    };
    if (reaped < 0) {
        QCOMPARE(error, ECHILD);
        QVERIFY(!running(server));
        QVERIFY(QTest::qWaitFor(screenEnded, 60000));
    } else {
        QCOMPARE(reaped, server);
        // It ended on its own terms, having stopped what it started and waited for it.
        QVERIFY2(WIFEXITED(status), qPrintable(QString("ended by signal %1").arg(WTERMSIG(status))));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(!running(screen.all().first()));
        QVERIFY(QTest::qWaitFor(screenEnded, 60000));
    }
    QVERIFY(!rfbListening(300));
    QVERIFY(!answersPing(300));
}

namespace {

// An X server of its own, listening on its abstract socket alone (no socket
// file in /tmp/.X11-unix); its display number, or -1.
int startAbstractOnlyDisplay(QProcess &xvfb)
{
    xvfb.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-nolisten", "unix", "-screen", "0", "640x480x24"});
    if (!xvfb.waitForStarted() || !QTest::qWaitFor([&] { return xvfb.canReadLine(); }, 20000))
        return -1;
    bool ok = false;
    const int display = xvfb.readLine().trimmed().toInt(&ok);
    return ok ? display : -1;
}

// Listens on `path` (a socket file of its own) and gives the file to another user.
int plantSocketFile(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0
        || ::chmod(path.constData(), 0777) != 0 || ::lchown(path.constData(), stranger::kUid, stranger::kUid) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// A connection to the handover socket, non-blocking.
int askForConnection()
{
    const int asker = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(handoverPath()).constData(), sizeof(address.sun_path) - 1);
    if (asker >= 0 && ::connect(asker, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
        return asker;
    if (asker >= 0)
        ::close(asker);
    return -1;
}

// Connections of a process's network namespace in TCP state `state` (hex, as
// the kernel lists it).
int tcpConnectionsIn(qint64 process, const QByteArray &state)
{
    int count = 0;
    for (const QByteArray &line : procField(process, "net/tcp").split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        count += fields.size() > 3 && fields.at(3) == state ? 1 : 0;
    }
    return count;
}

} // namespace

void TestQvmacsvr::servesADisplayItsNamespaceCannotTrust_data()
{
    QTest::addColumn<bool>("planted");
    QTest::newRow("no socket file: the abstract socket alone") << false;
    QTest::newRow("a socket file planted by another user") << true;
}

// A private network namespace reaches the X server only through its socket
// file, which anyone may create where the server has none. The scraper then
// serves without the namespace, through the abstract socket, and nothing of
// it (the user's X cookie above all) reaches a planted file.
void TestQvmacsvr::servesADisplayItsNamespaceCannotTrust()
{
    QFETCH(bool, planted);
    // A server killed earlier may have left its socket file behind; the
    // displays with one stay taken until the end, so none comes back.
    std::vector<std::unique_ptr<QProcess>> servers;
    const auto stopXvfbs = qScopeGuard([&] {
        for (auto &xvfb : servers) {
            xvfb->terminate();
            xvfb->waitForFinished(5000);
        }
    });
    int display = -1;
    QByteArray socketFile;
    for (int tries = 0; tries < 8 && (display < 0 || QFileInfo::exists(QString::fromLatin1(socketFile))); ++tries) {
        servers.push_back(std::make_unique<QProcess>());
        display = startAbstractOnlyDisplay(*servers.back());
        QVERIFY(display >= 0);
        socketFile = QStringLiteral("/tmp/.X11-unix/X%1").arg(display).toLatin1();
    }
    QVERIFY(!QFileInfo::exists(QString::fromLatin1(socketFile)));
    int trap = -1;
    const auto removeTrap = qScopeGuard([&] {
        if (trap >= 0) {
            ::close(trap);
            ::unlink(socketFile.constData());
        }
    });
    if (planted) {
        trap = plantSocketFile(socketFile);
        QVERIFY(trap >= 0);
    }

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QStringLiteral(":%1").arg(display));
    server.setProcessEnvironment(env);
    const ScreenProcesses screen = startServing(server);
    QVERIFY(screen.scraper);
    QCOMPARE(screen.forwarder, qint64(0));
    QLocalSocket viewer;
    viewer.connectToServer(rfbPath());
    QVERIFY(viewer.waitForConnected(2000));
    QCOMPARE(rfbHandshake(viewer), QSize(640, 480));
    if (planted) {
        const int caught = ::accept4(trap, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (caught >= 0)
            ::close(caught);
        QCOMPARE(caught, -1);
    }
    server.terminate();
    QVERIFY(server.waitForFinished(5000));
}

void TestQvmacsvr::earlyClosesTurnNoViewerAway_data()
{
    addServingWays();
}

// Every viewer reaches the scraper from one address. Viewers that go before
// their handshake (a projection stopped at once, a few quick clicks) must not
// get that address banned. Each early close waits for its greeting, which the
// scraper sends only once it has seen the close before the last: the ban, if
// any, stands by the last connection.
void TestQvmacsvr::earlyClosesTurnNoViewerAway()
{
    QFETCH(bool, privateNetwork);
    QProcess server;
    QVERIFY(startServing(server, servingWay(privateNetwork)).scraper);
    for (int early = 0; early < 8; ++early) {
        QLocalSocket viewer;
        viewer.connectToServer(rfbPath());
        QVERIFY(viewer.waitForConnected(2000));
        QCOMPARE(readExactly(viewer, 12), QByteArray("RFB 003.008\n"));
        viewer.abort();
    }
    QLocalSocket viewer;
    viewer.connectToServer(rfbPath());
    QVERIFY(viewer.waitForConnected(2000));
    QCOMPARE(rfbHandshake(viewer), QSize(1920, 1080));
    server.terminate();
    QVERIFY(server.waitForFinished(5000));
}

// The scraper stops taking connections for a while (held up in an X call):
// connections to it on their way wait, and everything else goes on. A viewer
// already forwarded keeps its bytes moving, and the connections wait only
// until the scraper takes connections again.
void TestQvmacsvr::aStalledScraperHoldsUpNobody()
{
    QTemporaryDir bin;
    QVERIFY(QFile::link(STALLINGSCRAPER, bin.filePath("X0tigervnc")));
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", bin.path() + ':' + env.value("PATH"));
    server.setProcessEnvironment(env);
    const ScreenProcesses screen = startServing(server);
    QVERIFY(screen.forwarder);

    QLocalSocket viewer;
    viewer.connectToServer(rfbPath());
    QVERIFY(viewer.waitForConnected(2000));
    viewer.write("stop\n");
    QCOMPARE(readExactly(viewer, 5), QByteArray("stop\n"));

    // The scraper's queue holds two connections; the forwarder dials for
    // four askers, and two of its dials wait for room.
    std::vector<int> askers;
    const auto closeAskers = qScopeGuard([&] {
        for (int asker : askers)
            ::close(asker);
    });
    for (int i = 0; i < 4; ++i) {
        askers.push_back(askForConnection());
        QVERIFY(askers.back() >= 0);
    }
    std::vector<int> handed(askers.size(), -1);
    const auto closeHanded = qScopeGuard([&] {
        for (int fd : handed)
            if (fd >= 0)
                ::close(fd);
    });
    const auto handedOver = [&] {
        for (size_t i = 0; i < askers.size(); ++i)
            if (handed[i] < 0)
                handed[i] = receiveDescriptor(askers[i]);
        return int(std::count_if(handed.begin(), handed.end(), [](int fd) { return fd >= 0; }));
    };
    QVERIFY(QTest::qWaitFor([&] { return handedOver() == 2; }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return tcpConnectionsIn(screen.forwarder, "02") > 0; }, 30000)); // SYN_SENT

    // A forwarder caught in a dial would hold this for the minutes the
    // system tries.
    viewer.write("still there\n");
    QCOMPARE(readExactly(viewer, 12), QByteArray("still there\n"));
    QCOMPARE(handedOver(), 2);

    viewer.write("go\n");
    QCOMPARE(readExactly(viewer, 3), QByteArray("go\n"));
    // The waiting dials go through at the system's next try.
    QVERIFY(QTest::qWaitFor([&] { return handedOver() == 4; }, 60000));
    server.terminate();
    QVERIFY(server.waitForFinished(5000));
}

void TestQvmacsvr::answersOnceItsScraperTakesConnections_data()
{
    addServingWays();
}

// An answer means that the screen can be served: the server reads every ping
// while its scraper does not take connections yet, but answers none; the last
// one gets its answer once the scraper takes connections on the road served.
void TestQvmacsvr::answersOnceItsScraperTakesConnections()
{
    QFETCH(bool, privateNetwork);
    QTemporaryDir bin;
    QVERIFY(QFile::link(LATESCRAPER, bin.filePath("X0tigervnc")));
    const QString go = bin.filePath("go");
    // Whatever served before has gone with its test.
    QTRY_VERIFY_WITH_TIMEOUT(!unixListenerHere(rfbPath()), 30000);
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", bin.path() + ':' + env.value("PATH"));
    env.insert("LATESCRAPER_GO", go);
    server.setProcessEnvironment(env);
    server.start(kServer, servingWay(privateNetwork));
    QVERIFY(server.waitForStarted());

    // Tied to the control socket, so that a ping waits in the server's queue
    // until the server reads it, and a full queue takes one more only then.
    const int pinger = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    QVERIFY(pinger >= 0);
    const auto closePinger = qScopeGuard([pinger] { ::close(pinger); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QCOMPARE(::bind(pinger, reinterpret_cast<sockaddr *>(&address), sizeof(sa_family_t)), 0); // an address to answer to
    const QByteArray control = QFile::encodeName(controlPath());
    std::strncpy(address.sun_path, control.constData(), sizeof(address.sun_path) - 1);
    QTRY_VERIFY_WITH_TIMEOUT(::connect(pinger, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0, 30000);

    // Pings until the queue is full, then as many again and two more, each
    // once there is room: the server has read two pings at least, and had it
    // answered the first at once, the answer would be here.
    int sent = 0, target = -1;
    while (target < 0 || sent < target) {
        if (::send(pinger, "~PING|", 6, 0) == 6) {
            ++sent;
            continue;
        }
        QVERIFY2(errno == EAGAIN, std::strerror(errno));
        if (target < 0)
            target = 2 * sent + 2;
        pollfd room{pinger, POLLOUT, 0};
        QVERIFY2(::poll(&room, 1, 60000) == 1, "the server reads no ping");
    }
    char answer[16];
    QCOMPARE(::recv(pinger, answer, sizeof(answer), MSG_DONTWAIT), ssize_t(-1));
    QVERIFY(!unixListenerHere(rfbPath()));

    QFile released(go);
    QVERIFY(released.open(QIODevice::WriteOnly));
    released.close();
    pollfd answered{pinger, POLLIN, 0};
    QVERIFY2(::poll(&answered, 1, 60000) == 1, "no answer once the scraper takes connections");
    QCOMPARE(QByteArray(answer, int(::recv(pinger, answer, sizeof(answer), MSG_DONTWAIT))), QByteArray("~PONG|"));
    QVERIFY(unixListenerHere(rfbPath()));
    QCOMPARE(screenProcesses(server.processId()).forwarder != 0, privateNetwork);
}

void TestQvmacsvr::noProcessHoldsAPrivilege_data()
{
    addServingWays();
}

// The server, the forwarder and the scraper hold no capability, in whatever
// namespace they are, and none of them can gain one: the forwarder, first in
// a user namespace, has every capability there until it gives them up.
void TestQvmacsvr::noProcessHoldsAPrivilege()
{
    QFETCH(bool, privateNetwork);
    QProcess server;
    const ScreenProcesses screen = startServing(server, servingWay(privateNetwork));
    QVERIFY(screen.scraper);
    QList<qint64> processes = screen.all();
    processes.prepend(server.processId());
    for (qint64 process : processes) {
        QMap<QByteArray, QByteArray> status;
        for (const QByteArray &line : procField(process, "status").split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0)
                status.insert(line.left(colon), line.mid(colon + 1).trimmed());
        }
        const QByteArray none("0000000000000000");
        const QByteArray comm = procField(process, "comm");
        for (const char *set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
            QVERIFY2(status.value(set) == none, qPrintable(comm + ' ' + set + ' ' + status.value(set)));
        QVERIFY2(status.value("NoNewPrivs") == "1", comm.constData());
        // Only a holder of CAP_SETPCAP could give the bounding set up.
        const bool couldDropBounds = ::geteuid() == 0 || process != server.processId();
        if (couldDropBounds)
            QVERIFY2(status.value("CapBnd") == none, qPrintable(comm + " CapBnd " + status.value("CapBnd")));
    }
    server.terminate();
    QVERIFY(server.waitForFinished(5000));
}

QTEST_GUILESS_MAIN(TestQvmacsvr)
#include "tst_qvmacsvr.moc"
