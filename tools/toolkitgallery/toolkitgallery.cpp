// Renders each toolkit control and dialog to a PNG file, in the states worth
// looking at, with the skin pictures and translations of an application
// directory: toolkitgallery <application dir> <output dir>

#include "tools/gallerysupport/gallerysupport.h"
#include "ui/toolkit/controlbutton.h"
#include "ui/toolkit/controlclickbtn.h"
#include "ui/toolkit/controllabelitem.h"
#include "ui/toolkit/controlmessagebox.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvbackgroundanimationpage.h"
#include "ui/toolkit/qvclickbtnitem.h"
#include "ui/toolkit/qvcontrolexmessagebox.h"
#include "ui/toolkit/qvgraphicsimagebtn.h"
#include "ui/toolkit/qvinfowidget.h"
#include "ui/toolkit/qvline.h"
#include "ui/toolkit/qvpageitem.h"
#include "ui/toolkit/qvquitmessageboxdialog.h"
#include "ui/toolkit/qvscenelineedit.h"
#include "ui/toolkit/qvtoolbutton.h"
#include "ui/toolkit/qvuidatamanager.h"
#include "ui/toolkit/qvunrootmodalmessagebox.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QPropertyAnimation>

namespace {

using gallery::renderWidget;
using gallery::save;
using gallery::skin;

QImage renderScene(QGraphicsScene &scene, const QColor &background)
{
    return gallery::renderScene(scene, background, QPainter::Antialiasing | QPainter::TextAntialiasing);
}

// Puts an item in its hovered state without a mouse or a view, by handing it the enter event
// directly. QGraphicsScene::sendEvent refuses an item that is not in that scene, so addItem must
// come first. No leave event follows, so the state lasts until the scene is rendered.
void hover(QGraphicsScene &scene, QGraphicsItem *item)
{
    QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverEnter);
    scene.sendEvent(item, &event);
}

// A page panel that does nothing with keys: a host for the no-root overlay.
class Panel : public QVPageItem
{
public:
    using QVPageItem::QVPageItem;

protected:
    void doLeft(QKeyEvent *) override {}
    void doRight(QKeyEvent *) override {}
    void doUp(QKeyEvent *) override {}
    void doDown(QKeyEvent *) override {}
    void doEnter(QKeyEvent *) override {}
};

// Stacks one ControlSettingBtn for each row state in a single picture. The row titles are literals
// and stay the same in each language; the suffix keeps the files of the language runs apart.
void settingRows(const QString &suffix)
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    const int w = ui->settingRowWidth;
    const int h = ui->settingRowHeight;
    // Each row takes its height and a gap of 4 px: with rows 60 px high the scene is 7 * 64 = 448
    // px high and the last row starts at 384. A further row needs a larger factor here, or it
    // falls outside the scene rectangle.
    QGraphicsScene scene(0, 0, w, 7 * (h + 4));
    // The scene owns a row once addItem has run and deletes it at the end of this function; the
    // returned pointer is good until then.
    auto row = [&](int index, const QString &title) {
        auto *r = new ControlSettingBtn(w, h, title);
        r->setFont(ui->normalFont);
        r->setBorderColor(QColor(220, 220, 220));
        r->setPos(0, index * (h + 4));
        scene.addItem(r);
        return r;
    };
    row(0, QStringLiteral("Plain row"));
    row(1, QStringLiteral("Switch, off"))->setBtnMode(ControlSettingBtn::Mode_Switch, false);
    row(2, QStringLiteral("Switch, on"))->setBtnMode(ControlSettingBtn::Mode_Switch, true);
    row(3, QStringLiteral("Status"))->setBtnMode(ControlSettingBtn::Mode_Status, QStringLiteral("V 2.1.4"));
    ControlSettingBtn *veiled = row(4, QStringLiteral("Update"));
    veiled->setBtnMode(ControlSettingBtn::Mode_Status, QStringLiteral("New version"));
    veiled->showRedPoint(true);
    veiled->btnClicked();
    row(5, QStringLiteral("Device name"))->setBtnMode(ControlSettingBtn::Mode_LineEdit, QStringLiteral("studio-mac"));
    ControlSettingBtn *icon = row(6, QStringLiteral("English"));
    icon->setBtnMode(ControlSettingBtn::Mode_Icon, skin(QStringLiteral("icon_check.png")));
    icon->btnClicked();
    save(renderScene(scene, QColor(238, 238, 238)), QStringLiteral("setting_rows") + suffix);
}

// The edits are children of a plain host widget, which brings them into one picture and deletes
// them when it goes out of scope. One has just a default text, the other a real one.
void lineEdits()
{
    QWidget host;
    host.resize(300, 90);
    auto *empty = new QVSceneLineEdit(&host);
    empty->setGeometry(0, 0, 300, 40);
    empty->setAlignment(Qt::AlignLeft);
    empty->setDefaultText(QStringLiteral("Device name"));
    auto *filled = new QVSceneLineEdit(&host);
    filled->setGeometry(0, 50, 300, 40);
    filled->setAlignment(Qt::AlignRight);
    filled->setText(QStringLiteral("STUDIO-MAC"));
    save(renderWidget(&host, Qt::white), QStringLiteral("scene_line_edit"));
}

// Places the items by hand on one 560 x 200 canvas, two kinds of button in a normal and a hovered
// copy, so that the states can be compared side by side. A new item needs a free spot, since
// nothing lays them out.
void sceneButtons()
{
    QGraphicsScene scene(0, 0, 560, 200);
    auto *plain = new ControlClickBtn(60, 60);
    plain->setTitleText(QStringLiteral("OK"));
    plain->setPos(10, 10);
    scene.addItem(plain);
    auto *hovered = new ControlClickBtn(60, 60);
    hovered->setTitleText(QStringLiteral("OK"));
    hovered->setPos(80, 10);
    scene.addItem(hovered);
    hover(scene, hovered);
    const QStringList glyphs{ QStringLiteral("viewer_left_rotiaon.png"), QStringLiteral("viewer_close.png") };
    for (int i = 0; i < glyphs.size(); ++i) {
        auto *viewer = new ControlClickBtn(54, 54);
        viewer->setEnableBgEllipse(false);
        viewer->setImage(skin(glyphs.at(i)));
        viewer->setPos(160 + i * 60, 13);
        scene.addItem(viewer);
        if (i == 1)
            hover(scene, viewer);
    }
    auto *exit = new QVClickBtnItem(200, 50, QStringLiteral("Exit"));
    exit->setTextFont(QVUIDataManager::GetInstance()->normalFont);
    exit->setPos(10, 90);
    scene.addItem(exit);
    auto *pressed = new QVClickBtnItem(200, 50, QStringLiteral("Exit (hover)"));
    pressed->setTextFont(QVUIDataManager::GetInstance()->normalFont);
    pressed->setPos(220, 90);
    scene.addItem(pressed);
    hover(scene, pressed);
    auto *gear = new QVGraphicsImageBtn;
    gear->resize(70, 70);
    gear->setPixmap(QPixmap(skin(QStringLiteral("setting_title_icon.png"))));
    gear->setPos(440, 10);
    scene.addItem(gear);
    auto *line = new QVLine(10, 160, 550, 160);
    line->setPos(10, 160);
    scene.addItem(line);
    auto *label = new ControlLabelItem;
    label->setFixSize(200, 30);
    label->setText(QStringLiteral("A label item"));
    label->setPos(10, 165);
    scene.addItem(label);
    save(renderScene(scene, QColor(90, 90, 90)), QStringLiteral("scene_buttons"));
}

void widgetButtons()
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    QWidget bar;
    bar.resize(560, ui->titleBarHeight + 100);
    // Without a selector the style sheet applies to the bar and to its children, so the buttons
    // get the same blue behind them.
    bar.setStyleSheet(QStringLiteral("background-color: rgb(41, 171, 226);"));
    auto *back = new ControlButton(ui->titleButtonWidth, ui->titleBarHeight, skin(QStringLiteral("icon_pass.png")),
                                   QStringLiteral("Back"), &bar);
    back->setTextFont(ui->titleFont, ui->titleTextColor);
    auto *alone = new ControlButton(ui->titleRightButtonWidth, ui->titleBarHeight,
                                    skin(QStringLiteral("setting_title_icon.png")), QString(), &bar);
    alone->move(150, 0);
    // If the skin directory holds no picture of this name, this button shows what is drawn when an
    // icon cannot be loaded.
    auto *missing = new ControlButton(ui->titleButtonWidth, ui->titleBarHeight, skin(QStringLiteral("misspelled.png")),
                                      QStringLiteral("No icon"), &bar);
    missing->setTextFont(ui->titleFont, ui->titleTextColor);
    missing->move(240, 0);
    // Sent by hand, since no pointer enters a widget that is not on a screen. sendEvent is
    // synchronous, so the event may live on the stack.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(missing, &enter);
    auto *tool = new QVToolButton(&bar);
    tool->setGeometry(10, ui->titleBarHeight + 5, 90, 90);
    tool->setPixmap(QPixmap(skin(QStringLiteral("icon_title.png"))));
    save(renderWidget(&bar, QColor(41, 171, 226)), QStringLiteral("widget_buttons"));
}

// Takes two pictures: a progress box rendered through its parent window, so that its place within
// the window shows too, and a top-level box with three buttons.
void messageBoxes()
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    QWidget window;
    window.resize(ui->screenWidth, ui->screenHeight);
    window.setStyleSheet(QStringLiteral("background-color: rgb(245, 245, 245);"));
    auto *box = new ControlMessageBox(ui->messageBoxWidth, ui->messageBoxHeight, &window);
    box->setTitleText(QStringLiteral("Please Waiting..."));
    box->setProgress(40);
    save(renderWidget(&window, Qt::white), QStringLiteral("control_message_box"));

    QVControlEXMessageBox ex(480, 260);
    ex.setTitleText(QStringLiteral("Projection"));
    ex.setConText(QStringLiteral("The receiver shows photos now. What should it project?"));
    ex.setBtn({ QStringLiteral("Screen"), QStringLiteral("Photos"), QStringLiteral("Cancel") });
    ex.doKeyRight();
    ex.doKeyRight();
    ex.show();
    ex.activateWindow();
    // Runs the events that show and activateWindow have queued, so that the box has handled them
    // before its picture is taken.
    QCoreApplication::processEvents();
    save(renderWidget(&ex, Qt::transparent), QStringLiteral("ex_message_box"));
}

void quitDialog(const QString &suffix)
{
    QVQuitMessageBoxDialog dialog;
    // Looked up in the context of another class, so the title follows the current language; with
    // no translation found, translate returns "Information" itself.
    dialog.setTitle(QCoreApplication::translate("QVUnRootMessageBox", "Information"));
    dialog.setText(QStringLiteral("Quit Quorvel?"));
    dialog.show();
    QCoreApplication::processEvents();
    save(renderWidget(&dialog, Qt::white), QStringLiteral("quit_dialog") + suffix);
}

// Shows the no-root message box over a light grey panel. The panel joins the scene first, then its
// own slot opens the box, and the scene is rendered without waiting for events.
void unRootBox(const QString &suffix)
{
    QGraphicsScene scene(0, 0, 800, 500);
    auto *panel = new Panel(800, 500);
    panel->setBGColor(QColor(245, 245, 245));
    scene.addItem(panel);
    panel->slotShowUnrootMessageBox();
    save(renderScene(scene, Qt::white), QStringLiteral("unroot_box") + suffix);
}

void infoWidget()
{
    QVInfoWidget info(skin(QStringLiteral("quorvel_on.png")));
    info.resize(300, 200);
    info.setContentSize(300, 200);
    save(renderWidget(&info, Qt::transparent), QStringLiteral("info_widget"));
}

void slideshow()
{
    QGraphicsScene scene(0, 0, 480, 270);
    auto *page = new QVBackgroundAnimationPage;
    scene.addItem(page);
    page->addPixmap(skin(QStringLiteral("qrcode.png")));
    page->resetAnimation();
    page->startAnimation();
    // Moves the started animation to its tenth second at once, so the picture needs no waiting.
    page->drawAnimation()->setCurrentTime(10000);
    save(renderScene(scene, Qt::black), QStringLiteral("background_animation_page"));
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication comes first: widgets and pixmaps cannot be made without it, and it takes Qt's
    // own options out of argv before start reads the rest.
    QApplication app(argc, argv);
    if (const int failed = gallery::start(argc, argv, "toolkitgallery", gallery::Oem::Defaults))
        return failed;

    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initLanguageModule(&app);
    ui->setLanguageType(2);
    ui->initUIDataModule(1280, 720);

    settingRows(QString());
    lineEdits();
    sceneButtons();
    widgetButtons();
    messageBoxes();
    quitDialog(QString());
    unRootBox(QString());
    infoWidget();
    slideshow();

    // The controls are built anew inside each function, so they are created with the language
    // already changed and none has to be retranslated while it is alive.
    ui->setLanguageType(0);
    settingRows(QStringLiteral("_zh_CN"));
    quitDialog(QStringLiteral("_zh_CN"));
    unRootBox(QStringLiteral("_zh_CN"));
    ui->setLanguageType(1);
    unRootBox(QStringLiteral("_zh_TW"));

    // Released after the last picture, as the functions above fetch the instance on each call.
    // Their scenes and widgets are local to them and gone by now.
    QVUIDataManager::Release();
    return gallery::exitCode();
}
