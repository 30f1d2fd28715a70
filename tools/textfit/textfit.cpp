// Lays every page and box of the program out offscreen at the common screen
// sizes in each language, with the longest device names a record carries,
// and reports each text that loses a glyph (cut by the rectangle it is drawn
// in, or by the window's edge), is drawn over another text, or runs into a
// picture, line or shape of its page (a button, an icon, an arrow). Exits 1 on
// any finding:
//   textfit <application dir> <scratch dir> [WxH ...]
// TEXTFIT_VERBOSE=1 lists every text and mark of every page checked;
// TEXTFIT_SHOTS=<dir beside the scratch dir> keeps a picture of each.

#include "core/appglobaldata.h"
#include "core/deviceinfo.h"
#include "core/localenvironment.h"
#include "platform/gui/fontsubstitutions.h"
#include "tools/gallerysupport/gallerysupport.h"
#include "tools/textfit/textrecorder.h"
#include "ui/main/qvbasescene.h"
#include "ui/main/qvbottombar2.h"
#include "ui/main/qvmainui.h"
#include "ui/main/qvreceiverconveritem.h"
#include "ui/main/qvreceiveritem.h"
#include "ui/main/qvsenderpanelitem.h"
#include "ui/main/qvsendertip.h"
#include "ui/main/qvviewerview.h"
#include "ui/pages/qvguideview.h"
#include "ui/pages/qvpicturesharewidget.h"
#include "ui/pages/qvsettingaboutpanelitem.h"
#include "ui/pages/qvsettingmainpanelitem.h"
#include "ui/pages/qvsettingquestionandanswer.h"
#include "ui/pages/qvuserhelpingscene.h"
#include "ui/toolkit/controlmessagebox.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvquitmessageboxdialog.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QAnimationDriver>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>
#include <functional>

namespace {

// The small screens older projectors and netbooks still run at, then the most
// common sizes of laptops and desktops.
const QSize kSizes[] = { { 800, 600 },   { 1024, 600 },  { 1024, 768 },  { 1280, 1024 }, { 1366, 768 },
                         { 1440, 900 },  { 1680, 1050 }, { 1920, 1080 }, { 1920, 1200 }, { 2560, 1440 } };

struct Language
{
    int type;
    const char *name;
};
const Language kLanguages[] = { { QVUIDataManager::Language_English, "en" },
                                { QVUIDataManager::Language_Simplified, "zh_CN" },
                                { QVUIDataManager::Language_Traditional, "zh_TW" } };

// The longest names a device record carries (63 UTF-8 bytes): in Latin
// capitals, the widest letters, and in Chinese; beside them one of 30 letters
// in mixed case, its lower-case twin and a short one.
const QString kLatinName = QStringLiteral("MEETING ROOM BIG SCREEN EAST WING FLOOR 7 PROJECTOR NUMBER 12 W");
const QString kChineseName = QStringLiteral("东翼七楼会议室投影大屏幕设备一号机主控终端");
const QString kMixedName = QStringLiteral("Meeting Room Big Screen East 7");
const QString kShortName = QStringLiteral("Anna's Tablet");

struct Name
{
    const char *label; // for the report and the pictures' file names
    QString name;
};
const Name kLongNames[] = { { "capitals", kLatinName }, { "Chinese", kChineseName } };

int g_findings = 0;
int g_shots = 0;
gallery::Devices g_devices;

// Animations stand still unless a step below moves them: what is checked
// never depends on how fast the machine is.
class FrozenClock : public QAnimationDriver
{
public:
    FrozenClock() { install(); }
    ~FrozenClock() override { uninstall(); }
    qint64 elapsed() const override { return 0; }
};

void hideTip(QVMainUI &window)
{
    if (auto *tip = window.findChild<QVSenderTip *>())
        tip->hide();
}

// Whether a page scrolls past a cut line: a line cut by the foot (or the
// head) of a page that scrolls down (or was scrolled down) comes into sight.
enum Scrolls { Still = 0, MoreBelow = 1, MoreAbove = 2 };

// Something the program draws over a page on purpose, texts and all. The
// only exceptions to "no text over another, none over a mark": the page is
// checked without it, the overlay on its own, and the two together only for
// texts that lose a glyph.
struct Overlay
{
    const char *name;
    QWidget *widget = nullptr;
    QGraphicsItem *item = nullptr;

    void setShown(bool shown) const
    {
        if (widget)
            widget->setVisible(shown);
        if (item)
            item->setVisible(shown);
    }
};

// The tip band slides in over the title bar for its 3.6 s.
Overlay tipBand(QVMainUI &window)
{
    return { "the tip band over the title", window.findChild<QVSenderTip *>() };
}

// "Please Waiting..." stands over the page without a box behind it.
Overlay waitingBox(QVMainUI &window)
{
    return { "the waiting box over the page", window.findChild<ControlMessageBox *>() };
}

// The guide's slogan fades out over the page it opens on.
Overlay guideSlogan(QVMainUI &window)
{
    return { "the slogan while it fades", window.findChild<QVGuideView *>() };
}

// A projecting card keeps its idle content under the dark "Receiving..."
// cover.
Overlay receivingCover(QVReceiverItem *card)
{
    Overlay cover { "\"Receiving...\" over the card" };
    for (QGraphicsItem *child : card->childItems()) {
        if (dynamic_cast<QVReceiverConverItem *>(child))
            cover.item = child;
    }
    return cover;
}

// After a change of the window's state the bottom bar shows over every
// page, the settings pages too.
Overlay bottomBar(QVMainUI &window)
{
    return { "the bottom bar over the settings", window.findChild<QVBottomBar2 *>() };
}

bool tolerated(const textcheck::TextRun &run, int scrolls)
{
    // Scrolled wholly out of sight.
    if (scrolls != Still && !run.ink.intersects(run.reachable))
        return true;
    const bool across = run.ink.left() >= run.reachable.left() - 1 && run.ink.right() <= run.reachable.right() + 1;
    if (!across)
        return false;
    const bool atFoot = run.ink.top() < run.reachable.bottom() && run.ink.bottom() > run.reachable.bottom();
    const bool atHead = run.ink.top() < run.reachable.top() && run.ink.bottom() > run.reachable.top();
    return ((scrolls & MoreBelow) && atFoot && !atHead) || ((scrolls & MoreAbove) && atHead && !atFoot);
}

enum class Checks { All, LossesOnly };

void report(const textcheck::TextRecorder &recorder, const QString &where, Checks checks, int scrolls)
{
    for (const textcheck::TextRun &run : recorder.losses()) {
        if (tolerated(run, scrolls))
            continue;
        std::printf("%s: loses a glyph: %s\n", qPrintable(where), qPrintable(textcheck::describe(run)));
        ++g_findings;
    }
    if (checks == Checks::LossesOnly)
        return;
    for (const auto &pair : recorder.overlaps()) {
        std::printf("%s: drawn over another: %s / %s\n", qPrintable(where),
                    qPrintable(textcheck::describe(pair.first)), qPrintable(textcheck::describe(pair.second)));
        ++g_findings;
    }
    for (const auto &pair : recorder.crossings()) {
        std::printf("%s: runs into a %s: %s / %s\n", qPrintable(where), pair.second.kind,
                    qPrintable(textcheck::describe(pair.first)), qPrintable(textcheck::describe(pair.second)));
        ++g_findings;
    }
}

void listAndKeep(const textcheck::TextRecorder &recorder, const QString &where,
                 const std::function<QImage()> &picture)
{
    ++g_shots;
    const QString shots = qEnvironmentVariable("TEXTFIT_SHOTS");
    if (!shots.isEmpty()) {
        QString name = where;
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]+")), QStringLiteral("-"));
        gallery::save(picture(), QStringLiteral("../") + QDir(shots).dirName() + QLatin1Char('/') + name);
    }
    if (qEnvironmentVariableIsSet("TEXTFIT_VERBOSE")) {
        std::printf("%s: %d texts\n", qPrintable(where), int(recorder.runs().size()));
        for (const textcheck::TextRun &run : recorder.runs())
            std::printf("    %s\n", qPrintable(textcheck::describe(run)));
        for (const textcheck::Mark &mark : recorder.marks())
            std::printf("    %s\n", qPrintable(textcheck::describe(mark)));
    }
}

void checkPainted(QWidget *widget, const QString &where, Checks checks, int scrolls)
{
    textcheck::TextRecorder recorder(widget->size());
    textcheck::paintWidget(widget, recorder);
    listAndKeep(recorder, where, [widget] { return gallery::renderWidget(widget, Qt::black); });
    report(recorder, where, checks, scrolls);
}

void check(QWidget *widget, const QString &where, const Overlay *overlay = nullptr, int scrolls = Still)
{
    QCoreApplication::processEvents();
    if (!overlay) {
        checkPainted(widget, where, Checks::All, scrolls);
        return;
    }
    if (!overlay->widget && !overlay->item) {
        std::printf("%s: %s is missing\n", qPrintable(where), overlay->name);
        ++g_findings;
        return;
    }
    overlay->setShown(false);
    checkPainted(widget, where, Checks::All, scrolls);
    overlay->setShown(true);
    QCoreApplication::processEvents();
    const QString alone = where + QStringLiteral(" (") + QLatin1String(overlay->name) + QLatin1Char(')');
    if (overlay->widget) {
        checkPainted(overlay->widget, alone, Checks::All, Still);
    } else {
        QGraphicsItem *item = overlay->item;
        const QSize size = item->boundingRect().size().toSize();
        textcheck::TextRecorder recorder(size);
        textcheck::paintItem(item, recorder);
        listAndKeep(recorder, alone, [item, size] {
            QImage image(size, QImage::Format_ARGB32);
            image.fill(Qt::black);
            textcheck::paintItem(item, image);
            return image;
        });
        report(recorder, alone, Checks::All, Still);
    }
    checkPainted(widget, where + QStringLiteral(" with ") + QLatin1String(overlay->name), Checks::LossesOnly,
                 scrolls);
}

// The platform's screen is small and fixed, and a full-screen window takes its
// size: a window without a window of the platform under it takes any size.
struct Unwindowed : QWidget
{
    using QWidget::destroy;
};

void standOffscreen(QWidget *window, QSize size)
{
    window->hide();
    static_cast<Unwindowed *>(window)->destroy(true, true);
    window->QWidget::resize(size);
    window->setWindowState(Qt::WindowFullScreen);
}

DeviceInfo *receiver(const QString &name, int type, QList<QSize> screens)
{
    const QHostAddress ip(QStringLiteral("192.168.100.%1").arg(g_devices.size() + 20));
    return g_devices.add(name, ip, type, screens);
}

void finishMoves(QVBaseScene *scene)
{
    for (QPropertyAnimation *move : scene->moveAnimations())
        move->setCurrentTime(move->duration());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void finishOverlaySlide(QVMainUI &window)
{
    if (auto *overlay = window.findChild<QvUserHelpingScene *>()) {
        QPropertyAnimation *slide = overlay->overlayAnimation();
        slide->setCurrentTime(slide->duration());
        for (int page = QvUserHelpingScene::Page_Instructions; page <= QvUserHelpingScene::Page_StartProjection;
             ++page) {
            if (QPropertyAnimation *turn = overlay->pageAnimation(page))
                turn->setCurrentTime(turn->duration());
        }
    }
}

void pressKey(QVPageItem *page, int key)
{
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    page->myKeyReleaseEvent(&release);
}

// A message box as the program raises it, laid out for the screen.
void checkMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                     QMessageBox::StandardButtons buttons, const QString &where)
{
    QMessageBox box(icon, title, text, buttons);
    box.show();
    check(&box, where);
    box.hide();
}

// Folders named as the devices above, for the album to list. Their photos
// are empty files: the list is the same however soon its loader threads
// read them, since no preview ever replaces a folder's icon.
void makePhotoFolders(const QString &root)
{
    for (const QString &name : { kLatinName, kChineseName, kMixedName }) {
        const QString folder = root + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        QFile(folder + QStringLiteral("/photo.png")).open(QIODevice::WriteOnly);
    }
}

void checkWindow(QApplication &app, QSize size, const Language &language, const QString &dataPath,
                 const QString &photoRoot)
{
    const int W = size.width(), H = size.height();
    LocalEnvironment env;
    env.hostName = kLatinName;
    env.addresses = { QHostAddress(QStringLiteral("192.168.100.100")), QHostAddress(QStringLiteral("172.16.100.100")) };
    env.screenGeometries = { QRect(0, 0, W, H) };
    env.dataPath = dataPath;
    AppGlobalData::d()->collectLocalDeviceInfo(env);
    AppGlobalData::d()->setFoundout(false);

    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initLanguageModule(&app);
    ui->setLanguageType(language.type);
    ui->initUIDataModule(W, H);
    ui->beSender = true;
    ui->showHelpTipBar = true;

    const QString at = QStringLiteral("%1x%2 %3").arg(W).arg(H).arg(QLatin1String(language.name));
    auto where = [&](const QString &page) { return at + QLatin1Char(' ') + page; };

    QVMainUI window;
    // Laid out at the screen's size whatever the platform's own screen.
    window.hide();
    standOffscreen(&window, size);
    window.resize(W, H);
    QVBaseScene *scene = window.getBaseScenePtr();
    scene->setOnlineProbe([] { return true; });

    const Overlay slogan = guideSlogan(window);
    check(&window, where(QStringLiteral("guide")), &slogan);
    window.slotGuideViewOver();

    // The sender page: no receiver, offline, then cards with long names.
    QMetaObject::invokeMethod(scene, "checkCurReceiverNum");
    check(&window, where(QStringLiteral("no-receiver")));
    window.onShowWaitingWindow();
    window.onProgressTimeout();
    const Overlay box = waitingBox(window);
    check(&window, where(QStringLiteral("refresh")), &box);
    for (int tick = 0; tick < 25; ++tick) // the box hides itself at 100
        window.onProgressTimeout();
    scene->setOnlineProbe([] { return false; });
    QMetaObject::invokeMethod(scene, "checkCurState");
    check(&window, where(QStringLiteral("offline")));
    scene->setOnlineProbe([] { return true; });
    QMetaObject::invokeMethod(scene, "checkCurState");
    const QList<DeviceInfo *> devices = {
        receiver(kLatinName, 0, { QSize(1920, 1080), QSize(1280, 1024) }),
        receiver(kChineseName, 3, { QSize(2560, 1600) }),
        receiver(kMixedName, 4, { QSize(3840, 2160), QSize(1920, 1200) }),
        receiver(kShortName, 2, { QSize(2048, 1536) }),
        receiver(kChineseName.left(9), 1, {}),
        receiver(kLatinName.toLower(), 0, { QSize(1366, 768) }),
        receiver(kLatinName.left(40), 3, { QSize(1440, 900), QSize(1680, 1050) }),
    };
    for (DeviceInfo *device : devices)
        window.onSenderAddDevice(device);
    QMetaObject::invokeMethod(scene, "checkCurReceiverNum");
    check(&window, where(QStringLiteral("sender")));

    const Overlay tip = tipBand(window);
    for (const Name &name : kLongNames) {
        window.onShowSenderTip(name.name);
        if (auto *band = window.findChild<QVSenderTip *>()) {
            // Half-way the band stands fully in.
            if (auto *slide = band->findChild<QPropertyAnimation *>())
                slide->setCurrentTime(slide->duration() / 2);
        }
        check(&window, where(QStringLiteral("sender tip, ") + QLatin1String(name.label)), &tip);
        hideTip(window);
    }

    // The first card projecting, then the last one focused from the keys,
    // with the page scrolled to it.
    QCoreApplication::sendPostedEvents();
    QList<QVReceiverItem *> cards;
    for (QGraphicsItem *item : scene->items(Qt::AscendingOrder)) {
        if (auto *card = dynamic_cast<QVReceiverItem *>(item))
            cards.append(card);
    }
    QVReceiverItem *projecting = nullptr;
    for (QVReceiverItem *card : qAsConst(cards)) {
        if (card->getItemId() == devices.first()->uid)
            projecting = card;
    }
    if (projecting) {
        projecting->setStateStyle_Projection();
        const Overlay cover = receivingCover(projecting);
        check(&window, where(QStringLiteral("sender, projecting")), &cover);
    } else {
        std::printf("%s: no card for %s\n", qPrintable(at), qPrintable(devices.first()->name));
        ++g_findings;
    }
    if (projecting)
        projecting->setStateStyle_Normal();
    pressKey(scene->senderPanel(), Qt::Key_Up);
    check(&window, where(QStringLiteral("sender, last card focused")), nullptr, MoreAbove | MoreBelow);

    for (DeviceInfo *device : devices)
        window.onSenderRemoveDevice(device);

    // The waiting page, with the long names.
    window.onFuncBottomActivate(BottomFunc_SwitchRole);
    hideTip(window);
    for (const Name &name : { kLongNames[0], kLongNames[1], Name { "30 letters", kMixedName } }) {
        window.onDeviceNameChanged(name.name);
        check(&window, where(QStringLiteral("waiting, ") + QLatin1String(name.label)));
    }
    window.onDeviceNameChanged(kLatinName);
    // The settings as the receiving side opens them.
    window.onFuncBottomActivate(BottomFunc_Setting);
    finishMoves(scene);
    check(&window, where(QStringLiteral("settings, receiving")));
    scene->onBackActivate();
    finishMoves(scene);
    window.onFuncBottomActivate(BottomFunc_SwitchRole);
    hideTip(window);

    // The settings pages.
    window.onFuncBottomActivate(BottomFunc_Setting);
    finishMoves(scene);
    check(&window, where(QStringLiteral("settings")));
    // A window-state change shows the bottom bar over every page.
    window.setWindowState(Qt::WindowMaximized);
    window.setWindowState(Qt::WindowFullScreen);
    window.resize(W, H);
    finishMoves(scene);
    const Overlay bar = bottomBar(window);
    check(&window, where(QStringLiteral("settings after a state change")), &bar);
    bar.setShown(false);
    scene->settingMainPanel()->languageItem()->btnClicked();
    finishMoves(scene);
    check(&window, where(QStringLiteral("language")));
    scene->onBackActivate();
    finishMoves(scene);
    scene->settingMainPanel()->aboutItem()->btnClicked();
    finishMoves(scene);
    check(&window, where(QStringLiteral("about")));
    scene->settingAboutPanel()->questionItem()->btnClicked();
    finishMoves(scene);
    {
        // Every screen of the answers, a little less than a page at a time.
        QVSettingQuestionAndAnswer *answers = scene->questionAndAnswerPanel();
        const int steps = 15; // of 5 % of the page each
        for (int screen = 0;; ++screen) {
            const QGraphicsItem *text = answers->childItems().isEmpty() ? nullptr : answers->childItems().first();
            const qreal before = text ? text->y() : 0;
            for (int i = 0; i < steps * (screen > 0 ? 1 : 0); ++i)
                pressKey(answers, Qt::Key_Down);
            if (screen > 0 && text && text->y() == before)
                break;
            check(&window, where(QStringLiteral("q&a %1").arg(screen + 1)), nullptr,
                  MoreBelow | (screen > 0 ? MoreAbove : 0));
        }
    }
    scene->onBackActivate();
    finishMoves(scene);
    scene->settingAboutPanel()->helpItem()->btnClicked();
    finishMoves(scene);
    finishOverlaySlide(window);
    if (auto *tutorial = window.findChild<QvUserHelpingScene *>()) {
        for (int page = 1; page <= 3; ++page) {
            check(&window, where(QStringLiteral("tutorial %1").arg(page)));
            if (page < 3) {
                QMetaObject::invokeMethod(tutorial, "nextPage");
                finishOverlaySlide(window);
            }
        }
    }
    scene->onBackActivate();
    finishMoves(scene);
    finishOverlaySlide(window);
    scene->onBackActivate();
    finishMoves(scene);
    scene->onBackActivate();
    finishMoves(scene);

    // The photo album's folder list, with folders named as the devices.
    window.onOnlyShowPhotoView();
    if (auto *album = window.findChild<QVPictureShareWidget *>()) {
        // Read when the album comes into sight; an offscreen window never does.
        album->setPhotoRoots({ photoRoot });
        album->refreshFolders();
    }
    check(&window, where(QStringLiteral("photos")));
    window.slotExitPhotoView();

    // The viewer window's title with long sender names.
    QWidget screen;
    window.onViewerSetWdiget(&screen);
    window.onViewerShow(QRect(0, 0, W, H));
    for (const Name &name : kLongNames) {
        DeviceInfo sender;
        sender.name = name.name;
        window.onViewerSetProperty(0, &sender, QVariant(), QVariant());
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<QVViewerView *>(top)) {
                standOffscreen(top, size);
                check(top, where(QStringLiteral("viewer, ") + QLatin1String(name.label)));
            }
        }
    }
    window.onViewerHide();

    // The boxes the program raises, in the words it raises them with.
    const QString tipTitle = QCoreApplication::translate("Mediator", "tip");
    checkMessageBox(QMessageBox::Information, tipTitle,
                    QCoreApplication::translate("Mediator", "You're in view-only mode!"), QMessageBox::Ok,
                    where(QStringLiteral("view-only box")));
    checkMessageBox(QMessageBox::Warning, tipTitle,
                    QCoreApplication::translate("Mediator", "You have exceeded the maximum number of receivers."),
                    QMessageBox::Ok, where(QStringLiteral("receivers box")));
    checkMessageBox(QMessageBox::Question, tipTitle,
                    QCoreApplication::translate("Mediator", "New version is valid, update now?"),
                    QMessageBox::Yes | QMessageBox::No, where(QStringLiteral("update box")));
    const QString http = QCoreApplication::translate("Downloader", "HTTP");
    const QString url = QStringLiteral("https://downloads.quorvel.example/releases/2.1.5/Quorvel-2.1.5.dmg");
    checkMessageBox(QMessageBox::Question, http,
                    QCoreApplication::translate("Downloader", "Redirect to %1 ?").arg(url),
                    QMessageBox::Yes | QMessageBox::No, where(QStringLiteral("redirect box")));
    checkMessageBox(QMessageBox::Information, http,
                    QCoreApplication::translate("Downloader", "Download failed: %1.")
                        .arg(QCoreApplication::translate("Downloader", "%1 of %2 bytes received")
                                 .arg(1048576)
                                 .arg(73400320)),
                    QMessageBox::Ok, where(QStringLiteral("download failed box")));
    checkMessageBox(QMessageBox::Information, http,
                    QCoreApplication::translate("Downloader", "Unable to save the file %1: %2.")
                        .arg(dataPath + QStringLiteral("/Quorvel-2.1.5.dmg"), QStringLiteral("Permission denied")),
                    QMessageBox::Ok, where(QStringLiteral("save failed box")));
    {
        QVQuitMessageBoxDialog quit(&window);
        quit.show();
        quit.resize(1024, 720);
        check(&quit, where(QStringLiteral("quit dialog")));
        quit.hide();
    }
    g_devices.clear();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: textfit <application dir> <scratch dir> [WxH ...]\n");
        return 2;
    }
    char *galleryArgs[] = { argv[0], argv[1], argv[2] };
    if (const int failed = gallery::start(3, galleryArgs, "textfit", gallery::Oem::Defaults))
        return failed;

    QList<QSize> sizes;
    for (int i = 3; i < argc; ++i) {
        const QStringList wh = QString::fromLatin1(argv[i]).split(QLatin1Char('x'));
        if (wh.size() == 2)
            sizes.append(QSize(wh[0].toInt(), wh[1].toInt()));
    }
    if (sizes.isEmpty()) {
        for (const QSize &size : kSizes)
            sizes.append(size);
    }

    // Texts are measured in the font they are shown in.
    const QString shown = QFontInfo(QApplication::font()).family();
    const QString program = QFontInfo(QFont(platform::programFontFamily())).family();
    if (shown != program) {
        std::fprintf(stderr, "textfit: measuring in %s, the program shows %s\n", qPrintable(shown),
                     qPrintable(program));
        return 1;
    }
    for (const Name &longest : kLongNames) {
        const QString &name = longest.name;
        if (name.toUtf8().size() != 63) {
            std::fprintf(stderr, "textfit: \"%s\" is not the longest name a record carries\n", qPrintable(name));
            return 1;
        }
    }

    FrozenClock clock;
    QTemporaryDir data;
    QTemporaryDir photos;
    makePhotoFolders(photos.path());
    for (const QSize &size : sizes) {
        for (const Language &language : kLanguages)
            checkWindow(app, size, language, data.path(), photos.path());
    }
    QVUIDataManager::Release();
    std::printf("textfit: %d pages checked, %d findings\n", g_shots, g_findings);
    return g_findings ? 1 : 0;
}
