/*
 * Gives the page an opaque black background and lets Up and Down pass the key event to the
 * neighbouring widgets; clicks and the other keys have no effect.
 */
#include "ui/pages/qvsettinghelp.h"

QVSettingHelp::QVSettingHelp(int w, int h, QGraphicsItem *parent)
    : QVPageItem(w, h, parent)
{
    setBGColor(QColor(0, 0, 0, 255));
}

void QVSettingHelp::retranslateUi()
{
}

void QVSettingHelp::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
}

void QVSettingHelp::doLeft(QKeyEvent *)
{
}

void QVSettingHelp::doRight(QKeyEvent *)
{
}

void QVSettingHelp::doUp(QKeyEvent *event)
{
    emit signalPreWidgetFocus(event);
}

void QVSettingHelp::doDown(QKeyEvent *event)
{
    emit signalNextWidgetFocus(event);
}

void QVSettingHelp::doEnter(QKeyEvent *)
{
}
