#pragma once

#include "ui/toolkit/qvgraphicsobject.h"

#include <QPixmap>

// The rotate button on the projecting overlay: only the glyph shows until
// the pointer is over it.
class QVReceiverRotateScreenItem : public QVGraphicsObject
{
public:
    explicit QVReceiverRotateScreenItem(QGraphicsItem *parent = nullptr);

    void setPixmap(const QPixmap &pixmap) { m_pixmap = pixmap; }
    QColor currentColor() const;
    QRect iconRect() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QPixmap m_pixmap;
};
