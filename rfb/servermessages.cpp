// Server-to-client messages: the dispatch, the framebuffer-update loop, the
// pseudo-encodings and the basic rectangle decoders, with the one pixel-store
// path every decoder writes through.
//
// Every size a server announces is checked before anything is read or
// allocated for it, and every rectangle, source and sub-rectangle goes through
// RectInsideArea/RectInsideFramebuffer.

#include "rfb/rfbinternal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Both flags belong to the process, not to a connection: exchange(true) hands back the old value,
// so just one caller sees false, even with several clients on different threads, and later
// connections log neither line again.
std::atomic<bool> HasHandleRFBServerMessageDebugPrint{false};
std::atomic<bool> logRevserPixel{false};

// The division truncates, so a 24-bit format gives 3; callers test for 1, 2 or 4 before they trust
// the result as a pixel size.
int bytesPerPixel(const rfbClient* client)
{
    return client->format.bitsPerPixel / 8;
}

// One row of 32-bit client pixels into the framebuffer through the colour
// rule, with the rule fixed at compile time: a plain loop the compiler vectorises.
template<bool swap>
void storeRow32(uint32_t* dst, const uint8_t* src, int w)
{
    // The byte order is fixed to false because copyPixelBlock copies big-endian rows with memcpy
    // and never comes here for them.
    const rfbStoreRule rule{swap, false};
    for (int i = 0; i < w; ++i) {
        uint32_t p;
        // memcpy rather than a cast: the source is a byte buffer with no promise of 32-bit
        // alignment.
        memcpy(&p, src + size_t(i) * 4, 4);
        dst[i] = rule(p);
    }
}

// n 32-bit client pixels that already sit in the framebuffer, stored in place
// through the colour rule.
void storeInPlace32(const rfbStoreRule& rule, uint32_t* p, size_t n)
{
    // For a big-endian format the rule returns the pixel unchanged, so the bytes that were read
    // are already the stored form.
    if (rule.bigEndian)
        return;
    // Without a swap the rule only sets the top byte, for example 0x00112233 becomes 0xFF112233,
    // and doing that twice is harmless.
    if (!rule.swap) {
        for (size_t i = 0; i < n; ++i)
            p[i] |= 0xFF000000u;
        return;
    }
    // The swap must happen exactly once per pixel, since a second pass would undo it. The fast
    // path either does the whole run or touches nothing, so the loop below starts from unchanged
    // pixels.
    if (rfbStoreSwappedRowFast(p, reinterpret_cast<const uint8_t*>(p), n))
        return;
    for (size_t i = 0; i < n; ++i)
        p[i] = rule(p[i]);
}

// Always returns false so that a caller can log and fail in one expression; those that go on
// regardless ignore the result.
bool logUnsupportedBpp(const rfbClient* client)
{
    rfbDefaultClientLog("Unsupported bitsPerPixel: %d\n", client->format.bitsPerPixel);
    return false;
}

bool readPixel(rfbClient* client, uint32_t* pixel)
{
    uint8_t bytes[4];
    // The four-byte buffer holds any accepted pixel because both users of this function,
    // readRREHead and handleHextile, pass beginSubrectEncoding first, which lets through only 1, 2
    // or 4 bytes.
    if (!ReadBytes(client, bytes, size_t(bytesPerPixel(client))))
        return false;
    *pixel = rfbPixelFromBytes(client, bytes);
    return true;
}

// Sets width/height to a new size the server announced, requests the whole
// new screen and logs the message's line.
bool resizeFramebuffer(rfbClient* client, int w, int h, const char* logFormat)
{
    if (!rfbResizeFramebuffer(client, w, h))
        return false;
    // Must come after the resize: this and the request below take the new size from the client
    // record.
    client->updateRect = {0, 0, client->width, client->height};
    // A server that does not list the request message is simply not asked; the resize still counts
    // as done.
    if (SupportsClient2Server(client, rfbFramebufferUpdateRequest)
        && !SendFramebufferUpdateRequest(client, 0, 0, client->width, client->height, false))
        return false;
    rfbDefaultClientLog(logFormat, w, h);
    return true;
}

// A full-width rectangle is one run of framebuffer bytes: read straight into
// it and store the pixels in place a piece at a time, so the bytes are
// copied once, by the read itself. The piece is as large as the second-level
// cache comfortably holds: the copy into memory costs less in a few large
// reads than in many small ones, and the store pass still finds the piece
// in the cache. A read that fails part way has its whole pixels stored; the
// connection ends there.
bool readRawInPlace(rfbClient* client, int y, int h, int bpp)
{
    // Needs a rectangle that starts at column 0, spans the full width and was already checked
    // against the framebuffer, as handleRectangle does. Only then do its rows follow one another
    // without gaps.
    uint8_t* dst = rfbFramebufferAt(client, 0, y);
    const size_t total = size_t(client->width) * size_t(h) * size_t(bpp);
    const rfbStoreRule rule = rfbStoreRuleFor(client);
    constexpr size_t piece = 256 * 1024; // a multiple of every pixel size
    // A 1920x1080 rectangle at 4 bytes is 8294400 bytes: 31 full pieces of 262144 and a last one
    // of 167936.
    for (size_t done = 0; done < total;) {
        const size_t n = std::min(piece, total - done);
        size_t arrived;
        const bool ok = rfbReadCounted(client, dst + done, n, &arrived);
        // Runs before the result of the read is tested, so pixels that came in ahead of a failure
        // do not stay in wire form. arrived / 4 leaves out a pixel that came only in part. Pixels
        // of 1 and 2 bytes are stored as they arrive.
        if (bpp == 4)
            storeInPlace32(rule, reinterpret_cast<uint32_t*>(dst + done), arrived / 4);
        if (!ok)
            return false;
        done += n;
    }
    return true;
}

bool handleRaw(rfbClient* client, int x, int y, int w, int h)
{
    rfbLogEncodingOnce("rfbEncodingRaw\n", 0);
    const int bpp = bytesPerPixel(client);
    const size_t bytesPerLine = size_t(w) * size_t(bpp);
    // An empty rectangle has no payload, and returning here also keeps the division by
    // bytesPerLine below from dividing by zero.
    if (bytesPerLine == 0 || h == 0)
        return true;
    if (w == client->width && (bpp == 1 || bpp == 2 || bpp == 4))
        return readRawInPlace(client, y, h, bpp);
    uint8_t* buffer = rfbDecodeBuffer(client);
    if (!buffer)
        return false;
    // Whole lines of about 32 KiB per read: still in the first-level cache when they are stored.
    const size_t chunk = std::min<size_t>(client->bufferSize, 32 * 1024);
    // A line is never split between reads, so one that does not fit the decode buffer cannot be
    // handled.
    if (bytesPerLine > client->bufferSize)
        return false;
    // With a 32 KiB chunk, lines of 4000 bytes go 8 to a read. A line of 40000 bytes gives 0,
    // which the lower bound raises to 1; the check above has made sure that this one line still
    // fits the buffer.
    const size_t linesPerRead = std::max<size_t>(1, chunk / bytesPerLine);
    for (int done = 0; done < h;) {
        const int lines = int(std::min<size_t>(size_t(h - done), linesPerRead));
        if (!ReadBytes(client, buffer, bytesPerLine * size_t(lines)))
            return false;
        copyPixelBlock(client, buffer, x, y + done, w, lines);
        done += lines;
    }
    return true;
}

bool handleCopyRect(rfbClient* client, int x, int y, int w, int h)
{
    rfbLogEncodingOnce("rfbEncodingCopyRect\n", 0);
    uint8_t src[4];
    if (!ReadBytes(client, src, sizeof src))
        return false;
    const int srcX = rfbGetU16(src);
    const int srcY = rfbGetU16(src + 2);
    // Only the source needs a check here; handleRectangle has already checked the destination,
    // which has the same width and height.
    if (!RectInsideFramebuffer(client, srcX, srcY, w, h)) {
        rfbDefaultClientLog("CopyRect source outside framebuffer\n");
        return false;
    }
    // handleRectangle has already announced the destination through this hook. This second call
    // announces the source area, before its pixels are read.
    if (client->beforeDrawArea)
        client->beforeDrawArea(client, srcX, srcY, w, h);
    // The hook takes the place of the built-in copy: when it is set, nothing below moves any
    // pixels.
    if (client->onCopyRect) {
        client->onCopyRect(client, srcX, srcY, w, h, x, y);
        return true;
    }
    const int bpp = bytesPerPixel(client);
    if (bpp != 1 && bpp != 2 && bpp != 4) {
        logUnsupportedBpp(client);
        // Still a success, because the four source bytes are the whole payload and the stream
        // stays in step.
        return true;
    }
    if (!client->frameBuffer || w == 0 || h == 0)
        return true;
    const size_t stride = size_t(client->width) * size_t(bpp);
    const size_t rowBytes = size_t(w) * size_t(bpp);
    uint8_t* fb = client->frameBuffer;
    // Overlap-safe: walk rows away from the destination; memmove handles the row itself.
    const bool topDown = y <= srcY;
    for (int i = 0; i < h; ++i) {
        // Moving 3 rows from srcY 10 to y 11 runs bottom up: 12 to 13, 11 to 12, 10 to 11. Top
        // down, row 11 would be overwritten before it was read as a source.
        const int row = topDown ? i : h - 1 - i;
        memmove(fb + size_t(y + row) * stride + size_t(x) * size_t(bpp),
                fb + size_t(srcY + row) * stride + size_t(srcX) * size_t(bpp), rowBytes);
    }
    return true;
}

// The first-time log line, and the pixel sizes the sub-rectangle encodings handle.
bool beginSubrectEncoding(rfbClient* client, const char* logLine)
{
    rfbLogEncodingOnce(logLine, client->format.bitsPerPixel);
    const int bpp = bytesPerPixel(client);
    // This check also protects the fixed buffers of the callers, which have room for pixels of at
    // most 4 bytes.
    return bpp == 1 || bpp == 2 || bpp == 4 || logUnsupportedBpp(client);
}

// RRE and CoRRE start alike: a 32-bit sub-rectangle count and the background.
bool readRREHead(rfbClient* client, const char* logLine, uint32_t* count, uint32_t* background)
{
    uint8_t head[4];
    // The short-circuit order is the wire order: the count comes first, then the background pixel.
    // On failure *count is left unset, so callers must not use it.
    if (!beginSubrectEncoding(client, logLine) || !ReadBytes(client, head, sizeof head)
        || !readPixel(client, background))
        return false;
    *count = rfbGetU32(head);
    return true;
}

bool handleRRE(rfbClient* client, int x, int y, int w, int h)
{
    uint32_t count, background;
    if (!readRREHead(client, "rfbEncodingRRE: bitsPerPixel=%d\n", &count, &background))
        return false;
    const int bpp = bytesPerPixel(client);
    // The background goes down first and the sub-rectangles are painted over it in the order they
    // arrive, so a later one covers an earlier one.
    fillPixelBlock(client, x, y, w, h, background);
    uint8_t sub[4 + 8];
    // The count needs no upper limit here: entries are read one at a time into a 12-byte buffer,
    // so a huge count allocates nothing and the loop ends as soon as a read fails.
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadBytes(client, sub, size_t(bpp) + 8))
            return false;
        const uint32_t colour = rfbPixelFromBytes(client, sub);
        const uint8_t* geometry = sub + bpp;
        const int sx = rfbGetU16(geometry), sy = rfbGetU16(geometry + 2);
        const int sw = rfbGetU16(geometry + 4), sh = rfbGetU16(geometry + 6);
        // Sub-rectangle positions are relative to the rectangle. As that lies inside the
        // framebuffer, staying inside it is enough for the fill below.
        if (!RectInsideArea(sx, sy, sw, sh, w, h)) {
            rfbDefaultClientLog("RRE subrect outside rectangle\n");
            return false;
        }
        fillPixelBlock(client, x + sx, y + sy, sw, sh, colour);
    }
    return true;
}

bool handleCoRRE(rfbClient* client, int x, int y, int w, int h)
{
    uint32_t count, background;
    if (!readRREHead(client, "rfbEncodingCoRRE: bitsPerPixel=%d\n", &count, &background))
        return false;
    const int bpp = bytesPerPixel(client);
    const size_t entry = size_t(bpp) + 4;
    // Computed in 64 bits because the count is a full 32-bit number: 4294967295 entries of 8 bytes
    // would wrap in 32 bits and slip past the size check.
    const uint64_t total = uint64_t(count) * entry;
    // Unlike RRE, all entries are read in one go, so together they must fit the decode buffer. The
    // check comes before the fill, so a refused rectangle leaves the framebuffer untouched.
    if (total > client->bufferSize) {
        rfbDefaultClientLog("CoRRE subrect count %u too large\n", count);
        return false;
    }
    fillPixelBlock(client, x, y, w, h, background);
    if (count == 0)
        return true;
    uint8_t* buffer = rfbDecodeBuffer(client);
    if (!buffer || !ReadBytes(client, buffer, size_t(total)))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // An entry is the pixel followed by x, y, width and height of one byte each, 8 bytes in
        // all at 32 bits per pixel.
        const uint8_t* sub = buffer + size_t(i) * entry;
        const uint32_t colour = rfbPixelFromBytes(client, sub);
        const uint8_t* g = sub + bpp;
        if (!RectInsideArea(g[0], g[1], g[2], g[3], w, h)) {
            rfbDefaultClientLog("CoRRE subrect outside rectangle\n");
            return false;
        }
        fillPixelBlock(client, x + g[0], y + g[1], g[2], g[3], colour);
    }
    return true;
}

// Bits of the type byte that opens each Hextile tile. They can be combined, except that the raw
// bit overrides the others: the decoder then looks at none of them.
enum : uint8_t {
    hextileRaw = 1,
    hextileBackgroundSpecified = 2,
    hextileForegroundSpecified = 4,
    hextileAnySubrects = 8,
    hextileSubrectsColoured = 16,
};

bool handleHextile(rfbClient* client, int x, int y, int w, int h)
{
    if (!beginSubrectEncoding(client, "rfbEncodingHextile: bitsPerPixel=%d\n"))
        return false;
    const int bpp = bytesPerPixel(client);
    // Declared outside the tile loops on purpose: a tile that does not specify a colour takes over
    // the one last set by an earlier tile. Raw tiles change neither.
    uint32_t background = 0, foreground = 0;
    uint8_t tile[16 * 16 * 4];
    // Sized for the worst case: the count is one byte, so at most 255 entries, each a 4-byte pixel
    // and 2 bytes of geometry.
    uint8_t subrects[255 * (4 + 2)];
    for (int ty = y; ty < y + h; ty += 16) {
        // Tiles in the last row and column are cut to what is left: a width of 40 gives tiles of
        // 16, 16 and 8.
        const int th = std::min(16, y + h - ty);
        for (int tx = x; tx < x + w; tx += 16) {
            const int tw = std::min(16, x + w - tx);
            uint8_t type;
            if (!ReadBytes(client, &type, 1))
                return false;
            if (type & hextileRaw) {
                if (!ReadBytes(client, tile, size_t(tw) * size_t(th) * size_t(bpp)))
                    return false;
                copyPixelBlock(client, tile, tx, ty, tw, th);
                continue;
            }
            // The optional parts come in a fixed order: background, foreground, sub-rectangle
            // count. Reading them in another order would take one part's bytes for another's.
            if ((type & hextileBackgroundSpecified) && !readPixel(client, &background))
                return false;
            fillPixelBlock(client, tx, ty, tw, th, background);
            if ((type & hextileForegroundSpecified) && !readPixel(client, &foreground))
                return false;
            if (!(type & hextileAnySubrects))
                continue;
            uint8_t count;
            if (!ReadBytes(client, &count, 1))
                return false;
            const bool coloured = type & hextileSubrectsColoured;
            // Coloured entries carry a pixel of their own ahead of the two geometry bytes; the
            // others are painted in the current foreground.
            const size_t entry = coloured ? size_t(bpp) + 2 : 2;
            if (!ReadBytes(client, subrects, entry * count))
                return false;
            for (int i = 0; i < count; ++i) {
                const uint8_t* sub = subrects + size_t(i) * entry;
                uint32_t colour = foreground;
                if (coloured) {
                    colour = rfbPixelFromBytes(client, sub);
                    sub += bpp;
                }
                // Each byte packs two 4-bit numbers, and the sizes are stored less one. Bytes 0x35
                // 0x21 mean x 3, y 5, width 3 and height 2, so a size runs from 1 to 16 and is
                // never zero.
                const int sx = sub[0] >> 4, sy = sub[0] & 15;
                const int sw = (sub[1] >> 4) + 1, sh = (sub[1] & 15) + 1;
                // Tested against the real tile size: in a tile cut to 8 columns, an x of 10 fits
                // the 4 bits but lies outside.
                if (!RectInsideArea(sx, sy, sw, sh, tw, th)) {
                    rfbDefaultClientLog("Hextile subrect outside tile\n");
                    return false;
                }
                fillPixelBlock(client, tx + sx, ty + sy, sw, sh, colour);
            }
        }
    }
    return true;
}

bool handleSupportedMessages(rfbClient* client)
{
    uint8_t sets[64];
    if (!ReadBytes(client, sets, sizeof sets))
        return false;
    // Copied only once all 64 bytes are in, so a failed read leaves the earlier sets whole. Each
    // set is 256 bits; SupportsClient2Server is asked elsewhere here before a request is sent.
    memcpy(client->client2server, sets, 32);
    memcpy(client->server2client, sets + 32, 32);
    const char* titles[2] = {"client2server supported messages (bit flags)\n",
                             "server2client supported messages (bit flags)\n"};
    for (int set = 0; set < 2; ++set) {
        rfbDefaultClientLog("%s", titles[set]);
        const uint8_t* b = sets + set * 32;
        for (int i = 0; i < 32; i += 8)
            rfbDefaultClientLog("%02X: %04x %04x %04x %04x - %04x %04x %04x %04x\n", i, b[i], b[i + 1],
                                b[i + 2], b[i + 3], b[i + 4], b[i + 5], b[i + 6], b[i + 7]);
    }
    return true;
}

bool handleServerIdentity(rfbClient* client, int length)
{
    // The length comes from a 16-bit header field, so this allocates at most 65536 bytes,
    // including the closing zero.
    std::vector<char> text(size_t(length) + 1, '\0');
    if (!ReadBytes(client, reinterpret_cast<uint8_t*>(text.data()), size_t(length)))
        return false;
    // The text is the server's, so it is escaped before it reaches the log.
    rfbDefaultClientLog("Connected to Server \"%s\"\n", rfbEscapeForLog(text.data(), size_t(length)).c_str());
    return true;
}

bool offerEncodingToExtensions(rfbClient* client, int32_t encoding, int x, int y, int w, int h)
{
    // Extensions are asked in list order and the first to return true ends the search. It must
    // have read the whole payload by then, since the next bytes are taken as the next rectangle
    // header.
    for (auto* e = rfbClientExtensions; e; e = e->next) {
        if (e->handleEncoding && e->handleEncoding(client, encoding, x, y, w, h))
            return true;
    }
    return false;
}

// Tells handleFramebufferUpdate what to do next: Failed ends the message, Drawn triggers the
// after-draw hooks with the header's area, and Pseudo skips them because the header did not
// describe a drawn area.
enum class RectResult { Failed, Pseudo, Drawn };

RectResult handleRectangle(rfbClient* client, int x, int y, int w, int h, int32_t encoding)
{
    const auto pseudo = [](bool ok) { return ok ? RectResult::Pseudo : RectResult::Failed; };
    // These encodings use the header fields for other things, such as a hot spot, a byte count or
    // a new screen size, so they must be dealt with before the bounds check, which could wrongly
    // refuse them.
    switch (encoding) {
    case rfbEncodingXCursor:
    case rfbEncodingRichCursor:
        return pseudo(HandleCursorShape(client, x, y, w, h, encoding));
    case rfbEncodingPointerPos:
        // Without a hook the position is ignored and counts as handled; a hook that returns false
        // fails the whole update.
        return pseudo(!client->onCursorPosition || client->onCursorPosition(client, x, y));
    case rfbEncodingKeyboardLedState:
        client->keyboardLedEnabled = 1;
        // The hook runs before the field is updated, so it can still compare the new state in x
        // with the previous one in the record.
        if (client->onKeyboardLedState)
            client->onKeyboardLedState(client, x, 0);
        client->keyboardLedState = x;
        return RectResult::Pseudo;
    case rfbEncodingSupportedMessages:
        return pseudo(handleSupportedMessages(client));
    case rfbEncodingSupportedEncodings:
        // The width field is the payload's length in bytes. The list is not used, but it has to be
        // read past.
        return pseudo(rfbDiscardBytes(client, uint64_t(w)));
    case rfbEncodingServerIdentity:
        return pseudo(handleServerIdentity(client, w));
    case rfbEncodingNewFBSize:
        return pseudo(resizeFramebuffer(client, w, h, "Got new framebuffer size: %dx%d\n"));
    case rfbEncodingUltraZip:
        // The header holds a count and a size hint, not an area; the decoder
        // checks and reports each of its sub-rectangles itself.
        return pseudo(HandleUltraZipRectangle(client, x, y, w, h));
    default:
        break;
    }

    // The one gate for all the area decoders below, extensions included: they may rely on the
    // rectangle being inside a framebuffer that exists.
    if (!RectInsideFramebuffer(client, x, y, w, h) || !client->frameBuffer) {
        rfbDefaultClientLog("Rect too large: %dx%d at (%d, %d)\n", w, h, x, y);
        return RectResult::Failed;
    }
    if (client->beforeDrawArea)
        client->beforeDrawArea(client, x, y, w, h);

    bool ok;
    switch (encoding) {
    case rfbEncodingRaw: ok = handleRaw(client, x, y, w, h); break;
    case rfbEncodingCopyRect: ok = handleCopyRect(client, x, y, w, h); break;
    case rfbEncodingRRE: ok = handleRRE(client, x, y, w, h); break;
    case rfbEncodingCoRRE: ok = handleCoRRE(client, x, y, w, h); break;
    case rfbEncodingHextile: ok = handleHextile(client, x, y, w, h); break;
    case rfbEncodingZlib: ok = HandleZlibRectangle(client, x, y, w, h); break;
    case rfbEncodingTight: ok = HandleTightRectangle(client, x, y, w, h); break;
    case rfbEncodingUltra: ok = HandleUltraRectangle(client, x, y, w, h); break;
    case rfbEncodingZRLE: ok = HandleZrleRectangle(client, x, y, w, h, false); break;
    case rfbEncodingZYWRLE: ok = HandleZrleRectangle(client, x, y, w, h, true); break;
    default:
        if (offerEncodingToExtensions(client, encoding, x, y, w, h)) {
            ok = true;
            break;
        }
        rfbDefaultClientLog("Unknown rect encoding %d\n", encoding);
        return RectResult::Failed;
    }
    return ok ? RectResult::Drawn : RectResult::Failed;
}

bool handleFramebufferUpdate(rfbClient* client)
{
    uint8_t head[3];
    if (!ReadBytes(client, head, sizeof head))
        return false;
    // The first of the three bytes is padding. The count is only an upper bound, as a LastRect
    // entry can end the loop sooner.
    const int count = rfbGetU16(head + 1);
    for (int i = 0; i < count; ++i) {
        uint8_t rect[12];
        if (!ReadBytes(client, rect, sizeof rect))
            return false;
        // Signed, because pseudo-encodings have negative numbers: 0xFFFFFF20 on the wire is -224.
        const auto encoding = int32_t(rfbGetU32(rect + 8));
        if (client->onRectEncoding)
            client->onRectEncoding(client, encoding);
        if (encoding == rfbEncodingLastRect)
            break;
        const int x = rfbGetU16(rect), y = rfbGetU16(rect + 2);
        const int w = rfbGetU16(rect + 4), h = rfbGetU16(rect + 6);
        const RectResult result = handleRectangle(client, x, y, w, h, encoding);
        // After a failure the position in the stream is unknown, so no further rectangle is read,
        // no new update is requested and onUpdateFinished is not called.
        if (result == RectResult::Failed)
            return false;
        if (result == RectResult::Drawn) {
            if (client->afterDrawArea)
                client->afterDrawArea(client);
            if (client->onRectUpdated)
                client->onRectUpdated(client, x, y, w, h);
        }
    }
    // Each finished update asks for the next one, which keeps the screen current. The request goes
    // out before onUpdateFinished, so the server need not wait for what that hook does.
    if (SupportsClient2Server(client, rfbFramebufferUpdateRequest)
        && !SendIncrementalFramebufferUpdateRequest(client))
        return false;
    if (client->onUpdateFinished)
        client->onUpdateFinished(client);
    return true;
}

// A text of a 32-bit length: read it when someone wants it and it is of a
// sane size, else drop it without allocating. Sets *text empty when dropped.
bool readServerText(rfbClient* client, uint32_t length, bool wanted, std::vector<char>* text)
{
    text->clear();
    if (!wanted || length > rfbMaxCutTextLength)
        return rfbDiscardBytes(client, length);
    // The extra byte is a closing zero and also a signal: a kept text is never empty, even at
    // length 0, so callers can tell it from a dropped one by text.empty().
    text->assign(size_t(length) + 1, '\0');
    return ReadBytes(client, reinterpret_cast<uint8_t*>(text->data()), length);
}

bool handleServerCutText(rfbClient* client)
{
    uint8_t head[7];
    if (!ReadBytes(client, head, sizeof head))
        return false;
    const uint32_t length = rfbGetU32(head + 3);
    std::vector<char> text;
    if (!readServerText(client, length, client->onServerCutText != nullptr, &text))
        return false;
    // A text of length 0 still reaches the hook, as an empty string; only a dropped one does not.
    if (client->onServerCutText && !text.empty())
        client->onServerCutText(client, text.data(), int(length));
    return true;
}

bool handleTextChat(rfbClient* client)
{
    uint8_t head[7];
    if (!ReadBytes(client, head, sizeof head))
        return false;
    const uint32_t length = rfbGetU32(head + 3);
    const char* event = nullptr;
    // The three highest values are events in place of lengths, and no text follows them. They must
    // be caught before the number is used as a size.
    switch (length) {
    case 0xFFFFFFFFu: event = "Received TextChat Open\n"; break;
    case 0xFFFFFFFEu: event = "Received TextChat Close\n"; break;
    case 0xFFFFFFFDu: event = "Received TextChat Finished\n"; break;
    default: break;
    }
    if (event) {
        rfbDefaultClientLog("%s", event);
        // The hook gets the event as a negative length, -1 for open, -2 for close and -3 for
        // finished, with a null text.
        if (client->onTextChat)
            client->onTextChat(client, int(length), nullptr);
        return true;
    }
    std::vector<char> text;
    // Wanted even when there is no hook, because the text is also logged.
    if (!readServerText(client, length, true, &text))
        return false;
    if (text.empty())
        return true; // too long to keep: dropped
    rfbDefaultClientLog("Received TextChat \"%s\"\n", rfbEscapeForLog(text.data(), length).c_str());
    if (client->onTextChat)
        client->onTextChat(client, int(length), text.data());
    return true;
}

} // namespace

void rfbLogEncodingOnce(const char* format, int value)
{
    // Callers whose format has no conversion pass 0 as a filler; printf-style formatting ignores a
    // surplus argument.
    if (!HasHandleRFBServerMessageDebugPrint.exchange(true))
        rfbDefaultClientLog(format, value);
}

uint32_t rfbPixelFromBytes(const rfbClient* client, const uint8_t* p)
{
    // On a little-endian host the 16-bit bytes 34 12 (hex) read as 0x1234. Every size other than 8
    // and 16 reads four bytes, so p must have that many.
    switch (client->format.bitsPerPixel) {
    case 8: return p[0];
    case 16: {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    default: {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
    }
}

bool RevserPixel(rfbClient* client)
{
    // The framebuffer is a B,G,R,X image: a 32-bit little-endian client format
    // with red in the low byte arrives as R,G,B,X and needs red and blue exchanged.
    const rfbPixelFormat& f = client->format;
    // The force flag gives true for any format, but rfbStoreRule looks at bigEndian before swap,
    // so big-endian pixels are stored unchanged even then.
    const bool result = client->forceRevserPixel
                        || (f.bitsPerPixel == 32 && !f.bigEndian && f.redShift == 0 && f.blueShift == 16);
    if (!logRevserPixel.exchange(true))
        rfbDefaultClientLog("RevserPixel: %s. With: client->format.bigEndian = %s, client->si.format.redShift = %d\n",
                            result ? "true" : "false", f.bigEndian ? "true" : "false", client->si.format.redShift);
    return result;
}

rfbStoreRule rfbStoreRuleFor(rfbClient* client)
{
    return rfbStoreRule{RevserPixel(client), client->format.bigEndian != 0};
}

void copyPixelBlock(rfbClient* client, const uint8_t* pixels, int x, int y, int w, int h)
{
    // A block that does not fit is dropped without a word, so a caller that must fail on bad
    // geometry has to check it itself.
    if (!client->frameBuffer || !RectInsideFramebuffer(client, x, y, w, h))
        return;
    const int bpp = bytesPerPixel(client);
    const size_t stride = size_t(client->width) * size_t(bpp);
    const size_t rowBytes = size_t(w) * size_t(bpp);
    uint8_t* dst = client->frameBuffer + size_t(y) * stride + size_t(x) * size_t(bpp);
    if (bpp == 4) {
        const rfbStoreRule rule = rfbStoreRuleFor(client);
        // Source rows are packed without gaps while framebuffer rows are a full screen width
        // apart, hence the two different steps.
        for (int row = 0; row < h; ++row, dst += stride, pixels += rowBytes) {
            auto* d = reinterpret_cast<uint32_t*>(dst);
            if (rule.bigEndian)
                memcpy(d, pixels, rowBytes);
            else if (!rule.swap)
                storeRow32<false>(d, pixels, w);
            else if (!rfbStoreSwappedRowFast(d, pixels, size_t(w)))
                storeRow32<true>(d, pixels, w);
        }
    } else if (bpp == 2 || bpp == 1) {
        for (int row = 0; row < h; ++row, dst += stride, pixels += rowBytes)
            memcpy(dst, pixels, rowBytes);
    } else {
        logUnsupportedBpp(client);
    }
}

void fillPixelBlock(rfbClient* client, int x, int y, int w, int h, uint32_t colour)
{
    if (!client->frameBuffer || !RectInsideFramebuffer(client, x, y, w, h))
        return;
    const int bpp = bytesPerPixel(client);
    const size_t stride = size_t(client->width) * size_t(bpp);
    uint8_t* dst = client->frameBuffer + size_t(y) * stride + size_t(x) * size_t(bpp);
    if (bpp == 4) {
        // The colour arrives in the client format, as rfbPixelFromBytes gives it, and is converted
        // once for the whole block; rfbFillPixels32 expects the stored form.
        const uint32_t value = rfbStoreRuleFor(client)(colour);
        for (int row = 0; row < h; ++row, dst += stride)
            rfbFillPixels32(reinterpret_cast<uint32_t*>(dst), size_t(w), value);
    } else if (bpp == 2) {
        const auto value = uint16_t(colour);
        for (int row = 0; row < h; ++row, dst += stride)
            for (int i = 0; i < w; ++i)
                memcpy(dst + size_t(i) * 2, &value, 2);
    } else if (bpp == 1) {
        for (int row = 0; row < h; ++row, dst += stride)
            memset(dst, int(colour & 0xFF), size_t(w));
    } else {
        logUnsupportedBpp(client);
    }
}

bool HandleCursorShape(rfbClient* client, int xhot, int yhot, int width, int height, int32_t enc)
{
    // An empty shape has no payload. The earlier cursor stays in the record and the hook is not
    // called.
    if (width == 0 || height == 0)
        return true;
    // Checked before the buffers below are sized from these two numbers.
    if (width > rfbMaxCursorSide || height > rfbMaxCursorSide) {
        rfbDefaultClientLog("Cursor shape %dx%d too large\n", width, height);
        return false;
    }
    const int bpp = bytesPerPixel(client);
    if (bpp != 1 && bpp != 2 && bpp != 4)
        return logUnsupportedBpp(client);
    const size_t pixels = size_t(width) * size_t(height);
    // Bitmap rows are padded to whole bytes: a width of 17 takes 3 bytes per row.
    const size_t bytesPerRow = (size_t(width) + 7) / 8;
    std::vector<uint8_t> bits(bytesPerRow * size_t(height));
    client->cursorPixels.assign(pixels * size_t(bpp), 0);
    client->cursorMask.clear();

    // The old shape is already overwritten when a read fails, so both buffers are emptied rather
    // than left holding half a cursor.
    const auto fail = [client] {
        client->cursorPixels.clear();
        client->cursorMask.clear();
        return false;
    };
    // XCursor sends two RGB colours and a bitmap that picks between them, while the other encoding
    // sends full pixels. Both end with a mask bitmap, read further down.
    if (enc == rfbEncodingXCursor) {
        uint8_t rgb[6];
        if (!ReadBytes(client, rgb, sizeof rgb) || !ReadBytes(client, bits.data(), bits.size()))
            return fail();
        const rfbPixelFormat& f = client->format;
        // Scales 0..255 to the channel's own range with rounding: 128 with a maximum of 31 gives
        // (3968 + 127) / 255 = 16, and 255 gives exactly 31.
        const auto toPixel = [&f](const uint8_t* c) {
            return ((c[0] * uint32_t(f.redMax) + 127) / 255) << f.redShift
                   | ((c[1] * uint32_t(f.greenMax) + 127) / 255) << f.greenShift
                   | ((c[2] * uint32_t(f.blueMax) + 127) / 255) << f.blueShift;
        };
        const uint32_t fg = toPixel(rgb), bg = toPixel(rgb + 3);
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                // The leftmost pixel is the highest bit: column 10 is bit 0x20 of the row's second
                // byte.
                const bool set = bits[size_t(row) * bytesPerRow + size_t(col) / 8] & (0x80 >> (col % 8));
                const uint32_t value = set ? fg : bg;
                uint8_t* out = client->cursorPixels.data() + (size_t(row) * size_t(width) + size_t(col)) * size_t(bpp);
                // Cursor pixels stay in the client format and do not go through the framebuffer's
                // colour rule, so whoever draws them must convert them.
                if (bpp == 4) {
                    memcpy(out, &value, 4);
                } else if (bpp == 2) {
                    const auto v16 = uint16_t(value);
                    memcpy(out, &v16, 2);
                } else {
                    *out = uint8_t(value);
                }
            }
        }
    } else if (!ReadBytes(client, client->cursorPixels.data(), client->cursorPixels.size())) {
        return fail();
    }
    // Reuses the buffer of the XCursor bitmap, which has the same size and has been fully turned
    // into pixels by now.
    if (!ReadBytes(client, bits.data(), bits.size()))
        return fail();
    // Filled only after the last read succeeded. The mask is unpacked to one byte per pixel, 1
    // where the bit is set and 0 elsewhere.
    client->cursorMask.resize(pixels);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            client->cursorMask[size_t(row) * size_t(width) + size_t(col)] =
                (bits[size_t(row) * bytesPerRow + size_t(col) / 8] >> (7 - col % 8)) & 1;

    if (client->GotCursorShape) {
        // The hot spot is a server value: keep it inside the shape.
        client->GotCursorShape(client, std::min(xhot, width - 1), std::min(yhot, height - 1), width, height, bpp);
    }
    return true;
}

// Handles one message per call. True means the stream stands at the start of the next message;
// after false its position can no longer be relied on, so the caller should not read on.
bool HandleRFBServerMessage(rfbClient* client)
{
    if (!client)
        return false;
    uint8_t type;
    if (!ReadBytes(client, &type, 1))
        return false;
    switch (type) {
    case rfbFramebufferUpdate:
        return handleFramebufferUpdate(client);
    case rfbSetColourMapEntries: {
        uint8_t head[5];
        if (!ReadBytes(client, head, sizeof head))
            return false;
        // The colour map is not used, but its entries, 6 bytes each, must be read past. The count
        // is the last 16-bit number of the head, so at most 393210 bytes are dropped.
        return rfbDiscardBytes(client, uint64_t(rfbGetU16(head + 3)) * 6);
    }
    case rfbBell:
        if (client->onBell)
            client->onBell(client);
        return true;
    case rfbServerCutText:
        return handleServerCutText(client);
    case rfbResizeFrameBuffer: {
        uint8_t m[5];
        if (!ReadBytes(client, m, sizeof m))
            return false;
        return resizeFramebuffer(client, rfbGetU16(m + 1), rfbGetU16(m + 3), "Got new framebuffer resize: %dx%d\n");
    }
    case rfbTextChat:
        return handleTextChat(client);
    case rfbPalmVNCReSizeFrameBuffer: {
        uint8_t m[11];
        if (!ReadBytes(client, m, sizeof m))
            return false;
        // The new size is in bytes 5 to 8; the rest of the message is read only to stay in step
        // with the stream.
        return resizeFramebuffer(client, rfbGetU16(m + 5), rfbGetU16(m + 7),
                                 "Got new framebuffer VNCResize: %dx%d\n");
    }
    case rfbXvp: {
        uint8_t m[3];
        if (!ReadBytes(client, m, sizeof m))
            return false;
        // Receiving this message is taken as proof that the server speaks it, so both directions
        // are marked before the hook runs and the hook can already answer.
        SetClient2Server(client, rfbXvp);
        SetServer2Client(client, rfbXvp);
        if (client->onXvpMessage)
            client->onXvpMessage(client, m[1], m[2]);
        return true;
    }
    default:
        // Only the type byte has been read at this point; an extension that takes the message must
        // read the rest of it itself.
        for (auto* e = rfbClientExtensions; e; e = e->next) {
            if (e->handleMessage && e->handleMessage(client, type))
                return true;
        }
        // Nothing tells how long an unknown message is: stop here.
        rfbDefaultClientLog("Unknown message type %d from VNC server\n", type);
        return false;
    }
}
