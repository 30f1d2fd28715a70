// Renders the start-up guide and the tutorial overlay's pages to PNG files with
// the skin and translations of an application directory:
// guideshot <application dir> <output dir>

#include "core/qvoemconfig.h"
#include "platform/gui/fontsubstitutions.h"
#include "ui/pages/qvguidescene.h"
#include "ui/pages/qvuserhelpingscene.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStandardPaths>
#include <cstdio>

namespace {

QString g_outDir;
int g_failures = 0;

void save(const QImage &image, const QString &name)
{
    const QString path = g_outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(path)) {
        std::fprintf(stderr, "guideshot: cannot write %s\n", qPrintable(path));
        ++g_failures;
    }
}

// The guide as the main window shows it at start, at `ms` into its fade, over
// a plain dark window.
void shootGuide(int w, int h, int ms, const QString &name)
{
    QVGuideScene scene;
    scene.resize(w, h);
    scene.fadeAnimation()->pause();
    scene.fadeAnimation()->setCurrentTime(ms);

    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(24, 30, 40));
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        scene.render(&painter, QRectF(), scene.sceneRect());
    }
    save(image, name);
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: guideshot <application dir> <output dir>\n");
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);
    platform::installFontSubstitutions();
    const QString appDir = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    g_outDir = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(g_outDir)) {
        std::fprintf(stderr, "guideshot: cannot create %s\n", argv[2]);
        return 1;
    }

    // Skin and translations from the application directory; the start
    // settings go to a scratch folder so that its config.ini stays untouched.
    const QString scratch = g_outDir + QStringLiteral("/appdir");
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    QFile::link(appDir + QStringLiteral("/skin"), scratch + QStringLiteral("/skin"));
    QFile::link(appDir + QStringLiteral("/Language"), scratch + QStringLiteral("/Language"));
    QVUIDataManager::setAppPathOverride(scratch);

    // The OEM file as installed, without an address for the usage upload.
    QVOEMConfig *oem = QVOEMConfig::GetInstance();
    oem->readConfigFile(appDir + QStringLiteral("/oemConfig_osx.ini"));
    oem->m_BehaviorAddress_china.clear();
    oem->m_BehaviorAddress_foreign.clear();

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
    return g_failures ? 1 : 0;
}
