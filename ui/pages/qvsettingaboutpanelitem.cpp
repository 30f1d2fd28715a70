#include "ui/pages/qvsettingaboutpanelitem.h"

QVSettingAboutPanelItem::QVSettingAboutPanelItem(int w, int h, QGraphicsItem *parent)
    : QVPageItem(w, h, parent)
{
}

void QVSettingAboutPanelItem::reLayoutItems()
{
}

void QVSettingAboutPanelItem::retranslateUi()
{
}

void QVSettingAboutPanelItem::doLeft(QKeyEvent *)
{
}

void QVSettingAboutPanelItem::doRight(QKeyEvent *)
{
}

void QVSettingAboutPanelItem::doUp(QKeyEvent *event)
{
    emit signalPreWidgetFocus(event);
}

void QVSettingAboutPanelItem::doDown(QKeyEvent *event)
{
    emit signalNextWidgetFocus(event);
}

void QVSettingAboutPanelItem::doEnter(QKeyEvent *)
{
}
