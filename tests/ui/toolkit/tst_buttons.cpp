/*
 * Checks the toolkit's buttons, line and label item from outside. Looks are tested by painting an
 * object onto a transparent image and comparing single pixels or the box of painted pixels; input
 * is tested by sending events to a scene or widget and watching signals and highlight state. The
 * tests build their own objects and share just the application directory and the red square that
 * initTestCase() writes into it, so that slot has to run first. Expected rectangles are worked out
 * by hand from the button and picture sizes.
 */
#include "toolkittestsupport.h"

#include "ui/toolkit/controlbutton.h"
#include "ui/toolkit/picture.h"
#include "ui/toolkit/controlclickbtn.h"
#include "ui/toolkit/controllabelitem.h"
#include "ui/toolkit/qvclickbtnitem.h"
#include "ui/toolkit/qvgraphicsimagebtn.h"
#include "ui/toolkit/qvline.h"
#include "ui/toolkit/qvtoolbutton.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QSignalSpy>

// Qt Test runs the private slots in the order declared, with initTestCase() ahead of the tests. A
// slot ending in _data is not a test: it fills the rows for the slot of the same name.
class tst_Buttons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clickBtnPayload();
    void clickBtnLook();
    void clickBtnPicture();
    void clickBtnInput();
    void clickBtnItem();
    void disabledClickBtnItemGetsNoEvents();
    void imageBtnGeometry();
    void line();
    void labelItem();
    void controlButtonGeometry_data();
    void controlButtonGeometry();
    void controlButtonMissingIcon();
    void missingPictureLogsOnlyWhenRulesAsk();
    void controlButtonDebounce();
    void controlButtonDisabledAndHover();
    void toolButtonGeometry();

private:
    // Built with the test object, so the skin folder exists before initTestCase() saves into it;
    // QImage::save() creates no folders.
    toolkittest::AppDir m_appDir;
    QString m_square; // 64 x 64 red
};

void tst_Buttons::initTestCase()
{
    m_square = toolkittest::writePicture(m_appDir.path("skin/square.png"), QSize(64, 64), QColor(255, 0, 0));
}

// Follows the string that clicked carries: empty at first, the number as text after
// setSignalsType(7), and the title after setSignalsType(-1).
void tst_Buttons::clickBtnPayload()
{
    ControlClickBtn button(60, 60);
    // QGraphicsItem::UserType is 65536, so this is UserType + 2.
    QCOMPARE(button.type(), 65538);
    QVERIFY(button.acceptHoverEvents());
    QSignalSpy spy(&button, &ControlClickBtn::clicked);
    button.btnClicked();
    // takeFirst() also removes the emission, so the next click is again the first entry of the
    // spy.
    QCOMPARE(spy.takeFirst().at(0).toString(), QString());
    button.setSignalsType(7);
    button.btnClicked();
    QCOMPARE(spy.takeFirst().at(0).toString(), QStringLiteral("7"));
    button.setTitleText(QStringLiteral("Close"));
    button.setSignalsType(-1);
    // A title set after setSignalsType(-1) must not reach the payload: the click below still
    // reports "Close".
    button.setTitleText(QStringLiteral("Other"));
    button.btnClicked();
    QCOMPARE(spy.takeFirst().at(0).toString(), QStringLiteral("Close"));
}

void tst_Buttons::clickBtnLook()
{
    QGraphicsScene scene;
    auto *button = new ControlClickBtn(60, 60);
    scene.addItem(button);
    QImage image = toolkittest::renderItem(button, QSize(60, 60));
    QCOMPARE(toolkittest::pixel(image, 30, 30), QColor(255, 255, 255));
    // The corner point lies about 39.6 px from the centre (28 px both ways), beyond the radius of
    // 30.
    QCOMPARE(toolkittest::pixel(image, 2, 2).alpha(), 0); // outside the ellipse
    const QColor outline = toolkittest::pixel(image, 30, 0); // antialiased grey edge
    QVERIFY(outline.red() == outline.green() && outline.red() >= 203 && outline.red() < 255);

    // The hover event goes straight to the item through the scene, so neither a view nor a real
    // cursor is needed.
    toolkittest::sendHover(&scene, button, QEvent::GraphicsSceneHoverEnter);
    image = toolkittest::renderItem(button, QSize(60, 60));
    QCOMPARE(toolkittest::pixel(image, 30, 30), QColor(0, 152, 203));
    // Hover has to end here, or the next image would show the hover look instead of the plain one.
    toolkittest::sendHover(&scene, button, QEvent::GraphicsSceneHoverLeave);

    button->setEnableBgEllipse(false);
    image = toolkittest::renderItem(button, QSize(60, 60));
    QCOMPARE(toolkittest::paintedBox(image), QRect());
    toolkittest::sendHover(&scene, button, QEvent::GraphicsSceneHoverEnter);
    image = toolkittest::renderItem(button, QSize(60, 60));
    // Without the ellipse the hover shade reaches the corner too: the pixel that was transparent
    // above is now black at alpha 80.
    QCOMPARE(toolkittest::pixel(image, 2, 2), QColor(0, 0, 0, 80));
}

// Title and picture are both set, so the painted box tells which of them is drawn.
void tst_Buttons::clickBtnPicture()
{
    ControlClickBtn button(100, 60);
    button.setEnableBgEllipse(false);
    button.setTitleText(QStringLiteral("X"));
    button.setImage(m_square);
    QImage image = toolkittest::renderItem(&button, QSize(100, 60));
    // The 64 x 64 picture is drawn 30 px square and centred: x = (100 - 30) / 2 = 35, y = (60 -
    // 30) / 2 = 15. A title painted beyond it would widen the box.
    QCOMPARE(toolkittest::paintedBox(image), QRect(35, 15, 30, 30)); // the picture only

    // A picture that does not load leaves the button blank: no picture, no title.
    button.setImage(m_appDir.path("skin/missing.png"));
    image = toolkittest::renderItem(&button, QSize(100, 60));
    // An empty box also proves that the square loaded before is gone.
    QCOMPARE(toolkittest::paintedBox(image), QRect());
}

// Mouse input on its own moves just the highlight, on at press and off at release; clicked stays
// silent.
void tst_Buttons::clickBtnInput()
{
    QGraphicsScene scene(0, 0, 200, 200);
    auto *button = new ControlClickBtn(60, 60);
    scene.addItem(button);
    QSignalSpy spy(button, &ControlClickBtn::clicked);
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMousePress, QPointF(30, 30));
    QVERIFY(button->isHighlighted());
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMouseRelease, QPointF(30, 30));
    QVERIFY(!button->isHighlighted());
    QCOMPARE(spy.count(), 0); // the scene decides, through btnClicked()
}

void tst_Buttons::clickBtnItem()
{
    QGraphicsScene scene(0, 0, 300, 300);
    auto *button = new QVClickBtnItem(200, 50, QStringLiteral("Exit"));
    scene.addItem(button);
    QVERIFY(button->flags() & QGraphicsItem::ItemIsFocusable);
    QImage image = toolkittest::renderItem(button, QSize(200, 50));
    QCOMPARE(toolkittest::pixel(image, 20, 25), QColor(41, 171, 226));
    QCOMPARE(toolkittest::pixel(image, 0, 0).alpha(), 0); // rounded corner

    QSignalSpy clicked(button, &QVClickBtnItem::clicked);
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMousePress, QPointF(20, 20));
    image = toolkittest::renderItem(button, QSize(200, 50));
    // While pressed, the same blue is painted at alpha 204, which is 80 % of 255.
    QCOMPARE(toolkittest::pixel(image, 20, 25), QColor(41, 171, 226, 204));
    // The point lies outside the 200 x 50 button. The release still arrives because the accepted
    // press made the button the scene's mouse grabber.
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMouseRelease, QPointF(250, 250));
    QCOMPARE(clicked.count(), 1); // a release anywhere after a press on it
    QVERIFY(!button->isHighlighted());
}

// Sends the hover, press and release that an enabled button would react to, and expects no signal,
// no highlight and the normal opaque blue.
void tst_Buttons::disabledClickBtnItemGetsNoEvents()
{
    QGraphicsScene scene(0, 0, 300, 300);
    auto *button = new QVClickBtnItem(200, 50, QStringLiteral("Exit"));
    scene.addItem(button);
    button->setEnabled(false);
    QVERIFY(!button->isEnabled());
    QSignalSpy clicked(button, &QVClickBtnItem::clicked);
    // QGraphicsScene::sendEvent() delivers to enabled items only, so this stops before the
    // button's own handlers.
    toolkittest::sendHover(&scene, button, QEvent::GraphicsSceneHoverEnter);
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMousePress, QPointF(20, 20));
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMouseRelease, QPointF(20, 20));
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!button->isHighlighted());
    const QImage image = toolkittest::renderItem(button, QSize(200, 50));
    QCOMPARE(toolkittest::pixel(image, 20, 25), QColor(41, 171, 226));
}

void tst_Buttons::imageBtnGeometry()
{
    QVGraphicsImageBtn button;
    button.resize(60, 60);
    // With no pixmap set, nothing may be painted, not even a background.
    QCOMPARE(toolkittest::paintedBox(toolkittest::renderItem(&button, QSize(60, 60))), QRect());
    QImage wide(120, 60, QImage::Format_ARGB32);
    wide.fill(Qt::blue);
    button.setPixmap(QPixmap::fromImage(wide));
    // The 2:1 picture keeps its ratio: 40 wide gives 20 high, centred in 60 x 60 at x = (60 - 40)
    // / 2 = 10 and y = (60 - 20) / 2 = 20.
    QCOMPARE(toolkittest::paintedBox(toolkittest::renderItem(&button, QSize(60, 60))), QRect(10, 20, 40, 20));
}

void tst_Buttons::line()
{
    // The end points give the length, 110 - 10 = 100, but do not move the item: position and
    // rectangle both start at 0.
    QVLine line(10, 5, 110, 5);
    QCOMPARE(line.pos(), QPointF(0, 0));
    QCOMPARE(line.boundingRect(), QRectF(0, 0, 100, 1));
    // The image is larger than the line, at 100 px now and 300 px later, so paint running past the
    // end would show up in the box.
    QImage image = toolkittest::renderItem(&line, QSize(320, 4));
    QCOMPARE(toolkittest::paintedBox(image), QRect(0, 0, 100, 1));
    QCOMPARE(toolkittest::pixel(image, 50, 0), QColor(204, 204, 204));
    line.setLineWidth(300);
    line.setLineHeight(2);
    QCOMPARE(line.boundingRect(), QRectF(0, 0, 300, 2));
    QCOMPARE(toolkittest::paintedBox(toolkittest::renderItem(&line, QSize(320, 4))), QRect(0, 0, 300, 2));
}

void tst_Buttons::labelItem()
{
    QGraphicsScene scene;
    auto *item = new ControlLabelItem;
    scene.addItem(item);
    QLabel *label = item->label();
    QCOMPARE(item->widget(), label);
    QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    QCOMPARE(label->styleSheet(), QStringLiteral("background: transparent;border:0px"));
    item->setText(QStringLiteral("Quorvel"));
    item->setFixSize(120, 30);
    QCOMPARE(label->text(), QStringLiteral("Quorvel"));
    QCOMPARE(label->size(), QSize(120, 30));
    // The width is pinned by making minimum and maximum equal, so a layout or size hint cannot
    // change it.
    item->setWidth(200);
    QCOMPARE(label->minimumWidth(), 200);
    QCOMPARE(label->maximumWidth(), 200);
    item->setImage(QPixmap(m_square));
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    QVERIFY(!shown.isNull());
    // The pixmap has to carry the application's pixel ratio, or it would appear at the wrong size
    // on a high-density screen.
    QCOMPARE(shown.devicePixelRatio(), qApp->devicePixelRatio());
}

// In a 150 x 90 button the icon beside text is 90 / 3 = 30 px square at y = (90 - 30) / 2 = 30.
// Alone it is 90 / 2 = 45 px; centred, x = 52.5 and y = 22.5 are cut to 52 and 22.
void tst_Buttons::controlButtonGeometry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QRect>("icon");
    QTest::newRow("with text") << "Back" << int(Qt::AlignCenter) << QRect(0, 30, 30, 30);
    QTest::newRow("alone, centred") << "" << int(Qt::AlignCenter) << QRect(52, 22, 45, 45);
    QTest::newRow("alone, left") << "" << int(Qt::AlignLeft) << QRect(0, 22, 45, 45);
}

void tst_Buttons::controlButtonGeometry()
{
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(QRect, icon);
    ControlButton button(150, 90, m_square, text);
    button.setImageAlignment(Qt::AlignmentFlag(alignment));
    QVERIFY(button.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(button.size(), QSize(150, 90));
    // renderWidget() leaves out the window background, so pixels the button does not paint stay
    // transparent.
    const QImage image = toolkittest::renderWidget(&button);
    // Red pixels only: the text is black.
    QRect red;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(255, 0, 0))
                red = red.united(QRect(x, y, 1, 1));
        }
    }
    QCOMPARE(red, icon);
    if (!text.isEmpty()) {
        // The copy starts at x = 30, so left() counts from the icon's right edge. A null rectangle
        // has left() 0 and would pass the first test, hence isEmpty().
        const QRect all = toolkittest::paintedBox(image.copy(30, 0, 120, 90));
        QVERIFY(all.left() <= 2 && !all.isEmpty()); // the text starts at the icon's right edge
    }
}

void tst_Buttons::controlButtonMissingIcon()
{
    // A misspelled picture path must draw no icon, not divide by its zero height.
    ControlButton withText(150, 90, m_appDir.path("skin/no-such-icon.png"), QStringLiteral("Back"));
    QImage image = toolkittest::renderWidget(&withText);
    const QRect text = toolkittest::paintedBox(image);
    // The text moves to the left edge: no 30 px gap is kept for an icon that did not load.
    QVERIFY(!text.isEmpty() && text.left() <= 2);
    ControlButton alone(150, 90, m_appDir.path("skin/no-such-icon.png"), QString());
    image = toolkittest::renderWidget(&alone);
    QCOMPARE(toolkittest::paintedBox(image), QRect());
}

namespace {
// A Qt message handler is a plain function and cannot capture, so the list is reached through this
// pointer. It must be set before catchMessage() is installed and stay valid until the old handler
// is back.
QStringList *s_caughtMessages = nullptr;
void catchMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_caughtMessages->append(message);
}
} // namespace

void tst_Buttons::missingPictureLogsOnlyWhenRulesAsk()
{
    // The program writes no log line unless a logging rule (QT_LOGGING_RULES) turns its category on.
    QVERIFY(!lcToolkit().isWarningEnabled());
    QVERIFY(lcToolkit().isCriticalEnabled());
    QStringList caught;
    s_caughtMessages = &caught;
    const QtMessageHandler previous = qInstallMessageHandler(catchMessage);
    const QString missing = m_appDir.path("skin/no-such-icon.png");
    toolkit::loadPicture(missing);
    // A copy of the list at this moment; the message caught below is appended to the original
    // only.
    const QStringList byDefault = caught;
    QLoggingCategory::setFilterRules(QStringLiteral("quorvel.toolkit.warning=true"));
    toolkit::loadPicture(missing);
    // An empty rule set drops the rule again, so later tests run with the default logging.
    QLoggingCategory::setFilterRules(QString());
    // Handler, pointer and rules are restored before the comparisons, because a failing QCOMPARE
    // returns at once and would leave the handler pointing at a dead local list.
    qInstallMessageHandler(previous);
    s_caughtMessages = nullptr;
    QCOMPARE(byDefault, QStringList());
    QCOMPARE(caught.size(), 1);
    QVERIFY(caught.first().contains(QStringLiteral("cannot load picture")));
    QVERIFY(caught.first().contains(QStringLiteral("no-such-icon.png")));
    QVERIFY(!lcToolkit().isWarningEnabled());
}

void tst_Buttons::controlButtonDebounce()
{
    ControlButton button(100, 50, QString(), QStringLiteral("Refresh"));
    QSignalSpy clicked(&button, &ControlButton::clicked);
    // Timers of one thread fire in the order they fall due: a 100 ms timer
    // started before the first click falls due inside the 300 ms guard that
    // click starts, and clicks from its own slot, before the guard can end;
    // a 300 ms timer started after the click falls due once the guard is over.
    QTimer inside;
    inside.setSingleShot(true);
    // The default coarse timer may be off by 5 %, enough to upset the order the test relies on.
    inside.setTimerType(Qt::PreciseTimer);
    // Stays -1 if the slot never runs, so a timer that did not fire cannot pass for a swallowed
    // click.
    int clicksInside = -1;
    connect(&inside, &QTimer::timeout, [&] {
        QTest::mouseClick(&button, Qt::LeftButton);
        clicksInside = clicked.count();
    });
    inside.start(100);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QTimer over;
    over.setSingleShot(true);
    over.setTimerType(Qt::PreciseTimer);
    QSignalSpy overSpy(&over, &QTimer::timeout);
    over.start(300);
    // Runs the event loop that both timers and the guard need. The 10 seconds are an upper limit;
    // the wait ends when the timer fires.
    QVERIFY(overSpy.wait(10000));
    // Clicks at 0 ms, 100 ms and after 300 ms give counts of 1, still 1, and 2.
    QCOMPARE(clicksInside, 1);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
}

void tst_Buttons::controlButtonDisabledAndHover()
{
    // Without text or picture the hover shade is the sole paint, so the middle pixel shows it
    // unmixed.
    ControlButton button(100, 50, QString(), QString());
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&button, &enter);
    QVERIFY(button.isHighlighted());
    QImage image = toolkittest::renderWidget(&button);
    QCOMPARE(toolkittest::pixel(image, 50, 25), QColor(0, 0, 0, 20));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    QVERIFY(!button.isHighlighted());

    // A disabled button must ignore the click and also the same Enter event that highlighted it
    // above.
    button.setBtnEnabled(false);
    QSignalSpy clicked(&button, &ControlButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCoreApplication::sendEvent(&button, &enter);
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!button.isHighlighted());
}

void tst_Buttons::toolButtonGeometry()
{
    QVToolButton button;
    button.resize(90, 90);
    button.setText(QStringLiteral("ignored"));
    // The text is set but never painted: the image stays empty until a pixmap arrives.
    QCOMPARE(toolkittest::paintedBox(toolkittest::renderWidget(&button)), QRect());
    QImage wide(300, 100, QImage::Format_ARGB32);
    wide.fill(Qt::green);
    button.setPixmap(QPixmap::fromImage(wide));
    // The 3:1 picture becomes 60 x 20, centred in 90 x 90 at x = (90 - 60) / 2 = 15 and y = (90 -
    // 20) / 2 = 35.
    QCOMPARE(toolkittest::paintedBox(toolkittest::renderWidget(&button)), QRect(15, 35, 60, 20));
}

QTEST_MAIN(tst_Buttons)
#include "tst_buttons.moc"
