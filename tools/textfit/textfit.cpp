// Lays every page of the main window out offscreen at the common screen sizes
// in each language and reports each text that loses a glyph (cut by the
// rectangle it is drawn in, or by the window's edge) and each text drawn
// over another. Exits 1 on any finding:
//   textfit <application dir> <scratch dir> [WxH ...]
// TEXTFIT_VERBOSE=1 lists every text of every page checked; TEXTFIT_SHOTS=<dir
// beside the scratch dir> keeps a picture of each.

#include "core/appglobaldata.h"
#include "core/deviceinfo.h"
#include "core/localenvironment.h"
#include "tools/gallerysupport/gallerysupport.h"
#include "tools/textfit/textrecorder.h"
#include "ui/main/qvbasescene.h"
#include "ui/main/qvmainui.h"
#include "ui/main/qvsendertip.h"
#include "ui/main/qvviewerview.h"
#include "ui/pages/qvsettingaboutpanelitem.h"
#include "ui/pages/qvsettingmainpanelitem.h"
#include "ui/pages/qvuserhelpingscene.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QAnimationDriver>
#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>

namespace {

// The most common screen sizes, laptops and desktops.
const QSize kSizes[] = { { 1024, 768 },  { 1280, 1024 }, { 1366, 768 },  { 1440, 900 },
                         { 1680, 1050 }, { 1920, 1080 }, { 1920, 1200 }, { 2560, 1440 } };

struct Language
{
    int type;
    const char *name;
};
const Language kLanguages[] = { { QVUIDataManager::Language_English, "en" },
                                { QVUIDataManager::Language_Simplified, "zh_CN" },
                                { QVUIDataManager::Language_Traditional, "zh_TW" } };

// The longest device name the name field takes that people use, in both cases.
const QString kLongName = QStringLiteral("Meeting Room Big Screen East 7");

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

enum class Overlaps { Checked, OnPurpose };
enum class Scrolls { No, Down };

void check(QWidget *widget, const QString &where, Overlaps overlaps = Overlaps::Checked,
           Scrolls scrolls = Scrolls::No)
{
    QCoreApplication::processEvents();
    textcheck::TextRecorder recorder(widget->size());
    textcheck::paintWidget(widget, recorder);
    const QString shots = qEnvironmentVariable("TEXTFIT_SHOTS");
    if (!shots.isEmpty()) {
        QString name = where;
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]+")), QStringLiteral("-"));
        gallery::save(gallery::renderWidget(widget, Qt::black), QStringLiteral("../") + QDir(shots).dirName()
                                                                  + QLatin1Char('/') + name);
    }
    if (qEnvironmentVariableIsSet("TEXTFIT_VERBOSE")) {
        std::printf("%s: %d texts\n", qPrintable(where), int(recorder.runs().size()));
        for (const textcheck::TextRun &run : recorder.runs())
            std::printf("    %s\n", qPrintable(textcheck::describe(run)));
    }
    ++g_shots;
    for (const textcheck::TextRun &run : recorder.losses()) {
        // A page that scrolls brings a line cut by its foot into sight.
        if (scrolls == Scrolls::Down && run.ink.top() < run.reachable.bottom()
            && run.ink.bottom() > run.reachable.bottom() && run.ink.left() >= run.reachable.left() - 1
            && run.ink.right() <= run.reachable.right() + 1)
            continue;
        std::printf("%s: loses a glyph: %s\n", qPrintable(where), qPrintable(textcheck::describe(run)));
        ++g_findings;
    }
    if (overlaps == Overlaps::Checked) {
        for (const auto &pair : recorder.overlaps()) {
            std::printf("%s: drawn over another: %s / %s\n", qPrintable(where),
                        qPrintable(textcheck::describe(pair.first)), qPrintable(textcheck::describe(pair.second)));
            ++g_findings;
        }
    }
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
    }
}

void checkWindow(QApplication &app, QSize size, const Language &language, const QString &dataPath)
{
    const int W = size.width(), H = size.height();
    LocalEnvironment env;
    env.hostName = kLongName;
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
    auto where = [&](const char *page) { return at + QLatin1Char(' ') + QLatin1String(page); };

    QVMainUI window;
    // Laid out at the screen's size whatever the platform's own screen.
    window.hide();
    standOffscreen(&window, size);
    window.resize(W, H);
    QVBaseScene *scene = window.getBaseScenePtr();
    scene->setOnlineProbe([] { return true; });

    check(&window, where("guide"), Overlaps::OnPurpose); // the slogan fades over it
    window.slotGuideViewOver();

    // The sender page: no receiver, offline, then cards with long names.
    QMetaObject::invokeMethod(scene, "checkCurReceiverNum");
    check(&window, where("no-receiver"));
    window.onShowWaitingWindow();
    window.onProgressTimeout();
    check(&window, where("refresh"), Overlaps::OnPurpose); // the box has no backing
    for (int tick = 0; tick < 25; ++tick) // the box hides itself at 100
        window.onProgressTimeout();
    scene->setOnlineProbe([] { return false; });
    QMetaObject::invokeMethod(scene, "checkCurState");
    check(&window, where("offline"));
    scene->setOnlineProbe([] { return true; });
    QMetaObject::invokeMethod(scene, "checkCurState");
    const QList<DeviceInfo *> devices = {
        receiver(kLongName, 0, { QSize(1920, 1080), QSize(1280, 1024) }),
        receiver(kLongName.toUpper(), 3, { QSize(2560, 1600) }),
        receiver(QStringLiteral("Anna's Tablet"), 2, { QSize(2048, 1536) }),
    };
    for (DeviceInfo *device : devices)
        window.onSenderAddDevice(device);
    QMetaObject::invokeMethod(scene, "checkCurReceiverNum");
    check(&window, where("sender"));
    window.onShowSenderTip(kLongName.toUpper());
    if (auto *tip = window.findChild<QVSenderTip *>()) {
        // Half-way the band stands fully in.
        if (auto *slide = tip->findChild<QPropertyAnimation *>())
            slide->setCurrentTime(slide->duration() / 2);
    }
    check(&window, where("sender tip"), Overlaps::OnPurpose); // the band slides over the title
    hideTip(window);
    for (DeviceInfo *device : devices)
        window.onSenderRemoveDevice(device);

    // The waiting page, with the long name in both cases.
    window.onFuncBottomActivate(BottomFunc_SwitchRole);
    hideTip(window);
    window.onDeviceNameChanged(kLongName);
    check(&window, where("waiting"));
    window.onDeviceNameChanged(kLongName.toUpper());
    check(&window, where("waiting, capitals"));
    window.onFuncBottomActivate(BottomFunc_SwitchRole);
    hideTip(window);

    // The settings pages.
    window.onFuncBottomActivate(BottomFunc_Setting);
    finishMoves(scene);
    check(&window, where("settings"));
    scene->settingMainPanel()->languageItem()->btnClicked();
    finishMoves(scene);
    check(&window, where("language"));
    scene->onBackActivate();
    finishMoves(scene);
    scene->settingMainPanel()->aboutItem()->btnClicked();
    finishMoves(scene);
    check(&window, where("about"));
    scene->settingAboutPanel()->questionItem()->btnClicked();
    finishMoves(scene);
    check(&window, where("q&a"), Overlaps::Checked, Scrolls::Down);
    scene->onBackActivate();
    finishMoves(scene);
    scene->settingAboutPanel()->helpItem()->btnClicked();
    finishMoves(scene);
    finishOverlaySlide(window);
    check(&window, where("help"));
    scene->onBackActivate();
    finishMoves(scene);
    finishOverlaySlide(window);
    scene->onBackActivate();
    finishMoves(scene);
    scene->onBackActivate();
    finishMoves(scene);

    // The photo album's folder list.
    window.onOnlyShowPhotoView();
    check(&window, where("photos"));
    window.slotExitPhotoView();

    // The viewer window's title with a long sender name.
    QWidget screen;
    window.onViewerSetWdiget(&screen);
    window.onViewerShow(QRect(0, 0, W, H));
    DeviceInfo sender;
    sender.name = kLongName.toUpper();
    window.onViewerSetProperty(0, &sender, QVariant(), QVariant());
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QVViewerView *>(top)) {
            standOffscreen(top, size);
            check(top, where("viewer"));
        }
    }
    window.onViewerHide();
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

    FrozenClock clock;
    QTemporaryDir data;
    for (const QSize &size : sizes) {
        for (const Language &language : kLanguages)
            checkWindow(app, size, language, data.path());
    }
    QVUIDataManager::Release();
    std::printf("textfit: %d pages checked, %d findings\n", g_shots, g_findings);
    return g_findings ? 1 : 0;
}
