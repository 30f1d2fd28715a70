/*
 * Draws one receiver screen as a thin frame, a centred square picture and an optional corner mark,
 * and turns the base class's click into a signal carrying the item's id.
 */
#include "ui/main/qvreceiverscreenitem.h"

#include <QPainter>
#include <QtMath>

QVReceiverScreenItem::QVReceiverScreenItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
    connect(this, &QVGraphicsObject::clicked, this, &QVReceiverScreenItem::slotClicked);
}

void QVReceiverScreenItem::setDevPixmap(const QPixmap &pixmap)
{
    m_devPixmap = pixmap;
    update();
}

// The side is 0.8 of the shorter edge, centred both ways: a 200 by 100 item gives an 80 pixel
// square at (60, 10).
QRect QVReceiverScreenItem::pictureRect() const
{
    const double w = m_rect.width();
    const double h = m_rect.height();
    const int f = int(0.8 * qMin(w, h));
    return QRect(int((w - f) * 0.5), int((h - f) * 0.5), f, f);
}

// A 100 by 100 item gives an 18 pixel square at x 80.
QRect QVReceiverScreenItem::markRect() const
{
    const double w = m_rect.width();
    const int m = int(double(2.0f / 11.0f) * qMin(w, m_rect.height()));
    return QRect(int(double(89.0f / 110.0f) * w), 0, m, m);
}

void QVReceiverScreenItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setPen(QPen(QColor(200, 200, 200, 255), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(m_rect);
    if (!m_devPixmap.isNull())
        painter->drawPixmap(pictureRect(), m_devPixmap);
    if (showsMark() && !m_devSelectedMarkPixmap.isNull())
        painter->drawPixmap(markRect(), m_devSelectedMarkPixmap);
}

void QVReceiverScreenItem::slotClicked()
{
    emit screenClicked(m_nId);
}
