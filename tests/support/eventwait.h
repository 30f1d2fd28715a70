#pragma once
// Waiting for a condition while the event loop runs at full speed.
//
// QTest::qWaitFor and QTRY_* sleep 10 ms between their passes over the event
// loop, so a relay on the test's own thread moves at most a socket buffer per
// 10 ms while they wait. Here the loop blocks only in its own poll: sockets are
// served the moment they are ready, and the condition is checked every
// millisecond. The time-out is a safety net, never the verdict's clock.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace eventwait {

// Runs the event loop until `done()` holds or `timeoutMs` have passed; gives
// back whether it holds.
template <typename Done>
bool until(Done done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // As QTest::qWaitFor does: what was deleted later is gone before each check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start(1);
    deadline.start(timeoutMs);
    loop.exec();
    return done();
}

} // namespace eventwait
