#pragma once
// Helpers shared by the client's own source files; not part of its interface.

#include "rfb/rfbclient.h"
#include "rfb/transport.h"

#include <cstring>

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

// Decoders of the compressed encodings; each reads its rectangle's payload
// after the header and writes through copyPixelBlock/fillPixelBlock.
bool HandleZlibRectangle(rfbClient* client, int x, int y, int w, int h);
bool HandleTightRectangle(rfbClient* client, int x, int y, int w, int h);
bool HandleUltraRectangle(rfbClient* client, int x, int y, int w, int h);
// UltraZip's header carries a sub-rectangle count in x and a size hint in y
// and w: the decoder checks each sub-rectangle against the framebuffer and
// reports each through onRectUpdated itself.
bool HandleUltraZipRectangle(rfbClient* client, int x, int y, int w, int h);
// ZRLE, and with zywrle set ZYWRLE (ZRLE tiles carrying wavelet coefficients).
bool HandleZrleRectangle(rfbClient* client, int x, int y, int w, int h, bool zywrle);
