#pragma once

#include "ui/toolkit/qvpageitem.h"

#include <QFont>
#include <QPixmap>

// Shown in place of the sender panel while the network is offline.
class QVNotOnLinePanelItem : public QVPageItem
{
    Q_OBJECT
public:
    QVNotOnLinePanelItem(int w, int h, QGraphicsItem *parent = nullptr);

    void setPixmap(const QString &path);
    void setReasonText(const QString &text);

    QString reasonText() const { return m_strReason; }
    QRect pictureRect() const;
    // Where the reason is drawn: its band, grown to the lines it wraps to.
    QRect reasonRect() const;
    QFont reasonFont() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void doLeft(QKeyEvent *event) override;
    void doRight(QKeyEvent *event) override;
    void doUp(QKeyEvent *event) override;
    void doDown(QKeyEvent *event) override;
    void doEnter(QKeyEvent *event) override;

private:
    static constexpr int kReasonFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;

    QPixmap m_pixmap;
    QString m_strReason;
};
