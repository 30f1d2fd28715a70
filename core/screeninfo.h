#pragma once

#include <QtGlobal>

// One screen of a device. Its 20-byte layout matches the screen entry of the
// device record, but the wire form is always written field by field.
struct ScreenInfo
{
    qint16 x = 0;           // left edge in desktop coordinates, unscaled
    qint16 y = 0;           // top edge in desktop coordinates, unscaled
    quint16 width = 0;      // device pixels
    quint16 height = 0;     // device pixels
    quint8 index = 0;       // position in the desktop's screen order
    quint8 isPrimary = 0;
    qint32 spareValue1 = 1; // carried, never interpreted
    qint32 spareValue2 = 1; // carried, never interpreted
};
static_assert(sizeof(ScreenInfo) == 20, "ScreenInfo mirrors the 20-byte screen entry");
