#include "platform/singleinstance.h"

#include <QtTest>

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void secondFindsFirstAndDelivers();
    void keyFreedWhenFirstEnds();
    void keysAreSeparate();
    void oversizedMessageDropped();
};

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

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
