// Renders the receiver's waiting page to PNG files, as the main window shows
// it, with this machine's name, addresses and the skin and translations of an
// application directory: waitingshot <application dir> <output dir>

#include "core/appglobaldata.h"
#include "core/qvoemconfig.h"
#include "platform/gui/fontsubstitutions.h"
#include "ui/main/qvballanimationitem.h"
#include "ui/main/qvwaitingscene.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStandardPaths>
#include <cstdio>

namespace {

QString g_appDir;
QString g_outDir;
int g_failures = 0;

void shoot(int w, int h, const QString &name, bool discoverable)
{
    // Built two pixels small and resized, and given the background, as the main window does.
    QVWaitingScene scene(w - 2, h - 2);
    const QPixmap background(g_appDir + QStringLiteral("/skin/waiting/0.png"));
    if (!background.isNull())
        scene.setBackgroundBrush(background.scaled(w - 2, h - 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    scene.resize(w, h);
    scene.slotReflushIp();
    scene.updateAllowBtnStatue(discoverable);
    // A quarter into its run the ball is on its way to the right.
    scene.ball()->animation()->pause();
    scene.ball()->animation()->setCurrentTime(2500);

    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        scene.render(&painter, QRectF(), scene.sceneRect());
    }
    const QString path = g_outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(path)) {
        std::fprintf(stderr, "waitingshot: cannot write %s\n", qPrintable(path));
        ++g_failures;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: waitingshot <application dir> <output dir>\n");
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);
    platform::installFontSubstitutions();
    g_appDir = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    g_outDir = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(g_outDir)) {
        std::fprintf(stderr, "waitingshot: cannot create %s\n", argv[2]);
        return 1;
    }

    // Skin and translations from the application directory; the start
    // settings go to a scratch folder so that its config.ini stays untouched.
    const QString scratch = g_outDir + QStringLiteral("/appdir");
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    QFile::link(g_appDir + QStringLiteral("/skin"), scratch + QStringLiteral("/skin"));
    QFile::link(g_appDir + QStringLiteral("/Language"), scratch + QStringLiteral("/Language"));
    QVUIDataManager::setAppPathOverride(scratch);

    // The OEM file as installed; this runs during the build, outside any
    // private network, so the usage recorder gets no address to upload to.
    QVOEMConfig *oem = QVOEMConfig::GetInstance();
    oem->readConfigFile(g_appDir + QStringLiteral("/oemConfig_osx.ini"));
    oem->m_BehaviorAddress_china.clear();
    oem->m_BehaviorAddress_foreign.clear();

    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initLanguageModule(&app);
    ui->setLanguageType(QVUIDataManager::Language_English);
    ui->initUIDataModule(1920, 1080);
    AppGlobalData::d()->collectLocalDeviceInfo();

    shoot(1920, 1080, QStringLiteral("waiting_1920x1080"), false);
    shoot(1920, 1080, QStringLiteral("waiting_1920x1080_discoverable"), true);
    shoot(1080, 1920, QStringLiteral("waiting_1080x1920"), false);
    ui->setLanguageType(QVUIDataManager::Language_Simplified);
    shoot(1920, 1080, QStringLiteral("waiting_1920x1080_zh"), true);

    QVUIDataManager::Release();
    return g_failures ? 1 : 0;
}
