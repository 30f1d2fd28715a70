#include "tests/support/filelock.h"
#include "tests/support/hostilefiles.h"
#include "tests/support/runtimesandbox.h"

#include <QtTest>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {
constexpr qint64 LogLimit = 10485760;
}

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

private:
    QProcess *start(const QString &workingDir = QString());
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
    std::vector<std::unique_ptr<QProcess>> processes;
};

void TestStartup::init()
{
    sandbox = std::make_unique<QTemporaryDir>();
    QVERIFY(sandbox->isValid());
    noRuntimeDir = false;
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
    env.insert("QT_QPA_PLATFORM", "offscreen");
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

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
