#pragma once

#include "ui/toolkit/qvgraphicsobject.h"

#include <QPixmap>

// The framed picture of one receiver screen on a card. When the card lists
// two screens the selected one carries a mark at its top right.
class QVReceiverScreenItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVReceiverScreenItem(QGraphicsItem *parent = nullptr);

    void setDevPixmap(const QPixmap &pixmap);
    QPixmap devPixmap() const { return m_devPixmap; }
    void setDevSelectedMarkPixmap(const QPixmap &pixmap) { m_devSelectedMarkPixmap = pixmap; }
    void setSingle(bool single) { m_bSingle = single; }
    bool isSingle() const { return m_bSingle; }
    void setId(int id) { m_nId = id; }
    int id() const { return m_nId; }

    // Where paint() puts the picture and the mark, in item coordinates.
    QRect pictureRect() const;
    QRect markRect() const;
    bool showsMark() const { return isChecked() && !m_bSingle; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void screenClicked(int id);

private slots:
    void slotClicked();

private:
    QPixmap m_devPixmap;
    QPixmap m_devSelectedMarkPixmap;
    bool m_bSingle = true;
    int m_nId = 0;
};
