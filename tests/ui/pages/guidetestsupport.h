#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QtMessageHandler>
#include <QStringList>
#include <QVariantAnimation>

namespace guidetest {

// Animation time that moves only when the test says so.
//
// Qt stops its animation clock once every animation has ended, and reads the
// wall clock when it starts it again: whatever real time passes between its
// two reads (a preemption on a loaded machine) goes to the first frame of the
// animation that restarted it. So the clock starts once, here, and never
// stops while the driver is installed: an animation of the driver's own runs
// all along, and the test's animations join a clock that only step() moves.
class StepDriver : public QAnimationDriver
{
public:
    StepDriver()
    {
        install();
        m_keepRunning.setStartValue(0);
        m_keepRunning.setEndValue(1);
        m_keepRunning.setDuration(1000);
        m_keepRunning.setLoopCount(-1);
        m_keepRunning.start();
        // Frames until it moves: Qt's clock then runs on ours, and the real
        // time it had counted (from this start, or from an earlier driver)
        // went to this animation alone.
        for (int frame = 0; m_keepRunning.currentTime() == 0; ++frame) {
            if (frame == 100)
                qFatal("StepDriver: Qt's animation clock does not run on this driver");
            QCoreApplication::processEvents();
            ++m_elapsed;
            advance();
        }
    }
    ~StepDriver() override { uninstall(); }

    // Runs `ms` milliseconds of animation in frames of `frame` ms; animations
    // started just before join at the first frame.
    void step(qint64 ms, qint64 frame = 10)
    {
        while (ms > 0) {
            // Starting an animation takes up to two queued hops inside Qt.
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
    QVariantAnimation m_keepRunning;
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
