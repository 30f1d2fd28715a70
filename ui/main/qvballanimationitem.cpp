#include "ui/main/qvballanimationitem.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QPainter>
#include <QPropertyAnimation>

QVBallAnimationItem::QVBallAnimationItem(int w, int h, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , ballAnimation(new QPropertyAnimation(this, "ballMove"))
    , itemRect(0, 0, w, h)
{
    ballAnimation->setDuration(RunDuration);
    ballAnimation->setLoopCount(-1);
}

QVBallAnimationItem::~QVBallAnimationItem()
{
    ballAnimation->stop();
}

QRectF QVBallAnimationItem::boundingRect() const
{
    return itemRect;
}

void QVBallAnimationItem::resetAnimation()
{
    const int W = int(itemRect.width());
    const int H = int(itemRect.height());
    const int start = ballGap + lineWidth;
    ballAnimation->stop();
    ballAnimation->setKeyValueAt(0, start);
    ballAnimation->setKeyValueAt(0.5, int(W - lineWidth - ballGap - int(H - 2 * (ballGap + lineWidth))));
    ballAnimation->setKeyValueAt(1, start);
    ballAnimation->start();
    if (paused)
        ballAnimation->pause();
}

void QVBallAnimationItem::resize(int w, int h)
{
    prepareGeometryChange();
    itemRect.setSize(QSizeF(w, h));
    resetAnimation();
    update();
}

void QVBallAnimationItem::startAnimation()
{
    ballAnimation->start();
}

void QVBallAnimationItem::stopAnimation()
{
    ballAnimation->stop();
}

void QVBallAnimationItem::setPaused(bool pause)
{
    paused = pause;
    if (pause && ballAnimation->state() == QAbstractAnimation::Running)
        ballAnimation->pause();
    else if (!pause && ballAnimation->state() == QAbstractAnimation::Paused)
        ballAnimation->resume();
}

void QVBallAnimationItem::setBallPosX(int x)
{
    ballPosX = x;
    update();
}

void QVBallAnimationItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QColor colour(255, 255, 255, 204);
    // On a high-density display the ball keeps the same gap in device pixels.
    const int ratio = qMax(1, QApplication::desktop()->devicePixelRatio());
    const int H = int(itemRect.height());
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(QPen(QBrush(colour, Qt::SolidPattern), lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(itemRect, H / 2, H / 2, Qt::AbsoluteSize);

    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    const int side = H - (2 * (ballGap + lineWidth)) / ratio;
    painter->drawEllipse(QRect(ballPosX, (ballGap + lineWidth) / ratio, side, side));
}
