/*
 * Paints a logo with a line of text under it, and a QR picture to the right with a caption above.
 * The static rectangle helpers turn the item's size into places, and both boundingRect() and
 * paint() use them, so the area reported to the scene matches what is drawn. Both pictures are
 * loaded once, on construction, and fitted to the current size at each paint.
 */
#include "ui/main/qvqrcodeitem2.h"

#include "ui/toolkit/picture.h"

#include <QPainter>

QVQRCodeItem2::QVQRCodeItem2(int w, int h, const QString &qrPath, const QString &logoPath, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_width(w)
    , m_height(h)
    , m_qrPixmap(toolkit::loadPicture(qrPath))
    , m_logoPixmap(toolkit::loadPicture(logoPath))
{
}

QRectF QVQRCodeItem2::qrSquare(int w, int h)
{
    // The square may pass the item's right edge: at 400 by 120 it starts at 342 and is about 116
    // wide, ending near 458.
    const double side = 0.9666667 * h;
    return QRectF(0.855 * w, 0, side, side);
}

QRectF QVQRCodeItem2::scanTextBand(int w, int h)
{
    // The negative top puts the caption above the item's origin, over the QR square and equally
    // wide.
    return QRectF(0.855 * w, -0.25 * h, 0.9666667 * h, 0.25 * h);
}

QRectF QVQRCodeItem2::bottomTextBand(int w, int h)
{
    return QRectF(0, 0.7166667 * h, w, 0.25 * h);
}

QRectF QVQRCodeItem2::boundingRect() const
{
    const int w = int(m_width);
    const int h = int(m_height);
    // The union is needed because the square and caption can lie outside the nominal size; at 400
    // by 120 it spans about 458 by 150, from y -30. Drawing beyond the reported bounds could leave
    // stale pixels behind.
    return QRectF(0, 0, m_width, m_height).united(qrSquare(w, h)).united(scanTextBand(w, h));
}

void QVQRCodeItem2::resize(int w, int h)
{
    // Must come before the size changes, as the scene still needs the old bounds to update its
    // index and repaint the area left behind.
    prepareGeometryChange();
    m_width = w;
    m_height = h;
    update();
}

// Texts change with the language; repaint so the old one does not linger
// until the next resize.
void QVQRCodeItem2::setBottomText(const QString &text)
{
    m_bottomText = text;
    update();
}

void QVQRCodeItem2::setScanText(const QString &text)
{
    m_scanText = text;
    update();
}

void QVQRCodeItem2::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const int iw = int(m_width);
    const int ih = int(m_height);
    const double w = iw;
    const double h = ih;
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    if (!m_logoPixmap.isNull()) {
        const int boxW = int(0.475 * w * 0.7);
        const int boxH = int(0.6333333 * h * 0.7);
        // A tiny item truncates the box to zero, and scaling to that would give a null pixmap.
        if (boxW > 0 && boxH > 0) {
            const QPixmap logo = m_logoPixmap.scaled(boxW, boxH, Qt::KeepAspectRatio, Qt::FastTransformation);
            // Centred across the item, with half the logo's own height left above it: a logo 53
            // high is drawn at y 26.
            painter->drawPixmap(QPointF((m_width - logo.width()) * 0.5, logo.height() / 2), logo);
        }
    }

    if (!m_qrPixmap.isNull())
        painter->drawPixmap(qrSquare(iw, ih), m_qrPixmap, QRectF(m_qrPixmap.rect()));

    painter->setPen(QColor(255, 255, 255, 255));
    QFont font;
    const int bottomSize = int(0.2 * h);
    // QFont rejects a pixel size of zero, which truncation gives for heights below 5; the
    // caption's smaller ratio reaches zero below 9.
    if (bottomSize > 0 && !m_bottomText.isEmpty()) {
        font.setPixelSize(bottomSize);
        painter->setFont(font);
        painter->drawText(bottomTextBand(iw, ih), Qt::AlignCenter, m_bottomText);
    }
    const int scanSize = int(0.1166667 * h);
    if (scanSize > 0 && !m_scanText.isEmpty()) {
        font.setPixelSize(scanSize);
        painter->setFont(font);
        painter->drawText(scanTextBand(iw, ih), Qt::AlignCenter, m_scanText);
    }
}
