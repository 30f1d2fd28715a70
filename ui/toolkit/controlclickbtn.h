#pragma once

#include <QFont>
#include <QGraphicsObject>

// An image or text button item. It does not emit on its own mouse release:
// the scene finds it by type() under a release and calls btnClicked().
class ControlClickBtn : public QGraphicsObject
{
    Q_OBJECT
public:
    enum { ControlClickBtnType = QGraphicsItem::UserType + 2 };

    ControlClickBtn(int w, int h, QGraphicsItem *parent = nullptr);
    ~ControlClickBtn() override;

    QRectF boundingRect() const override;
    int type() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void resize(int w, int h);
    void setWidth(int w);
    void setHeight(int h);
    void setEnableBgEllipse(bool enable);
    void setTitleText(const QString &text);
    void setTextFont(const QFont &font);
    void setTextColor(const QColor &color);
    void setHoverBackgroundColor(const QColor &color) { m_hoverBackgroundColor = color; }
    void setImage(const QString &path);
    // -1: the payload is the current title; otherwise the number in decimal.
    void setSignalsType(int type);
    void btnClicked();
    void setFocus();
    bool isHighlighted() const { return m_highlighted; }

signals:
    void clicked(QString text);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    QRectF m_rect;
    QString m_titleText;
    QFont m_textFont;
    QPixmap *m_pPixmap = nullptr;
    QString m_signalsText;
    bool m_enableBgEllipse = true;
    QColor m_textColor { 0, 0, 0, 255 };
    QColor m_hoverBackgroundColor { 0, 0, 0, 80 };
    bool m_highlighted = false;
    bool m_focused = false;
};
