/*
 * Paints the button and turns a mouse release into clicked(). Hover and press share one flag,
 * which picks the background colour while the button is enabled; a release or the pointer leaving
 * clears it.
 */
#include "ui/toolkit/qvclickbtnitem.h"

#include <QPainter>
#include <QPointer>

QVClickBtnItem::QVClickBtnItem(int w, int h, const QString &text, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_rect(0, 0, w, h)
    , m_text(text)
{
    // Graphics items get no hover events by default, and the highlight depends on them.
    setAcceptHoverEvents(true);
    setFlag(QGraphicsItem::ItemIsFocusable);
}

QRectF QVClickBtnItem::boundingRect() const
{
    return m_rect;
}

void QVClickBtnItem::resize(int w, int h)
{
    prepareGeometryChange();
    m_rect.setSize(QSizeF(w, h));
    update();
}

void QVClickBtnItem::setTextFont(const QFont &font)
{
    m_textFont = font;
    update();
}

void QVClickBtnItem::setText(const QString &text)
{
    m_text = text;
    update();
}

void QVClickBtnItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    QGraphicsItem::setEnabled(enabled);
}

void QVClickBtnItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_highlighted && m_enabled ? m_pressedBackgroundColor : m_normalBackgroundColor);
    painter->drawRoundedRect(m_rect, 10, 10);
    painter->setPen(Qt::white);
    painter->setFont(m_textFont);
    painter->drawText(m_rect, Qt::AlignCenter, m_text);
}

void QVClickBtnItem::mousePressEvent(QGraphicsSceneMouseEvent *)
{
    if (!m_enabled)
        return;
    // The base handler is left out on purpose of delivery: it would ignore the press, and the
    // release would then not come to this item.
    m_highlighted = true;
    update();
    clearFocus();
}

void QVClickBtnItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    m_highlighted = false;
    if (!m_enabled)
        return;
    update();
    // A slot may delete the button. The pointer then turns null, and the code below does not touch
    // the dead object.
    QPointer<QVClickBtnItem> self(this);
    emit clicked();
    if (!self)
        return;
    QGraphicsItem::mouseReleaseEvent(event);
    clearFocus();
}

void QVClickBtnItem::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    if (!m_enabled)
        return;
    m_highlighted = true;
    update();
}

void QVClickBtnItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    m_highlighted = false;
    if (m_enabled)
        update();
}
