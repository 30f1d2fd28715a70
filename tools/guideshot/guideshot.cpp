// Renders the start-up guide and the tutorial overlay's pages to PNG files with
// the skin and translations of an application directory:
// guideshot <application dir> <output dir>

#include "ui/pages/qvguidescene.h"
#include "ui/pages/qvuserhelpingscene.h"
#include "ui/toolkit/qvuidatamanager.h"
#include "tools/gallerysupport/gallerysupport.h"

#include <QApplication>
#include <QPainter>
#include <QPropertyAnimation>

namespace {

using gallery::save;

// The guide as the main window shows it at start, at `ms` into its fade, over
// a plain dark window.
void shootGuide(int w, int h, int ms, const QString &name)
{
    QVGuideScene scene;
    scene.resize(w, h);
    scene.fadeAnimation()->pause();
    scene.fadeAnimation()->setCurrentTime(ms);

    save(gallery::renderScene(scene, QColor(24, 30, 40)), name);
}

// One page of the tutorial as it lies over the window below a title bar
// `titleBar` high; the bar is sketched so that the page sits where it will.
void shootTutorialPage(int w, int h, int titleBar, int index, const QString &name)
{
    QWidget window;
    window.resize(w, h);
    auto *overlay = new QvUserHelpingScene(&window);
    overlay->resizeUi(w, h - titleBar);
    overlay->retranslateUi();
    overlay->move(0, titleBar);
    QWidget *page = overlay->page(index);
    page->move(0, 0);
    page->show();
    page->raise();

    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(31, 111, 235));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::white);
        QFont font(QStringLiteral("微软雅黑"));
        font.setPixelSize(titleBar * 2 / 5);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, w, titleBar), Qt::AlignCenter, QStringLiteral("Help"));
    }
    page->render(&image, QPoint(0, titleBar), QRegion(), QWidget::DrawChildren);
    save(image, name);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (const int failed = gallery::start(argc, argv, "guideshot", gallery::Oem::InstalledFile))
        return failed;

    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initLanguageModule(&app);
    ui->setLanguageType(QVUIDataManager::Language_English);

    shootGuide(1920, 1080, 0, QStringLiteral("guide_1920x1080"));
    shootGuide(1080, 1920, 0, QStringLiteral("guide_1080x1920"));
    shootGuide(1920, 1080, 1500, QStringLiteral("guide_1920x1080_fading"));
    // At 1920 x 1080 the title bar is 100 high.
    shootTutorialPage(1920, 1080, 100, QvUserHelpingScene::Page_Sender, QStringLiteral("tutorial_1_sender"));
    shootTutorialPage(1920, 1080, 100, QvUserHelpingScene::Page_Receiver, QStringLiteral("tutorial_2_receiver"));
    shootTutorialPage(1920, 1080, 100, QvUserHelpingScene::Page_StartProjection,
                      QStringLiteral("tutorial_3_start_projection"));
    shootTutorialPage(1920, 1080, 100, QvUserHelpingScene::Page_Instructions,
                      QStringLiteral("tutorial_0_instructions_unused"));

    ui->setLanguageType(QVUIDataManager::Language_Simplified);
    shootGuide(1920, 1080, 0, QStringLiteral("guide_1920x1080_zh"));
    shootTutorialPage(1920, 1080, 100, QvUserHelpingScene::Page_StartProjection,
                      QStringLiteral("tutorial_3_start_projection_zh"));

    QVUIDataManager::Release();
    return gallery::exitCode();
}
