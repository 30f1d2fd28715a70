#pragma once

#include <atomic>

// A pipe from a signal handler to the event loop, which watches its read end.
// It is never closed: a handler may run at any moment until the process ends,
// and must never write to a number reused by another file.
class SignalPipe
{
public:
    constexpr SignalPipe() = default;

    // Opens the pipe the first time; true once it is open.
    bool open();
    // Async-signal-safe. A full pipe holds plenty of bytes already, and this
    // one may go.
    void write(unsigned char byte) const;
    int readEnd() const { return m_readEnd; }

private:
    std::atomic<int> m_writeEnd{-1};
    int m_readEnd = -1;
};
