#include "ui/pages/qvsettinglanguagepanelitem.h"

QVSettingLanguagePanelItem::QVSettingLanguagePanelItem(int w, int h, QGraphicsItem *parent)
    : QVPageItem(w, h, parent)
{
}

void QVSettingLanguagePanelItem::reLayoutItems()
{
}

void QVSettingLanguagePanelItem::doLeft(QKeyEvent *)
{
}

void QVSettingLanguagePanelItem::doRight(QKeyEvent *)
{
}

void QVSettingLanguagePanelItem::doUp(QKeyEvent *event)
{
    emit signalPreWidgetFocus(event);
}

void QVSettingLanguagePanelItem::doDown(QKeyEvent *event)
{
    emit signalNextWidgetFocus(event);
}

void QVSettingLanguagePanelItem::doEnter(QKeyEvent *)
{
}
