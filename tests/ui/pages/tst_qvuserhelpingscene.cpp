#include "guidetestsupport.h"
#include "../toolkit/toolkittestsupport.h"

#include "ui/pages/qvuserhelpingscene.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

using namespace toolkittest;
using guidetest::StepDriver;
using guidetest::WarningCatcher;

namespace {

// Stands for the main window: counts the key releases that reach it.
class Host : public QWidget
{
public:
    int keyReleases = 0;

protected:
    void keyReleaseEvent(QKeyEvent *event) override
    {
        ++keyReleases;
        event->accept();
    }
};

// Sends a release at `pos` and says whether the page kept the event.
bool release(QWidget *page, QPointF pos)
{
    QMouseEvent event(QEvent::MouseButtonRelease, pos, pos, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    event.setAccepted(true);
    QCoreApplication::sendEvent(page, &event);
    return event.isAccepted();
}

void clickActive(QWidget *page)
{
    auto *picture = qobject_cast<QvUserHelpingPicturePage *>(page);
    QVERIFY(picture);
    release(picture, picture->activeArea().center());
}

} // namespace

class tst_QvUserHelpingScene : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void built();
    void tutorialRuns();
    void slideDurations_data();
    void slideDurations();
    void clockNeverRestarts();
    void secondTutorialEndsOnce();
    void clickAreas_data();
    void clickAreas();
    void keysOnlyWhileOnScreen();
    void hideWhileSlidingIn();
    void texts();
    void pictureKeepsItsDetail();
    void missingPictureStillDrawsTexts();
    void destroyedMidSlide();

private:
    QvUserHelpingScene *start(int w = 1920, int h = 980, int top = 100);

    std::unique_ptr<AppDir> appDir;
    std::unique_ptr<StepDriver> driver;
    std::unique_ptr<Host> host;
    QvUserHelpingScene *overlay = nullptr;
};

void tst_QvUserHelpingScene::init()
{
    appDir.reset(new AppDir);
    QDir(appDir->path()).mkpath(QStringLiteral("skin/guide"));
    driver.reset(new StepDriver);
    host.reset(new Host);
    host->resize(1920, 1080);
}

void tst_QvUserHelpingScene::cleanup()
{
    host.reset();
    overlay = nullptr;
    driver.reset();
    appDir.reset();
}

// Built and started as the main window does: below a title bar `top` high.
QvUserHelpingScene *tst_QvUserHelpingScene::start(int w, int h, int top)
{
    if (!overlay) {
        overlay = new QvUserHelpingScene(host.get());
        overlay->resizeUi(w, h + top);
        overlay->retranslateUi();
        overlay->hide();
        host->show();
    }
    overlay->move(0, top);
    overlay->resizeUi(w, h);
    overlay->isStart(0, top);
    overlay->show();
    overlay->raise();
    return overlay;
}

void tst_QvUserHelpingScene::built()
{
    QvUserHelpingScene scene;
    QCOMPARE(scene.pageIndex(), 0);
    QVERIFY(!scene.page(0)->isHidden());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(scene.page(i)->isHidden());
    QCOMPARE(scene.styleSheet(), QStringLiteral("background-color:transparent;"));
    scene.resizeUi(800, 600);
    for (int i = 0; i <= 3; ++i)
        QCOMPARE(scene.page(i)->size(), QSize(800, 600));
}

void tst_QvUserHelpingScene::tutorialRuns()
{
    QvUserHelpingScene *o = start();
    QSignalSpy next(o, &QvUserHelpingScene::startNext);
    QSignalSpy end(o, &QvUserHelpingScene::isEndHelp);

    // It slides in from the right edge, linear the first time.
    QCOMPARE(o->pageIndex(), 1);
    QCOMPARE(o->geometry(), QRect(1920, 100, 1920, 980));
    QCOMPARE(o->overlayAnimation()->easingCurve().type(), QEasingCurve::Linear);
    QVERIFY(!o->page(1)->isHidden());
    QVERIFY(o->page(0)->isHidden() && o->page(2)->isHidden() && o->page(3)->isHidden());
    driver->step(320);
    QCOMPARE(o->x(), 960);
    driver->step(330);
    QCOMPARE(o->geometry(), QRect(0, 100, 1920, 980));
    QCOMPARE(o->page(1)->pos(), QPoint(0, 0));

    // Sender to receiver: out to the left, in from the right.
    clickActive(o->page(1));
    QCOMPARE(next.size(), 1);
    QCOMPARE(o->pageIndex(), 2);
    QVERIFY(!o->page(2)->isHidden());
    QCOMPARE(o->pageAnimation(2)->easingCurve().type(), QEasingCurve::InOutCubic);
    QCOMPARE(o->page(2)->pos(), QPoint(1920, 0));
    driver->step(650);
    QCOMPARE(o->page(1)->pos(), QPoint(-1920, 0));
    QCOMPARE(o->page(2)->pos(), QPoint(0, 0));

    clickActive(o->page(2));
    driver->step(650);
    QCOMPARE(o->pageIndex(), 3);
    QCOMPARE(o->page(2)->pos(), QPoint(-1920, 0));
    QCOMPARE(o->page(3)->pos(), QPoint(0, 0));
    QCOMPARE(next.size(), 2);

    // The last page's click ends the tutorial; the window then slides it out.
    clickActive(o->page(3));
    QCOMPARE(end.size(), 1);
    QCOMPARE(next.size(), 2);
    QCOMPARE(o->pageIndex(), 3);
    o->isHide(0, 100);
    QCOMPARE(o->overlayAnimation()->easingCurve().type(), QEasingCurve::InOutCubic);
    for (int i = 0; i <= 3; ++i)
        QCOMPARE(o->page(i)->pos(), QPoint(0, 0));
    QVERIFY(o->isOnScreen());
    driver->step(650);
    QCOMPARE(o->geometry(), QRect(1920, 100, 1920, 980));
    QVERIFY(o->isVisible());
    QVERIFY(!o->isOnScreen());

    // Again from the sender page; the slide in now eases too.
    start();
    QCOMPARE(o->pageIndex(), 1);
    QCOMPARE(o->overlayAnimation()->easingCurve().type(), QEasingCurve::InOutCubic);
    QVERIFY(!o->page(1)->isHidden() && o->page(2)->isHidden() && o->page(3)->isHidden());
    driver->step(650);
    QCOMPARE(o->pos(), QPoint(0, 100));
}

void tst_QvUserHelpingScene::slideDurations_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("duration");
    QTest::newRow("1920") << 1920 << 640;
    QTest::newRow("1366") << 1366 << 455;
    QTest::newRow("1024") << 1024 << 341;
}

void tst_QvUserHelpingScene::slideDurations()
{
    QFETCH(int, width);
    QFETCH(int, duration);
    QvUserHelpingScene *o = start(width, 700, 68);
    QCOMPARE(o->overlayAnimation()->duration(), duration);
    driver->step(duration + 10);
    clickActive(o->page(1));
    QCOMPARE(o->pageAnimation(1)->duration(), duration);
    QCOMPARE(o->pageAnimation(2)->duration(), duration);
    driver->step(duration / 2);
    // Halfway, within 2 % of the width; a miss says how far each page had come.
    const QByteArray where = "pages at x " + QByteArray::number(o->page(1)->x()) + " and "
        + QByteArray::number(o->page(2)->x()) + " after " + QByteArray::number(duration / 2) + " of "
        + QByteArray::number(duration) + " ms";
    QVERIFY2(qAbs(o->page(2)->x() - width / 2) <= width / 50, where.constData());
    QVERIFY2(qAbs(o->page(1)->x() + width / 2) <= width / 50, where.constData());
    driver->step(duration - duration / 2);
    QCOMPARE(o->page(2)->x(), 0);
    QCOMPARE(o->page(1)->x(), -width);
}

// Qt starts its animation clock when an animation comes after every other
// had ended, and hands the real time that takes (a preemption, on a loaded
// machine) to that animation's first frame: a slide measured halfway would be
// off by however long the machine paused. No animation of a case may start it.
void tst_QvUserHelpingScene::clockNeverRestarts()
{
    QSignalSpy starts(driver.get(), &QAnimationDriver::started);
    QvUserHelpingScene *o = start(1366, 700, 68);
    driver->step(500);
    // Qt stops its clock two queued hops after the last animation ends.
    for (int hop = 0; hop < 3; ++hop)
        QCoreApplication::processEvents();
    clickActive(o->page(1));
    driver->step(500);
    QCOMPARE(o->page(2)->x(), 0);
    QCOMPARE(starts.size(), 0);
}

void tst_QvUserHelpingScene::secondTutorialEndsOnce()
{
    QvUserHelpingScene *o = start();
    QSignalSpy end(o, &QvUserHelpingScene::isEndHelp);
    driver->step(650);
    clickActive(o->page(1));
    driver->step(650);
    // Left halfway; started again and finished.
    o->isHide(0, 100);
    driver->step(650);
    start();
    driver->step(650);
    clickActive(o->page(1));
    driver->step(650);
    clickActive(o->page(2));
    driver->step(650);
    QCOMPARE(end.size(), 0);
    clickActive(o->page(3));
    QCOMPARE(end.size(), 1);
    QCOMPARE(o->pageIndex(), 3);
}

void tst_QvUserHelpingScene::clickAreas_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<bool>("leads");

    // Page 1920 by 1080: x = 64 + X * 0.9333; sender/receiver y from
    // 36 + 96 * 0.9333 * 10 = 932 to the bottom edge.
    QTest::newRow("sender centre") << 1 << QPointF(960, 1000) << true;
    QTest::newRow("sender left edge") << 1 << QPointF(64 + 679 * 0.9333333333333333, 1000) << false;
    QTest::newRow("sender just inside left") << 1 << QPointF(698, 1000) << true;
    QTest::newRow("sender just inside right") << 1 << QPointF(1211, 1000) << true;
    QTest::newRow("sender right of area") << 1 << QPointF(1212, 1000) << false;
    QTest::newRow("sender above area") << 1 << QPointF(960, 931) << false;
    QTest::newRow("sender top of area") << 1 << QPointF(960, 933) << true;
    QTest::newRow("sender last row") << 1 << QPointF(960, 1079) << true;
    QTest::newRow("sender bottom edge") << 1 << QPointF(960, 1080) << false;
    QTest::newRow("receiver centre") << 2 << QPointF(960, 1000) << true;
    QTest::newRow("receiver middle of the page") << 2 << QPointF(960, 540) << false;
    // Start projection: x 88.3 to 601.6, y 547.5 to 771.5.
    QTest::newRow("projection centre") << 3 << QPointF(300, 650) << true;
    QTest::newRow("projection above") << 3 << QPointF(300, 547) << false;
    QTest::newRow("projection below") << 3 << QPointF(300, 772) << false;
    QTest::newRow("projection left") << 3 << QPointF(88, 650) << false;
    QTest::newRow("projection right") << 3 << QPointF(602, 650) << false;
    QTest::newRow("projection description") << 3 << QPointF(1100, 550) << false;
}

void tst_QvUserHelpingScene::clickAreas()
{
    QFETCH(int, page);
    QFETCH(QPointF, pos);
    QFETCH(bool, leads);
    QvUserHelpingScene scene;
    scene.resizeUi(1920, 1080);
    auto *picture = qobject_cast<QvUserHelpingPicturePage *>(scene.page(page));
    QSignalSpy next(picture, &QvUserHelpingPicturePage::startNext);
    const bool accepted = release(picture, pos);
    QCOMPARE(next.size(), leads ? 1 : 0);
    if (!leads)
        QVERIFY(!accepted);
}

void tst_QvUserHelpingScene::keysOnlyWhileOnScreen()
{
    QvUserHelpingScene *o = start();
    driver->step(650);
    QWidget *page = o->page(1);

    // On screen: a key release on a page, or on the overlay, stops there.
    for (QWidget *target : { page, static_cast<QWidget *>(o) }) {
        QKeyEvent key(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &key);
        QVERIFY(key.isAccepted());
    }
    QCOMPARE(host->keyReleases, 0);

    // While it slides out it still covers the window.
    o->isHide(0, 100);
    driver->step(300);
    QVERIFY(o->isOnScreen());
    {
        QKeyEvent key(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &key);
    }
    QCOMPARE(host->keyReleases, 0);

    // Slid out it stays shown, but the keys go on up to the window.
    driver->step(400);
    QVERIFY(o->isVisible());
    QVERIFY(!o->isOnScreen());
    for (QWidget *target : { page, o->page(3), static_cast<QWidget *>(o) }) {
        QKeyEvent key(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &key);
    }
    QCOMPARE(host->keyReleases, 3);

    // Hidden, likewise; and on screen again once restarted.
    o->hide();
    QVERIFY(!o->isOnScreen());
    start();
    driver->step(10);
    QVERIFY(o->isOnScreen());
    QKeyEvent key(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(o->page(1), &key);
    QCOMPARE(host->keyReleases, 3);
}

void tst_QvUserHelpingScene::hideWhileSlidingIn()
{
    QvUserHelpingScene *o = start();
    driver->step(200);
    QVERIFY(o->x() > 0 && o->x() < 1920);
    // Back before the slide in has ended: it goes out from where it is told.
    o->isHide(0, 100);
    driver->step(650);
    QCOMPARE(o->pos(), QPoint(1920, 100));
    QVERIFY(!o->isOnScreen());

    // A page turn during a turn still ends with the new page in place.
    start();
    driver->step(650);
    clickActive(o->page(1));
    driver->step(100);
    clickActive(o->page(2));
    driver->step(650);
    QCOMPARE(o->pageIndex(), 3);
    QCOMPARE(o->page(3)->pos(), QPoint(0, 0));
    QCOMPARE(o->page(2)->pos(), QPoint(-1920, 0));
}

void tst_QvUserHelpingScene::texts()
{
    QvUserHelpingScene scene;
    auto title = [&](int i) { return qobject_cast<QvUserHelpingPicturePage *>(scene.page(i))->title(); };
    QCOMPARE(title(1), QStringLiteral("Switch to \"Sender\""));
    QCOMPARE(title(2), QStringLiteral("Switch to \"Receiver\""));
    QCOMPARE(title(3), QStringLiteral("Starting Projection"));
}

void tst_QvUserHelpingScene::pictureKeepsItsDetail()
{
    // A picture of one-pixel stripes: scaled down and up again from a scaled
    // copy, the stripes would blur away.
    QImage stripes(1920, 1080, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x) {
        const QRgb colour = (x / 4) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, colour);
    }
    QVERIFY(stripes.save(appDir->path(QStringLiteral("skin/guide/007.png"))));
    QvUserHelpingScene scene;
    scene.resizeUi(1920, 1080);
    QWidget *page = scene.page(1);
    const QImage first = renderWidget(page);
    scene.resizeUi(96, 54);
    renderWidget(page);
    scene.resizeUi(1920, 1080);
    const QImage again = renderWidget(page);
    QCOMPARE(again.pixel(100, 200), first.pixel(100, 200));
    QCOMPARE(again.pixel(104, 200), first.pixel(104, 200));
    QCOMPARE(again, first);
}

void tst_QvUserHelpingScene::missingPictureStillDrawsTexts()
{
    QvUserHelpingScene scene;
    scene.resizeUi(1920, 1080);
    WarningCatcher catcher;
    // Title of the sender page in (724, 620, 472, 100), white on nothing.
    QImage image = renderWidget(scene.page(1));
    QRect box = paintedBox(image);
    QVERIFY(!box.isEmpty());
    QVERIFY(QRect(724, 620, 472, 100).contains(box));
    // Start projection: the title left in (26, 548, 550, 240), the
    // description in (788, 450, 800, 200).
    image = renderWidget(scene.page(3));
    QVERIFY(!paintedBox(image.copy(26, 548, 550, 240)).isEmpty());
    QVERIFY(!paintedBox(image.copy(788, 450, 800, 200)).isEmpty());
    QCOMPARE(paintedBox(image.copy(0, 0, 1920, 440)), QRect());
    // Too small for a font of its own: no warning.
    scene.resizeUi(40, 30);
    renderWidget(scene.page(3));
    QCOMPARE(catcher.warnings, QStringList());
}

void tst_QvUserHelpingScene::destroyedMidSlide()
{
    QvUserHelpingScene *o = start();
    driver->step(650);
    clickActive(o->page(1));
    driver->step(100);
    // Mid-turn. The animations have no parent: they must go with the overlay,
    // or they would outlive it, still running on its deleted pages.
    QVERIFY(o->pageAnimation(QvUserHelpingScene::Page_Sender)->state() == QAbstractAnimation::Running);
    QVERIFY(o->pageAnimation(QvUserHelpingScene::Page_Receiver)->state() == QAbstractAnimation::Running);
    QList<QPointer<QPropertyAnimation>> animations { o->overlayAnimation() };
    for (int page : { QvUserHelpingScene::Page_Instructions, QvUserHelpingScene::Page_Sender,
                      QvUserHelpingScene::Page_Receiver, QvUserHelpingScene::Page_StartProjection })
        animations << o->pageAnimation(page);
    delete o;
    overlay = nullptr;
    for (int i = 0; i < animations.size(); ++i)
        QVERIFY2(!animations.at(i), qPrintable(QString::number(i)));
    driver->step(700);
}

QTEST_MAIN(tst_QvUserHelpingScene)
#include "tst_qvuserhelpingscene.moc"
