#include "core/sourcebudget.h"

#include <QtTest>

class TestSourceBudget : public QObject
{
    Q_OBJECT
private slots:
    void windows_data();
    void windows();
    void sourceTableIsBounded();
};

// Steps of "at time t, source s takes one unit" and whether it got it; three
// units per window of 100 ms.
void TestSourceBudget::windows_data()
{
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QList<int>>("sources");
    QTest::addColumn<QList<bool>>("granted");

    QTest::newRow("three, then none")
        << QList<int>{ 0, 1, 2, 3, 99 } << QList<int>{ 1, 1, 1, 1, 1 } << QList<bool>{ true, true, true, false, false };
    QTest::newRow("a new window when the last one has passed")
        << QList<int>{ 0, 0, 0, 0, 100, 150 } << QList<int>{ 1, 1, 1, 1, 1, 1 }
        << QList<bool>{ true, true, true, false, true, true };
    QTest::newRow("the window starts with the first unit, not on a grid")
        << QList<int>{ 50, 51, 52, 120, 149, 150 } << QList<int>{ 1, 1, 1, 1, 1, 1 }
        << QList<bool>{ true, true, true, false, false, true };
    QTest::newRow("sources do not share")
        << QList<int>{ 0, 0, 0, 0, 0 } << QList<int>{ 1, 1, 1, 2, 1 } << QList<bool>{ true, true, true, true, false };
}

void TestSourceBudget::windows()
{
    QFETCH(QList<int>, times);
    QFETCH(QList<int>, sources);
    QFETCH(QList<bool>, granted);
    qint64 now = 0;
    SourceBudget budget(3, 100);
    budget.setClock([&now] { return now; });
    for (int i = 0; i < times.size(); ++i) {
        now = times.at(i);
        QCOMPARE(budget.take(QHostAddress(quint32(0x0a000000 + sources.at(i)))), granted.at(i));
    }
}

void TestSourceBudget::sourceTableIsBounded()
{
    // Forged source addresses cannot grow the table: while it is full of
    // sources in their window a new one gets nothing, and once those windows
    // have passed their slots are freed.
    qint64 now = 0;
    SourceBudget budget(1, 100, 4);
    budget.setClock([&now] { return now; });
    for (quint32 i = 0; i < 4; ++i)
        QVERIFY(budget.take(QHostAddress(0x0a000000 + i)));
    for (quint32 i = 4; i < 1000; ++i)
        QVERIFY(!budget.take(QHostAddress(0x0a000000 + i)));
    QCOMPARE(budget.sourceCount(), 4);

    now = 100;
    QVERIFY(budget.take(QHostAddress(0x0a000000 + 5000)));
    QCOMPARE(budget.sourceCount(), 1);
}

QTEST_GUILESS_MAIN(TestSourceBudget)
#include "tst_sourcebudget.moc"
