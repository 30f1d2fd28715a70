/*
 * Tests the assembled waiting page through its public calls: a scene is built at a given size,
 * driven by setters, keys or mouse events, then asked for its texts, item places, focus and
 * signals. Keys go straight to myKeyReleaseEvent(), so no window is needed, but the scene has to
 * be activated first or its items take no focus. The address source, the discoverable flag and the
 * UI scale outlive a scene; cleanup() resets the first two after each test and a scope guard
 * restores the scale. The last test records the texts painted at several screen sizes and fails if
 * a glyph is cut.
 */
#include "waitingtestsupport.h"

#include "ui/main/qvballanimationitem.h"
#include "ui/main/qvqrcodeitem2.h"
#include "ui/main/qvwaitinginfoitem.h"
#include "ui/main/qvwaitinginfostaticpixmapitem.h"
#include "ui/main/qvwaitingscene.h"
#include "ui/main/qvwaitingtitleitemh.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvbackgroundanimationpage.h"
#include "ui/toolkit/qvgraphicsimagebtn.h"
#include "ui/toolkit/qvuidatamanager.h"
#include "tools/textfit/textrecorder.h"

#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTranslator>

// Needed for types that travel through a QVariant: the address lists as columns of test data, the
// event pointer as a recorded signal argument. Neither is known to Qt's meta-type system by
// itself.
Q_DECLARE_METATYPE(QList<QHostAddress>)
Q_DECLARE_METATYPE(QKeyEvent *)

namespace {

// Rounds position and size to whole pixels. The size is passed in because the QR banner's bounding
// rectangle is larger than its nominal size.
QRect placeOf(const QGraphicsItem *item, QSizeF size)
{
    return QRect(item->pos().toPoint(), size.toSize());
}

// Scenes take key focus only while a window shows them; tell this one it is shown.
void activate(QGraphicsScene &scene)
{
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&scene, &activate);
}

QList<QHostAddress> addresses(const QStringList &texts)
{
    // The order of the texts is kept, which matters because the page shows the first two usable
    // addresses.
    QList<QHostAddress> list;
    for (const QString &text : texts)
        list.append(QHostAddress(text));
    return list;
}

} // namespace

class tst_QVWaitingScene : public QObject
{
    Q_OBJECT

private slots:
    // Registered before the first QSignalSpy is made, so that the spies on the two focus signals
    // can store the event pointer.
    void initTestCase() { qRegisterMetaType<QKeyEvent *>(); }
    void cleanup();
    void builtFromTheLocalDevice();
    void layout_data();
    void layout();
    void addressLine_data();
    void addressLine();
    void resolutionAtRatioOne();
    void arrowKeysMoveTheFocus_data();
    void arrowKeysMoveTheFocus();
    void returnTogglesOnlyWithFocus();
    void otherKeysAreIgnored();
    void clickOnTheSwitchRow_data();
    void clickOnTheSwitchRow();
    void mousePressTakesTheFocus();
    void settingFromTheMainWindow();
    void translatedTexts();
    void cannotReceive();
    void textsKeepEveryGlyph_data();
    void textsKeepEveryGlyph();

private:
    // Lives as long as the test object, and so outlasts the scenes that the tests create.
    waitingtest::Environment m_env;
};

void tst_QVWaitingScene::cleanup()
{
    // Qt Test calls cleanup() after each test and each data row, also when a check has failed and
    // the test returned early. The address source is static and may hold a lambda that refers to a
    // finished test's locals, so it is dropped here; the discoverable flag would switch on the
    // next scene's row.
    QVWaitingScene::setAddressSource({});
    AppGlobalData::d()->setFoundout(false);
}

void tst_QVWaitingScene::builtFromTheLocalDevice()
{
    // Only the constructor runs here. The resolution line therefore still shows the device
    // record's 2880x1800 and not the scene's 1918x1078.
    QVWaitingScene scene(1918, 1078);
    QVWaitingInfoitem *info = scene.infoBlock();
    QCOMPARE(info->infoName(), QStringLiteral("studio-mac"));
    // The record's first screen in device pixels, until the first resize.
    QCOMPARE(info->resolutionLine(), QStringLiteral("Resolution : 2880x1800"));
    // From the record's list: loopback dropped, the first two kept.
    QCOMPARE(info->ipLine(), QStringLiteral("IP : 192.168.7.20  |  10.1.2.3"));
    QVERIFY(info->hasIcon()); // icon_mac.png for the Mac device type
    QCOMPARE(scene.waitingText()->getInfo(), QStringLiteral("Waiting to be projected..."));
    QCOMPARE(scene.qrBanner()->bottomText(), QStringLiteral("Download : cn.quorvel.example"));
    QCOMPARE(scene.qrBanner()->scanText(), QStringLiteral("Scan DownLoad"));
    // Items have a z value of 0 unless told otherwise, so -1 keeps the background behind them.
    QCOMPARE(scene.background()->zValue(), -1.0);
    QVERIFY(!scene.titleBand()->settingsBtn()->isVisible());
    QVERIFY(!info->allowFoundBtn()->isChecked());
    // The ball rolls from the start.
    QCOMPARE(scene.ball()->animation()->state(), QAbstractAnimation::Running);
    QCOMPARE(scene.ball()->animation()->duration(), 12000);
    // For a Qt animation a loop count of -1 means that it repeats until it is stopped.
    QCOMPARE(scene.ball()->animation()->loopCount(), -1);
}

void tst_QVWaitingScene::layout_data()
{
    QTest::addColumn<QSize>("page");
    // A height is enough for the title band: it starts at the top left corner and spans the whole
    // width.
    QTest::addColumn<int>("band");
    QTest::addColumn<QRect>("info");
    QTest::addColumn<QRect>("text");
    QTest::addColumn<QRect>("ball");
    QTest::addColumn<QRect>("qr");

    // 449 and 314 high and wide, not 450 and 315: the fractions stay just
    // below the exact ratio.
    QTest::newRow("landscape 1920x1080") << QSize(1920, 1080) << 108 << QRect(480, 137, 960, 449)
                                         << QRect(480, 614, 960, 40) << QRect(720, 585, 480, 27)
                                         << QRect(487, 832, 960, 130);
    // The tall layout gives the title band 0.075 of the height, 1920 * 0.075 = 144, where the wide
    // one gives it a tenth, 1080 / 10 = 108.
    QTest::newRow("portrait 1080x1920") << QSize(1080, 1920) << 144 << QRect(92, 264, 899, 708)
                                        << QRect(270, 1032, 540, 60) << QRect(314, 983, 449, 36)
                                        << QRect(90, 1536, 899, 184);
    // Equal sides do not count as landscape: the band is 1000 * 0.075 = 75 high, where a tenth
    // would be 100.
    QTest::newRow("square takes the tall column") << QSize(1000, 1000) << 75 << QRect(85, 137, 833, 368)
                                                  << QRect(250, 537, 500, 31) << QRect(291, 512, 416, 18)
                                                  << QRect(83, 800, 833, 96);
}

void tst_QVWaitingScene::layout()
{
    QFETCH(QSize, page);
    QFETCH(int, band);
    QFETCH(QRect, info);
    QFETCH(QRect, text);
    QFETCH(QRect, ball);
    QFETCH(QRect, qr);

    // As the main window does: built two pixels smaller, then resized.
    QVWaitingScene scene(page.width() - 2, page.height() - 2);
    // Because the two sizes differ, a place kept from the constructor would show up below: half of
    // 1918 is 959, not 960.
    scene.resize(page.width(), page.height());

    QCOMPARE(scene.sceneRect(), QRectF(QPointF(0, 0), QSizeF(page)));
    QCOMPARE(placeOf(scene.titleBand(), scene.titleBand()->boundingRect().size()), QRect(0, 0, page.width(), band));
    QCOMPARE(placeOf(scene.infoBlock(), scene.infoBlock()->boundingRect().size()), info);
    QCOMPARE(placeOf(scene.waitingText(), scene.waitingText()->boundingRect().size()), text);
    QCOMPARE(placeOf(scene.ball(), scene.ball()->boundingRect().size()), ball);
    // The banner's bounding rectangle also takes in the caption above it, so its nominal size is
    // asked for here.
    QCOMPARE(placeOf(scene.qrBanner(), scene.qrBanner()->itemSize()), qr);

    // The switch fills its band of the block, 0.765 to 0.945 of its height.
    const ControlSettingBtn *row = scene.infoBlock()->allowFoundBtn();
    // int() cuts the fraction, as the item does: a block 708 high has its row at 541 (from 541.6)
    // and 127 high (from 127.4).
    QCOMPARE(row->pos(), QPointF(0, int(info.height() * 0.765f)));
    QCOMPARE(row->boundingRect().size(), QSizeF(info.width(), int(info.height() * 0.18f)));

    // The ball runs again across the new width: 2 -> W - H + 2 -> 2.
    const QPropertyAnimation *run = scene.ball()->animation();
    QCOMPARE(run->state(), QAbstractAnimation::Running);
    QCOMPARE(run->keyValueAt(0).toInt(), 2);
    // The turning point depends on the item's size: 480 - 27 + 2 = 455 in landscape and 449 - 36 +
    // 2 = 415 in portrait.
    QCOMPARE(run->keyValueAt(0.5).toInt(), ball.width() - ball.height() + 2);
    QCOMPARE(run->keyValueAt(1).toInt(), 2);

    // Items stack top to bottom; the ball may touch the block's last row,
    // which the block leaves empty below its bottom line.
    QVERIFY(band <= info.top());
    // QRect::bottom() is the last row inside. In landscape that is 137 + 449 - 1 = 585, also the
    // ball's first row, so equality is allowed here; the next check keeps the block's bottom line,
    // at 137 + 422 = 559, clear of the ball.
    QVERIFY(info.bottom() <= ball.top());
    QVERIFY(info.top() + int(info.height() * 0.94f) < ball.top());
    QVERIFY(ball.bottom() < text.top());
    // In landscape the caption begins at 832 - 32 = 800, and the waiting text ends at row 653.
    QVERIFY(text.bottom() < qr.top() - int(qr.height() * 0.25)); // room for the scan caption
}

void tst_QVWaitingScene::addressLine_data()
{
    QTest::addColumn<QList<QHostAddress>>("interfaces");
    QTest::addColumn<QString>("line");

    // With nothing to show, the line keeps its label and ends after it.
    QTest::newRow("none") << QList<QHostAddress>() << "IP : ";
    QTest::newRow("loopback only") << addresses({ "127.0.0.1", "::1" }) << "IP : ";
    QTest::newRow("one") << addresses({ "192.168.1.20" }) << "IP : 192.168.1.20";
    // Dropping loopback and IPv6 leaves three candidates; the first two in list order are shown
    // and the third is left out.
    QTest::newRow("three with loopback and IPv6")
        << addresses({ "127.0.0.1", "fe80::1", "10.0.0.5", "::1", "192.168.1.20", "172.16.0.9" })
        << "IP : 10.0.0.5  |  192.168.1.20";
    // The address kept here is outside the private ranges of RFC 1918, so the expected choice is
    // wider than those ranges.
    QTest::newRow("public dropped, text prefix kept") << addresses({ "8.8.8.8", "100.64.1.2" })
                                                      << "IP : 100.64.1.2";
}

void tst_QVWaitingScene::addressLine()
{
    QFETCH(QList<QHostAddress>, interfaces);
    QFETCH(QString, line);

    QVWaitingScene scene(800, 600);
    int asked = 0;
    // Set after the scene is built, so that nothing the constructor does can add to the count. The
    // lambda works on locals by reference and is valid only while this test runs.
    QVWaitingScene::setAddressSource([&] {
        ++asked;
        return interfaces;
    });
    scene.slotReflushIp();
    // One refresh asks the source exactly once.
    QCOMPARE(asked, 1);
    QCOMPARE(scene.infoBlock()->ipLine(), line);

    // Each online check reads the interfaces again.
    QVWaitingScene::setAddressSource([] { return addresses({ "192.168.50.1" }); });
    // A list remembered from the first call would still give the old line here.
    scene.slotReflushIp();
    QCOMPARE(scene.infoBlock()->ipLine(), QStringLiteral("IP : 192.168.50.1"));
}

void tst_QVWaitingScene::resolutionAtRatioOne()
{
    QVWaitingScene scene(800, 600);
    // After a resize the line shows the page's own size in place of the one from the device
    // record; at a ratio of one no scaling comes in.
    scene.resize(1440, 900);
    QCOMPARE(scene.infoBlock()->resolutionLine(), QStringLiteral("Resolution : 1440x900"));
}

void tst_QVWaitingScene::arrowKeysMoveTheFocus_data()
{
    QTest::addColumn<int>("key");
    // Tells which signal the second key press has to raise: false for signalPreWidgetFocus, true
    // for signalNextWidgetFocus.
    QTest::addColumn<bool>("next");

    QTest::newRow("Left") << int(Qt::Key_Left) << false;
    QTest::newRow("Up") << int(Qt::Key_Up) << false;
    QTest::newRow("Right") << int(Qt::Key_Right) << true;
    QTest::newRow("Down") << int(Qt::Key_Down) << true;
}

void tst_QVWaitingScene::arrowKeysMoveTheFocus()
{
    QFETCH(int, key);
    QFETCH(bool, next);

    QVWaitingScene scene(1920, 1080);
    activate(scene);
    QSignalSpy pre(&scene, &QVWaitingScene::signalPreWidgetFocus);
    QSignalSpy nextSpy(&scene, &QVWaitingScene::signalNextWidgetFocus);
    ControlSettingBtn *allowFound = scene.infoBlock()->allowFoundBtn();

    QKeyEvent first(QEvent::KeyRelease, key, Qt::NoModifier);
    // The first arrow only brings the focus onto the switch, whichever way it points, and no
    // signal asks to leave the page.
    scene.myKeyReleaseEvent(&first);
    QCOMPARE(scene.keyFocusItem(), static_cast<QGraphicsItem *>(allowFound));
    QVERIFY(allowFound->hasFocus());
    QCOMPARE(pre.count() + nextSpy.count(), 0);

    QKeyEvent second(QEvent::KeyRelease, key, Qt::NoModifier);
    // With the switch already chosen, the next arrow clears the focus and leaves the page; now the
    // direction decides which signal is raised.
    scene.myKeyReleaseEvent(&second);
    QVERIFY(!scene.keyFocusItem());
    QVERIFY(!allowFound->hasFocus());
    QSignalSpy &fired = next ? nextSpy : pre;
    // The sum shows that one signal was raised in total, the next check that it was the right one.
    QCOMPARE(pre.count() + nextSpy.count(), 1);
    QCOMPARE(fired.count(), 1);
    // The same event travels on, so the next part acts on it at once.
    QCOMPARE(fired.at(0).at(0).value<QKeyEvent *>(), &second);
}

void tst_QVWaitingScene::returnTogglesOnlyWithFocus()
{
    QVWaitingScene scene(1920, 1080);
    activate(scene);
    QSignalSpy changed(&scene, &QVWaitingScene::allowFoundStatuechanged);
    ControlSettingBtn *allowFound = scene.infoBlock()->allowFoundBtn();
    // Later checks compare with this starting value, so counts left by earlier tests do not
    // matter.
    const int counted = waitingtest::behaviourCount(Behavior_WaitingAllowFound);

    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    // Nothing has the focus yet, so Return has to leave the switch, the signal and the counter
    // alone.
    scene.myKeyReleaseEvent(&enter);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!allowFound->isChecked());
    QCOMPARE(waitingtest::behaviourCount(Behavior_WaitingAllowFound), counted);

    // Used only to put the focus on the switch; as a first key, another arrow would do the same.
    QKeyEvent left(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    scene.myKeyReleaseEvent(&left);
    scene.myKeyReleaseEvent(&enter);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QVERIFY(allowFound->isChecked());
    QCOMPARE(waitingtest::behaviourCount(Behavior_WaitingAllowFound), counted + 1);

    // The keypad's Enter does the same, once the knob has slid home.
    QTRY_COMPARE(allowFound->findChild<QPropertyAnimation *>()->state(), QAbstractAnimation::Stopped);
    QKeyEvent keypad(QEvent::KeyRelease, Qt::Key_Enter, Qt::KeypadModifier);
    scene.myKeyReleaseEvent(&keypad);
    QCOMPARE(changed.count(), 2);
    // The second toggle switches back off, and the signal carries the new state.
    QCOMPARE(changed.at(1).at(0).toBool(), false);
    QCOMPARE(waitingtest::behaviourCount(Behavior_WaitingAllowFound), counted + 2);
}

void tst_QVWaitingScene::otherKeysAreIgnored()
{
    QVWaitingScene scene(1920, 1080);
    activate(scene);
    QSignalSpy pre(&scene, &QVWaitingScene::signalPreWidgetFocus);
    QSignalSpy next(&scene, &QVWaitingScene::signalNextWidgetFocus);
    // Tab is among them: it neither selects the switch nor leaves the page, since that is left to
    // the arrows.
    for (int key : { int(Qt::Key_Escape), int(Qt::Key_Space), int(Qt::Key_A), int(Qt::Key_Tab) }) {
        QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
        scene.myKeyReleaseEvent(&event);
    }
    QVERIFY(!scene.keyFocusItem());
    QCOMPARE(pre.count() + next.count(), 0);
}

void tst_QVWaitingScene::clickOnTheSwitchRow_data()
{
    QTest::addColumn<double>("x"); // in the row, 960 x 80 at 1920 x 1080
    QTest::addColumn<bool>("toggles");

    // The track runs from W - 20 - H to W - 20; the click band from W - 2.5 H - 20.
    QTest::newRow("on the knob's track") << 900.0 << true;
    // With W = 960 and H = 80 the click band begins at 960 - 200 - 20 = 740. That end itself is
    // outside, so 741 toggles and 740 does not. The track runs from 860 to 940: 900 is its middle
    // and 945 lies past it.
    QTest::newRow("just inside the band's left end") << 741.0 << true;
    QTest::newRow("on the band's left end") << 740.0 << false;
    QTest::newRow("on the title, left of the track") << 100.0 << false;
    QTest::newRow("right of the track") << 945.0 << false;
}

void tst_QVWaitingScene::clickOnTheSwitchRow()
{
    QFETCH(double, x);
    QFETCH(bool, toggles);

    QVWaitingScene scene(1920, 1080);
    QSignalSpy changed(&scene, &QVWaitingScene::allowFoundStatuechanged);
    const ControlSettingBtn *allowFound = scene.infoBlock()->allowFoundBtn();
    // The x values in the rows hold for this size only, so a changed layout fails here and not in
    // a puzzling click result.
    QCOMPARE(allowFound->boundingRect().size(), QSizeF(960, 80));
    const int counted = waitingtest::behaviourCount(Behavior_WaitingAllowFound);

    // 40 is half the row's height, so x alone decides whether the click toggles. The scene is not
    // activated, because a click needs no key focus.
    const QPointF at = allowFound->mapToScene(QPointF(x, 40));
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMousePress, at);
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMouseRelease, at);
    QCOMPARE(changed.count(), toggles ? 1 : 0);
    QCOMPARE(allowFound->isChecked(), toggles);
    QCOMPARE(waitingtest::behaviourCount(Behavior_WaitingAllowFound), counted + (toggles ? 1 : 0));
}

void tst_QVWaitingScene::mousePressTakesTheFocus()
{
    QVWaitingScene scene(1920, 1080);
    activate(scene);
    QSignalSpy changed(&scene, &QVWaitingScene::allowFoundStatuechanged);
    QSignalSpy pre(&scene, &QVWaitingScene::signalPreWidgetFocus);
    ControlSettingBtn *allowFound = scene.infoBlock()->allowFoundBtn();

    QKeyEvent left(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    scene.myKeyReleaseEvent(&left);
    QVERIFY(allowFound->hasFocus());

    // A press on the row's title takes the key focus away from the switch ...
    const QPointF title = allowFound->mapToScene(QPointF(100, 40));
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMousePress, title);
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMouseRelease, title);
    QVERIFY(!allowFound->hasFocus());
    // Two things are tracked apart: Qt's own focus, which the press has taken away, and the
    // scene's keyFocusItem(), which still names the switch. Return goes by the first, arrows by
    // the second.
    QCOMPARE(scene.keyFocusItem(), static_cast<QGraphicsItem *>(allowFound));

    // ... so Return does nothing, and the next arrow leaves the page.
    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    scene.myKeyReleaseEvent(&enter);
    QCOMPARE(changed.count(), 0);
    // Because keyFocusItem() is still set, this arrow counts as the second one: it raises the
    // signal instead of giving the focus back to the switch.
    scene.myKeyReleaseEvent(&left);
    QCOMPARE(pre.count(), 1);
    QVERIFY(!scene.keyFocusItem());
}

void tst_QVWaitingScene::settingFromTheMainWindow()
{
    QVWaitingScene scene(1920, 1080);
    QSignalSpy changed(&scene, &QVWaitingScene::allowFoundStatuechanged);
    scene.updateAllowBtnStatue(true);
    QVERIFY(scene.infoBlock()->allowFoundBtn()->isChecked());
    // A state set from outside is not announced, so the main window does not get its own change
    // back as if the user had made it.
    QCOMPARE(changed.count(), 0);

    scene.setDeviceName(QStringLiteral("Living room"));
    QCOMPARE(scene.infoBlock()->infoName(), QStringLiteral("Living room"));

    // A block built while the device is discoverable starts switched on.
    AppGlobalData::d()->setFoundout(true);
    // The flag is read while the scene is built, so it has to be set before; cleanup() clears it
    // again.
    QVWaitingScene discoverable(1920, 1080);
    QVERIFY(discoverable.infoBlock()->allowFoundBtn()->isChecked());
}

void tst_QVWaitingScene::translatedTexts()
{
    QTranslator chinese;
    QVERIFY(chinese.load(QStringLiteral(QUORVEL_WAITING_QM)));
    QVWaitingScene scene(1920, 1080);
    // Installed only after the scene was built with its English texts, so the Chinese ones below
    // can only come from retranslateUi().
    QCoreApplication::installTranslator(&chinese);
    scene.retranslateUi();
    // Items keep the text they were given, so taking the translator away changes nothing until the
    // next retranslateUi(). Doing it before the checks means that a failing one cannot leave it
    // installed.
    QCoreApplication::removeTranslator(&chinese);

    QCOMPARE(scene.waitingText()->getInfo(), QStringLiteral("等待投屏中..."));
    QCOMPARE(scene.qrBanner()->bottomText(), QStringLiteral("下载地址：cn.quorvel.example"));
    QCOMPARE(scene.qrBanner()->scanText(), QStringLiteral("扫码下载"));
    QCOMPARE(scene.infoBlock()->ipLine().left(3), QStringLiteral("IP："));
    QVERIFY(scene.infoBlock()->resolutionLine().startsWith(QStringLiteral("分辨率：")));
    QCOMPARE(scene.infoBlock()->allowFoundBtn()->getTitleText(), QStringLiteral("可长期被投屏"));

    // No translator is installed any more, so this call brings the source texts back.
    scene.retranslateUi();
    QCOMPARE(scene.waitingText()->getInfo(), QStringLiteral("Waiting to be projected..."));
    QCOMPARE(scene.infoBlock()->allowFoundBtn()->getTitleText(), QStringLiteral("Can be long time projected"));
}

// While another program holds a port we receive on, the page says so where
// it says it waits, in the chosen language, until the ports are ours again.
void tst_QVWaitingScene::cannotReceive()
{
    QVWaitingScene scene(1920, 1080);
    // Takes effect at once, with no resize or retranslation needed.
    scene.setCanReceive(false);
    QCOMPARE(scene.waitingText()->getInfo(), QStringLiteral("Cannot receive: ports in use"));
    QTranslator chinese;
    QVERIFY(chinese.load(QStringLiteral(QUORVEL_WAITING_QM)));
    QCoreApplication::installTranslator(&chinese);
    // The scene has to remember that it cannot receive: a language change picks the translation of
    // the warning, not of the usual waiting text.
    scene.retranslateUi();
    QCOMPARE(scene.waitingText()->getInfo(), QStringLiteral("无法接收：端口被占用"));
    // The text is looked up at the moment of the call, so it comes out in Chinese while the
    // translator is installed.
    scene.setCanReceive(true);
    QCOMPARE(scene.waitingText()->getInfo(), QStringLiteral("等待投屏中..."));
    // From here the steps run in reverse: the Chinese text stays until retranslateUi() looks it up
    // again.
    QCoreApplication::removeTranslator(&chinese);
    scene.retranslateUi();
    QCOMPARE(scene.waitingText()->getInfo(), QStringLiteral("Waiting to be projected..."));
}

void tst_QVWaitingScene::textsKeepEveryGlyph_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("canReceive");
    const QSize sizes[] = { { 1024, 768 },  { 1280, 1024 }, { 1366, 768 },  { 1440, 900 },
                            { 1680, 1050 }, { 1920, 1080 }, { 1920, 1200 }, { 2560, 1440 } };
    // As long a name as the name field takes, and in capitals, which are wider.
    const QString name = QStringLiteral("Meeting Room Big Screen East 7");
    // Eight sizes with three rows each make 24 runs. The name is 30 characters long; the third row
    // of a size swaps the waiting text for the warning.
    for (const QSize &size : sizes) {
        QTest::addRow("%dx%d", size.width(), size.height()) << size << name << true;
        QTest::addRow("%dx%d capitals", size.width(), size.height()) << size << name.toUpper() << true;
        QTest::addRow("%dx%d cannot receive", size.width(), size.height()) << size << name << false;
    }
}

void tst_QVWaitingScene::textsKeepEveryGlyph()
{
    QFETCH(QSize, screen);
    QFETCH(QString, name);
    QFETCH(bool, canReceive);
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    // The UI data is a single shared instance, so it is set to the tested screen before the scene
    // is built.
    ui->initUIDataModule(screen.width(), screen.height());
    // Runs however the test ends, also when a check returns early, so later tests find the 1920 by
    // 1080 scale again. The scene is declared after it and is therefore destroyed before the scale
    // changes back.
    const auto restore = qScopeGuard([ui] { ui->initUIDataModule(1920, 1080); });
    // Two addresses with nearly the greatest number of digits make the address line about as long
    // as it gets.
    QVWaitingScene::setAddressSource([] { return addresses({ "192.168.100.100", "172.16.100.100" }); });
    QVWaitingScene scene(screen.width() - 2, screen.height() - 2);
    scene.resize(screen.width(), screen.height());
    scene.slotReflushIp();
    scene.setDeviceName(name);
    scene.setCanReceive(canReceive);

    textcheck::TextRecorder recorder(screen);
    textcheck::paintScene(scene, recorder);
    QStringList drawn;
    for (const textcheck::TextRun &run : recorder.runs())
        drawn << run.text;
    // The whole name is drawn (not elided), and no glyph of any text is cut.
    QVERIFY2(drawn.contains(name), qPrintable(drawn.join(QLatin1String(" | "))));
    QVERIFY(drawn.contains(scene.waitingText()->getInfo()));
    // QFAIL returns from the test, so the first text that lost a glyph is the one reported.
    for (const textcheck::TextRun &run : recorder.losses())
        QFAIL(qPrintable(textcheck::describe(run)));
}

// The scene's fonts and pictures need the application object that this macro creates before the
// test object.
QTEST_MAIN(tst_QVWaitingScene)
#include "tst_qvwaitingscene.moc"
