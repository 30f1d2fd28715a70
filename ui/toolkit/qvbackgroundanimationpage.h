#pragma once

#include <QGraphicsObject>
#include <QList>

class QPropertyAnimation;

// A slow zooming slideshow behind a page: one picture at a time, covering
// the scene and growing by half over 20 s, the next picture on every loop.
class QVBackgroundAnimationPage : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(QRectF drawRect READ getCurDrawRect WRITE setCurDrawRect)

public:
    explicit QVBackgroundAnimationPage(QGraphicsItem *parent = nullptr);
    ~QVBackgroundAnimationPage() override;

    void addPixmap(const QString &path);
    void resetAnimation();
    void startAnimation();
    void stopAnimation();
    // A paused slideshow keeps its picture and costs no frame ticks; a start
    // while paused waits for the resume.
    void setPaused(bool paused);
    void setCurDrawRect(const QRectF &rect);
    QRectF getCurDrawRect() const { return curDrawRect; }

    QPropertyAnimation *drawAnimation() const { return animation; }
    int pixmapCount() const { return pixmaps.size(); }
    int currentLoop() const { return loopCount; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private slots:
    void slotCurrentLoopChanged(int loop);

private:
    QPropertyAnimation *animation;
    QRectF curDrawRect;
    QRectF itemRect;
    QList<QPixmap *> pixmaps;
    int loopCount = 0;
    bool paused = false;
};
