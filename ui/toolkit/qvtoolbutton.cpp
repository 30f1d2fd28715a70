/*
 * Paints the style background and a centred pixmap in place of the normal button look, so text and
 * icon do not appear.
 */
#include "ui/toolkit/qvtoolbutton.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleOption>

QVToolButton::QVToolButton(QWidget *parent)
    : QToolButton(parent)
{
}

void QVToolButton::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setRenderHints(QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (m_pixmap.isNull())
        return;
    // In a 60 x 60 button, a 120 x 60 pixmap fits as 60 x 30 and is drawn 40 x 20 at (10, 20).
    const QSize fitted = m_pixmap.size().scaled(size(), Qt::KeepAspectRatio);
    m_pixmap.setDevicePixelRatio(qApp->devicePixelRatio());
    const int dw = (2 * fitted.width()) / 3;
    const int dh = (2 * fitted.height()) / 3;
    painter.drawPixmap(QRect((width() - dw) / 2, (height() - dh) / 2, dw, dh), m_pixmap);
}
