/*
 * Hands Up and Down to the outside as signalPreWidgetFocus and signalNextWidgetFocus, each with
 * its key event, and drops Left, Right and Enter; the text and layout calls have nothing to act
 * on.
 */
#include "ui/pages/qvsettingquestionandanswer.h"

QVSettingQuestionAndAnswer::QVSettingQuestionAndAnswer(int w, int h, QGraphicsItem *parent)
    : QVPageItem(w, h, parent)
{
}

void QVSettingQuestionAndAnswer::retranslateUi()
{
}

void QVSettingQuestionAndAnswer::reLayoutItems()
{
}

void QVSettingQuestionAndAnswer::doLeft(QKeyEvent *)
{
}

void QVSettingQuestionAndAnswer::doRight(QKeyEvent *)
{
}

void QVSettingQuestionAndAnswer::doUp(QKeyEvent *event)
{
    emit signalPreWidgetFocus(event);
}

void QVSettingQuestionAndAnswer::doDown(QKeyEvent *event)
{
    emit signalNextWidgetFocus(event);
}

void QVSettingQuestionAndAnswer::doEnter(QKeyEvent *)
{
}
