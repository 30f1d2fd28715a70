// Renders the settings pages in the main window as a person sees them, with
// the skin pictures and translations of an application directory:
//   settingsgallery <application dir> <output dir>

#include "core/appglobaldata.h"
#include "ui/main/qvbasescene.h"
#include "ui/main/qvmainui.h"
#include "ui/main/qvtitlebar.h"
#include "ui/pages/qvsettingaboutpanelitem.h"
#include "ui/pages/qvsettinglanguagepanelitem.h"
#include "ui/pages/qvsettingmainpanelitem.h"
#include "ui/pages/qvuserhelpingscene.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvuidatamanager.h"
#include "tools/gallerysupport/gallerysupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPropertyAnimation>

namespace {

using gallery::saveWidget;

// Puts the settings move under way at a point of its timeline (ms).
void stepMove(QVBaseScene *scene, int ms)
{
    for (QPropertyAnimation *move : scene->moveAnimations())
        move->setCurrentTime(qMin(ms, move->duration()));
}

void finishMove(QVBaseScene *scene)
{
    stepMove(scene, 1 << 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the tutorial overlay's slide in or out to its end, as the event loop
// would have by the time a person looks: slid out, it no longer covers the pages.
void finishOverlaySlide(QVMainUI &window)
{
    if (auto *overlay = window.findChild<QvUserHelpingScene *>()) {
        QPropertyAnimation *slide = overlay->overlayAnimation();
        slide->setCurrentTime(slide->duration());
    }
}

void key(QVBaseScene *scene, int k)
{
    QKeyEvent event(QEvent::KeyRelease, k, Qt::NoModifier);
    scene->myKeyReleaseEvent(&event);
}

// Every page of the stack, from the main page down and back out again.
void renderStack(QVMainUI &window, const QString &suffix)
{
    QVBaseScene *scene = window.getBaseScenePtr();
    window.onFuncBottomActivate(BottomFunc_Setting);
    saveWidget(&window, QStringLiteral("settings-main") + suffix);

    scene->settingMainPanel()->languageItem()->btnClicked();
    stepMove(scene, 320);
    saveWidget(&window, QStringLiteral("settings-move") + suffix);
    finishMove(scene);
    saveWidget(&window, QStringLiteral("settings-language") + suffix);
    scene->onBackActivate();
    finishMove(scene);

    scene->settingMainPanel()->aboutItem()->btnClicked();
    finishMove(scene);
    saveWidget(&window, QStringLiteral("settings-about") + suffix);

    scene->settingAboutPanel()->questionItem()->btnClicked();
    finishMove(scene);
    saveWidget(&window, QStringLiteral("settings-qa") + suffix);
    scene->onBackActivate();
    finishMove(scene);

    scene->settingAboutPanel()->helpItem()->btnClicked();
    finishMove(scene);
    finishOverlaySlide(window);
    saveWidget(&window, QStringLiteral("settings-help") + suffix);
    scene->onBackActivate();
    finishMove(scene);
    finishOverlaySlide(window);
    scene->onBackActivate();
    finishMove(scene);

    // The key focus on the language row.
    for (int i = 0; i < 4; ++i)
        key(scene, Qt::Key_Down);
    saveWidget(&window, QStringLiteral("settings-main-focus") + suffix);
    key(scene, Qt::Key_Down);
    key(scene, Qt::Key_Down);
    key(scene, Qt::Key_Down); // off the last row: no frame left
    scene->onBackActivate();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (const int failed = gallery::start(argc, argv, "settingsgallery", gallery::Oem::Defaults))
        return failed;

    gallery::setUpMainWindow(app, QStringLiteral("Studio MacBook"), true);
    QVUIDataManager *ui = QVUIDataManager::GetInstance();

    {
        QVMainUI window;
        window.slotGuideViewOver();
        renderStack(window, QString());

        ui->setLanguageType(0);
        QCoreApplication::processEvents(); // the language change reaches the window
        window.getBaseScenePtr()->settingMainPanel()->setLanguageItemText(QStringLiteral("简体中文"));
        renderStack(window, QStringLiteral("-zh"));
    }
    return gallery::exitCode();
}
