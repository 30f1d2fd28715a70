/*
 * Tests the language page, whose four rows act as one exclusive choice. QVUIDataManager's
 * languageType decides which row is checked when a page is built, so the tests that depend on it
 * set it before creating their Hosted page. From there a click or the Return key checks another
 * row, emits signalItemChanged with the row's title and index, and adds to a usage count. The
 * remaining tests cover the layout pass and the way the focus enters and leaves the list.
 */
#include "pagestestsupport.h"

#include "ui/pages/qvsettinglanguagepanelitem.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvline.h"

#include <QSignalSpy>

using Hosted = pagestest::Hosted<QVSettingLanguagePanelItem>;

class tst_QVSettingLanguagePanelItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QVUIDataManager::Release(); }
    void rows_data();
    void rows();
    void layout_data();
    void layout();
    void choose_data();
    void choose();
    void chooseCheckedAgain();
    void keys();

private:
    pagestest::Environment *m_env = nullptr;
};

void tst_QVSettingLanguagePanelItem::initTestCase()
{
    // Static, so that it stays alive after this function returns; m_env merely points to it.
    static pagestest::Environment env;
    m_env = &env;
}

// The row is the language type plus one, since -1 stands for the system language: type 2 checks
// row 3. Types outside -1 to 2 fall back to row 0, so a bad stored value still leaves one row
// checked.
void tst_QVSettingLanguagePanelItem::rows_data()
{
    QTest::addColumn<int>("languageType");
    QTest::addColumn<int>("checkedRow");
    QTest::newRow("system") << -1 << 0;
    QTest::newRow("simplified") << 0 << 1;
    QTest::newRow("traditional") << 1 << 2;
    QTest::newRow("english") << 2 << 3;
    QTest::newRow("out of range") << 7 << 0;
    QTest::newRow("far below") << -5 << 0;
}

void tst_QVSettingLanguagePanelItem::rows()
{
    QFETCH(int, languageType);
    QFETCH(int, checkedRow);
    // Must come before the page is built, as nothing afterwards tells the page to read the type
    // again.
    QVUIDataManager::GetInstance()->languageType = languageType;
    Hosted h;
    const QList<ControlSettingBtn *> rows = h.page->languageItems();
    const QStringList titles = { QStringLiteral("Auto"), QStringLiteral("简体中文"), QStringLiteral("繁体中文"),
                                 QStringLiteral("English") };
    QCOMPARE(rows.size(), 4);
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows.at(i)->getTitleText(), titles.at(i));
        QCOMPARE(rows.at(i)->btnMode(), int(ControlSettingBtn::Mode_Icon));
        QCOMPARE(rows.at(i)->isChecked(), i == checkedRow);
        // Built 40 below the top; the layout pass moves them up to 18.
        QCOMPARE(pagestest::at(rows.at(i)), QPoint(510, i * 60 + 40));
        // The factor lies slightly above 4/15, so the product is just over 16 and cutting off the
        // fraction gives 16, not 15.
        QCOMPARE(rows.at(i)->font().pixelSize(), 16); // int(60 x 0.2666666805744171)
    }
}

void tst_QVSettingLanguagePanelItem::layout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rowWidth");
    QTest::newRow("wide") << 1920 << 900;
    QTest::newRow("narrower than a row") << 600 << 600;
}

void tst_QVSettingLanguagePanelItem::layout()
{
    QFETCH(int, width);
    QFETCH(int, rowWidth);
    Hosted h(width, 800);
    h.page->reLayoutItems();
    // (1920 - 900) / 2 = 510 on the wide page; at 600 the row fills the page and x is 0.
    const int x = (width - rowWidth) / 2;
    for (int i = 0; i < 4; ++i) {
        ControlSettingBtn *row = h.page->languageItems().at(i);
        QCOMPARE(row->boundingRect().width(), double(rowWidth));
        QCOMPARE(pagestest::at(row), QPoint(x, i * 60 + 18));
        QVLine *line = h.page->lines().at(i);
        // A line lies 51 below the top of its row: 18 and 69 for the first row, 198 and 249 for
        // the last.
        QCOMPARE(pagestest::at(line), QPoint(x, (i + 1) * 60 + 9));
        QCOMPARE(int(line->boundingRect().width()), rowWidth);
    }
    // There is one more line than there are rows; the layout gives this spare one no width, so it
    // does not show under the list.
    QCOMPARE(h.page->lines().at(4)->boundingRect().width(), 0.0);
}

void tst_QVSettingLanguagePanelItem::choose_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("title");
    QTest::newRow("system") << 0 << "Auto";
    QTest::newRow("simplified") << 1 << "简体中文";
    QTest::newRow("traditional") << 2 << "繁体中文";
    QTest::newRow("english") << 3 << "English";
}

// The page starts with English checked, or with simplified Chinese when English is the row to
// choose, because clicking a checked row would emit nothing.
void tst_QVSettingLanguagePanelItem::choose()
{
    QFETCH(int, row);
    QFETCH(QString, title);
    // Start from a row other than the chosen one.
    QVUIDataManager::GetInstance()->languageType = row == 3 ? 0 : 2;
    Hosted h;
    QSignalSpy changed(h.page, &QVSettingLanguagePanelItem::signalItemChanged);
    // The count runs on across tests, so the difference is compared, not the total. Adding the row
    // to the first constant relies on the behaviour constants standing in row order.
    const int usageBefore = sendertest::behaviourCount(Behavior_LanguageAuto + row);

    h.page->languageItems().at(row)->btnClicked();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toString(), title);
    // The signal carries the row, not the language type: English reports 3, although its type is
    // 2.
    QCOMPARE(changed.first().at(1).toInt(), row);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(h.page->languageItems().at(i)->isChecked(), i == row);
    QCOMPARE(sendertest::behaviourCount(Behavior_LanguageAuto + row), usageBefore + 1);
}

// A second click on the checked row must not uncheck it, as a plain toggle would, nor be reported
// or counted as a change.
void tst_QVSettingLanguagePanelItem::chooseCheckedAgain()
{
    QVUIDataManager::GetInstance()->languageType = 2;
    Hosted h;
    QSignalSpy changed(h.page, &QVSettingLanguagePanelItem::signalItemChanged);
    const int usageBefore = sendertest::behaviourCount(Behavior_LanguageEnglish);
    h.page->languageItems().at(3)->btnClicked();
    QCOMPARE(changed.size(), 0);
    QCOMPARE(sendertest::behaviourCount(Behavior_LanguageEnglish), usageBefore);
    QVERIFY(h.page->languageItems().at(3)->isChecked());
}

void tst_QVSettingLanguagePanelItem::keys()
{
    QVUIDataManager::GetInstance()->languageType = -1;
    Hosted h;
    QSignalSpy pre(h.page, &QVPageItem::signalPreWidgetFocus);
    QSignalSpy next(h.page, &QVPageItem::signalNextWidgetFocus);
    QSignalSpy changed(h.page, &QVSettingLanguagePanelItem::signalItemChanged);
    const QList<ControlSettingBtn *> rows = h.page->languageItems();

    // Left and Right are ignored here, unlike Down and Up, so the focus stays outside the list.
    h.key(Qt::Key_Left);
    h.key(Qt::Key_Right);
    QVERIFY(!h.page->focusItem());
    h.key(Qt::Key_Down);
    QCOMPARE(h.page->focusItem(), static_cast<QGraphicsItem *>(rows.at(0)));
    h.key(Qt::Key_Up);
    QCOMPARE(pre.size(), 1);
    QVERIFY(!h.page->focusItem());
    // Coming back with Up while nothing is focused enters at the last row.
    h.key(Qt::Key_Up);
    QCOMPARE(h.page->focusItem(), static_cast<QGraphicsItem *>(rows.at(3)));
    // From row 3 up to row 2, which Return then chooses; moving the focus alone changes no
    // language.
    h.key(Qt::Key_Up);
    h.key(Qt::Key_Return);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(1).toInt(), 2);
    h.key(Qt::Key_Return); // checked already: nothing
    QCOMPARE(changed.size(), 1);
    // The first Down reaches row 3, the second leaves the list at its end.
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Down);
    QCOMPARE(next.size(), 1);
    QVERIFY(!h.page->focusItem());
}

QTEST_MAIN(tst_QVSettingLanguagePanelItem)
#include "tst_qvsettinglanguagepanelitem.moc"
