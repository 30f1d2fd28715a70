#include "platform/singleinstance.h"
#include "platform/runtimefolder.h"
#include "tests/support/runtimesandbox.h"

#include <QLocalServer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void secondFindsFirstAndDelivers();
    void keyFreedWhenFirstEnds();
    void keysAreSeparate();
    void oversizedMessageDropped();
    void leftBehindLockIsNoObstacle();
    void heldLockNotTakenOver();
    void startsAtOnceExactlyOneRuns();
    void othersCannotKeepUsOut_data();
    void othersCannotKeepUsOut();
    void folderChosenOnceForTheProcess();
};

namespace {
QString lockPath(const QString &key)
{
    return QDir(QString::fromStdString(RuntimeFolder::path())).filePath(key + QStringLiteral(".lock"));
}

ino_t inode(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
} // namespace

void TestSingleInstance::secondFindsFirstAndDelivers()
{
    SingleInstance first(QStringLiteral("tst-a"));
    QVERIFY(!first.isRunning());
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    SingleInstance second(QStringLiteral("tst-a"));
    QVERIFY(second.isRunning());
    QVERIFY(second.sendMessage(QStringLiteral("raise_window_noop"), 5000));
    QVERIFY(received.wait(5000));
    QCOMPARE(received.first().first().toString(), QStringLiteral("raise_window_noop"));

    // The first never sends to itself.
    QVERIFY(!first.sendMessage(QStringLiteral("x"), 100));
}

void TestSingleInstance::keyFreedWhenFirstEnds()
{
    {
        SingleInstance first(QStringLiteral("tst-b"));
        QVERIFY(!first.isRunning());
    }
    SingleInstance next(QStringLiteral("tst-b"));
    QVERIFY(!next.isRunning());
    SingleInstance another(QStringLiteral("tst-b"));
    QVERIFY(another.isRunning());
}

void TestSingleInstance::keysAreSeparate()
{
    SingleInstance a(QStringLiteral("tst-c"));
    SingleInstance b(QStringLiteral("tst-d"));
    QVERIFY(!a.isRunning());
    QVERIFY(!b.isRunning());
    QVERIFY(SingleInstance::defaultKey("quorvel").startsWith("quorvel-"));
}

void TestSingleInstance::oversizedMessageDropped()
{
    SingleInstance first(QStringLiteral("tst-e"));
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    SingleInstance second(QStringLiteral("tst-e"));
    second.sendMessage(QString(100000, QLatin1Char('x')), 2000);
    QVERIFY(second.sendMessage(QStringLiteral("after"), 2000));
    QVERIFY(received.wait(5000));
    QTest::qWait(50);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().first().toString(), QStringLiteral("after"));
}

void TestSingleInstance::leftBehindLockIsNoObstacle()
{
    // What a crashed instance leaves: its lock file, naming a live process of
    // the same name where process ids repeat (here: ourselves). Only a holder
    // keeps a start out, so the next start runs at once, in the same file.
    const QString path = lockPath(QStringLiteral("tst-f"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(QCoreApplication::applicationPid()) + "\ntst_singleinstance\nhost\n");
    }
    const ino_t before = inode(path);

    SingleInstance next(QStringLiteral("tst-f"));
    QVERIFY(!next.isRunning());
    QCOMPARE(inode(path), before);

    QSignalSpy received(&next, &SingleInstance::messageReceived);
    SingleInstance third(QStringLiteral("tst-f"));
    QVERIFY(third.isRunning());
    QVERIFY(!third.takeOverStaleLock());
    QVERIFY(third.sendMessage(QStringLiteral("raise_window_noop"), 5000));
    QVERIFY(received.wait(5000));
}

void TestSingleInstance::heldLockNotTakenOver()
{
    // A holder that has the lock but does not listen (yet) keeps its place;
    // once it has ended, the next try takes over.
    const QString path = lockPath(QStringLiteral("tst-g"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    SingleInstance second(QStringLiteral("tst-g"));
    QVERIFY(second.isRunning());
    QVERIFY(!second.sendMessage(QStringLiteral("raise_window_noop"), 500));
    QVERIFY(!second.takeOverStaleLock());
    QVERIFY(second.isRunning());

    ::close(holder);
    QVERIFY(second.takeOverStaleLock());
    QVERIFY(!second.isRunning());
    QSignalSpy received(&second, &SingleInstance::messageReceived);
    SingleInstance third(QStringLiteral("tst-g"));
    QVERIFY(third.isRunning());
    QVERIFY(third.sendMessage(QStringLiteral("raise_window_noop"), 5000));
    QVERIFY(received.wait(5000));
}

void TestSingleInstance::startsAtOnceExactlyOneRuns()
{
    // Starts that all find the lock file a crashed instance left and all try
    // to take over, at the same moment: one runs, every other one sees it,
    // and the lock file is never replaced under anyone.
    constexpr int Starts = 8;
    constexpr int Rounds = 30;
    const QString key = QStringLiteral("tst-h");
    const QString path = lockPath(key);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(QCoreApplication::applicationPid()) + "\ntst_singleinstance\nhost\n");
    }
    const ino_t before = inode(path);
    for (int round = 0; round < Rounds; ++round) {
        std::atomic<int> ready{0}, decided{0}, running{0};
        std::vector<std::unique_ptr<QThread>> starts;
        for (int i = 0; i < Starts; ++i) {
            starts.emplace_back(QThread::create([&] {
                ++ready;
                while (ready.load() < Starts)
                    std::this_thread::yield();
                SingleInstance start(key);
                if (!start.isRunning() || start.takeOverStaleLock())
                    ++running;
                // Everyone decides while everyone else still lives.
                ++decided;
                while (decided.load() < Starts)
                    std::this_thread::yield();
            }));
            starts.back()->start();
        }
        for (auto &start : starts)
            QVERIFY(start->wait());
        QCOMPARE(running.load(), 1);
        QCOMPARE(inode(path), before);
    }
}

void TestSingleInstance::othersCannotKeepUsOut_data()
{
    QTest::addColumn<QString>("squat");
    // Where the start settles, relative to the test's folder; every process
    // of this user goes through the same names in the same order.
    QTest::addColumn<QString>("used");
    const QString uid = QString::number(::geteuid());
    const QString temp0 = "tmp/quorvel-" + uid, temp1 = temp0 + "-1";
    const QString host = QSysInfo::machineHostName();
    QTest::newRow("lock and socket in the shared temp folder") << "temp" << temp0;
    QTest::newRow("runtime folder of another user") << "runtime of another" << temp0;
    QTest::newRow("runtime folder open to others") << "runtime open" << temp0;
    QTest::newRow("fallback folder taken by another user") << "fallback taken" << temp1;
    QTest::newRow("fallback folder is a link") << "fallback link" << temp1;
    QTest::newRow("all eight names in the temp folder taken") << "all temp names" << "cache/quorvel-run-" + host;
    QTest::newRow("temp names and the cache folder's taken")
        << "all temp names and cache" << "home/.quorvel-run-" + host;
}

void TestSingleInstance::othersCannotKeepUsOut()
{
    // Another local user (uid 65534) was first to create the names a start
    // could use. This user's program still runs once, reachable by its own
    // second start, and nothing of the other user's is touched.
    if (::geteuid() != 0)
        QSKIP("needs root to make files of another user");
    QFETCH(QString, squat);
    QFETCH(QString, used);
    const uid_t nobody = 65534;
    const RuntimeSandbox sandbox;
    QVERIFY(sandbox.isValid());
    const QDir temp(sandbox.filePath("tmp"));
    const QString key = QStringLiteral("quorvel-%1").arg(::geteuid());
    const QString fallback = sandbox.tempName(0);
    const auto chownAll = [&](const QString &path) {
        return ::lchown(QFile::encodeName(path).constData(), nobody, nobody) == 0;
    };

    // What the other user made, and must find as it was.
    QStringList theirs;
    std::unique_ptr<QLocalServer> squatter;
    if (squat == "temp") {
        // A lock as a live instance writes it, and a socket that answers.
        const QString lock = temp.filePath(key + ".lock");
        {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::number(QCoreApplication::applicationPid()) + "\n"
                       + QCoreApplication::applicationName().toUtf8() + "\n" + QSysInfo::machineHostName().toUtf8()
                       + "\n");
        }
        squatter = std::make_unique<QLocalServer>();
        squatter->setSocketOptions(QLocalServer::WorldAccessOption);
        QVERIFY(squatter->listen(temp.filePath(key + ".sock")));
        theirs << lock << temp.filePath(key + ".sock");
    } else if (squat == "runtime of another" || squat == "runtime open") {
        const QString runtime = temp.filePath("runtime");
        QVERIFY(QDir().mkpath(runtime + "/quorvel"));
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), squat == "runtime open" ? 0777 : 0700) == 0);
        QVERIFY(::chmod(QFile::encodeName(runtime + "/quorvel").constData(), 0777) == 0);
        if (squat == "runtime of another")
            QVERIFY(chownAll(runtime));
        QVERIFY(chownAll(runtime + "/quorvel"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        theirs << runtime + "/quorvel";
    } else if (squat == "fallback taken") {
        QVERIFY(QDir().mkpath(fallback));
        QVERIFY(::chmod(QFile::encodeName(fallback).constData(), 0777) == 0);
        QVERIFY(chownAll(fallback));
        theirs << fallback;
    } else if (squat == "fallback link") {
        QVERIFY(QDir().mkpath(temp.filePath("elsewhere")));
        QVERIFY(::chmod(QFile::encodeName(temp.filePath("elsewhere")).constData(), 0700) == 0);
        QVERIFY(QFile::link(temp.filePath("elsewhere"), fallback));
        QVERIFY(chownAll(fallback));
        theirs << fallback << temp.filePath("elsewhere");
    } else if (squat.startsWith("all temp names")) {
        for (int n = 0; n < 8; ++n)
            theirs << sandbox.tempName(n);
        if (squat.endsWith("cache"))
            theirs << sandbox.filePath("cache/quorvel-run-" + QSysInfo::machineHostName());
        for (const QString &name : theirs)
            QVERIFY(RuntimeSandbox::takeAsAnother(name));
    }
    for (const QString &path : theirs)
        QVERIFY2(QFileInfo(path).exists(), qPrintable(path));
    const auto entriesOf = [](const QString &path) {
        return QDir(path).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    QList<QStringList> before;
    for (const QString &path : theirs)
        before << entriesOf(path);

    // The folder used is this user's alone.
    const QString folder = QString::fromStdString(RuntimeFolder::path());
    QCOMPARE(folder, sandbox.filePath(used));
    struct stat st {};
    QVERIFY(::lstat(QFile::encodeName(folder).constData(), &st) == 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(st.st_mode & 077, mode_t(0));

    SingleInstance first(key);
    QVERIFY(!first.isRunning());
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    SingleInstance second(key);
    QVERIFY(second.isRunning());
    QVERIFY(second.sendMessage(QStringLiteral("raise_window_noop"), 5000));
    QVERIFY(received.wait(5000));

    for (int i = 0; i < theirs.size(); ++i) {
        QVERIFY2(QFileInfo(theirs.at(i)).exists(), qPrintable(theirs.at(i)));
        QCOMPARE(entriesOf(theirs.at(i)), before.at(i));
    }
    if (squatter) {
        // Nothing of ours reached the other user's socket.
        QVERIFY(!squatter->hasPendingConnections());
    }
}

// A name another user held when the program started may be free by the time a
// later part looks: every part still uses the folder chosen at the start, and
// so the second start still finds the first. Should that folder vanish, it is
// made again under its name; should another user hold that name by then, no
// folder is used at all.
void TestSingleInstance::folderChosenOnceForTheProcess()
{
    if (::geteuid() != 0)
        QSKIP("needs root to make files of another user");
    const RuntimeSandbox sandbox;
    QVERIFY(sandbox.isValid());
    const QString theirs = sandbox.tempName(0);
    const QString ours = sandbox.tempName(1);
    QVERIFY(RuntimeSandbox::takeAsAnother(theirs));

    const QString key = QStringLiteral("quorvel-%1").arg(::geteuid());
    SingleInstance first(key);
    QVERIFY(!first.isRunning());
    QCOMPARE(QString::fromStdString(RuntimeFolder::path()), ours);

    QVERIFY(QDir(theirs).removeRecursively());
    QCOMPARE(QString::fromStdString(RuntimeFolder::path()), ours);
    SingleInstance second(key);
    QVERIFY(second.isRunning());

    QVERIFY(QDir(ours).removeRecursively());
    QCOMPARE(QString::fromStdString(RuntimeFolder::file("x")), ours + "/x");
    struct stat st {};
    QVERIFY(::lstat(QFile::encodeName(ours).constData(), &st) == 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_mode & 0777, mode_t(0700));

    QVERIFY(QDir(ours).removeRecursively());
    QVERIFY(RuntimeSandbox::takeAsAnother(ours));
    QCOMPARE(RuntimeFolder::path(), std::string());
    QCOMPARE(RuntimeFolder::file("x"), std::string());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
