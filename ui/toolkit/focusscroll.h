#pragma once

#include <QtGlobal>
#include <optional>

// Where a panel that scrolls by its y position must go so that the entry
// taking the key focus is in sight: clear of the view's top and of its lowest
// 200 px. `top` is the entry's top in the view, `entryY` its place in the
// panel, `entryH` its height and `viewH` the view's; the side the focus moves
// towards is checked first. Nothing when the entry is in sight already.
inline std::optional<qreal> panelYForFocus(qreal top, qreal entryY, qreal entryH, qreal viewH, bool down)
{
    const bool pastBottom = top + entryH > viewH - 200;
    const bool pastTop = top < 0;
    const qreal toBottom = int(-(entryY + entryH - viewH + 200));
    const qreal toTop = -entryY;
    if (down) {
        if (pastBottom)
            return toBottom;
        if (pastTop)
            return toTop;
    } else {
        if (pastTop)
            return toTop;
        if (pastBottom)
            return toBottom;
    }
    return std::nullopt;
}
