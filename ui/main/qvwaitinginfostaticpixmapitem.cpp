/*
 * Draws one string centred in the item's rectangle, with a font size derived from the rectangle's
 * height, so resizing the item also rescales its text.
 */
#include "ui/main/qvwaitinginfostaticpixmapitem.h"

#include <QPainter>

QVWaitingInfoStaticPixmapItem::QVWaitingInfoStaticPixmapItem(int w, int h, QGraphicsItem *)
    : QGraphicsObject(nullptr) // placed by its scene, never inside another item
    , itemRect(0, 0, w, h)
{
}

QRectF QVWaitingInfoStaticPixmapItem::boundingRect() const
{
    return itemRect;
}

void QVWaitingInfoStaticPixmapItem::setInfo(const QString &text)
{
    info = text;
    update();
}

void QVWaitingInfoStaticPixmapItem::resize(int w, int h)
{
    // The scene must learn of the change while boundingRect() still returns the old area.
    prepareGeometryChange();
    itemRect.setSize(QSizeF(w, h));
    update();
}

// Two thirds of the height, truncated: 48 gives 32, while 1 gives 0.
int QVWaitingInfoStaticPixmapItem::textPixelSize(double h)
{
    return int((h + h) / 3.0);
}

void QVWaitingInfoStaticPixmapItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (!pixmap.isNull())
        painter->drawPixmap(QRectF(0, 0, itemRect.width(), itemRect.height() * 0.25), pixmap, pixmap.rect());
    const int size = textPixelSize(itemRect.height());
    // QFont accepts only pixel sizes above zero, so a very flat item shows no text.
    if (size <= 0)
        return;
    QFont font;
    font.setPixelSize(size);
    painter->setFont(font);
    painter->setPen(QColor(255, 255, 255, 255));
    painter->drawText(itemRect, Qt::AlignCenter, info);
}
