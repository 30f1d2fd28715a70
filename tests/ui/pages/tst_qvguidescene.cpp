/*
 * Drives the guide scene, its strip of pages, its dots and its view through Qt Test, with time
 * moved by hand instead of by the clock. A typical test writes plain coloured pictures into a
 * fresh application folder, builds a scene over them, sends keys or mouse events, steps the driver
 * and compares signals, positions or rendered pixels. The order matters: pictures have to be on
 * disk before the scene is built, and spies are attached after it, so that signals from building
 * and first layout are not counted. The folder, the driver and the scene are shared fixture state,
 * renewed for every test.
 */
#include "guidetestsupport.h"
#include "../toolkit/toolkittestsupport.h"

#include "core/qvoemconfig.h"
#include "ui/pages/qvguidescene.h"
#include "ui/pages/qvguideview.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace toolkittest;
using guidetest::StepDriver;
using guidetest::WarningCatcher;

// Qt Test finds the private slots by itself: init and cleanup run around each test function and
// each data row, and a slot ending in _data fills the table for the slot of the same name. The
// helpers stand outside the slots section so that they are not run as tests.
class tst_QVGuideScene : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fadeEndsTheGuideOnce();
    void pagesFromPictures_data();
    void pagesFromPictures();
    void layout();
    void keys_data();
    void keys();
    void pulls_data();
    void pulls();
    void pullTurnsPagesOfALongerStrip();
    void pagePainting();
    void tinyPageDrawsNoText();
    void dots();
    void view();
    void destroyedWhileFading();

private:
    void writeGuidePictures(int index, bool landscape = true, bool portrait = true);
    QVGuideScene *makeScene(int w = 1920, int h = 1080);

    // Declared in the order they are set up. Members are destroyed in reverse, so the scene goes
    // first here too, as in cleanup.
    std::unique_ptr<AppDir> appDir;
    std::unique_ptr<StepDriver> driver;
    std::unique_ptr<QVGuideScene> scene;
};

// The driver is in place before a test builds its scene, so the fade can be stepped from its very
// start.
void tst_QVGuideScene::init()
{
    appDir.reset(new AppDir);
    // Saving a picture does not create folders, so the one the guide pictures go into has to exist
    // first.
    QDir(appDir->path()).mkpath(QStringLiteral("skin/guide"));
    driver.reset(new StepDriver);
    // The configuration is one object for the whole process. A row that turned the OEM flag on
    // would otherwise pass it on to the next test.
    QVOEMConfig::GetInstance()->m_IsOEM = false;
}

// Runs after a failed test as well, so nothing is left over for the next one. The scene is dropped
// while the driver and the folder still exist.
void tst_QVGuideScene::cleanup()
{
    scene.reset();
    driver.reset();
    appDir.reset();
}

// Writes the picture pair of one page; either half can be left out to imitate an incomplete skin.
// The index follows two fixed zeros, so 1 gives H_lead_001.png, and it should stay a single digit.
// Red for landscape and blue for portrait let pagePainting tell which one was drawn, and a single
// colour stays uniform when scaled.
void tst_QVGuideScene::writeGuidePictures(int index, bool landscape, bool portrait)
{
    if (landscape)
        writePicture(appDir->path(QStringLiteral("skin/guide/H_lead_00%1.png").arg(index)), QSize(192, 108), Qt::red);
    if (portrait)
        writePicture(appDir->path(QStringLiteral("skin/guide/s_lead_00%1.png").arg(index)), QSize(108, 192), Qt::blue);
}

QVGuideScene *tst_QVGuideScene::makeScene(int w, int h)
{
    // As the main window builds it.
    scene.reset(new QVGuideScene);
    // The rectangle comes first because resizeChildren lays the strip and the dots out for the
    // size the scene has by then.
    scene->setSceneRect(0, 0, w, h);
    scene->resizeChildren();
    // The fixture keeps ownership. The pointer is good until the next makeScene, scene.reset() or
    // cleanup.
    return scene.get();
}

// Follows the fade along its 2000 ms: full opacity at 1000, about half at 1500, still running at
// 1990, finished at 2010. The last step of 3000 shows that the end is not reported a second time.
void tst_QVGuideScene::fadeEndsTheGuideOnce()
{
    writeGuidePictures(0);
    QVGuideScene *s = makeScene();
    QSignalSpy over(s, &QVGuideScene::guideOver);
    QVGuideBottomItem *strip = s->bottomItem();
    QCOMPARE(s->fadeAnimation()->duration(), 2000);

    driver->step(1000);
    QCOMPARE(strip->opacity(), 1.0);
    // 1500 ms in, half of the second half has gone by, so opacity should be near 0.5. The margin
    // of 0.02 leaves room for rounding.
    driver->step(500);
    QVERIFY(qAbs(strip->opacity() - 0.5) < 0.02);
    // Keys and pulls do not stop it.
    s->myKeyReleaseEvent(std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier).get());
    sendMouse(s, QEvent::GraphicsSceneMousePress, QPointF(500, 500));
    driver->step(490);
    QCOMPARE(over.size(), 0);
    driver->step(20);
    QCOMPARE(over.size(), 1);
    QCOMPARE(strip->opacity(), 0.0);
    driver->step(3000);
    QCOMPARE(over.size(), 1);
}

// A page needs both of its pictures: with either one missing the strip holds no page at all. The
// slogan starts with the configured name only when the OEM flag is set.
void tst_QVGuideScene::pagesFromPictures_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<bool>("oem");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("slogan");

    QTest::newRow("both pictures") << true << true << false << 1
                                   << QStringLiteral("Quorvel, the Most Powerful Projection Software!");
    QTest::newRow("OEM name") << true << true << true << 1
                              << QStringLiteral("Acme Cast, the Most Powerful Projection Software!");
    QTest::newRow("no portrait picture") << true << false << false << 0 << QString();
    QTest::newRow("no landscape picture") << false << true << false << 0 << QString();
    QTest::newRow("no pictures") << false << false << false << 0 << QString();
}

void tst_QVGuideScene::pagesFromPictures()
{
    QFETCH(bool, landscape);
    QFETCH(bool, portrait);
    QFETCH(bool, oem);
    QFETCH(int, pages);
    QFETCH(QString, slogan);
    writeGuidePictures(0, landscape, portrait);
    QVOEMConfig *config = QVOEMConfig::GetInstance();
    config->m_IsOEM = oem;
    const QString name = config->m_AppName;
    config->m_AppName = QStringLiteral("Acme Cast");
    QVGuideScene *s = makeScene();
    // Put back before the first check, because a failing QCOMPARE returns from the function at
    // once and would leave the changed name in the shared configuration. It also means the slogan
    // must have been composed while the scene was being built.
    config->m_AppName = name;

    QVGuideBottomItem *strip = s->bottomItem();
    // The count stays one even when the page could not be made.
    QCOMPARE(strip->count(), 1);
    QCOMPARE(strip->pages().size(), pages);
    if (pages)
        QCOMPARE(strip->pages().at(0)->showText(), slogan);
    QCOMPARE(strip->zValue(), 1.0);
    QCOMPARE(s->dotsItem()->zValue(), 1.5);
    QVERIFY(!s->dotsItem()->isVisible());
    QCOMPARE(s->dotsItem()->count(), 1);

    // Without a page the guide still ends on time.
    QSignalSpy over(s, &QVGuideScene::guideOver);
    driver->step(2010);
    QCOMPARE(over.size(), 1);
}

// The page fills the scene, and the dots take a full-width band 30 high that ends 20 above the
// bottom edge: 1080 - 30 - 20 = 1030, and after turning to portrait 1920 - 30 - 20 = 1870.
void tst_QVGuideScene::layout()
{
    writeGuidePictures(0);
    QVGuideScene *s = makeScene(1920, 1080);
    QVGuideImageItem *page = s->bottomItem()->pages().value(0);
    QVERIFY(page);
    QCOMPARE(page->boundingRect(), QRectF(0, 0, 1920, 1080));
    QCOMPARE(page->pos(), QPointF(0, 0));
    QCOMPARE(s->bottomItem()->pos(), QPointF(0, 0));
    QCOMPARE(s->dotsItem()->boundingRect(), QRectF(0, 0, 1920, 30));
    QCOMPARE(s->dotsItem()->pos(), QPointF(0, 1030));

    // Attached after makeScene, so the one signal counted below comes from the resize, which
    // reports the current page 0 again.
    QSignalSpy index(s->bottomItem(), &QVGuideBottomItem::updateCount);
    s->resize(1080, 1920);
    QCOMPARE(s->sceneRect(), QRectF(0, 0, 1080, 1920));
    QCOMPARE(page->boundingRect(), QRectF(0, 0, 1080, 1920));
    QCOMPARE(s->dotsItem()->pos(), QPointF(0, 1870));
    QCOMPARE(index.size(), 1);
    QCOMPARE(index.at(0).at(0).toInt(), 0);
}

// With one page, Right has nowhere to go and gives endPress without a page update, while Left
// settles on page 0 and reports it through updateCount.
void tst_QVGuideScene::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("endPress");
    QTest::addColumn<int>("updates");

    QTest::newRow("Right past the only page") << int(Qt::Key_Right) << 1 << 0;
    QTest::newRow("Left snaps to page 0") << int(Qt::Key_Left) << 0 << 1;
    QTest::newRow("Return does nothing") << int(Qt::Key_Return) << 0 << 0;
    QTest::newRow("Enter does nothing") << int(Qt::Key_Enter) << 0 << 0;
    QTest::newRow("Up is not the guide's") << int(Qt::Key_Up) << 0 << 0;
}

void tst_QVGuideScene::keys()
{
    QFETCH(int, key);
    QFETCH(int, endPress);
    QFETCH(int, updates);
    writeGuidePictures(0);
    QVGuideScene *s = makeScene();
    QSignalSpy pressed(s, &QVGuideScene::endPress);
    QSignalSpy update(s->bottomItem(), &QVGuideBottomItem::updateCount);
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
    s->myKeyReleaseEvent(&event);
    // Longer than the 300 ms slide, so a strip that had wrongly started to move would show it, and
    // short enough that the fade has not ended.
    driver->step(400);
    QCOMPARE(pressed.size(), endPress);
    QCOMPARE(update.size(), updates);
    if (updates)
        QCOMPARE(update.at(0).at(0).toInt(), 0);
    QCOMPARE(s->bottomItem()->pos(), QPointF(0, 0));
    QCOMPARE(s->bottomItem()->currentIndex(), 0);
}

// Only a pull to the left, towards a page that does not exist, gives endPress. One unit is enough,
// so there is no minimum distance.
void tst_QVGuideScene::pulls_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<int>("endPress");

    QTest::newRow("to the left, past the only page") << -200.0 << 1;
    QTest::newRow("to the right, before the first page") << 200.0 << 0;
    QTest::newRow("one unit left") << -1.0 << 1;
}

void tst_QVGuideScene::pulls()
{
    QFETCH(double, dx);
    QFETCH(int, endPress);
    writeGuidePictures(0);
    QVGuideScene *s = makeScene();
    QSignalSpy pressed(s, &QVGuideScene::endPress);
    sendMouse(s, QEvent::GraphicsSceneMousePress, QPointF(900, 500));
    sendMouse(s, QEvent::GraphicsSceneMouseMove, QPointF(900 + dx, 500));
    // Checked before the release: a strip with one page does not follow the mouse in either
    // direction.
    QCOMPARE(s->bottomItem()->pos(), QPointF(0, 0));
    sendMouse(s, QEvent::GraphicsSceneMouseRelease, QPointF(900 + dx, 500));
    driver->step(400);
    QCOMPARE(pressed.size(), endPress);
    QCOMPARE(s->bottomItem()->pos(), QPointF(0, 0));
    QCOMPARE(s->bottomItem()->moveDelta(), 0);
}

void tst_QVGuideScene::pullTurnsPagesOfALongerStrip()
{
    // The program builds one page; the strip itself turns any number, also
    // onto a position whose pictures were missing.
    writeGuidePictures(0);
    writeGuidePictures(1);
    QVGuideScene *s = makeScene(1000, 600);
    QVGuideBottomItem *strip = s->bottomItem();
    strip->setCount(3);
    // Raising the count adds pages, but they get their places from a new layout: page 1 then
    // starts one scene width along, at x 1000.
    s->resizeChildren();
    QCOMPARE(strip->count(), 3);
    // Position 2 has no pictures, so pages() holds two entries although the strip counts three
    // positions.
    QCOMPARE(strip->pages().size(), 2);
    QCOMPARE(strip->pages().at(1)->pos(), QPointF(1000, 0));
    QCOMPARE(strip->slideAnimation()->duration(), 300);

    QSignalSpy update(strip, &QVGuideBottomItem::updateCount);
    // A pull of a single unit to the left turns to the next page.
    sendMouse(s, QEvent::GraphicsSceneMousePress, QPointF(500, 300));
    sendMouse(s, QEvent::GraphicsSceneMouseMove, QPointF(499, 300));
    QCOMPARE(strip->pos(), QPointF(-1, 0));
    sendMouse(s, QEvent::GraphicsSceneMouseRelease, QPointF(499, 300));
    // The index and the dots change on release, before the slide has run; the position catches up
    // in the steps below.
    QCOMPARE(strip->currentIndex(), 1);
    QCOMPARE(update.last().at(0).toInt(), 1);
    QCOMPARE(s->dotsItem()->currentIndex(), 1);
    driver->step(150);
    // Half of the 300 ms slide from -1 to -1000 should be near -500. The wide range avoids
    // depending on the exact curve.
    QVERIFY2(strip->pos().x() < -400 && strip->pos().x() > -600, qPrintable(QString::number(strip->pos().x())));
    driver->step(200);
    QCOMPARE(strip->pos(), QPointF(-1000, 0));

    // Right reaches the empty third position; Right again only reports.
    QKeyEvent right(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    s->myKeyReleaseEvent(&right);
    driver->step(350);
    QCOMPARE(strip->pos(), QPointF(-2000, 0));
    QSignalSpy pressed(s, &QVGuideScene::endPress);
    s->myKeyReleaseEvent(&right);
    QCOMPARE(pressed.size(), 1);

    // A pull to the right goes back one page.
    sendMouse(s, QEvent::GraphicsSceneMousePress, QPointF(500, 300));
    sendMouse(s, QEvent::GraphicsSceneMouseMove, QPointF(530, 300));
    QCOMPARE(strip->pos(), QPointF(-1970, 0));
    sendMouse(s, QEvent::GraphicsSceneMouseRelease, QPointF(530, 300));
    driver->step(350);
    // Released at -1970 while on position 2, the strip goes on to position 1 at -1000 instead of
    // falling back to -2000.
    QCOMPARE(strip->pos(), QPointF(-1000, 0));
    QCOMPARE(strip->currentIndex(), 1);
}

void tst_QVGuideScene::pagePainting()
{
    writeGuidePictures(0);
    QVGuideScene *s = makeScene();
    QVGuideImageItem *page = s->bottomItem()->pages().value(0);
    QVERIFY(page);

    // Landscape: the picture over the whole page, the slogan in white in a
    // band 43 high at y 486, its glyphs 28 px.
    QImage image = renderItem(page, QSize(1920, 1080));
    QCOMPARE(pixel(image, 5, 5), QColor(Qt::red));
    QCOMPARE(pixel(image, 1914, 1074), QColor(Qt::red));
    QImage text = image.copy(0, 0, 1920, 1080);
    QRect box = paintedBox(text, QColor(Qt::red).rgba());
    // The slogan is found as the box of all pixels that differ from the red picture. Its top edge
    // is 45 % of the height, 1080 * 0.45 = 486, and the band is 43 high, so rows 486 to 528 are
    // allowed.
    QVERIFY2(box.top() >= 486 && box.bottom() < 486 + 43, qPrintable(QStringLiteral("%1").arg(box.top())));
    QVERIFY(box.height() >= 15 && box.height() <= 34);
    QVERIFY(qAbs(box.center().x() - 960) <= 3);

    // Portrait: the portrait picture; the band is 4 % of the width.
    page->resize(1080, 1920);
    image = renderItem(page, QSize(1080, 1920));
    QCOMPARE(pixel(image, 5, 5), QColor(Qt::blue));
    box = paintedBox(image, QColor(Qt::blue).rgba());
    // The same 45 % gives 1920 * 0.45 = 864. The band stays 43 high because 4 % of the width 1080
    // is 43.2.
    QVERIFY(box.top() >= 864 && box.bottom() < 864 + 43);
}

void tst_QVGuideScene::tinyPageDrawsNoText()
{
    writeGuidePictures(0);
    QVGuideScene *s = makeScene(1920, 1080);
    QVGuideImageItem *page = s->bottomItem()->pages().value(0);
    QVERIFY(page);
    // Created after the scene, so only warnings from resizing and drawing are collected. At these
    // sizes the text band shrinks to almost nothing, 4 % of 40 being 1.6, and Qt warns about a
    // font whose pixel size is not above zero.
    WarningCatcher catcher;
    for (int side : { 0, 10, 30, 40 }) {
        page->resize(side, side);
        // An image of size 0 cannot be painted on, and Qt's own warning about that would be
        // mistaken for one from the page. The page itself still gets side 0.
        renderItem(page, QSize(qMax(1, side), qMax(1, side)));
    }
    QCOMPARE(catcher.warnings, QStringList());
}

void tst_QVGuideScene::dots()
{
    writePicture(appDir->path(QStringLiteral("skin/guide/newbie_end_show.png")), QSize(10, 10), Qt::white);
    writePicture(appDir->path(QStringLiteral("skin/guide/newbie_end_hide.png")), QSize(10, 10), Qt::gray);
    // Used without a scene, so size, count and current index are set by hand.
    QVGuideDotsItem dots;
    dots.resize(200, 30);
    dots.setCount(3);
    dots.setCurrentIndex(1);
    const QImage image = renderItem(&dots, QSize(200, 30));
    // (200 - 30 - 30) / 2 = 70: dots at 70, 95 and 120, 10 down.
    QCOMPARE(pixel(image, 70, 10), QColor(Qt::gray));
    QCOMPARE(pixel(image, 95, 10), QColor(Qt::white));
    // The last pixel of the third dot, 120 + 9 across and 10 + 9 down, which shows that the dot is
    // drawn at its full 10 by 10.
    QCOMPARE(pixel(image, 129, 19), QColor(Qt::gray));
    QCOMPARE(paintedBox(image), QRect(70, 10, 60, 10));

    dots.setCount(0);
    // With no dots nothing at all is painted, so the box is the null rectangle.
    QCOMPARE(paintedBox(renderItem(&dots, QSize(200, 30))), QRect());
}

void tst_QVGuideScene::view()
{
    QVGuideView view(640, 360);
    QCOMPARE(view.size(), QSize(640, 360));
    QCOMPARE(view.minimumSize(), QSize(640, 360));
    QCOMPARE(view.maximumSize(), QSize(640, 360));
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view.viewportUpdateMode(), QGraphicsView::SmartViewportUpdate);
    QVERIFY(view.viewport()->testAttribute(Qt::WA_AcceptTouchEvents));
    QCOMPARE(view.styleSheet(), QStringLiteral("background: rgba(0,0,0,0);border:0px"));
    // The view is held at a fixed size, and a plain widget resize would be cut back to the 640 by
    // 360 maximum. The view's own resize has to move the limit along with the size.
    view.resize(800, 600);
    QCOMPARE(view.size(), QSize(800, 600));
    QCOMPARE(view.maximumSize(), QSize(800, 600));
    view.show();
    view.toBegin();
    QVERIFY(view.isHidden());
}

// Destroys the scene 1500 ms into the fade and then steps past the 2000 ms mark. The end must not
// be reported for a scene that is gone; s dangles after the reset and is not used again.
void tst_QVGuideScene::destroyedWhileFading()
{
    writeGuidePictures(0);
    QVGuideScene *s = makeScene();
    QSignalSpy over(s, &QVGuideScene::guideOver);
    driver->step(1500);
    scene.reset();
    driver->step(1000);
    QCOMPARE(over.size(), 0);
}

// Supplies main() with the application object that widgets and scenes need. As the test class is
// declared in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(tst_QVGuideScene)
#include "tst_qvguidescene.moc"
