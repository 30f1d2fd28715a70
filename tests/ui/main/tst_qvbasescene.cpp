/*
 * Drives a page scene without a view: synthetic mouse, wheel and key events go in, and page
 * positions, visibility, focus and emitted signals are checked. A small fixture owns a fresh scene
 * for a test and answers its online question, so going offline is just a flag followed by a state
 * check. The periodic checks are called by hand and the settle animation is pushed to its end, so
 * these tests need not wait for timers. What outlives a single test is the UI data set up before
 * the first one and the devices the tests hand to their scenes.
 */
#include "sendertestsupport.h"

#include "ui/main/qvbasescene.h"
#include "ui/main/qvnoreceiverpanelitem.h"
#include "ui/main/qvnotonlinepanelitem.h"
#include "ui/main/qvreceiveritem.h"
#include "ui/main/qvreceiverprojectionitem.h"
#include "ui/main/qvsenderpanelitem.h"
#include "ui/pages/qvsettingaboutpanelitem.h"
#include "ui/pages/qvsettinghelp.h"
#include "ui/pages/qvsettinglanguagepanelitem.h"
#include "ui/pages/qvsettingmainpanelitem.h"
#include "ui/pages/qvsettingquestionandanswer.h"
#include "ui/toolkit/controlclickbtn.h"
#include "ui/toolkit/controlsettingbtn.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTimer>

// QNetworkConfigurationManager is deprecated in Qt 5.15. The push and pop keep the silence to this
// include; oneNetworkManager() needs its own pair because it names the class again.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkConfigurationManager>
QT_WARNING_POP

using sendertest::mouse;

// The page scene at 1920x1080 with an online switch the test holds.
struct Scene
{
    // Read afresh at each probe call. Changing it does nothing visible until checkState() makes
    // the scene ask.
    bool online = true;
    int probes = 0;
    // Declared last so that it is destroyed first: the probe held by the scene refers to the
    // members above, which must still exist while the scene is torn down.
    QVBaseScene scene { 1920, 1080 };

    Scene()
    {
        // The lambda keeps `this`, so a Scene has to stay where it was built; the tests use it as
        // a plain local.
        scene.setOnlineProbe([this] {
            ++probes;
            return online;
        });
    }
    // Called by name through the meta-object, which works whatever the slot's access. A renamed
    // slot still compiles, but invokeMethod() then returns false and the check fails. A failing
    // QVERIFY leaves only this helper; the calling test runs on, already marked as failed.
    void checkState() { QVERIFY(QMetaObject::invokeMethod(&scene, "checkCurState")); }
    void checkCount() { QVERIFY(QMetaObject::invokeMethod(&scene, "checkCurReceiverNum")); }
    // Hands the release straight to the scene's handler, so no view, window or keyboard focus is
    // involved.
    void key(int k)
    {
        QKeyEvent event = sendertest::keyRelease(k);
        scene.myKeyReleaseEvent(&event);
    }
    // Press, one move, release; the move goes `delta` from the press.
    void gesture(QPointF from, QPointF delta)
    {
        // The release comes at the point the move reached, so the whole distance is covered by the
        // single move.
        const QPointF to = from + delta;
        mouse(&scene, QEvent::GraphicsSceneMousePress, from, from, from);
        mouse(&scene, QEvent::GraphicsSceneMouseMove, to, from, from);
        mouse(&scene, QEvent::GraphicsSceneMouseRelease, to, to, from);
    }
    // Jumps to the end instead of waiting. The 300 is the duration that construction() checks; if
    // the duration grew, pages would stop short of their end here.
    void finishSettle() { scene.settleAnimation()->setCurrentTime(300); }
};

class tst_QVBaseScene : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs after the last test function, when the scenes built as locals are already gone, so none
    // of them outlives the UI data.
    void cleanupTestCase() { QVUIDataManager::Release(); }
    void construction();
    void noReceiverPanel();
    void offlinePanel();
    void offlineNeverOverSettings_data();
    void offlineNeverOverSettings();
    void oneNetworkManager();
    void relays();
    void dragOrClick_data();
    void dragOrClick();
    void switchBand_data();
    void switchBand();
    void settle_data();
    void settle();
    void settleStoppedBeforeReaimed();
    void horizontalWheel();
    void keysReachPageOnScreen();
    void removeCardUnderItsModalBox();
    void resize();
    void settingsEntryAndBack();

private:
    toolkittest::AppDir *m_appDir = nullptr;
    // Shared by the tests. Those that add receivers use a third octet of their own (10.0.1.x,
    // 10.0.2.x and so on), so addresses do not repeat between test functions; the data rows of
    // settle() do reuse theirs.
    sendertest::Devices m_devices;
};

void tst_QVBaseScene::initTestCase()
{
    // Static because it must last beyond this function: a plain local would be destroyed before
    // the first test ran. It is built here, not at namespace level, so the application object
    // already exists.
    static toolkittest::AppDir appDir;
    m_appDir = &appDir;
    sendertest::writeSenderPictures(appDir);
    sendertest::registerTypes();
    // The same size that Scene gives its scene, so layout numbers in the tests refer to one screen
    // size.
    QVUIDataManager::GetInstance()->initUIDataModule(1920, 1080);
    sendertest::setSharingTo({});
}

void tst_QVBaseScene::construction()
{
    Scene s;
    QVBaseScene &scene = s.scene;
    QCOMPARE(scene.sceneRect(), QRectF(0, 0, 1920, 1080));
    // Eight pages: the sender panel and the seven listed below. It is a lower bound because
    // items() also returns the pages' child items.
    QCOMPARE(scene.items().size() >= 8, true);
    // QCOMPARE needs both sides to have the same type, hence the cast to the base class here and
    // in the later page checks.
    QCOMPARE(scene.currentPage(), static_cast<QVPageItem *>(scene.senderPanel()));
    QVERIFY(scene.senderPanel()->isVisible());
    for (QGraphicsItem *page : QList<QGraphicsItem *>{ scene.settingMainPanel(), scene.settingLanguagePanel(),
                                                       scene.settingAboutPanel(), scene.questionAndAnswerPanel(),
                                                       scene.helpPanel(), scene.noReceiverPanel(),
                                                       scene.notOnLinePanel() })
        QVERIFY(!page->isVisible());
    QCOMPARE(scene.noReceiverPanel()->reasonText(), QStringLiteral("Detect the equipment without accepting"));
    QCOMPARE(scene.noReceiverPanel()->operationContext(),
             QStringLiteral("1,Check whether the sender and receiver are connected in the same WIFI \n"
                            "2,Adjust the receiver equipment to the waiting page, or adjust \"can be found "
                            "long-term\" to open"));
    QCOMPARE(scene.settleAnimation()->duration(), 300);
    QCOMPARE(scene.settleAnimation()->propertyName(), QByteArray("pos"));
}

void tst_QVBaseScene::noReceiverPanel()
{
    Scene s;
    // An empty scene still starts on the sender panel, as construction() shows; it is this check
    // that swaps the page.
    s.checkCount();
    QCOMPARE(s.scene.currentPage(), static_cast<QVPageItem *>(s.scene.noReceiverPanel()));
    QVERIFY(s.scene.noReceiverPanel()->isVisible());
    QVERIFY(!s.scene.senderPanel()->isVisible());

    // A receiver brings the sender panel back at once, card or not.
    s.scene.addSenderItem(m_devices.make(QStringLiteral("Hidden"), QStringLiteral("10.0.1.1"), 1, 0, 0, 0));
    QCOMPARE(s.scene.currentPage(), static_cast<QVPageItem *>(s.scene.senderPanel()));
    QVERIFY(!s.scene.noReceiverPanel()->isVisible());
    // The device above was made with zeros and does not count here, so the panel comes back
    // although a receiver was added. The next device, made with the default arguments, keeps the
    // sender panel through the same check.
    s.checkCount();
    QCOMPARE(s.scene.currentPage(), static_cast<QVPageItem *>(s.scene.noReceiverPanel()));

    DeviceInfo *device = m_devices.make(QStringLiteral("R"), QStringLiteral("10.0.1.2"), 1);
    s.scene.addSenderItem(device);
    s.checkCount();
    QCOMPARE(s.scene.currentPage(), static_cast<QVPageItem *>(s.scene.senderPanel()));
    s.scene.removeSenderItem(device);
    s.checkCount();
    QCOMPARE(s.scene.currentPage(), static_cast<QVPageItem *>(s.scene.noReceiverPanel()));
}

void tst_QVBaseScene::offlinePanel()
{
    Scene s;
    QSignalSpy reflush(&s.scene, &QVBaseScene::signalToReflushIp);
    s.scene.addSenderItem(m_devices.make(QStringLiteral("R"), QStringLiteral("10.0.2.1"), 1));
    s.online = false;
    s.checkState();
    QCOMPARE(reflush.size(), 0);
    QCOMPARE(s.scene.currentPage(), static_cast<QVPageItem *>(s.scene.notOnLinePanel()));
    QVERIFY(s.scene.notOnLinePanel()->isVisible());
    QVERIFY(!s.scene.senderPanel()->isVisible());
    s.checkCount(); // the no-receiver panel never covers it
    QVERIFY(!s.scene.noReceiverPanel()->isVisible());

    s.online = true;
    s.checkState();
    // The signal belongs to the step from offline to online: none was sent on the way down,
    // exactly one on the way back.
    QCOMPARE(reflush.size(), 1);
    QCOMPARE(s.scene.currentPage(), static_cast<QVPageItem *>(s.scene.senderPanel()));
    QVERIFY(!s.scene.notOnLinePanel()->isVisible());

    // Offline with no card, back online: the no-receiver panel follows.
    QVBaseScene &scene = s.scene;
    // The device pointer was not kept when it was added, so it is read back from its card before
    // that card is removed.
    const QList<QVReceiverItem *> cards = scene.senderPanel()->items();
    scene.removeSenderItem(cards.first()->deviceInfo());
    s.online = false;
    s.checkState();
    s.checkCount();
    QVERIFY(scene.notOnLinePanel()->isVisible());
    QVERIFY(!scene.noReceiverPanel()->isVisible());
    s.online = true;
    s.checkState();
    // Being online and having a receiver are found out by separate checks. The count check made
    // while offline left the page alone, so it has to run again after the state check to bring up
    // the no-receiver panel.
    s.checkCount();
    QCOMPARE(scene.currentPage(), static_cast<QVPageItem *>(scene.noReceiverPanel()));
}

void tst_QVBaseScene::offlineNeverOverSettings_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("main settings") << 0;
    QTest::newRow("language") << 1;
    QTest::newRow("about") << 2;
}

void tst_QVBaseScene::offlineNeverOverSettings()
{
    QFETCH(int, page);
    Scene s;
    s.scene.showSettingView();
    QVPageItem *shown = s.scene.settingMainPanel();
    if (page == 1)
        shown = s.scene.settingLanguagePanel();
    else if (page == 2)
        shown = s.scene.settingAboutPanel();
    // Changes nothing for row 0, whose page showSettingView() has already shown. For rows 1 and 2
    // the sub-page is shown without hiding the main one, so several settings pages may be visible
    // when the scene goes offline.
    shown->show();
    s.online = false;
    s.checkState();
    QVERIFY(!s.scene.notOnLinePanel()->isVisible());
    QVERIFY(shown->isVisible());
}

void tst_QVBaseScene::oneNetworkManager()
{
    // Without a probe the scene asks the system, always through one manager.
    QVBaseScene scene(800, 600);
    // Three checks, so a manager created per call would be counted as three below. The count also
    // requires the manager to be a descendant of the scene, which then deletes it.
    for (int i = 0; i < 3; ++i)
        QVERIFY(QMetaObject::invokeMethod(&scene, "checkCurState"));
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QCOMPARE(scene.findChildren<QNetworkConfigurationManager *>().size(), 1);
    QT_WARNING_POP
}

void tst_QVBaseScene::relays()
{
    Scene s;
    QSignalSpy requests(&s.scene, &QVBaseScene::senderFuncActivate);
    QSignalSpy photo(&s.scene, &QVBaseScene::signalToShowPhotoViewProjection);
    QSignalSpy pre(&s.scene, &QVBaseScene::signalPreWidgetFocus);
    QSignalSpy next(&s.scene, &QVBaseScene::signalNextWidgetFocus);
    QSignalSpy name(&s.scene, &QVBaseScene::changedDeviceName);

    DeviceInfo *device = m_devices.make(QStringLiteral("R"), QStringLiteral("10.0.3.1"), 1);
    s.scene.addSenderItem(device);
    QVReceiverItem *card = s.scene.senderPanel()->items().first();
    // The click helper works in scene coordinates, so the item's own centre is mapped first.
    sendertest::click(&s.scene, card->startItem()->mapToScene(card->startItem()->boundingRect().center()));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().at(0).value<DeviceInfo *>(), device);
    // Signals are public functions in Qt 5, so the test can raise one directly and check just the
    // relay, without bringing the card into the state that would send it.
    emit card->signalToShowPhotoView();
    QCOMPARE(photo.size(), 1);
    emit s.scene.settingMainPanel()->signalDeviceNameChanged(QStringLiteral("Desk"));
    QCOMPARE(name.size(), 1);

    s.key(Qt::Key_Up);   // last card
    s.key(Qt::Key_Up);   // off the first: the title bar's turn
    QCOMPARE(pre.size(), 1);
    // The same walk in the other direction: with a single card, the first Down lands on it and the
    // second leaves it.
    s.key(Qt::Key_Down);
    s.key(Qt::Key_Down);
    QCOMPARE(next.size(), 1);

    // Every page hands the focus on through the scene.
    for (QVPageItem *page : QList<QVPageItem *>{ s.scene.noReceiverPanel(), s.scene.notOnLinePanel(),
                                                 s.scene.settingLanguagePanel(), s.scene.helpPanel() })
        emit page->signalNextWidgetFocus(nullptr);
    // One from the Down keys above plus one from each of the four pages in the loop.
    QCOMPARE(next.size(), 5);
}

void tst_QVBaseScene::dragOrClick_data()
{
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<bool>("clicked");
    QTest::addColumn<double>("pageY");

    const int drag = QApplication::startDragDistance();
    QTest::newRow("still") << QPointF(0, 0) << true << 0.0;
    QTest::newRow("under the drag distance") << QPointF(drag - 1, 0) << true << 0.0;
    // The two halves add up to exactly the drag distance, measured as |dx| + |dy|. With a distance
    // of 10 the move is (5, 5): 10 by that measure, so a drag, though the straight line is only
    // about 7.1. The row above, (9, 0), stays a click.
    QTest::newRow("at the drag distance") << QPointF(drag / 2, drag - drag / 2) << false << 0.0;
    // Click and scroll have separate limits. 19 px is already too far for a click at the usual
    // drag distance of 10, yet leaves the page at 0; 21 px moves it by the full 21. The step lies
    // between them, and 20 itself is not tested.
    QTest::newRow("19 px up: no scroll") << QPointF(0, -19) << false << 0.0;
    QTest::newRow("21 px up: scroll") << QPointF(0, -21) << false << -21.0;
    QTest::newRow("21 px down: back to the top") << QPointF(0, 21) << false << 0.0;
}

void tst_QVBaseScene::dragOrClick()
{
    QFETCH(QPointF, delta);
    QFETCH(bool, clicked);
    QFETCH(double, pageY);

    Scene s;
    s.scene.resize(1920, 400); // the main settings page is taller: it scrolls
    s.scene.showSettingView();
    QVSettingMainPanelItem *page = s.scene.settingMainPanel();
    // Guards the setup: on a page no taller than the scene the "21 px up" row would settle back to
    // 0 and fail for an unrelated reason.
    QVERIFY(page->boundingRect().height() > 400);
    // A child of the page, so it moves and is deleted with it. It covers x 500 to 600 and y 300 to
    // 360, and the press at (540, 320) is inside. The releases are too: 21 px up ends at y 299,
    // but the button has moved with the page to 279 to 339. A missing click therefore comes from
    // the drag, not from leaving the button.
    auto *button = new ControlClickBtn(100, 60, page);
    button->setPos(500, 300);
    QSignalSpy clicks(button, &ControlClickBtn::clicked);

    s.gesture(QPointF(540, 320), delta);
    s.finishSettle();
    QCOMPARE(clicks.size(), clicked ? 1 : 0);
    QCOMPARE(page->y(), pageY);
    // The flag must be down after a plain click as well as after a drag.
    QVERIFY(!page->m_bDragging);
}

void tst_QVBaseScene::switchBand_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("toggles");
    // Row 900 x 60: the switch band is 730 < x < 880.
    QTest::newRow("left edge") << 730 << false;
    QTest::newRow("inside left") << 731 << true;
    QTest::newRow("inside right") << 879 << true;
    QTest::newRow("right edge") << 880 << false;
    QTest::newRow("title") << 100 << false;
}

void tst_QVBaseScene::switchBand()
{
    QFETCH(int, x);
    QFETCH(bool, toggles);
    Scene s;
    s.scene.showSettingView();
    auto *row = new ControlSettingBtn(900, 60, QStringLiteral("Switch"), s.scene.settingMainPanel());
    // At x 0, so the scene x of a click equals the x within the row; y 230 is the middle of this
    // row and y 430 the middle of the one below.
    row->setPos(0, 200);
    row->setBtnMode(ControlSettingBtn::Mode_Switch, false);
    auto *edit = new ControlSettingBtn(900, 60, QStringLiteral("Name"), s.scene.settingMainPanel());
    edit->setPos(0, 400);
    edit->setBtnMode(ControlSettingBtn::Mode_Plain);
    QSignalSpy changed(row, &ControlSettingBtn::statueChanged);
    QSignalSpy plainChanged(edit, &ControlSettingBtn::statueChanged);

    sendertest::click(&s.scene, QPointF(x, 230));
    QCOMPARE(changed.size(), toggles ? 1 : 0);
    sendertest::click(&s.scene, QPointF(x, 430)); // a plain row takes a click anywhere
    QCOMPARE(plainChanged.size(), 1);
}

void tst_QVBaseScene::settle_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("wheel");
    QTest::addColumn<double>("endY");
    // 18 cards: the panel is 1560 high in a 1080 scene.
    QTest::newRow("top pulled down returns") << 18 << 120 << 0.0;
    QTest::newRow("inside stays") << 18 << -240 << -240.0;
    // The lowest resting place is 1080 - 1560 = -480, where the page's bottom meets the scene's.
    // At -900 the bottom would be at 660, so the page returns to -480; -240 lies between -480 and
    // 0 and stays.
    QTest::newRow("bottom above the scene's") << 18 << -900 << -480.0;
    QTest::newRow("short page, down") << 3 << 120 << 0.0;
    QTest::newRow("short page, up") << 3 << -120 << 0.0;
    QTest::newRow("short page, zero delta") << 3 << 0 << 0.0;
}

void tst_QVBaseScene::settle()
{
    QFETCH(int, cards);
    QFETCH(int, wheel);
    QFETCH(double, endY);
    Scene s;
    for (int i = 0; i < cards; ++i)
        s.scene.addSenderItem(m_devices.make(QStringLiteral("S"), QStringLiteral("10.0.4.%1").arg(i + 1), 1));
    sendertest::endTurn();
    // Starts from a known place, so that y after the wheel equals the wheel delta itself.
    s.scene.senderPanel()->setPos(0, 0);
    sendertest::wheel(&s.scene, QPointF(960, 540), wheel);
    // The wheel moves the page at once and in full, even past its ends; only the animation then
    // brings it back into range.
    QCOMPARE(s.scene.senderPanel()->y(), double(wheel));
    s.finishSettle();
    QCOMPARE(s.scene.senderPanel()->y(), endY);
}

void tst_QVBaseScene::settleStoppedBeforeReaimed()
{
    Scene s;
    s.scene.resize(1920, 400); // the main settings page is taller: it scrolls
    for (int i = 0; i < 18; ++i)
        s.scene.addSenderItem(m_devices.make(QStringLiteral("S"), QStringLiteral("10.0.5.%1").arg(i + 1), 1));
    sendertest::endTurn();
    QVSenderPanelItem *sender = s.scene.senderPanel();
    sendertest::wheel(&s.scene, QPointF(960, 200), 120);
    // All pages share this one animation, and it is now bringing the sender panel back from y 120.
    // QPropertyAnimation refuses a new target while running, so the scene has to stop it before
    // the drag below can settle the settings page.
    QCOMPARE(s.scene.settleAnimation()->state(), QAbstractAnimation::Running);

    // Within the 300 ms another page is dragged and released.
    s.scene.showSettingView();
    QVSettingMainPanelItem *main = s.scene.settingMainPanel();
    s.gesture(QPointF(960, 300), QPointF(0, -50));
    QCOMPARE(s.scene.settleAnimation()->targetObject(), static_cast<QObject *>(main));
    s.finishSettle();
    QCOMPARE(main->y(), -50.0);
    // Where the release's re-layout put it, not carried on to the other page's end.
    QCOMPARE(sender->y(), 0.0);
}

void tst_QVBaseScene::horizontalWheel()
{
    Scene s;
    for (int i = 0; i < 18; ++i)
        s.scene.addSenderItem(m_devices.make(QStringLiteral("S"), QStringLiteral("10.0.6.%1").arg(i + 1), 1));
    sendertest::endTurn();
    // The same -240 scrolls the page when the wheel is vertical (the "inside stays" row of
    // settle), so the orientation alone must be what keeps it still.
    sendertest::wheel(&s.scene, QPointF(960, 540), -240, Qt::Horizontal);
    QCOMPARE(s.scene.senderPanel()->pos(), QPointF(0, 0));
    QCOMPARE(s.scene.settleAnimation()->state(), QAbstractAnimation::Stopped);
}

void tst_QVBaseScene::keysReachPageOnScreen()
{
    Scene s;
    QSignalSpy pre(&s.scene, &QVBaseScene::signalPreWidgetFocus);
    QSignalSpy qaEnd(s.scene.questionAndAnswerPanel(), &QVSettingQuestionAndAnswer::QuestionAndAnswerEnd);
    QSignalSpy helpEnd(s.scene.helpPanel(), &QVSettingHelp::helpEnd);
    QVSettingAboutPanelItem *about = s.scene.settingAboutPanel();
    s.scene.showSettingView();

    // The about page on screen, the main page slid out but still visible.
    s.scene.settingMainPanel()->setPos(-1920, 0);
    about->setPos(0, 0);
    about->show();
    s.scene.helpPanel()->setPos(1920, 0);
    s.scene.helpPanel()->show();
    s.key(Qt::Key_Up); // the about page's last row
    QCOMPARE(about->focusItem(), static_cast<QGraphicsItem *>(about->helpItem()));
    QVERIFY(!s.scene.settingMainPanel()->focusItem());
    QCOMPARE(s.scene.currentPage(), static_cast<QVPageItem *>(about));

    // Now the help page on screen, the about page slid out to the left.
    about->setPos(-1920, 0);
    s.scene.helpPanel()->setPos(0, 0);
    s.key(Qt::Key_Up); // up from the first tutorial page ends the help
    QCOMPARE(helpEnd.size(), 1);
    QCOMPARE(about->focusItem(), static_cast<QGraphicsItem *>(about->helpItem()));
    // The key was used up by the help page: nothing went on to the title bar, and the question
    // page did not react either.
    QCOMPARE(pre.size(), 0);
    QCOMPARE(qaEnd.size(), 0);
}

void tst_QVBaseScene::removeCardUnderItsModalBox()
{
    // The coordinator refuses a start with a modal box; the receiver leaves
    // while it shows. The card's handlers are still on the stack.
    Scene s;
    DeviceInfo *device = m_devices.make(QStringLiteral("Leaving"), QStringLiteral("10.0.7.1"), 1);
    s.scene.addSenderItem(device);
    // A QPointer turns null when the card is destroyed, which is how the test sees the moment of
    // deletion.
    QPointer<QVReceiverItem> card = s.scene.senderPanel()->items().first();
    bool aliveWhileShown = false;
    // Runs inside the click below: the connection is direct, so box.exec() starts a nested event
    // loop while the card's mouse handling waits to return.
    connect(&s.scene, &QVBaseScene::senderFuncActivate, this, [&] {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("tip"), QStringLiteral("You're in view-only mode!"));
        QTimer::singleShot(0, [&] { s.scene.removeSenderItem(device); });
        // Gives the removal time to take effect before looking. A bare deleteLater() in the
        // removal would not pass: called from within the box's event loop, it would be carried out
        // by that same loop, before this check. Accepting the box then ends exec(), so the
        // captured locals are still alive in both timers.
        QTimer::singleShot(30, [&] {
            aliveWhileShown = !card.isNull();
            box.accept();
        });
        box.exec();
    });

    QVReceiverProjectionItem *start = card->startItem();
    sendertest::click(&s.scene, start->mapToScene(start->boundingRect().center()));
    QVERIFY(aliveWhileShown);
    // The card leaves the panel's count at once, while the object itself may live on until the
    // handlers have returned; QTRY_VERIFY then runs the event loop until it is gone.
    QCOMPARE(s.scene.senderPanel()->getReceiverItemNum(), 0);
    QTRY_VERIFY(!card);
    s.checkCount();
    QCOMPARE(s.scene.currentPage(), static_cast<QVPageItem *>(s.scene.noReceiverPanel()));
}

void tst_QVBaseScene::resize()
{
    Scene s;
    for (int i = 0; i < 7; ++i)
        s.scene.addSenderItem(m_devices.make(QStringLiteral("Z"), QStringLiteral("10.0.8.%1").arg(i + 1), 1));
    // Moved off its place first, so that finding it at (0, 0) afterwards shows that the resize put
    // it there.
    s.scene.senderPanel()->setPos(0, -100);
    s.scene.resize(1280, 720);
    QCOMPARE(s.scene.sceneRect(), QRectF(0, 0, 1280, 720));
    QCOMPARE(s.scene.senderPanel()->pos(), QPointF(0, 0));
    QCOMPARE(s.scene.senderPanel()->boundingRect().width(), 1280.0);
    // This page fills the scene exactly. For the sender and settings pages only the width is
    // compared, as they can be taller than the scene and scroll.
    QCOMPARE(s.scene.noReceiverPanel()->boundingRect(), QRectF(0, 0, 1280, 720));
    QCOMPARE(s.scene.settingMainPanel()->boundingRect().width(), 1280.0);
    // Read after the resize, so the card is held to the new layout instead of a fixed number.
    const int side = s.scene.senderPanel()->grid().side;
    QCOMPARE(s.scene.senderPanel()->items().first()->boundingRect(), QRectF(0, 0, side, side));
}

void tst_QVBaseScene::settingsEntryAndBack()
{
    Scene s;
    QSignalSpy back(&s.scene, &QVBaseScene::signalBackToSettingPagePrePage);
    s.scene.showSettingView();
    QVERIFY(s.scene.settingMainPanel()->isVisible());
    QVERIFY(!s.scene.senderPanel()->isVisible());
    QVERIFY(!s.scene.settingMainPanel()->isDeviceItemInputDisabled());
    s.scene.setSettingUI(Func_AllowFound, true);
    QVERIFY(s.scene.settingMainPanel()->settingState(Func_AllowFound));
    // Here 0 reaches the same setting as Func_AllowFound: the state set to true just above must
    // now read false.
    s.scene.setSettingUI(0, false);
    QVERIFY(!s.scene.settingMainPanel()->settingState(Func_AllowFound));

    s.scene.onBackActivate();
    QCOMPARE(back.size(), 1);
    QVERIFY(!s.scene.settingMainPanel()->isVisible());
    QVERIFY(s.scene.senderPanel()->isVisible());
    s.scene.onBackActivate(); // nothing left to go back from
    QCOMPARE(back.size(), 1);
    // The sender panel is already on screen after going back, so this call must disable the device
    // input even when there is no page to change.
    s.scene.showSenderView();
    QVERIFY(s.scene.settingMainPanel()->isDeviceItemInputDisabled());
    QCOMPARE(s.scene.currentPage(), static_cast<QVPageItem *>(s.scene.senderPanel()));
}

// Creates the QApplication that the graphics scene and the message box need. The moc output is
// included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(tst_QVBaseScene)
#include "tst_qvbasescene.moc"
