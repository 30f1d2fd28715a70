/*
 * Rolls a ball to and fro along a rounded track. The property animation writes ballMove, which
 * calls setBallPosX; that stores the new x and asks for a repaint of the ball's old and new place,
 * and paint then draws the track and, through ballRect, the ball. The key values depend on the
 * item's size and are set in resetAnimation alone, so resize or resetAnimation has to run before
 * startAnimation can move the ball.
 */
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
    // With the gap and line width of 1, a 400 x 40 track has a ball of 40 - 4 = 36 px, which turns
    // round at x = 400 - 1 - 1 - 36 = 362 and so ends 2 px before the right edge.
    ballAnimation->setKeyValueAt(0.5, int(W - lineWidth - ballGap - int(H - 2 * (ballGap + lineWidth))));
    ballAnimation->setKeyValueAt(1, start);
    ballAnimation->start();
    if (paused)
        ballAnimation->pause();
}

void QVBallAnimationItem::resize(int w, int h)
{
    // The scene must hear of the change before boundingRect differs, or its item index goes stale.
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
    if (x == ballPosX)
        return;
    // Sixty steps a second: repaint only where the ball was and where it is,
    // not the whole track. The antialiased ball stays inside its rectangle,
    // and a wider area would reach the items above and below the track.
    const QRectF dirty = ballRect(ballPosX).united(ballRect(x));
    ballPosX = x;
    update(dirty);
}

QRect QVBallAnimationItem::ballRect(int x) const
{
    // On a high-density display the ball keeps the same gap in device pixels.
    const int ratio = qMax(1, QApplication::desktop()->devicePixelRatio());
    const int side = int(itemRect.height()) - (2 * (ballGap + lineWidth)) / ratio;
    return QRect(x, (ballGap + lineWidth) / ratio, side, side);
}

void QVBallAnimationItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QColor colour(255, 255, 255, 204);
    const int H = int(itemRect.height());
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(QPen(QBrush(colour, Qt::SolidPattern), lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(itemRect, H / 2, H / 2, Qt::AbsoluteSize);

    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawEllipse(ballRect(ballPosX));
}
