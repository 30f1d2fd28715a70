#pragma once

#include "core/appglobaldata.h"
#include "core/localenvironment.h"
#include "core/qvoemconfig.h"
#include "stats/cybaseinfomanager.h"
#include "stats/cybehaviorlib.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QColor>
#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace toolkittest {

// An application directory of the test's own, with a skin folder; the UI
// singleton reads its files from there while the object lives.
class AppDir
{
public:
    AppDir()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(dir.path()).mkpath(QStringLiteral("skin"));
        QDir(dir.path()).mkpath(QStringLiteral("Language"));
        QVUIDataManager::setAppPathOverride(dir.path());
        // The usage recorder uploads at start; without an address it does not.
        QVOEMConfig *oem = QVOEMConfig::GetInstance();
        oem->m_PassageType = 0;
        oem->m_BehaviorAddress_china.clear();
        oem->m_BehaviorAddress_foreign.clear();
    }
    ~AppDir() { QVUIDataManager::setAppPathOverride(QString()); }
    QString path(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? dir.path() : dir.path() + QLatin1Char('/') + relative;
    }

private:
    QTemporaryDir dir;
};

// The local device named `hostName` on one 1920 x 1080 screen, with its user
// settings in `dataPath`, and the UI metrics of that screen.
inline void setUpScreen1080(const QString &dataPath, const QString &hostName = QStringLiteral("testhost"))
{
    LocalEnvironment env;
    env.hostName = hostName;
    env.screenGeometries = { QRect(0, 0, 1920, 1080) };
    env.dataPath = dataPath;
    AppGlobalData::d()->collectLocalDeviceInfo(env);
    QVUIDataManager::GetInstance()->initUIDataModule(1920, 1080);
}

// How often the usage recorder has counted `id` so far; -1 without a recorder.
inline int behaviourCount(int id)
{
    CYBehaviorLib *recorder = QVUIDataManager::GetInstance()->behaviorLib;
    if (!recorder || !recorder->baseInfoManager())
        return -1;
    for (const S_InfoBehavior &b : recorder->baseInfoManager()->getInfo()->behaviors) {
        if (b.id == id)
            return b.count;
    }
    return 0;
}

// A picture of one colour, written as PNG.
inline QString writePicture(const QString &path, QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    image.save(path, "PNG");
    return path;
}

// Not premultiplied, so that pixel() reads the colours as painted.
inline QImage blankImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Paints one item (and only it, at its origin) onto a transparent image.
inline QImage renderItem(QGraphicsItem *item, QSize size)
{
    QImage image = blankImage(size);
    QPainter painter(&image);
    item->paint(&painter, nullptr, nullptr);
    return image;
}

inline QImage renderWidget(QWidget *widget)
{
    QImage image = blankImage(widget->size());
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Bounding box of the pixels that differ from `background`.
inline QRect paintedBox(const QImage &image, QRgb background = 0)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                box = box.united(QRect(x, y, 1, 1));
        }
    }
    return box;
}

inline QColor pixel(const QImage &image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}

// Delivers a mouse event to the scene as a view would, with its own last and
// press positions.
inline void sendMouse(QGraphicsScene *scene, QEvent::Type type, QPointF pos, QPointF last, QPointF down,
                      Qt::MouseButton button = Qt::LeftButton)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(pos);
    event.setScreenPos(pos.toPoint());
    event.setButtonDownScenePos(Qt::LeftButton, down);
    event.setButtonDownScreenPos(Qt::LeftButton, down.toPoint());
    event.setLastScenePos(last);
    event.setLastScreenPos(last.toPoint());
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : button);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    QCoreApplication::sendEvent(scene, &event);
}

// The same, all at one point.
inline void sendMouse(QGraphicsScene *scene, QEvent::Type type, QPointF scenePos,
                      Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(scene, type, scenePos, scenePos, scenePos, button);
}

inline void sendHover(QGraphicsScene *scene, QGraphicsItem *item, QEvent::Type type)
{
    QGraphicsSceneHoverEvent event(type);
    scene->sendEvent(item, &event);
}

} // namespace toolkittest
