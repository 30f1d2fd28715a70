#pragma once

#include "core/qvoemconfig.h"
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

// Delivers a mouse event to the scene as a view would.
inline void sendMouse(QGraphicsScene *scene, QEvent::Type type, QPointF scenePos,
                      Qt::MouseButton button = Qt::LeftButton)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(scenePos);
    event.setScreenPos(scenePos.toPoint());
    event.setButtonDownScenePos(Qt::LeftButton, scenePos);
    event.setButtonDownScreenPos(Qt::LeftButton, scenePos.toPoint());
    event.setLastScenePos(scenePos);
    event.setLastScreenPos(scenePos.toPoint());
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : button);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    QCoreApplication::sendEvent(scene, &event);
}

inline void sendHover(QGraphicsScene *scene, QGraphicsItem *item, QEvent::Type type)
{
    QGraphicsSceneHoverEvent event(type);
    scene->sendEvent(item, &event);
}

} // namespace toolkittest
