// The viewer window's scene: quarter turns of the embedded widget, the
// sliding title bar and its buttons.

#include "mainuitestsupport.h"

#include "ui/main/qvviewerscene.h"
#include "ui/main/qvviewertitleitem.h"
#include "ui/main/qvviewerview.h"
#include "tools/textfit/textrecorder.h"
#include "ui/toolkit/controlclickbtn.h"

#include <QGraphicsProxyWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

using namespace mainuitest;

// Each test builds its own scene and drives it by direct calls. Slides are moved with
// setCurrentTime instead of waiting, so the results do not depend on the machine's speed.
class tst_QVViewerScene : public QObject
{
    Q_OBJECT

private slots:
    void rotation_data();
    void rotation();
    void rotationWithoutWidget();
    void proxyFollowsItsWidget();
    void buttonsAndTitleGeometry();
    void titleSlides();
    void clickTurnsSlideAround();
    void rotateButtonClick();
    void titleDrawing();
    void titleNameEndsBeforeButtons_data();
    void titleNameEndsBeforeButtons();
    void windowManagerClose();
    void groundOnlyBesideOpaqueWidget_data();
    void groundOnlyBesideOpaqueWidget();

private:
    // Built together with the test object, after QTEST_MAIN has created the application, and
    // shared by all tests. Files written to its appDir stay there for later tests unless they are
    // removed.
    Environment m_env;
};

namespace {

// A viewer that declares it paints every pixel, and paints none: whatever
// lies under it in a rendering was drawn by the scene.
class OpaqueBlankViewer : public QWidget
{
public:
    // The attribute tells Qt that the widget fills its whole area itself, so Qt does not erase the
    // background before painting it.
    explicit OpaqueBlankViewer(bool opaque) { setAttribute(Qt::WA_OpaquePaintEvent, opaque); }

protected:
    // Left empty on purpose: a base class or Qt style that painted here would hide what the scene
    // drew underneath.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

void tst_QVViewerScene::rotation_data()
{
    // Turns applied one after the other to a reset 1920 x 1080 scene.
    QTest::addColumn<QList<int>>("turns");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<qreal>("angle");

    // The widget is 2 px larger than the scene each way, 1920 + 2 by 1080 + 2.
    QTest::newRow("reset") << QList<int> {} << QSize(1922, 1082) << QPointF(0, 0) << 0.0;
    // Width and height swap, and the position makes up for turning about the centre. The centre
    // (541, 961) moved by (420, -420) lands on (961, 541), the centre of the unturned 1922 x 1082
    // widget; 420 is (1922 - 1082) / 2.
    QTest::newRow("-90") << QList<int> { -90 } << QSize(1082, 1922) << QPointF(420, -420) << -90.0;
    QTest::newRow("-90 x2") << QList<int> { -90, -90 } << QSize(1922, 1082) << QPointF(0, 0) << -180.0;
    QTest::newRow("-90 x3") << QList<int> { -90, -90, -90 } << QSize(1082, 1922) << QPointF(420, -420) << -270.0;
    // Angles add up from turn to turn, and a full circle of -360 must come back as 0.
    QTest::newRow("-90 x4") << QList<int> { -90, -90, -90, -90 } << QSize(1922, 1082) << QPointF(0, 0) << 0.0;
    QTest::newRow("90 x4") << QList<int> { 90, 90, 90, 90 } << QSize(1922, 1082) << QPointF(0, 0) << 0.0;
    QTest::newRow("90 then -90") << QList<int> { 90, -90 } << QSize(1922, 1082) << QPointF(0, 0) << 0.0;
    // -1 is not an angle but the reset: it drops the turns made so far and restores the unturned
    // size.
    QTest::newRow("reset after turns") << QList<int> { -90, -1 } << QSize(1922, 1082) << QPointF(0, 0) << 0.0;
    // Angles from a peer's control record: a quarter turn however written,
    // anything else ignored, and no overflow on the way.
    QTest::newRow("450: a right turn") << QList<int> { -90, 450 } << QSize(1922, 1082) << QPointF(0, 0) << 0.0;
    // -450 is a full circle and -90, so it counts as one left turn.
    QTest::newRow("-450: a left turn") << QList<int> { -450 } << QSize(1082, 1922) << QPointF(420, -420) << -90.0;
    QTest::newRow("45 ignored") << QList<int> { 45 } << QSize(1922, 1082) << QPointF(0, 0) << 0.0;
    QTest::newRow("0 ignored") << QList<int> { 0 } << QSize(1922, 1082) << QPointF(0, 0) << 0.0;
    QTest::newRow("180 ignored") << QList<int> { 180 } << QSize(1922, 1082) << QPointF(0, 0) << 0.0;
    // 2147483647 is 5965232 x 360 + 127. The remainder 127 is no quarter turn, so the 90 from
    // before stays.
    QTest::newRow("2147483647 after a right turn")
        << QList<int> { 90, 2147483647 } << QSize(1082, 1922) << QPointF(420, -420) << 90.0;
    // The remainder of -2147483648 by 360 is -128, so this is ignored as well. The cast from
    // unsigned writes the smallest int, which has no plain literal of type int.
    QTest::newRow("-2147483648 after a left turn")
        << QList<int> { -90, int(0x80000000u) } << QSize(1082, 1922) << QPointF(420, -420) << -90.0;
    // The remainder by 360 is 90, so the result is 90 + 90 = 180. Adding the raw value to 90 first
    // would exceed the largest int, so the reduction has to come before the sum.
    QTest::newRow("2147483610: a right turn after a right turn")
        << QList<int> { 90, 2147483610 } << QSize(1922, 1082) << QPointF(0, 0) << 180.0;
}

void tst_QVViewerScene::rotation()
{
    QFETCH(QList<int>, turns);
    QFETCH(QSize, size);
    QFETCH(QPointF, pos);
    QFETCH(qreal, angle);

    // Built one pixel smaller than it is used, so the expected figures hold only if resizeScene
    // really replaces the constructor's size.
    QVViewerScene scene(1919, 1079);
    scene.resizeScene(1920, 1080);
    auto *viewer = new StandInViewer;
    scene.setWidget(viewer);
    // Starts each row from the reset state, which also gives the widget its size of 1922 x 1082.
    scene.setRotation(-1);
    for (int turn : turns)
        scene.setRotation(turn);

    QCOMPARE(viewer->size(), size);
    QCOMPARE(scene.proxy()->pos(), pos);
    QCOMPARE(scene.proxy()->rotation(), angle);
    // Whatever the turn, the picture covers the scene.
    QVERIFY(scene.proxy()->sceneBoundingRect().contains(scene.sceneRect()));
    // The origin is checked only where the widget ends up turned on its side. There it must be the
    // centre of the swapped size, 1082 / 2 and 1922 / 2, or the turn would push the picture off
    // the scene.
    if (!turns.isEmpty() && turns.last() != -1 && size.width() < size.height())
        QCOMPARE(scene.proxy()->transformOriginPoint(), QPointF(541, 961));
}

void tst_QVViewerScene::rotationWithoutWidget()
{
    // The proxy exists before a widget is set, so it can be read here; turns without a widget must
    // leave its angle at 0.
    QVViewerScene scene(800, 600);
    scene.setRotation(-1);
    scene.setRotation(-90);
    QCOMPARE(scene.proxy()->rotation(), 0.0);
}

void tst_QVViewerScene::proxyFollowsItsWidget()
{
    QVViewerScene scene(800, 600);
    auto *first = new StandInViewer;
    scene.setWidget(first);
    scene.setWidget(first); // the same widget again changes nothing
    QCOMPARE(scene.proxy()->widget(), first);

    // Deleting the widget takes Qt's proxy with it.
    delete first;
    QVERIFY(!scene.proxy());
    // Both calls run with a null proxy and must do nothing rather than use it.
    scene.setRotation(-90);
    scene.setRotation(-1);

    auto *second = new StandInViewer;
    scene.setWidget(second);
    QVERIFY(scene.proxy());
    QCOMPARE(scene.proxy()->widget(), second);
    // A new proxy is made for the second widget. It needs the same level as the first, below the
    // title bar's 10, or it would cover the bar.
    QCOMPARE(scene.proxy()->zValue(), 0.0);
    scene.setRotation(-1);
    QCOMPARE(second->size(), QSize(802, 602));

    // Handing the widget back leaves it alive and unembedded.
    QPointer<StandInViewer> alive(second);
    QCOMPARE(scene.releaseWidget(), second);
    QVERIFY(alive);
    QVERIFY(!second->graphicsProxyWidget());
    QVERIFY(!second->isVisible());
    // Nothing is embedded any more, so a second release gives null. The first one passed ownership
    // to the caller, hence the delete below.
    QCOMPARE(scene.releaseWidget(), nullptr);
    delete second;
}

void tst_QVViewerScene::buttonsAndTitleGeometry()
{
    QVViewerScene scene(1919, 1079);
    scene.resizeScene(1920, 1080);
    const int H = QVUIDataManager::GetInstance()->viewerTitleHeight; // 60 at 1080
    const int M = QVUIDataManager::GetInstance()->viewerButtonMargin;
    QCOMPARE(H, 60);
    QCOMPARE(scene.title()->boundingRect(), QRectF(0, 0, 1920, H));
    QCOMPARE(scene.title()->zValue(), 10.0);
    // With H = 60 this is 1920 - M - 132. The close button starts at 1920 - M - 60, so the two
    // left edges are 72 px apart.
    QCOMPARE(scene.rotateButton()->pos(), QPointF(int(1920 - M - 2.2 * H), 0));
    QCOMPARE(scene.closeButtonItem()->pos(), QPointF(1920 - M - H, 0));
    QCOMPARE(scene.backgroundBrush().color(), QColor(0, 0, 0));
}

void tst_QVViewerScene::titleSlides()
{
    QVViewerScene scene(1920, 1080);
    QVViewerTitleitem *title = scene.title();
    QTimer *timer = scene.titleHideTimer();
    // The scene uses one animation for both directions, so this pointer stays valid for the whole
    // test.
    QPropertyAnimation *slide = animationOf(&scene);
    QVERIFY(slide);
    QCOMPARE(slide->duration(), 300);

    // Shown: the timer runs for 5000 ms, then the bar slides out in 300 ms.
    scene.onTimerStart();
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 5000);
    // Stopping the timer and calling the slot by hand stands for the timeout without a wait of 5
    // seconds.
    timer->stop();
    scene.onHideTitleBar();
    slide->setCurrentTime(150);
    // Half of 300 ms gives half of the 60 px height, so the slide is linear. The bar is fully out
    // at -60.
    QCOMPARE(title->y(), -30.0);
    slide->setCurrentTime(300);
    QCOMPARE(title->y(), -60.0);
    QCOMPARE(slide->state(), QAbstractAnimation::Stopped);
    QVERIFY(!timer->isActive()); // hidden: no new timer

    // Shown again with the bar hidden: it stays hidden.
    scene.onTimerStart();
    QVERIFY(!timer->isActive());

    // A click brings it back; it leaves again 5000 ms after it has arrived.
    scene.activate();
    QCOMPARE(slide->state(), QAbstractAnimation::Running);
    slide->setCurrentTime(300);
    QCOMPARE(title->y(), 0.0);
    // Reaching the end of the slide in starts the timer, so the 5000 ms count from the arrival and
    // not from the click.
    QVERIFY(timer->isActive());

    // A click on the shown bar sends it away at once.
    scene.activate();
    // The pending timeout must go with the click, or it would fire later for a bar that has
    // already left.
    QVERIFY(!timer->isActive());
    slide->setCurrentTime(300);
    QCOMPARE(title->y(), -60.0);
}

void tst_QVViewerScene::clickTurnsSlideAround()
{
    QVViewerScene scene(1920, 1080);
    QVViewerTitleitem *title = scene.title();
    QPropertyAnimation *slide = animationOf(&scene);

    scene.onHideTitleBar();
    slide->setCurrentTime(100);
    // A third of the time has passed, and so a third of the 60 px.
    QCOMPARE(title->y(), -20.0);
    // Turned around mid-slide: it ends at 0 when the original 300 ms end.
    scene.activate();
    // The clock runs on from 100 instead of starting again, which leaves 200 ms for the 20 px
    // back.
    QCOMPARE(slide->currentTime(), 100);
    slide->setCurrentTime(300);
    QCOMPARE(title->y(), 0.0);
    QVERIFY(scene.titleHideTimer()->isActive());

    // A click while it slides in does not delay it.
    scene.activate(); // shown: out
    slide->setCurrentTime(300);
    scene.activate(); // in
    slide->setCurrentTime(200);
    scene.activate();
    // The third click finds the bar on its way in and is ignored: time and goal stay as they were.
    // Only a slide out is turned around by a click.
    QCOMPARE(slide->currentTime(), 200);
    slide->setCurrentTime(300);
    QCOMPARE(title->y(), 0.0);
}

void tst_QVViewerScene::rotateButtonClick()
{
    QVViewerScene scene(1919, 1079);
    scene.resizeScene(1920, 1080);
    QPropertyAnimation *slide = animationOf(&scene);
    QSignalSpy rotate(&scene, &QVViewerScene::rotationViewer);
    QSignalSpy close(&scene, &QVViewerScene::closeViewer);

    // Taken in scene coordinates while the bar is fully shown, since that is where the mouse
    // events are sent.
    const QPointF onRotate = scene.rotateButton()->sceneBoundingRect().center();
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMousePress, onRotate);
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMouseRelease, onRotate);
    QCOMPARE(rotate.count(), 1);
    QCOMPARE(rotate.at(0).at(0).toBool(), true);
    QCOMPARE(close.count(), 0);
    slide->setCurrentTime(300);
    // One click does two things: it emits the signal and, like a click elsewhere on the scene,
    // toggles the bar.
    QCOMPARE(scene.title()->y(), -60.0); // the click also sent the bar away

    // Back in, then the close button.
    scene.activate();
    slide->setCurrentTime(300);
    // Measured only after the bar is back at 0, so that the click lands on the button.
    const QPointF onClose = scene.closeButtonItem()->sceneBoundingRect().center();
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMousePress, onClose);
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMouseRelease, onClose);
    QCOMPARE(close.count(), 1);
    QCOMPARE(rotate.count(), 1);
}

void tst_QVViewerScene::titleDrawing()
{
    // No logo: the text starts at the margin plus 10 and nothing divides by zero.
    const int M = QVUIDataManager::GetInstance()->viewerButtonMargin;
    QVViewerTitleitem title(600, 60, m_env.appDir.path(QStringLiteral("skin/missing.png")));
    QFont font;
    font.setPixelSize(24);
    title.setTextFont(font);
    title.setTitleText(QStringLiteral("IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII"));
    const QImage image = toolkittest::renderItem(&title, QSize(600, 60));
    QCOMPARE(toolkittest::pixel(image, 2, 2), QColor(0, 0, 0, 200));
    // The bar is black and the text light, so a column with a grey value above 128 holds text. The
    // scan notes the first and the last such column.
    int firstLight = -1, lastLight = -1;
    for (int x = 0; x < 600; ++x) {
        for (int y = 0; y < 60; ++y) {
            if (qGray(image.pixel(x, y)) > 128) {
                if (firstLight < 0)
                    firstLight = x;
                lastLight = x;
                break;
            }
        }
    }
    QVERIFY(firstLight >= M + 10);
    // Four pixels of tolerance for the blank margin at the left of the letter I.
    QVERIFY(firstLight <= M + 14);
    // Elided to W - 2.8 H, clear of the buttons.
    QVERIFY(lastLight < M + 10 + int(600 - 2.8 * 60));

    // With a logo of 4:1 the text moves right by half the height times four.
    const QString logo = toolkittest::writePicture(m_env.appDir.path(QStringLiteral("skin/logo.png")),
                                                   QSize(200, 50), QColor(10, 10, 10));
    // The logo is nearly black (grey 10), far below the threshold of 128, so the scan cannot
    // mistake it for text.
    QVViewerTitleitem withLogo(600, 60, logo);
    withLogo.setTextFont(font);
    withLogo.setTitleText(QStringLiteral("I"));
    const QImage second = toolkittest::renderItem(&withLogo, QSize(600, 60));
    int textX = -1;
    for (int x = 0; x < 600 && textX < 0; ++x) {
        for (int y = 0; y < 60; ++y) {
            if (qGray(second.pixel(x, y)) > 128) {
                textX = x;
                break;
            }
        }
    }
    // The logo is 60 / 2 = 30 px high and 30 x 4 = 120 px wide, so the text must start at least
    // that much further right.
    QVERIFY(textX >= M + 10 + 120);
}

void tst_QVViewerScene::titleNameEndsBeforeButtons_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<QString>("name");
    // The longest names that travel are 63 bytes.
    const QString capitals(63, QLatin1Char('W'));
    // These characters take 3 bytes each in UTF-8, so 21 of them make 63 bytes. The literal has 24
    // and is cut to that.
    const QString cjk = QStringLiteral("东楼七层大会议室投影屏幕东楼七层大会议室投影屏幕").left(21);
    for (const QSize screen :
         { QSize(800, 600), QSize(1024, 768), QSize(1280, 1024), QSize(1920, 1080), QSize(2560, 1440) }) {
        for (const bool logo : { true, false }) {
            const char *withLogo = logo ? "logo" : "no logo";
            QTest::addRow("%dx%d %s, 63 capitals", screen.width(), screen.height(), withLogo)
                << screen << logo << capitals;
            QTest::addRow("%dx%d %s, 63-byte CJK", screen.width(), screen.height(), withLogo) << screen << logo << cjk;
        }
    }
    QTest::newRow("1024x768 logo, short name drawn whole") << QSize(1024, 768) << true << QStringLiteral("Studio");
}

void tst_QVViewerScene::titleNameEndsBeforeButtons()
{
    QFETCH(QSize, screen);
    QFETCH(bool, logo);
    QFETCH(QString, name);
    // Guards the data itself: a name is either short or exactly 63 bytes long.
    QVERIFY(name.size() < 10 || name.toUtf8().size() == 63);
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    // Has to run before the scene is built, since the bar height and margins are read from this
    // shared object.
    ui->initUIDataModule(screen.width(), screen.height());
    const QString logoPath = m_env.appDir.path(QStringLiteral("skin/viewertitle.png"));
    // Undoes both changes on each way out, a failed check included. Other tests expect the 1920 x
    // 1080 figures, and a "no logo" row must not find the file of the row before.
    const auto restore = qScopeGuard([ui, logoPath] {
        ui->initUIDataModule(1920, 1080);
        QFile::remove(logoPath);
    });
    if (logo)
        toolkittest::writePicture(logoPath, QSize(240, 60), QColor(10, 10, 10)); // the shipped logo's shape

    QVViewerScene scene(screen.width(), screen.height());
    scene.resizeScene(screen.width(), screen.height());
    DeviceInfo sender;
    sender.name = name;
    scene.setSenderInfo(&sender);
    textcheck::TextRecorder recorder(screen);
    textcheck::paintScene(scene, recorder);

    // The rotate button is the leftmost one, which the next line confirms, so its left edge is the
    // limit for the name.
    const qreal firstButton = scene.rotateButton()->sceneBoundingRect().left();
    QVERIFY(firstButton < scene.closeButtonItem()->sceneBoundingRect().left());
    QString shown;
    for (const textcheck::TextRun &run : recorder.runs()) {
        QVERIFY2(!run.lost, qPrintable(textcheck::describe(run)));
        QVERIFY2(run.ink.right() <= firstButton,
                 qPrintable(textcheck::describe(run) + QStringLiteral(" past %1").arg(firstButton)));
        shown += run.text;
    }
    // Whole, or cut short with an ellipsis.
    if (shown != name) {
        // Without its last character, the ellipsis, the shown text must be the beginning of the
        // name. The size check below rules out an ellipsis on its own.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && name.startsWith(shown.chopped(1)), qPrintable(shown));
        QVERIFY(shown.size() > 1);
    }
}

void tst_QVViewerScene::windowManagerClose()
{
    // The scene is declared second and so destroyed first; Qt's scene detaches itself from its
    // views when it goes.
    QVViewerView view(800, 600);
    QVViewerScene scene(800, 600);
    view.setScene(&scene);
    QSignalSpy started(&view, &QVViewerView::startTimer);
    QSignalSpy close(&scene, &QVViewerScene::closeViewer);
    view.show();
    QCOMPARE(started.count(), 1);
    QCOMPARE(view.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    // close() returns false because the view refuses the event. It stays visible and the scene
    // emits closeViewer, which leaves the decision to the receiver of that signal.
    QVERIFY(!view.close());
    QVERIFY(view.isVisible());
    QCOMPARE(close.count(), 1);
}

void tst_QVViewerScene::groundOnlyBesideOpaqueWidget_data()
{
    QTest::addColumn<bool>("opaque");
    QTest::addColumn<int>("turn"); // 0: none, -1: reset to cover the scene
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<bool>("ground");
    QTest::newRow("opaque, covering: nothing under it") << true << -1 << QSize() << QPoint(400, 300) << false;
    QTest::newRow("opaque, covering: nothing at its far corner") << true << -1 << QSize() << QPoint(799, 599) << false;
    QTest::newRow("opaque, turned: nothing under it") << true << -90 << QSize() << QPoint(400, 300) << false;
    QTest::newRow("opaque, turned: nothing at its far corner") << true << -90 << QSize() << QPoint(799, 599) << false;
    QTest::newRow("opaque, smaller: nothing under it") << true << 0 << QSize(300, 200) << QPoint(150, 150) << false;
    QTest::newRow("opaque, smaller: ground beside it") << true << 0 << QSize(300, 200) << QPoint(500, 400) << true;
    // The widget covers columns 0 to 299, so column 300 is the first one beside it. An area that
    // is one pixel too wide would show up here.
    QTest::newRow("opaque, smaller: ground next to its edge") << true << 0 << QSize(300, 200) << QPoint(300, 150) << true;
    QTest::newRow("translucent, smaller: ground beside it") << false << 0 << QSize(300, 200) << QPoint(500, 400) << true;
}

void tst_QVViewerScene::groundOnlyBesideOpaqueWidget()
{
    QFETCH(bool, opaque);
    QFETCH(int, turn);
    QFETCH(QSize, widgetSize);
    QFETCH(QPoint, probe);
    QFETCH(bool, ground);

    QVViewerScene scene(800, 600);
    scene.title()->hide(); // its translucent band is not what is looked at
    auto *viewer = new OpaqueBlankViewer(opaque);
    scene.setWidget(viewer);
    // A reset makes the widget larger than the scene, 802 x 602, so the rows that need a smaller
    // widget skip it and set the size directly.
    if (turn != 0) {
        scene.setRotation(-1);
        if (turn != -1)
            scene.setRotation(turn);
    } else {
        viewer->resize(widgetSize);
    }
    QImage canvas(800, 600, QImage::Format_RGB32);
    // Neither black nor white, so a pixel that still has this colour was painted by nobody.
    const QRgb marker = qRgb(255, 0, 255);
    canvas.fill(marker);
    {
        QPainter painter(&canvas);
        // Source and target have the same size, so a probe in scene coordinates is also the pixel
        // to read. The block ends the painter before the image is read.
        scene.render(&painter, QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600));
    }
    if (ground)
        QCOMPARE(canvas.pixel(probe), qRgb(0, 0, 0));
    else if (opaque)
        QCOMPARE(canvas.pixel(probe), marker);
}

QTEST_MAIN(tst_QVViewerScene)
#include "tst_qvviewerscene.moc"
