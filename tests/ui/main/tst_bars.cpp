// The main window's title bar, bottom bar and sender tip on their own.

#include "mainuitestsupport.h"

#include "ui/main/qvbottombar2.h"
#include "ui/main/qvsendertip.h"
#include "ui/main/qvtitlebar.h"
#include "ui/toolkit/controlbutton.h"
#include "ui/toolkit/qvtoolbutton.h"

#include <QMouseEvent>
#include <QSignalSpy>

using namespace mainuitest;

// Each test builds its bar on the stack under a parent of its own and reads the result from signal
// spies, the focused button, the usage counters or grabbed pixels. Keys are handed straight to
// myKeyReleaseEvent(), so those tests do not depend on which widget or window has the keyboard
// focus.
class tst_Bars : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so a setting changed by one
    // test, such as the tip switch in tipSwitchedOff(), does not reach the next.
    void init();

    void titleLayouts_data();
    void titleLayouts();
    void titleKeys_data();
    void titleKeys();
    void titleEnterEmitsAndRecords();
    void titleLogoClickEmitsNothing();
    void titleReturnAfterClick_data();
    void titleReturnAfterClick();
    void titleBackground_data();
    void titleBackground();

    void bottomKeys_data();
    void bottomKeys();
    void bottomOneImage();
    void bottomReleaseFiresOnce();
    void bottomClickOrder();
    void bottomReturnAfterClick_data();
    void bottomReturnAfterClick();
    void bottomLook();

    void tipTimeline();
    void tipRestart();
    void tipSwitchedOff();
    void tipLook();

private:
    // The name must be the object name the bar gave its button; findChild() returns null for
    // another one.
    QWidget *titleButton(QVTitleBar &bar, const char *name) { return bar.findChild<QWidget *>(QLatin1String(name)); }
    // R, L, U and D for the arrows, E for Return.
    template <class Bar>
    void press(Bar &bar, const QString &keys)
    {
        // A letter other than R, L, U or D becomes Return. Each letter is one key release with no
        // press before it.
        for (QChar c : keys) {
            const int key = c == QLatin1Char('R') ? Qt::Key_Right
                : c == QLatin1Char('L')           ? Qt::Key_Left
                : c == QLatin1Char('U')           ? Qt::Key_Up
                : c == QLatin1Char('D')           ? Qt::Key_Down
                                                  : Qt::Key_Return;
            QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
            bar.myKeyReleaseEvent(&event);
        }
    }

    // Lives as long as the test object, so the application directory and the screen metrics stand
    // through all the tests; bottomLook() writes its picture there.
    Environment m_env;
};

void tst_Bars::init()
{
    Environment::reset();
}

void tst_Bars::titleLayouts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<bool>("back");

    QTest::newRow("setting") << int(TitleBar_Setting) << false << false << true;
    QTest::newRow("sending") << int(TitleBar_Sending) << true << true << false;
    QTest::newRow("waiting") << int(TitleBar_Waiting) << false << true << false;
    // A number outside the three named layouts changes no button, yet barType() must still report
    // 5 afterwards.
    QTest::newRow("5 keeps the setting layout") << 5 << false << false << true;
}

void tst_Bars::titleLayouts()
{
    QFETCH(int, type);
    QFETCH(bool, refresh);
    QFETCH(bool, logo);
    QFETCH(bool, back);

    QWidget parent;
    // Declared after its parent, the bar is destroyed first and leaves the parent's list of
    // children. In the other order the parent would try to delete an object on the stack.
    QVTitleBar bar(1920, 100, &parent);
    // isVisible() is true only when the ancestors are shown too, so the parent has to be shown
    // before the buttons are checked.
    parent.show();
    // Gives the row with type 5 a known layout to keep.
    bar.setBarType(TitleBar_Setting);
    bar.setBarType(TitleBarType(type));
    QCOMPARE(titleButton(bar, "updateButton")->isVisible(), refresh);
    QCOMPARE(titleButton(bar, "logoButton")->isVisible(), logo);
    QCOMPARE(titleButton(bar, "backButton")->isVisible(), back);
    // The photo button is hidden in each of these layouts, although the keys can reach it in the
    // sending one.
    QVERIFY(!titleButton(bar, "photoButton")->isVisible());
    QCOMPARE(bar.barType(), type);

    bar.resetWidth(1280);
    QCOMPARE(bar.width(), 1280);
    // The buttons on the right follow the new width: 1280 - 100 = 1180 for refresh and one button
    // further left, 1080, for photo. The logo keeps its 10 pixels from the left edge.
    QCOMPARE(titleButton(bar, "updateButton")->geometry(), QRect(1180, 0, 100, 100));
    QCOMPARE(titleButton(bar, "photoButton")->pos(), QPoint(1080, 0));
    QCOMPARE(titleButton(bar, "logoButton")->pos(), QPoint(10, 0));
}

// From no focus, Right enters at the first stop and Left at the last. A step past either end
// clears the focus and sends one signal, "pre" going left and "next" going right. The sending
// layout has the stops photo and refresh, so "LLL" goes refresh, photo, out with pre = 1.
void tst_Bars::titleKeys_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("focused"); // empty: none
    QTest::addColumn<int>("pre");
    QTest::addColumn<int>("next");

    QTest::newRow("setting right") << int(TitleBar_Setting) << "R" << "backButton" << 0 << 0;
    QTest::newRow("setting left") << int(TitleBar_Setting) << "L" << "backButton" << 0 << 0;
    QTest::newRow("setting right leaves") << int(TitleBar_Setting) << "RR" << "" << 0 << 1;
    QTest::newRow("setting left leaves") << int(TitleBar_Setting) << "RL" << "" << 1 << 0;
    QTest::newRow("sending right") << int(TitleBar_Sending) << "R" << "photoButton" << 0 << 0;
    QTest::newRow("sending left") << int(TitleBar_Sending) << "L" << "updateButton" << 0 << 0;
    QTest::newRow("sending left left") << int(TitleBar_Sending) << "LL" << "photoButton" << 0 << 0;
    QTest::newRow("sending left x3 leaves") << int(TitleBar_Sending) << "LLL" << "" << 1 << 0;
    QTest::newRow("sending right right") << int(TitleBar_Sending) << "RR" << "updateButton" << 0 << 0;
    QTest::newRow("sending right x3 leaves") << int(TitleBar_Sending) << "RRR" << "" << 0 << 1;
    QTest::newRow("down is right") << int(TitleBar_Sending) << "D" << "photoButton" << 0 << 0;
    // This layout has no stop for the keys, and the arrows do not leave the bar either: neither
    // signal is sent.
    QTest::newRow("waiting ignores arrows") << int(TitleBar_Waiting) << "RLRL" << "" << 0 << 0;
    // Back, focused in the setting layout, survives a change to the sender layout.
    QTest::newRow("back then sending right") << -1 << "R" << "photoButton" << 0 << 0;
    // Back counts as standing before the first sending stop: Right goes on to photo, while Left
    // leaves at once.
    QTest::newRow("back then sending left") << -1 << "L" << "" << 1 << 0;
}

void tst_Bars::titleKeys()
{
    QFETCH(int, type);
    QFETCH(QString, keys);
    QFETCH(QString, focused);
    QFETCH(int, pre);
    QFETCH(int, next);

    QWidget parent;
    QVTitleBar bar(1920, 100, &parent);
    parent.show();
    // -1 is no layout but asks for this preparation: Back is focused in the setting layout, then
    // the layout changes under it.
    if (type == -1) {
        bar.setBarType(TitleBar_Setting);
        QKeyEvent right(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        bar.myKeyReleaseEvent(&right);
        bar.setBarType(TitleBar_Sending);
    } else {
        bar.setBarType(TitleBarType(type));
    }
    // The spies are attached after the preparation, so they count just the row's own keys.
    QSignalSpy preSpy(&bar, &QVTitleBar::signalPreWidgetFocus);
    QSignalSpy nextSpy(&bar, &QVTitleBar::signalNextWidgetFocus);
    for (QChar c : keys) {
        const int key = c == QLatin1Char('R') ? Qt::Key_Right : c == QLatin1Char('L') ? Qt::Key_Left : Qt::Key_Down;
        QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
        bar.myKeyReleaseEvent(&event);
    }
    // No focused button is turned into an empty string, which is how the rows write "none".
    QCOMPARE(bar.focusButton() ? bar.focusButton()->objectName() : QString(), focused);
    QCOMPARE(preSpy.count(), pre);
    QCOMPARE(nextSpy.count(), next);
}

void tst_Bars::titleEnterEmitsAndRecords()
{
    QWidget parent;
    QVTitleBar bar(1920, 100, &parent);
    parent.show();
    QSignalSpy update(&bar, &QVTitleBar::updateActivate);
    QSignalSpy photo(&bar, &QVTitleBar::openPhotoViewAction);
    QSignalSpy back(&bar, &QVTitleBar::backActivate);
    // The usage counters run on from test to test, so the checks compare with the value at the
    // start.
    const int updates = behaviourCount(Behavior_TitleUpdate);

    // The handler is called directly and takes no ownership of the event, so one event object can
    // serve for several key strokes.
    QKeyEvent left(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    bar.myKeyReleaseEvent(&enter); // nothing focused
    QCOMPARE(update.count() + photo.count() + back.count(), 0);
    // No layout has been set here: Left in a new bar's layout lands on refresh, as in the sending
    // rows above.
    bar.myKeyReleaseEvent(&left);
    bar.myKeyReleaseEvent(&enter);
    bar.myKeyReleaseEvent(&enter); // no debounce for keys
    QCOMPARE(update.count(), 2);
    // Two Returns give two signals and two records, one for each.
    QCOMPARE(behaviourCount(Behavior_TitleUpdate), updates + 2);
    // The hidden photo button is reached by keys only.
    bar.myKeyReleaseEvent(&left);
    bar.myKeyReleaseEvent(&enter);
    QCOMPARE(photo.count(), 1);

    bar.setBarType(TitleBar_Setting);
    bar.myKeyReleaseEvent(&left); // photo focused: leaves
    bar.myKeyReleaseEvent(&left);
    // The focus left behind by the sending layout takes one Left to clear, and the next one enters
    // at Back, the single stop of the setting layout.
    bar.myKeyReleaseEvent(&enter);
    QCOMPARE(back.count(), 1);
}

// A mouse click on the logo must stay without effect on isTitleBtnClicked, though the button is
// visible and takes the click.
void tst_Bars::titleLogoClickEmitsNothing()
{
    QWidget parent;
    QVTitleBar bar(1920, 100, &parent);
    parent.show();
    QSignalSpy logo(&bar, &QVTitleBar::isTitleBtnClicked);
    QWidget *button = titleButton(bar, "logoButton");
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCOMPARE(logo.count(), 0);
}

// A button clicked with the mouse fires once: Return does not fire it, nor a
// button the keys reached before the click, until the keys reach one again.
void tst_Bars::titleReturnAfterClick_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("reach");   // keys before the click
    QTest::addColumn<QString>("clicked"); // the button the mouse clicks
    QTest::addColumn<QString>("again");   // keys that reach a button again
    QTest::addColumn<QString>("fires");   // the button Return then fires

    // After "R" and the click the keys still stand on Back, so the first L leaves the bar and the
    // second enters it again at Back, which arms Return.
    QTest::newRow("Back reached, clicked") << int(TitleBar_Setting) << "R" << "backButton" << "LL" << "backButton";
    QTest::newRow("Back clicked, nothing reached") << int(TitleBar_Setting) << "" << "backButton" << "R"
                                                   << "backButton";
    // From refresh, L goes to photo and R comes back, so Return fires refresh as a button newly
    // reached.
    QTest::newRow("refresh reached, clicked") << int(TitleBar_Sending) << "L" << "updateButton" << "LR"
                                              << "updateButton";
    // The click on refresh does not move the arrows off photo; R then steps from photo to refresh.
    QTest::newRow("photo reached, refresh clicked") << int(TitleBar_Sending) << "R" << "updateButton" << "R"
                                                    << "updateButton";
}

void tst_Bars::titleReturnAfterClick()
{
    QFETCH(int, type);
    QFETCH(QString, reach);
    QFETCH(QString, clicked);
    QFETCH(QString, again);
    QFETCH(QString, fires);

    QWidget parent;
    QVTitleBar bar(1920, 100, &parent);
    parent.show();
    bar.setBarType(TitleBarType(type));
    // One list for the three signals shows which button fired and in what order, and also catches
    // a wrong button firing beside the right one.
    QStringList fired;
    connect(&bar, &QVTitleBar::backActivate, this, [&fired] { fired << QStringLiteral("backButton"); });
    connect(&bar, &QVTitleBar::updateActivate, this, [&fired] { fired << QStringLiteral("updateButton"); });
    connect(&bar, &QVTitleBar::openPhotoViewAction, this, [&fired] { fired << QStringLiteral("photoButton"); });
    const int backs = behaviourCount(Behavior_TitleBack);
    const int updates = behaviourCount(Behavior_TitleUpdate);

    press(bar, reach);
    // Null in the row that reaches nothing before its click; the comparison after the click then
    // checks that the focus is still null.
    QWidget *reached = bar.focusButton();
    QTest::mouseClick(titleButton(bar, clicked.toLatin1().constData()), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, 5));
    QCOMPARE(fired, QStringList { clicked });
    press(bar, QStringLiteral("E"));
    QCOMPARE(fired, QStringList { clicked });
    // The arrows still stand where the keys left them.
    QCOMPARE(bar.focusButton(), reached);

    press(bar, again + QLatin1Char('E'));
    QCOMPARE(fired, QStringList({ clicked, fires }));
    // The click and the last Return are recorded once each, and the Return that fired nothing adds
    // no record. The two counters are summed because a row uses either Back or refresh.
    QCOMPARE(behaviourCount(Behavior_TitleBack) - backs + behaviourCount(Behavior_TitleUpdate) - updates, 2);
}

void tst_Bars::titleBackground_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("setting") << int(TitleBar_Setting) << QColor(84, 188, 232);
    QTest::newRow("sending") << int(TitleBar_Sending) << QColor(84, 188, 232);
    // This red comes from the parent's style sheet, so the waiting layout puts no blue of its own
    // there.
    QTest::newRow("waiting") << int(TitleBar_Waiting) << QColor(255, 0, 0);
}

void tst_Bars::titleBackground()
{
    QFETCH(int, type);
    QFETCH(QColor, colour);
    QWidget parent;
    parent.setFixedSize(1920, 100);
    parent.setStyleSheet(QStringLiteral("background: rgb(255,0,0)"));
    QVTitleBar bar(1920, 100, &parent);
    bar.setBarType(TitleBarType(type));
    bar.setTitleText(QStringLiteral("Sending"));
    // grab() renders the parent with its children into a pixmap, so nothing has to be shown on the
    // screen first.
    const QImage image = parent.grab().toImage();
    QCOMPARE(toolkittest::pixel(image, 960, 5), colour);
}

// The stops are minimise, role switch and settings from left to right, with Up acting as Left and
// Down as Right. "DU" enters at minimise and steps back out of the bar, so it ends with pre = 1
// and no focus.
void tst_Bars::bottomKeys_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("pre");
    QTest::addColumn<int>("next");

    QTest::newRow("right") << "R" << "toolButton_minimum" << 0 << 0;
    QTest::newRow("right x2") << "RR" << "toolButton_roleSwitch" << 0 << 0;
    QTest::newRow("right x3") << "RRR" << "toolButton_setting" << 0 << 0;
    QTest::newRow("right x4 leaves") << "RRRR" << "" << 0 << 1;
    QTest::newRow("left") << "L" << "toolButton_setting" << 0 << 0;
    QTest::newRow("left x2") << "LL" << "toolButton_roleSwitch" << 0 << 0;
    QTest::newRow("left x4 leaves") << "LLLL" << "" << 1 << 0;
    QTest::newRow("up twice") << "UU" << "toolButton_roleSwitch" << 0 << 0;
    QTest::newRow("down then up leaves") << "DU" << "" << 1 << 0;
}

void tst_Bars::bottomKeys()
{
    QFETCH(QString, keys);
    QFETCH(QString, focused);
    QFETCH(int, pre);
    QFETCH(int, next);

    QWidget parent;
    QVBottomBar2 bar(450, 70, &parent);
    // Three images keep the three buttons in the row; with a single one, as in bottomOneImage(),
    // just the settings button is left.
    bar.setFuncImage({ QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png") });
    parent.show();
    QSignalSpy preSpy(&bar, &QVBottomBar2::signalPreWidgetFocus);
    QSignalSpy nextSpy(&bar, &QVBottomBar2::signalNextWidgetFocus);
    for (QChar c : keys) {
        const int key = c == QLatin1Char('R') ? Qt::Key_Right
            : c == QLatin1Char('L')           ? Qt::Key_Left
            : c == QLatin1Char('U')           ? Qt::Key_Up
                                              : Qt::Key_Down;
        QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
        bar.myKeyReleaseEvent(&event);
    }
    QCOMPARE(bar.focusButton() ? bar.focusButton()->objectName() : QString(), focused);
    QCOMPARE(preSpy.count(), pre);
    QCOMPARE(nextSpy.count(), next);

    // Hidden, the bar passes every arrow on at once.
    bar.hide();
    QKeyEvent right(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    bar.myKeyReleaseEvent(&right);
    // Even with a button focused before the bar was hidden, a single Right sends the signal
    // instead of stepping to the next button.
    QCOMPARE(nextSpy.count(), next + 1);
}

void tst_Bars::bottomOneImage()
{
    QWidget parent;
    QVBottomBar2 bar(450, 60, &parent);
    bar.setFuncImage({ QStringLiteral("only.png") });
    parent.show();
    // isHidden() asks about the button's own state, so the check does not hang on whether the
    // parent is shown.
    QVERIFY(bar.findChild<QWidget *>(QStringLiteral("toolButton_minimum"))->isHidden());
    QVERIFY(bar.findChild<QWidget *>(QStringLiteral("toolButton_roleSwitch"))->isHidden());
    QSignalSpy preSpy(&bar, &QVBottomBar2::signalPreWidgetFocus);
    QKeyEvent right(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QKeyEvent left(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    bar.myKeyReleaseEvent(&right);
    // Right from no focus skips the two hidden buttons and takes the one that is left, which is
    // then both first and last: a single Left leaves the bar.
    QCOMPARE(bar.focusButton()->objectName(), QStringLiteral("toolButton_setting"));
    bar.myKeyReleaseEvent(&left);
    QCOMPARE(preSpy.count(), 1);
    QVERIFY(!bar.focusButton());
}

void tst_Bars::bottomReleaseFiresOnce()
{
    QWidget parent;
    // The parent is as large as the bar, so the buttons lie inside the window that the mouse
    // events go to.
    parent.resize(450, 60);
    QVBottomBar2 bar(450, 60, &parent);
    bar.setFuncImage({ QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png") });
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy clicked(&bar, &QVBottomBar2::clickedFunc);
    auto *role = bar.findChild<QToolButton *>(QStringLiteral("toolButton_roleSwitch"));
    auto *setting = bar.findChild<QToolButton *>(QStringLiteral("toolButton_setting"));

    // A whole click: fired once, and the button is not left pressed.
    QTest::mouseClick(role, Qt::LeftButton, Qt::NoModifier, role->rect().center());
    QCOMPARE(clicked.count(), 1);
    // The signal's first argument is the function code, which tells which button fired.
    QCOMPARE(clicked.at(0).at(0).toInt(), int(BottomFunc_SwitchRole));
    QVERIFY(!role->isDown());
    // The arrows go on from the clicked button, but Return fires nothing.
    QCOMPARE(bar.focusButton(), role);
    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    bar.myKeyReleaseEvent(&enter);
    QCOMPARE(clicked.count(), 1);

    // A release over a button after a press elsewhere fires that button.
    QMouseEvent release(QEvent::MouseButtonRelease, setting->rect().center(), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // A plain QToolButton that is not held down sends no clicked() for a release, so this second
    // code shows that the release is handled on its own.
    QCoreApplication::sendEvent(setting, &release);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.at(1).at(0).toInt(), int(BottomFunc_Setting));
    QVERIFY(!setting->isDown());
    // The arrows' position moves to the button of the latest release, but Return stays without
    // effect, as after the whole click.
    QCOMPARE(bar.focusButton(), setting);
    bar.myKeyReleaseEvent(&enter);
    QCOMPARE(clicked.count(), 2);
}

// Checks an order the signal's receivers can see: while they handle the code, the usage record for
// it is not yet counted.
void tst_Bars::bottomClickOrder()
{
    QWidget parent;
    QVBottomBar2 bar(450, 60, &parent);
    bar.setFuncImage({ QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png") });
    parent.show();
    // The code goes out before the usage event is recorded.
    const int before = behaviourCount(Behavior_BottomRoleSwitch);
    // Filled from inside the slot, which runs during the emission, so the list holds the counter
    // as it stood at that moment.
    QList<int> seenAtEmit;
    connect(&bar, &QVBottomBar2::clickedFunc, this,
            [&seenAtEmit] { seenAtEmit << behaviourCount(Behavior_BottomRoleSwitch); });
    // Sends the button's own signal, so the order is checked without a mouse event or an exposed
    // window.
    emit bar.findChild<QToolButton *>(QStringLiteral("toolButton_roleSwitch"))->clicked(false);
    QCOMPARE(seenAtEmit, QList<int> { before });
    QCOMPARE(behaviourCount(Behavior_BottomRoleSwitch), before + 1);
}

// After a mouse click the arrows walk on from the clicked button; Return fires
// nothing until the keys reach a button.
void tst_Bars::bottomReturnAfterClick_data()
{
    QTest::addColumn<QString>("reach");   // keys before the click
    QTest::addColumn<QString>("clicked"); // the button the mouse clicks
    QTest::addColumn<QString>("again");   // keys after the click
    QTest::addColumn<QString>("focused"); // where they stand then; empty: they left the bar
    QTest::addColumn<int>("fires");       // the code Return then sends, -1 none

    // The walk starts at the role switch although no key had reached it: Left goes to minimise,
    // and Return then sends that button's code.
    QTest::newRow("role switch clicked, Left") << "" << "toolButton_roleSwitch" << "L" << "toolButton_minimum"
                                               << int(BottomFunc_Minimize);
    QTest::newRow("role switch clicked, Right") << "" << "toolButton_roleSwitch" << "R" << "toolButton_setting"
                                                << int(BottomFunc_Setting);
    // Tells the two starting points apart: Right from the clicked minimise button gives the role
    // switch, while from settings, where the keys stood, it would have left the bar.
    QTest::newRow("settings reached, minimise clicked, Right") << "L" << "toolButton_minimum" << "R"
                                                               << "toolButton_roleSwitch" << int(BottomFunc_SwitchRole);
    QTest::newRow("minimise reached, settings clicked, Left") << "R" << "toolButton_setting" << "L"
                                                              << "toolButton_roleSwitch" << int(BottomFunc_SwitchRole);
    // Settings is the last stop, so Right leaves the bar, and with nothing focused Return sends no
    // code.
    QTest::newRow("settings clicked, Right leaves") << "" << "toolButton_setting" << "R" << "" << -1;
    QTest::newRow("minimise clicked, Up leaves") << "" << "toolButton_minimum" << "U" << "" << -1;
}

// The click must send one code and move the arrows to its button. That differs from the title bar,
// where a click leaves the arrows in place.
void tst_Bars::bottomReturnAfterClick()
{
    QFETCH(QString, reach);
    QFETCH(QString, clicked);
    QFETCH(QString, again);
    QFETCH(QString, focused);
    QFETCH(int, fires);

    QWidget parent;
    parent.resize(450, 60);
    QVBottomBar2 bar(450, 60, &parent);
    bar.setFuncImage({ QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png") });
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy codes(&bar, &QVBottomBar2::clickedFunc);
    QSignalSpy left(&bar, &QVBottomBar2::signalPreWidgetFocus);
    QSignalSpy right(&bar, &QVBottomBar2::signalNextWidgetFocus);

    press(bar, reach);
    auto *button = bar.findChild<QToolButton *>(clicked);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QCOMPARE(codes.count(), 1);
    QCOMPARE(bar.focusButton(), button);
    // The clicked button is focused now, but focus given by the mouse does not arm Return.
    press(bar, QStringLiteral("E"));
    QCOMPARE(codes.count(), 1);

    press(bar, again);
    QCOMPARE(bar.focusButton() ? bar.focusButton()->objectName() : QString(), focused);
    // The two signals are added up, so a row need not say on which side the bar was left, just
    // that it happened once.
    QCOMPARE(left.count() + right.count(), focused.isEmpty() ? 1 : 0);
    press(bar, QStringLiteral("E"));
    if (fires < 0) {
        // The one code still counted is the click's own.
        QCOMPARE(codes.count(), 1);
    } else {
        QCOMPARE(codes.count(), 2);
        // Index 0 holds the click's code, index 1 the one sent by Return.
        QCOMPARE(codes.at(1).at(0).toInt(), fires);
    }
}

void tst_Bars::bottomLook()
{
    QWidget parent;
    QVBottomBar2 bar(1920, 60, &parent);
    // Read before any image is set: the icon size belongs to the bar and does not come from the
    // pictures.
    QCOMPARE(bar.findChild<QToolButton *>(QStringLiteral("toolButton_setting"))->iconSize(), QSize(40, 40));
    // Larger than the 40 x 40 icon, so it has to be scaled down, and solid white, so a sample at
    // the button's centre is white wherever exactly the glyph lands.
    const QString glyph = toolkittest::writePicture(m_env.appDir.path(QStringLiteral("skin/glyph.png")),
                                                    QSize(120, 120), Qt::white);
    bar.setFuncImage({ glyph, glyph, glyph });
    parent.resize(1920, 60);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    const QImage image = bar.grab().toImage();
    // Black near two opposite corners, one pixel in from the edge, stands for the bar's own
    // background.
    QCOMPARE(toolkittest::pixel(image, 1, 1), QColor(0, 0, 0));
    QCOMPARE(toolkittest::pixel(image, 1918, 58), QColor(0, 0, 0));
    // Each glyph is drawn inside its button.
    for (const char *name : { "toolButton_minimum", "toolButton_roleSwitch", "toolButton_setting" }) {
        auto *button = bar.findChild<QWidget *>(QLatin1String(name));
        // geometry() is relative to the button's direct parent, which need not be the bar, so that
        // parent's origin within the bar is added.
        const QPoint centre = button->geometry().center() + button->parentWidget()->mapTo(&bar, QPoint());
        QCOMPARE(toolkittest::pixel(image, centre.x(), centre.y()), QColor(255, 255, 255));
    }
}

void tst_Bars::tipTimeline()
{
    QWidget parent;
    QVSenderTip tip(1920, 100, &parent);
    parent.show();
    // Starts hidden, so that showSenderTip() itself has to bring the tip up.
    tip.hide();
    QPropertyAnimation *slide = animationOf(&tip);
    // animationOf() gives null unless the tip owns exactly one property animation.
    QVERIFY(slide);
    tip.showSenderTip(QStringLiteral("Has been projected to Hall"));
    QVERIFY(tip.isVisible());
    QCOMPARE(tip.text(), QStringLiteral("Has been projected to Hall"));
    QCOMPARE(slide->state(), QAbstractAnimation::Running);
    // Pairs of milliseconds and y for a tip 100 pixels high: it slides in from -100 to 0 in 360
    // ms, rests until 3240 and slides out by 3600. Halfway through each slide, at 180 and 3420, it
    // stands at -50.
    const QList<QPair<int, int>> timeline = { { 0, -100 }, { 180, -50 }, { 360, 0 }, { 3240, 0 }, { 3420, -50 } };
    for (const auto &point : timeline) {
        // The time is set by hand, so the test neither waits nor depends on the machine's speed.
        slide->setCurrentTime(point.first);
        QCOMPARE(tip.y(), point.second);
        QVERIFY(tip.isVisible());
    }
    // The end of the run puts the tip back above its parent and hides it.
    slide->setCurrentTime(3600);
    QCOMPARE(tip.y(), -100);
    QVERIFY(tip.isHidden());
}

void tst_Bars::tipRestart()
{
    QWidget parent;
    QVSenderTip tip(1920, 100, &parent);
    parent.show();
    QPropertyAnimation *slide = animationOf(&tip);
    tip.showSenderTip(QStringLiteral("first"));
    // A point in the resting stretch, so a tip that merely changed its text would stay at y = 0
    // and fail the checks below.
    slide->setCurrentTime(1000);
    QCOMPARE(tip.y(), 0);
    tip.showSenderTip(QStringLiteral("second"));
    QCOMPARE(tip.text(), QStringLiteral("second"));
    // From the top again, for a whole run.
    QCOMPARE(slide->currentTime(), 0);
    QCOMPARE(tip.y(), -100);
    QCOMPARE(slide->state(), QAbstractAnimation::Running);
    QVERIFY(tip.isVisible());
}

void tst_Bars::tipSwitchedOff()
{
    // This setting is shared by the whole process; init() turns it on again before the next test.
    QVUIDataManager::GetInstance()->showHelpTipBar = false;
    QWidget parent;
    QVSenderTip tip(1920, 100, &parent);
    parent.show();
    tip.setDeviceName(QStringLiteral("before"));
    tip.hide();
    tip.showSenderTip(QStringLiteral("after"));
    QVERIFY(tip.isHidden());
    // With the tip switched off, the call leaves the old text as well as the hidden state alone.
    QCOMPARE(tip.text(), QStringLiteral("before"));
}

void tst_Bars::tipLook()
{
    QWidget parent;
    parent.setFixedSize(400, 100);
    parent.setStyleSheet(QStringLiteral("background: white"));
    QVSenderTip tip(400, 100, &parent);
    tip.setDeviceName(QString());
    // Without the animation nothing slides the tip into view, so it is put at the parent's top
    // left corner by hand.
    tip.move(0, 0);
    tip.show();
    const QImage image = parent.grab().toImage();
    const QColor c = toolkittest::pixel(image, 5, 5);
    // Over the white parent the tip must come out mid grey, as black at half opacity does: 255 / 2
    // is about 127. Two steps either way allow for rounding in the blend.
    QVERIFY(qAbs(c.red() - 127) <= 2 && qAbs(c.green() - 127) <= 2 && qAbs(c.blue() - 127) <= 2);
}

// The macro creates the application object before the test object, whose environment member and
// widgets rely on it.
QTEST_MAIN(tst_Bars)
#include "tst_bars.moc"
