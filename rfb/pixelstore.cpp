// Helpers of the one pixel-store path that the compressed decoders share:
// three-byte pixels into stored framebuffer words, and work buffers.

#include "rfb/rfbinternal.h"

#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RFB_HAVE_SSSE3_PATH 1
#endif

namespace {

// Packed triples into opaque words: out = 0xFF000000 | a << 16 | b << 8 | c,
// with (a, b, c) = (b0, b1, b2) for BGRX order in memory or (b2, b1, b0) for RGBX.
template<bool toBGRX>
void tripleRowScalar(uint32_t* dst, const uint8_t* src, size_t w)
{
    for (size_t i = 0; i < w; ++i, src += 3) {
        const uint32_t hi = toBGRX ? src[0] : src[2];
        const uint32_t lo = toBGRX ? src[2] : src[0];
        dst[i] = 0xFF000000u | hi << 16 | uint32_t(src[1]) << 8 | lo;
    }
}

#ifdef RFB_HAVE_SSSE3_PATH
// Sixteen pixels per step with byte shuffles; the tail goes the scalar way.
template<bool toBGRX>
__attribute__((target("ssse3"))) void tripleRowSsse3(uint32_t* dst, const uint8_t* src, size_t w)
{
    // Each 16-byte load holds four whole triples in its first 12 bytes.
    const __m128i shuffle = toBGRX ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                                   : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    size_t i = 0;
    // The last load of a step reads up to byte 52: 18 pixels must remain.
    for (; w - i >= 18; i += 16) {
        const uint8_t* s = src + i * 3;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 36));
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(out, _mm_or_si128(_mm_shuffle_epi8(a, shuffle), alpha));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_shuffle_epi8(b, shuffle), alpha));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_shuffle_epi8(c, shuffle), alpha));
        _mm_storeu_si128(out + 3, _mm_or_si128(_mm_shuffle_epi8(d, shuffle), alpha));
    }
    tripleRowScalar<toBGRX>(dst + i, src + i * 3, w - i);
}

bool haveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// Eight 32-bit pixels per step: red and blue exchanged, the fourth byte opaque.
__attribute__((target("avx2"))) void swapRowAvx2(uint32_t* dst, const uint8_t* src, size_t w)
{
    const __m256i shuffle = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4,
                                             7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= w; i += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(_mm256_shuffle_epi8(p, shuffle), alpha));
    }
    const rfbStoreRule rule{true, false};
    for (; i < w; ++i) {
        uint32_t p;
        memcpy(&p, src + i * 4, 4);
        dst[i] = rule(p);
    }
}

// Byte shuffles that pick, for each index of a packed byte, the four bytes
// of its palette entry out of a register holding the palette.
struct IndexShuffles {
    alignas(16) uint8_t two[256][16]; // 2-bit indices: four pixels
    alignas(16) uint8_t one[256][32]; // 1-bit indices: eight pixels
};

const IndexShuffles& indexShuffles()
{
    static const IndexShuffles tables = [] {
        IndexShuffles t;
        for (unsigned b = 0; b < 256; ++b) {
            for (unsigned k = 0; k < 8; ++k) {
                const unsigned i2 = b >> (6 - 2 * (k % 4)) & 3, i1 = b >> (7 - k) & 1;
                for (unsigned j = 0; j < 4; ++j) {
                    if (k < 4)
                        t.two[b][k * 4 + j] = uint8_t(i2 * 4 + j);
                    t.one[b][k * 4 + j] = uint8_t(i1 * 4 + j);
                }
            }
        }
        return t;
    }();
    return tables;
}

template<int bits>
__attribute__((target("ssse3"))) void expandIndicesSsse3(uint32_t* dst, size_t stride, const uint8_t* src,
                                                        size_t rowBytes, int w, int h, const uint32_t* palette)
{
    const IndexShuffles& t = indexShuffles();
    const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(palette));
    const size_t bytes = size_t(w) / (8 / bits);
    for (int r = 0; r < h; ++r, dst += stride, src += rowBytes) {
        for (size_t i = 0; i < bytes; ++i) {
            if (bits == 2) {
                const __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(t.two[src[i]]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), _mm_shuffle_epi8(entries, pick));
            } else {
                const auto* pick = reinterpret_cast<const __m128i*>(t.one[src[i]]);
                __m128i* out = reinterpret_cast<__m128i*>(dst + i * 8);
                _mm_storeu_si128(out, _mm_shuffle_epi8(entries, _mm_load_si128(pick)));
                _mm_storeu_si128(out + 1, _mm_shuffle_epi8(entries, _mm_load_si128(pick + 1)));
            }
        }
    }
}

bool haveAvx512bw()
{
    static const bool have = __builtin_cpu_supports("avx512bw");
    return have;
}

// The same with sixteen pixels, one cache line, per step.
__attribute__((target("avx512f,avx512bw"))) void swapRowAvx512(uint32_t* dst, const uint8_t* src, size_t w)
{
    const __m512i shuffle = _mm512_set4_epi32(0x0F0C0D0E, 0x0B08090A, 0x07040506, 0x03000102);
    const __m512i alpha = _mm512_set1_epi32(int(0xFF000000u));
    size_t i = 0;
    for (; i + 16 <= w; i += 16) {
        const __m512i p = _mm512_loadu_si512(src + i * 4);
        _mm512_storeu_si512(dst + i, _mm512_or_si512(_mm512_shuffle_epi8(p, shuffle), alpha));
    }
    const rfbStoreRule rule{true, false};
    for (; i < w; ++i) {
        uint32_t p;
        memcpy(&p, src + i * 4, 4);
        dst[i] = rule(p);
    }
}
#endif

} // namespace

rfbTripleStore::rfbTripleStore(rfbStoreRule rule, int s0, int s1, int s2)
    : m_rule(rule), m_s0(s0), m_s1(s1), m_s2(s2)
{
    // The fast rows are taken only where they give exactly what the rule gives.
    const uint32_t zero = (*this)(0, 0, 0), first = (*this)(255, 0, 0);
    const uint32_t second = (*this)(0, 255, 0), third = (*this)(0, 0, 255);
    if (zero == 0xFF000000u && second == 0xFF00FF00u) {
        if (first == 0xFFFF0000u && third == 0xFF0000FFu)
            m_kind = Kind::ToBGRX;
        else if (first == 0xFF0000FFu && third == 0xFFFF0000u)
            m_kind = Kind::ToRGBX;
    }
}

void rfbTripleStore::row(uint32_t* dst, const uint8_t* src, size_t w) const
{
    switch (m_kind) {
    case Kind::ToBGRX:
#ifdef RFB_HAVE_SSSE3_PATH
        if (haveSsse3())
            return tripleRowSsse3<true>(dst, src, w);
#endif
        return tripleRowScalar<true>(dst, src, w);
    case Kind::ToRGBX:
#ifdef RFB_HAVE_SSSE3_PATH
        if (haveSsse3())
            return tripleRowSsse3<false>(dst, src, w);
#endif
        return tripleRowScalar<false>(dst, src, w);
    case Kind::Generic:
        for (size_t i = 0; i < w; ++i, src += 3)
            dst[i] = (*this)(src[0], src[1], src[2]);
        return;
    }
}

bool rfbStoreSwappedRowFast(uint32_t* dst, const uint8_t* src, size_t w)
{
#ifdef RFB_HAVE_SSSE3_PATH
    if (haveAvx512bw()) {
        swapRowAvx512(dst, src, w);
        return true;
    }
    if (haveAvx2()) {
        swapRowAvx2(dst, src, w);
        return true;
    }
#endif
    (void)dst;
    (void)src;
    (void)w;
    return false;
}

bool rfbExpandIndicesFast(uint32_t* dst, size_t stride, const uint8_t* src, size_t rowBytes, int w, int h,
                          const uint32_t* palette, unsigned size, int bits)
{
#ifdef RFB_HAVE_SSSE3_PATH
    if ((bits == 1 || bits == 2) && size <= 4 && w % (8 / bits) == 0 && haveSsse3()) {
        uint32_t entries[4] = {};
        memcpy(entries, palette, size * sizeof entries[0]);
        (bits == 1 ? expandIndicesSsse3<1> : expandIndicesSsse3<2>)(dst, stride, src, rowBytes, w, h, entries);
        return true;
    }
#endif
    (void)dst, (void)stride, (void)src, (void)rowBytes, (void)w, (void)h, (void)palette, (void)size, (void)bits;
    return false;
}

void rfbFillPixels32(uint32_t* dst, size_t n, uint32_t value)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__SANITIZE_ADDRESS__)
    // Long runs into a framebuffer far bigger than the caches: the string
    // store keeps many more lines in flight than a loop of vector stores.
    // Below a few hundred pixels its start-up costs more than it saves, and
    // the vectorised loop is up to three times faster.
    // (Sanitizer builds take the loop, which they can check.)
    if (n >= 256) {
        asm volatile("rep stosl" : "+D"(dst), "+c"(n) : "a"(value) : "memory");
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        dst[i] = value;
}

bool rfbTightPacked24(const rfbClient* client)
{
    const rfbPixelFormat& f = client->format;
    return f.bitsPerPixel == 32 && f.depth == 24 && f.redMax == 255 && f.greenMax == 255 && f.blueMax == 255;
}

bool rfbGrowBuffer(std::vector<uint8_t>* buffer, size_t n)
{
    if (buffer->size() >= n)
        return true;
    try {
        buffer->resize(n);
    } catch (const std::bad_alloc&) {
        rfbDefaultClientLog("Memory allocation error.\n");
        return false;
    }
    return true;
}
