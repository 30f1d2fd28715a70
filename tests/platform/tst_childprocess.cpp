#include "platform/childprocess.h"
#include "platform/orphanreaper.h"
#include "tests/support/filelock.h"
#include "tests/support/syscallfilter.h"

#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace {

// Processes whose arguments are exactly these, by their /proc entries.
int processesWithArguments(const QByteArrayList &wanted)
{
    int found = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArrayList arguments = file.readAll().split('\0');
        if (!arguments.isEmpty() && arguments.last().isEmpty())
            arguments.removeLast();
        if (arguments.mid(1) == wanted)
            ++found;
    }
    return found;
}

// Whether the process sleeps in the call that /bin/sleep makes to sleep: it
// has done everything it does before, such as opening the files of its own
// start one at a time. Where the system does not tell, it is taken to.
bool inItsSleep(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/syscall").arg(pid));
    const QByteArray line = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (line.isEmpty())
        return true;
    const long call = line.split(' ').value(0).toLong();
#ifdef SYS_nanosleep
    if (call == SYS_nanosleep)
        return true;
#endif
    return call == SYS_clock_nanosleep;
}

// The processes whose parent is this process.
QList<pid_t> childrenOfOurs()
{
    QList<pid_t> children;
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile file(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold anything, even ")".
        const QByteArray stat = file.readAll();
        const QByteArrayList fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self)
            children << pid_t(entry.toInt());
    }
    return children;
}

// An ended child of ours that nobody has reaped yet.
bool unreaped(pid_t pid)
{
    siginfo_t info {};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Not a child of ours, ended or not: reaped.
bool reaped(pid_t pid)
{
    siginfo_t info {};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
}

// Waits, without turning the event loop, until the child has ended.
void waitForEnd(pid_t pid)
{
    siginfo_t info {};
    while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

// The numbers a child wrote to `path`, one a line, once there are `count`.
QList<pid_t> numbersIn(const QString &path, int count)
{
    QList<pid_t> numbers;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return numbers;
    const QByteArray text = file.readAll();
    if (text.count('\n') < count)
        return numbers;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty())
            numbers << pid_t(line.toInt());
    }
    return numbers;
}

} // namespace

class TestChildProcess : public QObject
{
    Q_OBJECT
private slots:
    void runsInItsFolderWithNothingOfOurs_data();
    void runsInItsFolderWithNothingOfOurs();
    void startsAgainOnlyOnceEnded();
    void endIsSeenAtOnce();
    void ownerKilledAtAnyMomentLeavesNothingBehind();
    // Last: they make this process a subreaper.
    void orphansAreReapedBesideTheWatchedChild();
    void childOfAChildProcessIsLeftToIt();
};

void TestChildProcess::runsInItsFolderWithNothingOfOurs_data()
{
    QTest::addColumn<bool>("closeRange");
    QTest::newRow("close_range") << true;
    QTest::newRow("no close_range (kernels before 5.9)") << false;
}

// The child gets its working folder, the null device for its standard
// streams, and none of our descriptors, not even one left open across exec by
// mistake, whatever the kernel offers to close them.
void TestChildProcess::runsInItsFolderWithNothingOfOurs()
{
    QFETCH(bool, closeRange);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int leaked = ::open("/dev/zero", O_RDONLY); // no O_CLOEXEC on purpose
    QVERIFY(leaked >= 0);
    ChildProcess child;
    const QByteArrayList arguments = {"3601." + QByteArray::number(QCoreApplication::applicationPid())};
    // Started from a thread of its own, whose filter the new process takes
    // along. That thread lives until the case ends: the child is sent SIGTERM
    // when the thread that started it ends.
    bool filtered = true, started = false;
    std::promise<void> decided, done;
    std::thread starter([&] {
        if (!closeRange)
            filtered = syscallfilter::fail(SYS_close_range, ENOSYS);
        if (filtered)
            started = child.start(QStringLiteral("/bin/sleep"), {QString::fromLatin1(arguments[0])}, dir.path());
        decided.set_value();
        done.get_future().wait();
    });
    auto end = qScopeGuard([&] {
        done.set_value();
        starter.join();
    });
    decided.get_future().wait();
    ::close(leaked);
    if (!filtered)
        QSKIP("this system allows no seccomp filter");
    QVERIFY(started);
    QVERIFY(child.processId() > 0);
    const QString proc = QStringLiteral("/proc/%1/").arg(child.processId());
    // Until the program has replaced the copy of this process, its descriptors
    // are ours; and once it has, its own start still opens files for a moment.
    QTRY_VERIFY_WITH_TIMEOUT(processesWithArguments(arguments) == 1 && inItsSleep(child.processId()), 60000);

    QCOMPARE(QFileInfo(proc + "cwd").symLinkTarget(), QFileInfo(dir.path()).canonicalFilePath());
    const QStringList descriptors = QDir(proc + "fd").entryList(QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(descriptors, QStringList({"0", "1", "2"}));
    for (const QString &descriptor : descriptors)
        QCOMPARE(QFileInfo(proc + "fd/" + descriptor).symLinkTarget(), QStringLiteral("/dev/null"));
}

void TestChildProcess::startsAgainOnlyOnceEnded()
{
    ChildProcess child;
    QVERIFY(!child.isRunning());
    QVERIFY(child.waitForFinished(0));
    QVERIFY(child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, QString()));
    QVERIFY(child.isRunning());
    QVERIFY(!child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, QString()));
    child.kill();
    QVERIFY(child.waitForFinished(60000));
    QVERIFY(!child.isRunning());

    // A program that cannot be run is a child that ends at once.
    QVERIFY(child.start(QStringLiteral("/nonexistent/program"), {}, QString()));
    QVERIFY(child.waitForFinished(60000));
    QVERIFY(child.start(QStringLiteral("/bin/true"), {}, QStringLiteral("/nonexistent/folder")));
    QVERIFY(child.waitForFinished(60000));
}

// The end of a child reaches the event loop without any polling, however
// the child ended; a child reaped by hand is not reported. The handler may
// start the next child.
void TestChildProcess::endIsSeenAtOnce()
{
    ChildProcess child;
    QVERIFY(!child.watchesEnd());
    QList<pid_t> ended;
    pid_t pid = 0;
    child.setFinishedHandler([&] {
        ended << pid;
        QCOMPARE(child.processId(), 0);
        if (ended.size() == 1) {
            QVERIFY(child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, QString()));
            pid = child.processId();
        }
    });
    QVERIFY(child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, QString()));
    QVERIFY(child.watchesEnd());
    const pid_t first = pid = child.processId();
    QCOMPARE(::kill(first, SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
    QCOMPARE(ended.at(0), first);
    // Reaped: the number is no child of ours any more.
    QCOMPARE(::waitpid(first, nullptr, WNOHANG), pid_t(-1));

    // Started again from the handler; ends by itself.
    QVERIFY(child.watchesEnd());
    const pid_t second = pid;
    QCOMPARE(::kill(second, SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 60000);
    QCOMPARE(ended.at(1), second);
    QVERIFY(!child.watchesEnd());

    // A program that cannot be run ends at once, and is seen to.
    QVERIFY(child.start(QStringLiteral("/nonexistent/program"), {}, QString()));
    pid = child.processId();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 3, 60000);

    // Killed and reaped by hand: nothing to report.
    QVERIFY(child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, QString()));
    child.kill();
    QVERIFY(child.waitForFinished(60000));
    QVERIFY(!child.watchesEnd());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(ended.size(), 3);
}

// The owner is killed while it starts children without pause, so most kills
// land while a child is being made. Afterwards nothing may hold the owner's
// lock (the program's single-instance lock stands for every descriptor it
// has) and none of its children may run on.
//
// What the owner leaves comes to this process, made a subreaper here, and is
// waited for. A look at the process list cannot tell that nothing is left: a
// copy of the owner that the owner's end reaches while it is replacing itself
// by the program has let go of the lock but shows the child's arguments only
// once that is done, for the moment before the signal ends it.
void TestChildProcess::ownerKilledAtAnyMomentLeavesNothingBehind()
{
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    auto noSubreaper = qScopeGuard([] { ::prctl(PR_SET_CHILD_SUBREAPER, 0); });
    QVERIFY(childrenOfOurs().isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lock = dir.filePath("owner.lock");
    // Arguments no other process has, to find the owner's children by.
    const QByteArrayList childArguments = {"3600." + QByteArray::number(QCoreApplication::applicationPid())};
    QRandomGenerator delays(22);

    for (int round = 0; round < 80; ++round) {
        QProcess owner;
        owner.setProcessChannelMode(QProcess::SeparateChannels);
        owner.start(CHILDOWNER, {lock, QStringLiteral("/bin/sleep"), QString::fromLatin1(childArguments[0])});
        QVERIFY(owner.waitForStarted(60000));
        while (!owner.canReadLine())
            QVERIFY2(owner.waitForReadyRead(60000), "the owner never took its lock");
        QCOMPARE(owner.readLine(), QByteArray("ready\n"));
        QThread::usleep(delays.bounded(20000));
        ::kill(pid_t(owner.processId()), SIGKILL);
        QVERIFY(owner.waitForFinished(60000));

        // The owner has been reaped, so all it left is ours by now.
        QList<pid_t> left = childrenOfOurs();
        QDeadlineTimer deadline(60000);
        while (!left.isEmpty() && !deadline.hasExpired()) {
            const pid_t done = ::waitpid(left.first(), nullptr, WNOHANG);
            if (done == left.first() || (done < 0 && errno == ECHILD))
                left.removeFirst();
            else
                QThread::msleep(10);
        }
        QVERIFY2(filelock::isFree(lock), qPrintable(QStringLiteral("round %1: a copy of the owner still holds its lock").arg(round)));
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("round %1: a child outlived its owner").arg(round)));
        QVERIFY2(processesWithArguments(childArguments) == 0,
                 qPrintable(QStringLiteral("round %1: a child outlived its owner").arg(round)));
    }
}

// Where orphans come to this process (here a subreaper, in the program the
// first process of its PID namespace), a child that dies with its own
// children leaves none of them behind as zombies, and its end is still seen.
void TestChildProcess::orphansAreReapedBesideTheWatchedChild()
{
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    OrphanReaper reaper;
    QVERIFY(reaper.isActive());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString numbers = dir.filePath("children");
    ChildProcess child;
    int ended = 0;
    child.setFinishedHandler([&] { ++ended; });
    QVERIFY(child.start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"),
                         QStringLiteral("sleep 3601 & echo $! >\"$1\"; sleep 3601 & echo $! >>\"$1\"; exec sleep 3601"),
                         QStringLiteral("sh"), numbers},
                        QString()));
    QVERIFY(child.watchesEnd());
    const pid_t pid = child.processId();
    QTRY_COMPARE_WITH_TIMEOUT(numbersIn(numbers, 2).size(), 2, 60000);
    const QList<pid_t> orphans = numbersIn(numbers, 2);
    // As when the screen server is killed: its processes die with it.
    for (pid_t process : QList<pid_t>{pid, orphans.at(0), orphans.at(1)})
        QCOMPARE(::kill(process, SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(reaped(orphans.at(0)) && reaped(orphans.at(1)), 60000);
    QVERIFY(reaped(pid));
}

// An ended child that a ChildProcess waits for stays its own: reaped by
// anybody else, its number could go to a new process that the ChildProcess
// then kills. Orphans that ended behind it are reaped once it has been.
void TestChildProcess::childOfAChildProcessIsLeftToIt()
{
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    OrphanReaper reaper;
    QVERIFY(reaper.isActive());
    ChildProcess child;
    int ended = 0;
    child.setFinishedHandler([&] { ++ended; });
    QVERIFY(child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("3602")}, QString()));
    const pid_t pid = child.processId();

    // An orphan, made after it, so that the system lists it behind.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString numbers = dir.filePath("children");
    ChildProcess parent;
    QVERIFY(parent.start(QStringLiteral("/bin/sh"),
                         {QStringLiteral("-c"), QStringLiteral("sleep 3602 & echo $! >\"$1\""), QStringLiteral("sh"), numbers},
                         QString()));
    QTRY_COMPARE_WITH_TIMEOUT(numbersIn(numbers, 1).size(), 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!parent.isRunning(), 60000);
    const pid_t orphan = numbersIn(numbers, 1).at(0);

    // Both end while the event loop stands still: the ChildProcess has not
    // seen its child's end when the reaper looks.
    QCOMPARE(::kill(pid, SIGKILL), 0);
    QCOMPARE(::kill(orphan, SIGKILL), 0);
    waitForEnd(pid);
    waitForEnd(orphan);
    reaper.reap();
    QVERIFY(unreaped(pid));
    QCOMPARE(child.processId(), pid);

    QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 60000);
    QVERIFY(reaped(pid));
    QTRY_VERIFY_WITH_TIMEOUT(reaped(orphan), 60000);
}

QTEST_GUILESS_MAIN(TestChildProcess)
#include "tst_childprocess.moc"
