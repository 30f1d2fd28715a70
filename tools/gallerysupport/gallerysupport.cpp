/*
 * Sets up the run of a screenshot tool, renders scenes and widgets into images and writes those as
 * PNG files. start() has to come first, because it fills the tool name and the two directories
 * that the path helpers and save() read from file-level variables. save() adds each failed write
 * to a shared count, which exitCode() turns into the program's result at the end. Devices stands
 * apart from this state and owns the made-up device records it hands out.
 */
#include "tools/gallerysupport/gallerysupport.h"

#include "core/appglobaldata.h"
#include "core/deviceinfo.h"
#include "core/localenvironment.h"
#include "core/qvoemconfig.h"
#include "platform/gui/fontsubstitutions.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <memory>

namespace gallery {

namespace {

const char *g_tool = "gallery";
QString g_appDir;
QString g_outDir;
int g_failures = 0;
// Kept at file level so that the folder outlives setUpMainWindow(), which passes its path on as
// the data path. A second call there replaces it and deletes the earlier folder.
std::unique_ptr<QTemporaryDir> g_data;

} // namespace

int start(int argc, char **argv, const char *tool, Oem oem)
{
    g_tool = tool;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <application dir> <output dir>\n", tool);
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);
    platform::setUpProgramFonts();
    // Made absolute because it becomes the target of the links below: a relative target would be
    // resolved from the scratch folder, not from the current directory.
    g_appDir = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    g_outDir = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(g_outDir)) {
        std::fprintf(stderr, "%s: cannot create %s\n", tool, argv[2]);
        return 1;
    }

    // Skin and translations from the application directory; the settings of
    // this run go to a scratch folder so that no real config.ini changes.
    const QString scratch = g_outDir + QStringLiteral("/appdir");
    // QFile::link() does not replace an existing name, so links left by an earlier run would keep
    // pointing at that run's application directory.
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    QFile::link(g_appDir + QStringLiteral("/skin"), scratch + QStringLiteral("/skin"));
    QFile::link(g_appDir + QStringLiteral("/Language"), scratch + QStringLiteral("/Language"));
    QVUIDataManager::setAppPathOverride(scratch);

    // This runs during the build, outside any private network: the usage
    // recorder gets no address, so it never uploads.
    QVOEMConfig *config = QVOEMConfig::GetInstance();
    switch (oem) {
    case Oem::Defaults:
        config->m_PassageType = 0;
        config->m_BehaviorAddress_china.clear();
        break;
    case Oem::InstalledFile:
        config->readConfigFile(g_appDir + QStringLiteral("/oemConfig_osx.ini"));
        // Cleared after the read, so that whatever the file sets here is dropped.
        config->m_BehaviorAddress_china.clear();
        config->m_BehaviorAddress_foreign.clear();
        break;
    }
    return 0;
}

void setUpMainWindow(QApplication &app, const QString &hostName, bool foundout)
{
    g_data = std::make_unique<QTemporaryDir>();
    LocalEnvironment env;
    env.hostName = hostName;
    env.screenGeometries = { QRect(0, 0, 1920, 1080) };
    env.dataPath = g_data->path();
    AppGlobalData::d()->collectLocalDeviceInfo(env);
    AppGlobalData::d()->setFoundout(foundout);

    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initLanguageModule(&app);
    ui->setLanguageType(QVUIDataManager::Language_English);
    ui->initUIDataModule(1920, 1080);
    ui->beSender = true;
}

QString appDir()
{
    return g_appDir;
}

QString outDir()
{
    return g_outDir;
}

QString skin(const QString &name)
{
    return g_appDir + QStringLiteral("/skin/") + name;
}

void save(const QImage &image, const QString &name)
{
    const QString path = g_outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    // A failed write does not stop the tool; later pictures are still tried. A widget of zero size
    // gives a null image, which fails here too.
    if (!image.save(path)) {
        std::fprintf(stderr, "%s: cannot write %s\n", g_tool, qPrintable(path));
        ++g_failures;
    }
}

void saveWidget(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    save(renderWidget(widget, Qt::black), name);
}

int exitCode()
{
    return g_failures ? 1 : 0;
}

QImage renderScene(QGraphicsScene &scene, const QColor &background, QPainter::RenderHints hints)
{
    QImage image(scene.sceneRect().size().toSize(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it must be filled before anything translucent is
    // painted on it.
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHints(hints);
    scene.render(&painter, QRectF(), scene.sceneRect());
    painter.end();
    return image;
}

QImage renderWidget(QWidget *widget, const QColor &background, QWidget::RenderFlags flags)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(background);
    widget->render(&image, QPoint(), QRegion(), flags);
    return image;
}

// Defined here because the header only declares DeviceInfo, and destroying the unique_ptrs needs
// the complete type.
Devices::Devices() = default;
Devices::~Devices() = default;

DeviceInfo *Devices::add(const QString &name, const QHostAddress &ip, int type, const QList<QSize> &screens)
{
    auto device = std::make_unique<DeviceInfo>();
    device->uid = QUuid::createUuid();
    device->name = name;
    device->ip = ip;
    device->deviceType = quint8(type);
    device->foundout = 1;
    device->screenCount = screens.size();
    for (int i = 0; i < screens.size(); ++i) {
        device->screens[i].width = quint16(screens.at(i).width());
        device->screens[i].height = quint16(screens.at(i).height());
    }
    m_devices.push_back(std::move(device));
    // The pointer survives later add() calls, since a growing vector moves the unique_ptrs and not
    // the devices. It ends with clear() or the Devices object, and the caller must not delete it.
    return m_devices.back().get();
}

void Devices::clear()
{
    m_devices.clear();
}

} // namespace gallery
