#pragma once

#include <QObject>

class QSocketNotifier;

// Reaps every child of this process that ends, but for those a ChildProcess
// waits for. A process whose parent dies goes to the first process of its PID
// namespace (or to a subreaper); where that is this program (a container, a
// PID namespace of its own) the processes of a killed screen server come
// here, and would stay as zombies for as long as the program runs.
//
// Every child of the program that is not started through ChildProcess counts
// as nobody's: QProcess, which waits for its own, must not be used beside it.
// SIGCHLD reaches the event loop through a real handler writing to a pipe
// (the first process of a PID namespace gets no signal it leaves at its
// default); a ChildProcess that reaps its own child wakes it too, since an
// ended child of its own hides the ones behind it.
//
// One per process. Does nothing where orphans do not come to this process.
class OrphanReaper : public QObject
{
    Q_OBJECT
public:
    explicit OrphanReaper(QObject *parent = nullptr);
    ~OrphanReaper() override;

    // Whether processes whose parent died come to this one: it is the first
    // process of its PID namespace, or a subreaper.
    static bool receivesOrphans();
    // False where orphans do not come here, or the handler could not be
    // installed.
    bool isActive() const { return m_notifier != nullptr; }

    // Reaps every ended child that no ChildProcess waits for, up to the first
    // that one does (that ChildProcess sees to it, and then wakes us).
    void reap();

private:
    QSocketNotifier *m_notifier = nullptr;
};
