#pragma once
// What the screenshot tools share: `<tool> <application dir> <output dir>`,
// a scratch application directory, a usage recorder that never uploads, and
// rendering scenes and widgets to PNG files in the output directory.

#include <QColor>
#include <QList>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QApplication;
class QGraphicsScene;
class QHostAddress;
class QImage;
struct DeviceInfo;

namespace gallery {

// Where the OEM settings of the run come from.
enum class Oem {
    Defaults,      // the built-in ones
    InstalledFile, // the application directory's oemConfig_osx.ini
};

// Reads the arguments, creates the output directory and points the program at
// a scratch copy of the application directory. Returns 0 when the tool may go
// on, otherwise the exit code it should return. Call after QApplication.
int start(int argc, char **argv, const char *tool, Oem oem);

// For the main window: this machine as `hostName` on one 1920 x 1080 screen,
// its user settings in a scratch folder, and the interface in English at that
// size on the sender side.
void setUpMainWindow(QApplication &app, const QString &hostName, bool foundout);

QString appDir();
QString outDir();
// A picture of the application directory's skin.
QString skin(const QString &name);

// Writes <output dir>/<name>.png; a failure is reported and counted.
void save(const QImage &image, const QString &name);
// The widget once pending events are handled, over black.
void saveWidget(QWidget *widget, const QString &name);
// 0 when every picture was written, else 1.
int exitCode();

QImage renderScene(QGraphicsScene &scene, const QColor &background,
                   QPainter::RenderHints hints = QPainter::Antialiasing | QPainter::TextAntialiasing
                                                 | QPainter::SmoothPixmapTransform);
QImage renderWidget(QWidget *widget, const QColor &background,
                    QWidget::RenderFlags flags = QWidget::DrawChildren);

// Receivers for the pages to list, as discovery would have found them.
class Devices
{
public:
    Devices();
    ~Devices();
    // A found-out device of `type` with one entry per screen size.
    DeviceInfo *add(const QString &name, const QHostAddress &ip, int type, const QList<QSize> &screens);
    void clear();
    int size() const { return int(m_devices.size()); }

private:
    std::vector<std::unique_ptr<DeviceInfo>> m_devices;
};

} // namespace gallery
