#pragma once

#include <QFont>
#include <QtGlobal>

namespace cardfont {

// A copy of `font` at `pixels` px. Sizes scale with the card, so a tiny card
// would ask for 0 px, which Qt rejects with a warning and ignores: keep 1.
inline QFont withPixelSize(QFont font, int pixels)
{
    font.setPixelSize(qMax(1, pixels));
    return font;
}

} // namespace cardfont
