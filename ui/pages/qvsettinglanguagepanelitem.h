#pragma once

#include "ui/toolkit/qvpageitem.h"

// The language page as the page scene sees it; the language rows come with
// the settings pages. Until then it is empty and hands the key focus on.
class QVSettingLanguagePanelItem : public QVPageItem
{
    Q_OBJECT
public:
    QVSettingLanguagePanelItem(int w, int h, QGraphicsItem *parent = nullptr);

    void reLayoutItems();

signals:
    void signalItemChanged(QString str, int index);

protected:
    void doLeft(QKeyEvent *event) override;
    void doRight(QKeyEvent *event) override;
    void doUp(QKeyEvent *event) override;
    void doDown(QKeyEvent *event) override;
    void doEnter(QKeyEvent *event) override;
};
