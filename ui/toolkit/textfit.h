#pragma once
// Texts that keep every glyph: a text laid out in a rectangle, the way
// QPainter::drawText lays it out with the same flags, is measured and, when it
// does not fit, drawn in a smaller pixel size; only a text that is too long
// even at the smallest size is elided. Every page draws its fitted texts
// through here, so the measure always matches the drawing.

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace toolkit {

// Below this a text is no longer read: it is elided instead.
constexpr int kSmallestTextPixels = 9;

struct FittedText
{
    QFont font;
    QString text;
};

// The rectangle that `text` takes when QPainter::drawText lays it out in
// `rect` with `flags`.
QRectF textBounds(const QFont &font, const QRectF &rect, int flags, const QString &text);

// True when `text` laid out in `rect` with `flags` stays inside the rectangle.
bool textFits(const QFont &font, const QRectF &rect, int flags, const QString &text);

// The height `text` takes laid out (and wrapped, with Qt::TextWordWrap) in a
// rectangle `width` wide.
qreal textHeight(const QFont &font, qreal width, int flags, const QString &text);

// `font` at the largest pixel size up to its own at which `text` fits `rect`;
// when none down to `smallest` does, the text elided at that size.
FittedText fitText(const QFont &font, const QRectF &rect, int flags, const QString &text,
                   int smallest = kSmallestTextPixels);

// QPainter::drawText(rect, flags, text) in the painter's font, made to fit.
void drawFittedText(QPainter *painter, const QRectF &rect, int flags, const QString &text,
                    int smallest = kSmallestTextPixels);

} // namespace toolkit
