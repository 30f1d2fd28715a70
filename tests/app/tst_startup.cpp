#include "core/netpack.h"
#include "tests/support/filelock.h"
#include "tests/support/hostilefiles.h"
#include "tests/support/runtimesandbox.h"

#include <QScopeGuard>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr qint64 LogLimit = 10485760;

// The state letter of a process ('T' while stopped), or 0.
char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(") ");
    return end < 0 || end + 2 >= line.size() ? 0 : line.at(end + 2);
}

bool ip(const QStringList &arguments)
{
    const QString tool = QStandardPaths::findExecutable(
        QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
                               QStringLiteral("/bin")});
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(tool, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A link of this test's own network namespace (a veth pair whose other end
// stays here too), so that the program has a broadcast address to say
// goodbye to; everything it sends there to the LAN port is caught.
class CaughtLink
{
public:
    static constexpr const char *kName = "qvcaught0";
    static constexpr const char *kPeer = "qvcaught1";

    CaughtLink()
    {
        if (!ip({"link", "add", kName, "type", "veth", "peer", "name", kPeer}))
            return;
        m_added = true;
        if (!ip({"addr", "add", "10.231.99.1/24", "brd", "+", "dev", kName}) || !ip({"link", "set", kPeer, "up"})
            || !ip({"link", "set", kName, "up"}))
            return;
        m_fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_ALL);
        address.sll_ifindex = int(::if_nametoindex(kName));
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CaughtLink()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_added)
            ip({"link", "del", kName});
    }
    bool isValid() const { return m_fd >= 0; }

    // Waits up to timeoutMs for a broadcast record of this kind from the
    // device uid; records of other kinds are passed by.
    bool waitForBroadcast(const QUuid &uid, int kind, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            QByteArray datagram;
            while (nextDatagram(&datagram)) {
                NPBroadcast pack;
                if (decodeNetPack(datagram, &pack) && pack.header.senderUid == uid && pack.broadcastKind == kind)
                    return true;
            }
            if (deadline.hasExpired())
                return false;
            pollfd readable{m_fd, POLLIN, 0};
            ::poll(&readable, 1, int(qBound<qint64>(1, deadline.remainingTime(), 1000)));
        }
    }

private:
    // The payload of the next UDP datagram to the LAN port caught.
    bool nextDatagram(QByteArray *payload)
    {
        unsigned char packet[65536];
        for (;;) {
            const ssize_t got = ::recv(m_fd, packet, sizeof(packet), 0);
            if (got < 0)
                return false;
            if (got < 20 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_UDP)
                continue;
            const int header = (packet[0] & 0x0f) * 4;
            if (got < header + 8 || ((packet[header + 2] << 8) | packet[header + 3]) != 14130)
                continue;
            *payload = QByteArray(reinterpret_cast<const char *>(packet + header + 8), int(got) - header - 8);
            return true;
        }
    }

    bool m_added = false;
    int m_fd = -1;
};

} // namespace

// Each case gets its own copy of the application directory, its own data
// folder, TMPDIR and runtime folder (where the instance lock lives), so cases
// never see each other's processes.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstStartIdentityAndSecondInstance();
    void logFileTrimmed_data();
    void logFileTrimmed();
    void takesOverAfterCrash();
    void secondInstanceFoundWhenOthersTookTheTempNames();
    void dataFolderFollowsOemName_data();
    void dataFolderFollowsOemName();
    void startsPastHostileFiles_data();
    void startsPastHostileFiles();
    void endsOnTerminationSignal_data();
    void endsOnTerminationSignal();
    void endsWhenItsDisplayGoes_data();
    void endsWhenItsDisplayGoes();

private:
    QProcess *start(const QString &workingDir = QString());
    // The screen server, played: it notes its start, and on SIGTERM whether
    // the program that started it was still there. It never answers a ping.
    bool playScreenServer() const;
    // The lines of a file in the application folder.
    QStringList fileLines(const char *name) const;
    QString configPath(const QString &appName = QStringLiteral("Quorvel")) const;
    // Deep inside the sandbox, so that a name that climbs out of the data
    // folder still lands in the sandbox.
    QString dataHome() const { return sandbox->filePath("deep/deeper/deepest/data"); }
    QString runtimeDir() const { return sandbox->filePath("runtime"); }
    // Where the instance lock lives.
    QString lockPath() const;
    bool waitForId(const QString &path) const;
    QString storedId(const QString &path) const;

    std::unique_ptr<QTemporaryDir> sandbox;
    // Starts without XDG_RUNTIME_DIR, with a cache folder in the sandbox.
    bool noRuntimeDir = false;
    QString appDir;
    // Where the program runs: the offscreen platform unless a display is named.
    QString displayName;
    // QUORVEL_FORCED_END_AFTER_MS for the program, when not negative.
    int forcedEndAfter = -1;
    std::vector<std::unique_ptr<QProcess>> processes;
};

void TestStartup::init()
{
    sandbox = std::make_unique<QTemporaryDir>();
    QVERIFY(sandbox->isValid());
    noRuntimeDir = false;
    displayName.clear();
    forcedEndAfter = -1;
    appDir = sandbox->filePath("app");
    QVERIFY(QDir().mkpath(appDir));
    QVERIFY(QDir().mkpath(sandbox->filePath("tmp")));
    QVERIFY(QDir().mkpath(runtimeDir()));
    QVERIFY(QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::copy(QUORVEL_APP_DIR "/quorvel", appDir + "/quorvel"));
    QVERIFY(QFile::copy(QUORVEL_APP_DIR "/oemConfig_osx.ini", appDir + "/oemConfig_osx.ini"));
}

void TestStartup::cleanup()
{
    for (auto &p : processes) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            QVERIFY(p->waitForFinished(60000));
        }
    }
    processes.clear();
    // However it ended, nothing the program started may hold its lock on.
    QTRY_VERIFY2_WITH_TIMEOUT(filelock::isFree(lockPath()), "the instance lock is held after the program ended", 60000);
    sandbox.reset();
}

QProcess *TestStartup::start(const QString &workingDir)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (displayName.isEmpty()) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", displayName);
    }
    if (forcedEndAfter >= 0)
        env.insert("QUORVEL_FORCED_END_AFTER_MS", QString::number(forcedEndAfter));
    env.insert("XDG_DATA_HOME", dataHome());
    env.insert("HOME", sandbox->filePath("home"));
    env.insert("TMPDIR", sandbox->filePath("tmp"));
    env.insert("XDG_RUNTIME_DIR", runtimeDir());
    if (noRuntimeDir) {
        env.remove("XDG_RUNTIME_DIR");
        env.insert("XDG_CACHE_HOME", sandbox->filePath("cache"));
    }
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(workingDir.isEmpty() ? sandbox->path() : workingDir);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(appDir + "/quorvel", QStringList());
    processes.push_back(std::move(p));
    return processes.back().get();
}

bool TestStartup::playScreenServer() const
{
    QFile server(appDir + "/qvmacsvr");
    if (!server.open(QIODevice::WriteOnly))
        return false;
    server.write("#!/bin/sh\n"
                 "dir=$(dirname \"$0\")\n"
                 "owner=$PPID\n"
                 "trap 'set -- $(cat /proc/$$/stat); "
                 "[ \"$4\" = \"$owner\" ] && echo stopped >> \"$dir/server-ended\" "
                 "|| echo orphaned >> \"$dir/server-ended\"; exit 0' TERM\n"
                 "echo $$ >> \"$dir/server-started\"\n"
                 "while :; do sleep 1 & wait $!; done\n");
    server.close();
    return server.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList TestStartup::fileLines(const char *name) const
{
    QFile file(appDir + "/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
}

QString TestStartup::lockPath() const
{
    const QString folder = noRuntimeDir ? sandbox->filePath("cache/quorvel-run-" + QSysInfo::machineHostName())
                                        : runtimeDir() + "/quorvel";
    return folder + QStringLiteral("/quorvel-%1.lock").arg(::getuid());
}

QString TestStartup::configPath(const QString &appName) const
{
    return dataHome() + "/varnholt/" + appName + "/config.ini";
}

QString TestStartup::storedId(const QString &path) const
{
    // Only once the program has put a regular file there: a FIFO would block us.
    if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink() || QFileInfo(path).size() > (1 << 20))
        return QString();
    return QSettings(path, QSettings::IniFormat).value("default/guid").toString();
}

// The id is written while the program builds its local record, after the
// single-instance check and the log trim: once it is there, start-up is done.
bool TestStartup::waitForId(const QString &path) const
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (!storedId(path).isEmpty())
            return true;
        QTest::qWait(20);
    }
    return false;
}

void TestStartup::firstStartIdentityAndSecondInstance()
{
    QProcess *first = start("/");
    QVERIFY(first->waitForStarted());
    QVERIFY(waitForId(configPath()));

    QVERIFY(!QUuid(storedId(configPath())).isNull());
    // The id is flushed at once; the other keys follow with the next settings flush.
    const auto value = [this](const char *key) {
        return QSettings(configPath(), QSettings::IniFormat).value(key).toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(value("autorun"), QStringLiteral("true"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(value("appleairplay"), QStringLiteral("true"), 10000);

    // Started from "/", it works in its own folder.
    const QString cwd = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(first->processId())).symLinkTarget();
    QCOMPARE(cwd, QFileInfo(appDir).canonicalFilePath());

    QProcess *second = start();
    QVERIFY(second->waitForFinished(6000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QTest::qWait(200);
    QCOMPARE(first->state(), QProcess::Running);

    const QString id = storedId(configPath());
    first->terminate();
    QVERIFY(first->waitForFinished(5000));

    // The id survives a restart.
    QSettings(configPath(), QSettings::IniFormat).remove("autorun");
    QProcess *again = start();
    QVERIFY(again->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QSettings(configPath(), QSettings::IniFormat).contains("autorun"), 10000);
    QCOMPARE(storedId(configPath()), id);
}

void TestStartup::logFileTrimmed_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("log2file");
    QTest::addColumn<bool>("kept");
    QTest::newRow("at the limit") << LogLimit << QString() << true;
    QTest::newRow("one byte over") << LogLimit + 1 << QString() << false;
    QTest::newRow("over, switch on") << LogLimit + 1 << "true" << false;
    QTest::newRow("over, switch off") << 2 * LogLimit << "false" << true;
    QTest::newRow("small") << qint64(10) << QString() << true;
}

void TestStartup::logFileTrimmed()
{
    QFETCH(qint64, size);
    QFETCH(QString, log2file);
    QFETCH(bool, kept);

    QFile log(appDir + "/log.txt");
    QVERIFY(log.open(QIODevice::WriteOnly));
    QVERIFY(log.resize(size));
    log.close();
    if (!log2file.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(configPath()).path()));
        QSettings(configPath(), QSettings::IniFormat).setValue("debug/log2file", log2file);
    }

    QProcess *p = start();
    QVERIFY(p->waitForStarted());
    QVERIFY(waitForId(configPath()));
    QCOMPARE(QFile::exists(log.fileName()), kept);
    if (kept)
        QCOMPARE(QFileInfo(log.fileName()).size(), size);
}

void TestStartup::takesOverAfterCrash()
{
    QProcess *crashed = start();
    QVERIFY(crashed->waitForStarted());
    QVERIFY(waitForId(configPath()));
    crashed->kill();
    QVERIFY(crashed->waitForFinished(5000));

    // The lock and socket left behind do not keep the next start from running.
    QVERIFY(QFile::remove(configPath()));
    QProcess *next = start();
    QVERIFY(next->waitForStarted());
    QVERIFY(waitForId(configPath()));
    QCOMPARE(next->state(), QProcess::Running);

    QProcess *second = start();
    QVERIFY(second->waitForFinished(6000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(next->state(), QProcess::Running);
}

// Another local user made every name the program could use in the shared
// temp folder: the program still runs once, in a folder of this user's own.
void TestStartup::secondInstanceFoundWhenOthersTookTheTempNames()
{
    if (::geteuid() != 0)
        QSKIP("needs root to make files of another user");
    noRuntimeDir = true;
    for (int n = 0; n < 8; ++n) {
        const QString name = sandbox->filePath(QStringLiteral("tmp/quorvel-%1").arg(::geteuid()));
        QVERIFY(RuntimeSandbox::takeAsAnother(n == 0 ? name : name + '-' + QString::number(n)));
    }
    QProcess *first = start();
    QVERIFY(first->waitForStarted());
    QVERIFY(waitForId(configPath()));

    QProcess *second = start();
    QVERIFY(second->waitForFinished(6000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(!filelock::isFree(lockPath()));
}

void TestStartup::dataFolderFollowsOemName_data()
{
    QTest::addColumn<QString>("oemName");
    QTest::addColumn<QString>("folder");
    QTest::newRow("branded") << "Brand" << "Brand";
    // The name is shown as it is, but paths never leave the data folder.
    QTest::newRow("parent folders") << "../../../../escaped" << "___.._.._.._escaped";
    QTest::newRow("nested") << "Brand/Sub" << "Brand_Sub";
    QTest::newRow("dot dot") << ".." << "__";
    // An empty name falls back to the executable's name.
    QTest::newRow("empty") << QString() << "quorvel";
}

void TestStartup::dataFolderFollowsOemName()
{
    QFETCH(QString, oemName);
    QFETCH(QString, folder);
    QFile oem(appDir + "/oemConfig_osx.ini");
    QVERIFY(oem.open(QIODevice::WriteOnly | QIODevice::Truncate));
    oem.write("[General]\nAppName=" + oemName.toUtf8() + "\n");
    oem.close();

    QProcess *p = start();
    QVERIFY(p->waitForStarted());
    QVERIFY(waitForId(configPath(folder)));
    // The one settings file outside the program's folder is that one.
    QStringList settingsFiles;
    QDirIterator it(sandbox->path(), {"config.ini"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        settingsFiles << it.next();
    QCOMPARE(settingsFiles, QStringList{configPath(folder)});
    QCOMPARE(QDir(dataHome() + "/varnholt").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{folder});
}

void TestStartup::startsPastHostileFiles_data()
{
    hostilefiles::addRows();
}

// The same thing in place of the user settings, the UI start settings, the OEM
// file and the statistics file: the window comes up on the defaults.
void TestStartup::startsPastHostileFiles()
{
    QFETCH(hostilefiles::Kind, kind);
    hostilefiles::HangGuard guard(QTest::currentDataTag(), std::chrono::seconds(60));
    const QStringList setAside{configPath(), appDir + "/config.ini", sandbox->filePath("home/.uuid/Quorvel_mac.xml")};
    QVERIFY(QFile::remove(appDir + "/oemConfig_osx.ini"));
    for (const QString &path : setAside + QStringList{appDir + "/oemConfig_osx.ini"})
        QVERIFY(hostilefiles::make(path, kind));

    QProcess *p = start();
    QVERIFY(p->waitForStarted());
    QVERIFY(waitForId(configPath()));
    for (const QString &path : setAside) {
        QTRY_VERIFY2_WITH_TIMEOUT(hostilefiles::isKind(path + ".bad", kind), qPrintable(path), 10000);
        // The settings and the statistics are written afresh at once; the UI
        // start settings only when the program ends.
        if (path != appDir + "/config.ini")
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink(), 10000);
    }
    QCOMPARE(p->state(), QProcess::Running);
    QVERIFY(hostilefiles::isKind(appDir + "/oemConfig_osx.ini", kind));
}

void TestStartup::endsOnTerminationSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("second"); // sent once it is ending, if any
    // The interval after which a second signal ends it at once (-1: never).
    QTest::addColumn<int>("forcedEndAfterMs");
    QTest::newRow("SIGTERM (logout, shutdown)") << int(SIGTERM) << 0 << -1;
    QTest::newRow("SIGINT") << int(SIGINT) << 0 << -1;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 0 << -1;
    QTest::newRow("SIGTERM, then SIGINT while ending") << int(SIGTERM) << int(SIGINT) << -1;
    QTest::newRow("SIGTERM, then SIGINT past the interval") << int(SIGTERM) << int(SIGINT) << 0;
    QTest::newRow("SIGHUP, then SIGTERM past the interval") << int(SIGHUP) << int(SIGTERM) << 0;
}

// The program ends on the signal as its own quit does: it stops its screen
// server while it still runs, says goodbye to the LAN, and exits with 0.
// Killed by the signal, it would leave its server to the system (which ends
// it once its owner is gone) and say nothing.
void TestStartup::endsOnTerminationSignal()
{
    QFETCH(int, signal);
    QFETCH(int, second);
    QFETCH(int, forcedEndAfterMs);
    forcedEndAfter = forcedEndAfterMs;
    // Only in a network namespace of the test's own may it add a link.
    if (::geteuid() != 0 || qEnvironmentVariableIsEmpty("QUORVEL_TEST_OWN_NETNS"))
        QSKIP("needs root in a network namespace of the test's own (scripts/test-env.sh)");
    CaughtLink link;
    QVERIFY(link.isValid());
    QVERIFY(playScreenServer());
    const auto lines = [this](const char *name) { return fileLines(name); };

    QProcess *p = start();
    QVERIFY(p->waitForStarted());
    QVERIFY(waitForId(configPath()));
    const QUuid id(storedId(configPath()));
    // Running its loop: a heartbeat on the link, and the server started.
    QVERIFY(link.waitForBroadcast(id, BroadcastHeartbeat, 60000));
    QTRY_VERIFY_WITH_TIMEOUT(!lines("server-started").isEmpty(), 60000);

    const pid_t pid = pid_t(p->processId());
    const bool forced = second && forcedEndAfterMs >= 0;
    if (forced) {
        // Both come while it is held, so it is still there for the second,
        // however fast it would end: the one it takes first (two threads may
        // take them at once) starts its end, the other ends it at once.
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        QTRY_COMPARE_WITH_TIMEOUT(processState(pid), 'T', 60000);
        QCOMPARE(::kill(pid, signal), 0);
        QCOMPARE(::kill(pid, second), 0);
        QCOMPARE(::kill(pid, SIGCONT), 0);
    } else {
        QCOMPARE(::kill(pid, signal), 0);
    }
    if (second && !forced) {
        // It has told its server to stop; it may have ended since (until
        // reaped, the number stays its own).
        QTRY_VERIFY_WITH_TIMEOUT(!lines("server-ended").isEmpty(), 60000);
        if (p->state() != QProcess::NotRunning)
            QCOMPARE(::kill(pid, second), 0);
    }
    QVERIFY(p->state() == QProcess::NotRunning || p->waitForFinished(60000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    if (forced)
        QVERIFY2(p->exitCode() == 128 + signal || p->exitCode() == 128 + second,
                 qPrintable(QString::number(p->exitCode())));
    else
        QCOMPARE(p->exitCode(), 0);
    // Its server does not outlive it.
    QTRY_COMPARE_WITH_TIMEOUT(lines("server-ended").size(), lines("server-started").size(), 60000);
    if (forced)
        return;
    QVERIFY(link.waitForBroadcast(id, BroadcastGone, 0));
    // Every server it started ended while it ran.
    QCOMPARE(lines("server-ended").filter(QStringLiteral("orphaned")), QStringList());
}

void TestStartup::endsWhenItsDisplayGoes_data()
{
    QTest::addColumn<bool>("withSignal");
    QTest::newRow("the display alone") << false;
    // A logout may end both at once.
    QTest::newRow("the display and SIGTERM together") << true;
}

// Qt's X11 platform ends the process from inside the loop once its display is
// gone. The program still ends as its own quit does: its screen server
// stopped while it ran, a goodbye to the LAN, and no crash.
void TestStartup::endsWhenItsDisplayGoes()
{
    QFETCH(bool, withSignal);
    if (::geteuid() != 0 || qEnvironmentVariableIsEmpty("QUORVEL_TEST_OWN_NETNS"))
        QSKIP("needs root in a network namespace of the test's own (scripts/test-env.sh)");
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("needs Xvfb");
    CaughtLink link;
    QVERIFY(link.isValid());
    QVERIFY(playScreenServer());

    // Xvfb picks a free display and writes its number once it serves it.
    QProcess display;
    display.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
    QVERIFY(display.waitForStarted());
    const auto endDisplay = qScopeGuard([&display] {
        display.kill();
        display.waitForFinished(60000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(display.canReadLine() || display.state() == QProcess::NotRunning, 60000);
    const QByteArray number = display.readLine().trimmed();
    QVERIFY(!number.isEmpty());
    displayName = ':' + QString::fromLatin1(number);

    QProcess *p = start();
    QVERIFY(p->waitForStarted());
    QVERIFY(waitForId(configPath()));
    const QUuid id(storedId(configPath()));
    QVERIFY(link.waitForBroadcast(id, BroadcastHeartbeat, 60000));
    QTRY_VERIFY_WITH_TIMEOUT(!fileLines("server-started").isEmpty(), 60000);

    display.terminate();
    if (withSignal)
        QCOMPARE(::kill(pid_t(p->processId()), SIGTERM), 0);
    QVERIFY(p->waitForFinished(60000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QVERIFY2(p->exitCode() == 0 || p->exitCode() == 1, qPrintable(QString::number(p->exitCode())));
    QVERIFY(link.waitForBroadcast(id, BroadcastGone, 0));
    QTRY_COMPARE_WITH_TIMEOUT(fileLines("server-ended").size(), fileLines("server-started").size(), 60000);
    QCOMPARE(fileLines("server-ended").filter(QStringLiteral("orphaned")), QStringList());
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
