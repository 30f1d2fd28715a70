/*
 * A scene item for a plain coloured bar that can be resized and recoloured after it is built.
 */
#pragma once

#include <QColor>
#include <QGraphicsObject>

// A thin separator bar drawn at the item's origin.
class QVLine : public QGraphicsObject
{
public:
    QVLine(int x1, int y1, int x2, int y2, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void resize(double w, double h);
    void setLineWidth(int w);
    void setLineHeight(int h);
    void setLineColor(const QColor &color);

private:
    int m_lineWidth = 1;
    int m_length;
    int m_x1;
    int m_x2;
    int m_y1;
    int m_y2;
    // These two alone make up boundingRect(), which is also the area painted, so change them only
    // after prepareGeometryChange().
    double m_width;
    double m_height = 1.0;
    QColor m_lineColor { 204, 204, 204, 255 };
};
