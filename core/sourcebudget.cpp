#include "core/sourcebudget.h"

#include <QElapsedTimer>

namespace {

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

SourceBudget::SourceBudget(int perWindow, qint64 windowMs, int maxSources)
    : m_perWindow(perWindow)
    , m_windowMs(windowMs)
    , m_maxSources(maxSources)
    , m_clock(monotonicMs)
{
}

void SourceBudget::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(monotonicMs);
    m_windows.clear();
    m_nextSweep = 0;
}

void SourceBudget::forgetExpired(qint64 now)
{
    // A full table swept at every new source would cost a walk per datagram
    // of a flood from forged addresses: sweep once the oldest window can have passed.
    if (now < m_nextSweep)
        return;
    qint64 oldest = now;
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (now - it->start >= m_windowMs) {
            it = m_windows.erase(it);
        } else {
            oldest = qMin(oldest, it->start);
            ++it;
        }
    }
    m_nextSweep = oldest + m_windowMs;
}

bool SourceBudget::take(const QHostAddress &src)
{
    const qint64 now = m_clock();
    auto it = m_windows.find(src);
    if (it == m_windows.end()) {
        if (m_windows.size() >= m_maxSources) {
            forgetExpired(now);
            if (m_windows.size() >= m_maxSources)
                return false;
        }
        it = m_windows.insert(src, Window { now, 0 });
    } else if (now - it->start >= m_windowMs) {
        *it = Window { now, 0 };
    }
    if (it->used >= m_perWindow)
        return false;
    ++it->used;
    return true;
}
