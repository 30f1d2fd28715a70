// Renders the settings pages in the main window as a person sees them, with
// the skin pictures and translations of an application directory:
//   settingsgallery <application dir> <output dir>

#include "core/appglobaldata.h"
#include "core/localenvironment.h"
#include "core/qvoemconfig.h"
#include "platform/gui/fontsubstitutions.h"
#include "ui/main/qvbasescene.h"
#include "ui/main/qvmainui.h"
#include "ui/main/qvtitlebar.h"
#include "ui/pages/qvsettingaboutpanelitem.h"
#include "ui/pages/qvsettinglanguagepanelitem.h"
#include "ui/pages/qvsettingmainpanelitem.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

namespace {

QString g_outDir;
int g_failures = 0;

void save(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString path = g_outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(path)) {
        std::fprintf(stderr, "settingsgallery: cannot write %s\n", qPrintable(path));
        ++g_failures;
    }
}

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
    save(&window, QStringLiteral("settings-main") + suffix);

    scene->settingMainPanel()->languageItem()->btnClicked();
    stepMove(scene, 320);
    save(&window, QStringLiteral("settings-move") + suffix);
    finishMove(scene);
    save(&window, QStringLiteral("settings-language") + suffix);
    scene->onBackActivate();
    finishMove(scene);

    scene->settingMainPanel()->aboutItem()->btnClicked();
    finishMove(scene);
    save(&window, QStringLiteral("settings-about") + suffix);

    scene->settingAboutPanel()->questionItem()->btnClicked();
    finishMove(scene);
    save(&window, QStringLiteral("settings-qa") + suffix);
    scene->onBackActivate();
    finishMove(scene);

    scene->settingAboutPanel()->helpItem()->btnClicked();
    finishMove(scene);
    save(&window, QStringLiteral("settings-help") + suffix);
    scene->onBackActivate();
    finishMove(scene);
    scene->onBackActivate();
    finishMove(scene);

    // The key focus on the language row.
    for (int i = 0; i < 4; ++i)
        key(scene, Qt::Key_Down);
    save(&window, QStringLiteral("settings-main-focus") + suffix);
    key(scene, Qt::Key_Down);
    key(scene, Qt::Key_Down);
    key(scene, Qt::Key_Down); // off the last row: no frame left
    scene->onBackActivate();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: settingsgallery <application dir> <output dir>\n");
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);
    platform::installFontSubstitutions();
    const QString appDir = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    g_outDir = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(g_outDir)) {
        std::fprintf(stderr, "settingsgallery: cannot create %s\n", argv[2]);
        return 1;
    }

    // Skin and translations from the application directory; the settings of
    // this run go to scratch folders so no real config.ini changes.
    const QString scratch = g_outDir + QStringLiteral("/appdir");
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    QFile::link(appDir + QStringLiteral("/skin"), scratch + QStringLiteral("/skin"));
    QFile::link(appDir + QStringLiteral("/Language"), scratch + QStringLiteral("/Language"));
    QVUIDataManager::setAppPathOverride(scratch);

    // This runs during the build, outside any private network: the usage
    // recorder gets no address, so it never uploads.
    QVOEMConfig *oem = QVOEMConfig::GetInstance();
    oem->m_PassageType = 0;
    oem->m_BehaviorAddress_china.clear();

    QTemporaryDir data;
    LocalEnvironment env;
    env.hostName = QStringLiteral("Studio MacBook");
    env.screenGeometries = { QRect(0, 0, 1920, 1080) };
    env.dataPath = data.path();
    AppGlobalData::d()->collectLocalDeviceInfo(env);
    AppGlobalData::d()->setFoundout(true);

    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initLanguageModule(&app);
    ui->setLanguageType(2);
    ui->initUIDataModule(1920, 1080);
    ui->beSender = true;

    {
        QVMainUI window;
        window.slotGuideViewOver();
        renderStack(window, QString());

        ui->setLanguageType(0);
        QCoreApplication::processEvents(); // the language change reaches the window
        window.getBaseScenePtr()->settingMainPanel()->setLanguageItemText(QStringLiteral("简体中文"));
        renderStack(window, QStringLiteral("-zh"));
    }
    return g_failures ? 1 : 0;
}
