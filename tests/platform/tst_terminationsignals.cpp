#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// A process that exists and has not ended (a zombie has).
bool processRuns(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(") ");
    return end >= 0 && end + 2 < line.size() && line.at(end + 2) != 'Z';
}

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT
private slots:
    void secondSignal_data();
    void secondSignal();
};

void TestTerminationSignals::secondSignal_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("forcedEndAfterMs");
    QTest::addColumn<bool>("forced");
    // The interval is either over by the time the second comes, or out of reach.
    QTest::newRow("SIGTERM, then SIGINT past the interval") << int(SIGTERM) << int(SIGINT) << 0 << true;
    QTest::newRow("SIGINT twice past the interval") << int(SIGINT) << int(SIGINT) << 0 << true;
    QTest::newRow("SIGHUP, then SIGTERM past the interval") << int(SIGHUP) << int(SIGTERM) << 0 << true;
    QTest::newRow("SIGTERM, then SIGINT within the interval") << int(SIGTERM) << int(SIGINT) << 3600000 << false;
    QTest::newRow("SIGHUP twice, never forced") << int(SIGHUP) << int(SIGHUP) << -1 << false;
}

// The owner's loop hears the first signal and then stalls in its end (it never
// ends by itself). A second signal once the interval is over ends it at once,
// with 128 + that signal, and the child it started goes with it; within the
// interval the loop hears the second as it heard the first.
void TestTerminationSignals::secondSignal()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, forcedEndAfterMs);
    QFETCH(bool, forced);

    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleep.isEmpty());
    QProcess owner;
    owner.start(QStringLiteral(SIGNALOWNER), {QString::number(forcedEndAfterMs), sleep, QStringLiteral("600")});
    QVERIFY(owner.waitForStarted());
    const auto killOwner = qScopeGuard([&owner] {
        owner.kill();
        owner.waitForFinished(60000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(owner.canReadLine() || owner.state() == QProcess::NotRunning, 60000);
    const QByteArray ready = owner.readLine().trimmed();
    QVERIFY2(ready.startsWith("ready "), ready.constData());
    const pid_t child = pid_t(ready.mid(6).toInt());
    QVERIFY(child > 0 && processRuns(child));

    const pid_t pid = pid_t(owner.processId());
    QCOMPARE(::kill(pid, first), 0);
    QTRY_VERIFY_WITH_TIMEOUT(owner.canReadLine() || owner.state() == QProcess::NotRunning, 60000);
    QCOMPARE(owner.readLine().trimmed(), QByteArray("received ") + QByteArray::number(first));

    QCOMPARE(::kill(pid, second), 0);
    if (forced) {
        QVERIFY(owner.waitForFinished(60000));
        QCOMPARE(owner.exitStatus(), QProcess::NormalExit);
        QCOMPARE(owner.exitCode(), 128 + second);
        // Its parent-death signal ends the child.
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(child), 60000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(owner.canReadLine() || owner.state() == QProcess::NotRunning, 60000);
        QCOMPARE(owner.readLine().trimmed(), QByteArray("received ") + QByteArray::number(second));
        QCOMPARE(owner.state(), QProcess::Running);
        QVERIFY(processRuns(child));
    }
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
