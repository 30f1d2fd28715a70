/*
 * Holds the display awake with a repeating timer that reports user activity until the screen saver
 * is enabled again.
 */
#include "core/macscreensaver.h"

#include "platform/useractivity.h"

#include <QTimer>

// The given parent is ignored, so the creator owns this object; the timer is its child.
MacScreenSaver::MacScreenSaver(QObject *, int activityIntervalMs)
    : QObject(nullptr), activityTimer(new QTimer(this))
{
    activityTimer->setInterval(activityIntervalMs);
    connect(activityTimer, &QTimer::timeout, this, &MacScreenSaver::activityTimeout);
}

void MacScreenSaver::setScreenSaverEnabled(bool enabled)
{
    if (!enabled) {
        // The timer first fires only after a full interval, so the first report is made here.
        platform::reportUserActivity();
        activityTimer->start(); // restarts the period when already running
        inhibiting = activityTimer->isActive();
    } else {
        if (activityTimer->isActive())
            activityTimer->stop();
        inhibiting = false;
    }
}

void MacScreenSaver::activityTimeout()
{
    platform::reportUserActivity();
}
