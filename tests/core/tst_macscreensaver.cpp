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
    QTRY_VERIFY_WITH_TIMEOUT(platform::userActivityReportCount() >= before + 4, 5000);

    saver.setScreenSaverEnabled(true);
    const quint64 stopped = platform::userActivityReportCount();
    QTest::qWait(100);
    QCOMPARE(platform::userActivityReportCount(), stopped);
}

void TestMacScreenSaver::keepAwakeAgainRestartsPeriod()
{
    MacScreenSaver saver(nullptr, 400);
    const quint64 before = platform::userActivityReportCount();
    saver.setScreenSaverEnabled(false);
    QTest::qWait(250);
    saver.setScreenSaverEnabled(false);
    QCOMPARE(platform::userActivityReportCount(), before + 2);
    QVERIFY(saver.isInhibiting());
    // A fresh period began with the second call.
    QVERIFY(saver.timer()->remainingTime() > 250);
}

QTEST_GUILESS_MAIN(TestMacScreenSaver)
#include "tst_macscreensaver.moc"
