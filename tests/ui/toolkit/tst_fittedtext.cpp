/*
 * Fits each row's text to its rectangle and compares the returned font and text with the expected
 * outcome, then paints the row on a recording device and asks that device for lost glyphs. Rows
 * that needed fitting are finally painted again with plain drawText, which has to lose glyphs;
 * this shows that the recorder notices a loss and that the row really needs the helper.
 */
#include "tools/textfit/textrecorder.h"
#include "ui/toolkit/textfit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtTest>

// Texts drawn through the fitting helper, checked glyph by glyph as painted.
class tst_FittedText : public QObject
{
    Q_OBJECT

private slots:
    void keepsEveryGlyph_data();
    void keepsEveryGlyph();
};

void tst_FittedText::keepsEveryGlyph_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outcome"); // "as is", "smaller" or "elided"
    const QString name = QStringLiteral("MEETING ROOM BIG SCREEN EAST 7");
    const QString reason =
        QStringLiteral("Network has been disconnected, please connect to the Internet and try again!");
    const int centred = Qt::AlignCenter;
    const int wrapped = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
    QTest::newRow("fits") << QRect(0, 0, 900, 80) << centred << name << "as is";
    QTest::newRow("too wide") << QRect(0, 0, 400, 80) << centred << name << "smaller";
    // The width is ample here; the height of 20 alone forces a 48 pixel font down.
    QTest::newRow("too low") << QRect(0, 0, 1600, 20) << centred << name << "smaller";
    QTest::newRow("wrapped, too low") << QRect(0, 0, 700, 60) << wrapped << reason << "smaller";
    QTest::newRow("wrapped, fits") << QRect(0, 0, 700, 400) << wrapped << reason << "as is";
    QTest::newRow("Chinese, too wide") << QRect(0, 0, 200, 80) << centred
                                       << QStringLiteral("网络已断开，请连接网络后重试！") << "smaller";
    // Thirty characters in 60 pixels leave 2 pixels each, so shrinking is not enough and the text
    // itself must change.
    QTest::newRow("too long at any legible size") << QRect(0, 0, 60, 80) << centred << name << "elided";
}

void tst_FittedText::keepsEveryGlyph()
{
    QFETCH(QRect, rect);
    QFETCH(int, flags);
    QFETCH(QString, text);
    QFETCH(QString, outcome);
    QFont font;
    font.setPixelSize(48);

    const toolkit::FittedText fitted = toolkit::fitText(font, rect, flags, text);
    // Both sides are bools: "smaller" and "elided" need a size below 48, while "as is" needs the
    // size untouched.
    QCOMPARE(fitted.font.pixelSize() < 48, outcome != QLatin1String("as is"));
    QCOMPARE(fitted.text != text, outcome == QLatin1String("elided"));
    if (outcome == QLatin1String("smaller")) {
        // The largest size that fits: one pixel more does not.
        QVERIFY(toolkit::textFits(fitted.font, rect, flags, text));
        QFont larger = fitted.font;
        larger.setPixelSize(fitted.font.pixelSize() + 1);
        QVERIFY(!toolkit::textFits(larger, rect, flags, text));
    }
    if (outcome == QLatin1String("elided"))
        QCOMPARE(fitted.font.pixelSize(), toolkit::kSmallestTextPixels);

    // Drawn as a page draws it: no glyph is cut by the rectangle.
    textcheck::TextRecorder recorder(QSize(rect.width() + 100, rect.height() + 100));
    {
        QPainter painter(&recorder);
        painter.setFont(font);
        // The device is 100 pixels larger each way, so this shift leaves a 50 pixel margin on
        // every side of the rectangle.
        toolkit::drawFittedText(&painter, QRectF(rect.translated(50, 50)), flags, text);
        QCOMPARE(painter.font(), font); // the painter's font is left as it was
    }
    // Without any recorded run the loop below would pass with nothing checked.
    QVERIFY(!recorder.runs().isEmpty());
    for (const textcheck::TextRun &run : recorder.losses())
        QFAIL(qPrintable(textcheck::describe(run)));
    // Unfitted, the same text in the same rectangle loses glyphs.
    if (outcome != QLatin1String("as is")) {
        // Drops the fitted runs, so that losses can only come from the plain painting.
        recorder.clear();
        {
            QPainter painter(&recorder);
            painter.setFont(font);
            painter.drawText(QRectF(rect.translated(50, 50)), flags, text);
        }
        QVERIFY(!recorder.losses().isEmpty());
    }
}

QTEST_MAIN(tst_FittedText)
#include "tst_fittedtext.moc"
