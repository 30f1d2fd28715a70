/*
 * Declares a button item that keeps its rectangle, text, colours and state flags as plain members,
 * which its paint and mouse handlers share.
 */
#pragma once

#include <QFont>
#include <QGraphicsObject>

// A rounded blue text button item.
class QVClickBtnItem : public QGraphicsObject
{
    Q_OBJECT
public:
    QVClickBtnItem(int w, int h, const QString &text, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void resize(int w, int h);
    void setTextFont(const QFont &font);
    void setText(const QString &text);
    // Hides the QGraphicsItem function, which is not virtual: a call through a QGraphicsItem
    // pointer does not reach m_enabled.
    void setEnabled(bool enabled);
    void setNormalBackgroundColor(const QColor &color) { m_normalBackgroundColor = color; }
    void setPressedBackgroundColor(const QColor &color) { m_pressedBackgroundColor = color; }
    bool isHighlighted() const { return m_highlighted; }

signals:
    void clicked();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    QRectF m_rect;
    QString m_text;
    QFont m_textFont;
    bool m_highlighted = false;
    bool m_enabled = true;
    QColor m_normalBackgroundColor { 41, 171, 226, 255 };
    // The normal blue at alpha 204 of 255, so a fifth of what lies behind shows through.
    QColor m_pressedBackgroundColor { 41, 171, 226, 204 };
};
