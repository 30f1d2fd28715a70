#pragma once

#include <QGraphicsObject>
#include <QPixmap>

// One line of white text centred in its rectangle ("Waiting to be projected...").
class QVWaitingInfoStaticPixmapItem : public QGraphicsObject
{
    Q_OBJECT
public:
    QVWaitingInfoStaticPixmapItem(int w, int h, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setInfo(const QString &text);
    QString getInfo() const { return info; }
    void resize(int w, int h);
    // Pixel size of the text for an item of height h.
    static int textPixelSize(double h);

private:
    QRectF itemRect;
    QString info;
    QPixmap pixmap; // nothing sets it; drawn above the text when it is
};
