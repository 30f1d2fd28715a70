#pragma once

#include "ui/toolkit/qvpageitem.h"

class QGraphicsTextItem;

// The questions and answers, in rich text; the arrow keys move the text and
// Enter leaves the page.
class QVSettingQuestionAndAnswer : public QVPageItem
{
    Q_OBJECT
public:
    QVSettingQuestionAndAnswer(int w, int h, QGraphicsItem *parent = nullptr);

    void retranslateUi();
    void resizeChildrenItems();
    void reLayoutItems();

    QGraphicsTextItem *textItem() const { return m_pTextItem; }
    QString html() const { return m_html; }
    // The distance one key moves the text.
    int scrollStep() const;

signals:
    void QuestionAndAnswerEnd();

protected:
    void doLeft(QKeyEvent *event) override;
    void doRight(QKeyEvent *event) override;
    void doUp(QKeyEvent *event) override;
    void doDown(QKeyEvent *event) override;
    void doEnter(QKeyEvent *event) override;

private:
    QGraphicsTextItem *m_pTextItem = nullptr;
    QString m_html;
};
