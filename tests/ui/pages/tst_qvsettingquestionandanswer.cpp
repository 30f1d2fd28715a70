// The Q&A page and the help page: the two pages the about page opens.

#include "pagestestsupport.h"

#include "core/qvoemconfig.h"
#include "ui/pages/qvsettinghelp.h"
#include "ui/pages/qvsettingquestionandanswer.h"

#include <QGraphicsTextItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextDocument>

using HostedQA = pagestest::Hosted<QVSettingQuestionAndAnswer>;
using HostedHelp = pagestest::Hosted<QVSettingHelp>;

// Tests run in declaration order and share the OEM singleton, so the name that text() sets last is
// still in force for the tests after it. They therefore derive their limits from the measured text
// height instead of fixed numbers. The help tests use a page of their own type and need no layout.
class tst_QVSettingQuestionAndAnswer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void text_data();
    void text();
    void geometry();
    void scrollBounds();
    void shortTextDoesNotScroll();
    void enterEnds();
    void helpCounter_data();
    void helpCounter();
    void helpClickDoesNothing();

private:
    // Borrowed pointer to the static in initTestCase(), not owned.
    pagestest::Environment *m_env = nullptr;
};

void tst_QVSettingQuestionAndAnswer::initTestCase()
{
    static pagestest::Environment env;
    m_env = &env;
}

void tst_QVSettingQuestionAndAnswer::cleanupTestCase()
{
    // text() leaves its last row's name in the singleton; this puts the product name back.
    QVOEMConfig::GetInstance()->m_AppName = QStringLiteral("Quorvel");
    QVUIDataManager::Release();
}

void tst_QVSettingQuestionAndAnswer::text_data()
{
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("inHtml");
    QTest::newRow("product") << "Quorvel" << "Quorvel";
    QTest::newRow("OEM name") << "Beam" << "Beam";
    // Characters with a meaning in HTML must be escaped on insertion, or "<Cast>" would be parsed
    // as a tag and vanish from the shown text.
    QTest::newRow("name with markup characters") << "A&B <Cast>" << "A&amp;B &lt;Cast&gt;";
}

void tst_QVSettingQuestionAndAnswer::text()
{
    QFETCH(QString, appName);
    QFETCH(QString, inHtml);
    // Set before the page is built, because the name is filled into the HTML at that point.
    QVOEMConfig::GetInstance()->m_AppName = appName;
    HostedQA h;
    const QString html = h.page->html();
    // Five entries, each question numbered, every placeholder filled.
    QCOMPARE(html.count(QStringLiteral("<b>")), 5);
    for (int i = 1; i <= 5; ++i)
        QVERIFY(html.contains(QStringLiteral("<b>%1.").arg(i)));
    // A percent sign followed by a digit would be a placeholder that no argument replaced.
    QVERIFY(!html.contains(QRegularExpression(QStringLiteral("%\\d"))));
    // Entry 1 names the app in its question and answer, 3 twice, 4 three times, 5 in both.
    QCOMPARE(html.count(inHtml), 1 + 1 + 1 + 2 + 3 + 2);
    QVERIFY(html.endsWith(QStringLiteral("<font size='-2'><p style='margin:0px' align='left'>\n\n</p></font>")));
    QCOMPARE(h.page->textItem()->defaultTextColor(), QColor(Qt::black));
    const QString shown = h.page->textItem()->document()->toPlainText();
    // Looks at the parsed document, where the entities are decoded again, so here the unescaped
    // name has to appear.
    QVERIFY(shown.contains(QStringLiteral("%1 currently support").arg(appName)));
}

void tst_QVSettingQuestionAndAnswer::geometry()
{
    HostedQA h;
    QGraphicsTextItem *text = h.page->textItem();
    // A quarter and a twentieth of the 1920 width: 480 and 96. The text takes half the width, 960.
    QCOMPARE(text->pos(), QPointF(480, 96)); // both offsets from the width
    QCOMPARE(text->textWidth(), 960.0);
    h.page->reLayoutItems();
    // The page is 300 higher than the text and cut to a whole number, so the expected value is
    // truncated in the same way before the exact comparison.
    QCOMPARE(h.page->boundingRect().height(), double(int(text->boundingRect().height() + 300)));

    // Portrait: the same rule.
    h.page->resize(1080, 1920);
    h.page->reLayoutItems();
    // 1080 / 4 = 270 and 1080 / 20 = 54. Taking the vertical offset from the height would give 96
    // here.
    QCOMPARE(text->pos(), QPointF(270, 54));
}

void tst_QVSettingQuestionAndAnswer::scrollBounds()
{
    HostedQA h;
    h.page->reLayoutItems();
    QGraphicsTextItem *text = h.page->textItem();
    const int s = h.page->scrollStep();
    const double textH = text->boundingRect().height();
    // A twentieth of the page height, truncated twice. A text 1700 high, for example, makes a page
    // of 2000 and a step of 100.
    QCOMPARE(s, int(0.05 * (int(textH + 300))));

    // Right after the layout the top is at 96: Up moves it only when the step is larger.
    h.key(Qt::Key_Up);
    // Up moves the text down by one step while its top is above the step mark. With a step of 100
    // the top goes from 96 to 196; with a step of 90 it stays.
    QCOMPARE(text->y(), s > 96 ? 96.0 + s : 96.0);
    text->setY(96);

    int presses = 0;
    double last = text->y();
    // Presses Down until a press changes nothing. The limit of 200 ends the loop if the page never
    // stops scrolling, and the check after it reports that case.
    while (presses < 200) {
        h.key(Qt::Key_Down);
        if (text->y() == last)
            break;
        last = text->y();
        ++presses;
    }
    QVERIFY(presses > 0 && presses < 200);
    // The bottom stops no lower than two steps from the page's top.
    QVERIFY(text->y() + textH <= 2 * s);
    // One step earlier the bottom was still below the mark, so the page did not stop too soon.
    // With a step of 100, a bottom at 250 moves to 150 and stops there.
    QVERIFY(text->y() + s + textH > 2 * s);
    QCOMPARE(text->x(), 480.0);

    // Left scrolls like Up. The loop ends as soon as the top reaches one step, the point from
    // which Up must do nothing.
    for (int i = 0; i < 200 && text->y() < s; ++i)
        h.key(Qt::Key_Left);
    QVERIFY(text->y() >= s);
    const double top = text->y();
    h.key(Qt::Key_Up);
    QCOMPARE(text->y(), top); // no further
}

void tst_QVSettingQuestionAndAnswer::shortTextDoesNotScroll()
{
    HostedQA h;
    h.page->reLayoutItems();
    QGraphicsTextItem *text = h.page->textItem();
    text->setHtml(QStringLiteral("<p>short</p>"));
    const int s = h.page->scrollStep();
    // Checks the premise: with the top at 0 the bottom already lies within two steps, so Down has
    // no reason to move the text.
    QVERIFY(text->boundingRect().height() < 2 * s);
    text->setY(0);
    h.key(Qt::Key_Down);
    QCOMPARE(text->y(), 0.0);
}

void tst_QVSettingQuestionAndAnswer::enterEnds()
{
    HostedQA h;
    QSignalSpy end(h.page, &QVSettingQuestionAndAnswer::QuestionAndAnswerEnd);
    QSignalSpy pre(h.page, &QVPageItem::signalPreWidgetFocus);
    QSignalSpy next(h.page, &QVPageItem::signalNextWidgetFocus);
    h.key(Qt::Key_Return);
    h.key(Qt::Key_Enter);
    QCOMPARE(end.size(), 2);
    h.key(Qt::Key_Up);
    h.key(Qt::Key_Down);
    // Unlike the main settings page, this one uses the arrows for scrolling and does not hand the
    // focus to its neighbours.
    QCOMPARE(pre.size() + next.size(), 0); // the keys stay on the page
}

void tst_QVSettingQuestionAndAnswer::helpCounter_data()
{
    QTest::addColumn<QString>("keys");   // D down, U up, R right, L left, E enter
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("ends");
    QTest::newRow("down once") << "D" << 2 << 0;
    QTest::newRow("down twice") << "DD" << 3 << 0;
    // Three pictures: the count goes 2, 3, then back to 1 with one end signal. Going up from the
    // first also ends, and stays at 1.
    QTest::newRow("down past the last") << "DDD" << 1 << 1;
    QTest::newRow("up from the first") << "U" << 1 << 1;
    QTest::newRow("down, up") << "DU" << 1 << 0;
    QTest::newRow("right and left count too") << "RRL" << 2 << 0;
    // Enter ends the help at once but leaves the count where it was.
    QTest::newRow("enter keeps the count") << "DE" << 2 << 1;
    QTest::newRow("round twice") << "DDDDDD" << 1 << 2;
}

void tst_QVSettingQuestionAndAnswer::helpCounter()
{
    QFETCH(QString, keys);
    QFETCH(int, number);
    QFETCH(int, ends);
    HostedHelp h;
    QSignalSpy end(h.page, &QVSettingHelp::helpEnd);
    QCOMPARE(h.page->getPictureNumber(), 1);
    for (const QChar c : keys) {
        const int key = c == QLatin1Char('D') ? Qt::Key_Down
            : c == QLatin1Char('U')          ? Qt::Key_Up
            : c == QLatin1Char('R')          ? Qt::Key_Right
            : c == QLatin1Char('L')          ? Qt::Key_Left
                                             : Qt::Key_Return;
        QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
        // Marked as accepted beforehand, so that finding it unaccepted afterwards proves the page
        // ignored it explicitly.
        event.accept();
        h.page->myKeyReleaseEvent(&event);
        QVERIFY(!event.isAccepted()); // left for whoever passed it on
    }
    QCOMPARE(h.page->getPictureNumber(), number);
    QCOMPARE(end.size(), ends);
}

void tst_QVSettingQuestionAndAnswer::helpClickDoesNothing()
{
    HostedHelp h;
    QSignalSpy end(h.page, &QVSettingHelp::helpEnd);
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    // Called directly, without a view, so the handler itself is tested: a click neither turns the
    // picture nor ends the help.
    h.page->mouseReleaseEvent(&release);
    QCOMPARE(end.size(), 0);
    QCOMPARE(h.page->getPictureNumber(), 1);
    // The page draws black.
    const QImage image = toolkittest::renderItem(h.page, QSize(20, 20));
    QCOMPARE(toolkittest::pixel(image, 10, 10), QColor(0, 0, 0));
}

QTEST_MAIN(tst_QVSettingQuestionAndAnswer)
#include "tst_qvsettingquestionandanswer.moc"
