/*
 * Covers its whole rectangle with translucent black and keeps a 300 x 200 child box in the middle,
 * laid out again on each resize; the box's signals either hide this item or are passed on.
 */
#include "ui/toolkit/qvunrootmodalmessagebox.h"

#include "ui/toolkit/qvunrootmessagebox.h"

#include <QPainter>

QVUnRootModalMessageBox::QVUnRootModalMessageBox(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
    box = new QVUnRootMessageBox(this);
    connect(box, &QVUnRootMessageBox::signalToHide, this, &QVUnRootModalMessageBox::toHide);
    connect(box, &QVUnRootMessageBox::signalToProjection,
            this, &QVUnRootModalMessageBox::signalToProjection);
    resetUiPos();
}

void QVUnRootModalMessageBox::resize(double w, double h)
{
    QVGraphicsObject::resize(w, h);
    resetUiPos();
}

void QVUnRootModalMessageBox::resetUiPos()
{
    const QRectF r = boundingRect();
    // A 1000 x 700 panel puts the box at (350, 250); the casts keep it on whole pixels.
    box->setPos(int((r.width() - 300) * 0.5), int((r.height() - 200) * 0.5));
    box->resize(300, 200);
    box->resetUiPos();
}

void QVUnRootModalMessageBox::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 100));
    painter->drawRect(boundingRect());
}

void QVUnRootModalMessageBox::toHide()
{
    hide();
}
