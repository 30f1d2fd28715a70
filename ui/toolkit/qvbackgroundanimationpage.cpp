/*
 * Animates the drawRect property from a rectangle that just covers the scene to one 1.5 times as
 * large, and paints the current picture into it. Pictures are added first, then resetAnimation()
 * computes the two rectangles, then startAnimation() runs them; without a picture or a scene the
 * reset does nothing. Every loop change raises loopCount, and its remainder by the list size picks
 * the picture.
 */
#include "ui/toolkit/qvbackgroundanimationpage.h"

#include "ui/toolkit/picture.h"

#include <QFileInfo>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>

QVBackgroundAnimationPage::QVBackgroundAnimationPage(QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , animation(new QPropertyAnimation(this, "drawRect", this))
{
    connect(animation, &QPropertyAnimation::currentLoopChanged,
            this, &QVBackgroundAnimationPage::slotCurrentLoopChanged);
    animation->setDuration(20000);
}

QVBackgroundAnimationPage::~QVBackgroundAnimationPage()
{
    qDeleteAll(pixmaps);
    pixmaps.clear();
}

void QVBackgroundAnimationPage::addPixmap(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    // A file that is not a picture would make a zero-sized slide.
    const QPixmap picture = toolkit::loadPicture(path);
    if (picture.isNull())
        return;
    auto *pixmap = new QPixmap(picture);
    prepareGeometryChange();
    pixmaps.append(pixmap);
    itemRect = pixmap->rect();
}

void QVBackgroundAnimationPage::resetAnimation()
{
    const QGraphicsScene *owner = scene();
    if (pixmaps.isEmpty() || !owner)
        return;
    const QRectF sceneRect = owner->sceneRect();
    const int W = qRound(sceneRect.width());
    const int H = qRound(sceneRect.height());
    // The first picture sets the frame for the whole list. One of 1600 by 1200 in a scene of 1920
    // by 1080 scales to 1920 by 1440, so the zoom runs from (0, -180) to 2880 by 2160 at (-480,
    // -540).
    const QSize covered = pixmaps.first()->size().scaled(W, H, Qt::KeepAspectRatioByExpanding);
    const double w = covered.width();
    const double h = covered.height();

    const QRectF start((W - w) * 0.5, (H - h) * 0.5, w, h);
    const QRectF end((W - 1.5 * w) * 0.5, (H - 1.5 * h) * 0.5, 1.5 * w, 1.5 * h);
    animation->stop();
    animation->setKeyValueAt(0, start);
    animation->setKeyValueAt(1, end);
    animation->setLoopCount(-1);
    setCurDrawRect(sceneRect);
}

void QVBackgroundAnimationPage::startAnimation()
{
    animation->start();
    // Only a running animation can be paused, so it is started first.
    if (paused)
        animation->pause();
}

void QVBackgroundAnimationPage::stopAnimation()
{
    animation->stop();
}

void QVBackgroundAnimationPage::setPaused(bool pause)
{
    paused = pause;
    // A stopped animation is left alone; the stored flag takes effect in startAnimation().
    if (pause && animation->state() == QAbstractAnimation::Running)
        animation->pause();
    else if (!pause && animation->state() == QAbstractAnimation::Paused)
        animation->resume();
}

void QVBackgroundAnimationPage::setCurDrawRect(const QRectF &rect)
{
    // The picture is drawn here, beyond the picture's own rectangle.
    prepareGeometryChange();
    curDrawRect = rect;
    update();
}

QRectF QVBackgroundAnimationPage::boundingRect() const
{
    if (pixmaps.isEmpty())
        return itemRect;
    return itemRect.united(curDrawRect);
}

void QVBackgroundAnimationPage::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (pixmaps.isEmpty() || loopCount < 0)
        return;
    const QPixmap *pixmap = pixmaps.at(loopCount % pixmaps.size());
    painter->drawPixmap(curDrawRect, *pixmap, pixmap->rect());
}

void QVBackgroundAnimationPage::slotCurrentLoopChanged(int)
{
    // Counted here instead of taken from the argument, so a restart does not begin the count at 0
    // again.
    ++loopCount;
    update();
}
