/*
 * Checks the pieces of the waiting page one at a time, either by painting an item into an image
 * and reading its pixels back, or by putting it in a small scene and watching what gets repainted.
 * onBackdrop() makes the images; lighter(), lightRows() and boxOf() turn them into rows and boxes
 * that are compared with geometry worked out from the item's size. Tests that record repaints
 * depend on the event loop: they let the opening paint pass, clear the record, and only then
 * change the item. Items are built afresh in each test, but the local device record is shared, so
 * the test that edits it puts it back.
 */
#include "waitingtestsupport.h"

#include "ui/main/qvballanimationitem.h"
#include "ui/main/qvqrcodeitem2.h"
#include "ui/main/qvwaitinginfoitem.h"
#include "ui/main/qvwaitinginfostaticpixmapitem.h"
#include "ui/main/qvwaitingscene.h"
#include "ui/main/qvwaitingtitleitemh.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvgraphicsimagebtn.h"

#include <QGraphicsView>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalSpy>

namespace {

// Its HSL lightness is (60 + 10) / 2 = 35, dark enough for white text, lines and the ball to stand
// out in lighter().
const QColor kBackdrop(10, 30, 60);

// Calls paint() directly, so item coordinates are image pixels moved by offset, the item's own
// position plays no part, and child items are not drawn. Option and widget are null, so it suits
// only items whose paint() reads neither. The offset brings into view what an item draws at
// negative coordinates.
QImage onBackdrop(QGraphicsItem *item, QSize size, QPoint offset = QPoint())
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so the fill has to come before the painting.
    image.fill(kBackdrop);
    QPainter painter(&image);
    painter.translate(offset);
    item->paint(&painter, nullptr, nullptr);
    return image;
}

// A borderless view of a 600 by 60 scene that notes what it repaints.
class BallView : public QGraphicsView
{
public:
    // Without frame or scroll bars, and as large as the scene, the view maps scene coordinates to
    // viewport pixels one to one, so painted can be compared with rectangles mapped to the scene.
    // The view shows itself here; a test still has to wait until it is exposed.
    explicit BallView(QGraphicsScene *scene)
        : QGraphicsView(scene)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFixedSize(600, 60);
        show();
    }
    // Only grows while paint events arrive; a test assigns an empty region to begin a new
    // measurement.
    QRegion painted;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        painted += event->region();
        QGraphicsView::paintEvent(event);
    }
};

// The limit is 35 + 40 = 75: pixels barely brighter than the backdrop do not count, while
// half-transparent white, near 145, does.
bool lighter(const QImage &image, int x, int y)
{
    return toolkittest::pixel(image, x, y).lightness() > kBackdrop.lightness() + 40;
}

// Rows of the image between top and bottom that hold a pixel lighter than the backdrop.
QList<int> lightRows(const QImage &image, int x, int top, int bottom)
{
    QList<int> rows;
    // The bottom row is left out, so an image height can be passed as it is.
    for (int y = top; y < bottom; ++y) {
        if (lighter(image, x, y))
            rows.append(y);
    }
    return rows;
}

// Bounding box of the pixels close to `colour`.
QRect boxOf(const QImage &image, const QColor &colour)
{
    // Uniting a null QRect with a pixel gives just that pixel, so the box needs no special first
    // step and stays null when nothing matches.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = toolkittest::pixel(image, x, y);
            // Staying within 30 in each channel leaves out edge pixels blended with the backdrop:
            // half red over it is about (132, 15, 30), far short of 255 in red.
            if (qAbs(c.red() - colour.red()) < 30 && qAbs(c.green() - colour.green()) < 30
                && qAbs(c.blue() - colour.blue()) < 30)
                box = box.united(QRect(x, y, 1, 1));
        }
    }
    return box;
}

} // namespace

// Qt Test runs the private slots in the order they are declared; a slot whose name ends in _data
// is not a test itself but supplies the rows for the test of the same name.
class tst_QVWaitingItems : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy can store a signal's arguments only if their types are registered;
    // QGraphicsScene::changed carries a list of rectangles.
    void initTestCase() { qRegisterMetaType<QList<QRectF>>(); }
    void infoBlockLayout();
    void infoBlockTexts();
    void ballRollsToAndFro();
    void ballDrawing();
    void ballStepRepaintsOnlyTheBall();
    void ballStepsLeaveNoTrace();
    void waitingTextSize();
    void titleBand();
    void osIconTable_data();
    void osIconTable();
    void unknownDeviceTypeHasNoIcon();
    void qrBannerDrawing();
    void qrBannerCoversItsCaption_data();
    void qrBannerCoversItsCaption();
    void qrBannerNewTextIsRepainted();
    void qrBannerWithoutPictures();

private:
    // Lives as long as the test object; the banner tests put their pictures in its skin folder.
    waitingtest::Environment m_env;
};

void tst_QVWaitingItems::infoBlockLayout()
{
    // Built at another size first, so the numbers below also show that resize() lays the block out
    // again. At a height of 449 the row starts at int(449 * 0.765) = 343 and is int(449 * 0.18) =
    // 80 high.
    QVWaitingInfoitem block(450, 280, QString());
    block.resize(960, 449);
    const ControlSettingBtn *row = block.allowFoundBtn();
    QCOMPARE(row->pos(), QPointF(0, 343));
    QCOMPARE(row->boundingRect().size(), QSizeF(960, 80));
    QCOMPARE(row->font().pixelSize(), 32);
    QCOMPARE(row->btnMode(), int(ControlSettingBtn::Mode_Switch));
    QCOMPARE(row->getTitleText(), QStringLiteral("Can be long time projected"));
    // Scene hit tests go by shape(), so an empty one keeps the block itself from being found under
    // the mouse.
    QVERIFY(block.shape().isEmpty());

    // Five thin lines across the whole width; a column at the right edge
    // crosses nothing else.
    const QImage image = onBackdrop(&block, QSize(960, 449));
    QCOMPARE(lightRows(image, 955, 0, 449), QList<int>({ 127, 199, 271, 343, 422 }));
    QCOMPARE(lightRows(image, 3, 0, 449), QList<int>({ 127, 199, 271, 343, 422 }));
    // Half white over the backdrop has a lightness of about 145; solid white would give 255 and
    // fail.
    const QColor line = toolkittest::pixel(image, 500, 422);
    QVERIFY(line.lightness() < 200); // half-transparent white
}

void tst_QVWaitingItems::infoBlockTexts()
{
    QVWaitingInfoitem block(960, 449, QString());
    block.setInfoName(QStringLiteral("studio-mac"));
    block.setInfoIP(QStringLiteral("192.168.7.20"));
    block.setInfoResolution(QStringLiteral("2880x1800"));
    const QImage image = onBackdrop(&block, QSize(960, 449));

    // Leaves out the first two rows and the last row of a band, because the separator lines there
    // are light too and would join the text's box.
    auto textBox = [&](int top, int bottom) {
        QRect box;
        for (int y = top + 2; y < bottom - 1; ++y) {
            for (int x = 0; x < 960; ++x) {
                if (lighter(image, x, y))
                    box = box.united(QRect(x, y, 1, 1));
            }
        }
        return box;
    };
    // Name, address and resolution each centred in their band; the name larger.
    const QRect name = textBox(0, 127);
    const QRect ip = textBox(127, 199);
    const QRect resolution = textBox(199, 271);
    for (const QRect &box : { name, ip, resolution }) {
        QVERIFY(!box.isEmpty());
        QVERIFY2(qAbs(box.center().x() - 480) < 6, qPrintable(QString::number(box.center().x())));
    }
    // The bands from 0 to 127 and from 127 to 199 have their middles at 63 and 163. Ink is not
    // spread evenly around a text's middle, hence the slack of 8.
    QVERIFY(qAbs(name.center().y() - 63) < 8);
    QVERIFY(qAbs(ip.center().y() - 163) < 8);
    QVERIFY(name.height() > ip.height());
    // The empty band between the resolution and the switch stays empty.
    QVERIFY(textBox(271, 343).isEmpty());
}

void tst_QVWaitingItems::ballRollsToAndFro()
{
    QVBallAnimationItem ball(400, 48);
    ball.resize(480, 27);
    QPropertyAnimation *run = ball.animation();
    QCOMPARE(run->state(), QAbstractAnimation::Running);
    // A paused animation no longer follows the clock, yet setCurrentTime() still writes the
    // property, so the position can be read at exact times.
    run->pause();
    // The ball goes from 2 to 480 - 27 + 2 = 455 in six seconds and back in the next six. At 3000
    // ms it is halfway, at 2 + 453 / 2 = 228.5, which is cut to 228.
    const QList<QPair<int, int>> steps = { { 0, 2 }, { 3000, 228 }, { 6000, 455 }, { 9000, 228 }, { 11999, 2 } };
    for (const auto &step : steps) {
        run->setCurrentTime(step.first);
        QCOMPARE(ball.getBallPosX(), step.second);
    }
    // Endless: the next run starts at the left end again.
    run->setCurrentTime(12000 + 6000);
    // 18000 ms is 6000 ms into the second run, which is loop 1 because loops count from 0; the
    // ball is then at the right end.
    QCOMPARE(run->currentLoop(), 1);
    QCOMPARE(ball.getBallPosX(), 455);
}

void tst_QVWaitingItems::ballDrawing()
{
    QVBallAnimationItem ball(480, 27);
    // Stopped first, so that no animation step can overwrite the position set by hand.
    ball.stopAnimation();
    ball.setBallPosX(455);
    const QImage image = onBackdrop(&ball, QSize(480, 27));
    // Along the middle row: the track's two ends and the ball, 23 wide, at 455.
    QList<int> run;
    // The scan keeps clear of the track's two ends, which are light as well; the first light
    // column it meets is then the ball's left edge.
    for (int x = 5; x < 475; ++x) {
        if (lighter(image, x, 13))
            run.append(x);
    }
    QVERIFY(!run.isEmpty());
    QVERIFY2(qAbs(run.first() - 455) <= 1, qPrintable(QString::number(run.first())));
    QVERIFY(lighter(image, 476, 13));
    QVERIFY(!lighter(image, 240, 13)); // the track is an outline
    QVERIFY(lighter(image, 240, 0) || lighter(image, 240, 1));
    // Column 466 is about the middle of the ball, 455 + 23 / 2, where its top edge is highest: row
    // 1 is still gap, row 4 is already ball.
    QVERIFY(!lighter(image, 466, 1)); // a gap between the track's edge and the ball
    QVERIFY(lighter(image, 466, 4));
}

void tst_QVWaitingItems::ballStepRepaintsOnlyTheBall()
{
    // Sixty steps a second: each repaints where the ball was and where it is,
    // not the whole track, nor the items just above and below it.
    QGraphicsScene scene(0, 0, 600, 60);
    auto *ball = new QVBallAnimationItem(480, 27);
    ball->setPos(60, 16);
    scene.addItem(ball);
    ball->stopAnimation();
    ball->setBallPosX(100);
    BallView view(&scene);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    // The first exposure paints the whole view; dropping that record leaves only the step's own
    // repaint to measure.
    view.painted = QRegion();

    ball->setBallPosX(102);
    QTRY_VERIFY(!view.painted.isEmpty());
    // The ball is 23 wide, so at 100 it covers columns 100 to 122 and at 102 columns 102 to 124:
    // together 25 columns. With the item at x 60 they start at 160 in the scene, and the repaint
    // has to stay narrower than 2 * 25 = 50.
    const QRect ballArea = ball->mapRectToScene(QRectF(100, 2, 25, 23)).toAlignedRect();
    QVERIFY(view.painted.contains(ballArea));
    QVERIFY2(view.painted.boundingRect().width() < 2 * ballArea.width(),
             qPrintable(QStringLiteral("repainted %1 px wide").arg(view.painted.boundingRect().width())));
    // The item ends at scene y 16 + 27 = 43; a little more is allowed for the margin the view adds
    // around an update.
    QVERIFY(view.painted.boundingRect().bottom() < ball->mapToScene(0, 27).y() + 2);

    // The same place again repaints nothing.
    view.painted = QRegion();
    ball->setBallPosX(102);
    // No signal tells that a repaint did not happen, so the event loop gets 50 ms in which one
    // could arrive.
    QTest::qWait(50);
    QVERIFY(view.painted.isEmpty());
}

void tst_QVWaitingItems::ballStepsLeaveNoTrace()
{
    // What the view shows after many small steps, each repainting only part
    // of the item, is what a full paint of the same place shows.
    QGraphicsScene scene(0, 0, 600, 60);
    scene.setBackgroundBrush(kBackdrop);
    auto *ball = new QVBallAnimationItem(480, 27);
    ball->setPos(60, 16);
    scene.addItem(ball);
    ball->stopAnimation();
    BallView view(&scene);
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Short steps to the right, one jump of 32 that is longer than the ball is wide, then steps
    // back to the left. Events are handled after each step; otherwise several moves would merge
    // into one repaint and could hide a leftover.
    for (const int x : { 2, 3, 5, 6, 8, 40, 41, 43, 44, 42, 40, 39, 37 }) {
        ball->setBallPosX(x);
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(!view.viewport()->visibleRegion().isEmpty());
    // grabWindow() copies what the partial repaints left on the screen, while grab() renders the
    // view anew. Both become RGB32 because images of different formats do not compare equal.
    const QImage shown = view.screen()->grabWindow(view.winId()).toImage();
    const QImage fresh = view.grab().toImage();
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), fresh.convertToFormat(QImage::Format_RGB32));
}

void tst_QVWaitingItems::waitingTextSize()
{
    // Two thirds of the height with the fraction dropped: 40 gives 26.7, so 26, and 60 gives 40.
    QCOMPARE(QVWaitingInfoStaticPixmapItem::textPixelSize(40), 26);
    QCOMPARE(QVWaitingInfoStaticPixmapItem::textPixelSize(60), 40);
    QVWaitingInfoStaticPixmapItem text(960, 40);
    text.setInfo(QStringLiteral("Waiting to be projected..."));
    const QImage image = onBackdrop(&text, QSize(960, 40));
    QRect box;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 960; ++x)
            if (lighter(image, x, y))
                box = box.united(QRect(x, y, 1, 1));
    QVERIFY(qAbs(box.center().x() - 480) < 6);
    // The height of the ink depends on the font in use, so a range is checked and not one number.
    QVERIFY(box.height() >= 14 && box.height() <= 30);
}

void tst_QVWaitingItems::titleBand()
{
    QVWaitingTitleItemH band(200, 20, QVUIDataManager::getAppPath());
    QSignalSpy toSetting(&band, &QVWaitingTitleItemH::sigToSetting);
    band.resize(1920, 108);
    QCOMPARE(band.boundingRect(), QRectF(0, 0, 1920, 108));
    QVERIFY(band.shape().isEmpty());
    QVERIFY(!band.settingsBtn()->isVisible());
    // The button is a square as high as the band, set against its right end: 1920 - 108 = 1812.
    QCOMPARE(band.settingsBtn()->pos(), QPointF(1812, 0));
    QCOMPARE(band.settingsBtn()->boundingRect().size(), QSizeF(108, 108));

    // Only the faint fill: no logo (the path names a folder) and no text.
    QImage image = toolkittest::blankImage(QSize(1920, 108));
    {
        // onBackdrop() would not do here: over an opaque backdrop the alpha read back is 255,
        // whatever the fill's own alpha. The inner scope ends the painter before the pixels are
        // read.
        QPainter painter(&image);
        band.paint(&painter, nullptr, nullptr);
    }
    QCOMPARE(toolkittest::pixel(image, 0, 0).alpha(), 10);
    QCOMPARE(toolkittest::pixel(image, 100, 50), toolkittest::pixel(image, 1900, 100));

    // Emitted directly because a hidden button gets no mouse events; the band has to pass it on as
    // its own signal.
    emit band.settingsBtn()->pressed();
    QCOMPARE(toSetting.count(), 1);
}

void tst_QVWaitingItems::osIconTable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    QTest::newRow("Windows") << 0 << "/skin/icon_os.png";
    QTest::newRow("Android") << 1 << "/skin/icon_android.png";
    QTest::newRow("iOS") << 2 << "/skin/icon_apple.png";
    QTest::newRow("Mac") << 3 << "/skin/icon_mac.png";
    QTest::newRow("Ubuntu") << 4 << "/skin/icon_ubt.png";
    // The table covers 0 to 4; numbers on either side of it have to give an empty path.
    QTest::newRow("one past the table") << 5 << "";
    QTest::newRow("largest byte") << 255 << "";
    QTest::newRow("negative") << -1 << "";
}

void tst_QVWaitingItems::osIconTable()
{
    QFETCH(int, type);
    QFETCH(QString, path);
    QCOMPARE(waitingOsIconPath(type), path);
}

void tst_QVWaitingItems::unknownDeviceTypeHasNoIcon()
{
    DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    local->deviceType = DeviceTypeMac;
    {
        // This scene shows that a known type does get an icon, so the missing one below is due to
        // the type and not to the surroundings.
        QVWaitingScene scene(800, 600);
        QVERIFY(scene.infoBlock()->hasIcon());
    }
    // The icon is settled by the time the constructor returns, so the record has to change before
    // the next scene is built.
    local->deviceType = 200;
    QVWaitingScene scene(800, 600);
    QVERIFY(!scene.infoBlock()->hasIcon());
    QCOMPARE(scene.infoBlock()->infoName(), local->name);
    // The record is shared by the process, so the Mac type is put back for the tests that follow.
    local->deviceType = DeviceTypeMac;
}

void tst_QVWaitingItems::qrBannerDrawing()
{
    const QString qr = toolkittest::writePicture(m_env.appDir().path(QStringLiteral("skin/red.png")), QSize(50, 50), Qt::red);
    const QString logo = toolkittest::writePicture(m_env.appDir().path(QStringLiteral("skin/blue.png")), QSize(200, 100), Qt::blue);
    QVQRCodeItem2 banner(300, 50, qr, logo);
    banner.resize(960, 130);
    banner.setBottomText(QStringLiteral("Download : cn.quorvel.example"));
    banner.setScanText(QStringLiteral("Scan DownLoad"));

    // Painted 40 pixels down, so that the caption above the banner shows.
    const QImage image = onBackdrop(&banner, QSize(960, 40 + 130), QPoint(0, 40));
    // Moved back up by 40, so that the numbers below are in the banner's own coordinates.
    const QRect red = boxOf(image, Qt::red).translated(0, -40);
    QVERIFY2(red.left() >= 820 && red.left() <= 822 && red.right() >= 945 && red.right() <= 946,
             qPrintable(QStringLiteral("%1..%2").arg(red.left()).arg(red.right())));
    QCOMPARE(red.top(), 0);
    QVERIFY(red.bottom() >= 124 && red.bottom() <= 125);

    // The logo fits 319 x 57 keeping its 2:1 shape, centred, top at half its height.
    const QRect blue = boxOf(image, Qt::blue).translated(0, -40);
    // The height decides: 57 rows make a 2:1 logo 114 wide, well within 319, while the full width
    // would need 159 rows. Half of 57, cut to 28, is its top.
    QCOMPARE(blue.size(), QSize(114, 57));
    QVERIFY(qAbs(blue.center().x() - 480) <= 1);
    QCOMPARE(blue.top(), 28);

    // The download line sits in the band from 43/60 of the height.
    QRect text;
    // A lightness above 200 picks out the white text; pure red and blue come to about 127, which
    // lighter() would accept. The columns stop at 800, short of the QR square at 820. 43/60 of 130
    // is 93.2, hence the limit of 93 below.
    for (int y = 40; y < image.height(); ++y)
        for (int x = 0; x < 800; ++x)
            if (toolkittest::pixel(image, x, y).lightness() > 200 && !blue.translated(0, 40).contains(x, y))
                text = text.united(QRect(x, y - 40, 1, 1));
    QVERIFY(text.top() >= 93);
    QVERIFY(text.bottom() <= 125);
    QVERIFY(qAbs(text.center().x() - 480) < 8);

    // The caption is above the banner's top edge, over the QR square.
    QRect caption;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 960; ++x)
            if (toolkittest::pixel(image, x, y).lightness() > 200)
                caption = caption.united(QRect(x, y - 40, 1, 1));
    QVERIFY(!caption.isEmpty());
    // The banner's area begins a quarter of its height above its top edge, at -32.5, hence the
    // limit of -33.
    QVERIFY(caption.top() >= -33 && caption.bottom() < 0);
    QVERIFY(caption.left() >= 820 && caption.right() <= 947);
}

void tst_QVWaitingItems::qrBannerCoversItsCaption_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("landscape banner") << QSize(960, 130);
    QTest::newRow("portrait banner, QR past the right edge") << QSize(899, 184);
}

void tst_QVWaitingItems::qrBannerCoversItsCaption()
{
    QFETCH(QSize, size);
    QVQRCodeItem2 banner(300, 50, QString(), QString());
    banner.resize(size.width(), size.height());
    // A scene erases and repaints an item by its bounding rectangle, so what the banner draws
    // beyond its nominal size has to lie inside it too.
    const QRectF bounds = banner.boundingRect();
    QVERIFY(bounds.contains(QRectF(QPointF(0, 0), QSizeF(size))));
    QVERIFY(bounds.contains(QVQRCodeItem2::scanTextBand(size.width(), size.height())));
    QVERIFY(bounds.contains(QVQRCodeItem2::qrSquare(size.width(), size.height())));
    QVERIFY(bounds.contains(QVQRCodeItem2::bottomTextBand(size.width(), size.height())));
    // That is -32.5 for the height of 130 and -46 for 184.
    QCOMPARE(bounds.top(), -0.25 * size.height());
}

void tst_QVWaitingItems::qrBannerNewTextIsRepainted()
{
    // A language change hands the banner new texts; the area repainted must
    // take in the caption above the banner, or the old caption stays on screen.
    QGraphicsScene scene(0, 0, 1920, 1080);
    auto *banner = new QVQRCodeItem2(960, 130, QString(), QString());
    banner->setPos(487, 832);
    scene.addItem(banner);
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    QCoreApplication::processEvents();
    // The scene emits changed() from the event loop. The round above reports the banner being
    // added; without that entry the last one can only come from the new text.
    changed.clear();

    banner->setScanText(QStringLiteral("扫码下载"));
    QVERIFY(changed.wait(2000));
    // One signal may carry several rectangles, so their union is what has to take in the caption's
    // band.
    QRectF repainted;
    for (const QRectF &rect : changed.last().at(0).value<QList<QRectF>>())
        repainted |= rect;
    QVERIFY(repainted.contains(banner->mapRectToScene(QVQRCodeItem2::scanTextBand(960, 130))));
}

void tst_QVWaitingItems::qrBannerWithoutPictures()
{
    // No picture is written under this name, so loading it fails; the column probed below, 880, is
    // well inside the square that starts at about 820.
    QVQRCodeItem2 banner(960, 130, m_env.appDir().path(QStringLiteral("skin/none.png")), QString());
    banner.setBottomText(QStringLiteral("Download : x"));
    const QImage image = onBackdrop(&banner, QSize(960, 130));
    // Only the text: the QR square stays backdrop.
    QCOMPARE(toolkittest::pixel(image, 880, 60), kBackdrop);
    QVERIFY(!boxOf(image, Qt::white).isEmpty());
}

// Creates the QApplication that widgets need before it builds the test object, and so before
// m_env. The moc output is included after it because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(tst_QVWaitingItems)
#include "tst_qvwaitingitems.moc"
