#include "platform/terminationsignals.h"

#include "platform/signalpipe.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

SignalPipe gPipe;
pid_t gOwner = 0;
// Monotonic nanoseconds; lock-free, so the handler may touch them.
std::atomic<long long> gFirstSignalAt{-1};
std::atomic<long long> gForcedEndAfter{
    std::chrono::nanoseconds(TerminationSignals::DefaultForcedEndAfter).count()};
static_assert(std::atomic<long long>::is_always_lock_free);

long long monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Only async-signal-safe calls here.
void onSignal(int signal)
{
    const int savedErrno = errno;
    if (::getpid() != gOwner) {
        // A copy of this process between fork and exec: the signal is the
        // new program's, not ours.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    } else {
        // The loop may be stuck in the end the first signal began; whoever
        // asks again a while later wants the process gone. Another thread
        // may take a signal at the same moment: the time is read again once
        // the first one's is stored.
        long long first = -1;
        const long long after = gForcedEndAfter.load();
        if (!gFirstSignalAt.compare_exchange_strong(first, monotonicNow()) && after >= 0
            && monotonicNow() - first >= after)
            ::_exit(128 + signal);
        gPipe.write(static_cast<unsigned char>(signal));
    }
    errno = savedErrno;
}

bool installOnce()
{
    static bool installed = false;
    if (installed)
        return true;
    gOwner = ::getpid();
    if (!gPipe.open())
        return false;
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal : kSignals)
        sigaddset(&handled, signal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_mask = handled;
    // Calls of the program that the signal interrupts go on.
    action.sa_flags = SA_RESTART;
    bool all = true;
    for (int signal : kSignals)
        all = ::sigaction(signal, &action, nullptr) == 0 && all;
    // A block inherited from whoever started us would hold them back.
    ::pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
    installed = all;
    return all;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (!installOnce())
        return;
    m_notifier = new QSocketNotifier(gPipe.readEnd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::setForcedEndAfter(std::chrono::milliseconds interval)
{
    gForcedEndAfter.store(interval.count() < 0 ? -1 : std::chrono::nanoseconds(interval).count());
}

void TerminationSignals::readPending()
{
    unsigned char bytes[64];
    const ssize_t got = ::read(gPipe.readEnd(), bytes, sizeof(bytes));
    for (ssize_t i = 0; i < got; ++i)
        emit received(int(bytes[i]));
}
