/*
 * Shows a picture in a frameless window and fades the window's opacity from 1 to 0 over two
 * seconds. The end of the fade hides the widget and keeps it for another showInfo(), while a click
 * closes it for good.
 */
#include "ui/toolkit/qvinfowidget.h"

#include "ui/toolkit/picture.h"

#include <QPainter>
#include <QPropertyAnimation>

QVInfoWidget::QVInfoWidget(const QString &pixmapPath, QWidget *parent)
    : QWidget(parent)
    , fadeAnimation(new QPropertyAnimation(this, "windowOpacity", this))
    , infoPixmap(toolkit::loadPicture(pixmapPath))
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // After a click the object is gone, so an owner that keeps a pointer must allow for that.
    setAttribute(Qt::WA_DeleteOnClose);
    fadeAnimation->setDuration(2000);
    fadeAnimation->setStartValue(1.0);
    fadeAnimation->setEndValue(0.0);
    connect(fadeAnimation, &QPropertyAnimation::finished, this, &QVInfoWidget::slotAnimationOver);
}

void QVInfoWidget::showInfo()
{
    show();
    // start() does nothing on a running animation: stop first so the fade restarts.
    fadeAnimation->stop();
    fadeAnimation->start();
}

void QVInfoWidget::slotAnimationOver()
{
    // Using close() here would delete the widget because of WA_DeleteOnClose.
    hide();
}

void QVInfoWidget::setPixmap(const QPixmap &img)
{
    infoPixmap = img;
    update();
}

// The picture is stretched to exactly this size, without keeping its proportions.
void QVInfoWidget::setContentSize(int w, int h)
{
    contentWidth = w;
    contentHeight = h;
}

void QVInfoWidget::mouseReleaseEvent(QMouseEvent *)
{
    close();
}

void QVInfoWidget::paintEvent(QPaintEvent *)
{
    if (infoPixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(0, 0, contentWidth, contentHeight), infoPixmap);
}
