// ZRLE and ZYWRLE rectangles: the payload is inflated on the connection's
// zlib stream, then cut into 64 x 64 tiles that are decoded straight into the
// framebuffer. Every pixel a tile stores (raw, solid, palette or run) takes
// its value from the one pixel-store path, so a rectangle never shows two
// colour orders; palette indices and runs are checked against the tile.

#include "rfb/rfbinternal.h"

#include <algorithm>

namespace {

constexpr int zrleTileSize = 64;
// An index beyond the palette (new code next to the tile errors -2 ... -11).
constexpr int zrleBadIndex = -12;

enum class Cpixel { One, Two, LowThree, HighThree, Four };

bool hostIsLittleEndian()
{
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 1;
}

// What a rectangle's tiles need to know, worked out once per rectangle.
struct ZrleContext {
    rfbClient* client;
    Cpixel kind;
    size_t c; // bytes per compressed pixel
    rfbStoreRule rule;
    rfbTripleStore triple;
};

Cpixel cpixelKind(const rfbClient* client)
{
    const rfbPixelFormat& f = client->format;
    if (f.bitsPerPixel == 8)
        return Cpixel::One;
    if (f.bitsPerPixel == 16)
        return Cpixel::Two;
    const auto bits = [](uint32_t max, int shift) { return shift < 32 ? uint64_t(max) << shift : ~uint64_t(0); };
    const uint64_t colour = bits(f.redMax, f.redShift) | bits(f.greenMax, f.greenShift) | bits(f.blueMax, f.blueShift);
    const bool below24 = colour < (uint64_t(1) << 24);
    const bool above7 = (colour & 0xFF) == 0 && colour <= 0xFFFFFFFFu;
    if (f.bigEndian ? above7 : below24)
        return Cpixel::LowThree;
    if (f.bigEndian ? below24 : above7)
        return Cpixel::HighThree;
    return Cpixel::Four;
}

ZrleContext makeContext(rfbClient* client)
{
    const Cpixel kind = cpixelKind(client);
    const rfbStoreRule rule = rfbStoreRuleFor(client);
    // A three-byte pixel goes back into the byte positions it came from.
    const bool little = hostIsLittleEndian();
    int s0 = 0, s1 = 8, s2 = 16;
    if (kind == Cpixel::LowThree && !little)
        s0 = 24, s1 = 16, s2 = 8;
    else if (kind == Cpixel::HighThree)
        little ? (s0 = 8, s1 = 16, s2 = 24) : (s0 = 16, s1 = 8, s2 = 0);
    const size_t sizes[] = {1, 2, 3, 3, 4};
    return ZrleContext{client, kind, sizes[int(kind)], rule, rfbTripleStore(rule, s0, s1, s2)};
}

// The stored framebuffer value of the compressed pixel at p.
template<typename T>
T storedPixel(const ZrleContext& z, const uint8_t* p)
{
    switch (z.kind) {
    case Cpixel::One: return T(p[0]);
    case Cpixel::Two: {
        uint16_t v;
        memcpy(&v, p, 2);
        return T(v);
    }
    case Cpixel::Four: {
        uint32_t v;
        memcpy(&v, p, 4);
        return T(z.rule(v));
    }
    default: return T(z.triple(p[0], p[1], p[2]));
    }
}

template<typename T>
T* tileRow(const ZrleContext& z, int x, int y)
{
    return reinterpret_cast<T*>(rfbFramebufferAt(z.client, x, y));
}

// n copies of value: the wide fill for stored 32-bit pixels.
template<typename T>
void fillRun(T* dst, size_t n, T value)
{
    if constexpr (sizeof(T) == 4)
        rfbFillPixels32(dst, n, value);
    else
        std::fill_n(dst, n, value);
}

// Where the next run of a tile goes: filled row by row, no division per run.
template<typename T>
struct RunCursor {
    T* row;
    size_t stride; // pixels
    int w;
    int column = 0;

    // A run of one, the commonest in text.
    void put(T value)
    {
        row[column] = value;
        if (++column == w) {
            column = 0;
            row += stride;
        }
    }

    void store(size_t run, T value)
    {
        while (run > 0) {
            const size_t n = std::min(run, size_t(w - column));
            if (n == 1)
                row[column] = value;
            else
                fillRun(row + column, n, value);
            column += int(n);
            run -= n;
            if (column == w) {
                column = 0;
                row += stride;
            }
        }
    }
};

// A whole tile of packed indices through a table of what each index byte
// stands for: one copy per byte instead of a lookup per pixel.
template<int bits, typename T>
bool paletteTile(T* row, size_t stride, const uint8_t* src, size_t rowBytes, int w, int h, const T* palette,
                 unsigned size)
{
    constexpr int perByte = 8 / bits;
    constexpr unsigned mask = (1u << bits) - 1;
    T table[256][perByte];
    bool bad[256];
    for (unsigned byte = 0; byte < 256; ++byte) {
        bad[byte] = false;
        for (int k = 0; k < perByte; ++k) {
            const unsigned index = byte >> (8 - bits * (k + 1)) & mask;
            bad[byte] |= index >= size;
            table[byte][k] = index < size ? palette[index] : T(0);
        }
    }
    const int whole = w / perByte, rest = w % perByte;
    for (int r = 0; r < h; ++r, row += stride, src += rowBytes) {
        T* d = row;
        for (int i = 0; i < whole; ++i, d += perByte) {
            if (bad[src[i]])
                return false;
            memcpy(d, table[src[i]], sizeof table[0]);
        }
        for (int k = 0; k < rest; ++k) {
            const unsigned index = src[whole] >> (8 - bits * (k + 1)) & mask;
            if (index >= size)
                return false;
            d[k] = palette[index];
        }
    }
    return true;
}

// One row of packed palette indices, most significant bits first. False
// when an index lies beyond the palette.
template<int bits, typename T>
bool paletteRow(T* d, const uint8_t* src, int w, const T* palette, unsigned size)
{
    constexpr int perByte = 8 / bits;
    constexpr unsigned mask = (1u << bits) - 1;
    const bool full = size > mask; // every index names an entry
    for (int i = 0; i < w; i += perByte, ++src) {
        const unsigned byte = *src;
        const int n = std::min(perByte, w - i);
        for (int k = 0; k < n; ++k) {
            const unsigned index = byte >> (8 - bits * (k + 1)) & mask;
            if (!full && index >= size)
                return false;
            d[i + k] = palette[index];
        }
    }
    return true;
}

// Whether 2-bit packed indices hold a 3, beyond a palette of three.
bool anyIndexThree(const uint8_t* src, size_t n)
{
    unsigned found = 0;
    for (size_t i = 0; i < n; ++i)
        found |= src[i] & src[i] >> 1 & 0x55u;
    return found != 0;
}

// Reads a run length at data[*pos]: 1 plus the sum of bytes up to the first
// that is not 255. False when the bytes run past the end.
bool readRunLength(const uint8_t* data, size_t length, size_t* pos, uint64_t* run)
{
    uint64_t sum = 1;
    for (;;) {
        if (*pos >= length)
            return false;
        const uint8_t b = data[(*pos)++];
        sum += b;
        if (b != 255)
            break;
    }
    *run = sum;
    return true;
}

template<typename T>
int decodeTile(const ZrleContext& z, const uint8_t* data, size_t length, int x, int y, int w, int h, int level);

template<typename T>
int zywrleTile(const ZrleContext& z, const uint8_t* data, size_t length, int x, int y, int w, int h, int level)
{
    const int nested = decodeTile<T>(z, data + 1, length - 1, x, y, w, h, 0);
    if (nested < 0)
        return nested;
    uint32_t coefficients[zrleTileSize * zrleTileSize];
    uint8_t* tile = rfbFramebufferAt(z.client, x, y);
    if (sizeof(T) == 2)
        zywrleSynthesize16LE(tile, w, h, z.client->width, level, coefficients);
    else
        zywrleSynthesize32LE(tile, w, h, z.client->width, level, coefficients);
    return 1 + nested;
}

template<typename T>
int decodeTile(const ZrleContext& z, const uint8_t* data, size_t length, int x, int y, int w, int h, int level)
{
    if (length == 0)
        return -2;
    const int type = data[0];
    const size_t c = z.c;
    const size_t pixels = size_t(w) * size_t(h);

    if (type == 0 && level > 0 && sizeof(T) != 1)
        return zywrleTile<T>(z, data, length, x, y, w, h, level);
    if (type == 0) {
        const size_t need = 1 + pixels * c;
        if (length < need) {
            rfbDefaultClientLog("expected %d bytes, got only %d (%dx%d)\n", int(need), int(length), w, h);
            return -3;
        }
        const uint8_t* src = data + 1;
        for (int row = 0; row < h; ++row, src += size_t(w) * c) {
            T* d = tileRow<T>(z, x, y + row);
            if (sizeof(T) == 4 && c == 3) {
                z.triple.row(reinterpret_cast<uint32_t*>(d), src, size_t(w));
            } else {
                for (int i = 0; i < w; ++i)
                    d[i] = storedPixel<T>(z, src + size_t(i) * c);
            }
        }
        return int(need);
    }
    if (type == 1) {
        if (length < 1 + c)
            return -4;
        const T value = storedPixel<T>(z, data + 1);
        for (int row = 0; row < h; ++row)
            fillRun(tileRow<T>(z, x, y + row), size_t(w), value);
        return int(1 + c);
    }
    if (type <= 127) {
        const int bits = type == 2 ? 1 : type <= 4 ? 2 : type <= 16 ? 4 : 8;
        const size_t perByte = size_t(8 / bits);
        const size_t rowBytes = (size_t(w) + perByte - 1) / perByte;
        const size_t need = 1 + size_t(type) * c + rowBytes * size_t(h);
        if (length < need)
            return -5;
        T palette[127];
        for (int i = 0; i < type; ++i)
            palette[i] = storedPixel<T>(z, data + 1 + size_t(i) * c);
        const uint8_t* src = data + 1 + size_t(type) * c;
        if (sizeof(T) == 4 && bits <= 2 && w % (8 / bits) == 0 && !(type == 3 && anyIndexThree(src, rowBytes * size_t(h)))
            && rfbExpandIndicesFast(reinterpret_cast<uint32_t*>(tileRow<T>(z, x, y)), size_t(z.client->width), src,
                                    rowBytes, w, h, reinterpret_cast<const uint32_t*>(palette), unsigned(type), bits))
            return int(need);
        if (bits < 8 && pixels >= 1024) {
            const auto tileFn = bits == 1 ? paletteTile<1, T> : bits == 2 ? paletteTile<2, T> : paletteTile<4, T>;
            return tileFn(tileRow<T>(z, x, y), size_t(z.client->width), src, rowBytes, w, h, palette, unsigned(type))
                       ? int(need)
                       : zrleBadIndex;
        }
        const auto rowFn = bits == 1 ? paletteRow<1, T> : bits == 2 ? paletteRow<2, T> : bits == 4 ? paletteRow<4, T>
                                                                                                     : paletteRow<8, T>;
        for (int row = 0; row < h; ++row, src += rowBytes)
            if (!rowFn(tileRow<T>(z, x, y + row), src, w, palette, unsigned(type)))
                return zrleBadIndex;
        return int(need);
    }
    RunCursor<T> cursor{tileRow<T>(z, x, y), size_t(z.client->width), w};
    if (type == 128) {
        size_t pos = 1, at = 0;
        while (at < pixels) {
            if (length - pos < c + 1)
                return -7;
            const T value = storedPixel<T>(z, data + pos);
            pos += c;
            uint64_t run;
            if (!readRunLength(data, length, &pos, &run))
                return -8;
            if (run > pixels - at) {
                rfbDefaultClientLog("Warning: possible ZRLE corruption\n");
                run = pixels - at;
            }
            cursor.store(size_t(run), value);
            at += size_t(run);
        }
        return int(pos);
    }
    if (type == 129)
        return -8;

    const int size = type - 128;
    if (length < 2 + size_t(size) * c)
        return -9;
    T palette[127];
    for (int i = 0; i < size; ++i)
        palette[i] = storedPixel<T>(z, data + 1 + size_t(i) * c);
    size_t pos = 1 + size_t(size) * c, at = 0;
    while (at < pixels) {
        if (pos >= length)
            return -10;
        const uint8_t b = data[pos++];
        const int index = b & 0x7F;
        if (index >= size)
            return zrleBadIndex;
        if (!(b & 0x80)) {
            cursor.put(palette[index]);
            ++at;
            continue;
        }
        uint64_t run;
        if (pos >= length)
            return -11;
        if (!readRunLength(data, length, &pos, &run))
            return -8;
        if (run > pixels - at) {
            rfbDefaultClientLog("Warning: possible ZRLE corruption\n");
            run = pixels - at;
        }
        cursor.store(size_t(run), palette[index]);
        at += size_t(run);
    }
    return int(pos);
}

int decodeTileFor(const ZrleContext& z, const uint8_t* data, size_t length, int x, int y, int w, int h, int level)
{
    switch (z.client->format.bitsPerPixel) {
    case 8: return decodeTile<uint8_t>(z, data, length, x, y, w, h, 0);
    case 16: return decodeTile<uint16_t>(z, data, length, x, y, w, h, level);
    default: return decodeTile<uint32_t>(z, data, length, x, y, w, h, level);
    }
}

// The ZYWRLE level of the quality the client asked for; the server encodes with
// it: 3 for quality 0 to 2, 2 for 3 to 5, 1 above. There is no level 0: a
// server asked for quality 9 still sends level-1 wavelets.
int zywrleLevel(const rfbClient* client)
{
    int q = client->clientOptions.qualityLevel;
    if (q < 0 || q > 9)
        q = 5;
    return std::max(1, 3 - q / 3);
}

// --- ZYWRLE synthesis ----------------------------------------------------------

// The wavelet step on one byte pair (signed 8-bit values, wrapping sums).
inline void harr(uint8_t* first, uint8_t* second)
{
    const uint8_t a = *first, b = *second;
    if ((a ^ b) & 0x80) {
        const uint8_t t = uint8_t(a + b);
        *first = t;
        *second = ((t ^ b) & 0x80) == 0 ? uint8_t(-b) : a;
    } else {
        const uint8_t d = uint8_t(a - b);
        *second = d;
        *first = ((d ^ a) & 0x80) == 0 ? a : b;
    }
}

inline void harrWords(uint32_t* p, uint32_t* q)
{
    // Bytes 0, 1 and 2 of the word, whatever the host order.
    for (int i = 0; i < 3; ++i) {
        uint8_t x = uint8_t(*p >> (8 * i)), y = uint8_t(*q >> (8 * i));
        harr(&x, &y);
        *p = (*p & ~(0xFFu << (8 * i))) | uint32_t(x) << (8 * i);
        *q = (*q & ~(0xFFu << (8 * i))) | uint32_t(y) << (8 * i);
    }
}

void zywrleInverseWavelet(uint32_t* k, int w, int h, int level)
{
    for (int l = level - 1; l >= 0; --l) {
        const int step = 1 << l, pair = 1 << (l + 1);
        for (int x = 0; x < w; x += step)
            for (int i = 0; i < (h >> (l + 1)); ++i)
                harrWords(&k[size_t(i * pair) * size_t(w) + size_t(x)],
                          &k[size_t(i * pair + step) * size_t(w) + size_t(x)]);
        for (int y = 0; y < h; y += step)
            for (int i = 0; i < (w >> (l + 1)); ++i)
                harrWords(&k[size_t(y) * size_t(w) + size_t(i * pair)],
                          &k[size_t(y) * size_t(w) + size_t(i * pair + step)]);
    }
}

inline int signedByte(uint32_t word, int i)
{
    const int v = int(word >> (8 * i) & 0xFF);
    return v >= 128 ? v - 256 : v;
}

// Division by 4 rounding down, also for negative values.
inline int floorDiv4(int v)
{
    return v >= 0 ? v / 4 : -((-v + 3) / 4);
}

struct Pixel16LE {
    static constexpr size_t bytes = 2;
    static void load(const uint8_t* p, int* r, int* g, int* b)
    {
        *r = p[1] & 0xF8;
        *g = ((p[1] << 5) | (p[0] >> 3)) & 0xFC;
        *b = (p[0] << 3) & 0xF8;
    }
    static void save(uint8_t* p, int r, int g, int b)
    {
        r &= 0xF8;
        g &= 0xFC;
        b &= 0xF8;
        p[1] = uint8_t(r | (g >> 5));
        p[0] = uint8_t((b >> 3) | (g << 3));
    }
};

struct Pixel32LE {
    static constexpr size_t bytes = 4;
    static void load(const uint8_t* p, int* r, int* g, int* b)
    {
        *r = p[2];
        *g = p[1];
        *b = p[0];
    }
    static void save(uint8_t* p, int r, int g, int b)
    {
        p[2] = uint8_t(r);
        p[1] = uint8_t(g);
        p[0] = uint8_t(b);
    }
};

template<typename P>
void synthesize(uint8_t* tile, int W, int H, int stride, int level, uint32_t* k)
{
    if (level <= 0 || W <= 0 || H <= 0 || W * H > zrleTileSize * zrleTileSize)
        return;
    const int w = W & ~((1 << level) - 1), h = H & ~((1 << level) - 1);
    if (w == 0 || h == 0)
        return; // the tile keeps the pixels as decoded
    const auto at = [&](int px, int py) { return tile + (size_t(py) * size_t(stride) + size_t(px)) * P::bytes; };

    // The tile's pixels in order fill the sub-bands, coarse levels last.
    int next = 0;
    for (int l = 0; l < level; ++l) {
        const int s = 1 << (l + 1);
        for (int band = 3; band >= 0; --band) {
            if (band == 0 && l != level - 1)
                continue;
            const int x0 = band & 1 ? s / 2 : 0, y0 = band & 2 ? s / 2 : 0;
            for (int cy = y0; cy < h; cy += s) {
                for (int cx = x0; cx < w; cx += s, ++next) {
                    int r, g, b;
                    P::load(at(next % W, next / W), &r, &g, &b);
                    k[size_t(cy) * size_t(w) + size_t(cx)] = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
                }
            }
        }
    }
    // The pixels past the coefficients are kept whole.
    uint32_t* kept = k + size_t(w) * size_t(h);
    const int keptCount = W * H - w * h;
    for (int i = 0; i < keptCount; ++i, ++next)
        memcpy(&kept[i], at(next % W, next / W), P::bytes);

    zywrleInverseWavelet(k, w, h, level);
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            const uint32_t c = k[size_t(py) * size_t(w) + size_t(px)];
            const int v = signedByte(c, 2), y = signedByte(c, 1), u = signedByte(c, 0);
            const int g = y + 128 - floorDiv4(2 * u + 2 * v);
            const int b = 2 * u + g, r = 2 * v + g;
            P::save(at(px, py), std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    // Back in order: the right strip, the bottom strip, the corner.
    int i = 0;
    for (int py = 0; py < h; ++py)
        for (int px = w; px < W; ++px)
            memcpy(at(px, py), &kept[i++], P::bytes);
    for (int py = h; py < H; ++py)
        for (int px = 0; px < w; ++px)
            memcpy(at(px, py), &kept[i++], P::bytes);
    for (int py = h; py < H; ++py)
        for (int px = w; px < W; ++px)
            memcpy(at(px, py), &kept[i++], P::bytes);
}

} // namespace

void zywrleSynthesize32LE(uint8_t* tile, int w, int h, int stride, int level, uint32_t* coefficients)
{
    synthesize<Pixel32LE>(tile, w, h, stride, level, coefficients);
}

void zywrleSynthesize16LE(uint8_t* tile, int w, int h, int stride, int level, uint32_t* coefficients)
{
    synthesize<Pixel16LE>(tile, w, h, stride, level, coefficients);
}

// -1: the tile does not lie inside the framebuffer.
int HandleZrleTile(rfbClient* client, const uint8_t* data, size_t length, int x, int y, int w, int h, int level)
{
    if (!client->frameBuffer || !RectInsideFramebuffer(client, x, y, w, h) || w > zrleTileSize
        || h > zrleTileSize)
        return -1;
    return decodeTileFor(makeContext(client), data, length, x, y, w, h, level);
}

bool HandleZrleRectangle(rfbClient* client, int x, int y, int w, int h, bool zywrle)
{
    // ZRLE is lossless: from its first rectangle on the record keeps quality 9,
    // which a later format-and-encodings message asks for. ZYWRLE still
    // decodes at level 1 then (see zywrleLevel).
    if (!zywrle)
        client->clientOptions.qualityLevel = 9;
    const int bitsPerPixel = client->format.bitsPerPixel;
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 32) {
        rfbDefaultClientLog("Unsupported bitsPerPixel: %d\n", bitsPerPixel);
        return false;
    }
    const ZrleContext z = makeContext(client);
    const size_t need = size_t(w) * size_t(h) * z.c * 2;
    size_t produced = 0;
    if (!rfbInflateRectPayload(client, need, &produced))
        return false;
    const int level = zywrle ? zywrleLevel(client) : 0;
    const uint8_t* p = client->rawBuffer.data();
    size_t left = produced;
    for (int ty = 0; ty < h; ty += zrleTileSize) {
        const int th = std::min(zrleTileSize, h - ty);
        for (int tx = 0; tx < w; tx += zrleTileSize) {
            const int tw = std::min(zrleTileSize, w - tx);
            const int r = decodeTileFor(z, p, left, x + tx, y + ty, tw, th, level);
            if (r < 0) {
                // The payload is read whole: the stream stays in step and the
                // next rectangle is decoded normally.
                rfbDefaultClientLog("ZRLE decoding failed (%d)\n", r);
                return true;
            }
            p += r;
            left -= size_t(r);
        }
    }
    return true;
}
