/*
 * Paints a centred pixmap, while the base class supplies the item's size, hover and click
 * handling.
 */
#include "ui/toolkit/qvgraphicsimagebtn.h"

#include <QGuiApplication>
#include <QPainter>

QVGraphicsImageBtn::QVGraphicsImageBtn(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
}

void QVGraphicsImageBtn::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    update();
}

void QVGraphicsImageBtn::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(Qt::NoPen);
    if (m_pixmap.isNull())
        return;
    const QRectF B = boundingRect();
    const QSize fitted = m_pixmap.size().scaled(int(B.width()), int(B.height()), Qt::KeepAspectRatio);
    // For example, a 200x100 pixmap in a 90x90 item fits as 90x45, so it is drawn 60x30 at (15,
    // 30).
    const int dw = (2 * fitted.width()) / 3;
    const int dh = (2 * fitted.height()) / 3;
    m_pixmap.setDevicePixelRatio(qApp->devicePixelRatio());
    const int x = int((B.width() - dw) * 0.5);
    const int y = int((B.height() - dh) * 0.5);
    painter->drawPixmap(QRect(x, y, dw, dh), m_pixmap);
}
