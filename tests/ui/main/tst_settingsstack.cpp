// The settings stack of the page scene: entering and leaving it, the moves
// between its five pages, Back, the rows' codes and usage counts, and the
// path of a name edit and a language choice out of it.

#include "mainuitestsupport.h"
#include "sendertestsupport.h"

#include "ui/main/qvbasescene.h"
#include "ui/main/qvmainui.h"
#include "ui/main/qvnotonlinepanelitem.h"
#include "ui/main/qvsenderpanelitem.h"
#include "ui/main/qvtitlebar.h"
#include "ui/main/traysupport.h"
#include "ui/pages/qvsettingaboutpanelitem.h"
#include "ui/pages/qvsettinghelp.h"
#include "ui/pages/qvsettinglanguagepanelitem.h"
#include "ui/pages/qvsettingmainpanelitem.h"
#include "ui/pages/qvsettingquestionandanswer.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvclickbtnitem.h"
#include "ui/toolkit/qvscenelineedit.h"

#include <QEasingCurve>
#include <QFile>
#include <QGraphicsTextItem>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSettings>
#include <QSignalSpy>
#include <memory>

namespace {

// The page scene at a given size with an online switch the test holds.
struct Stack
{
    explicit Stack(int w = 1920, int h = 1080)
        : scene(w, h)
    {
        // The probe captures this and reads the field at each call, so a test can flip online at
        // any time and the next check sees it. It also ties the scene to this object's address, so
        // a Stack must stay where it was built.
        scene.setOnlineProbe([this] { return online; });
    }

    QVSettingMainPanelItem *main() const { return scene.settingMainPanel(); }
    QVSettingLanguagePanelItem *language() const { return scene.settingLanguagePanel(); }
    QVSettingAboutPanelItem *about() const { return scene.settingAboutPanel(); }
    QVSettingQuestionAndAnswer *qa() const { return scene.questionAndAnswerPanel(); }
    QVSettingHelp *help() const { return scene.helpPanel(); }
    // visibleSettings() keeps this order, and tests compare its result as a list, so the order
    // counts as soon as more than one page is shown.
    QList<QVPageItem *> settings() const { return { main(), language(), about(), qa(), help() }; }

    // The event goes straight to the scene's handler, so no view, window or keyboard focus is
    // needed for a key to arrive.
    void key(int k)
    {
        QKeyEvent event = sendertest::keyRelease(k);
        scene.myKeyReleaseEvent(&event);
    }
    // Clicks a row of a page on screen where it stands.
    void clickRow(QGraphicsItem *row) { sendertest::click(&scene, row->mapToScene(QPointF(40, 20))); }
    // Steps the move under way to a point of its timeline (ms); past its end finishes it.
    void stepMove(int ms)
    {
        // Setting a running animation to its full duration ends it at once, as if its time had run
        // out, so tests need not wait. The cap keeps a large ms value at the end of the timeline.
        for (QPropertyAnimation *animation : scene.moveAnimations())
            animation->setCurrentTime(qMin(ms, animation->duration()));
    }
    void finishMove()
    {
        // 1 << 20 ms is over 17 minutes, far past the longest move used here (640 ms), so qMin()
        // picks the duration for each animation.
        stepMove(1 << 20);
        sendertest::flushDeletes();
        // A failed check leaves only this helper: the test is marked as failed, but its next lines
        // still run.
        QVERIFY(!scene.isMoving());
    }
    // The settings pages that are shown, and which of them stands at x = 0.
    QList<QVPageItem *> visibleSettings() const
    {
        QList<QVPageItem *> shown;
        for (QVPageItem *page : settings()) {
            if (page->isVisible())
                shown.append(page);
        }
        return shown;
    }
    // Only x is compared, so a page scrolled up or down still counts as on screen. Visibility is
    // tested as well because pages that slid out can stay visible.
    bool onScreen(QVPageItem *page) const { return page->isVisible() && page->x() == 0; }
    // Ends with the about page at x = 0 and the main page one width to the left, out of sight but
    // still visible to isVisible().
    void openAbout()
    {
        scene.showSettingView();
        clickRow(main()->aboutItem());
        finishMove();
    }

    // Declared before the scene, so it is set before the scene is built and outlives it; the probe
    // never reads a dead field.
    bool online = true;
    QVBaseScene scene;
};

// Turns a panel pointer into the base type used for comparing with currentPage(). The choice
// between two panels in forwardAndBack() needs it too, since pointers to two sibling classes have
// no common type.
QVPageItem *page(QVPageItem *p)
{
    return p;
}

} // namespace

// Apart from mainWindowPaths(), each test builds its own Stack, so no page position or running
// move carries over. Moves are stepped by setting their time; the few qWait() calls are there to
// show that nothing happens later.
class tst_SettingsStack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void rowsToCodes_data();
    void rowsToCodes();
    void forwardAndBack_data();
    void forwardAndBack();
    void moveLasts_data();
    void moveLasts();
    void forwardStartsAtTheRight();
    void questionsAndHelp();
    void backDuringMove_data();
    void backDuringMove();
    void rowDuringMoveIgnored();
    void leavingHidesAllFive();
    void senderViewDuringMove();
    void sceneGoneDuringMove();
    void resizeDuringMove();
    void moveStopsSettle();
    void offlineNeverOverDeepPages();
    void enterAlwaysAtMain();
    void keysThroughTheStack();
    void languageChoice();
    void mainWindowPaths();

private:
    mainuitest::Environment *m_env = nullptr;
};

void tst_SettingsStack::initTestCase()
{
    // Being static, the environment is built on this first call, when the application object
    // already exists, and lives until the process ends. m_env merely points at it and must not
    // delete it.
    static mainuitest::Environment env;
    m_env = &env;
    sendertest::registerTypes();
    for (const char *name : { "icon_check.png", "icon_about.png", "noReceiver.png", "notOnline.png" })
        toolkittest::writePicture(env.appDir.path(QStringLiteral("skin/") + QLatin1String(name)), QSize(64, 64),
                                  Qt::blue);
}

void tst_SettingsStack::cleanupTestCase()
{
    QVUIDataManager::Release();
}

void tst_SettingsStack::init()
{
    // Qt Test calls init() before each data row as well as each test, so usage counts and settings
    // do not leak from row to row. A languageType of -1 is the "Auto" choice, as languageChoice()
    // shows.
    mainuitest::Environment::reset();
    AppGlobalData::d()->getLocalDevice()->name = QStringLiteral("testhost");
    QVUIDataManager::GetInstance()->languageType = -1;
}

void tst_SettingsStack::rowsToCodes_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("code"); // -1: no code goes out
    QTest::addColumn<bool>("value");
    QTest::addColumn<int>("usage"); // -1: nothing recorded
    QTest::newRow("allow found") << "found" << int(Func_AllowFound) << true << int(Behavior_SetAllowFound);
    QTest::newRow("airplay") << "airplay" << int(Func_Airplay) << false << int(Behavior_SetAirplay);
    QTest::newRow("remote control") << "control" << int(Func_AllowControl) << true << int(Behavior_SetAllowControl);
    QTest::newRow("start at login") << "boot" << int(Func_Boot) << false << int(Behavior_SetBoot);
    QTest::newRow("start minimised") << "min" << int(Func_Min) << true << int(Behavior_SetMin);
    // The update row is counted but sends no code through this signal, while the tips row below
    // does neither; both must leave the code spy empty.
    QTest::newRow("update") << "update" << -1 << false << int(Behavior_SetUpdate);
    QTest::newRow("exit") << "exit" << int(Func_Exit) << true << int(Behavior_SetExit);
    QTest::newRow("help tips") << "tips" << -1 << false << -1;
}

void tst_SettingsStack::rowsToCodes()
{
    QFETCH(QString, row);
    QFETCH(int, code);
    QFETCH(bool, value);
    QFETCH(int, usage);
    Stack s;
    s.scene.showSettingView();
    QSignalSpy codes(&s.scene, &QVBaseScene::activateFunc);
    QSignalSpy titles(&s.scene, &QVBaseScene::changeTitle);
    // The -1 of the tips row is no behaviour id, so it must not be used to look up a count.
    const int before = usage >= 0 ? sendertest::behaviourCount(usage) : 0;
    // Counts of the whole id range are kept so that a row wired to the wrong id is noticed. An
    // id's place in the list is id - Behavior_SetAllowFound, so the first id is at 0 and the third
    // at 2; the loop at the end of the test relies on the same bounds.
    QList<int> otherCounts;
    for (int id = Behavior_SetAllowFound; id <= Behavior_SetExit; ++id)
        otherCounts.append(sendertest::behaviourCount(id));

    QVSettingMainPanelItem *main = s.main();
    // Rows that are clicked also test the hit area and the item's own reaction. Rows that emit the
    // panel's signal test only what the scene does with it, and the value sent is then the one
    // expected back.
    if (row == QLatin1String("found"))
        sendertest::click(&s.scene, main->allowFoundItem()->mapToScene(QPointF(850, 30))); // on the switch
    else if (row == QLatin1String("airplay"))
        emit main->signalAirPlayStatueChanged(value);
    else if (row == QLatin1String("control"))
        emit main->signalAllowControlStatueChanged(value);
    else if (row == QLatin1String("boot"))
        emit main->signalBootStatueChanged(value);
    else if (row == QLatin1String("min"))
        emit main->signalMinStatueChanged(value);
    else if (row == QLatin1String("update"))
        main->updateItem()->btnClicked();
    else if (row == QLatin1String("exit"))
        sendertest::click(&s.scene, main->exitItem()->mapToScene(main->exitItem()->boundingRect().center()));
    else if (row == QLatin1String("tips"))
        sendertest::click(&s.scene, main->helpInfoShowedItem()->mapToScene(QPointF(850, 30)));

    if (code < 0) {
        QCOMPARE(codes.size(), 0);
    } else {
        QCOMPARE(codes.size(), 1);
        QCOMPARE(codes.first().at(0).toInt(), code);
        QCOMPARE(codes.first().at(1).toBool(), value);
    }
    QCOMPARE(titles.size(), 0);
    if (usage >= 0)
        QCOMPARE(sendertest::behaviourCount(usage), before + 1);
    for (int id = Behavior_SetAllowFound; id <= Behavior_SetExit; ++id) {
        if (id != usage)
            QCOMPARE(sendertest::behaviourCount(id), otherCounts.at(id - Behavior_SetAllowFound));
    }
    // None of these rows opens another page: no slide starts and the main page stays current.
    QVERIFY(!s.scene.isMoving());
    QCOMPARE(s.scene.currentPage(), page(main));
}

void tst_SettingsStack::forwardAndBack_data()
{
    QTest::addColumn<bool>("toAbout");
    QTest::newRow("language") << false;
    QTest::newRow("about") << true;
}

void tst_SettingsStack::forwardAndBack()
{
    QFETCH(bool, toAbout);
    Stack s;
    s.scene.showSettingView();
    QVSettingMainPanelItem *main = s.main();
    QVPageItem *deeper = toAbout ? page(s.about()) : page(s.language());
    const int usage = toAbout ? Behavior_SetAbout : Behavior_SetLanguage;
    const int before = sendertest::behaviourCount(usage);
    QSignalSpy codes(&s.scene, &QVBaseScene::activateFunc);
    QSignalSpy titles(&s.scene, &QVBaseScene::changeTitle);

    s.clickRow(toAbout ? main->aboutItem() : main->languageItem());
    // The code, the usage count and the new current page are all in place when the click returns,
    // before the slide has advanced. The same spy still holds one entry at the end, because Back
    // sends no code.
    QCOMPARE(codes.size(), 1);
    QCOMPARE(codes.first().at(0).toInt(), int(toAbout ? Func_About : Func_Language));
    QCOMPARE(titles.size(), 0); // the main window names these two pages itself
    QCOMPARE(s.scene.currentPage(), deeper);
    QCOMPARE(sendertest::behaviourCount(usage), before + 1);

    // Both pages slide at once; halfway neither stands at x = 0.
    const QList<QPropertyAnimation *> moves = s.scene.moveAnimations();
    QCOMPARE(moves.size(), 2);
    for (QPropertyAnimation *move : moves) {
        QCOMPARE(move->state(), QAbstractAnimation::Running);
        QCOMPARE(move->duration(), 640);
        QCOMPARE(move->easingCurve().type(), QEasingCurve::InOutCubic);
        // With no parent, the animations are not freed through the object tree, so the scene has
        // to see to it; senderViewDuringMove() and sceneGoneDuringMove() check that it does.
        QVERIFY(!move->parent());
    }
    // 320 of 640 ms is the middle of the curve, and InOutCubic gives exactly one half there: the
    // main page has gone from 0 to -960 and the deeper one from 1920 to 960.
    s.stepMove(320);
    QVERIFY(main->isVisible() && deeper->isVisible());
    QCOMPARE(main->x(), -960.0);
    QCOMPARE(deeper->x(), 960.0);
    s.finishMove();
    QCOMPARE(deeper->pos(), QPointF(0, 0));
    QCOMPARE(main->pos(), QPointF(-1920, 0));
    QVERIFY(main->isVisible()); // slid out, still shown until something hides it

    s.scene.onBackActivate();
    QCOMPARE(titles.size(), 1);
    QCOMPARE(titles.first().first().toString(), QStringLiteral("Setting"));
    QCOMPARE(s.scene.currentPage(), page(main));
    s.finishMove();
    // Back mirrors the way in: the main page returns from the left and the deeper page leaves to
    // the right, where its next entry starts.
    QCOMPARE(main->pos(), QPointF(0, 0));
    QCOMPARE(deeper->pos(), QPointF(1920, 0));
    QCOMPARE(codes.size(), 1);
}

void tst_SettingsStack::moveLasts_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("duration");
    // Both rows fit a third of the width, cut to whole milliseconds: 1920 / 3 is 640, and 1280 / 3
    // is 426.67, which becomes 426. The pages therefore slide at about the same speed at either
    // width.
    QTest::newRow("1920") << 1920 << 640;
    QTest::newRow("1280") << 1280 << 426;
}

void tst_SettingsStack::moveLasts()
{
    QFETCH(int, width);
    QFETCH(int, duration);
    Stack s(width, 700);
    s.scene.showSettingView();
    emit s.main()->signalLanguageStatueChanged(true);
    for (QPropertyAnimation *move : s.scene.moveAnimations())
        QCOMPARE(move->duration(), duration);
    s.finishMove();
    QCOMPARE(s.main()->pos(), QPointF(-width, 0));
}

void tst_SettingsStack::forwardStartsAtTheRight()
{
    Stack s;
    s.scene.showSettingView();
    s.language()->setPos(300, -120); // wherever it was left
    s.main()->setPos(0, -40);         // scrolled
    emit s.main()->signalLanguageStatueChanged(true);
    s.stepMove(0);
    // At time 0 the start values already apply: the language page loses its old place (300, -120)
    // and the main page its scroll of -40, so both slide level at y = 0.
    QCOMPARE(s.language()->pos(), QPointF(1920, 0));
    QCOMPARE(s.main()->pos(), QPointF(0, 0));
}

void tst_SettingsStack::questionsAndHelp()
{
    Stack s;
    s.openAbout();
    QSignalSpy titles(&s.scene, &QVBaseScene::changeTitle);
    QSignalSpy startHelp(&s.scene, &QVBaseScene::signalStartHelp);
    QSignalSpy endHelp(&s.scene, &QVBaseScene::signalEndHelp);
    QSignalSpy leave(&s.scene, &QVBaseScene::signalBackToSettingPagePrePage);

    // About -> Q&A through the row; the Q&A page's Enter comes back.
    s.clickRow(s.about()->questionItem());
    QCOMPARE(titles.last().first().toString(), QStringLiteral("Q&A"));
    // Opening Q&A leaves the about page as the current page, unlike the language and about rows,
    // where currentPage() changes with the click. Keys still reach the Q&A page, as the Return
    // below shows.
    QCOMPARE(s.scene.currentPage(), page(s.about()));
    s.finishMove();
    QVERIFY(s.onScreen(s.qa()));
    QCOMPARE(s.about()->pos(), QPointF(-1920, 0));
    s.key(Qt::Key_Return);
    QCOMPARE(titles.last().first().toString(), QStringLiteral("About"));
    s.finishMove();
    QVERIFY(s.onScreen(s.about()));
    QCOMPARE(s.qa()->pos(), QPointF(1920, 0));

    // About -> Help: the title first, then the tutorial starts.
    QStringList order;
    // Two spies can count their signals but cannot tell which came first, so both signals also
    // write into one list.
    connect(&s.scene, &QVBaseScene::changeTitle, this, [&](const QString &t) { order << t; });
    connect(&s.scene, &QVBaseScene::signalStartHelp, this, [&] { order << QStringLiteral("start"); });
    s.clickRow(s.about()->helpItem());
    QCOMPARE(order, QStringList({ QStringLiteral("Help"), QStringLiteral("start") }));
    s.finishMove();
    QVERIFY(s.onScreen(s.help()));

    // The help page's own end goes back without ending the tutorial...
    s.key(Qt::Key_Return);
    // Return and Back both lead to the about page, but only Back sends signalEndHelp; a shared way
    // out must keep the two apart.
    QCOMPARE(endHelp.size(), 0);
    s.finishMove();
    QVERIFY(s.onScreen(s.about()));
    // ...Back from it ends the tutorial.
    s.clickRow(s.about()->helpItem());
    s.finishMove();
    s.scene.onBackActivate();
    QCOMPARE(endHelp.size(), 1);
    QCOMPARE(titles.last().first().toString(), QStringLiteral("About"));
    QCOMPARE(s.scene.currentPage(), page(s.about()));
    s.finishMove();
    QCOMPARE(startHelp.size(), 2);

    // About -> main -> out of the stack.
    s.scene.onBackActivate();
    QCOMPARE(titles.last().first().toString(), QStringLiteral("Setting"));
    s.finishMove();
    s.scene.onBackActivate();
    QCOMPARE(leave.size(), 1);
    // Leaving the stack is no slide: the pages are hidden and the sender panel shown before
    // onBackActivate() returns, so no finishMove() is needed.
    QVERIFY(s.visibleSettings().isEmpty());
    QVERIFY(s.scene.senderPanel()->isVisible());
    s.scene.onBackActivate(); // nothing left to go back from
    QCOMPARE(leave.size(), 1);
}

void tst_SettingsStack::backDuringMove_data()
{
    QTest::addColumn<int>("at");
    QTest::newRow("at the start") << 0;
    QTest::newRow("halfway") << 320;
    // At 1920 wide a move takes 640 ms, so 639 is the last whole millisecond at which it still
    // runs.
    QTest::newRow("just before the end") << 639;
}

void tst_SettingsStack::backDuringMove()
{
    QFETCH(int, at);
    Stack s;
    s.scene.showSettingView();
    QSignalSpy leave(&s.scene, &QVBaseScene::signalBackToSettingPagePrePage);
    QSignalSpy titles(&s.scene, &QVBaseScene::changeTitle);

    // Back while the language page slides in: the press is dropped, the
    // stack stays, and the language page ends on screen with the main page out.
    emit s.main()->signalLanguageStatueChanged(true);
    // No events are handled between this step and the press, so the clock cannot finish the move
    // in between, even at 639 ms.
    s.stepMove(at);
    s.scene.onBackActivate();
    QCOMPARE(leave.size(), 0);
    QCOMPARE(titles.size(), 0);
    QVERIFY(!s.scene.senderPanel()->isVisible());
    s.finishMove();
    QVERIFY(s.onScreen(s.language()));
    QCOMPARE(s.main()->x(), -1920.0);

    // Back while sliding back to the main page: dropped too.
    s.scene.onBackActivate();
    s.stepMove(at);
    s.scene.onBackActivate();
    QCOMPARE(leave.size(), 0);
    s.finishMove();
    QVERIFY(s.onScreen(s.main()));
    QCOMPARE(s.language()->x(), 1920.0);

    // Now Back leaves, and no settings page stays over the sender panel.
    s.scene.onBackActivate();
    QCOMPARE(leave.size(), 1);
    QVERIFY(s.visibleSettings().isEmpty());
    QVERIFY(s.scene.senderPanel()->isVisible());
}

void tst_SettingsStack::rowDuringMoveIgnored()
{
    Stack s;
    s.scene.showSettingView();
    QSignalSpy codes(&s.scene, &QVBaseScene::activateFunc);
    QSignalSpy titles(&s.scene, &QVBaseScene::changeTitle);
    emit s.main()->signalLanguageStatueChanged(true);
    // Kept to compare pointers later: the same two animations must still be running, neither
    // restarted nor replaced by the second row.
    const QList<QPropertyAnimation *> first = s.scene.moveAnimations();
    s.stepMove(200);
    // Read after the language row was taken, so a change could only come from the ignored row.
    const int aboutBefore = sendertest::behaviourCount(Behavior_SetAbout);
    emit s.main()->signalAboutStatueChanged(true);   // a second row while sliding
    emit s.about()->openQuestionAndAnswer();         // a page not yet reached
    // The single code is the language row's own; the ignored row must leave no trace in codes,
    // titles, usage counts or visible pages.
    QCOMPARE(codes.size(), 1);
    QCOMPARE(titles.size(), 0);
    QCOMPARE(sendertest::behaviourCount(Behavior_SetAbout), aboutBefore);
    QCOMPARE(s.scene.moveAnimations(), first);
    QVERIFY(!s.about()->isVisible());
    s.finishMove();
    QVERIFY(s.onScreen(s.language()));
    QCOMPARE(s.scene.currentPage(), page(s.language()));
}

void tst_SettingsStack::leavingHidesAllFive()
{
    Stack s;
    // Visit Q&A and come back to main: the deeper pages stay shown off screen.
    s.openAbout();
    emit s.about()->openQuestionAndAnswer();
    s.finishMove();
    s.scene.onBackActivate();
    s.finishMove();
    s.scene.onBackActivate();
    s.finishMove();
    QVERIFY(s.onScreen(s.main()));
    // The Q&A page stands one width to the right but is still visible, so leaving must hide all
    // five pages and not just the current one.
    QVERIFY(s.qa()->isVisible());

    s.scene.onBackActivate();
    QVERIFY(s.visibleSettings().isEmpty());
    QVERIFY(s.scene.senderPanel()->isVisible());

    // Coming back opens on the main page only.
    s.scene.showSettingView();
    QCOMPARE(s.visibleSettings(), QList<QVPageItem *>{ s.main() });
    QCOMPARE(s.main()->pos(), QPointF(0, 0));
    QCOMPARE(s.scene.currentPage(), page(s.main()));

    // The main window leaving for the sender page hides them all as well.
    emit s.main()->signalLanguageStatueChanged(true);
    s.finishMove();
    s.scene.showSenderView();
    QVERIFY(s.visibleSettings().isEmpty());
    QCOMPARE(s.scene.currentPage(), page(s.scene.senderPanel()));
    // The device name field takes no input while the sender page is up; enterAlwaysAtMain() checks
    // that entering the settings turns it on again.
    QVERIFY(s.main()->isDeviceItemInputDisabled());
}

void tst_SettingsStack::senderViewDuringMove()
{
    Stack s;
    s.openAbout();
    emit s.about()->openHelping();
    s.stepMove(100);
    // A QPointer turns null when its object is deleted, which lets the test see the animations go.
    // value() gives null instead of failing an assertion when the list is shorter than expected.
    QPointer<QPropertyAnimation> out = s.scene.moveAnimations().value(0);
    QPointer<QPropertyAnimation> in = s.scene.moveAnimations().value(1);
    s.scene.showSenderView();
    QVERIFY(!s.scene.isMoving());
    // Showing the sender page drops the move at once. The list must be empty as well as the pages
    // hidden, or a late step or end of the slide could act on them again.
    QVERIFY(s.scene.moveAnimations().isEmpty());
    QVERIFY(s.visibleSettings().isEmpty());
    sendertest::flushDeletes();
    QVERIFY(!out && !in); // finished and gone, not left running or leaked
    // The help page does not come back over the sender panel later.
    QTest::qWait(50);
    QVERIFY(!s.help()->isVisible());
}

void tst_SettingsStack::sceneGoneDuringMove()
{
    // Held by pointer so that the scene can be destroyed in the middle of the test while the two
    // QPointers live on to be checked.
    auto stack = std::make_unique<Stack>();
    stack->scene.showSettingView();
    emit stack->main()->signalAboutStatueChanged(true);
    QPointer<QPropertyAnimation> out = stack->scene.moveAnimations().value(0);
    QPointer<QPropertyAnimation> in = stack->scene.moveAnimations().value(1);
    QVERIFY(out && in);
    stack.reset();
    // No flushDeletes() comes first: the animations must be gone together with the scene, not
    // merely queued for deletion, since their targets have gone too.
    QVERIFY(!out && !in);
    QTest::qWait(30); // the clock ticks on with nothing left to move
}

void tst_SettingsStack::resizeDuringMove()
{
    Stack s;
    s.scene.showSettingView();
    emit s.main()->signalLanguageStatueChanged(true);
    s.stepMove(300);
    s.scene.resize(1280, 720);
    // A resize completes the move instead of cancelling it: the language page lands at x = 0 and
    // the main page, which was sliding out, is hidden.
    QVERIFY(!s.scene.isMoving());
    QCOMPARE(s.visibleSettings(), QList<QVPageItem *>{ s.language() });
    QVERIFY(s.onScreen(s.language()));
    s.scene.onBackActivate();
    // The way back uses the new width: 1280 / 3 gives 426 ms, and the page ends at x = 1280, not
    // at the 1920 it first came from.
    for (QPropertyAnimation *move : s.scene.moveAnimations())
        QCOMPARE(move->duration(), 426);
    s.finishMove();
    QCOMPARE(s.language()->pos(), QPointF(1280, 0));
}

void tst_SettingsStack::moveStopsSettle()
{
    Stack s(1920, 400); // the main settings page is taller than this
    s.scene.showSettingView();
    // A wheel delta of 120 is one notch of an ordinary mouse wheel. It is enough to start the
    // settle animation on the main page.
    sendertest::wheel(&s.scene, QPointF(960, 200), 120);
    QPropertyAnimation *settle = s.scene.settleAnimation();
    QCOMPARE(settle->state(), QAbstractAnimation::Running);
    QCOMPARE(settle->targetObject(), static_cast<QObject *>(s.main()));
    emit s.main()->signalAboutStatueChanged(true);
    // Settle and slide both set the position of the same page, so the settle has to stop before
    // the slide starts or the two would pull against each other.
    QCOMPARE(settle->state(), QAbstractAnimation::Stopped);
    s.finishMove();
    QTest::qWait(350); // past the settle's 300 ms: nothing pulls the page back
    QCOMPARE(s.main()->pos(), QPointF(-1920, 0));

    // A wheel turn while a move runs settles none of the sliding pages.
    s.scene.onBackActivate();
    sendertest::wheel(&s.scene, QPointF(960, 200), 120);
    QCOMPARE(settle->state(), QAbstractAnimation::Stopped);
    s.finishMove();
    QCOMPARE(s.main()->pos(), QPointF(0, 0));
    QCOMPARE(s.about()->pos(), QPointF(1920, 0));
}

void tst_SettingsStack::offlineNeverOverDeepPages()
{
    Stack s;
    s.openAbout();
    emit s.about()->openQuestionAndAnswer();
    s.finishMove();
    s.scene.resize(1920, 1080); // hides the pages that slid out
    QCOMPARE(s.visibleSettings(), QList<QVPageItem *>{ s.qa() });
    s.online = false;
    // The slot is called by name, which does not need it to be public. invokeMethod() returns
    // false when no such slot exists, so a rename shows up here rather than passing unnoticed.
    QVERIFY(QMetaObject::invokeMethod(&s.scene, "checkCurState"));
    QVERIFY(!s.scene.notOnLinePanel()->isVisible());
    QVERIFY(s.onScreen(s.qa()));
    QVERIFY(s.scene.currentPage() != page(s.scene.notOnLinePanel()));
}

void tst_SettingsStack::enterAlwaysAtMain()
{
    Stack s;
    s.openAbout();
    emit s.about()->openHelping();
    s.finishMove();
    // Leaves two things for the next entry to undo: the help page on screen and the main page
    // scrolled by 200.
    s.main()->setPos(0, -200);
    s.scene.showSenderView();
    s.scene.showSettingView();
    QCOMPARE(s.visibleSettings(), QList<QVPageItem *>{ s.main() });
    QCOMPARE(s.main()->pos(), QPointF(0, 0));
    QVERIFY(!s.main()->isDeviceItemInputDisabled());
}

void tst_SettingsStack::keysThroughTheStack()
{
    Stack s;
    s.scene.showSettingView();
    QSignalSpy codes(&s.scene, &QVBaseScene::activateFunc);
    QSignalSpy pre(&s.scene, &QVBaseScene::signalPreWidgetFocus);
    // Five presses lead from a freshly opened page to the about row. The number depends on how
    // many rows take focus before it, so a new row above changes it.
    for (int i = 0; i < 5; ++i)
        s.key(Qt::Key_Down);
    QCOMPARE(s.main()->focusItem(), static_cast<QGraphicsItem *>(s.main()->aboutItem()));
    s.key(Qt::Key_Return);
    QCOMPARE(codes.last().at(0).toInt(), int(Func_About));
    s.key(Qt::Key_Down); // mid-move the keys reach the about page already
    // The focus set during the slide lasts: once the move is finished, Return opens Q&A from this
    // row without another Down.
    QCOMPARE(s.about()->focusItem(), static_cast<QGraphicsItem *>(s.about()->questionItem()));
    s.finishMove();

    s.key(Qt::Key_Return);
    s.finishMove();
    QVERIFY(s.onScreen(s.qa()));
    QGraphicsTextItem *text = s.qa()->textItem();
    const double top = text->y();
    s.key(Qt::Key_Down);
    // On the Q&A page Down scrolls instead of moving a focus: the text goes up, so its y gets
    // smaller.
    QVERIFY(text->y() < top);
    // Key_Enter is the keypad key and Key_Return the main one; questionsAndHelp() leaves by the
    // other, so both are covered.
    s.key(Qt::Key_Enter);
    s.finishMove();
    QVERIFY(s.onScreen(s.about()));
    s.key(Qt::Key_Up);
    s.key(Qt::Key_Up);
    // Two presses give one signal: the first only moves the focus within the page.
    QCOMPARE(pre.size(), 1); // off the about page's first row: the title bar's turn
}

// QFile::copy() does not overwrite, so Chinese.qm must not be in the folder when this test starts.
// The copy also comes before initLanguageModule(), so that the file is there from the start.
void tst_SettingsStack::languageChoice()
{
    // The page texts, compiled beside the test, stand in as the Chinese files.
    QVERIFY(QFile::copy(QStringLiteral(QUORVEL_PAGES_QM), m_env->appDir.path(QStringLiteral("Language/Chinese.qm"))));
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initLanguageModule(qobject_cast<QApplication *>(QCoreApplication::instance()));

    Stack s;
    s.scene.showSettingView();
    emit s.main()->signalLanguageStatueChanged(true);
    s.finishMove();
    const int usage = sendertest::behaviourCount(Behavior_LanguageSimplified);
    s.clickRow(s.language()->languageItems().at(1));
    QCOMPARE(s.main()->languageItem()->getStatueText(), QStringLiteral("简体中文"));
    // The type is the row's index less one: row 1 gives 0, row 3 gives 2 and row 0, "Auto", gives
    // -1. The same number goes into config.ini.
    QCOMPARE(ui->languageType, 0);
    QCOMPARE(QSettings(m_env->appDir.path(QStringLiteral("config.ini")), QSettings::IniFormat)
                 .value(QStringLiteral("/language/Type")).toInt(),
             0);
    QCOMPARE(sendertest::behaviourCount(Behavior_LanguageSimplified), usage + 1);
    // The choice keeps the language page.
    QVERIFY(!s.scene.isMoving());
    QVERIFY(s.onScreen(s.language()));

    // The main window retranslates the scene on the language change.
    s.scene.retranslateUi();
    QCOMPARE(s.main()->deviceItem()->getTitleText(), QStringLiteral("设备名称"));
    QCOMPARE(s.about()->helpItem()->getTitleText(), QStringLiteral("帮助"));
    QVERIFY(s.qa()->html().contains(QStringLiteral("Quorvel")));
    QSignalSpy titles(&s.scene, &QVBaseScene::changeTitle);
    s.scene.onBackActivate();
    // The title is translated when it is sent, so the first Back after the choice already carries
    // the new language.
    QCOMPARE(titles.first().first().toString(), QStringLiteral("设置"));

    // "Auto" follows the system (English here: no Chinese files are loaded).
    s.finishMove();
    // The main page has to be at rest by now: a row signalled during a move is dropped, and the
    // language page would not open.
    emit s.main()->signalLanguageStatueChanged(true);
    s.finishMove();
    s.clickRow(s.language()->languageItems().at(3));
    QCOMPARE(ui->languageType, 2);
    s.clickRow(s.language()->languageItems().at(0));
    QCOMPARE(ui->languageType, -1);
    QCOMPARE(s.main()->languageItem()->getStatueText(), QStringLiteral("Auto"));
    // Going back to "Auto" has to undo the loaded translation too, so the page text is English
    // again after this call.
    s.scene.retranslateUi();
    QCOMPARE(s.main()->deviceItem()->getTitleText(), QStringLiteral("Device name"));
}

void tst_SettingsStack::mainWindowPaths()
{
    traysupport::setAvailableOverride(1);
    auto window = std::make_unique<QVMainUI>();
    QVBaseScene *scene = window->getBaseScenePtr();
    QSignalSpy names(window.get(), &QVMainUI::changeDeviceName);
    QSignalSpy codes(window.get(), &QVMainUI::funcActivateSiganls);
    // The bar is looked up by object name, so it must keep the name "titleBar"; otherwise
    // findChild() returns null.
    auto *title = window->findChild<QVTitleBar *>(QStringLiteral("titleBar"));
    const int nameUsage = mainuitest::behaviourCount(Behavior_DeviceNameChanged);

    // The settings are entered through the window, not the scene, so that the window's own page
    // number is set and can be checked after each Back.
    window->onFuncBottomActivate(BottomFunc_Setting);
    QVSettingMainPanelItem *main = scene->settingMainPanel();
    QVSceneLineEdit *edit = main->deviceItem()->lineEdit();
    edit->setText(QStringLiteral("Meeting room"));
    // Sent by hand in place of a user ending the edit. The name has to pass from the row through
    // the scene and leave the window exactly once, with one usage count.
    emit edit->editingFinished();
    QCOMPARE(names.size(), 1);
    QCOMPARE(names.first().first().toString(), QStringLiteral("Meeting room"));
    QCOMPARE(mainuitest::behaviourCount(Behavior_DeviceNameChanged), nameUsage + 1);

    main->allowFoundItem()->btnClicked();
    QCOMPARE(codes.size(), 1);
    QCOMPARE(codes.first().at(0).toInt(), int(Func_AllowFound));
    QCOMPARE(codes.first().at(1), QVariant(true));
    // The window must store the new value as well as pass the code on.
    QVERIFY(AppGlobalData::d()->getFoundout());

    // The language row names the page in the title bar; Back on it stays in the settings.
    main->languageItem()->btnClicked();
    // The scene sends no title for this page, as forwardAndBack() shows, so this text comes from
    // the window.
    QCOMPARE(title->titleText(), QStringLiteral("Language"));
    // The slide must be ended before Back is pressed, since a press during a move is dropped.
    // Without a Stack here, the test sets the end time itself, and does so again after the first
    // Back.
    for (QPropertyAnimation *move : scene->moveAnimations())
        move->setCurrentTime(move->duration());
    emit title->backActivate();
    QCOMPARE(window->getCurrectPage(), int(Page_Setting));
    QCOMPARE(title->titleText(), QStringLiteral("Setting")); // the scene's titles reach the bar
    for (QPropertyAnimation *move : scene->moveAnimations())
        move->setCurrentTime(move->duration());
    emit title->backActivate();
    QCOMPARE(window->getCurrectPage(), int(Page_Sending));
    // The language page slid out to the right but stayed visible; leaving through the title bar
    // must hide it just as the scene's own Back does.
    QVERIFY(!scene->settingLanguagePanel()->isVisible());
    // The window goes first, so its whole life, destructor included, runs under the override set
    // at the top.
    window.reset();
    traysupport::setAvailableOverride(-1);
}

QTEST_MAIN(tst_SettingsStack)
#include "tst_settingsstack.moc"
