#include "ui/toolkit/qvgraphicsobject.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QPointer>
#include <QtMath>

QVGraphicsObject::QVGraphicsObject(QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_rect(0, 0, 100, 100)
{
}

QRectF QVGraphicsObject::boundingRect() const
{
    return m_rect;
}

void QVGraphicsObject::resize(double w, double h)
{
    prepareGeometryChange();
    m_rect.setSize(QSizeF(w, h));
    update();
}

void QVGraphicsObject::setHeight(double h)
{
    resize(m_rect.width(), h);
}

void QVGraphicsObject::setWidth(double w)
{
    resize(w, m_rect.height());
}

void QVGraphicsObject::setGeometry(const QRectF &rect)
{
    setPos(rect.topLeft());
    resize(rect.width(), rect.height());
}

void QVGraphicsObject::setChecked(bool checked)
{
    m_checked = checked;
    update();
}

void QVGraphicsObject::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    m_hover = true;
    update();
}

void QVGraphicsObject::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    m_hover = false;
    update();
}

void QVGraphicsObject::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Not passed on: the press stays accepted so this item grabs the mouse.
    emit pressed();
    m_pressed = true;
    update();
    m_moved = false;
    m_pressPos = event->screenPos();
}

void QVGraphicsObject::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF delta = event->screenPos() - m_pressPos;
    m_moved = qAbs(delta.x()) + qAbs(delta.y()) >= QApplication::startDragDistance();
    QGraphicsObject::mouseMoveEvent(event);
}

void QVGraphicsObject::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    m_pressed = false;
    if (m_checkable && !m_moved)
        m_checked = m_radio ? true : !m_checked;
    if (boundingRect().contains(event->pos()) && !m_moved) {
        // A slot may delete the item that was clicked.
        QPointer<QVGraphicsObject> self(this);
        emit clicked(m_checked);
        if (!self)
            return;
    }
    m_moved = false;
    update();
}

void QVGraphicsObject::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseDoubleClickEvent(event);
}

// A press whose release never comes here (the item was hidden or another item
// took the mouse) must not leave the pressed look behind.
bool QVGraphicsObject::sceneEvent(QEvent *event)
{
    if (event->type() == QEvent::UngrabMouse) {
        m_pressed = false;
        m_moved = false;
        update();
    }
    return QGraphicsObject::sceneEvent(event);
}

// A hidden item hears no hover leave; shown again, it starts unhovered.
QVariant QVGraphicsObject::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // (Hiding a pressed item ends its mouse grab, which clears the press.)
    if (change == ItemVisibleHasChanged && !value.toBool())
        m_hover = false;
    return QGraphicsObject::itemChange(change, value);
}
