/*
 * Paints a filled rectangle as a separator, whose size comes from the constructor or the setters.
 */
#include "ui/toolkit/qvline.h"

#include <QPainter>

// The width starts as x2 - x1: 10 and 60 give a bar 50 wide and 1 high.
QVLine::QVLine(int x1, int y1, int x2, int y2, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_length(x2 - x1)
    , m_x1(x1)
    , m_x2(x2)
    , m_y1(y1)
    , m_y2(y2)
    , m_width(x2 - x1)
{
}

QRectF QVLine::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

void QVLine::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_lineColor);
    painter->drawRect(boundingRect());
}

void QVLine::resize(double w, double h)
{
    // Must come before the fields change, because the scene still needs the old bounding
    // rectangle.
    prepareGeometryChange();
    m_width = w;
    m_height = h;
    update();
}

void QVLine::setLineWidth(int w)
{
    prepareGeometryChange();
    m_lineWidth = w;
    m_width = w;
    update();
}

void QVLine::setLineHeight(int h)
{
    prepareGeometryChange();
    m_height = h;
    update();
}

void QVLine::setLineColor(const QColor &color)
{
    m_lineColor = color;
    update();
}
