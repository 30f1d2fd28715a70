#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

class QSocketNotifier;

// A program run as a child of this process that never outlives it: the system
// sends it SIGTERM when the thread that started it ends, and a child whose
// parent is already gone ends before it runs. Its standard input, output and
// error are the null device, and it inherits no descriptor of ours.
//
// QProcess is not used for this: its new process waits, between fork and
// exec, for a word from the parent. A parent killed in that moment leaves the
// copy waiting for good, holding every descriptor of the parent, the
// single-instance lock among them, so the program could not start again.
// Here the new process waits for nobody.
//
// Its end is seen at once through a descriptor of the process (pidfd, Linux
// 5.3) watched by the event loop of the thread that started it; no SIGCHLD
// handler is involved, so other children of the program are left alone.
class ChildProcess
{
public:
    ChildProcess() = default;
    // Kills the child and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // False when no process could be made. A program that cannot be run
    // shows as a child that has ended.
    bool start(const QString &program, const QStringList &arguments, const QString &workingDirectory);
    // Reaps a child that has ended.
    bool isRunning();
    void kill();
    bool waitForFinished(int timeoutMs);
    pid_t processId() const { return m_pid; }

    // Called from the event loop once a child that ended by itself, or was
    // killed, has been reaped there. Not called for a child reaped by
    // isRunning(), waitForFinished() or the destructor.
    void setFinishedHandler(std::function<void()> handler) { m_finished = std::move(handler); }
    // Whether the end of the running child is seen at once; where the system
    // has no pidfd, only isRunning() finds it.
    bool watchesEnd() const { return m_watch != nullptr; }

private:
    void watch();
    void reaped();
    void ended();

    pid_t m_pid = 0;
    int m_pidfd = -1;
    QSocketNotifier *m_watch = nullptr;
    bool m_inWatchSignal = false;
    std::function<void()> m_finished;
};
