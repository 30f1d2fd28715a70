#pragma once

#include <QHash>
#include <QHostAddress>
#include <functional>

// How many times each source address may make us do one thing (list a new
// device, send a reply) within a fixed window of time. A LAN peer needs a
// handful; a host that forges ids or probes in a loop gets no more.
//
// The table of sources is bounded too: past maxSources, sources whose window
// has passed are forgotten, and while every slot is still in use a new source
// gets nothing until one frees.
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

private:
    struct Window
    {
        qint64 start = 0;
        int used = 0;
    };

    void forgetExpired(qint64 now);

    int m_perWindow;
    qint64 m_windowMs;
    int m_maxSources;
    Clock m_clock;
    qint64 m_nextSweep = 0;
    QHash<QHostAddress, Window> m_windows;
};
