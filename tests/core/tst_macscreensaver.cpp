#include "core/macscreensaver.h"
#include "platform/useractivity.h"

#include <QtTest>

class TestMacScreenSaver : public QObject
{
    Q_OBJECT
private slots:
    void keepAwakeReportsAtOnce();
    void reportsPeriodicallyUntilEnabled();
    void keepAwakeAgainRestartsPeriod();
};

void TestMacScreenSaver::keepAwakeReportsAtOnce()
{
    MacScreenSaver saver;
    QVERIFY(!saver.isInhibiting());
    const quint64 before = platform::userActivityReportCount();
    saver.setScreenSaverEnabled(false);
    QCOMPARE(platform::userActivityReportCount(), before + 1);
    QVERIFY(saver.isInhibiting());
    QVERIFY(saver.timer()->isActive());
    QCOMPARE(saver.timer()->interval(), 30000);
    QVERIFY(!saver.timer()->isSingleShot());

    saver.setScreenSaverEnabled(true);
    QVERIFY(!saver.isInhibiting());
    QVERIFY(!saver.timer()->isActive());
    QCOMPARE(platform::userActivityReportCount(), before + 1);
}

void TestMacScreenSaver::reportsPeriodicallyUntilEnabled()
{
    MacScreenSaver saver(nullptr, 20);
    const quint64 before = platform::userActivityReportCount();
    saver.setScreenSaverEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(platform::userActivityReportCount() >= before + 4, 10000);

    saver.setScreenSaverEnabled(true);
    const quint64 stopped = platform::userActivityReportCount();
    QTest::qWait(100);
    QCOMPARE(platform::userActivityReportCount(), stopped);
}

void TestMacScreenSaver::keepAwakeAgainRestartsPeriod()
{
    MacScreenSaver saver(nullptr, 400);
    const quint64 before = platform::userActivityReportCount();
    // Timers of one thread fire in the order they fall due. A 250 ms timer
    // started before the first call falls due inside its 400 ms period and
    // makes the second call; a 300 ms one started just before that falls due
    // after the first period would have ended, but before the fresh one does.
    QTimer again, check;
    for (QTimer *timer : {&again, &check}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    quint64 atAgain = 0, atCheck = 0;
    connect(&again, &QTimer::timeout, [&] {
        atAgain = platform::userActivityReportCount();
        check.start(300);
        saver.setScreenSaverEnabled(false);
    });
    connect(&check, &QTimer::timeout, [&] { atCheck = platform::userActivityReportCount(); });
    QSignalSpy checked(&check, &QTimer::timeout);
    again.start(250);
    saver.setScreenSaverEnabled(false);
    QVERIFY(checked.wait(10000));
    QCOMPARE(atAgain, before + 1);
    QCOMPARE(atCheck, before + 2); // the second call's own report, and no tick of the old period
    QVERIFY(saver.isInhibiting());
}

QTEST_GUILESS_MAIN(TestMacScreenSaver)
#include "tst_macscreensaver.moc"
