#include "pagestestsupport.h"

#include "core/qvoemconfig.h"
#include "ui/pages/qvsettingaboutpanelitem.h"
#include "ui/toolkit/controllabelitem.h"
#include "ui/toolkit/controlsettingbtn.h"

#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>

using Hosted = pagestest::Hosted<QVSettingAboutPanelItem>;

class tst_QVSettingAboutPanelItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void texts_data();
    void texts();
    void layout();
    void rowsNarrowOnNarrowPages_data();
    void rowsNarrowOnNarrowPages();
    void footLinesNeverOverTheRows_data();
    void footLinesNeverOverTheRows();
    void keys();
    void enterEveryTime();
    void productUrl_data();
    void productUrl();

private:
    pagestest::Environment *m_env = nullptr;
};

// The environment is a function static, so it outlives the test object; m_env borrows it and must
// not delete it.
void tst_QVSettingAboutPanelItem::initTestCase()
{
    static pagestest::Environment env;
    m_env = &env;
}

// Runs once after the last test. Until then the OEM flag keeps the value that the last texts() row
// gave it.
void tst_QVSettingAboutPanelItem::cleanupTestCase()
{
    QVOEMConfig::GetInstance()->m_IsOEM = false;
    QVUIDataManager::Release();
}

void tst_QVSettingAboutPanelItem::texts_data()
{
    QTest::addColumn<bool>("oem");
    QTest::addColumn<QString>("notice");
    QTest::newRow("own product") << false << "Copyright © Varnholt Software";
    QTest::newRow("OEM build") << true << "Copyright © Northwind Displays";
}

// The owner's name is set in both rows, so the "own product" row also proves that the name is
// ignored while the flag is off.
void tst_QVSettingAboutPanelItem::texts()
{
    QFETCH(bool, oem);
    QFETCH(QString, notice);
    QVOEMConfig *config = QVOEMConfig::GetInstance();
    config->m_IsOEM = oem;
    config->m_CopyrightOwner = QStringLiteral("Northwind Displays");
    Hosted h;
    QVSettingAboutPanelItem *page = h.page;
    QCOMPARE(page->noticeItem()->label()->text(), notice);
    QCOMPARE(page->rightsItem()->label()->text(), QStringLiteral("All Rights Reserved"));
    QCOMPARE(page->titleItem()->label()->text(),
             QStringLiteral("Quorvel ") + QVUIDataManager::GetInstance()->versionText);
    QCOMPARE(page->questionItem()->getTitleText(), QStringLiteral("Q&A"));
    QCOMPARE(page->helpItem()->getTitleText(), QStringLiteral("Help"));
    QCOMPARE(page->questionItem()->getStatueText(), QStringLiteral("> "));
    QVERIFY(!page->iconItem()->label()->pixmap(Qt::ReturnByValue).isNull());

    // The notice is blanked first, so the comparison can pass only if retranslateUi() writes the
    // text again; the text set at construction would otherwise hide a missing update.
    page->noticeItem()->setText(QString());
    page->retranslateUi();
    QCOMPARE(page->noticeItem()->label()->text(), notice);
}

void tst_QVSettingAboutPanelItem::layout()
{
    Hosted h;
    QVSettingAboutPanelItem *page = h.page;
    page->reLayoutItems();
    // Band: 60 margin + 150 logo + 2 x 40 lines.
    QCOMPARE(pagestest::at(page->bandItem()), QPoint(0, 0));
    QCOMPARE(page->bandItem()->label()->size(), QSize(1920, 290));
    // Centred: (1920 - 150) / 2 = 870. The rows below are 900 wide, so they start at (1920 - 900)
    // / 2 = 510.
    QCOMPARE(pagestest::at(page->iconItem()), QPoint(870, 60));
    QCOMPARE(pagestest::at(page->titleItem()), QPoint(0, 220));
    // The first row starts 3 below the band's 290, and the next one 60 further down. With that
    // row's own 60 and the 100 below it, the page's height comes to 353 + 60 + 100 = 513.
    QCOMPARE(pagestest::at(page->questionItem()), QPoint(510, 293));
    QCOMPARE(pagestest::at(page->helpItem()), QPoint(510, 353));
    QVERIFY(!page->evaluateItem()->isVisible());
    // Only the rows and 100 below them; the foot lines keep to the scene's foot.
    QCOMPARE(page->boundingRect().height(), 513.0);
    // Counted up from the foot: 1080 - 60 margin - 40 line - 30 gap = 950, and the notice another
    // 40 + 30 higher at 880. At a height of 720 the same sum gives 590.
    QCOMPARE(pagestest::at(page->rightsItem()), QPoint(0, 950));
    QCOMPARE(pagestest::at(page->noticeItem()), QPoint(0, 880));
    // A second pass has to start from the page's size, not from the positions or height the first
    // one left, or the items would drift with every layout.
    page->reLayoutItems(); // again without a resize: the same
    QCOMPARE(pagestest::at(page->rightsItem()), QPoint(0, 950));
    QCOMPARE(page->boundingRect().height(), 513.0);

    // Laid out again, the foot follows the height the scene gives it.
    page->resize(1280, 720);
    page->reLayoutItems();
    QCOMPARE(pagestest::at(page->rightsItem()), QPoint(0, 590));
    QCOMPARE(pagestest::at(page->questionItem()), QPoint(190, 293));
}

// The expected width is the smaller of the page's width and 900, and x is half of what remains:
// (1280 - 900) / 2 = 190, and 0 from 900 downwards.
void tst_QVSettingAboutPanelItem::rowsNarrowOnNarrowPages_data()
{
    QTest::addColumn<int>("pageWidth");
    QTest::addColumn<int>("rowWidth");
    QTest::addColumn<int>("rowX");
    QTest::newRow("wider than a row") << 1280 << 900 << 190;
    QTest::newRow("as wide as a row") << 900 << 900 << 0;
    QTest::newRow("800x600 window") << 800 << 800 << 0;
    QTest::newRow("narrow") << 501 << 501 << 0;
}

void tst_QVSettingAboutPanelItem::rowsNarrowOnNarrowPages()
{
    QFETCH(int, pageWidth);
    QFETCH(int, rowWidth);
    QFETCH(int, rowX);
    Hosted h;
    QVSettingAboutPanelItem *page = h.page;
    page->resize(pageWidth, 600);
    page->reLayoutItems();
    // The rows stay on the page, so no title is cut at its left edge.
    for (ControlSettingBtn *row : { page->questionItem(), page->helpItem(), page->evaluateItem() }) {
        QCOMPARE(row->boundingRect().width(), double(rowWidth));
        QCOMPARE(int(row->x()), rowX);
    }
}

// With the 40 line and 60 margin of the 1080 metrics, the notice's own place is the page height
// less 200. A height of 650 puts it at 450, clear of the rows, whose separator ends at 414; a
// height of 600 would put it at 400, so the lines must move.
void tst_QVSettingAboutPanelItem::footLinesNeverOverTheRows_data()
{
    QTest::addColumn<int>("rowHeight"); // of the screen the metrics come from
    QTest::addColumn<int>("pageHeight");
    QTest::addColumn<bool>("asLaidDown"); // room enough for the foot lines' own places
    // Rows of 56 px (screens 768 to 1079 high) end at 405 with their
    // separator's pixel below; of 60 px (1080 and up) at 413.
    QTest::newRow("1024x768 screen") << 768 << 768 << true;
    QTest::newRow("just enough room") << 768 << 606 << true;
    QTest::newRow("a pixel short") << 768 << 605 << false;
    QTest::newRow("small window") << 768 << 520 << false;
    QTest::newRow("netbook, 600 high") << 768 << 600 - 60 << false;
    QTest::newRow("too short for both lines") << 768 << 460 << false;
    QTest::newRow("1920x1080 metrics, 650 high") << 1080 << 650 << true;
    QTest::newRow("1920x1080 metrics, 600 high") << 1080 << 600 << false;
    QTest::newRow("1920x1080 metrics, 480 high") << 1080 << 480 << false;
}

void tst_QVSettingAboutPanelItem::footLinesNeverOverTheRows()
{
    QFETCH(int, rowHeight);
    QFETCH(int, pageHeight);
    QFETCH(bool, asLaidDown);
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initUIDataModule(1920, rowHeight);
    // A failed check returns from the test at once, so the metrics are restored by a guard;
    // otherwise later tests would compare against the wrong row heights. The guard is declared
    // before the page and therefore runs after the page is gone.
    const auto restore = qScopeGuard([ui] { ui->initUIDataModule(1920, 1080); });
    Hosted h(1280, pageHeight);
    QVSettingAboutPanelItem *page = h.page;
    page->reLayoutItems();

    // Rectangles are compared in scene coordinates, because each item's boundingRect() is relative
    // to the item itself.
    auto place = [](QGraphicsItem *item) { return item->mapRectToScene(item->boundingRect()); };
    const QRectF help = place(page->helpItem());
    const QRectF notice = place(page->noticeItem());
    const QRectF rights = place(page->rightsItem());
    // Neither foot line over a row or its separator, nor one over the other.
    QVERIFY2(notice.top() >= help.bottom() + 1, qPrintable(QStringLiteral("notice at %1, rows end at %2")
                                                               .arg(notice.top()).arg(help.bottom() + 1)));
    QVERIFY(!notice.intersects(place(page->questionItem())));
    QVERIFY2(rights.top() >= notice.bottom(), qPrintable(QString::number(rights.top())));
    // Three cases: enough room, where both lines keep their usual places; too little for both,
    // where they stand directly under each other; and in between, where they have moved but still
    // fit and the overlap checks above are enough.
    if (asLaidDown) {
        const int lineH = ui->aboutItemSpacing;
        QCOMPARE(rights.top(), double(pageHeight - ui->aboutBottomMargin - lineH - 30));
        QCOMPARE(notice.top(), rights.top() - lineH - 30);
    } else if (rights.top() + rights.height() > pageHeight) {
        // Only a page too short for both lines lets the last one run off it.
        QCOMPARE(rights.top(), notice.bottom());
    }
}

// Down and Right step forward, Left and Up step back. Stepping past either end clears the focus
// and emits one signal, so the surrounding window can move on to its next or previous widget.
void tst_QVSettingAboutPanelItem::keys()
{
    Hosted h;
    QVSettingAboutPanelItem *page = h.page;
    QSignalSpy pre(page, &QVPageItem::signalPreWidgetFocus);
    QSignalSpy next(page, &QVPageItem::signalNextWidgetFocus);
    h.key(Qt::Key_Down);
    QCOMPARE(page->focusItem(), static_cast<QGraphicsItem *>(page->questionItem()));
    h.key(Qt::Key_Right);
    QCOMPARE(page->focusItem(), static_cast<QGraphicsItem *>(page->helpItem()));
    h.key(Qt::Key_Down); // Evaluate is never reached
    QCOMPARE(next.size(), 1);
    QVERIFY(!page->focusItem());
    // With nothing focused, a backward key enters the page at its last reachable row, whereas Down
    // above entered at the first.
    h.key(Qt::Key_Left);
    QCOMPARE(page->focusItem(), static_cast<QGraphicsItem *>(page->helpItem()));
    // The first Up moves from Help to the question row, the second leaves the page at the top.
    h.key(Qt::Key_Up);
    h.key(Qt::Key_Up);
    QCOMPARE(pre.size(), 1);
    QVERIFY(!page->focusItem());
    QCOMPARE(page->y(), 0.0); // the page does not scroll
}

void tst_QVSettingAboutPanelItem::enterEveryTime()
{
    Hosted h;
    QSignalSpy qa(h.page, &QVSettingAboutPanelItem::openQuestionAndAnswer);
    QSignalSpy help(h.page, &QVSettingAboutPanelItem::openHelping);
    // This press must do nothing; the exact count of 3 below would be 4 if it opened the
    // questions.
    h.key(Qt::Key_Return); // nothing focused
    h.key(Qt::Key_Down);
    for (int i = 0; i < 3; ++i)
        h.key(Qt::Key_Return); // whatever the row's check state
    QCOMPARE(qa.size(), 3);
    h.key(Qt::Key_Down);
    // The keypad's Enter is a key code of its own in Qt, so it is tried beside Return.
    h.key(Qt::Key_Enter);
    QCOMPARE(help.size(), 1);
    QCOMPARE(qa.size(), 3);
}

// A type of -1 follows the system language; 0, 1 and 2 are choices made by the user. The chosen
// rows pair the type with a system language that would lead elsewhere, which shows that the choice
// wins.
void tst_QVSettingAboutPanelItem::productUrl_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("system");
    QTest::addColumn<QString>("url");
    const QString intl = QStringLiteral("http://www.quorvel.example/");
    const QString cn = QStringLiteral("http://cn.quorvel.example/");
    QTest::newRow("english chosen") << 2 << int(QLocale::Chinese) << intl;
    QTest::newRow("simplified chosen") << 0 << int(QLocale::English) << cn;
    QTest::newRow("traditional chosen") << 1 << int(QLocale::German) << cn;
    QTest::newRow("system english") << -1 << int(QLocale::English) << intl;
    QTest::newRow("system chinese") << -1 << int(QLocale::Chinese) << cn;
    QTest::newRow("system other") << -1 << int(QLocale::German) << QString();
}

void tst_QVSettingAboutPanelItem::productUrl()
{
    QFETCH(int, type);
    QFETCH(int, system);
    QFETCH(QString, url);
    // The function is static and takes both languages as arguments, so neither a page nor a change
    // of the real locale is needed.
    QCOMPARE(QVSettingAboutPanelItem::productUrl(type, QLocale::Language(system)).toString(), url);
}

QTEST_MAIN(tst_QVSettingAboutPanelItem)
#include "tst_qvsettingaboutpanelitem.moc"
