#pragma once

#include "ui/toolkit/qvgraphicsobject.h"

#include <QPixmap>

// A picture button: the pixmap fills two thirds of its fitted size, centred.
class QVGraphicsImageBtn : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVGraphicsImageBtn(QGraphicsItem *parent = nullptr);
    void setPixmap(const QPixmap &pixmap);
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QPixmap m_pixmap;
};
