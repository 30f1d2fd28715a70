// Renders the receiver's waiting page to PNG files, as the main window shows
// it, with this machine's name, addresses and the skin and translations of an
// application directory: waitingshot <application dir> <output dir>

#include "core/appglobaldata.h"
#include "ui/main/qvballanimationitem.h"
#include "ui/main/qvwaitingscene.h"
#include "ui/toolkit/qvuidatamanager.h"
#include "tools/gallerysupport/gallerysupport.h"

#include <QApplication>
#include <QPropertyAnimation>

namespace {

void shoot(int w, int h, const QString &name, bool discoverable)
{
    // Built two pixels small and resized, and given the background, as the main window does.
    QVWaitingScene scene(w - 2, h - 2);
    const QPixmap background(gallery::skin(QStringLiteral("waiting/0.png")));
    if (!background.isNull())
        scene.setBackgroundBrush(background.scaled(w - 2, h - 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    scene.resize(w, h);
    scene.slotReflushIp();
    scene.updateAllowBtnStatue(discoverable);
    // A quarter into its run the ball is on its way to the right.
    scene.ball()->animation()->pause();
    scene.ball()->animation()->setCurrentTime(2500);

    gallery::save(gallery::renderScene(scene, Qt::black), name);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (const int failed = gallery::start(argc, argv, "waitingshot", gallery::Oem::InstalledFile))
        return failed;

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
    return gallery::exitCode();
}
