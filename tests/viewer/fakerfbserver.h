/*
 * The server listens on a port picked by the kernel; its accept thread wraps each socket in a
 * connection object and starts the script on it. A script normally calls handshake() first, which
 * ends by starting a reader thread; from then on that thread does the receiving, while the script
 * sends and waits on the recorded messages. Messages and the client's pixel format are shared
 * under the connection's mutex, the lists of connections and scripts under the server's. Teardown
 * runs the other way: stop accepting, shut the sockets down, join the scripts, then free the
 * connections.
 */
#pragma once
// A scripted RFB 3.8 server on loopback for the viewer tests: security None,
// a 32-bit ServerInit, helpers for Raw, desktop-size and cursor rectangles,
// and a record of every message the client sends. Each connection runs its
// script on a thread of its own with blocking sockets.

#include <QRgb>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The accessors read fixed offsets without a bounds check, so look at type first. readLoop()
// stores complete messages, which makes the offsets valid for the matching type.
struct ClientMessage {
    uint8_t type = 0;
    std::vector<uint8_t> bytes; // the whole message, type byte first

    uint32_t u32(size_t at) const
    {
        // Network byte order: 00 00 FF 0D gives 0xFF0D. The casts come before the shifts so that a
        // top byte of 0x80 or more does not overflow int.
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    }
    uint16_t u16(size_t at) const { return uint16_t(bytes[at] << 8 | bytes[at + 1]); }
    // SetEncodings
    std::vector<int32_t> encodings() const
    {
        // The count sits at offset 2 and the entries start at offset 4. They are signed: FF FF FF
        // 21 becomes -223.
        std::vector<int32_t> list;
        for (size_t i = 0; i < u16(2); ++i)
            list.push_back(int32_t(u32(4 + 4 * i)));
        return list;
    }
    // KeyEvent
    bool keyDown() const { return bytes[1] != 0; }
    uint32_t keysym() const { return u32(4); }
    // PointerEvent
    int mask() const { return bytes[1]; }
    int x() const { return u16(2); }
    int y() const { return u16(4); }
};

class FakeRfbConnection
{
public:
    // Takes over fd and closes it in the destructor. The flag is borrowed and must outlive the
    // connection.
    FakeRfbConnection(int fd, const std::atomic<bool> *shuttingDown) : m_fd(fd), m_shuttingDown(shuttingDown) {}
    ~FakeRfbConnection()
    {
        // The shutdown wakes a reader blocked in recv, so the join can finish. The descriptor is
        // closed last; otherwise its number could be reused while the reader still works with it.
        closeConnection();
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool send(const void *data, size_t n)
    {
        const auto *p = static_cast<const uint8_t *>(data);
        while (n > 0) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
            // would end the test process. A short write just continues the loop.
            const ssize_t r = ::send(m_fd, p, n, MSG_NOSIGNAL);
            if (r <= 0)
                return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    }
    bool send(const std::vector<uint8_t> &bytes) { return send(bytes.data(), bytes.size()); }

    bool receive(void *out, size_t n)
    {
        auto *p = static_cast<uint8_t *>(out);
        while (n > 0) {
            // TCP may deliver a message in pieces, hence the loop. A result of 0 means the peer
            // closed, which counts as failure even halfway through; n == 0 succeeds without
            // touching the socket.
            const ssize_t r = ::recv(m_fd, p, n, 0);
            if (r <= 0)
                return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    }

    // Version 3.8, security None, ServerInit; then records client messages.
    bool handshake(int width, int height)
    {
        // Exactly 12 bytes are read to stay in step with the stream; their content is not
        // compared.
        char version[12];
        if (!send("RFB 003.008\n", 12) || !receive(version, 12))
            return false;
        // A count of one, then type 1 (None), so any other choice by the client fails the
        // handshake.
        const uint8_t types[] = {1, 1};
        uint8_t chosen;
        if (!send(types, 2) || !receive(&chosen, 1) || chosen != 1)
            return false;
        const uint8_t ok[4] = {0, 0, 0, 0};
        uint8_t shared;
        if (!send(ok, 4) || !receive(&shared, 1))
            return false;
        std::vector<uint8_t> init;
        put16(init, width);
        put16(init, height);
        // 32 bpp, depth 24, little-endian, true colour, 255 each, shifts 16 8 0
        const uint8_t format[16] = {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
        init.insert(init.end(), format, format + 16);
        const char name[] = "fake";
        // The length leaves out the terminating zero of name, and so does the insert below.
        put32(init, 4);
        init.insert(init.end(), name, name + 4);
        if (!send(init))
            return false;
        // Started last, because the reads above run on the caller's thread and would compete with
        // the reader for the same bytes. Call handshake() once per connection: assigning over a
        // running std::thread terminates the process.
        m_reader = std::thread([this] { readLoop(); });
        return true;
    }

    // Appends the low 16 bits, high byte first: 1280 becomes 05 00.
    static void put16(std::vector<uint8_t> &v, uint32_t x)
    {
        v.push_back(uint8_t(x >> 8));
        v.push_back(uint8_t(x));
    }
    static void put32(std::vector<uint8_t> &v, uint32_t x)
    {
        put16(v, x >> 16);
        put16(v, x & 0xFFFF);
    }
    // Message type 0 and a padding byte, then the count. The caller must append exactly that many
    // rectangles, or the client loses its place in the stream.
    static std::vector<uint8_t> updateHeader(int rects)
    {
        std::vector<uint8_t> v{0, 0};
        put16(v, uint32_t(rects));
        return v;
    }
    static void rectHeader(std::vector<uint8_t> &v, int x, int y, int w, int h, int32_t encoding)
    {
        put16(v, uint32_t(x));
        put16(v, uint32_t(y));
        put16(v, uint32_t(w));
        put16(v, uint32_t(h));
        put32(v, uint32_t(encoding));
    }
    // One pixel in the format the client asked for (32-bit assumed).
    void pixel(std::vector<uint8_t> &v, QRgb c)
    {
        // Each channel is scaled from 0..255 to the client's maximum: with a maximum of 31, 128
        // gives 128 * 31 / 255 = 15. format() takes m_mutex, so the caller must not hold it.
        const Format f = format();
        const uint32_t value = (uint32_t(qRed(c)) * f.redMax / 255) << f.redShift
                               | (uint32_t(qGreen(c)) * f.greenMax / 255) << f.greenShift
                               | (uint32_t(qBlue(c)) * f.blueMax / 255) << f.blueShift;
        if (f.bigEndian)
            put32(v, value);
        else
            for (int i = 0; i < 4; ++i)
                v.push_back(uint8_t(value >> (8 * i)));
    }
    // A whole FramebufferUpdate with one Raw rectangle of pixel(x, y).
    std::vector<uint8_t> rawUpdate(int x, int y, int w, int h, const std::function<QRgb(int, int)> &colour)
    {
        // colour receives framebuffer coordinates, not offsets in the rectangle: with x = 10 and y
        // = 20 the first call is colour(10, 20).
        std::vector<uint8_t> v = updateHeader(1);
        rectHeader(v, x, y, w, h, 0);
        v.reserve(v.size() + size_t(w) * size_t(h) * 4);
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                pixel(v, colour(x + col, y + row));
        return v;
    }

    // Messages the client has sent so far.
    std::vector<ClientMessage> messages()
    {
        // Returns a copy, so the caller can walk it while the reader keeps appending.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    std::vector<ClientMessage> messagesOfType(uint8_t type)
    {
        std::vector<ClientMessage> out;
        for (const ClientMessage &m : messages())
            if (m.type == type)
                out.push_back(m);
        return out;
    }
    // Blocks until pred holds on the recorded messages, the reader ends or the time is up.
    bool waitFor(const std::function<bool(const std::vector<ClientMessage> &)> &pred, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // pred runs with m_mutex held, so it must use the list it is given; calling messages() or
        // clientGone() from it would deadlock.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(m_messages); });
    }
    // The first FramebufferUpdateRequest is the sign that the client is ready.
    bool waitForUpdateRequest(int timeoutMs = 5000)
    {
        // Looks through the whole history, so a request that has already arrived satisfies it at
        // once, and a second call does not wait for a new one.
        return waitFor([](const std::vector<ClientMessage> &list) {
            for (const ClientMessage &m : list)
                if (m.type == 3)
                    return true;
            return false;
        }, timeoutMs);
    }
    // Sleeps, returning early when the server shuts down.
    void sleepMs(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Polling in short steps keeps the server's destructor, which joins the scripts, from
        // waiting out a long sleep.
        while (std::chrono::steady_clock::now() < end && !m_shuttingDown->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Waits until the client, in this process, has taken every byte sent so
    // far out of its socket: a client stalled in the middle of a message is
    // then inside its read. False when the time is up or the socket is not found.
    bool waitForClientToReadAll(int timeoutMs)
    {
        const int peer = peerFd();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (peer >= 0 && std::chrono::steady_clock::now() < end && !m_shuttingDown->load()) {
            // Acknowledged bytes are in the peer's queue; an empty queue there means read.
            int unacknowledged = -1, unread = -1;
            // The order matters: bytes move from our queue to the peer's. Asking the peer first
            // could find it empty, then miss bytes that arrive and are acknowledged before our
            // queue is checked.
            if (ioctl(m_fd, SIOCOUTQ, &unacknowledged) != 0 || ioctl(peer, FIONREAD, &unread) != 0)
                return false;
            if (unacknowledged == 0 && unread == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool clientGone()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_readerDone;
    }
    // Before the handshake this drains the socket until the client closes
    // it (or the server shuts down).
    bool waitForClientGone(int timeoutMs)
    {
        // Receiving here is possible because no reader runs yet; later the two would steal bytes
        // from each other.
        if (!m_reader.joinable()) {
            char byte;
            while (::recv(m_fd, &byte, 1, 0) > 0) {
            }
            return true;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_readerDone || m_closed; });
    }
    void closeConnection()
    {
        // Shuts down without closing: blocked calls return, yet the number stays valid for threads
        // still using it. Repeated calls do no harm.
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

private:
    // The defaults equal the format announced in ServerInit, so pixel() is right for a client that
    // does not send SetPixelFormat.
    struct Format {
        uint32_t redMax = 255, greenMax = 255, blueMax = 255;
        int redShift = 16, greenShift = 8, blueShift = 0;
        bool bigEndian = false;
    };
    Format format()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_format;
    }

    // The client's end of this connection among this process's descriptors.
    int peerFd() const
    {
        // The client's socket is the mirror image of ours: if we are port 5000 talking to 41000,
        // it has local port 41000 and remote port 5000.
        sockaddr_in mine{}, theirs{};
        socklen_t len = sizeof mine;
        if (getsockname(m_fd, reinterpret_cast<sockaddr *>(&mine), &len) != 0)
            return -1;
        len = sizeof theirs;
        if (getpeername(m_fd, reinterpret_cast<sockaddr *>(&theirs), &len) != 0)
            return -1;
        DIR *dir = opendir("/proc/self/fd");
        if (!dir)
            return -1;
        int found = -1;
        while (const dirent *entry = readdir(dir)) {
            const int fd = atoi(entry->d_name);
            sockaddr_in local{}, remote{};
            socklen_t l = sizeof local, r = sizeof remote;
            // Files fail getsockname and listening sockets fail getpeername, so connected sockets
            // remain. Our own end and the directory handle are skipped outright.
            if (fd == m_fd || fd == dirfd(dir) || getsockname(fd, reinterpret_cast<sockaddr *>(&local), &l) != 0
                || getpeername(fd, reinterpret_cast<sockaddr *>(&remote), &r) != 0 || local.sin_family != AF_INET)
                continue;
            if (local.sin_port == theirs.sin_port && local.sin_addr.s_addr == theirs.sin_addr.s_addr
                && remote.sin_port == mine.sin_port && remote.sin_addr.s_addr == mine.sin_addr.s_addr) {
                found = fd;
                break;
            }
        }
        closedir(dir);
        // Borrowed from the client, so the caller must not close it.
        return found;
    }

    void readLoop()
    {
        for (;;) {
            ClientMessage m;
            uint8_t type;
            if (!receive(&type, 1))
                break;
            m.type = type;
            m.bytes.push_back(type);
            // Bytes that follow the type byte in the fixed part: a PointerEvent has 6 bytes in
            // all, hence 5.
            size_t rest = 0;
            switch (type) {
            case 0: rest = 19; break;
            case 2: rest = 3; break;
            case 3: rest = 9; break;
            case 4: rest = 7; break;
            case 5: rest = 5; break;
            case 6: rest = 7; break;
            default: rest = 0; break;
            }
            if (rest == 0 && type > 6)
                break; // unknown: the test will notice the missing messages
            m.bytes.resize(1 + rest);
            if (!receive(m.bytes.data() + 1, rest))
                break;
            // Two messages carry a variable tail, whose size is in the fixed part just read:
            // SetEncodings with 3 entries adds 12 bytes, for 16 in total.
            size_t tail = 0;
            if (type == 2)
                tail = size_t(m.u16(2)) * 4;
            else if (type == 6)
                tail = m.u32(4);
            if (tail > 0) {
                m.bytes.resize(1 + rest + tail);
                if (!receive(m.bytes.data() + 1 + rest, tail))
                    break;
            }
            // Locked after the whole message is in, so a slow client does not block the waiting
            // threads.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (type == 0) {
                // Skips the type and three padding bytes. The format is stored under the same lock
                // as the message, so whoever sees the message also gets the new format.
                const uint8_t *f = m.bytes.data() + 4;
                m_format.bigEndian = f[2] != 0;
                m_format.redMax = uint32_t(f[4] << 8 | f[5]);
                m_format.greenMax = uint32_t(f[6] << 8 | f[7]);
                m_format.blueMax = uint32_t(f[8] << 8 | f[9]);
                m_format.redShift = f[10];
                m_format.greenShift = f[11];
                m_format.blueShift = f[12];
            }
            m_messages.push_back(std::move(m));
            m_changed.notify_all();
        }
        // Reached when the client closes, when closeConnection() shuts the socket down, or on an
        // unknown message type.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_readerDone = true;
        m_changed.notify_all();
    }

    int m_fd;
    const std::atomic<bool> *m_shuttingDown;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ClientMessage> m_messages;
    Format m_format;
    bool m_readerDone = false;
    bool m_closed = false;
};

// Connections are kept until the server is destroyed, so the reference given to a script and the
// pointers from connection() stay valid that long.
class FakeRfbServer
{
public:
    using Script = std::function<void(FakeRfbConnection &)>;

    explicit FakeRfbServer(Script script) : m_script(std::move(script))
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // sin_port is still 0, which lets the kernel choose a free port; getsockname() reads it
        // back. On failure port() stays 0 and no thread starts.
        if (bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(m_listen, 4) != 0)
            return;
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~FakeRfbServer()
    {
        // Set before the shutdown, so that the accept loop and sleeping scripts see it when they
        // wake. Once the acceptor is joined, no connection can be added.
        m_shuttingDown = true;
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_acceptor.joinable())
            m_acceptor.join();
        ::close(m_listen);
        std::vector<std::thread> scripts;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto &c : m_connections)
                c->closeConnection();
            // Moved out so the joins happen without the lock: each script thread takes m_mutex at
            // its end and would otherwise deadlock with this one.
            scripts.swap(m_scripts);
        }
        for (std::thread &t : scripts)
            t.join();
    }

    int port() const { return m_port; }
    // The n-th accepted connection (0-based), waiting for it up to timeoutMs.
    FakeRfbConnection *connection(size_t n, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_connections.size() > n; });
        // Null when the time is up. The server keeps ownership.
        return m_connections.size() > n ? m_connections[n].get() : nullptr;
    }
    size_t connectionCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections.size();
    }
    // Set when the script of the latest connection has returned.
    bool waitForScriptEnd(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The counter is not reset, so once one script has returned this is true at once.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_scriptsEnded > 0; });
    }

    // A loopback port where nothing listens.
    static int closedPort()
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding to port 0 reserves a free port; it is never listened on, so a connection attempt
        // there is refused.
        bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
        ::close(s);
        return ntohs(a.sin_port);
    }

private:
    void acceptLoop()
    {
        for (;;) {
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 || m_shuttingDown)
                return;
            const int one = 1;
            // Sends small pieces at once instead of holding them back until earlier data is
            // acknowledged, so scripts control the timing.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto connection = std::make_unique<FakeRfbConnection>(fd, &m_shuttingDown);
            FakeRfbConnection *c = connection.get();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections.push_back(std::move(connection));
            // Captures the raw pointer: the object lives on the heap and stays put when the vector
            // grows. The script itself runs without the lock, which is taken afterwards for the
            // counter.
            m_scripts.emplace_back([this, c] {
                m_script(*c);
                std::lock_guard<std::mutex> l(m_mutex);
                ++m_scriptsEnded;
                m_changed.notify_all();
            });
            m_changed.notify_all();
        }
    }

    Script m_script;
    int m_listen = -1;
    int m_port = 0;
    // Atomic because the accept loop and the connections' polling loops read it without m_mutex.
    std::atomic<bool> m_shuttingDown{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<FakeRfbConnection>> m_connections;
    std::vector<std::thread> m_scripts;
    int m_scriptsEnded = 0;
};
