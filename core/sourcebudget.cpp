/*
 * Rations events per source address in fixed windows of time. A hash finds a source's window in a
 * list kept by last use. Both must change together, since the hash holds iterators into the list.
 */
#include "core/sourcebudget.h"

#include <QElapsedTimer>

bool WindowBudget::take(qint64 now)
{
    if (!m_started || now - m_start >= m_windowMs) {
        m_start = now;
        m_used = 0;
        m_started = true;
    }
    // A refusal leaves the start alone: with 3 per 1000 ms from 0, a fourth at 400 fails and one
    // at 1000 succeeds.
    if (m_used >= m_perWindow)
        return false;
    ++m_used;
    return true;
}

qint64 SourceBudget::monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

SourceBudget::SourceBudget(int perWindow, qint64 windowMs, int maxSources)
    : m_perWindow(perWindow)
    , m_windowMs(windowMs)
    , m_maxSources(qMax(1, maxSources))
    , m_clock(monotonicMs)
{
}

void SourceBudget::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(monotonicMs);
    m_windows.clear();
    m_order.clear();
}

bool SourceBudget::take(const QHostAddress &src)
{
    const qint64 now = m_clock();
    auto found = m_windows.find(src);
    if (found == m_windows.end()) {
        if (m_windows.size() >= m_maxSources) {
            // Full: the source heard least recently goes. Its window, passed
            // or not, starts afresh should it come back.
            m_windows.remove(m_order.back().source);
            m_order.pop_back();
        }
        m_order.push_front(Window { src, WindowBudget(m_perWindow, m_windowMs) });
        found = m_windows.insert(src, m_order.begin());
    } else {
        // Relinks the node without copying it, so the stored iterator stays valid; a source about
        // to be refused moves up too.
        m_order.splice(m_order.begin(), m_order, *found);
    }
    return (*found)->budget.take(now);
}
