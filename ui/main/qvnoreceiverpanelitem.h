#pragma once

#include "ui/toolkit/qvpageitem.h"

#include <QPixmap>

// Shown in place of the sender panel while no receiver card exists: a
// picture, the reason and what the user can try.
class QVNoReceiverPanelItem : public QVPageItem
{
    Q_OBJECT
public:
    QVNoReceiverPanelItem(int w, int h, QGraphicsItem *parent = nullptr);

    void setPixmap(const QString &path);
    void setReasonText(const QString &text);
    void setOperationTitleText(const QString &text);
    void setOperationContext(const QString &text);

    QString reasonText() const { return m_strReason; }
    QString operationTitleText() const { return m_strOperationTitle; }
    QString operationContext() const { return m_strOperationContext; }
    // Where paint() puts the picture, in panel coordinates.
    QRect pictureRect() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void doLeft(QKeyEvent *event) override;
    void doRight(QKeyEvent *event) override;
    void doUp(QKeyEvent *event) override;
    void doDown(QKeyEvent *event) override;
    void doEnter(QKeyEvent *event) override;

private:
    QPixmap m_pixmap;
    QString m_strReason;
    QString m_strOperationTitle;
    QString m_strOperationContext;
};
