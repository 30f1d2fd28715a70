#pragma once

#include "ui/toolkit/qvpageitem.h"

// The help page as the page scene sees it; its pictures come with the
// settings pages. Until then it is empty and hands the key focus on.
class QVSettingHelp : public QVPageItem
{
    Q_OBJECT
public:
    QVSettingHelp(int w, int h, QGraphicsItem *parent = nullptr);

    void retranslateUi();
    // The page scene passes it every click release while the page is visible.
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

signals:
    void helpEnd();

protected:
    void doLeft(QKeyEvent *event) override;
    void doRight(QKeyEvent *event) override;
    void doUp(QKeyEvent *event) override;
    void doDown(QKeyEvent *event) override;
    void doEnter(QKeyEvent *event) override;
};
