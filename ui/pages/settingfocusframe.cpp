/*
 * Lays an outline over a row by copying the row's rectangle and position in follow(). The copy is
 * a snapshot, so follow() has to be called again after the row moves, resizes or hides.
 */
#include "ui/pages/settingfocusframe.h"

#include <QGraphicsObject>
#include <QPainter>

SettingFocusFrame::SettingFocusFrame(QGraphicsItem *parent)
    : QGraphicsItem(parent)
{
    setZValue(5);
    setAcceptedMouseButtons(Qt::NoButton);
    hide();
}

QRectF SettingFocusFrame::boundingRect() const
{
    return m_rect;
}

QPainterPath SettingFocusFrame::shape() const
{
    return QPainterPath();
}

void SettingFocusFrame::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(QPen(Qt::yellow, 4));
    painter->setBrush(Qt::NoBrush);
    // Half of the 4-pixel pen falls outside the line, so an inset of 2 keeps it inside
    // boundingRect().
    painter->drawRect(m_rect.adjusted(2, 2, -2, -2));
}

void SettingFocusFrame::follow(QGraphicsObject *target)
{
    m_target = target;
    if (!target || !target->isVisible()) {
        hide();
        return;
    }
    // Has to come before m_rect changes, because the scene relies on boundingRect() for its index
    // and repaints.
    prepareGeometryChange();
    m_rect = target->boundingRect();
    setPos(target->pos());
    show();
    update();
}
