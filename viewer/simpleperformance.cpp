/*
 * Turns running counts into per-second figures: each tick of a one-second timer saves the current
 * counts as the last ones, clears them and emits the frame count.
 */
#include "viewer/simpleperformance.h"

SimplePerformance::SimplePerformance(QObject *parent) : QObject(parent)
{
    timer.setInterval(1000);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &SimplePerformance::onTimeOut);
}

void SimplePerformance::start()
{
    timer.start();
}

void SimplePerformance::stop()
{
    timer.stop();
}

void SimplePerformance::reset(bool startAgain)
{
    // Stopped first, so that a restart begins a full second.
    timer.stop();
    totalFrames = totalRects = frames = rects = lastFrames = lastRects = 0;
    targetFps = 60.0;
    if (startAgain)
        timer.start();
}

void SimplePerformance::onTimeOut()
{
    lastFrames = frames;
    lastRects = rects;
    frames = 0;
    rects = 0;
    emit fpsTick(qreal(lastFrames));
}
