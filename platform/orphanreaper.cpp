#include "platform/orphanreaper.h"

#include "platform/childprocess.h"
#include "platform/signalpipe.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

SignalPipe gPipe;
struct sigaction gPrevious {};

// Only async-signal-safe calls here.
void wake()
{
    gPipe.write(0);
}

void onChildEnded(int signal, siginfo_t *info, void *context)
{
    wake();
    // A handler that was there before us still hears of it.
    if (gPrevious.sa_flags & SA_SIGINFO) {
        if (gPrevious.sa_sigaction)
            gPrevious.sa_sigaction(signal, info, context);
    } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(signal);
    }
}

bool installOnce()
{
    static bool installed = false;
    if (installed)
        return true;
    if (!gPipe.open())
        return false;
    struct sigaction action {};
    action.sa_sigaction = onChildEnded;
    sigemptyset(&action.sa_mask);
    // Calls of the program that the signal interrupts go on; a stopped child
    // is nothing to reap.
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
    if (::sigaction(SIGCHLD, &action, &gPrevious) != 0)
        return false;
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    ::pthread_sigmask(SIG_UNBLOCK, &child, nullptr);
    ChildProcess::setReapedHook(wake);
    installed = true;
    return true;
}

} // namespace

OrphanReaper::OrphanReaper(QObject *parent)
    : QObject(parent)
{
    if (!receivesOrphans() || !installOnce())
        return;
    m_notifier = new QSocketNotifier(gPipe.readEnd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &OrphanReaper::reap);
    // Children that ended before the handler was there.
    reap();
}

OrphanReaper::~OrphanReaper() = default;

bool OrphanReaper::receivesOrphans()
{
    int subreaper = 0;
    return ::getpid() == 1 || (::prctl(PR_GET_CHILD_SUBREAPER, &subreaper) == 0 && subreaper != 0);
}

void OrphanReaper::reap()
{
    if (!m_notifier)
        return;
    char bytes[64];
    while (::read(gPipe.readEnd(), bytes, sizeof(bytes)) > 0) {
    }
    for (;;) {
        // A look that leaves the child as it is: it may be a ChildProcess's.
        siginfo_t info {};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
            return;
        if (!ChildProcess::reapUnlessWaitedFor(info.si_pid))
            return;
    }
}
