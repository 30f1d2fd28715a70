/*
 * Paints small scenes on a recorder that takes a QPainter, then asks it which texts are in sight,
 * cut, overlapping or crossed by another mark. Each scene is painted in an inner block, so the
 * painter has ended before the recorder is questioned. Two tests are table-driven: one picks a
 * scene by number and names the kind of mark expected, the other moves a fill over a label by a
 * few pixels. Positions are derived from measured text, so the scenes do not depend on one font's
 * widths.
 */
#include "tools/textfit/textrecorder.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

// What the text check reports of a text beside the pictures, lines and other
// texts of its page: only what shows on the screen counts.
class tst_TextRecorder : public QObject
{
    Q_OBJECT

private slots:
    void crossings_data();
    void crossings();
    void clippedInkOverlapsNothing();
    void coveredText_data();
    void coveredText();
};

namespace {

// The values travel through the test table as int and choose the case painted in crossings().
enum Scene {
    LabelOnItsButton,
    TextUnderAnIcon,
    TextEndsBeforeTheIcon,
    TextAcrossAnArrow,
    TextOverItsUnderline,
    ClippedBeforeTheIcon,
    TextAcrossAShapesEdge,
};

// Long enough that offsets of 30 or 40 pixels from its end still fall inside the text.
const QString kName = QStringLiteral("MEETING ROOM BIG SCREEN EAST 7");

} // namespace

void tst_TextRecorder::crossings_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<QString>("kind"); // of the mark crossed, empty for none
    QTest::newRow("label on its button") << int(LabelOnItsButton) << QString();
    QTest::newRow("text under an icon") << int(TextUnderAnIcon) << QStringLiteral("picture");
    QTest::newRow("text ends before the icon") << int(TextEndsBeforeTheIcon) << QString();
    QTest::newRow("text across an arrow") << int(TextAcrossAnArrow) << QStringLiteral("line");
    QTest::newRow("text over its underline") << int(TextOverItsUnderline) << QString();
    QTest::newRow("clipped before the icon") << int(ClippedBeforeTheIcon) << QString();
    QTest::newRow("text across a shape's edge") << int(TextAcrossAShapesEdge) << QStringLiteral("shape");
}

// Rows with an empty kind must yield no pair at all; the others need at least one, with each
// pair's mark of the named kind.
void tst_TextRecorder::crossings()
{
    QFETCH(int, scene);
    QFETCH(QString, kind);
    QFont font;
    font.setPixelSize(20);
    const qreal width = QFontMetricsF(font).horizontalAdvance(kName);
    QPixmap icon(30, 30);
    icon.fill(Qt::red);

    textcheck::TextRecorder recorder(QSize(1000, 200));
    {
        QPainter painter(&recorder);
        painter.setFont(font);
        // As wide as the text itself, so centred or left-aligned it runs from x = 20 to 20 +
        // width.
        const QRectF line(20, 50, width, 40);
        switch (scene) {
        case LabelOnItsButton:
            // The picture comes first and reaches 10 pixels past the text on both sides, so it is
            // the text's ground and not a crossing.
            painter.drawPixmap(QRect(10, 40, int(width) + 20, 60), icon);
            painter.drawText(line, Qt::AlignCenter, kName);
            break;
        case TextUnderAnIcon:
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, kName);
            // Painted after the text, the icon covers the stretch from 40 to 10 pixels before its
            // end.
            painter.drawPixmap(QRect(int(20 + width) - 40, 55, 30, 30), icon);
            break;
        case TextEndsBeforeTheIcon:
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, kName);
            painter.drawPixmap(QRect(int(20 + width) + 10, 55, 30, 30), icon);
            break;
        case TextAcrossAnArrow: {
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, kName);
            // Two strokes meet at y = 70, the middle of the 50 to 90 line, between 30 and 20
            // pixels before the text's end.
            const qreal x = 20 + width - 30;
            painter.drawLine(QPointF(x, 55), QPointF(x + 10, 70));
            painter.drawLine(QPointF(x + 10, 70), QPointF(x, 85));
            break;
        }
        case TextOverItsUnderline: {
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, kName.left(1));
            // The stroke is as wide as the letter's bounding rectangle and 2 pixels above its
            // bottom, so it does lie inside that rectangle and must still be let through.
            const QRectF ink = QFontMetricsF(font).boundingRect(line, Qt::AlignLeft | Qt::AlignVCenter, kName.left(1));
            painter.drawLine(QPointF(ink.left(), ink.bottom() - 2), QPointF(ink.right(), ink.bottom() - 2));
            break;
        }
        case ClippedBeforeTheIcon:
            // The second half of the text is clipped away, and the icon then stands where that
            // half would have been.
            painter.setClipRect(QRectF(0, 0, 20 + width / 2, 200));
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, kName);
            painter.setClipping(false);
            painter.drawPixmap(QRect(int(20 + width) - 40, 55, 30, 30), icon);
            break;
        case TextAcrossAShapesEdge:
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::blue);
            // With no pen there is no outline; the fill's right edge stops halfway along the text,
            // which is what counts although the text is painted on top.
            painter.drawRoundedRect(QRectF(0, 40, 20 + width / 2, 60), 10, 10);
            painter.setPen(Qt::black);
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, kName);
            break;
        }
    }
    // Without a recorded text, the rows that expect no crossing would pass for nothing.
    QVERIFY(!recorder.runs().isEmpty());
    const auto found = recorder.crossings();
    if (kind.isEmpty()) {
        for (const auto &pair : found)
            QFAIL(qPrintable(textcheck::describe(pair.first) + QStringLiteral(" / ") + textcheck::describe(pair.second)));
    } else {
        QVERIFY(!found.isEmpty());
        for (const auto &pair : found)
            QCOMPARE(QLatin1String(pair.second.kind), kind);
    }
}

// A line scrolled under its page's edge is cut there; what of it lies beyond
// does not show, so it is not drawn over the text standing there.
void tst_TextRecorder::clippedInkOverlapsNothing()
{
    QFont font;
    font.setPixelSize(20);
    textcheck::TextRecorder recorder(QSize(600, 200));
    {
        QPainter painter(&recorder);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, 600, 40), Qt::AlignCenter, QStringLiteral("Q&A"));
        // The two text rectangles share y = 12 to 40, and the clip starts at 40, so the long line
        // keeps just the part below the title.
        painter.setClipRect(QRectF(0, 40, 600, 160));
        painter.drawText(QRectF(0, 12, 600, 40), Qt::AlignCenter, kName);
    }
    // The cut line is still recorded, so the empty overlap list does not come from its having been
    // dropped.
    QCOMPARE(recorder.runs().size(), 2);
    QVERIFY(recorder.overlaps().isEmpty());
    QCOMPARE(recorder.losses().size(), 1); // cut by the page's edge all the same
}

// A bar painted over the foot of a page hides the label standing there; the
// glyph images' edge pixels above the bar show nothing.
void tst_TextRecorder::coveredText_data()
{
    QTest::addColumn<qreal>("shows"); // pixels of the ink above the fill
    QTest::addColumn<bool>("inSight");
    QTest::newRow("wholly under the fill") << 0.0 << false;
    // The limit lies between one and two pixels: one row of ink above the fill counts as hidden,
    // two as in sight.
    QTest::newRow("its edge pixel above the fill") << 1.0 << false;
    QTest::newRow("two pixels above the fill") << 2.0 << true;
    QTest::newRow("half above the fill") << 8.0 << true;
}

// A first painter records the label, a second lays the fill over it, since the fill's place
// depends on the ink the recorder measured.
void tst_TextRecorder::coveredText()
{
    QFETCH(qreal, shows);
    QFETCH(bool, inSight);
    QFont font;
    font.setPixelSize(13);
    textcheck::TextRecorder recorder(QSize(800, 600));
    {
        QPainter painter(&recorder);
        painter.setFont(font);
        painter.drawText(QRectF(580, 549, 200, 50), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("V 2.1.4"));
    }
    QCOMPARE(recorder.runs().size(), 1);
    // Taken as a copy before the fill is painted, because the run may be gone from the list
    // afterwards.
    const QRectF ink = recorder.runs().first().ink;
    {
        QPainter painter(&recorder);
        // For shows = 2 the fill starts two pixels below the ink's top and covers the rest down
        // past the page's foot.
        painter.fillRect(QRectF(0, ink.top() + shows, 800, 600), Qt::black);
    }
    QCOMPARE(recorder.runs().size(), inSight ? 1 : 0);
}

// Pixmaps and font metrics need an application object, which this macro creates before the tests
// run.
QTEST_MAIN(tst_TextRecorder)
#include "tst_textrecorder.moc"
