/*
 * Holds the rectangle and the mouse state that small scene items share, leaving paint() to
 * subclasses. A press stores its screen position, moves measure the distance from it, and the
 * release decides whether that was a click.
 */
#pragma once

#include <QGraphicsObject>

// Base of the small interactive scene items: a size and a click model with
// hover, press, drag-cancel, checkable and radio behaviour.
class QVGraphicsObject : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(QRectF geometry READ geometry WRITE setGeometry)

public:
    explicit QVGraphicsObject(QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    // The other size setters and setGeometry() end up here, so one override catches them all.
    virtual void resize(double w, double h);
    virtual void setHeight(double h);
    virtual void setWidth(double w);

    QRectF geometry() const { return boundingRect(); }
    void setGeometry(const QRectF &rect);

    void setCheckable(bool checkable) { m_checkable = checkable; }
    // Takes effect only on a checkable item: a click then switches it on but never off, which is
    // left to setChecked(false).
    void setRadio(bool radio) { m_radio = radio; }
    void setChecked(bool checked);

    bool isHover() const { return m_hover; }
    bool isPressed() const { return m_pressed; }
    bool isCheckable() const { return m_checkable; }
    bool isChecked() const { return m_checked; }
    bool isRadio() const { return m_radio; }

signals:
    // Emitted after a checkable item has changed state, so the argument is the new state.
    void clicked(bool checked);
    void pressed();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    bool sceneEvent(QEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

    // The origin stays at (0, 0): setGeometry() puts the top left corner into pos() and only the
    // size in here.
    QRectF m_rect;
    bool m_hover = false;
    bool m_pressed = false;
    bool m_checkable = false;
    bool m_checked = false;
    bool m_radio = false;
    QPointF m_pressPos;
    bool m_moved = false;
};
