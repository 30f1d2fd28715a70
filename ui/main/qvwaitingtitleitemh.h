#pragma once

#include <QFont>
#include <QGraphicsObject>
#include <QPixmap>

class QVGraphicsImageBtn;

// The faint band along the top of the waiting page: a logo, a text and a
// settings button. The band never takes a click (empty shape); the button
// stays hidden on this page.
class QVWaitingTitleItemH : public QGraphicsObject
{
    Q_OBJECT
public:
    QVWaitingTitleItemH(int w, int h, const QString &logoPath, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setFont(const QFont &font);
    void setText(const QString &text);
    void resize(int w, int h);

    QVGraphicsImageBtn *settingsBtn() const { return settingsButton; }

signals:
    void sigToSetting();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;

private:
    QRectF itemRect;
    QPixmap logo;
    QFont textFont;
    QString text;
    QVGraphicsImageBtn *settingsButton;
};
