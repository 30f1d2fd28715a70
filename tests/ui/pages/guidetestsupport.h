#pragma once

#include "tests/support/eventwait.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QtMessageHandler>
#include <QStringList>

namespace guidetest {

// Animation time that moves only when the test says so.
class StepDriver : public QAnimationDriver
{
public:
    StepDriver() { install(); }
    ~StepDriver() override
    {
        // Qt stops its animation clock some queued hops after the last
        // animation is gone. Uninstalled before that, the clock would pass on
        // running to Qt's own real-time driver, and the next driver's first
        // frame would carry up to 50 ms of real time. The time-out only keeps
        // a test that leaks a running animation from hanging here.
        eventwait::until([this] { return !isRunning(); }, 5000);
        uninstall();
    }

    // Runs `ms` milliseconds of animation in frames of `frame` ms; animations
    // started just before join at the first frame.
    void step(qint64 ms, qint64 frame = 10)
    {
        while (ms > 0) {
            // Starting an animation takes two queued hops inside Qt.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            const qint64 d = qMin(ms, frame);
            m_elapsed += d;
            ms -= d;
            advance();
        }
        QCoreApplication::processEvents();
    }
    qint64 elapsed() const override { return m_elapsed; }

protected:
    // Qt counts from zero each time the driver starts again after every
    // animation had stopped.
    void start() override
    {
        m_elapsed = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_elapsed = 0;
};

// Collects the warnings Qt writes while it lives.
class WarningCatcher
{
public:
    WarningCatcher()
    {
        s_warnings = &warnings;
        m_previous = qInstallMessageHandler(&WarningCatcher::handler);
    }
    ~WarningCatcher()
    {
        qInstallMessageHandler(m_previous);
        s_warnings = nullptr;
    }
    QStringList warnings;

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg && s_warnings)
            s_warnings->append(message);
    }
    static inline QStringList *s_warnings = nullptr;
    QtMessageHandler m_previous;
};

} // namespace guidetest
