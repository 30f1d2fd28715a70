#pragma once

#include "ui/toolkit/qvpageitem.h"

// The Q&A page as the page scene sees it; its text comes with the settings
// pages. Until then it is empty and hands the key focus on.
class QVSettingQuestionAndAnswer : public QVPageItem
{
    Q_OBJECT
public:
    QVSettingQuestionAndAnswer(int w, int h, QGraphicsItem *parent = nullptr);

    void retranslateUi();
    void reLayoutItems();

signals:
    void QuestionAndAnswerEnd();

protected:
    void doLeft(QKeyEvent *event) override;
    void doRight(QKeyEvent *event) override;
    void doUp(QKeyEvent *event) override;
    void doDown(QKeyEvent *event) override;
    void doEnter(QKeyEvent *event) override;
};
