#include "core/sourcebudget.h"

#include <QtTest>

class TestSourceBudget : public QObject
{
    Q_OBJECT
private slots:
    void windows_data();
    void windows();
    void sourceTableIsBounded();
    void fullTableEvictsLeastRecentlySeen_data();
    void fullTableEvictsLeastRecentlySeen();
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
    // Forged source addresses cannot grow the table, and cannot lock anyone
    // out either: a new source always finds room, at the cost of the source
    // heard least recently.
    qint64 now = 0;
    SourceBudget budget(1, 100, 4);
    budget.setClock([&now] { return now; });
    for (quint32 i = 0; i < 4; ++i)
        QVERIFY(budget.take(QHostAddress(0x0a000000 + i)));
    for (quint32 i = 4; i < 1000; ++i) {
        QVERIFY(budget.take(QHostAddress(0x0a000000 + i)));
        QCOMPARE(budget.sourceCount(), 4);
    }
    // The last four are still in their window.
    for (quint32 i = 996; i < 1000; ++i)
        QVERIFY(!budget.take(QHostAddress(0x0a000000 + i)));
}

// Rows: the sources heard, in order, into a table of three; then whether a
// check of each of them finds its window used (still listed) or fresh.
void TestSourceBudget::fullTableEvictsLeastRecentlySeen_data()
{
    QTest::addColumn<QList<int>>("heard");
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<QList<int>>("evicted");

    QTest::newRow("the oldest goes") << QList<int>{ 1, 2, 3, 4 } << QList<int>{ 2, 3, 4 } << QList<int>{ 1 };
    QTest::newRow("heard again, kept; the next oldest goes")
        << QList<int>{ 1, 2, 3, 1, 4 } << QList<int>{ 1, 3, 4 } << QList<int>{ 2 };
    QTest::newRow("a refused datagram counts as heard")
        << QList<int>{ 1, 2, 3, 1, 1, 2, 4 } << QList<int>{ 1, 2, 4 } << QList<int>{ 3 };
}

void TestSourceBudget::fullTableEvictsLeastRecentlySeen()
{
    QFETCH(QList<int>, heard);
    QFETCH(QList<int>, kept);
    QFETCH(QList<int>, evicted);
    SourceBudget budget(1, 100, 3);
    budget.setClock([] { return qint64(0); });
    const auto address = [](int source) { return QHostAddress(quint32(0x0a000000 + source)); };
    for (int source : heard)
        budget.take(address(source));
    QCOMPARE(budget.sourceCount(), 3);
    // Checked evicted first: a check is itself a new source.
    for (int source : evicted)
        QVERIFY2(budget.take(address(source)), "an evicted source starts afresh");
    budget.setClock([] { return qint64(0); });
    for (int source : heard)
        budget.take(address(source));
    for (int source : kept)
        QVERIFY2(!budget.take(address(source)), "a kept source still has its window used");
}

QTEST_GUILESS_MAIN(TestSourceBudget)
#include "tst_sourcebudget.moc"
