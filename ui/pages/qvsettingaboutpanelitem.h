#pragma once

#include "ui/toolkit/qvpageitem.h"

// The about page as the page scene sees it; its rows come with the settings
// pages. Until then it is empty and hands the key focus on.
class QVSettingAboutPanelItem : public QVPageItem
{
    Q_OBJECT
public:
    QVSettingAboutPanelItem(int w, int h, QGraphicsItem *parent = nullptr);

    void reLayoutItems();
    void retranslateUi();

signals:
    void openQuestionAndAnswer();
    void openHelping();

protected:
    void doLeft(QKeyEvent *event) override;
    void doRight(QKeyEvent *event) override;
    void doUp(QKeyEvent *event) override;
    void doDown(QKeyEvent *event) override;
    void doEnter(QKeyEvent *event) override;
};
