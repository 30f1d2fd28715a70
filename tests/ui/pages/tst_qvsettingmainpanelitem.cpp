/*
 * Builds the settings main page in a hosted scene and checks its rows, geometry, signals and
 * keyboard walk from outside, through the page's accessors, signal spies and synthetic keys. The
 * page takes its start values from two process-wide singletons, AppGlobalData and QVUIDataManager,
 * so a test that wants other values writes them before it constructs its Hosted. init() puts those
 * singletons back to a known state ahead of each test, and each test then owns a fresh page. The
 * expected positions are plain pixel numbers that follow from one another, so a changed row height
 * or spacer shifts several of them together.
 */
#include "pagestestsupport.h"

#include "ui/pages/qvsettinglabelitem.h"
#include "ui/pages/qvsettingmainpanelitem.h"
#include "ui/pages/qvsettingradioitem2.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvclickbtnitem.h"
#include "ui/toolkit/qvline.h"
#include "ui/toolkit/qvscenelineedit.h"

#include <QGraphicsView>
#include <QSignalSpy>

using Hosted = pagestest::Hosted<QVSettingMainPanelItem>;

class tst_QVSettingMainPanelItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs once after the last test. Releasing the manager any earlier would pull it from under
    // init(), which writes to it before each test.
    void cleanupTestCase() { QVUIDataManager::Release(); }
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the settings another row left behind.
    void init();
    void rowsAndStartValues();
    void languageValue_data();
    void languageValue();
    void layout();
    void narrowPage();
    void rowSignals();
    void deviceName_data();
    void deviceName();
    void deviceNameInputBlocked();
    void setSettingUI();
    void updateState_data();
    void updateState();
    void radioPairs();
    void keyWalk();
    void keyScroll();
    void enterActs();
    void retranslateKeepsValues();

private:
    // Points at the static in initTestCase(). The class does not own it and must not delete it.
    pagestest::Environment *m_env = nullptr;
};

void tst_QVSettingMainPanelItem::initTestCase()
{
    // Static, so that it is built on first use, after QTEST_MAIN has created the application, and
    // stays alive past the last test. A plain local would be gone before the first test ran.
    static pagestest::Environment env;
    m_env = &env;
}

void tst_QVSettingMainPanelItem::init()
{
    // The singletons outlive each Hosted, so whatever a test changes would otherwise leak into the
    // next one. Tests rely on these exact values: rowSignals() expects the first click on the
    // found switch to give true because it starts at false here.
    AppGlobalData *data = AppGlobalData::d();
    data->getLocalDevice()->name = QStringLiteral("testhost");
    data->setFoundout(false);
    data->setAppleAirplay(true);
    data->setOperate(false);
    data->setAutoRun(true);
    data->setStartMini(false);
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    // -1 is the value for which the language row reads "Auto", see languageValue_data().
    ui->languageType = -1;
    ui->showHelpTipBar = true;
    ui->beSender = true;
    ui->projectionMode = 0;
}

void tst_QVSettingMainPanelItem::rowsAndStartValues()
{
    // Both values are the opposite of what init() set and are written before the page exists, so
    // the checks below show that the page reads the settings while it is being built.
    AppGlobalData::d()->setFoundout(true);
    QVUIDataManager::GetInstance()->showHelpTipBar = false;
    Hosted h;
    QVSettingMainPanelItem *page = h.page;

    QCOMPARE(page->deviceItem()->btnMode(), int(ControlSettingBtn::Mode_LineEdit));
    QCOMPARE(page->deviceItem()->lineEdit()->text(), QStringLiteral("testhost"));
    QCOMPARE(page->deviceItem()->getTitleText(), QStringLiteral("Device name"));
    QCOMPARE(page->allowFoundItem()->getTitleText(), QStringLiteral("Can be long time projected"));
    QVERIFY(page->allowFoundItem()->isChecked());
    QVERIFY(!page->helpInfoShowedItem()->isChecked());
    QCOMPARE(page->aboutItem()->getStatueText(), QStringLiteral(">"));
    QCOMPARE(page->updateItem()->getStatueText(), QStringLiteral("The latest version"));
    // The update row is hidden yet already carries its text, which is why updateState() can test
    // it without showing it.
    QVERIFY(!page->updateItem()->isVisible());
    // The hidden switches follow the settings all the same.
    QVERIFY(page->settingState(Func_Airplay));
    // init() switched airplay and autorun on and operate and start-mini off, so the four
    // expectations are mixed and a page that gave one fixed answer would fail.
    QVERIFY(!page->settingState(Func_AllowControl));
    QVERIFY(page->settingState(Func_Boot));
    QVERIFY(!page->settingState(Func_Min));

    // The order of the keyboard walk, top to bottom. The hidden update row and the hidden radio
    // buttons are left out, so the keys cannot land on something the user does not see; keyWalk()
    // follows this same list.
    const QList<QGraphicsItem *> walk = { page->deviceItem(),   page->allowFoundItem(), page->helpInfoShowedItem(),
                                          page->languageItem(), page->aboutItem(),      page->exitItem() };
    QCOMPARE(page->focusItems(), walk);
    for (QGraphicsItem *radio : QList<QGraphicsItem *>{ page->beSenderItem(), page->beReceiverItem(),
                                                        page->priorityMirrorItem(), page->priorityPhotoItem() })
        QVERIFY(!radio->isVisible());
    // Hidden lines stay in the list, so the total and the visible count are checked apart: 14
    // exist, 9 show and 5 belong to the hidden state.
    int shownLines = 0;
    for (QVLine *line : page->lines())
        shownLines += line->isVisible() ? 1 : 0;
    QCOMPARE(page->lines().size(), 14);
    QCOMPARE(shownLines, 9);
}

void tst_QVSettingMainPanelItem::languageValue_data()
{
    QTest::addColumn<int>("languageType");
    QTest::addColumn<QString>("value");
    QTest::newRow("system") << -1 << QStringLiteral("Auto");
    QTest::newRow("simplified") << 0 << QStringLiteral("中文");
    QTest::newRow("traditional") << 1 << QStringLiteral("繁體中文");
    QTest::newRow("english") << 2 << QStringLiteral("English");
}

void tst_QVSettingMainPanelItem::languageValue()
{
    QFETCH(int, languageType);
    QFETCH(QString, value);
    // Must come before Hosted, since the page turns the number into text when it is built.
    QVUIDataManager::GetInstance()->languageType = languageType;
    Hosted h;
    QCOMPARE(h.page->languageItem()->btnMode(), int(ControlSettingBtn::Mode_Status));
    QCOMPARE(h.page->languageItem()->getStatueText(), value);
    // A choice on the language page shows that page's title.
    h.page->setLanguageItemText(QStringLiteral("简体中文"));
    // The row takes the given text as it stands. It need not be one of the four start values: 0
    // starts as "中文", while the text set here is "简体中文".
    QCOMPARE(h.page->languageItem()->getStatueText(), QStringLiteral("简体中文"));
}

void tst_QVSettingMainPanelItem::layout()
{
    Hosted h;
    QVSettingMainPanelItem *page = h.page;
    // Positions hold only after this call, so it comes before any coordinate is read.
    page->reLayoutItems();
    // Rows 900 x 60 centred at x 510, spacers 30 high between them.
    QCOMPARE(pagestest::at(page->deviceItem()), QPoint(510, 30));
    QCOMPARE(pagestest::at(page->allowFoundItem()), QPoint(510, 120));
    QCOMPARE(pagestest::at(page->helpInfoShowedItem()), QPoint(510, 210));
    QCOMPARE(pagestest::at(page->languageItem()), QPoint(510, 300));
    QCOMPARE(pagestest::at(page->aboutItem()), QPoint(510, 370));
    // Exit 220 x 52, centred, 30 below the about row's band.
    QCOMPARE(page->exitItem()->boundingRect(), QRectF(0, 0, 220, 52));
    // x is (1920 - 220) / 2 = 850. The button ends at 462 + 52 = 514, and the page height of 664
    // leaves 150 below it.
    QCOMPARE(pagestest::at(page->exitItem()), QPoint(850, 462));
    QCOMPARE(page->boundingRect().height(), 664.0);
    QCOMPARE(page->deviceItem()->font().pixelSize(), 15);

    const QList<QVLine *> lines = page->lines();
    // Tops of the first nine lines, the ones that show. Each lies 3 from a row's edge, inside or
    // outside it: the device row spans 30 to 90 and has lines at 33 and 93, the next row starts at
    // 120 and has one at 117.
    const int ys[] = { 33, 93, 117, 183, 213, 267, 297, 363, 433 };
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(int(lines.at(i)->y()), ys[i]);
        QCOMPARE(int(lines.at(i)->x()), i == 7 ? 530 : 510);
        QCOMPARE(int(lines.at(i)->boundingRect().width()), i == 7 ? 880 : 900);
    }
}

void tst_QVSettingMainPanelItem::narrowPage()
{
    // At this width 80% is 640, below the 900 that layout() finds at 1920, where 80% would be
    // 1536. The two tests together pin both sides of that limit.
    Hosted h(800, 1000);
    h.page->reLayoutItems();
    // 80% of the page; the exit button keeps its size and stays centred.
    QCOMPARE(h.page->deviceItem()->boundingRect().width(), 640.0);
    QCOMPARE(h.page->aboutItem()->boundingRect().width(), 640.0);
    QCOMPARE(int(h.page->deviceItem()->x()), 80);
    QCOMPARE(h.page->exitItem()->boundingRect().width(), 220.0);
    // (800 - 220) / 2 = 290, worked out from the button's own width and not from the 640 wide
    // rows.
    QCOMPARE(int(h.page->exitItem()->x()), 290);
    QCOMPARE(int(h.page->lines().at(0)->boundingRect().width()), 640);
}

void tst_QVSettingMainPanelItem::rowSignals()
{
    Hosted h;
    QVSettingMainPanelItem *page = h.page;
    QSignalSpy found(page, &QVSettingMainPanelItem::signalAllowFoundStatueChanged);
    QSignalSpy language(page, &QVSettingMainPanelItem::signalLanguageStatueChanged);
    QSignalSpy about(page, &QVSettingMainPanelItem::signalAboutStatueChanged);
    QSignalSpy update(page, &QVSettingMainPanelItem::signalUpdateChecked);
    QSignalSpy exit(page, &QVSettingMainPanelItem::signalExitClicked);

    // init() left the setting off, so this click turns the switch on and the signal must carry the
    // new state, true, not the old one.
    page->allowFoundItem()->btnClicked();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().first().toBool(), true);
    page->languageItem()->btnClicked();
    page->aboutItem()->btnClicked();
    page->updateItem()->btnClicked();
    emit page->exitItem()->clicked();
    QCOMPARE(language.size(), 1);
    QCOMPARE(about.size(), 1);
    QCOMPARE(update.size(), 1);
    // The signal hands over the row itself, so the receiver can show progress or a result on it.
    // The spy stores it as a QVariant, hence the typed value() call.
    QCOMPARE(update.first().first().value<ControlSettingBtn *>(), page->updateItem());
    QCOMPARE(exit.size(), 1);

    // The help-information switch is the page's own: it sets the tip flag.
    page->helpInfoShowedItem()->btnClicked();
    QCOMPARE(QVUIDataManager::GetInstance()->showHelpTipBar, false);
    // Puts the switch to a known off position, so that the second click is sure to go from off to
    // on and the flag has to come back as true.
    page->helpInfoShowedItem()->setChecked(false);
    page->helpInfoShowedItem()->btnClicked();
    QCOMPARE(QVUIDataManager::GetInstance()->showHelpTipBar, true);
}

void tst_QVSettingMainPanelItem::deviceName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");  // empty: nothing sent
    QTest::addColumn<QString>("shown");
    QTest::newRow("new name") << "Desk" << "Desk" << "Desk";
    QTest::newRow("spaces trimmed") << "  Desk  " << "Desk" << "Desk";
    // "testhost" is the name init() gave the local device, so typing it again counts as no change.
    QTest::newRow("unchanged") << "testhost" << QString() << "testhost";
    QTest::newRow("empty restores") << "" << QString() << "testhost";
    QTest::newRow("blank restores") << "   " << QString() << "testhost";
}

void tst_QVSettingMainPanelItem::deviceName()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    Hosted h;
    QSignalSpy changed(h.page, &QVSettingMainPanelItem::signalDeviceNameChanged);
    QVSceneLineEdit *edit = h.page->deviceItem()->lineEdit();
    edit->setText(typed);
    // Finishing the edit is what makes the page act: it trims the text, compares it with the
    // current name, then either reports it or puts the old name back. "  Desk  " becomes "Desk",
    // is sent once and is written back trimmed; "   " trims to nothing and the field returns to
    // "testhost".
    emit edit->editingFinished(); // the field lost the keyboard
    QCOMPARE(changed.size(), sent.isEmpty() ? 0 : 1);
    if (!sent.isEmpty())
        QCOMPARE(changed.first().first().toString(), sent);
    QCOMPARE(edit->text(), shown);
    // Losing the keyboard again without typing sends nothing more.
    emit edit->editingFinished();
    // The name just sent has to count as the current one from then on. If the page still compared
    // with "testhost", this second finish would send "Desk" again.
    QCOMPARE(changed.size(), sent.isEmpty() ? 0 : 1);
}

void tst_QVSettingMainPanelItem::deviceNameInputBlocked()
{
    // The field in a real view: Enter on the row puts the keyboard into it,
    // blocking the input takes it away and reports the edit so far.
    Hosted h;
    // Declared after h, so it is destroyed first and never outlives the scene it shows.
    QGraphicsView view(&h.scene);
    view.show();
    // An item in a scene gets real keyboard focus only while a view's window is active; without
    // this wait the focus check below could fail by timing alone.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QSignalSpy changed(h.page, &QVSettingMainPanelItem::signalDeviceNameChanged);
    h.page->setDeviceItemDisableInput(false);
    // Nothing is focused yet, so one Down reaches the first row, the device name, and Return then
    // opens its field.
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Return);
    QVSceneLineEdit *edit = h.page->deviceItem()->lineEdit();
    QTRY_VERIFY(edit->hasFocus());
    edit->setText(QStringLiteral("Meeting room"));
    h.page->setDeviceItemDisableInput(true);
    QVERIFY(h.page->isDeviceItemInputDisabled());
    QVERIFY(!edit->isEnabled());
    // Exactly one report: blocking the input must finish the edit like any loss of the keyboard,
    // without sending the name twice or dropping it.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toString(), QStringLiteral("Meeting room"));
}

void tst_QVSettingMainPanelItem::setSettingUI()
{
    Hosted h;
    // Counts through the codes as plain integers, so the switch codes have to stay contiguous from
    // Func_AllowFound to Func_Min. A code without a switch placed between them would read back
    // false and fail here.
    for (int code = Func_AllowFound; code <= Func_Min; ++code) {
        h.page->setSettingUI(Func_Type(code), true);
        QVERIFY(h.page->settingState(Func_Type(code)));
        h.page->setSettingUI(Func_Type(code), false);
        QVERIFY(!h.page->settingState(Func_Type(code)));
    }
    // Codes past the switches change no row.
    h.page->setSettingUI(Func_Language, true);
    h.page->setSettingUI(Func_Exit, true);
    QVERIFY(!h.page->languageItem()->isChecked());
    QVERIFY(!h.page->aboutItem()->isChecked());
    // Asking for a code that has no switch answers false, even after setSettingUI() was told true
    // for it.
    QVERIFY(!h.page->settingState(Func_Language));
}

void tst_QVSettingMainPanelItem::updateState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("redPoint");
    QTest::addColumn<QString>("value");
    QTest::newRow("latest") << 0 << false << "The latest version";
    QTest::newRow("needed") << 1 << true << "Need To update";
    QTest::newRow("needed, checked") << 2 << true << "Need To update";
    // Numbers outside 0 to 2 leave the row with its start text and without a red dot.
    QTest::newRow("unknown") << 3 << false << "The latest version";
    QTest::newRow("negative") << -1 << false << "The latest version";
}

void tst_QVSettingMainPanelItem::updateState()
{
    QFETCH(int, state);
    QFETCH(bool, redPoint);
    QFETCH(QString, value);
    Hosted h;
    ControlSettingBtn *row = h.page->updateItem();
    // Switched on first, so that the test can tell the states that end the checking display from
    // those that leave it alone.
    row->showChecking(true);
    h.page->setUpdateItemState(state);
    QCOMPARE(row->getShowRedPoint(), redPoint);
    QCOMPARE(row->getStatueText(), value);
    // States 0 and 2 end the checking display. State 1 sets the dot and the text but lets it run
    // on, and unknown numbers do not touch it.
    QCOMPARE(row->getShowChecking(), state == 1 || state == 3 || state == -1);
    // Retranslation sets the value back while the dot stays.
    h.page->retranslateUi();
    QCOMPARE(row->getStatueText(), QStringLiteral("The latest version"));
    QCOMPARE(row->getShowRedPoint(), redPoint);
}

void tst_QVSettingMainPanelItem::radioPairs()
{
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    // The opposite of init(), set before the page is built, so each pair has to start on its
    // second button.
    ui->beSender = false;
    ui->projectionMode = 1;
    Hosted h;
    QVSettingMainPanelItem *page = h.page;
    QVERIFY(page->beReceiverItem()->isChecked());
    QVERIFY(!page->beSenderItem()->isChecked());
    QVERIFY(page->priorityPhotoItem()->isChecked());
    QVERIFY(!page->priorityMirrorItem()->isChecked());

    // Stands for a user's click: the button changes its own state first, then reports it.
    // Unchecking the partner and storing the choice is left to the page, which the next lines
    // check.
    page->beSenderItem()->setChecked(true);
    emit page->beSenderItem()->clicked(true);
    QCOMPARE(ui->beSender, true);
    QVERIFY(!page->beReceiverItem()->isChecked());
    page->priorityMirrorItem()->setChecked(true);
    emit page->priorityMirrorItem()->clicked(true);
    QCOMPARE(ui->projectionMode, 0);
    QVERIFY(!page->priorityPhotoItem()->isChecked());
    // A clicked(false) must not store anything. Otherwise mode 1, the photo choice, would come
    // back although the button was not chosen.
    emit page->priorityPhotoItem()->clicked(false); // not a choice
    QCOMPARE(ui->projectionMode, 0);

    // Shown again, the page checks what the settings now name.
    ui->beSender = false;
    // Writing the setting does not notify the page; this call makes it read the settings again.
    page->resetItemState();
    QVERIFY(page->beReceiverItem()->isChecked());
    QVERIFY(!page->beSenderItem()->isChecked());
}

void tst_QVSettingMainPanelItem::keyWalk()
{
    Hosted h;
    h.page->reLayoutItems();
    QSignalSpy pre(h.page, &QVPageItem::signalPreWidgetFocus);
    QSignalSpy next(h.page, &QVPageItem::signalNextWidgetFocus);
    const QList<QGraphicsItem *> walk = h.page->focusItems();
    // The page starts without a focused row, so the first Down gives the first entry and six
    // presses visit the six entries in order.
    for (QGraphicsItem *expected : walk) {
        h.key(Qt::Key_Down);
        QCOMPARE(h.page->focusItem(), expected);
    }
    // Right does the same as Down and Left the same as Up. Stepping off the end clears the focus
    // and emits one signal, so that the owner can move the focus on.
    h.key(Qt::Key_Right); // past Exit: the bottom bar's turn
    QCOMPARE(next.size(), 1);
    QVERIFY(!h.page->focusItem());
    h.key(Qt::Key_Up); // starts again at the last row
    QCOMPARE(h.page->focusItem(), walk.last());
    // Starts at size() - 2 because the Up above already focused the last entry.
    for (int i = walk.size() - 2; i >= 0; --i) {
        h.key(Qt::Key_Left);
        QCOMPARE(h.page->focusItem(), walk.at(i));
    }
    h.key(Qt::Key_Up); // above the device name: the title bar's turn
    QCOMPARE(pre.size(), 1);
    QVERIFY(!h.page->focusItem());
    // The page remembers which end it was left by: after leaving at the top, Down comes back to
    // the first row.
    h.key(Qt::Key_Down);
    QCOMPARE(h.page->focusItem(), walk.first());
}

void tst_QVSettingMainPanelItem::keyScroll()
{
    // In a 500 px scene the lower rows would sit in the bottom 200 px.
    Hosted h(1920, 500);
    h.page->reLayoutItems();
    for (int i = 0; i < 6; ++i)
        h.key(Qt::Key_Down);
    QCOMPARE(h.page->focusItem(), static_cast<QGraphicsItem *>(h.page->exitItem()));
    // Exit ends at 514: the page rises until that is 200 above the foot.
    QCOMPARE(h.page->y(), -214.0);
    for (int i = 0; i < 5; ++i)
        h.key(Qt::Key_Up);
    QCOMPARE(h.page->focusItem(), static_cast<QGraphicsItem *>(h.page->deviceItem()));
    // Going back up aligns the row's own top, 30, with the scene's top, so the page stops at -30
    // and does not return to 0.
    QCOMPARE(h.page->y(), -30.0); // the device row at the scene's top
}

void tst_QVSettingMainPanelItem::enterActs()
{
    Hosted h;
    QVSettingMainPanelItem *page = h.page;
    QSignalSpy found(page, &QVSettingMainPanelItem::signalAllowFoundStatueChanged);
    QSignalSpy about(page, &QVSettingMainPanelItem::signalAboutStatueChanged);
    QSignalSpy exit(page, &QVSettingMainPanelItem::signalExitClicked);
    h.key(Qt::Key_Return); // no row focused: nothing
    QCOMPARE(found.size() + about.size() + exit.size(), 0);

    h.key(Qt::Key_Down);
    h.key(Qt::Key_Down);
    // Enter and Return are separate key codes, the keypad and the main key. The test uses both, as
    // a row must react to either.
    h.key(Qt::Key_Enter);
    QCOMPARE(found.size(), 1);
    QVERIFY(page->allowFoundItem()->isChecked());
    // Three steps from the found switch: help information, language, about.
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Return);
    QCOMPARE(about.size(), 1);
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Return);
    QCOMPARE(exit.size(), 1);
}

void tst_QVSettingMainPanelItem::retranslateKeepsValues()
{
    Hosted h;
    h.page->setLanguageItemText(QStringLiteral("English"));
    h.page->deviceItem()->lineEdit()->setText(QStringLiteral("Desk"));
    // Emptied on purpose. If the title kept its text, the check below would pass even when
    // retranslateUi() did nothing.
    h.page->deviceItem()->setTitleText(QString());
    h.page->retranslateUi();
    QCOMPARE(h.page->deviceItem()->getTitleText(), QStringLiteral("Device name"));
    QCOMPARE(h.page->languageItem()->getStatueText(), QStringLiteral("English"));
    QCOMPARE(h.page->aboutItem()->getStatueText(), QStringLiteral(">"));
    // Text being typed belongs to the user, so a language change must not put the device name back
    // over it.
    QCOMPARE(h.page->deviceItem()->lineEdit()->text(), QStringLiteral("Desk"));
    QCOMPARE(h.page->beSenderItem()->text(), QStringLiteral("Send wireless projection mode"));
}

// Supplies main() and creates the application before the test object, which the scene items need.
// The moc include after it is required because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_QVSettingMainPanelItem)
#include "tst_qvsettingmainpanelitem.moc"
