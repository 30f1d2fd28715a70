#pragma once

#include <QGraphicsItem>
#include <QPainterPath>
#include <QPointer>

class QGraphicsObject;

// The yellow frame that shows which row of a settings page holds the key
// focus. The rows do not draw their own, so the page lays this over the row.
class SettingFocusFrame : public QGraphicsItem
{
public:
    explicit SettingFocusFrame(QGraphicsItem *parent);

    QRectF boundingRect() const override;
    // Empty: the frame never takes a hit, so clicks reach the row under it.
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Frames `target` (a sibling) where it stands now; null hides the frame.
    void follow(QGraphicsObject *target);
    QGraphicsObject *target() const { return m_target.data(); }

private:
    QPointer<QGraphicsObject> m_target;
    QRectF m_rect;
};
