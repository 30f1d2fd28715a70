#pragma once

#include <QFont>
#include <QGraphicsObject>
#include <QPixmap>

// The translucent bar across the top of the viewer window: a logo and the
// name of the sender. The bar's buttons are its child items; the name ends
// before the first of them.
class QVViewerTitleitem : public QGraphicsObject
{
    Q_OBJECT
public:
    QVViewerTitleitem(int w, int h, const QString &logoPath, QGraphicsItem *parent = nullptr);
    ~QVViewerTitleitem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setTextFont(const QFont &font);
    void setTitleText(const QString &text);
    void updateBoundingRect(int w, int h);
    QString titleTextValue() const { return titleText; }

private:
    QRectF itemRect;
    QPixmap *logo = nullptr;
    QString titleText;
    QFont textFont;
};
