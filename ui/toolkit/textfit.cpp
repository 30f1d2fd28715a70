#include "ui/toolkit/textfit.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

namespace toolkit {

namespace {

// Layouts are measured in fractions of a pixel; a hair of slack keeps a text
// that fits exactly from counting as too long.
constexpr qreal kSlack = 0.01;

int pixelSizeOf(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

QFont atPixelSize(QFont font, int pixels)
{
    font.setPixelSize(qMax(1, pixels));
    return font;
}

} // namespace

QRectF textBounds(const QFont &font, const QRectF &rect, int flags, const QString &text)
{
    return QFontMetricsF(font).boundingRect(rect, flags, text);
}

bool textFits(const QFont &font, const QRectF &rect, int flags, const QString &text)
{
    if (text.isEmpty())
        return true;
    const QRectF bounds = textBounds(font, rect, flags, text);
    return bounds.width() <= rect.width() + kSlack && bounds.height() <= rect.height() + kSlack;
}

qreal textHeight(const QFont &font, qreal width, int flags, const QString &text)
{
    return textBounds(font, QRectF(0, 0, width, 1e6), flags, text).height();
}

FittedText fitText(const QFont &font, const QRectF &rect, int flags, const QString &text, int smallest)
{
    if (textFits(font, rect, flags, text))
        return { font, text };
    // The largest size that fits, by halving the range: a longer text only
    // ever needs more room at a larger size.
    int low = qMax(1, qMin(smallest, pixelSizeOf(font)));
    int high = pixelSizeOf(font) - 1;
    int best = 0;
    while (low <= high) {
        const int mid = (low + high) / 2;
        if (textFits(atPixelSize(font, mid), rect, flags, text)) {
            best = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    if (best > 0)
        return { atPixelSize(font, best), text };
    // Too long even at the smallest size: its end gives way to an ellipsis.
    const QFont small = atPixelSize(font, qMax(1, qMin(smallest, pixelSizeOf(font))));
    return { small, QFontMetricsF(small).elidedText(text, Qt::ElideRight, rect.width(), flags) };
}

void drawFittedText(QPainter *painter, const QRectF &rect, int flags, const QString &text, int smallest)
{
    const QFont font = painter->font();
    const FittedText fitted = fitText(font, rect, flags, text, smallest);
    painter->setFont(fitted.font);
    painter->drawText(rect, flags, fitted.text);
    painter->setFont(font);
}

} // namespace toolkit
