#pragma once

#include "ui/toolkit/qvgraphicsobject.h"

class QVUnRootMessageBox;

// Dims a whole panel and centres the no-root box on it.
class QVUnRootModalMessageBox : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVUnRootModalMessageBox(QGraphicsItem *parent = nullptr);

    using QVGraphicsObject::resize;
    void resize(double w, double h) override;
    void resetUiPos();
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QVUnRootMessageBox *box = nullptr;

signals:
    void signalToProjection();

public slots:
    void toHide();
};
