#pragma once

// The pictures the benchmarks show, pixel by pixel: rfbbench encodes them,
// fpscontent paints them on a screen. Colours are 0x00RRGGBB.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace benchpictures {

inline uint32_t rgb(int r, int g, int b)
{
    return uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 | uint32_t(std::clamp(b, 0, 255));
}

// A small reproducible generator (xorshift32).
struct Random {
    uint32_t state;
    uint32_t operator()()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Smooth shapes of several frequencies with a fine grain, as in a photo; the
// grain comes from `random`, taken row by row.
inline uint32_t photoPixel(int x, int y, Random &random)
{
    const double a = std::sin(x / 97.0) * std::cos(y / 61.0), b = std::sin((x + 2 * y) / 37.0);
    const double c = std::cos(std::hypot(x - 900.0, y - 500.0) / 45.0);
    const int grain = int(random() % 9) - 4;
    return rgb(int(120 + 80 * a + 30 * c) + grain, int(110 + 60 * b + 40 * a) + grain, int(90 + 70 * c - 20 * b) + grain);
}
constexpr uint32_t photoSeed = 987;

// Flat-shaded content: solid panels in a 4 x 3 grid over the whole picture,
// crossed by bands of short solid runs (2 to 40 pixels, as bars, flat icons
// and unsmoothed text make). fill(x, y, w, h, colour) with colour an index
// into flatPalette; `shift` moves every colour on by that many places.
constexpr uint32_t flatPalette[] = {0xF3F4F6, 0x2E5A88, 0xE8E8EC, 0x20A060, 0xFFFFFF, 0xD04040, 0x303038, 0xF0C020};
constexpr int flatColours = sizeof flatPalette / sizeof flatPalette[0];

template <typename Fill>
void flatLayout(int width, int height, int shift, const Fill &fill)
{
    const int pw = (width + 3) / 4, ph = (height + 2) / 3;
    for (int i = 0; i < 12; ++i)
        fill((i % 4) * pw, (i / 4) * ph, pw, ph, (i + shift) % flatColours);
    Random random{31337};
    for (int y = 8; y + 12 < height; y += 36) {
        for (int x = int(random() % 64); x < width;) {
            const int run = 2 + int(random() % 39);
            fill(x, y, run, 12, int(random() % flatColours + unsigned(shift)) % flatColours);
            x += run + int(random() % 24);
        }
    }
}

} // namespace benchpictures
