/*
 * Paints two full-page status panels off screen and reads the result back, either as pixels or as
 * recorded text runs. The pixel checks rest on a colour convention: the ground is white, the test
 * picture is pure red, and textRows takes whatever differs from both as text. initTestCase writes
 * that picture and sets up the shared UI data once, before the tests that use them. Layout tests
 * compare positions with fixed figures, the "keeps every word" tests look for text that was cut
 * off, and the last test sends key releases and counts the focus signals.
 */
#include "sendertestsupport.h"

#include "ui/main/qvnoreceiverpanelitem.h"
#include "ui/main/qvnotonlinepanelitem.h"
#include "tools/textfit/textrecorder.h"

#include <QFontMetrics>
#include <QtMath>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>

namespace {

// Rows of the image that hold a pixel that is neither the white background
// nor the test picture's red.
QPair<int, int> textRows(const QImage &image, int fromY = 0)
{
    // Both stay -1 when no row holds text, so a blank image gives { -1, -1 } and fails the lower
    // bounds in the layout tests.
    int first = -1, last = -1;
    for (int y = fromY; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Only exact white and exact red are skipped. A blended pixel at the picture's edge
            // would count as text, so noReceiverLayout starts its scan below the picture.
            if (p != qRgba(255, 255, 255, 255) && p != qRgba(255, 0, 0, 255)) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return { first, last };
}

QRect redBox(const QImage &image)
{
    // A null QRect united with another gives the other, so the first red pixel sets the box.
    // Without red the result stays null, which missingPictureKeepsText relies on.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgba(255, 0, 0, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

const char *reason = "Detect the equipment without accepting";

} // namespace

class tst_QVStatusPanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QVUIDataManager::Release(); }
    void noReceiverLayout_data();
    void noReceiverLayout();
    void noReceiverTextsKeepEveryWord_data();
    void noReceiverTextsKeepEveryWord();
    void missingPictureKeepsText();
    void offlineLayout();
    void offlineReasonKeepsEveryWord_data();
    void offlineReasonKeepsEveryWord();
    void keys_data();
    void keys();

private:
    // Points at the static object in initTestCase and owns nothing.
    toolkittest::AppDir *m_appDir = nullptr;
    QString m_picture;
};

void tst_QVStatusPanels::initTestCase()
{
    // Static, because the directory and the picture in it must outlast this function; later tests
    // load files from it.
    static toolkittest::AppDir appDir;
    m_appDir = &appDir;
    m_picture = toolkittest::writePicture(appDir.path(QStringLiteral("skin/solid.png")), QSize(50, 50), Qt::red);
    sendertest::registerTypes();
    QVUIDataManager::GetInstance()->initUIDataModule(1920, 1080);
}

void tst_QVStatusPanels::noReceiverLayout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("picture");
    // The picture is centred across the screen: (1920 - 330) / 2 = 795 here and (1080 - 600) / 2 =
    // 240 in portrait.
    QTest::newRow("landscape") << QSize(1920, 1080) << QRect(795, 78, 330, 330);
    QTest::newRow("portrait") << QSize(1080, 1920) << QRect(240, 100, 600, 600);
}

void tst_QVStatusPanels::noReceiverLayout()
{
    QFETCH(QSize, size);
    QFETCH(QRect, picture);
    QVNoReceiverPanelItem panel(size.width(), size.height());
    panel.setPixmap(m_picture);
    panel.setReasonText(QString::fromLatin1(reason));
    panel.setOperationTitleText(QStringLiteral("Please try the following:"));
    panel.setOperationContext(QStringLiteral("1,first line \n2,second line"));
    const QImage image = toolkittest::renderItem(&panel, size);
    QCOMPARE(redBox(image), picture);
    const QPair<int, int> rows = textRows(image, picture.bottom() + 1);
    // QRect::bottom() is the last row inside, so in landscape it is 78 + 330 - 1 = 407 and y1 is
    // 438. The first ink must then lie in rows 438 to 457, which leaves room for blank space above
    // the letters.
    const int y1 = picture.bottom() + 1 + 30;
    QVERIFY2(rows.first >= y1 && rows.first < y1 + 20, qPrintable(QString::number(rows.first)));
    QVERIFY(rows.second > rows.first + 40); // heading and advice below the reason
    QCOMPARE(toolkittest::pixel(image, 0, 0), QColor(Qt::white));
}

void tst_QVStatusPanels::noReceiverTextsKeepEveryWord_data()
{
    QTest::addColumn<bool>("heading"); // the heading line, else the reason line
    QTest::newRow("reason") << false;
    QTest::newRow("heading") << true;
}

void tst_QVStatusPanels::noReceiverTextsKeepEveryWord()
{
    QFETCH(bool, heading);
    // Letter spacing of a fraction of a pixel gives text widths with fractions
    // whatever the font engine's hinting.
    const QFont applicationFont = QGuiApplication::font();
    // Set up before the font changes, because a failing QVERIFY returns from the function at once
    // and later tests must still get the original application font.
    const auto restoreFont = qScopeGuard([applicationFont] { QGuiApplication::setFont(applicationFont); });
    QFont spaced = applicationFont;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    QGuiApplication::setFont(spaced);
    // At 1920 x 1080 the reason is 50 px high and the heading 33 px.
    QFont font = spaced;
    // The measuring font must equal the one the panel draws with, or the widths below cannot be
    // compared with the painted ones.
    font.setPixelSize(heading ? 33 : 50);
    const QFontMetrics whole(font);
    const QFontMetricsF exact(font);
    // A text whose width has a fraction that a whole-pixel width drops.
    QString text;
    for (int n = 1; n < 1000 && text.isEmpty(); ++n) {
        const QString candidate = QStringLiteral("Please try the following %1 times").arg(n);
        // With glyphs of whole-pixel width, a text of 34 characters (n = 100) gains 34 x 0.3 =
        // 10.2 px of spacing, and the int width loses the 0.2. A line laid out to the int width
        // would be too narrow for such a text.
        if (whole.horizontalAdvance(candidate) < exact.horizontalAdvance(candidate) - 0.01)
            text = candidate;
    }
    QVERIFY(!text.isEmpty());
    const qreal width = exact.horizontalAdvance(text);
    const qreal lastWord = exact.horizontalAdvance(QStringLiteral(" times"));

    QVNoReceiverPanelItem panel(1920, 1080);
    if (heading)
        panel.setOperationTitleText(text);
    else
        panel.setReasonText(text);
    const QImage image = toolkittest::renderItem(&panel, QSize(1920, 1080));
    // The crop takes rows 409 to 1079 (409 + 671 = 1080), the part below the picture's place,
    // where both texts are drawn.
    const QRect painted = toolkittest::paintedBox(image.copy(0, 409, 1920, 671), qRgb(255, 255, 255));
    QVERIFY(!painted.isEmpty());
    // One line, holding its last word.
    QVERIFY2(painted.height() <= whole.height(), qPrintable(QString::number(painted.height())));
    // Without " times" the ink could reach at most width - lastWord. Half a word of slack allows
    // for the blank margins of the outer letters and still tells the two cases apart.
    QVERIFY2(painted.width() > width - lastWord / 2,
             qPrintable(QStringLiteral("%1 of %2").arg(painted.width()).arg(width)));
}

void tst_QVStatusPanels::missingPictureKeepsText()
{
    QVNoReceiverPanelItem with(1920, 1080), without(1920, 1080);
    with.setPixmap(m_picture);
    // This file is never written, so loading it fails and the panel has only its text to show.
    without.setPixmap(m_appDir->path(QStringLiteral("skin/missing.png")));
    for (QVNoReceiverPanelItem *panel : { &with, &without })
        panel->setReasonText(QString::fromLatin1(reason));
    const QImage a = toolkittest::renderItem(&with, QSize(1920, 1080));
    const QImage b = toolkittest::renderItem(&without, QSize(1920, 1080));
    QVERIFY(redBox(b).isNull());
    // The panel without a picture is scanned from row 0 and the other from 409. Equal results mean
    // that the text did not move up into the empty place and that nothing was drawn there instead.
    QCOMPARE(textRows(b), textRows(a, 409));
    QCOMPARE(a.copy(0, 409, 1920, 671), b.copy(0, 409, 1920, 671));
}

void tst_QVStatusPanels::offlineLayout()
{
    // A reason of one line is centred in the band from 607 to 663, or in
    // one line's height where the font's lines are taller than that.
    QVNotOnLinePanelItem panel(1920, 1080);
    panel.setPixmap(m_picture);
    panel.setReasonText(QStringLiteral("Network has been disconnected"));
    QCOMPARE(panel.reasonFont().pixelSize(), 50);
    const int line = qCeil(QFontMetricsF(panel.reasonFont()).height());
    // The top comes from 1080 x 540 / 960 = 607.5, cut to 607. The height depends on the installed
    // font, hence the qMax.
    QCOMPARE(panel.reasonRect(), QRect(0, 607, 1920, qMax(56, line)));
    const QImage image = toolkittest::renderItem(&panel, QSize(1920, 1080));
    QCOMPARE(redBox(image), QRect(795, 78, 330, 330));
    const QPair<int, int> rows = textRows(image);
    QVERIFY2(rows.first >= 607 && rows.second <= 607 + qMax(56, line),
             qPrintable(QStringLiteral("%1-%2").arg(rows.first).arg(rows.second)));

    // One that wraps grows the band downwards and is drawn whole in it.
    panel.setReasonText(
        QStringLiteral("Network has been disconnected, please connect to the Internet and try again! Twice"));
    const QRect grown = panel.reasonRect();
    QCOMPARE(grown.topLeft(), QPoint(0, 607));
    QCOMPARE(grown.width(), 1920);
    // More than two font sizes of 50 px, so the band has left its one-line height of 56.
    QVERIFY2(grown.height() > 2 * 50, qPrintable(QString::number(grown.height())));
    const QPair<int, int> wrapped = textRows(toolkittest::renderItem(&panel, QSize(1920, 1080)));
    QVERIFY2(wrapped.first >= 607 && wrapped.second <= grown.bottom() && wrapped.second > 607 + 2 * 50,
             qPrintable(QStringLiteral("%1-%2").arg(wrapped.first).arg(wrapped.second)));

    QVNotOnLinePanelItem portrait(1080, 1920);
    // The picture's last row is 739, and the reason starts 30 px below its end: 140 + 600 + 30 =
    // 770.
    QCOMPARE(portrait.pictureRect(), QRect(240, 140, 600, 600));
    QCOMPARE(portrait.reasonRect(), QRect(0, 770, 1080, 200));
}

// The common screen sizes; the page scene gives the panels the screen's size.
static void addScreenSizes(const QList<QPair<const char *, QString>> &texts)
{
    // Each size is combined with each text, so three texts give 24 rows. All the sizes are
    // landscape.
    const QSize sizes[] = { { 1024, 768 },  { 1280, 1024 }, { 1366, 768 },  { 1440, 900 },
                            { 1680, 1050 }, { 1920, 1080 }, { 1920, 1200 }, { 2560, 1440 } };
    for (const QSize &size : sizes) {
        for (const auto &text : texts) {
            QTest::addRow("%dx%d %s", size.width(), size.height(), text.first) << size << text.second;
        }
    }
}

void tst_QVStatusPanels::offlineReasonKeepsEveryWord_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("reason");
    addScreenSizes({
        { "en", QStringLiteral("Network has been disconnected, please connect to the Internet and try again!") },
        { "zh_CN", QStringLiteral("网络已断开，请连接网络后重试！") },
        { "zh_TW", QStringLiteral("網路已斷開，請連接網路後重試！") },
    });
}

void tst_QVStatusPanels::offlineReasonKeepsEveryWord()
{
    QFETCH(QSize, size);
    QFETCH(QString, reason);
    QGraphicsScene scene(0, 0, size.width(), size.height());
    auto *panel = new QVNotOnLinePanelItem(size.width(), size.height());
    // The scene takes ownership of the panel and deletes it, so there is no delete here.
    scene.addItem(panel);
    panel->setPixmap(m_picture);
    panel->setReasonText(reason);
    textcheck::TextRecorder recorder(size);
    textcheck::paintScene(scene, recorder);
    // Without this check a panel that draws no text at all would pass, since the loop below would
    // have nothing to report.
    QVERIFY(!recorder.runs().isEmpty());
    for (const textcheck::TextRun &run : recorder.losses())
        QFAIL(qPrintable(textcheck::describe(run)));
    // The band keeps its place: it only grows downwards, below the picture.
    const QRect band = panel->reasonRect();
    // The product is cut, not rounded: at 1680 x 1050 it is 590.625 and the band starts at 590.
    QCOMPARE(band.y(), size.width() > size.height() ? int(size.height() * 540.0 / 960) : band.y());
    QVERIFY(band.y() > panel->pictureRect().bottom());
    // bottom() is the last row inside the band, so "less than the height" means the whole band is
    // on the screen.
    QVERIFY(band.bottom() < size.height());
}

void tst_QVStatusPanels::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("pre");
    QTest::addColumn<int>("next");
    // The two numbers are how often each signal must fire: Up asks for the previous widget, Down
    // for the next, and the other keys for neither.
    QTest::newRow("up") << int(Qt::Key_Up) << 1 << 0;
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << 1;
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << 0;
    QTest::newRow("right") << int(Qt::Key_Right) << 0 << 0;
    QTest::newRow("return") << int(Qt::Key_Return) << 0 << 0;
    QTest::newRow("enter") << int(Qt::Key_Enter) << 0 << 0;
}

void tst_QVStatusPanels::keys()
{
    QFETCH(int, key);
    QFETCH(int, pre);
    QFETCH(int, next);
    QVNoReceiverPanelItem noReceiver(800, 600);
    QVNotOnLinePanelItem offline(800, 600);
    // The casts give both pointers one type, which the braced list needs to be deduced.
    for (QVPageItem *panel : { static_cast<QVPageItem *>(&noReceiver), static_cast<QVPageItem *>(&offline) }) {
        QSignalSpy preSpy(panel, &QVPageItem::signalPreWidgetFocus);
        QKeyEvent *handed = nullptr;
        // The lambda runs inside the emitting call, so handed is set before myKeyReleaseEvent
        // returns. It keeps the address only, since the event lives on the stack of this
        // iteration.
        connect(panel, &QVPageItem::signalPreWidgetFocus, this, [&handed](QKeyEvent *e) { handed = e; });
        QSignalSpy nextSpy(panel, &QVPageItem::signalNextWidgetFocus);
        QKeyEvent event = sendertest::keyRelease(key);
        panel->myKeyReleaseEvent(&event);
        QCOMPARE(preSpy.size(), pre);
        QCOMPARE(nextSpy.size(), next);
        // Compares addresses: the receiver must get the very event that came in, not a copy.
        QCOMPARE(handed, pre ? &event : nullptr);
    }
}

// A Q_OBJECT class defined in a .cpp file needs its generated moc code included in the same file,
// as the next line does.
QTEST_MAIN(tst_QVStatusPanels)
#include "tst_qvstatuspanels.moc"
