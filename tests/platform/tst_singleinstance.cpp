#include "platform/singleinstance.h"

#include <QLockFile>
#include <QtTest>

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void secondFindsFirstAndDelivers();
    void keyFreedWhenFirstEnds();
    void keysAreSeparate();
    void oversizedMessageDropped();
    void lockOfVanishedHolderWithOurIdTakenOver();
    void heldLockNotTakenOver();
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

void TestSingleInstance::lockOfVanishedHolderWithOurIdTakenOver()
{
    // What a crashed instance leaves where process ids repeat: a lock file
    // naming a live process of the same name (here: ourselves), held by nobody.
    const QString path = QDir::temp().filePath(QStringLiteral("tst-f.lock"));
    QByteArray leftBehind;
    {
        QLockFile crashed(path);
        QVERIFY(crashed.tryLock(0));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        leftBehind = file.readAll();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(leftBehind);
    file.close();

    SingleInstance next(QStringLiteral("tst-f"));
    QVERIFY(next.isRunning());
    QVERIFY(!next.sendMessage(QStringLiteral("raise_window_noop"), 1000));
    QVERIFY(next.takeOverStaleLock());
    QVERIFY(!next.isRunning());

    // It is the running instance now, reachable as the first one is.
    QSignalSpy received(&next, &SingleInstance::messageReceived);
    SingleInstance third(QStringLiteral("tst-f"));
    QVERIFY(third.isRunning());
    QVERIFY(!third.takeOverStaleLock());
    QVERIFY(third.sendMessage(QStringLiteral("raise_window_noop"), 5000));
    QVERIFY(received.wait(5000));
}

void TestSingleInstance::heldLockNotTakenOver()
{
    // A holder that has the lock but does not listen (yet) keeps its place.
    QLockFile holder(QDir::temp().filePath(QStringLiteral("tst-g.lock")));
    QVERIFY(holder.tryLock(0));
    SingleInstance second(QStringLiteral("tst-g"));
    QVERIFY(second.isRunning());
    QVERIFY(!second.sendMessage(QStringLiteral("raise_window_noop"), 500));
    QVERIFY(!second.takeOverStaleLock());
    QVERIFY(second.isRunning());
    QVERIFY(QFile::exists(QDir::temp().filePath(QStringLiteral("tst-g.lock"))));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
