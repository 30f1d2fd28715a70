#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

class QSocketNotifier;

// A program run as a child of this process that never outlives it: the system
// sends it SIGTERM when the thread that started it ends, and a child whose
// parent is already gone ends before it runs. Its standard input and output
// are the null device, and so is its standard error unless its lines are
// taken; it inherits no other descriptor of ours.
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
// Nobody else may reap it (see OrphanReaper): its number stays ours until we
// have, so a kill never reaches another process that took it over.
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
    // Takes the lines that children started from now on write to their
    // standard error (without the line end, cut at 512 bytes), on the event
    // loop of the thread that started them; the last ones before the child's
    // end is handled. Without an event loop they go to the null device.
    void setErrorLineHandler(std::function<void(const QByteArray &line)> handler) { m_errorLines = std::move(handler); }
    // Whether the end of the running child is seen at once; where the system
    // has no pidfd, only isRunning() finds it.
    bool watchesEnd() const { return m_watch != nullptr; }

    // Reaps the ended child `pid` of this process unless a ChildProcess waits
    // for it; true when it did. No ChildProcess starts or reaps a child
    // meanwhile, so one just started is never taken.
    static bool reapUnlessWaitedFor(pid_t pid);
    // Called, on whichever thread it happened, each time a ChildProcess has
    // reaped its child. Only async-signal-safe calls may be made in it.
    static void setReapedHook(void (*hook)());

private:
    void watch();
    void reaped();
    void ended();
    void readErrors();
    void handErrorLines(bool all);
    void closeErrors();

    pid_t m_pid = 0;
    int m_pidfd = -1;
    QSocketNotifier *m_watch = nullptr;
    bool m_inWatchSignal = false;
    std::function<void()> m_finished;
    QSocketNotifier *m_errors = nullptr;
    QByteArray m_errorLine; // the start of a line not yet ended
    std::function<void(const QByteArray &line)> m_errorLines;
};
