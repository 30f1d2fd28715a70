// rfbbench: what the RFB client's decoders cost next to the libraries they
// call. It builds three 1920x1080 pictures (a desktop with windows, text and
// flat areas; a photo-like one; flat content of large solid areas and short
// solid runs), encodes each into a full-frame update with
// test encoders (Tight JPEG at quality level 6, Tight basic with zlib, ZRLE,
// Raw), then times (a) the client decoding each update through
// HandleRFBServerMessage from memory and (b) the bare library work on the
// same payload (libjpeg-turbo decoding the same JPEGs into a buffer, zlib
// inflating the same stream, memcpy of the frame), in turns so that both see
// the same load on the machine, and prints per encoding
//
//   ENCODING client_ms=... library_ms=... ratio=...
//
// with the times of one update of each picture added up (medians of many
// runs). --detail also prints each picture on its own.
//
//   rfbbench [--quick] [--runs N] [--detail] [--only ENCODING] [--picture desktop|photo|flat]
//
// --quick times one run of each, to see that the benchmark still works.
//
//   rfbbench --jpeg FILE [--stop-after MS]
//
// decodes FILE once as a Tight JPEG rectangle the size its header names, into
// a framebuffer of that size already painted (as a viewer's is), and prints
// the result, the time taken and the process's peak resident memory. With
// --stop-after the owner's stop is set that long after the decode starts.

#include "benchpictures.h"
#include "rfb/rfbclient.h"
#include "rfb/transport.h"
#include "tests/support/rfbencoders.h"

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int W = 1920, H = 1080;
// Tight JPEG quality level 6 as a JPEG quality.
constexpr int jpegQuality = 79;
// Tight rectangles are horizontal bands of this many rows.
constexpr int bandRows = 128;

using rfbencoders::appendCompactLength;
using rfbencoders::Bytes;
using rfbencoders::Deflater;
using rfbencoders::encodeJpeg;
using Picture = std::vector<uint32_t>; // 0x00RRGGBB, row by row

// --- pictures ------------------------------------------------------------------

using benchpictures::rgb;
using benchpictures::Random;

void fillRect(Picture& p, int x, int y, int w, int h, uint32_t c)
{
    for (int row = std::max(0, y); row < std::min(H, y + h); ++row)
        for (int col = std::max(0, x); col < std::min(W, x + w); ++col)
            p[size_t(row) * W + size_t(col)] = c;
}

// Windows with title bars, text-like glyph runs, a task bar, icons and a
// picture in one window, on a plain background.
Picture desktop()
{
    Picture p(size_t(W) * H, rgb(0x2E, 0x5A, 0x88));
    Random random{12345};
    fillRect(p, 0, H - 40, W, 40, rgb(0x20, 0x20, 0x24));
    for (int i = 0; i < 12; ++i)
        fillRect(p, 8 + i * 48, H - 36, 32, 32, rgb(60 + i * 15, 120, 200 - i * 10));
    const struct { int x, y, w, h; } windows[] = {{60, 40, 900, 620}, {700, 200, 1100, 700}, {1200, 60, 600, 420}};
    for (const auto& win : windows) {
        fillRect(p, win.x - 1, win.y - 1, win.w + 2, win.h + 2, rgb(0x50, 0x50, 0x50));
        fillRect(p, win.x, win.y, win.w, 30, rgb(0xE8, 0xE8, 0xEC));
        fillRect(p, win.x, win.y + 30, win.w, win.h - 30, rgb(0xFF, 0xFF, 0xFF));
        // Lines of "text": glyphs of 7 x 11 dots with anti-aliased grey edges.
        for (int line = win.y + 45; line + 14 < win.y + win.h; line += 18) {
            int x = win.x + 12;
            const int end = win.x + win.w - 12 - int(random() % 200);
            while (x + 8 < end) {
                if (random() % 7 == 0) {
                    x += 8; // a space
                    continue;
                }
                const uint32_t bits = random();
                for (int gy = 0; gy < 11; ++gy)
                    for (int gx = 0; gx < 7; ++gx)
                        if (bits >> ((gy * 7 + gx) % 32) & 1 && (gy + gx) % 3)
                            p[size_t(line + gy) * W + size_t(x + gx)] = (gx + gy) % 4 ? rgb(20, 20, 20) : rgb(140, 140, 150);
                x += 8;
            }
        }
    }
    // A picture inside the last window.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            p[size_t(y + 160) * W + size_t(x + 1240)] = rgb(int(128 + 100 * std::sin(x / 23.0)), int(100 + y / 3), int(200 - x / 4));
    return p;
}

Picture photo()
{
    Picture p(size_t(W) * H);
    Random random{benchpictures::photoSeed};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p[size_t(y) * W + size_t(x)] = benchpictures::photoPixel(x, y, random);
    return p;
}

Picture flat()
{
    Picture p(size_t(W) * H);
    benchpictures::flatLayout(W, H, 0, [&p](int x, int y, int w, int h, int colour) {
        fillRect(p, x, y, w, h, benchpictures::flatPalette[colour]);
    });
    return p;
}

// --- encoders ------------------------------------------------------------------

void put8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
void put16(Bytes& b, uint32_t v) { put8(b, v >> 8); put8(b, v); }
void put32(Bytes& b, uint32_t v) { put16(b, v >> 16); put16(b, v); }
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

void updateHeader(Bytes& b, int rects)
{
    put8(b, 0);
    put8(b, 0);
    put16(b, uint32_t(rects));
}

void rectHeader(Bytes& b, int x, int y, int w, int h, int32_t encoding)
{
    put16(b, uint32_t(x));
    put16(b, uint32_t(y));
    put16(b, uint32_t(w));
    put16(b, uint32_t(h));
    put32(b, uint32_t(encoding));
}

Bytes packedRows(const Picture& p, int y, int h)
{
    Bytes out;
    out.reserve(size_t(W) * size_t(h) * 3);
    for (size_t i = size_t(y) * W; i < size_t(y + h) * W; ++i) {
        out.push_back(uint8_t(p[i] >> 16));
        out.push_back(uint8_t(p[i] >> 8));
        out.push_back(uint8_t(p[i]));
    }
    return out;
}

Bytes jpegBand(const Picture& p, int y, int h)
{
    return encodeJpeg(packedRows(p, y, h).data(), W, h, jpegQuality);
}

struct Encoded {
    Bytes update;            // the whole FramebufferUpdate message
    std::vector<Bytes> jpegs; // Tight JPEG: each band's JPEG
    Bytes zlibStream;        // Tight basic and ZRLE: the compressed bytes in stream order
    size_t inflatedSize = 0; // what the stream inflates to
};

Encoded tightJpeg(const Picture& p)
{
    Encoded e;
    const int bands = (H + bandRows - 1) / bandRows;
    updateHeader(e.update, bands);
    for (int y = 0; y < H; y += bandRows) {
        const int h = std::min(bandRows, H - y);
        Bytes jpeg = jpegBand(p, y, h);
        rectHeader(e.update, 0, y, W, h, rfbEncodingTight);
        put8(e.update, 0x90);
        appendCompactLength(e.update, jpeg.size());
        append(e.update, jpeg);
        e.jpegs.push_back(std::move(jpeg));
    }
    return e;
}

Encoded tightZlib(const Picture& p)
{
    Encoded e;
    Deflater deflater(6);
    const int bands = (H + bandRows - 1) / bandRows;
    updateHeader(e.update, bands);
    for (int y = 0; y < H; y += bandRows) {
        const int h = std::min(bandRows, H - y);
        const Bytes rows = packedRows(p, y, h);
        const Bytes z = deflater(rows.data(), rows.size());
        rectHeader(e.update, 0, y, W, h, rfbEncodingTight);
        put8(e.update, y == 0 ? 0x01 : 0x00); // stream 0, copy filter; the first band starts it afresh
        appendCompactLength(e.update, z.size());
        append(e.update, z);
        append(e.zlibStream, z);
        e.inflatedSize += rows.size();
    }
    return e;
}

// ZRLE tiles with three-byte pixels (R, G, B): solid, packed palette,
// palette runs, plain runs or raw, whichever is smallest.
void zrleTile(Bytes& out, const Picture& p, int tx, int ty, int tw, int th)
{
    std::vector<uint32_t> px;
    px.reserve(size_t(tw) * size_t(th));
    for (int y = ty; y < ty + th; ++y)
        for (int x = tx; x < tx + tw; ++x)
            px.push_back(p[size_t(y) * W + size_t(x)]);
    const auto cpixel = [&out](uint32_t c) {
        out.push_back(uint8_t(c >> 16));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c));
    };
    std::vector<uint32_t> palette;
    for (uint32_t c : px) {
        if (std::find(palette.begin(), palette.end(), c) == palette.end()) {
            palette.push_back(c);
            if (palette.size() > 127)
                break;
        }
    }
    if (palette.size() == 1) {
        out.push_back(1);
        cpixel(palette[0]);
        return;
    }
    // Runs and their cost.
    std::vector<std::pair<uint32_t, size_t>> runs;
    for (uint32_t c : px) {
        if (!runs.empty() && runs.back().first == c)
            ++runs.back().second;
        else
            runs.push_back({c, 1});
    }
    const auto lengthBytes = [](size_t run) { return (run - 1) / 255 + 1; };
    size_t plainRle = 1, paletteRle = 1 + palette.size() * 3;
    for (const auto& r : runs) {
        plainRle += 3 + lengthBytes(r.second);
        paletteRle += r.second == 1 ? 1 : 1 + lengthBytes(r.second);
    }
    const size_t raw = 1 + px.size() * 3;
    const int bits = palette.size() <= 2 ? 1 : palette.size() <= 4 ? 2 : 4;
    const size_t packed = palette.size() <= 16 ? 1 + palette.size() * 3 + size_t((tw * bits + 7) / 8) * size_t(th) : SIZE_MAX;
    const bool havePalette = palette.size() <= 127;
    const size_t best = std::min({raw, plainRle, havePalette ? paletteRle : SIZE_MAX, packed});
    const auto indexOf = [&palette](uint32_t c) {
        return size_t(std::find(palette.begin(), palette.end(), c) - palette.begin());
    };
    const auto runLength = [&out](size_t run) {
        for (run -= 1; run >= 255; run -= 255)
            out.push_back(255);
        out.push_back(uint8_t(run));
    };
    if (best == packed) {
        out.push_back(uint8_t(palette.size()));
        for (uint32_t c : palette)
            cpixel(c);
        for (int y = 0; y < th; ++y) {
            uint8_t byte = 0;
            int used = 0;
            for (int x = 0; x < tw; ++x) {
                byte = uint8_t(byte | indexOf(px[size_t(y) * size_t(tw) + size_t(x)]) << (8 - bits - used));
                used += bits;
                if (used == 8) {
                    out.push_back(byte);
                    byte = 0;
                    used = 0;
                }
            }
            if (used)
                out.push_back(byte);
        }
    } else if (best == paletteRle) {
        out.push_back(uint8_t(128 + palette.size()));
        for (uint32_t c : palette)
            cpixel(c);
        for (const auto& r : runs) {
            if (r.second == 1) {
                out.push_back(uint8_t(indexOf(r.first)));
            } else {
                out.push_back(uint8_t(0x80 | indexOf(r.first)));
                runLength(r.second);
            }
        }
    } else if (best == plainRle) {
        out.push_back(128);
        for (const auto& r : runs) {
            cpixel(r.first);
            runLength(r.second);
        }
    } else {
        out.push_back(0);
        for (uint32_t c : px)
            cpixel(c);
    }
}

Encoded zrle(const Picture& p)
{
    Encoded e;
    Bytes tiles;
    for (int ty = 0; ty < H; ty += 64)
        for (int tx = 0; tx < W; tx += 64)
            zrleTile(tiles, p, tx, ty, std::min(64, W - tx), std::min(64, H - ty));
    Deflater deflater(6);
    e.zlibStream = deflater(tiles.data(), tiles.size());
    e.inflatedSize = tiles.size();
    updateHeader(e.update, 1);
    rectHeader(e.update, 0, 0, W, H, rfbEncodingZRLE);
    put32(e.update, uint32_t(e.zlibStream.size()));
    append(e.update, e.zlibStream);
    return e;
}

Encoded raw(const Picture& p)
{
    Encoded e;
    updateHeader(e.update, 1);
    rectHeader(e.update, 0, 0, W, H, rfbEncodingRaw);
    for (uint32_t c : p) {
        put8(e.update, c >> 16); // the client format: red in the low byte
        put8(e.update, c >> 8);
        put8(e.update, c);
        put8(e.update, 0);
    }
    return e;
}

// --- timing ----------------------------------------------------------------------

// Hands out one prepared message again and again, as a socket would: a copy per read.
class ReplayTransport : public rfbTransport
{
public:
    void reset(const Bytes* data)
    {
        m_data = data;
        m_pos = 0;
    }
    long receive(void* out, size_t n) override
    {
        n = std::min(n, m_data->size() - m_pos);
        if (n == 0)
            return 0;
        memcpy(out, m_data->data() + m_pos, n);
        m_pos += n;
        return long(n);
    }
    long send(const void*, size_t n) override { return long(n); }
    int wait(bool, long) override { return 1; }

private:
    const Bytes* m_data = nullptr;
    size_t m_pos = 0;
};

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Times `runs` calls of the client's work and of the library's, taken in
// turns so both see the same machine, each after its untimed prepare; the
// medians in milliseconds.
struct Timing {
    double client, library;
};

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Timing measure(int runs, const std::function<void()>& prepare, const std::function<bool()>& client,
               const std::function<bool()>& library)
{
    std::vector<double> c, l;
    const auto timed = [](const std::function<bool()>& work) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) {
            fprintf(stderr, "rfbbench: a run failed\n");
            exit(1);
        }
        return milliseconds(std::chrono::steady_clock::now() - start);
    };
    for (int i = 0; i < runs + 2; ++i) {
        prepare();
        const double ct = timed(client);
        const double lt = timed(library);
        if (i >= 2) { // the first runs warm the caches and grow the buffers
            c.push_back(ct);
            l.push_back(lt);
        }
    }
    return {medianOf(c), medianOf(l)};
}

struct Client {
    rfbClientPtr record{rfbGetClient(8, 3, 4)};
    ReplayTransport* transport = nullptr;
    Client()
    {
        auto t = std::make_unique<ReplayTransport>();
        transport = t.get();
        record->transport = std::move(t);
        record->serverHost = "rfbbench";
        if (!rfbResizeFramebuffer(record.get(), W, H))
            exit(1);
    }
    // The zlib stream of Zlib and ZRLE has no reset in the protocol: each run starts it anew.
    void restartStreams()
    {
        if (record->zlibRectStreamReady) {
            inflateEnd(&record->zlibRectStream);
            record->zlibRectStreamReady = false;
        }
    }
};

// The bare library work on the same payload.
std::function<bool()> inflateWork(const Encoded& e, Bytes* out)
{
    out->resize(e.inflatedSize + 64);
    return [&e, out] {
        z_stream s{};
        inflateInit(&s);
        s.next_in = const_cast<Bytef*>(e.zlibStream.data());
        s.avail_in = uInt(e.zlibStream.size());
        s.next_out = out->data();
        s.avail_out = uInt(out->size());
        const int r = inflate(&s, Z_SYNC_FLUSH);
        const bool ok = r == Z_OK && s.total_out == e.inflatedSize;
        inflateEnd(&s);
        return ok;
    };
}

std::function<bool()> jpegWork(const Encoded& e, Bytes* frame)
{
    frame->resize(size_t(W) * H * 4);
    return [&e, frame] {
        int y = 0;
        for (const Bytes& data : e.jpegs) {
            jpeg_decompress_struct cinfo;
            jpeg_error_mgr jerr;
            cinfo.err = jpeg_std_error(&jerr);
            jpeg_create_decompress(&cinfo);
            jpeg_mem_src(&cinfo, data.data(), data.size());
            jpeg_read_header(&cinfo, TRUE);
            cinfo.out_color_space = JCS_EXT_BGRA;
            jpeg_start_decompress(&cinfo);
            while (cinfo.output_scanline < cinfo.output_height) {
                JSAMPROW row = frame->data() + size_t(y + int(cinfo.output_scanline)) * W * 4;
                jpeg_read_scanlines(&cinfo, &row, 1);
            }
            y += int(cinfo.output_height);
            jpeg_finish_decompress(&cinfo);
            jpeg_destroy_decompress(&cinfo);
        }
        return y == H;
    };
}

std::function<bool()> memcpyWork(const Encoded& e, Bytes* frame)
{
    frame->resize(size_t(W) * H * 4);
    const size_t offset = e.update.size() - frame->size();
    return [&e, frame, offset] {
        memcpy(frame->data(), e.update.data() + offset, frame->size());
        return (*frame)[7] == e.update[offset + 7];
    };
}

// Peak resident memory of this process in MiB (VmHWM), -1 when unknown.
long peakResidentMiB()
{
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    fclose(f);
    return kib < 0 ? -1 : kib / 1024;
}

int decodeJpegFile(const char* path, int stopAfterMs)
{
    FILE* f = fopen(path, "rb");
    if (!f) {
        perror(path);
        return 2;
    }
    Bytes data;
    for (int c; (c = fgetc(f)) != EOF;)
        data.push_back(uint8_t(c));
    fclose(f);
    // The rectangle is the size the header names (the library's own reading).
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), data.size());
    jpeg_read_header(&cinfo, TRUE);
    const int w = int(cinfo.image_width), h = int(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);

    Bytes update;
    updateHeader(update, 1);
    rectHeader(update, 0, 0, w, h, rfbEncodingTight);
    put8(update, 0x90);
    appendCompactLength(update, data.size());
    append(update, data);

    std::atomic<bool> stop{false};
    rfbClientPtr record(rfbGetClient(8, 3, 4));
    auto t = std::make_unique<ReplayTransport>();
    t->reset(&update);
    record->transport = std::move(t);
    record->serverHost = "rfbbench";
    record->abortFlag = &stop;
    if (!rfbResizeFramebuffer(record.get(), w, h))
        return 1;
    memset(record->frameBuffer, 0x40, size_t(w) * size_t(h) * 4);
    const long before = peakResidentMiB();
    std::thread stopper;
    if (stopAfterMs >= 0)
        stopper = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
            stop = true;
        });
    const auto start = std::chrono::steady_clock::now();
    const bool ok = HandleRFBServerMessage(record.get());
    const double ms = milliseconds(std::chrono::steady_clock::now() - start);
    const bool stopped = !ok && stop;
    if (stopper.joinable())
        stopper.join();
    printf("jpeg %s: %dx%d, %zu bytes: %s in %.0f ms, peak resident %ld MiB (%ld MiB before the decode)\n", path,
           w, h, data.size(), ok ? "decoded" : stopped ? "stopped" : "refused", ms, peakResidentMiB(), before);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && !strcmp(argv[1], "--jpeg")) {
        rfbEnableClientLogging = false;
        const int stopAfterMs = argc == 5 && !strcmp(argv[3], "--stop-after") ? atoi(argv[4]) : -1;
        return decodeJpegFile(argv[2], stopAfterMs);
    }
    int runs = 15;
    bool detail = false;
    std::string only, onlyPicture;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "--quick"))
            runs = 1;
        else if (!strcmp(argv[i], "--detail"))
            detail = true;
        else if (!strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!strcmp(argv[i], "--picture") && i + 1 < argc)
            onlyPicture = argv[++i];
        else {
            fprintf(stderr, "usage: rfbbench [--quick] [--runs N] [--detail] [--only ENCODING] [--picture desktop|photo|flat]\n"
                            "       rfbbench --jpeg FILE [--stop-after MS]\n");
            return 2;
        }
    }
    rfbEnableClientLogging = false;
    const std::pair<const char*, Picture> pictures[] = {{"desktop", desktop()}, {"photo", photo()}, {"flat", flat()}};
    struct Kind {
        const char* name;
        Encoded (*encode)(const Picture&);
        std::function<bool()> (*library)(const Encoded&, Bytes*);
    };
    const Kind kinds[] = {{"tight-jpeg", tightJpeg, jpegWork},
                          {"tight-zlib", tightZlib, inflateWork},
                          {"zrle", zrle, inflateWork},
                          {"raw", raw, memcpyWork}};
    Client client;
    for (const Kind& kind : kinds) {
        if (!only.empty() && only != kind.name)
            continue;
        double clientMs = 0, libraryMs = 0;
        for (const auto& picture : pictures) {
            if (!onlyPicture.empty() && onlyPicture != picture.first)
                continue;
            const Encoded e = kind.encode(picture.second);
            Bytes scratch;
            const Timing t = measure(
                runs,
                [&] {
                    client.restartStreams();
                    client.transport->reset(&e.update);
                },
                [&] { return HandleRFBServerMessage(client.record.get()); }, kind.library(e, &scratch));
            const double c = t.client, l = t.library;
            if (detail)
                fprintf(stderr, "  %s %s: %zu bytes, client_ms=%.2f library_ms=%.2f ratio=%.2f\n", kind.name,
                        picture.first, e.update.size(), c, l, c / l);
            clientMs += c;
            libraryMs += l;
        }
        printf("%s client_ms=%.2f library_ms=%.2f ratio=%.2f\n", kind.name, clientMs, libraryMs, clientMs / libraryMs);
        fflush(stdout);
    }
    return 0;
}
