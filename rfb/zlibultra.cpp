// Zlib, Ultra and UltraZip rectangles, and the inflate of a payload on the
// connection's zlib stream that Zlib and ZRLE share.
//
// Sizes come from the server: every product is taken in 64 bits and bounded
// before anything is allocated, decompressors never write past the space
// given to them, and a rectangle shows only bytes that were decoded for it.

#include "rfb/rfbinternal.h"

#include <lzo/lzo1x.h>

#include <algorithm>

namespace {

size_t bytesPerPixel(const rfbClient* client)
{
    return client->format.bitsPerPixel / 8;
}

bool lzoReady()
{
    static const bool ready = [] {
        if (lzo_init() == LZO_E_OK)
            return true;
        rfbDefaultClientLog("lzo_init failed\n");
        return false;
    }();
    return ready;
}

// The most LZO1X data that n bytes can compress to.
uint64_t lzoBound(uint64_t n)
{
    return n + n / 16 + 64 + 3;
}

bool readU32(rfbClient* client, uint32_t* value)
{
    uint8_t b[4];
    if (!ReadBytes(client, b, sizeof b))
        return false;
    *value = rfbGetU32(b);
    return true;
}

const char* streamMessage(const z_stream* s)
{
    return s->msg ? s->msg : "(none)";
}

} // namespace

// Reads a 32-bit length and that many bytes of the connection's zlib stream,
// and inflates them into rawBuffer[0, capacity). More output than that fails;
// *produced is what came out.
bool rfbInflateRectPayload(rfbClient* client, size_t capacity, size_t* produced)
{
    uint32_t n;
    if (!readU32(client, &n) || !rfbGrowBuffer(&client->rawBuffer, capacity))
        return false;
    z_stream* s = &client->zlibRectStream;
    if (!client->zlibRectStreamReady) {
        *s = z_stream{};
        const int r = inflateInit(s);
        if (r != Z_OK) {
            rfbDefaultClientLog("inflateInit returned error: %d, msg: %s\n", r, streamMessage(s));
            return false;
        }
        client->zlibRectStreamReady = true;
    }
    uint8_t* input = rfbDecodeBuffer(client);
    if (!input)
        return false;
    s->data_type = Z_BINARY;
    uint8_t* out = client->rawBuffer.data();
    size_t done = 0;
    while (n > 0) {
        const size_t part = std::min<size_t>(n, client->bufferSize);
        if (!ReadBytes(client, input, part))
            return false;
        n -= uint32_t(part);
        s->next_in = input;
        s->avail_in = uInt(part);
        while (s->avail_in > 0) {
            // Once the space is full, what is left may only be the flush
            // marker: inflate it into a spill area that must stay empty.
            uint8_t spill[64];
            const bool full = done == capacity;
            s->next_out = full ? spill : out + done;
            s->avail_out = full ? uInt(sizeof spill) : uInt(std::min<size_t>(capacity - done, 1u << 30));
            const uInt before = s->avail_out;
            const int r = inflate(s, Z_SYNC_FLUSH);
            const size_t made = before - s->avail_out;
            if (r == Z_NEED_DICT) {
                rfbDefaultClientLog("zlib inflate needs a dictionary!\n");
                return false;
            }
            if (r == Z_STREAM_END || (r < 0 && r != Z_BUF_ERROR)) {
                rfbDefaultClientLog("zlib inflate returned error: %d, msg: %s\n", r, streamMessage(s));
                return false;
            }
            if (full && made > 0) {
                rfbDefaultClientLog("zlib inflate ran out of space!\n");
                return false;
            }
            if (!full)
                done += made;
            if (r == Z_BUF_ERROR)
                break; // no progress possible
        }
    }
    *produced = done;
    return true;
}

bool HandleZlibRectangle(rfbClient* client, int x, int y, int w, int h)
{
    const size_t need = size_t(w) * size_t(h) * bytesPerPixel(client);
    size_t produced = 0;
    if (!rfbInflateRectPayload(client, need, &produced))
        return false;
    if (produced != need) {
        // Never show what an earlier rectangle left in the buffer.
        rfbDefaultClientLog("zlib inflate gave %zu of %zu bytes\n", produced, need);
        return false;
    }
    if (need > 0)
        copyPixelBlock(client, client->rawBuffer.data(), x, y, w, h);
    return true;
}

bool HandleUltraRectangle(rfbClient* client, int x, int y, int w, int h)
{
    const int bitsPerPixel = client->format.bitsPerPixel;
    rfbLogEncodingOnce("rfbEncodingUltra: bitsPerPixel=%d\n", bitsPerPixel);
    const size_t expect = size_t(w) * size_t(h) * bytesPerPixel(client);
    uint32_t n;
    if (!readU32(client, &n))
        return false;
    if (n == 0)
        return true;
    if (expect == 0) {
        rfbDefaultClientLog("ultra error: rectangle has 0 uncomressed bytes ((%dw * %dh) * (%d / 8))\n", w, h,
                            bitsPerPixel);
        return false;
    }
    if (n > lzoBound(expect)) {
        rfbDefaultClientLog("ultra error: %u compressed bytes for %zu\n", n, expect);
        return false;
    }
    if (!lzoReady() || !rfbGrowBuffer(&client->rawBuffer, (expect + 3) & ~size_t(3))
        || !rfbGrowBuffer(&client->ultraBuffer, (size_t(n) + 3) & ~size_t(3))
        || !ReadBytes(client, client->ultraBuffer.data(), n))
        return false;
    lzo_uint out = expect;
    const int r = lzo1x_decompress_safe(client->ultraBuffer.data(), n, client->rawBuffer.data(), &out, nullptr);
    if (r != LZO_E_OK) {
        rfbDefaultClientLog("ultra decompress returned error: %d\n", r);
        return false;
    }
    if (out != expect) {
        rfbDefaultClientLog("Ultra decompressed too little (%d < %d)", int(expect), int(out));
        // The rest shows black, not what an earlier rectangle left there.
        std::fill(client->rawBuffer.begin() + long(out), client->rawBuffer.begin() + long(expect), uint8_t(0));
    }
    copyPixelBlock(client, client->rawBuffer.data(), x, y, w, h);
    return true;
}

bool HandleUltraZipRectangle(rfbClient* client, int x, int y, int w, int h)
{
    (void)h;
    const int bitsPerPixel = client->format.bitsPerPixel;
    rfbLogEncodingOnce("rfbEncodingUltraZip: bitsPerPixel=%d\n", bitsPerPixel);
    const uint32_t count = uint32_t(x);
    const uint64_t hint = uint64_t(y) + uint64_t(w) * 65535u;
    uint32_t n;
    if (!readU32(client, &n))
        return false;
    if (n == 0)
        return true;
    if (hint == 0) {
        rfbDefaultClientLog(
            "ultrazip error: rectangle has 0 uncomressed bytes (%dy + (%dw * 65535)) (%d rectangles)\n", y, w, x);
        return false;
    }
    // All sub-rectangles lie inside the framebuffer: more than twice its raw
    // size plus every header is no honest hint.
    const uint64_t framebufferBytes = uint64_t(client->width) * uint64_t(client->height) * bytesPerPixel(client);
    const uint64_t size = (hint + 500 + 3) & ~uint64_t(3);
    if (hint > framebufferBytes * 2 + 12u * 65535u + 500u || n > lzoBound(size)) {
        rfbDefaultClientLog("ultrazip error: size hint %llu or %u compressed bytes too large\n",
                            static_cast<unsigned long long>(hint), n);
        return false;
    }
    if (!lzoReady() || !rfbGrowBuffer(&client->rawBuffer, size_t(size))
        || !rfbGrowBuffer(&client->ultraBuffer, n) || !ReadBytes(client, client->ultraBuffer.data(), n))
        return false;
    lzo_uint out = lzo_uint(size);
    const int r = lzo1x_decompress_safe(client->ultraBuffer.data(), n, client->rawBuffer.data(), &out, nullptr);
    if (r != LZO_E_OK) {
        rfbDefaultClientLog("ultra decompress returned error: %d\n", r);
        return false;
    }

    const uint8_t* data = client->rawBuffer.data();
    size_t pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (out - pos < 12) {
            rfbDefaultClientLog("ultrazip: bad subrectangle\n");
            return false;
        }
        const uint8_t* head = data + pos;
        const int sx = rfbGetU16(head), sy = rfbGetU16(head + 2);
        const int sw = rfbGetU16(head + 4), sh = rfbGetU16(head + 6);
        const uint32_t encoding = rfbGetU32(head + 8);
        pos += 12;
        if (encoding != uint32_t(rfbEncodingRaw))
            continue; // other sub-encodings carry nothing here
        const uint64_t bytes = uint64_t(sw) * uint64_t(sh) * bytesPerPixel(client);
        if (bytes > out - pos || !RectInsideFramebuffer(client, sx, sy, sw, sh)) {
            rfbDefaultClientLog("ultrazip: bad subrectangle\n");
            return false;
        }
        if (client->beforeDrawArea)
            client->beforeDrawArea(client, sx, sy, sw, sh);
        copyPixelBlock(client, data + pos, sx, sy, sw, sh);
        pos += size_t(bytes);
        if (client->afterDrawArea)
            client->afterDrawArea(client);
        if (client->onRectUpdated)
            client->onRectUpdated(client, sx, sy, sw, sh);
    }
    return true;
}
