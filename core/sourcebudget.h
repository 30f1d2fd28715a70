#pragma once

#include <QHash>
#include <QHostAddress>
#include <functional>
#include <list>

// How many times something may happen within a window of time that starts
// with its first use.
class WindowBudget
{
public:
    WindowBudget(int perWindow, qint64 windowMs) : m_perWindow(perWindow), m_windowMs(windowMs) {}

    // Takes one unit at the time now: false when the current window has none left.
    bool take(qint64 now);
    void reset() { m_started = false; }

private:
    int m_perWindow;
    qint64 m_windowMs;
    qint64 m_start = 0;
    int m_used = 0;
    bool m_started = false;
};

// How many times each source address may make us do one thing (list a new
// device, send a reply) within a fixed window of time. A LAN peer needs a
// handful; a host that forges ids or probes in a loop gets no more.
//
// The table of sources is bounded too: past maxSources the source heard least
// recently makes room for the new one. A spray from rotating addresses then
// costs each forged source its own budget, but never locks a real peer out.
class SourceBudget
{
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    static constexpr int defaultMaxSources = 1024;

    SourceBudget(int perWindow, qint64 windowMs, int maxSources = defaultMaxSources);

    // Takes one unit of src's budget: false when its current window has none left.
    bool take(const QHostAddress &src);

    int sourceCount() const { return int(m_windows.size()); }
    // A seam for tests; also starts every source afresh.
    void setClock(Clock clock);
    // The clock every budget uses unless a test sets another.
    static qint64 monotonicMs();

private:
    struct Window
    {
        QHostAddress source;
        WindowBudget budget;
    };
    // Most recently heard first.
    using Order = std::list<Window>;

    int m_perWindow;
    qint64 m_windowMs;
    int m_maxSources;
    Clock m_clock;
    Order m_order;
    QHash<QHostAddress, Order::iterator> m_windows;
};
