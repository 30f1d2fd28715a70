#pragma once
// Test helpers for the RFB client: a record on the in-memory transport with a
// canary-filled framebuffer, a byte builder for server messages and a log
// catcher.

#include "rfb/rfbclient.h"
#include "rfb/transport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstring>
#include <mutex>
#include <vector>

// Collects every log line of the client while it lives.
class LogCatcher
{
public:
    LogCatcher()
    {
        lines().clear();
        rfbSetClientLogSink(&LogCatcher::sink);
    }
    ~LogCatcher() { rfbSetClientLogSink(nullptr); }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    bool contains(const QString& text) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        for (const QString& l : lines())
            if (l.contains(text))
                return true;
        return false;
    }
    QString all() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return lines().join(QString());
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static void sink(const char* line)
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().append(QString::fromUtf8(line));
    }
};

// Big-endian message builder.
class Bytes
{
public:
    Bytes& u8(uint32_t v) { m_data.append(char(v)); return *this; }
    Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Bytes& s32(int32_t v) { return u32(uint32_t(v)); }
    // A pixel of the client format (32-bit little-endian, red in the low byte).
    Bytes& pixel(uint32_t rgb)
    {
        return u8(rgb >> 16).u8(rgb >> 8).u8(rgb).u8(0);
    }
    Bytes& raw(const QByteArray& b) { m_data.append(b); return *this; }
    Bytes& text(const char* s) { m_data.append(s); return *this; }
    Bytes& zeros(int n) { m_data.append(QByteArray(n, '\0')); return *this; }
    // FramebufferUpdate header and one rectangle header.
    Bytes& update(int rects) { return u8(0).u8(0).u16(uint32_t(rects)); }
    Bytes& rect(int x, int y, int w, int h, int32_t encoding)
    {
        return u16(uint32_t(x)).u16(uint32_t(y)).u16(uint32_t(w)).u16(uint32_t(h)).s32(encoding);
    }
    const QByteArray& data() const { return m_data; }
    operator QByteArray() const { return m_data; }

private:
    QByteArray m_data;
};

constexpr uint32_t canary = 0xFF5A5A5Au; // as stored: B,G,R,X

// A record after a handshake, reading from memory, with a canary-filled
// framebuffer of w x h 32-bit pixels.
struct FixtureClient {
    rfbClientPtr client;
    rfbMemoryTransport* io = nullptr;

    FixtureClient(int w, int h, const QByteArray& input = QByteArray())
        : client(rfbGetClient(8, 3, 4))
    {
        auto transport = std::make_unique<rfbMemoryTransport>(
            reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
        io = transport.get();
        client->transport = std::move(transport);
        client->bufferSize = 1 << 20;
        client->si.format.redShift = 16;
        client->serverHost = "fixture";
        DefaultSupportedMessages(client.get());
        if (w > 0 && h > 0) {
            rfbResizeFramebuffer(client.get(), w, h);
            fill(canary);
        }
    }
    void feed(const QByteArray& bytes) { io->append(bytes.constData(), size_t(bytes.size())); }
    void fill(uint32_t value)
    {
        auto* p = reinterpret_cast<uint32_t*>(client->frameBuffer);
        std::fill(p, p + size_t(client->width) * size_t(client->height), value);
    }
    uint32_t at(int x, int y) const
    {
        return reinterpret_cast<const uint32_t*>(client->frameBuffer)[size_t(y) * size_t(client->width) + size_t(x)];
    }
    // Pixels outside the area that are not the canary.
    int changedOutside(int x, int y, int w, int h) const
    {
        int changed = 0;
        for (int py = 0; py < client->height; ++py)
            for (int px = 0; px < client->width; ++px)
                if (!(px >= x && px < x + w && py >= y && py < y + h) && at(px, py) != canary)
                    ++changed;
        return changed;
    }
    QByteArray written() const
    {
        const auto& w = io->written();
        return QByteArray(reinterpret_cast<const char*>(w.data()), int(w.size()));
    }
};

// What a wire pixel (R,G,B as 0xRRGGBB) looks like in the framebuffer.
constexpr uint32_t shown(uint32_t rgb)
{
    return 0xFF000000u | rgb;
}
