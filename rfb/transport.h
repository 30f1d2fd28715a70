#pragma once
// Where the client's bytes travel: a socket in production, memory in tests,
// fuzzing and benchmarks. The socket layer's buffering, waits, time-outs and
// abort checks sit above this seam, so they behave the same over both.

#include <cstddef>
#include <cstdint>
#include <vector>

class rfbTransport
{
public:
    virtual ~rfbTransport() = default;
    // > 0 bytes read; 0 end of stream; < 0 error with errno set (EAGAIN: no data yet).
    virtual long receive(void* out, size_t n) = 0;
    // > 0 bytes written; < 0 error with errno set (EAGAIN: try later).
    virtual long send(const void* data, size_t n) = 0;
    // Waits up to timeoutUs microseconds for readability (or writability):
    // > 0 ready, 0 time-out, < 0 error with errno set.
    virtual int wait(bool forWrite, long timeoutUs) = 0;
};

// A non-blocking socket descriptor (not owned).
class rfbSocketTransport : public rfbTransport
{
public:
    explicit rfbSocketTransport(int fd) : m_fd(fd) {}
    long receive(void* out, size_t n) override;
    long send(const void* data, size_t n) override;
    int wait(bool forWrite, long timeoutUs) override;

private:
    int m_fd;
};

// Serves a fixed byte string and records what the client writes. The end of
// the input is the end of the stream, at once: no waits.
class rfbMemoryTransport : public rfbTransport
{
public:
    rfbMemoryTransport() = default;
    rfbMemoryTransport(const uint8_t* data, size_t size) : m_input(data, data + size) {}
    explicit rfbMemoryTransport(std::vector<uint8_t> input) : m_input(std::move(input)) {}

    void append(const void* data, size_t size);
    // Hands out at most this many bytes per receive (0: no limit), to exercise partial reads.
    void setChunk(size_t chunk) { m_chunk = chunk; }
    size_t remaining() const { return m_input.size() - m_pos; }
    const std::vector<uint8_t>& written() const { return m_output; }
    void clearWritten() { m_output.clear(); }

    long receive(void* out, size_t n) override;
    long send(const void* data, size_t n) override;
    int wait(bool forWrite, long timeoutUs) override;

private:
    std::vector<uint8_t> m_input;
    size_t m_pos = 0;
    size_t m_chunk = 0;
    std::vector<uint8_t> m_output;
};
