/*
 * Turns a flat byte array into a run of the client's parsing code, with no socket involved. Each
 * target builds a fresh record through makeClient, so nothing on the record carries over from one
 * input to the next. Two targets put the input behind the memory transport and let the client read
 * it; the tile target hands the bytes straight to the decoder and compares the framebuffer
 * afterwards. A violated invariant ends in abort(), while rejected input is a normal return of 0.
 */
#include "fuzztargets.h"

#include "rfb/rfbclient.h"
#include "rfb/rfbinternal.h"
#include "rfb/transport.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string fuzzPassword(rfbClient*)
{
    return "083";
}

rfbClientPtr makeClient(const uint8_t* data, size_t size, int bits = 8, int samples = 3, int bytes = 4)
{
    rfbEnableClientLogging = false;
    rfbClientPtr client(rfbGetClient(bits, samples, bytes));
    client->transport = std::make_unique<rfbMemoryTransport>(data, size);
    client->bufferSize = 1 << 20; // fast iterations; big rectangles are read in chunks
    client->askPassword = fuzzPassword;
    client->serverHost = "fuzz";
    return client;
}

} // namespace

int fuzzServerMessages(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The modulus leaves the low byte of each pair: data[1] = 0xFF gives a width of 256, and 0
    // gives 1.
    const int w = 1 + ((data[0] << 8 | data[1]) % 256);
    const int h = 1 + ((data[2] << 8 | data[3]) % 256);
    // The top bits of the first byte pick the client format: 32, 16 or 8 bits per pixel.
    static const int formats[4][3] = {{8, 3, 4}, {5, 3, 2}, {8, 1, 1}, {8, 3, 4}};
    const int* f = formats[data[0] >> 6];
    rfbClientPtr client = makeClient(data + 4, size - 4, f[0], f[1], f[2]);
    DefaultSupportedMessages(client.get());
    client->si.format.redShift = 16;
    client->acceptsResize = 1;
    if (!rfbResizeFramebuffer(client.get(), w, h))
        return 0;
    client->updateRect = {0, 0, w, h};
    while (HandleRFBServerMessage(client.get())) {
    }
    return 0;
}

int fuzzHandshake(const uint8_t* data, size_t size)
{
    rfbClientPtr client = makeClient(data, size);
    // The size comes from the input's ServerInit, so the resize has to cope with whatever
    // dimensions it names.
    if (InitialiseRFBConnection(client.get()))
        rfbResizeFramebuffer(client.get(), client->si.framebufferWidth, client->si.framebufferHeight);
    return 0;
}

int fuzzZrleTile(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static const int formats[3][3] = {{8, 3, 4}, {5, 3, 2}, {8, 1, 1}};
    const int* f = formats[data[0] % 3];
    const int w = 1 + data[1] % 64, h = 1 + data[2] % 64, level = data[3] % 4;
    rfbClientPtr client = makeClient(nullptr, 0, f[0], f[1], f[2]);
    // One spare pixel on each side surrounds the tile at (1, 1), giving stray writes a place to
    // show.
    if (!rfbResizeFramebuffer(client.get(), w + 2, h + 2))
        return 0;
    const size_t bpp = client->format.bitsPerPixel / 8, stride = size_t(w + 2) * bpp;
    const size_t bytes = stride * size_t(h + 2);
    // A pattern that varies with position (7, 138, 13, ...) makes a misplaced copy of neighbouring
    // pixels visible, which a uniform fill would hide.
    for (size_t i = 0; i < bytes; ++i)
        client->frameBuffer[i] = uint8_t(i * 131 + 7);
    const std::vector<uint8_t> before(client->frameBuffer, client->frameBuffer + bytes);
    const int used = HandleZrleTile(client.get(), data + 4, size - 4, 1, 1, w, h, level);
    // Only a count above the bytes supplied aborts; a negative result passes.
    if (used > int(size - 4))
        abort();
    for (int y = 0; y < h + 2; ++y)
        for (int x = 0; x < w + 2; ++x) {
            if (x >= 1 && x <= w && y >= 1 && y <= h)
                continue;
            const size_t at = size_t(y) * stride + size_t(x) * bpp;
            if (memcmp(client->frameBuffer + at, before.data() + at, bpp) != 0)
                abort();
        }
    return 0;
}
