#pragma once

#include <QGraphicsObject>
#include <QPixmap>

// The download banner at the foot of the waiting page: a logo in the middle
// with a line of text under it, and the QR picture at the right with a short
// caption above it. It paints no background of its own.
class QVQRCodeItem2 : public QGraphicsObject
{
    Q_OBJECT
public:
    QVQRCodeItem2(int w, int h, const QString &qrPath, const QString &logoPath, QGraphicsItem *parent = nullptr);

    // Covers everything the banner paints: the QR square reaches past the
    // banner's right edge on narrow pages and the caption sits above its top
    // edge, so both are inside, and a repaint never leaves an old caption behind.
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void resize(int w, int h);
    // The banner's own size, without the parts that reach beyond it.
    QSizeF itemSize() const { return QSizeF(m_width, m_height); }
    void setBottomText(const QString &text);
    void setScanText(const QString &text);
    QString bottomText() const { return m_bottomText; }
    QString scanText() const { return m_scanText; }

    // The parts of a banner w by h, in item coordinates.
    static QRectF qrSquare(int w, int h);
    static QRectF scanTextBand(int w, int h);
    static QRectF bottomTextBand(int w, int h);

private:
    double m_width;
    double m_height;
    QString m_bottomText;
    QString m_scanText;
    QPixmap m_qrPixmap;
    QPixmap m_logoPixmap;
};
