#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QtMessageHandler>
#include <QStringList>

namespace guidetest {

// Animation time that moves only when the test says so.
class StepDriver : public QAnimationDriver
{
public:
    StepDriver()
    {
        install();
        // Qt's animation clock may still run from an earlier driver, last
        // read up to 50 ms of real time ago; Qt would hand that time to the
        // first frame of the next animation it starts. One frame now, before
        // the test has made any animation, brings the clock up to date.
        if (isRunning())
            advance();
    }
    ~StepDriver() override { uninstall(); }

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
