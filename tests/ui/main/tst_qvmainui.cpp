// The main window as the coordinator drives it: its public slots are called
// directly and its signals are spied on.

#include "mainuitestsupport.h"

#include "core/deviceinfo.h"
#include "tools/textfit/textrecorder.h"
#include "ui/main/qvbasescene.h"
#include "ui/main/qvballanimationitem.h"
#include "ui/main/qvbaseview.h"
#include "ui/main/qvbottombar2.h"
#include "ui/main/qvmainui.h"
#include "ui/main/qvsendertip.h"
#include "ui/main/qvtitlebar.h"
#include "ui/main/qvviewerscene.h"
#include "ui/main/qvviewertitleitem.h"
#include "ui/main/qvviewerview.h"
#include "ui/main/qvwaitingscene.h"
#include "ui/main/traysupport.h"
#include "ui/pages/qvpicturesharewidget.h"
#include "ui/pages/qvsettingaboutpanelitem.h"
#include "ui/pages/qvsettingmainpanelitem.h"
#include "ui/pages/qvuserhelpingscene.h"
#include "ui/toolkit/controlmessagebox.h"
#include "ui/toolkit/controlsettingbtn.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFontMetricsF>
#include <QGraphicsProxyWidget>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>
#include <memory>

using namespace mainuitest;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // Qt drops an event filter by itself when either object is destroyed, so a counter on the
    // stack of a test may go before the window it watches.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    // Runs before the widget handles the event, so the count goes up as each paint is delivered,
    // whatever the widget then draws.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False lets the event go on to the widget. Returning true would swallow the paint and
        // change the very behaviour being counted.
        return false;
    }
};

} // namespace

// Qt Test calls init() and cleanup() around each test, and around each row of a data-driven one.
// In between, a test sets the environment, builds its window with make(), calls slots or sends key
// releases, and checks the child widgets found by object name. Settings must be in place before
// make(), because the first page is chosen while the window is built. State held in singletons
// outlives the window, so dropping the window alone does not undo it.
class tst_QVMainUI : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstPage_data();
    void firstPage();
    void functionCodes_data();
    void functionCodes();
    void bottomCodesOutOfRange();
    void pageRoundTrips();
    void keyNavigationSenderPage_data();
    void keyNavigationSenderPage();
    void keyNavigationWaitingPage();
    void enterOnBottomBar_data();
    void enterOnBottomBar();
    void hiddenBarPassesKeysOn();
    void viewerShowRotateHide();
    void waitingAnimationOnlyWhileSeen();
    void ballStepRepaintsTheWaitingViewAlone_data();
    void ballStepRepaintsTheWaitingViewAlone();
    void viewerControlsEmitCodes();
    void viewerProxyGoneWithItsWidget();
    void senderTip();
    void senderTipKeepsEveryGlyph_data();
    void senderTipKeepsEveryGlyph();
    void refreshProgress();
    void disconnectedByOtherEndsTimings();
    void escapeAndTray_data();
    void escapeAndTray();
    void windowManagerCloseHides();
    void altOneQuits();
    void overlayTakesKeysOnlyOnScreen();
    void leaveKeysLeaveOverlayAndAlbum_data();
    void leaveKeysLeaveOverlayAndAlbum();
    void windowStates();
    void resizeIsTheLayoutPass();
    void destructorHandsBackViewer();

private:
    // Builds the window and keeps it in m_window. The returned pointer does not own it and dies at
    // cleanup() or at the next make().
    QVMainUI *make();
    // Searches all descendants of the window for one with this type and object name. It yields
    // null when nothing matches, so a renamed widget shows up as a null dereference or a failed
    // comparison in the test. The template type needs Q_OBJECT for the type match to work.
    template <typename T> T *part(const char *name) { return m_window->findChild<T *>(QLatin1String(name)); }
    // The viewer's view is a separate top-level window without a parent, so part() cannot reach
    // it. This is the way to it while a window from make() exists; null otherwise.
    QVViewerView *viewerView() const;
    // Dereferences the view without a check, so a window has to exist when this is called.
    QVViewerScene *viewerScene() const { return qobject_cast<QVViewerScene *>(viewerView()->scene()); }
    // Puts the key focus on the bottom bar's minimise button.
    void focusBottomBar();
    // Sends one key release to the window per letter: R, L, U and D are the arrows, and any other
    // character counts as Return. The tests write E for Return; a mistyped letter would press the
    // focused button without a warning.
    void keys(const QString &sequence);

    // Declared before m_window on purpose or not, the order matters: members are destroyed in
    // reverse, so a window still held would go before the environment it runs in.
    Environment m_env;
    std::unique_ptr<QVMainUI> m_window;
};

void tst_QVMainUI::init()
{
    // Without arguments the environment gives a sender that is not discoverable, so a window made
    // after it opens on the sending page. Tests that need the waiting page call reset() again with
    // other arguments before make().
    Environment::reset();
    traysupport::setAvailableOverride(1);
}

void tst_QVMainUI::cleanup()
{
    // The window goes first, so that its destructor still runs under the tray setting the test
    // used.
    m_window.reset();
    traysupport::setAvailableOverride(-1);
}

QVMainUI *tst_QVMainUI::make()
{
    // The new window is constructed before reset() deletes the old one. With a second call in one
    // test two windows would briefly exist together.
    m_window.reset(new QVMainUI);
    return m_window.get();
}

// Returns the first match among the application's top-level widgets, which is unambiguous as long
// as one main window is alive.
QVViewerView *tst_QVMainUI::viewerView() const
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *view = qobject_cast<QVViewerView *>(w))
            return view;
    }
    return nullptr;
}

// Hands the window a Right key as if the page's scene had passed it on, which moves the focus to
// the bottom bar. A failed QCOMPARE in here returns from this helper alone: the test is marked as
// failed, but its caller carries on.
void tst_QVMainUI::focusBottomBar()
{
    QKeyEvent right(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    m_window->slotBaseSceneNext(&right);
    QCOMPARE(m_window->focusPart(), part<QWidget>("bottomBar"));
}

void tst_QVMainUI::keys(const QString &sequence)
{
    for (QChar c : sequence) {
        const int key = c == QLatin1Char('R') ? Qt::Key_Right
            : c == QLatin1Char('L')           ? Qt::Key_Left
            : c == QLatin1Char('U')           ? Qt::Key_Up
            : c == QLatin1Char('D')           ? Qt::Key_Down
                                              : Qt::Key_Return;
        // The release goes to the main window, not to the focused button, so the window's own
        // routing to its focus part is what gets tested.
        releaseKey(m_window.get(), key);
    }
}

void tst_QVMainUI::firstPage_data()
{
    // Being discoverable decides first and brings up the waiting page for either role. The role
    // matters when the device is hidden: then a sender starts on the sending page and a receiver
    // on the waiting page.
    QTest::addColumn<bool>("foundout");
    QTest::addColumn<bool>("beSender");
    QTest::addColumn<int>("page");

    QTest::newRow("discoverable sender") << true << true << int(Page_Waiting);
    QTest::newRow("discoverable receiver") << true << false << int(Page_Waiting);
    QTest::newRow("hidden sender") << false << true << int(Page_Sending);
    QTest::newRow("hidden receiver") << false << false << int(Page_Waiting);
}

void tst_QVMainUI::firstPage()
{
    QFETCH(bool, foundout);
    QFETCH(bool, beSender);
    QFETCH(int, page);
    // Replaces the settings made by init(). It has to precede make(), since the page is checked
    // directly after construction.
    Environment::reset(foundout, beSender);

    QVMainUI *w = make();
    QCOMPARE(w->getCurrectPage(), page);
    auto *title = part<QVTitleBar>("titleBar");
    const bool waiting = page == Page_Waiting;
    // Exactly one of the two views may be shown. isHidden() asks for the widget's own flag, so the
    // answer does not depend on whether the window itself is on screen.
    QCOMPARE(part<QWidget>("waitingView")->isHidden(), !waiting);
    QCOMPARE(part<QWidget>("pageView")->isHidden(), waiting);
    QCOMPARE(title->barType(), int(waiting ? TitleBar_Waiting : TitleBar_Sending));
    QCOMPARE(title->titleText(), waiting ? QStringLiteral("Waiting") : QStringLiteral("Sending"));
    QCOMPARE(w->focusPart(), part<QWidget>(waiting ? "waitingView" : "pageView"));
    QVERIFY(w->isVisible());
    QVERIFY(w->windowState() & Qt::WindowFullScreen);
    // The window spends time hidden, in the tray or behind the viewer. With Qt's default the
    // application could end when its last visible window closes.
    QVERIFY(!QApplication::quitOnLastWindowClosed());

    // After the guide the keys go to the page the user sees.
    w->slotGuideViewOver();
    QVERIFY(part<QWidget>("guideView")->isHidden());
    QCOMPARE(w->focusPart(), part<QWidget>(waiting ? "waitingView" : "pageView"));
}

void tst_QVMainUI::functionCodes_data()
{
    // Codes 0 to 4 are switches: they are stored and passed on through the signal. Codes 5 and 8
    // open a settings panel and change the title, 6 asks for an update, 9 exits, and the remaining
    // rows must do nothing.
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("check");
    QTest::addColumn<bool>("relayed"); // funcActivateSiganls
    QTest::addColumn<QString>("title");

    QTest::newRow("-1") << -1 << true << false << "Sending";
    QTest::newRow("allow found") << 0 << true << true << "Sending";
    // Two of the switches are sent false and three true, so a handler that ignored its argument
    // and stored a constant would fail on some row.
    QTest::newRow("airplay") << 1 << false << true << "Sending";
    QTest::newRow("allow control") << 2 << true << true << "Sending";
    QTest::newRow("boot") << 3 << false << true << "Sending";
    QTest::newRow("min") << 4 << true << true << "Sending";
    QTest::newRow("language") << 5 << true << false << "Language";
    QTest::newRow("update") << 6 << true << false << "Sending";
    QTest::newRow("7 unused") << 7 << true << false << "Sending";
    QTest::newRow("about") << 8 << true << false << "About";
    QTest::newRow("exit") << 9 << true << false << "Sending";
    QTest::newRow("10") << 10 << true << false << "Sending";
}

void tst_QVMainUI::functionCodes()
{
    QFETCH(int, code);
    QFETCH(bool, check);
    QFETCH(bool, relayed);
    QFETCH(QString, title);

    QVMainUI *w = make();
    AppGlobalData *data = AppGlobalData::d();
    QSignalSpy func(w, &QVMainUI::funcActivateSiganls);
    QSignalSpy update(w, &QVMainUI::checkUpdate);
    QSignalSpy exit(w, &QVMainUI::exitApp);
    QSignalSpy pages(w, &QVMainUI::enterPage);

    // One call per row; everything after it checks both what this code should do and what it
    // should leave alone.
    w->onFuncActivate(code, check);

    QCOMPARE(func.count(), relayed ? 1 : 0);
    if (relayed) {
        QCOMPARE(func.at(0).at(0).toInt(), code);
        // The type is checked besides the value because toBool() would also accept an integer, and
        // a receiver of the signal may rely on a real bool.
        QCOMPARE(func.at(0).at(1).userType(), int(QMetaType::Bool));
        QCOMPARE(func.at(0).at(1).toBool(), check);
        // The getters stand in the order of codes 0 to 4, so the code is the index: code 2 reads
        // getOperate(). The relayed flag keeps other codes such as -1 or 10 from indexing outside
        // the array. A new switch needs its getter at the matching place.
        const bool stored[] = { data->getFoundout(), data->getAppleAirplay(), data->getOperate(), data->getAutoRun(),
                                data->getStartMini() };
        QCOMPARE(stored[code], check);
    }
    QCOMPARE(update.count(), code == Func_Update ? 1 : 0);
    if (code == Func_Update)
        QCOMPARE(update.at(0).at(0).toBool(), check);
    QCOMPARE(exit.count(), code == Func_Exit ? 1 : 0);
    // Exit hides the window itself and does not wait for whoever receives exitApp.
    QCOMPARE(w->isHidden(), code == Func_Exit);
    QCOMPARE(part<QVTitleBar>("titleBar")->titleText(), title);
    // Even the codes that open a panel and change the title enter no page: the current page stays
    // the sending one.
    QCOMPARE(pages.count(), 0);
    QCOMPARE(w->getCurrectPage(), int(Page_Sending));
}

void tst_QVMainUI::bottomCodesOutOfRange()
{
    QVMainUI *w = make();
    QSignalSpy pages(w, &QVMainUI::enterPage);
    // Neither value is one of the bottom bar's functions. They must not enter a page, minimise or
    // hide the window, or take the bar away.
    for (int code : { -1, 3 })
        w->onFuncBottomActivate(code);
    QCOMPARE(pages.count(), 0);
    QCOMPARE(w->getCurrectPage(), int(Page_Sending));
    QVERIFY(w->isVisible());
    QVERIFY(!part<QWidget>("bottomBar")->isHidden());
}

void tst_QVMainUI::pageRoundTrips()
{
    QVMainUI *w = make();
    auto *title = part<QVTitleBar>("titleBar");
    auto *bar = part<QWidget>("bottomBar");
    auto *tip = part<QVSenderTip>("senderTip");
    auto *scene = w->getBaseScenePtr();
    // The spy is attached before the first move, so the list compared at the end covers the whole
    // trip.
    QSignalSpy pages(w, &QVMainUI::enterPage);

    // Sender page -> settings -> back returns to the sender page.
    w->onFuncBottomActivate(BottomFunc_Setting);
    QCOMPARE(w->getCurrectPage(), int(Page_Setting));
    QCOMPARE(title->barType(), int(TitleBar_Setting));
    QCOMPARE(title->titleText(), QStringLiteral("Setting"));
    QVERIFY(bar->isHidden());
    QVERIFY(!part<QWidget>("pageView")->isHidden());
    // The bar keeps the key focus although it is hidden on the settings page.
    // hiddenBarPassesKeysOn() shows how keys get onwards from there.
    QCOMPARE(w->focusPart(), bar);
    emit title->backActivate(); // the scene leaves the settings at once
    QCOMPARE(w->getCurrectPage(), int(Page_Sending));
    QCOMPARE(title->titleText(), QStringLiteral("Sending"));
    QVERIFY(!bar->isHidden());
    QCOMPARE(w->focusPart(), bar);

    // Role switch to the waiting page, with its tip.
    w->onFuncBottomActivate(BottomFunc_SwitchRole);
    QCOMPARE(w->getCurrectPage(), int(Page_Waiting));
    QCOMPARE(title->barType(), int(TitleBar_Waiting));
    QVERIFY(!part<QWidget>("waitingView")->isHidden());
    QVERIFY(part<QWidget>("pageView")->isHidden());
    QCOMPARE(tip->text(), QStringLiteral("Current for wireless projection receiver mode"));
    QVERIFY(tip->isVisible());

    // Waiting page -> settings -> back returns to the waiting page.
    w->onFuncBottomActivate(BottomFunc_Setting);
    QVERIFY(part<QWidget>("waitingView")->isHidden());
    // Emits the scene's signal directly, where the first round went through the title bar's Back
    // button. Both ways have to lead to the page the settings were opened from.
    emit scene->signalBackToSettingPagePrePage();
    QCOMPARE(w->getCurrectPage(), int(Page_Waiting));
    QCOMPARE(title->titleText(), QStringLiteral("Waiting"));
    QVERIFY(!part<QWidget>("waitingView")->isHidden());

    // Role switch back, with the tip bar switched off: the tip keeps its text.
    QVUIDataManager::GetInstance()->showHelpTipBar = false;
    // The earlier switch to the waiting page showed the tip. Hiding it first means that a visible
    // tip below could come from nothing but this second switch.
    tip->hide();
    w->onFuncBottomActivate(BottomFunc_SwitchRole);
    QCOMPARE(w->getCurrectPage(), int(Page_Sending));
    QCOMPARE(title->titleText(), QStringLiteral("Sending"));
    QVERIFY(tip->isHidden());
    QCOMPARE(tip->text(), QStringLiteral("Current for wireless projection receiver mode"));

    QList<int> entered;
    for (const QList<QVariant> &args : pages)
        entered << args.at(0).toInt();
    // One entry per move, returns included: settings (2), sending (1), waiting (0), settings (2),
    // waiting (0), sending (1). A missing or doubled enterPage signal changes the list.
    QCOMPARE(entered, (QList<int> { 2, 1, 0, 2, 0, 1 }));
}

void tst_QVMainUI::keyNavigationSenderPage_data()
{
    // The key focus starts on the bottom bar's minimise button.
    QTest::addColumn<QString>("keys");
    // The part that should hold the focus after the keys, and the object name of the button
    // focused within it.
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("button");

    // The chain runs minimise, role switch, settings, then on into the title bar with photo and
    // update. Right and Down step forwards, Left and Up step back.
    QTest::newRow("start") << "" << "bottomBar" << "toolButton_minimum";
    QTest::newRow("right") << "R" << "bottomBar" << "toolButton_roleSwitch";
    QTest::newRow("down twice") << "DD" << "bottomBar" << "toolButton_setting";
    QTest::newRow("right past settings") << "RRR" << "titleBar" << "photoButton";
    QTest::newRow("title bar right") << "RRRR" << "titleBar" << "updateButton";
    QTest::newRow("title bar left") << "RRRRL" << "titleBar" << "photoButton";
    // Three steps right reach the photo button, the first in the title bar. One step left from
    // there goes back to the last button of the bottom bar, not to its first.
    QTest::newRow("left past title bar") << "RRRL" << "bottomBar" << "toolButton_setting";
    QTest::newRow("up past title bar") << "RRRU" << "bottomBar" << "toolButton_setting";
    QTest::newRow("back along the bar") << "RRLL" << "bottomBar" << "toolButton_minimum";
}

void tst_QVMainUI::keyNavigationSenderPage()
{
    QFETCH(QString, keys);
    QFETCH(QString, part);
    QFETCH(QString, button);

    QVMainUI *w = make();
    QSignalSpy pages(w, &QVMainUI::enterPage);
    focusBottomBar();
    // The fetched locals keys and part hide the member functions of the same names, hence the
    // explicit this->.
    this->keys(keys);

    // The temporary byte array lives until the end of the full expression, which is long enough
    // for the lookup. Its pointer must not be stored.
    QWidget *expected = this->part<QWidget>(part.toLatin1().constData());
    QCOMPARE(w->focusPart(), expected);
    // Both bars report a focused button, but through unrelated types, so the row's part name
    // chooses which one to ask.
    QWidget *focused = part == QLatin1String("titleBar") ? this->part<QVTitleBar>("titleBar")->focusButton()
                                                         : this->part<QVBottomBar2>("bottomBar")->focusButton();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), button);
    QCOMPARE(pages.count(), 0); // moving the focus acts on nothing
}

void tst_QVMainUI::keyNavigationWaitingPage()
{
    // Discoverable, so the window opens on the waiting page instead of the sending page.
    Environment::reset(true);
    QVMainUI *w = make();
    auto *bar = part<QVBottomBar2>("bottomBar");
    auto *title = part<QVTitleBar>("titleBar");
    QSignalSpy leftBar(bar, &QVBottomBar2::signalNextWidgetFocus);

    focusBottomBar();
    // Starting at minimise, the first two steps reach role switch and settings. The third has no
    // button left and leaves the bar, which gives the single signal counted below.
    keys(QStringLiteral("RRR"));
    // On the waiting page the chain runs between the page and the bottom bar;
    // the title bar never takes the focus.
    QCOMPARE(leftBar.count(), 1);
    QVERIFY(w->focusPart() != title);
    QVERIFY(!title->focusButton());

    // The title bar in its waiting layout keeps arrow keys to itself.
    QSignalSpy titleLeft(title, &QVTitleBar::signalPreWidgetFocus);
    QSignalSpy titleRight(title, &QVTitleBar::signalNextWidgetFocus);
    QKeyEvent right(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    // The chain does not lead into the title bar here, so the test puts the focus there through
    // the slot for the page's predecessor.
    w->slotBaseScenePre(&right);
    QCOMPARE(w->focusPart(), title);
    keys(QStringLiteral("RLRL"));
    QCOMPARE(w->focusPart(), title);
    QVERIFY(!title->focusButton());
    // Counts cannot be negative, so a sum of 0 proves that neither signal was sent, in either
    // direction.
    QCOMPARE(titleLeft.count() + titleRight.count(), 0);
}

void tst_QVMainUI::enterOnBottomBar_data()
{
    // The keys lead from the minimise button to the wanted one. The test adds the final Return
    // itself.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("behavior");

    QTest::newRow("minimise") << "" << int(BottomFunc_Minimize) << int(Behavior_BottomMinimum);
    QTest::newRow("role switch") << "R" << int(BottomFunc_SwitchRole) << int(Behavior_BottomRoleSwitch);
    QTest::newRow("settings") << "RR" << int(BottomFunc_Setting) << int(Behavior_OpenSetting);
}

void tst_QVMainUI::enterOnBottomBar()
{
    QFETCH(QString, keys);
    QFETCH(int, code);
    QFETCH(int, behavior);

    QVMainUI *w = make();
    auto *bar = part<QVBottomBar2>("bottomBar");
    QSignalSpy clicked(bar, &QVBottomBar2::clickedFunc);
    QSignalSpy pages(w, &QVMainUI::enterPage);
    // The counter is compared as a difference, so uses recorded earlier do no harm.
    const int before = behaviourCount(behavior);

    focusBottomBar();
    // E falls through to Return in keys(), which presses the button that has the focus at that
    // moment.
    this->keys(keys + QLatin1Char('E'));

    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), code);
    QCOMPARE(behaviourCount(behavior), before + 1);
    // The signal and the behaviour count are common to all rows. What the press does to the window
    // differs and is checked per code.
    switch (code) {
    case BottomFunc_Minimize:
        QVERIFY(!(w->windowState() & Qt::WindowFullScreen));
        QCOMPARE(pages.count(), 0);
        break;
    case BottomFunc_SwitchRole:
        QCOMPARE(w->getCurrectPage(), int(Page_Waiting));
        QCOMPARE(pages.count(), 1);
        break;
    case BottomFunc_Setting:
        QCOMPARE(w->getCurrectPage(), int(Page_Setting));
        QCOMPARE(pages.count(), 1);
        QVERIFY(bar->isHidden());
        break;
    }
}

void tst_QVMainUI::hiddenBarPassesKeysOn()
{
    // On the settings pages the hidden bottom bar hands the key straight on.
    QVMainUI *w = make();
    w->onFuncBottomActivate(BottomFunc_Setting);
    // Precondition of the test: the focus really sits on the bar that has just been hidden.
    QCOMPARE(w->focusPart(), part<QWidget>("bottomBar"));
    keys(QStringLiteral("R"));
    QCOMPARE(w->focusPart(), part<QWidget>("titleBar"));
    QCOMPARE(part<QVTitleBar>("titleBar")->focusButton()->objectName(), QStringLiteral("backButton"));
    // Back was focused: Left leaves the title bar, and the hidden bar passes it on.
    QSignalSpy barPassed(part<QVBottomBar2>("bottomBar"), &QVBottomBar2::signalPreWidgetFocus);
    // Left goes from the title bar to the hidden bar, which has to send it on at once. The bar
    // must not end up with a focused button that nobody can see.
    keys(QStringLiteral("L"));
    QCOMPARE(barPassed.count(), 1);
    QVERIFY(!part<QVBottomBar2>("bottomBar")->focusButton());
}

void tst_QVMainUI::viewerShowRotateHide()
{
    QVMainUI *w = make();
    QVViewerView *view = viewerView();
    // The view exists, hidden, as soon as the window does, before any widget has been handed over.
    QVERIFY(view);
    QVViewerScene *scene = viewerScene();
    QVERIFY(view->isHidden());
    QVERIFY(!(view->parentWidget()));

    // The viewer before any widget: rotation does nothing.
    w->onControlViewRotation(-90);

    auto *viewer = new StandInViewer; // the coordinator's, handed over
    // The QPointer turns null if the widget is deleted, which is how the test notices the window
    // freeing something it does not own.
    QPointer<StandInViewer> alive(viewer);
    w->onViewerSetWdiget(viewer);
    QCOMPARE(scene->proxy()->widget(), viewer);

    const QRect screen(0, 0, 1280, 720); // not the main window's size
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    w->onViewerShow(screen);
    QVERIFY(view->isVisible());
    QVERIFY(w->isHidden());
    // Equal minimum and maximum sizes fix the view to the given screen, so it cannot be resized
    // away from the scene laid out for it.
    QCOMPARE(view->minimumSize(), screen.size());
    QCOMPARE(view->maximumSize(), screen.size());
    QCOMPARE(scene->sceneRect(), QRectF(0, 0, 1280, 720));
    // The widget is made 2 px larger than the screen each way, 1280 + 2 by 720 + 2, while the
    // scene keeps the screen's own size. The surplus is cut off at the right and bottom edges.
    QCOMPARE(viewer->size(), QSize(1282, 722));
    QCOMPARE(scene->proxy()->pos(), QPointF(0, 0));
    QCOMPARE(scene->proxy()->rotation(), 0.0);
    QCOMPARE(scene->focusItem(), scene->proxy());
    QCOMPARE(scene->title()->titleTextValue(), QStringLiteral("Displayed"));
    const qint64 started = QVUIDataManager::GetInstance()->beProjectionStartTime;
    // The start is kept in whole seconds, so both bounds are inclusive: all three readings may
    // well be equal.
    QVERIFY(started >= before && started <= QDateTime::currentSecsSinceEpoch());

    DeviceInfo sender;
    sender.name = QStringLiteral("Studio");
    w->onViewerSetProperty(1, &sender, QVariant(), QVariant());
    // Property 1 leaves the title alone even with a valid device. Property 0 takes the device's
    // name.
    QCOMPARE(scene->title()->titleTextValue(), QStringLiteral("Displayed"));
    w->onViewerSetProperty(0, &sender, QVariant(), QVariant());
    QCOMPARE(scene->title()->titleTextValue(), QStringLiteral("Studio"));
    w->onViewerSetProperty(0, nullptr, QVariant(), QVariant()); // ignored
    QCOMPARE(scene->title()->titleTextValue(), QStringLiteral("Studio"));

    // Quarter turns about the centre.
    w->onControlViewRotation(-90);
    QCOMPARE(viewer->size(), QSize(722, 1282));
    QCOMPARE(scene->proxy()->rotation(), -90.0);
    // The widget's sides are swapped to 722 x 1282, so its centre is (361, 641). Placed at (280,
    // -280) the centre lands on (641, 361), the middle of the unturned 1282 x 722 widget. The
    // offset is half the difference of the sides: (1282 - 722) / 2 = 280.
    QCOMPARE(scene->proxy()->transformOriginPoint(), QPointF(361, 641));
    QCOMPARE(scene->proxy()->pos(), QPointF(280, -280));
    // The turned picture still covers the screen.
    QVERIFY(scene->proxy()->sceneBoundingRect().contains(scene->sceneRect()));
    w->onControlViewRotation(-90);
    QCOMPARE(viewer->size(), QSize(1282, 722));
    // Turns add up: -90 and another -90 make -180. After an even number of quarter turns the sides
    // and the position are those of the unturned widget.
    QCOMPARE(scene->proxy()->rotation(), -180.0);
    QCOMPARE(scene->proxy()->pos(), QPointF(0, 0));

    // A layout pass of the main window leaves the visible viewer alone.
    w->setWindowState(Qt::WindowNoState);
    // The main window is hidden at this point, yet the state change still lays it out. Taking the
    // main window's measures for the viewer would spoil the running projection.
    QCOMPARE(view->minimumSize(), screen.size());
    QCOMPARE(scene->sceneRect(), QRectF(0, 0, 1280, 720));

    w->onViewerHide();
    QVERIFY(view->isHidden());
    QVERIFY(w->isVisible());
    QVERIFY(alive);

    // The next projection starts unturned, with the title reset.
    w->onViewerShow(QRect(0, 0, 1920, 1080));
    // A different screen this time, so the size has to be worked out anew: 1920 + 2 by 1080 + 2.
    QCOMPARE(viewer->size(), QSize(1922, 1082));
    QCOMPARE(scene->proxy()->rotation(), 0.0);
    QCOMPARE(scene->title()->titleTextValue(), QStringLiteral("Displayed"));
    w->onViewerHide();

    // The window does not free a widget passed to onViewerSetWdiget(), so the test deletes it, as
    // owner, after the projection is hidden.
    delete viewer; // the coordinator frees its widget
}

// The waiting page's ball stops ticking whenever the page cannot be seen:
// window hidden or minimised, covered by the viewer, another page shown.
void tst_QVMainUI::waitingAnimationOnlyWhileSeen()
{
    Environment::reset(true, false);
    QVMainUI *w = make();
    auto *view = part<QVBaseView>("waitingView");
    auto *scene = qobject_cast<QVWaitingScene *>(view->scene());
    QVERIFY(scene);
    // The pointer is fetched once and read through every step below. It stays valid because a new
    // run reuses the animation object.
    const QAbstractAnimation *ball = scene->ball()->animation();
    QVERIFY(view->isVisible());
    QCOMPARE(ball->state(), QAbstractAnimation::Running);

    w->hide();
    QCOMPARE(ball->state(), QAbstractAnimation::Paused);
    // A layout pass while hidden starts a new run, which waits as well.
    scene->resize(1600, 900);
    QCOMPARE(ball->state(), QAbstractAnimation::Paused);
    w->show();
    QCOMPARE(ball->state(), QAbstractAnimation::Running);

    // The flag is added to the state and later removed from it, so full screen is kept in between
    // and the window returns as it was.
    w->setWindowState(w->windowState() | Qt::WindowMinimized);
    QCOMPARE(ball->state(), QAbstractAnimation::Paused);
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    QCOMPARE(ball->state(), QAbstractAnimation::Running);

    w->onViewerSetWdiget(new StandInViewer);
    // Showing the viewer hides the main window, so the ball pauses by the same rule as after
    // hide(). The waiting view itself was never hidden.
    w->onViewerShow(QRect(0, 0, 1280, 720));
    QVERIFY(w->isHidden());
    QCOMPARE(ball->state(), QAbstractAnimation::Paused);
    w->onViewerHide();
    QVERIFY(view->isVisible());
    QCOMPARE(ball->state(), QAbstractAnimation::Running);

    // Settings cover the waiting page; back from them shows it again.
    w->onFuncBottomActivate(BottomFunc_Setting);
    // The other way to be unseen: the window stays visible and just this view is hidden, which
    // must pause the ball as well.
    QVERIFY(view->isHidden());
    QCOMPARE(ball->state(), QAbstractAnimation::Paused);
    emit part<QVTitleBar>("titleBar")->backActivate();
    QVERIFY(view->isVisible());
    QCOMPARE(ball->state(), QAbstractAnimation::Running);
}

void tst_QVMainUI::ballStepRepaintsTheWaitingViewAlone_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<bool>("beneathRepainted");
    // An opaque picture hides the window and the page view under the waiting
    // page: a step of the ball has nothing beneath to repaint. Where the
    // picture lets them show through, they must still be painted.
    QTest::newRow("opaque picture") << 255 << false;
    // An alpha of 200 out of 255 is enough to make the picture translucent. The exact value plays
    // no part beyond being below 255.
    QTest::newRow("see-through picture") << 200 << true;
}

void tst_QVMainUI::ballStepRepaintsTheWaitingViewAlone()
{
    QFETCH(int, alpha);
    QFETCH(bool, beneathRepainted);
    // This format has an alpha channel, and PNG stores it, so the transparency of the row reaches
    // the skin file unchanged.
    QImage picture(64, 36, QImage::Format_ARGB32);
    picture.fill(QColor(20, 40, 80, alpha));
    QVERIFY(QDir(m_env.appDir.path(QStringLiteral("skin"))).mkpath(QStringLiteral("waiting")));
    QVERIFY(picture.save(m_env.appDir.path(QStringLiteral("skin/waiting/0.png"))));
    Environment::reset(true);
    // The picture has to be on disk by now, because the window brings up the waiting page with its
    // background straight away.
    QVMainUI *w = make();
    // Before the window is exposed the platform delivers no paint events, and the counters would
    // have nothing to count.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto *waitingView = part<QVBaseView>("waitingView");
    auto *pageView = part<QVBaseView>("pageView");
    QVBallAnimationItem *ball = qobject_cast<QVWaitingScene *>(waitingView->scene())->ball();
    // A running ball would cause repaints at times of its own. Stopped and set to a fixed place,
    // it moves when the test says so.
    ball->stopAnimation();
    ball->setBallPosX(100);
    // A graphics view is painted through its viewport, so the filter belongs there and not on the
    // view. The main window is a plain widget and is watched directly.
    PaintCounter waitingPaints(waitingView->viewport());
    PaintCounter pagePaints(pageView->viewport());
    PaintCounter windowPaints(w);
    // After the first run's guide the page view stays shown under the waiting view.
    pageView->show();
    QTRY_VERIFY(waitingPaints.count > 0);
    // The first paints after showing cover everything and say nothing about a step. The counts
    // start again from zero once they are through.
    waitingPaints.count = pagePaints.count = windowPaints.count = 0;

    ball->setBallPosX(103);
    // Qt paints overlapping widgets from the bottom up in one pass. Once the waiting view has been
    // painted, anything due beneath it has been painted too, so the next two counts are final.
    QTRY_VERIFY(waitingPaints.count > 0);
    QCOMPARE(pagePaints.count > 0, beneathRepainted);
    QCOMPARE(windowPaints.count > 0, beneathRepainted);
}

void tst_QVMainUI::viewerControlsEmitCodes()
{
    // The scene's signals are emitted by hand in place of clicks on its buttons, and the window
    // has to turn each into its code.
    QVMainUI *w = make();
    QSignalSpy codes(w, &QVMainUI::viewerFuncActivate);
    QVViewerScene *scene = viewerScene();

    emit scene->closeViewer();
    emit scene->rotationViewer(true);
    emit scene->rotationViewer(false);
    // A window-manager close asks to end the projection and keeps the window.
    auto *viewer = new StandInViewer;
    w->onViewerSetWdiget(viewer);
    w->onViewerShow(QRect(0, 0, 1920, 1080));
    // close() returns false when the close event was refused. The view stays up until
    // onViewerHide() is called, even though the close code has been sent.
    QVERIFY(!viewerView()->close());
    QVERIFY(viewerView()->isVisible());

    QList<int> emitted;
    for (const QList<QVariant> &args : codes)
        emitted << args.at(0).toInt();
    // The order is that of the calls above: close, turn left for true, turn right for false, and a
    // second close that came from the window manager.
    QCOMPARE(emitted, (QList<int> { ViewerFunc_Close, ViewerFunc_RotateLeft, ViewerFunc_RotateRight,
                                    ViewerFunc_Close }));
    w->onViewerHide();
    delete viewer;
}

void tst_QVMainUI::viewerProxyGoneWithItsWidget()
{
    // The coordinator deletes its viewer widget on Exit; Qt deletes the proxy
    // with it. Later calls must neither touch the old proxy nor lose the next widget.
    QVMainUI *w = make();
    QVViewerScene *scene = viewerScene();
    auto *first = new StandInViewer;
    w->onViewerSetWdiget(first);
    w->onViewerShow(QRect(0, 0, 1920, 1080));
    w->onViewerHide();
    delete first;
    // The scene must report null after the deletion. A plain stored pointer would still hold the
    // address of the deleted proxy.
    QVERIFY(!scene->proxy());

    w->onControlViewRotation(-90); // nothing embedded: nothing happens
    // A whole projection is shown and hidden with no widget embedded, so showing must not assume
    // that there is a proxy.
    w->onViewerShow(QRect(0, 0, 1920, 1080));
    w->onViewerHide();

    auto *second = new StandInViewer;
    w->onViewerSetWdiget(second);
    // A second widget gets a proxy of its own, in a scene whose first one vanished without being
    // removed through the window.
    QVERIFY(scene->proxy());
    QCOMPARE(scene->proxy()->widget(), second);
    w->onViewerShow(QRect(0, 0, 1920, 1080));
    QCOMPARE(second->size(), QSize(1922, 1082));
    // A positive angle turns the other way from the -90 used elsewhere, and it starts from 0 since
    // nothing of the earlier turn attempt is carried over.
    w->onControlViewRotation(90);
    QCOMPARE(scene->proxy()->rotation(), 90.0);
    w->onViewerHide();
    delete second;
}

void tst_QVMainUI::senderTip()
{
    QVMainUI *w = make();
    auto *tip = part<QVSenderTip>("senderTip");
    QVERIFY(tip->isHidden());
    w->onShowSenderTip(QStringLiteral("Meeting room"));
    QVERIFY(tip->isVisible());
    QCOMPARE(tip->text(), QStringLiteral("Has been projected to Meeting room"));
    // The band is as wide as the window, whatever the length of the name.
    QCOMPARE(tip->width(), w->width());

    tip->hide();
    QVUIDataManager::GetInstance()->showHelpTipBar = false;
    w->onShowSenderTip(QStringLiteral("Hall"));
    QVERIFY(tip->isHidden());
    // With tips switched off the call is dropped whole: the band stays hidden and the text still
    // names the earlier receiver, not Hall.
    QCOMPARE(tip->text(), QStringLiteral("Has been projected to Meeting room"));
}

void tst_QVMainUI::senderTipKeepsEveryGlyph_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("name");
    // The longest names a record carries (63 bytes), in Latin capitals, the
    // widest letters, and in Chinese.
    const QString capitals = QStringLiteral("MEETING ROOM BIG SCREEN EAST WING FLOOR 7 PROJECTOR NUMBER 12 W");
    // These are 21 characters of 3 bytes each in UTF-8, 63 in all. The name is as long in bytes as
    // the Latin one but much shorter in characters.
    const QString cjk = QStringLiteral("东翼七楼会议室投影大屏幕设备一号机主控终端");
    for (const QSize screen : { QSize(800, 600), QSize(1024, 600), QSize(1024, 768), QSize(1366, 768),
                                QSize(1920, 1080), QSize(2560, 1440) }) {
        for (const bool chinese : { false, true }) {
            const char *language = chinese ? "zh_CN" : "en";
            // addRow() formats the row's name like printf, so each screen, language and name gives
            // its own row: 6 x 2 x 2 = 24, plus the short one below.
            QTest::addRow("%dx%d %s, 63 capitals", screen.width(), screen.height(), language)
                << screen << chinese << capitals;
            QTest::addRow("%dx%d %s, 63-byte Chinese", screen.width(), screen.height(), language)
                << screen << chinese << cjk;
        }
    }
    // The long names may have to shrink to fit. This short one makes sure that the check of the
    // unshrunk size at the end of the test is reached.
    QTest::newRow("800x600 en, short name at the full size") << QSize(800, 600) << false << QStringLiteral("Hall");
}

// The tip band spans the window; the receiver's name in it keeps every
// glyph at every screen size, whole and clear of the window's edges.
void tst_QVMainUI::senderTipKeepsEveryGlyph()
{
    QFETCH(QSize, screen);
    QFETCH(bool, chinese);
    QFETCH(QString, name);
    // Guards the test data: an edited long name that is no longer 63 bytes fails here and does not
    // quietly weaken the test.
    QVERIFY(name.size() <= 4 || name.toUtf8().size() == 63);
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    // The measures for the screen are shared by the process and must be set before the window is
    // built from them.
    ui->initUIDataModule(screen.width(), screen.height());
    // A failed QVERIFY returns early, so the measures are put back by a scope guard. Otherwise one
    // failing row would leave a foreign screen size to the tests after it.
    const auto restore = qScopeGuard([ui] { ui->initUIDataModule(1920, 1080); });
    QTranslator translation; // leaves the application as it goes
    if (chinese) {
        QVERIFY(translation.load(QStringLiteral(QUORVEL_MAINUI_QM)));
        // Installed before the window is made, so texts translated during construction also come
        // out in Chinese.
        QCoreApplication::installTranslator(&translation);
    }

    QVMainUI *w = make();
    // Lays the parts out for the row's screen size. The platform's real screen may be of another
    // size, and the tip's width is checked against the row's.
    w->resize(screen.width(), screen.height());
    auto *tip = part<QVSenderTip>("senderTip");
    w->onShowSenderTip(name);
    if (chinese)
        QVERIFY(tip->text().startsWith(QStringLiteral("已投屏到 ")));
    QVERIFY(tip->text().endsWith(name));
    QCOMPARE(tip->width(), screen.width());

    textcheck::TextRecorder recorder(tip->size());
    // The tip paints into the recorder in place of a screen, which yields the text runs as they
    // were drawn, with their ink rectangles.
    textcheck::paintWidget(tip, recorder);
    QString shown;
    QRectF ink;
    for (const textcheck::TextRun &run : recorder.runs()) {
        // A run that lost glyphs fails at once, with a description of that run in the message.
        QVERIFY2(!run.lost, qPrintable(textcheck::describe(run)));
        shown += run.text;
        // Uniting with an empty rectangle gives the other one, so the first run sets the area and
        // the later ones extend it.
        ink |= run.ink;
    }
    // Whole, not elided (a run leaves out the spaces between scripts), and
    // off the window's edges by the title bar's margin.
    QCOMPARE(shown.remove(QLatin1Char(' ')), tip->text().remove(QLatin1Char(' ')));
    // One pixel of tolerance at each side allows for rounding of glyph edges to fractions of a
    // pixel.
    QVERIFY2(ink.left() >= ui->titleMargin - 1 && ink.right() <= screen.width() - ui->titleMargin + 1,
             qPrintable(QStringLiteral("ink from %1 to %2").arg(ink.left()).arg(ink.right())));
    QVERIFY(ink.top() >= 0 && ink.bottom() <= tip->height());
    // Only a text too wide takes a smaller size.
    QFont full;
    // The unreduced size is 0.3 of the tip's height, cut to whole pixels. It has to follow the
    // tip's own rule, or the comparison below would use another font.
    full.setPixelSize(int(ui->senderTipHeight * 0.3));
    // Half the screen is far below the width at which a text has to shrink: at 800 px the check
    // applies to texts under 400 px. Such a text must come out at the full height. Wider ones skip
    // the check, as they may or may not have been reduced.
    if (QFontMetricsF(full).horizontalAdvance(tip->text()) < screen.width() / 2)
        QCOMPARE(ink.height(), QFontMetricsF(full).boundingRect(tip->text()).height());
}

void tst_QVMainUI::refreshProgress()
{
    QVMainUI *w = make();
    auto *box = part<ControlMessageBox>("progressBox");
    QSignalSpy refresh(w, &QVMainUI::refreshDeviceList);
    QVERIFY(box->isHidden());

    // Back to the signal a click on the title bar's update button ends in. It has to ask for the
    // device list and open the progress box together.
    emit part<QVTitleBar>("titleBar")->updateActivate();
    QCOMPARE(refresh.count(), 1);
    QVERIFY(box->isVisible());
    QCOMPARE(box->progress(), 0);
    // Each tick adds 4. These 24 ticks reach 96 and the box is still up; the 25th reaches 100 and
    // closes it. The slot is called directly and no event loop runs in between, so a timer cannot
    // add ticks of its own.
    for (int tick = 1; tick < 25; ++tick)
        w->onProgressTimeout();
    QVERIFY(box->isVisible());
    w->onProgressTimeout();
    QVERIFY(box->isHidden());

    // A second refresh starts again from 0.
    w->onShowWaitingWindow();
    // The slot asks for the list again, just as the title bar's signal did, so the count goes from
    // 1 to 2.
    QCOMPARE(refresh.count(), 2);
    QVERIFY(box->isVisible());
    QCOMPARE(box->progress(), 0);
    w->onProgressTimeout();
    QCOMPARE(box->progress(), 4);
}

void tst_QVMainUI::disconnectedByOtherEndsTimings()
{
    QVMainUI *w = make();
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    // Set up as a receiver in mid-projection: nothing is being sent, and a projection to this
    // device began 60 seconds ago.
    ui->projectionStartTime = 0;
    ui->beProjectionStartTime = QDateTime::currentSecsSinceEpoch() - 60;
    w->disconnectedByOther();
    // Zero means that no projection is being timed. Both must read zero, so that a later end does
    // not count the same span again.
    QCOMPARE(ui->beProjectionStartTime, qint64(0));
    QCOMPARE(ui->projectionStartTime, qint64(0));
    bool recorded = false;
    // Looks through all recorded entries, and one match is enough. The key's ending is compared,
    // since it may carry a prefix, and the recorded duration is not checked.
    for (const S_Expansion &e : ui->behaviorLib->baseInfoManager()->getInfo()->expansions)
        recorded = recorded || e.key.endsWith(QLatin1String("1002"));
    QVERIFY(recorded);
}

void tst_QVMainUI::escapeAndTray_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("tray") << true;
    QTest::newRow("no tray") << false;
}

void tst_QVMainUI::escapeAndTray()
{
    QFETCH(bool, tray);
    // The bool turns into 1 or 0, which forces a tray to be present or absent regardless of the
    // desktop the test runs on.
    traysupport::setAvailableOverride(tray);
    QVMainUI *w = make();
    QSignalSpy pages(w, &QVMainUI::enterPage);

    releaseKey(w, Qt::Key_Escape);
    if (tray) {
        QVERIFY(w->isHidden());
    } else {
        // Without a tray nothing could bring a hidden window back.
        QVERIFY(w->isVisible());
        QVERIFY(w->windowState() & Qt::WindowMinimized);
    }

    // A click on the tray icon shows the waiting page, and enters it.
    auto *icon = w->findChild<QSystemTrayIcon *>();
    // The icon object exists in both rows, even where the tray is reported as absent, so the rest
    // of the test runs for both.
    QVERIFY(icon);
    // A right click opens the menu and must not bring the window up or change the page.
    emit icon->activated(QSystemTrayIcon::Context);
    QCOMPARE(pages.count(), 0);
    emit icon->activated(QSystemTrayIcon::Trigger);
    QVERIFY(w->isVisible());
    QVERIFY(!(w->windowState() & Qt::WindowMinimized));
    QVERIFY(!part<QWidget>("waitingView")->isHidden());
    QVERIFY(!part<QWidget>("titleBar")->isHidden());
    QCOMPARE(w->getCurrectPage(), int(Page_Waiting));
    // The window started on the sending page, so the click is a real change of page and gives one
    // entry.
    QCOMPARE(pages.count(), 1);
    QCOMPARE(pages.at(0).at(0).toInt(), int(Page_Waiting));
    emit icon->activated(QSystemTrayIcon::DoubleClick); // already there: no second entry
    QCOMPARE(pages.count(), 1);

    // The tray menu's Exit hides the window, then asks the coordinator to quit.
    QSignalSpy exit(w, &QVMainUI::exitApp);
    QList<QAction *> actions = icon->contextMenu()->actions();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Exit"));
    actions.at(0)->trigger();
    QCOMPARE(exit.count(), 1);
    QVERIFY(w->isHidden());
}

void tst_QVMainUI::windowManagerCloseHides()
{
    QVMainUI *w = make();
    QSignalSpy exit(w, &QVMainUI::exitApp);
    // close() returns false because the window refuses the event. It hides in place of closing,
    // and nobody is asked to quit.
    QVERIFY(!w->close());
    QVERIFY(w->isHidden());
    QCOMPARE(exit.count(), 0);

    // Changed after the window was built, and it still takes effect: the tray is looked up at each
    // close and not remembered from construction.
    traysupport::setAvailableOverride(0);
    w->show();
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QVERIFY(w->windowState() & Qt::WindowMinimized);
}

void tst_QVMainUI::altOneQuits()
{
    // The application's loop, as main() runs it, ends at once.
    QVMainUI *w = make();
    QTimer guard;
    guard.setSingleShot(true);
    // If the key failed to end the loop, exec() would never return. After 5 seconds this ends it
    // with code 1, which the comparison with 0 reports as a failure.
    connect(&guard, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    // A zero timer fires once the loop is running. Sent before exec(), the key would try to quit a
    // loop that has not started, and the request would be lost.
    QTimer::singleShot(0, w, [w] { releaseKey(w, Qt::Key_1, Qt::AltModifier); });
    QCOMPARE(QCoreApplication::exec(), 0);

    // "1" alone does nothing.
    releaseKey(w, Qt::Key_1);
    QVERIFY(w->isVisible());
}

void tst_QVMainUI::overlayTakesKeysOnlyOnScreen()
{
    QVMainUI *w = make();
    auto *bar = part<QVBottomBar2>("bottomBar");
    auto *overlay = part<QvUserHelpingScene>("helpScene");
    focusBottomBar();

    emit w->getBaseScenePtr()->signalStartHelp();
    QVERIFY(overlay->isVisible());
    // The overlay slides in, so its final place just below the title bar is waited for and not
    // expected at once.
    QTRY_COMPARE(overlay->pos(), QPoint(0, part<QWidget>("titleBar")->height()));
    // If these keys leaked through to the bar, they would move to the settings button and press
    // it. The unchanged button and page show that they did not.
    keys(QStringLiteral("RRE"));
    QCOMPARE(bar->focusButton()->objectName(), QStringLiteral("toolButton_minimum"));
    QCOMPARE(w->getCurrectPage(), int(Page_Sending));

    // At its end the overlay stays shown beyond the right edge; keys reach the pages again.
    emit w->getBaseScenePtr()->signalEndHelp();
    QVERIFY(overlay->isVisible());
    // Visibility cannot tell whether the overlay is in use, because it stays shown after its end.
    // Its position beyond the window's right edge does.
    QTRY_VERIFY(overlay->x() >= w->width());
    keys(QStringLiteral("R"));
    QCOMPARE(bar->focusButton()->objectName(), QStringLiteral("toolButton_roleSwitch"));
}

void tst_QVMainUI::leaveKeysLeaveOverlayAndAlbum_data()
{
    // Two things cover the pages, each tried with both leave keys and with one ordinary key that
    // must not close it.
    QTest::addColumn<bool>("album"); // else the tutorial overlay
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("overlay, Escape") << false << int(Qt::Key_Escape) << true;
    QTest::newRow("overlay, remote Back") << false << int(Qt::Key_Back) << true;
    QTest::newRow("overlay, other key") << false << int(Qt::Key_A) << false;
    QTest::newRow("album, Escape") << true << int(Qt::Key_Escape) << true;
    QTest::newRow("album, remote Back") << true << int(Qt::Key_Back) << true;
    QTest::newRow("album, other key") << true << int(Qt::Key_A) << false;
}

void tst_QVMainUI::leaveKeysLeaveOverlayAndAlbum()
{
    QFETCH(bool, album);
    QFETCH(int, key);
    QFETCH(bool, leaves);
    QVMainUI *w = make();
    QVBaseScene *scene = w->getBaseScenePtr();
    auto *overlay = part<QvUserHelpingScene>("helpScene");
    auto *photos = part<QVPictureShareWidget>("photoWidget");
    // Jumps each of the scene's running moves to its end, so the test need not wait for them in
    // real time. Deferred deletions are then delivered by hand, as no event loop turns here to do
    // it, and the next step finds the scene settled.
    const auto finishMove = [scene] {
        for (QPropertyAnimation *move : scene->moveAnimations())
            move->setCurrentTime(move->duration());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    if (album) {
        w->onOnlyShowPhotoView(); // the album on its folder list
        QVERIFY(photos->isVisible());
    } else {
        // Help opened from the about page, as a user does.
        w->onFuncBottomActivate(BottomFunc_Setting);
        // Each press starts a slide to the next panel, which is finished before the following
        // press is made.
        scene->settingMainPanel()->aboutItem()->btnClicked();
        finishMove();
        scene->settingAboutPanel()->helpItem()->btnClicked();
        finishMove();
        QVERIFY(overlay->isVisible());
        QTRY_COMPARE(overlay->pos(), QPoint(0, part<QWidget>("titleBar")->height()));
    }

    // Read after the way in, so that whatever opening the tutorial may have recorded is not
    // mistaken for the Back being tested.
    const int backs = behaviourCount(Behavior_TitleBack);
    releaseKey(w, key);
    QVERIFY(w->isVisible()); // Escape did not hide the window
    if (album) {
        QCOMPARE(photos->isVisible(), !leaves);
        // On leaving, the keys must go to the page view, or the remote would go on steering a
        // hidden album. Any other key leaves the focus where it was.
        QCOMPARE(w->focusPart(), leaves ? part<QWidget>("pageView") : static_cast<QWidget *>(photos));
        return;
    }
    if (!leaves) {
        QCOMPARE(overlay->pos(), QPoint(0, part<QWidget>("titleBar")->height()));
        QCOMPARE(behaviourCount(Behavior_TitleBack), backs);
        return;
    }
    // The tutorial ends as by the title bar's Back, counted as one use of it:
    // the about page again, the overlay slid out.
    QCOMPARE(behaviourCount(Behavior_TitleBack), backs + 1);
    finishMove();
    QVERIFY(scene->settingAboutPanel()->isVisible());
    QCOMPARE(scene->settingAboutPanel()->x(), 0.0);
    // finishMove() handles the moves held by the scene. The overlay's slide is waited for
    // separately.
    QTRY_VERIFY(overlay->x() >= w->width());
}

void tst_QVMainUI::windowStates()
{
    QVMainUI *w = make();
    auto *bar = part<QWidget>("bottomBar");

    QCoreApplication::processEvents(); // the platform's answer to the first full screen
    w->setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    // Laid out for the window's size once its resize has followed.
    QCOMPARE(bar->width(), w->width());
    // A wide window gives the bar 1/18 of its height, a tall one 1/32. Both 1920 x 1080 and 1080 x
    // 1920 come to 60 px.
    QCOMPARE(bar->height(), w->width() > w->height() ? w->height() / 18 : w->height() / 32);
    // Lifted by 18 px, and it stays lifted through later layout passes.
    QCOMPARE(bar->y(), w->height() - bar->height() - 18);
    // The call names QWidget's resize() because the window's own resize() does a layout pass and
    // leaves the window's size alone, as resizeIsTheLayoutPass() checks.
    w->QWidget::resize(w->width() - 10, w->height() - 10);
    QCoreApplication::processEvents();
    QCOMPARE(bar->y(), w->height() - bar->height() - 18);

    // On the settings pages too the bar comes back when the window state changes.
    w->onFuncBottomActivate(BottomFunc_Setting);
    QVERIFY(bar->isHidden());
    w->setWindowState(Qt::WindowFullScreen);
    QCoreApplication::processEvents();
    QVERIFY(!bar->isHidden());
    // In full screen the lift is gone. At a height of 1080 the bar sits at 1080 - 60 = 1020,
    // against 1002 in a normal window of that height.
    QCOMPARE(bar->y(), w->height() - bar->height());
    QCOMPARE(w->pos(), QPoint(0, 0));
    // The page view begins 1 px above the title bar's lower edge, so the two overlap and leave no
    // gap between them.
    QCOMPARE(part<QWidget>("pageView")->pos(), QPoint(0, part<QWidget>("titleBar")->height() - 1));
}

void tst_QVMainUI::resizeIsTheLayoutPass()
{
    QVMainUI *w = make();
    QCoreApplication::processEvents();
    const QSize before = w->size();
    // Precondition: if the window already had this size, the check that it keeps its size would
    // prove nothing.
    QVERIFY(before != QSize(700, 500));
    w->resize(700, 500);
    QCoreApplication::processEvents();
    QCOMPARE(w->size(), before); // the window keeps its size
    auto *bar = part<QWidget>("bottomBar");
    // 700 is wider than 500, so the divisor for wide windows applies, and the whole-number
    // division gives 27.
    QCOMPARE(bar->size(), QSize(700, 500 / 18));
    // The page view gets the full size passed in. The heights of the title bar and bottom bar are
    // not taken off.
    QCOMPARE(part<QWidget>("pageView")->size(), QSize(700, 500));
    QCOMPARE(part<QWidget>("titleBar")->width(), 700);
}

void tst_QVMainUI::destructorHandsBackViewer()
{
    QVMainUI *w = make();
    // The view and the scene are tracked by QPointers taken while the window lives, because after
    // its end there is no way to look them up.
    QPointer<QVViewerView> view = viewerView();
    QPointer<QVViewerScene> scene = viewerScene();
    auto *viewer = new StandInViewer;
    QPointer<StandInViewer> alive(viewer);
    w->onViewerSetWdiget(viewer);
    w->onViewerShow(QRect(0, 0, 1920, 1080));

    // Destroys the window in the middle of a projection, the hardest moment: the widget is still
    // embedded in a scene that is about to go.
    m_window.reset();
    QVERIFY(!view);
    QVERIFY(!scene);
    // The widget is its owner's to free, together with its worker.
    QVERIFY(alive);
    // The widget must come back with no parent and off the screen. Left inside the scene's proxy,
    // it would have been deleted along with it.
    QVERIFY(!viewer->parentWidget());
    QVERIFY(!viewer->isVisible());
    QVERIFY(QFile::exists(m_env.appDir.path(QStringLiteral("config.ini"))));
    delete viewer;
}

// Supplies a main() that creates the QApplication these widgets need and runs the slots of one
// test object. The moc output is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(tst_QVMainUI)
#include "tst_qvmainui.moc"
