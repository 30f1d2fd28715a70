#pragma once

#include <QGraphicsObject>
#include <memory>

class QPropertyAnimation;

// A ball that rolls to and fro in a rounded track, endlessly: one run of 12 s
// carries it from the left end to the right end and back.
class QVBallAnimationItem : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(int ballMove READ getBallPosX WRITE setBallPosX)

public:
    static constexpr int RunDuration = 12000;

    QVBallAnimationItem(int w, int h, QGraphicsItem *parent = nullptr);
    ~QVBallAnimationItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void resetAnimation();
    void resize(int w, int h);
    void startAnimation();
    void stopAnimation();
    // A paused ball keeps its place and costs no frame ticks; a new run
    // (resetAnimation) stays paused until it is resumed.
    void setPaused(bool paused);
    int getBallPosX() const { return ballPosX; }
    void setBallPosX(int x);

    QPropertyAnimation *animation() const { return ballAnimation.get(); }
    // Where the ball is drawn with its left edge at x, in item coordinates.
    QRect ballRect(int x) const;

private:
    std::unique_ptr<QPropertyAnimation> ballAnimation;
    QRectF itemRect;
    int ballPosX = 0;
    int lineWidth = 1;
    int ballGap = 1;
    bool paused = false;
};
