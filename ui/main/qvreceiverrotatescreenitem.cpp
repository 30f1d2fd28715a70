/*
 * Paints a button that has no visible background until the pointer is over it, with its icon
 * centred.
 */
#include "ui/main/qvreceiverrotatescreenitem.h"

#include <QPainter>

QVReceiverRotateScreenItem::QVReceiverRotateScreenItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
    // Qt sends an item no hover events unless it asks for them.
    setAcceptHoverEvents(true);
}

QColor QVReceiverRotateScreenItem::currentColor() const
{
    // Hover is tested first, so the pressed colour shows only under the pointer.
    if (!m_hover)
        return QColor(255, 255, 255, 0);
    return m_pressed ? QColor(41, 171, 226, 128) : QColor(255, 255, 255, 100);
}

QRect QVReceiverRotateScreenItem::iconRect() const
{
    // At 110 by 82 the icon is 35 by 32, placed at 37, 25.
    const int w = int(0.32 * m_rect.width());
    const int h = int(0.4 * m_rect.height());
    return QRect(int((m_rect.width() - w) * 0.5), int((m_rect.height() - h) * 0.5), w, h);
}

void QVReceiverRotateScreenItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                            | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(currentColor());
    painter->drawRoundedRect(m_rect, 10, 10);
    if (!m_pixmap.isNull())
        painter->drawPixmap(iconRect(), m_pixmap);
}
