/*
 * Leaves the counting to the user of the class, which raises the public counters directly; the
 * timer tick only moves frames and rects to their last values and never touches the totals.
 */
#pragma once
// Counts painted frames and update rectangles per second.

#include <QObject>
#include <QTimer>

class SimplePerformance : public QObject
{
    Q_OBJECT
public:
    explicit SimplePerformance(QObject *parent = nullptr);

    void start();
    void stop();
    void pause() { stop(); }
    void resume() { start(); }
    void reset(bool start);
    bool isActive() const { return timer.isActive(); }

    int totalFrames = 0;
    int totalRects = 0;
    int frames = 0;
    int rects = 0;
    int lastFrames = 0;
    int lastRects = 0;
    double targetFps = 60.0;

signals:
    void fpsTick(qreal fps);

public slots:
    void onTimeOut();

private:
    QTimer timer;
};
