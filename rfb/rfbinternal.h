#pragma once
// Helpers shared by the client's own source files; not part of its interface.

#include "rfb/rfbclient.h"
#include "rfb/transport.h"

#include <cstring>
#include <vector>

inline uint16_t rfbGetU16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t rfbGetU32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void rfbPutU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void rfbPutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint64_t rfbGetU64(const uint8_t* p) { return uint64_t(rfbGetU32(p)) << 32 | rfbGetU32(p + 4); }
inline void rfbPutU64(uint8_t* p, uint64_t v)
{
    rfbPutU32(p, uint32_t(v >> 32));
    rfbPutU32(p + 4, uint32_t(v));
}

// Modular arithmetic of MSLogon's key exchange, m > 0. AddMod reduces once,
// so with an input at or above m (a server's generator may be) a value can
// stay at or above m; every value is congruent to the exact one.
uint64_t AddMod(uint64_t x, uint64_t y, uint64_t m);
uint64_t MulMod(uint64_t x, uint64_t y, uint64_t m);
uint64_t PowMod64(uint64_t b, uint64_t e, uint64_t m);

// ReadFromRFBServer that also tells, on failure too, how many of the n bytes
// reached out (a prefix of them).
bool rfbReadCounted(rfbClient* client, uint8_t* out, size_t n, size_t* arrived);
inline bool ReadBytes(rfbClient* client, uint8_t* out, size_t n)
{
    return n == 0 || ReadFromRFBServer(client, reinterpret_cast<char*>(out), unsigned(n));
}
inline bool WriteBytes(rfbClient* client, const uint8_t* data, size_t n)
{
    return WriteToRFBServer(client, reinterpret_cast<const char*>(data), int(n));
}
// Reads and drops n bytes in bounded chunks, never allocating for n.
bool rfbDiscardBytes(rfbClient* client, uint64_t n);
// True (with the one log line) once the owner's stop is set: every read and
// write ends there, and so does work that reads nothing for a while (a JPEG
// decode).
bool rfbStopRequested(const rfbClient* client);

// While it lives, connects on this thread end when the record's abort flag is set.
class rfbConnectAbortScope
{
public:
    explicit rfbConnectAbortScope(const rfbClient* client);
    ~rfbConnectAbortScope();
    rfbConnectAbortScope(const rfbConnectAbortScope&) = delete;
    rfbConnectAbortScope& operator=(const rfbConnectAbortScope&) = delete;
};

// The transport of the record: its own, or the socket `sock`.
rfbTransport* rfbClientTransport(rfbClient* client);

// Logs the first basic-encoding line of the process only (a shared one-shot flag).
void rfbLogEncodingOnce(const char* format, int value);

// One pixel of the client format (bpp/8 bytes as they arrive) as a value
// for fillPixelBlock: the bytes in host order, zero-extended.
uint32_t rfbPixelFromBytes(const rfbClient* client, const uint8_t* p);

// The colour rule of the one pixel-store path: how a 32-bit pixel of the
// client format (host order, as rfbPixelFromBytes reads it) is stored in the
// framebuffer, shown as a B,G,R,X image with an opaque fourth byte. Every
// decoder that writes 32-bit pixels itself (Tight, ZRLE, JPEG rows) takes its
// values from here, so no rectangle can show two colour orders.
struct rfbStoreRule {
    bool swap = false;
    bool bigEndian = false;
    uint32_t operator()(uint32_t p) const
    {
        if (bigEndian)
            return p;
        if (swap)
            p = (p & 0x0000FF00u) | (p & 0xFFu) << 16 | (p >> 16 & 0xFFu) | (p & 0xFF000000u);
        return p | 0xFF000000u;
    }
};
// Evaluates RevserPixel once for a run of stores.
rfbStoreRule rfbStoreRuleFor(rfbClient* client);

// Three bytes (b0, b1, b2) into stored 32-bit pixels: the value
// b0 << s0 | b1 << s1 | b2 << s2 of the client format, through the rule.
// Tight's packed pixels (red, green, blue) and ZRLE's three-byte pixels both
// take this road; the common layouts have a vectorised row loop.
class rfbTripleStore
{
public:
    // The memory order of the stored word when a fast row applies.
    enum class Kind { Generic, ToBGRX, ToRGBX };
    rfbTripleStore(rfbStoreRule rule, int s0, int s1, int s2);
    Kind kind() const { return m_kind; }
    uint32_t operator()(uint32_t b0, uint32_t b1, uint32_t b2) const
    {
        return m_rule(b0 << m_s0 | b1 << m_s1 | b2 << m_s2);
    }
    // w triples from src into w stored pixels at dst.
    void row(uint32_t* dst, const uint8_t* src, size_t w) const;

private:
    rfbStoreRule m_rule;
    int m_s0, m_s1, m_s2;
    Kind m_kind = Kind::Generic;
};

// One row of 32-bit client pixels stored with red and blue exchanged, when
// the processor has a wide vector path for it (dst may be src: in place); false: nothing done.
bool rfbStoreSwappedRowFast(uint32_t* dst, const uint8_t* src, size_t w);

// A tile of packed palette indices of 1 or 2 bits (most significant first)
// into stored 32-bit pixels, rows of w at dst (stride in pixels) from rows of
// rowBytes at src; every index must already be known to name one of the size
// palette entries. False: no fast path for this case here, nothing done.
bool rfbExpandIndicesFast(uint32_t* dst, size_t stride, const uint8_t* src, size_t rowBytes, int w, int h,
                          const uint32_t* palette, unsigned size, int bits);

// n copies of a stored 32-bit pixel: the fill of solid tiles, runs and sub-rectangles.
void rfbFillPixels32(uint32_t* dst, size_t n, uint32_t value);

// Whether the client format is the packed form (32 bits per pixel, depth 24,
// maxima 255): Tight then sends a pixel as three bytes red, green, blue.
bool rfbTightPacked24(const rfbClient* client);

// Stored framebuffer pixels of any size: value v of the client format as the
// pixel-store path writes it (32 bits: the colour rule; 8 and 16: as is).
inline uint8_t* rfbFramebufferAt(rfbClient* client, int x, int y)
{
    const size_t bpp = client->format.bitsPerPixel / 8;
    return client->frameBuffer + (size_t(y) * size_t(client->width) + size_t(x)) * bpp;
}

// Reads a 32-bit length and that many bytes of the connection's zlib stream
// (shared by Zlib and ZRLE) and inflates them into rawBuffer[0, capacity);
// more output than that fails. *produced: the bytes that came out.
bool rfbInflateRectPayload(rfbClient* client, size_t capacity, size_t* produced);

// Grows a work buffer to at least n bytes; false (logged) when memory runs out.
bool rfbGrowBuffer(std::vector<uint8_t>* buffer, size_t n);

// Decoders of the compressed encodings; each reads its rectangle's payload
// after the header and writes through the pixel-store path above.
bool HandleZlibRectangle(rfbClient* client, int x, int y, int w, int h);
bool HandleTightRectangle(rfbClient* client, int x, int y, int w, int h);
bool HandleUltraRectangle(rfbClient* client, int x, int y, int w, int h);
// UltraZip's header carries a sub-rectangle count in x and a size hint in y
// and w: the decoder checks each sub-rectangle against the framebuffer and
// reports each through onRectUpdated itself.
bool HandleUltraZipRectangle(rfbClient* client, int x, int y, int w, int h);
// ZRLE, and with zywrle set ZYWRLE (ZRLE tiles carrying wavelet coefficients).
bool HandleZrleRectangle(rfbClient* client, int x, int y, int w, int h, bool zywrle);
// One ZRLE tile of w x h pixels at (x, y) from data (length bytes); level is
// the ZYWRLE level (0: plain ZRLE). The bytes used, or a negative error code.
int HandleZrleTile(rfbClient* client, const uint8_t* data, size_t length, int x, int y, int w, int h, int level);
// The inverse ZYWRLE transform of one tile in place in the framebuffer
// (stride in pixels); coefficients is scratch space for 4096 words.
void zywrleSynthesize32LE(uint8_t* tile, int w, int h, int stride, int level, uint32_t* coefficients);
void zywrleSynthesize16LE(uint8_t* tile, int w, int h, int stride, int level, uint32_t* coefficients);
// The compact length of Tight: 1 to 3 bytes; -1 when a read fails.
long ReadTightLength(rfbClient* client);
