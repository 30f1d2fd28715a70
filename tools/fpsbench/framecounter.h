#pragma once

// The frame counter that fpscontent paints on the sender's screen and that the
// benchmark reads back wherever that screen is shown. Two rows of blocks: the
// counter's bits and their complement, white for 1 and black for 0, read at
// each block's centre. A torn or blurred read fails the check rather than
// giving a wrong number.

#include <string>

namespace framecounter {

constexpr int Bits = 14;
constexpr int Mask = (1 << Bits) - 1;
constexpr int Block = 32;
// Clear of the viewer's title bar, which slides in at the top.
constexpr int Left = 64;
constexpr int Top = 480;
constexpr int Width = Bits * Block;
constexpr int Height = 2 * Block;

// Each content counts in a range of its own, so that a reader still seeing
// the last content's counter (a lagging screen) takes it for none of this one.
constexpr int Span = 5000;
inline int first(const std::string &content)
{
    return content == "blocks" ? 0 : content == "flat" ? Span : 2 * Span;
}
inline bool ofContent(int value, int firstValue)
{
    return value >= firstValue && value < firstValue + Span;
}

// Whether block `bit` of row `row` (0: value, 1: complement) is white for `value`.
inline bool white(int value, int row, int bit)
{
    return ((row == 0 ? value : ~value) >> bit & 1) != 0;
}

// brightness(x, y): 0..255 at that point, in coordinates relative to (Left, Top).
// The counter, or -1 when the two rows disagree.
template <typename Brightness>
int read(const Brightness &brightness)
{
    int value = 0, complement = 0;
    for (int bit = 0; bit < Bits; ++bit) {
        const int x = bit * Block + Block / 2;
        value |= (brightness(x, Block / 2) > 127 ? 1 : 0) << bit;
        complement |= (brightness(x, Block + Block / 2) > 127 ? 1 : 0) << bit;
    }
    return (value ^ complement) == Mask ? value : -1;
}

} // namespace framecounter
