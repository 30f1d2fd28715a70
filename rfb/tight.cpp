// Tight rectangles: fill, JPEG, and zlib-compressed rows through the copy,
// palette and gradient filters, for clients of 8, 16 and 32 bits per pixel.
//
// Rows are inflated a cache-sized chunk at a time and filtered straight into
// the framebuffer; the decoder never produces more rows than the rectangle
// has (more data is an error), and JPEG rows are decoded straight into the
// framebuffer where the colour rule allows.

#include "rfb/rfbinternal.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

namespace {

enum : int { tightFill = 8, tightJpeg = 9, tightMaxSubencoding = 10 };
enum : int { filterCopy = 0, filterPalette = 1, filterGradient = 2 };

// Inflated rows are filtered in chunks of about this size, so they are still
// in the cache when they go to the framebuffer.
constexpr size_t tightChunkSize = 256 * 1024;
// Compressed data is read in portions of at most this many bytes.
constexpr size_t tightPortion = 30000;
// libjpeg may use this much memory for one rectangle. The one interleaved
// scan a Tight server sends needs a few rows of blocks; a whole-image
// coefficient buffer (what several scans need) is refused at this size.
constexpr long jpegMaxMemory = 16L * 1024 * 1024;

// How one rectangle's rows become pixels.
struct TightRows {
    rfbClient* client;
    int x, y, w;
    int bytesPerPixel;
    int filter;
    bool packed;
    int paletteSize;
    rfbStoreRule rule;
    rfbTripleStore triple;
    // Palette entries as stored (32 bits) or as client pixels (8 and 16 bits).
    uint32_t palette[256];
    std::vector<uint8_t> scratch; // one row of 8- or 16-bit pixels
};

uint32_t pixelFromRgb(const rfbPixelFormat& f, uint32_t r, uint32_t g, uint32_t b)
{
    return r << f.redShift | g << f.greenShift | b << f.blueShift;
}

// Writes one row of w pixels: f(i) gives the stored word at 32 bits per
// pixel, the client pixel otherwise (whose store is a plain copy).
template<typename PixelAt>
void writeRow(TightRows& t, int row, PixelAt f)
{
    if (t.bytesPerPixel == 4) {
        auto* d = reinterpret_cast<uint32_t*>(rfbFramebufferAt(t.client, t.x, t.y + row));
        for (int i = 0; i < t.w; ++i)
            d[i] = f(i);
        return;
    }
    uint8_t* s = t.scratch.data();
    for (int i = 0; i < t.w; ++i) {
        const uint32_t v = f(i);
        if (t.bytesPerPixel == 2) {
            const auto v16 = uint16_t(v);
            memcpy(s + size_t(i) * 2, &v16, 2);
        } else {
            s[i] = uint8_t(v);
        }
    }
    copyPixelBlock(t.client, s, t.x, t.y + row, t.w, 1);
}

void gradientRowPacked(TightRows& t, int row, const uint8_t* src)
{
    uint16_t* prev = t.client->tightPreviousRow.data();
    int left[3] = {0, 0, 0}, upLeft[3] = {0, 0, 0};
    auto* d = reinterpret_cast<uint32_t*>(rfbFramebufferAt(t.client, t.x, t.y + row));
    for (int i = 0; i < t.w; ++i, src += 3, prev += 3) {
        int p[3];
        for (int c = 0; c < 3; ++c) {
            const int up = prev[c];
            const int estimate = i == 0 ? up : std::clamp(up + left[c] - upLeft[c], 0, 255);
            p[c] = (estimate + src[c]) & 0xFF;
            upLeft[c] = up;
            left[c] = p[c];
            prev[c] = uint16_t(p[c]);
        }
        d[i] = t.triple(uint32_t(p[0]), uint32_t(p[1]), uint32_t(p[2]));
    }
}

void gradientRowGeneric(TightRows& t, int row, const uint8_t* src)
{
    const rfbPixelFormat& f = t.client->format;
    const int max[3] = {f.redMax, f.greenMax, f.blueMax};
    const int shift[3] = {f.redShift, f.greenShift, f.blueShift};
    uint16_t* prev = t.client->tightPreviousRow.data();
    int left[3] = {0, 0, 0}, upLeft[3] = {0, 0, 0};
    const rfbClient* client = t.client;
    writeRow(t, row, [&](int i) {
        const uint32_t in = rfbPixelFromBytes(client, src + size_t(i) * size_t(t.bytesPerPixel));
        uint32_t pixel = 0;
        for (int c = 0; c < 3; ++c) {
            const int up = prev[size_t(i) * 3 + size_t(c)];
            const int estimate = i == 0 ? up : std::clamp(up + left[c] - upLeft[c], 0, max[c]);
            const uint32_t d = shift[c] < 32 ? in >> shift[c] : 0;
            const int p = int((d + uint32_t(estimate)) & uint32_t(max[c]));
            upLeft[c] = up;
            left[c] = p;
            prev[size_t(i) * 3 + size_t(c)] = uint16_t(p);
            pixel |= uint32_t(p) << shift[c];
        }
        return t.bytesPerPixel == 4 ? t.rule(pixel) : pixel;
    });
}

// Filters n rows of rowSize bytes at src into the rectangle from row `row` on.
void filterRows(TightRows& t, int row, const uint8_t* src, size_t rowSize, int n)
{
    for (int r = 0; r < n; ++r, src += rowSize) {
        switch (t.filter) {
        case filterCopy:
            if (t.packed)
                t.triple.row(reinterpret_cast<uint32_t*>(rfbFramebufferAt(t.client, t.x, t.y + row + r)), src,
                             size_t(t.w));
            else
                copyPixelBlock(t.client, src, t.x, t.y + row + r, t.w, 1);
            break;
        case filterPalette:
            // An index past the palette picks a zeroed entry: a fixed colour, never stale memory.
            if (t.paletteSize == 2)
                writeRow(t, row + r, [&](int i) { return t.palette[(src[i >> 3] >> (7 - (i & 7))) & 1]; });
            else
                writeRow(t, row + r, [&](int i) { return t.palette[src[i]]; });
            break;
        default:
            if (t.packed)
                gradientRowPacked(t, row + r, src);
            else
                gradientRowGeneric(t, row + r, src);
            break;
        }
    }
}

// Reads the filter's parameters; the bits per pixel of the data as sent, 0 on failure.
int initFilter(TightRows& t, int filterId, int w)
{
    rfbClient* client = t.client;
    client->tightRectWidth = w;
    const int bitsPerPixel = client->format.bitsPerPixel;
    const bool packedForm = rfbTightPacked24(client);
    t.filter = filterId;
    if (filterId == filterCopy || filterId == filterGradient) {
        client->tightPacked24 = bitsPerPixel == 32 && packedForm;
        t.packed = client->tightPacked24;
        if (filterId == filterGradient) {
            // The previous-row store grows with the rectangle: wide rectangles are fine.
            if (client->tightPreviousRow.size() < size_t(w) * 3) {
                try {
                    client->tightPreviousRow.resize(size_t(w) * 3);
                } catch (const std::bad_alloc&) {
                    return 0;
                }
            }
            std::fill_n(client->tightPreviousRow.begin(), size_t(w) * 3, uint16_t(0));
        }
        return t.packed ? 24 : bitsPerPixel;
    }
    // Palette.
    uint8_t count;
    if (!ReadBytes(client, &count, 1))
        return 0;
    const int size = count + 1;
    client->tightPaletteSize = size;
    t.paletteSize = size;
    if (size < 2)
        return 0;
    const bool packedEntries = bitsPerPixel == 32 && packedForm;
    const size_t entryBytes = packedEntries ? 3 : size_t(bitsPerPixel / 8);
    uint8_t entries[256 * 4];
    if (!ReadBytes(client, entries, entryBytes * size_t(size)))
        return 0;
    memset(client->tightPalette, 0, sizeof client->tightPalette);
    std::fill(std::begin(t.palette), std::end(t.palette), t.bytesPerPixel == 4 ? t.rule(0) : 0u);
    for (int i = 0; i < size; ++i) {
        const uint8_t* e = entries + size_t(i) * entryBytes;
        const uint32_t pixel = packedEntries ? pixelFromRgb(client->format, e[0], e[1], e[2]) : rfbPixelFromBytes(client, e);
        memcpy(client->tightPalette + size_t(i) * 4, &pixel, 4);
        t.palette[i] = t.bytesPerPixel == 4 ? t.rule(pixel) : pixel;
    }
    return size == 2 ? 1 : 8;
}

// --- JPEG ----------------------------------------------------------------------

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    volatile bool stopped; // read after the longjmp; the owner's stop, not the data, ended the decode
};

rfbClient* jpegClient(j_decompress_ptr cinfo)
{
    return static_cast<rfbClient*>(cinfo->client_data);
}

// libjpeg's own handler ends the process: unwind to the decoder instead.
[[noreturn]] void jpegErrorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void jpegOutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    rfbDefaultClientLog("Tight JPEG: %s\n", text);
}

// libjpeg calls this before each batch of rows (and between scans): a large
// rectangle reads nothing for a while, so the owner's stop is seen here.
void jpegProgress(j_common_ptr cinfo)
{
    if (rfbStopRequested(jpegClient(reinterpret_cast<j_decompress_ptr>(cinfo)))) {
        auto* jerr = reinterpret_cast<JpegErrorManager*>(cinfo->err);
        jerr->stopped = true;
        longjmp(jerr->jump, 1);
    }
}

// What a Tight server sends: 8-bit colour in one interleaved sequential scan
// with Huffman codes, the rectangle's size. Anything else could make libjpeg
// keep the whole image's coefficients and walk them once per scan.
bool isTightJpeg(j_decompress_ptr cinfo, int w, int h)
{
    return cinfo->image_width == JDIMENSION(w) && cinfo->image_height == JDIMENSION(h) && cinfo->num_components == 3
           && cinfo->data_precision == 8 && !cinfo->progressive_mode && !cinfo->arith_code
           && !jpeg_has_multiple_scans(cinfo);
}

void TightJpegInitSource(j_decompress_ptr cinfo)
{
    jpegClient(cinfo)->jpegError = false;
}

// Out of data: end the image with a fake EOI marker, never feed the same bytes again.
boolean TightJpegFillInput(j_decompress_ptr cinfo)
{
    static const JOCTET eoi[2] = {0xFF, JPEG_EOI};
    jpegClient(cinfo)->jpegError = true;
    cinfo->src->next_input_byte = eoi;
    cinfo->src->bytes_in_buffer = sizeof eoi;
    return TRUE;
}

void TightJpegSkipInput(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* src = cinfo->src;
    if (count < 0 || size_t(count) > src->bytes_in_buffer) {
        jpegClient(cinfo)->jpegError = true;
        src->bytes_in_buffer = 0; // the next read ends the image
        return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void TightJpegTermSource(j_decompress_ptr) {}

// How decoded rows reach the framebuffer.
struct JpegOutput {
    J_COLOR_SPACE space;   // JCS_EXT_BGRA/RGBA: straight into the framebuffer
    bool direct;
    uint8_t* rowBuffer;    // one RGB row (not direct)
    const uint32_t* scale; // 3 x 256: channel value to client value (not direct)
};

void storeConvertedRow(rfbClient* client, const JpegOutput& out, const uint8_t* rgb, int x, int y, int w,
                       rfbStoreRule rule, uint8_t* scratch)
{
    const rfbPixelFormat& f = client->format;
    const int bpp = f.bitsPerPixel / 8;
    for (int i = 0; i < w; ++i, rgb += 3) {
        const uint32_t pixel = out.scale[rgb[0]] << f.redShift | out.scale[256 + rgb[1]] << f.greenShift
                               | out.scale[512 + rgb[2]] << f.blueShift;
        if (bpp == 4) {
            reinterpret_cast<uint32_t*>(rfbFramebufferAt(client, x, y))[i] = rule(pixel);
        } else {
            const auto v16 = uint16_t(pixel);
            memcpy(scratch + size_t(i) * 2, &v16, 2);
        }
    }
    if (bpp != 4)
        copyPixelBlock(client, scratch, x, y, w, 1);
}

// The libjpeg part. Only plain C data lives in this frame, so the longjmp
// from the error handler skips no destructor.
bool decodeJpeg(rfbClient* client, const JpegOutput& out, int x, int y, int w, int h, uint8_t* scratch)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager jerr;
    jpeg_progress_mgr progress;
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = jpegErrorExit;
    jerr.pub.output_message = jpegOutputMessage;
    jerr.stopped = false;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (!jerr.stopped)
            rfbDefaultClientLog("Tight Encoding: Wrong JPEG data received.\n");
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.client_data = client;
    cinfo.mem->max_memory_to_use = jpegMaxMemory;
    progress.progress_monitor = jpegProgress;
    cinfo.progress = &progress;

    jpeg_source_mgr* src = client->jpegSource;
    src->init_source = TightJpegInitSource;
    src->fill_input_buffer = TightJpegFillInput;
    src->skip_input_data = TightJpegSkipInput;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = TightJpegTermSource;
    src->next_input_byte = client->jpegData;
    src->bytes_in_buffer = client->jpegDataLength;
    cinfo.src = src;

    jpeg_read_header(&cinfo, TRUE);
    // Before libjpeg allocates anything for the image.
    if (!isTightJpeg(&cinfo, w, h)) {
        jpeg_destroy_decompress(&cinfo);
        rfbDefaultClientLog("Tight Encoding: Wrong JPEG data received.\n");
        return false;
    }
    cinfo.out_color_space = out.space;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != JDIMENSION(w) || cinfo.output_height != JDIMENSION(h)
        || cinfo.output_components != (out.direct ? 4 : 3)) {
        jpeg_destroy_decompress(&cinfo);
        rfbDefaultClientLog("Tight Encoding: Wrong JPEG data received.\n");
        return false;
    }
    const rfbStoreRule rule = rfbStoreRuleFor(client);
    while (cinfo.output_scanline < cinfo.output_height && !client->jpegError) {
        const int row = int(cinfo.output_scanline);
        if (out.direct) {
            JSAMPROW rows[16];
            const int n = std::min(16, h - row);
            for (int i = 0; i < n; ++i)
                rows[i] = rfbFramebufferAt(client, x, y + row + i);
            jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n));
        } else {
            JSAMPROW rows[1] = {out.rowBuffer};
            if (jpeg_read_scanlines(&cinfo, rows, 1) == 1 && !client->jpegError)
                storeConvertedRow(client, out, out.rowBuffer, x, y + row, w, rule, scratch);
        }
    }
    if (!client->jpegError)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (client->jpegError)
        rfbDefaultClientLog("Tight Encoding: Wrong JPEG data received.\n");
    return !client->jpegError;
}

bool DecompressTightJpeg(rfbClient* client, int x, int y, int w, int h)
{
    const long length = ReadTightLength(client);
    if (length <= 0) {
        rfbDefaultClientLog("Incorrect data received from the server.\n");
        return false;
    }
    if (!rfbGrowBuffer(&client->jpegBuffer, size_t(length))
        || !ReadBytes(client, client->jpegBuffer.data(), size_t(length)))
        return false;
    if (!client->jpegSource) {
        client->jpegSource = static_cast<jpeg_source_mgr*>(calloc(1, sizeof(jpeg_source_mgr)));
        if (!client->jpegSource) {
            rfbDefaultClientLog("Memory allocation error.\n");
            return false;
        }
    }
    client->jpegData = client->jpegBuffer.data();
    client->jpegDataLength = size_t(length);
    client->jpegError = false;

    const rfbPixelFormat& f = client->format;
    const rfbStoreRule rule = rfbStoreRuleFor(client);
    JpegOutput out{JCS_RGB, false, nullptr, nullptr};
    if (rfbTightPacked24(client)) {
        // The values need no scaling: libjpeg can write the stored words itself
        // (the A forms set the fourth byte to 0xFF).
        const rfbTripleStore triple(rule, f.redShift, f.greenShift, f.blueShift);
        if (triple.kind() == rfbTripleStore::Kind::ToBGRX)
            out = {JCS_EXT_BGRA, true, nullptr, nullptr};
        else if (triple.kind() == rfbTripleStore::Kind::ToRGBX)
            out = {JCS_EXT_RGBA, true, nullptr, nullptr};
    }
    std::vector<uint8_t> rowBuffer, scratch;
    std::vector<uint32_t> scale;
    if (!out.direct) {
        try {
            rowBuffer.resize(size_t(w) * 3 + 1);
            scratch.resize(size_t(w) * 2 + 1);
            scale.resize(3 * 256);
        } catch (const std::bad_alloc&) {
            rfbDefaultClientLog("Memory allocation error.\n");
            return false;
        }
        const uint32_t max[3] = {f.redMax, f.greenMax, f.blueMax};
        for (int c = 0; c < 3; ++c)
            for (uint32_t v = 0; v < 256; ++v)
                scale[size_t(c) * 256 + v] = (v * max[c] + 127) / 255;
        out.rowBuffer = rowBuffer.data();
        out.scale = scale.data();
    }
    const bool ok = decodeJpeg(client, out, x, y, w, h, scratch.data());
    client->jpegData = nullptr;
    client->jpegDataLength = 0;
    return ok;
}

bool endStream(rfbClient* client, int i)
{
    if (!client->tightStreamReady[i])
        return true;
    z_stream* s = &client->tightStreams[i];
    if (inflateEnd(s) != Z_OK && s->msg)
        rfbDefaultClientLog("inflateEnd: %s\n", s->msg);
    client->tightStreamReady[i] = false;
    return true;
}

} // namespace

long ReadTightLength(rfbClient* client)
{
    uint8_t b;
    if (!ReadBytes(client, &b, 1))
        return -1;
    long length = b & 0x7F;
    if (b & 0x80) {
        if (!ReadBytes(client, &b, 1))
            return -1;
        length |= long(b & 0x7F) << 7;
        if (b & 0x80) {
            if (!ReadBytes(client, &b, 1))
                return -1;
            length |= long(b) << 14;
        }
    }
    return length;
}

bool HandleTightRectangle(rfbClient* client, int x, int y, int w, int h)
{
    client->tightEncodingSeen = 7;
    const int bitsPerPixel = client->format.bitsPerPixel;
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 32) {
        rfbDefaultClientLog("Unsupported bitsPerPixel: %d\n", bitsPerPixel);
        return false;
    }
    uint8_t control;
    if (!ReadBytes(client, &control, 1))
        return false;
    for (int i = 0; i < 4; ++i)
        if (control >> i & 1)
            endStream(client, i);
    const int subencoding = control >> 4;

    const rfbPixelFormat& f = client->format;
    if (subencoding == tightFill) {
        uint8_t colour[4];
        const bool packed = rfbTightPacked24(client);
        if (!ReadBytes(client, colour, packed ? 3 : size_t(bitsPerPixel / 8)))
            return false;
        fillPixelBlock(client, x, y, w, h,
                       packed ? pixelFromRgb(f, colour[0], colour[1], colour[2]) : rfbPixelFromBytes(client, colour));
        return true;
    }
    if (subencoding == tightJpeg) {
        if (bitsPerPixel == 8) {
            rfbDefaultClientLog("Tight encoding: JPEG is not supported in 8 bpp mode.\n");
            return false;
        }
        return DecompressTightJpeg(client, x, y, w, h);
    }
    if (subencoding > tightMaxSubencoding) {
        rfbDefaultClientLog("Tight encoding: bad subencoding value received.\n");
        return false;
    }

    int filterId = filterCopy;
    if (subencoding & 0x04) {
        uint8_t id;
        if (!ReadBytes(client, &id, 1))
            return false;
        if (id > filterGradient) {
            rfbDefaultClientLog("Tight encoding: unknown filter code received.\n");
            return false;
        }
        filterId = id;
    }
    const rfbStoreRule rule = rfbStoreRuleFor(client);
    TightRows t{client, x, y, w, bitsPerPixel / 8, filterCopy, false, 0, rule,
                rfbTripleStore(rule, f.redShift, f.greenShift, f.blueShift), {}, {}};
    const int bitsPixel = initFilter(t, filterId, w);
    if (bitsPixel == 0) {
        rfbDefaultClientLog("Tight encoding: error receiving palette.\n");
        return false;
    }
    if (t.bytesPerPixel != 4 && !rfbGrowBuffer(&t.scratch, size_t(w) * size_t(t.bytesPerPixel)))
        return false;

    const size_t rowSize = (size_t(w) * size_t(bitsPixel) + 7) / 8;
    const uint64_t total = uint64_t(rowSize) * uint64_t(h);
    if (total < 12) {
        if (!ReadBytes(client, client->tightInputBuffer, size_t(total)))
            return false;
        if (rowSize > 0)
            filterRows(t, 0, client->tightInputBuffer, rowSize, h);
        return true;
    }

    long length = ReadTightLength(client);
    if (length <= 0) {
        rfbDefaultClientLog("Incorrect data received from the server.\n");
        return false;
    }
    const int streamId = subencoding & 3;
    z_stream* zs = &client->tightStreams[streamId];
    if (!client->tightStreamReady[streamId]) {
        *zs = z_stream{};
        if (inflateInit(zs) != Z_OK) {
            if (zs->msg)
                rfbDefaultClientLog("InflateInit error: %s.\n", zs->msg);
            return false;
        }
        client->tightStreamReady[streamId] = true;
    }
    uint8_t* chunk = rfbDecodeBuffer(client);
    if (!chunk)
        return false;
    const size_t chunkSize = std::min(client->bufferSize, std::max(tightChunkSize, rowSize));
    if (chunkSize < rowSize) {
        rfbDefaultClientLog("Internal error: incorrect buffer size.\n");
        return false;
    }

    int rows = 0;
    size_t have = 0;       // bytes of an incomplete row at the start of chunk
    uint64_t produced = 0; // everything inflated for this rectangle
    while (length > 0) {
        const size_t portion = std::min<size_t>(size_t(length), tightPortion);
        if (!ReadBytes(client, client->tightInputBuffer, portion))
            return false;
        length -= long(portion);
        zs->next_in = client->tightInputBuffer;
        zs->avail_in = uInt(portion);
        for (;;) {
            // Never more than the rectangle's rows: once they are complete,
            // anything but the flush marker is an error.
            uint8_t spill[64];
            const uint64_t wanted = total - produced;
            const size_t space = wanted == 0 ? sizeof spill : size_t(std::min<uint64_t>(chunkSize - have, wanted));
            zs->next_out = wanted == 0 ? spill : chunk + have;
            zs->avail_out = uInt(space);
            const int r = inflate(zs, Z_SYNC_FLUSH);
            const size_t made = space - zs->avail_out;
            if (r == Z_NEED_DICT || (r < 0 && r != Z_BUF_ERROR)) {
                if (zs->msg)
                    rfbDefaultClientLog("Inflate error: %s.\n", zs->msg);
                else
                    rfbDefaultClientLog("Inflate error: %d.\n", r);
                return false;
            }
            if (wanted == 0) {
                if (made > 0) {
                    rfbDefaultClientLog("Tight: too much data\n");
                    return false;
                }
            } else {
                have += made;
                produced += made;
                const int n = int(have / rowSize);
                if (n > 0) {
                    filterRows(t, rows, chunk, rowSize, n);
                    rows += n;
                    const size_t used = size_t(n) * rowSize;
                    have -= used;
                    if (have > 0)
                        memmove(chunk, chunk + used, have);
                }
            }
            if (r == Z_BUF_ERROR || r == Z_STREAM_END || (zs->avail_in == 0 && zs->avail_out > 0))
                break;
        }
    }
    if (rows != h) {
        rfbDefaultClientLog("Incorrect number of scan lines after decompression.\n");
        return false;
    }
    return true;
}
