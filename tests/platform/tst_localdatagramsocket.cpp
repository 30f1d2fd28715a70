#include "platform/localdatagramsocket.h"
#include "tests/support/syscallfilter.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>

namespace {

std::atomic<int> umaskCalls{0};

void countUmaskCall(int)
{
    ++umaskCalls;
}

} // namespace

class TestLocalDatagramSocket : public QObject
{
    Q_OBJECT
private slots:
    void bindLeavesTheUmaskAlone_data();
    void bindLeavesTheUmaskAlone();
};

void TestLocalDatagramSocket::bindLeavesTheUmaskAlone_data()
{
    QTest::addColumn<bool>("socketFile");
    QTest::newRow("socket file") << true;
    QTest::newRow("address of the system's choosing") << false;
}

// The umask belongs to every thread of the program: a bind that changed it,
// even for a moment, would give files other threads make meanwhile the wrong
// mode. Here umask() raises SIGSYS on the binding thread instead of running,
// so even a change undone at once is seen. The socket file is still this
// user's alone, whatever umask the process has.
void TestLocalDatagramSocket::bindLeavesTheUmaskAlone()
{
    QFETCH(bool, socketFile);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = socketFile ? dir.filePath("control") : QString();
    struct sigaction count {};
    count.sa_handler = countUmaskCall;
    struct sigaction before {};
    QCOMPARE(::sigaction(SIGSYS, &count, &before), 0);
    const mode_t processUmask = ::umask(0);
    umaskCalls = 0;

    LocalDatagramSocket socket;
    bool filtered = false, bound = false;
    std::thread([&] {
        filtered = syscallfilter::trap(SYS_umask);
        if (filtered)
            bound = socket.bind(path);
    }).join();
    ::umask(processUmask);
    ::sigaction(SIGSYS, &before, nullptr);
    if (!filtered)
        QSKIP("this system allows no seccomp filter");
    QVERIFY2(bound, qPrintable(socket.errorString()));
    QCOMPARE(umaskCalls.load(), 0);

    if (!socketFile)
        return;
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    // Bound where it was asked to be: a datagram reaches it.
    LocalDatagramSocket sender;
    QVERIFY(sender.bind());
    QVERIFY(sender.sendTo("~PING|", path));
    QVERIFY(QTest::qWaitFor([&] { return socket.hasPendingDatagrams(); }, 5000));
    QCOMPARE(socket.receive().data, QByteArray("~PING|"));
}

QTEST_GUILESS_MAIN(TestLocalDatagramSocket)
#include "tst_localdatagramsocket.moc"
