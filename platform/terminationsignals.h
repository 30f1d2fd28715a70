#pragma once

#include <QObject>

#include <chrono>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C, a closed
// terminal) become an event of the loop, so that the program ends as its own
// quit does instead of dying by the signal. A real handler, not a blocked
// signal read through signalfd: the first process of a PID namespace never
// gets a signal it leaves at its default, blocked or not.
//
// One per process. The handlers stay for the rest of the process, also after
// this object has gone: a signal then changes nothing but a forced end.
//
// An end may stall. A signal that comes once the first has been in for the
// forced-end interval ends the process at once, in the handler, with status
// 128 + the signal; what it started ends with it by its parent-death signal.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the handlers could not be installed.
    bool isActive() const { return m_notifier != nullptr; }

    static constexpr std::chrono::milliseconds DefaultForcedEndAfter{3000};
    // For the whole process; a negative interval never forces.
    static void setForcedEndAfter(std::chrono::milliseconds interval);

signals:
    // Once for each signal that arrived, in the order they came.
    void received(int signal);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};
