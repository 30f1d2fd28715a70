#include "ui/pages/qvsettingmainpanelitem.h"

QVSettingMainPanelItem::QVSettingMainPanelItem(int w, int h, QGraphicsItem *parent)
    : QVPageItem(w, h, parent)
{
}

void QVSettingMainPanelItem::setSettingUI(Func_Type type, bool checked)
{
    if (type >= Func_AllowFound && type <= Func_Min)
        m_switches[type] = checked;
}

bool QVSettingMainPanelItem::settingState(Func_Type type) const
{
    return type >= Func_AllowFound && type <= Func_Min && m_switches[type];
}

void QVSettingMainPanelItem::setDeviceItemDisableInput(bool disable)
{
    m_deviceInputDisabled = disable;
}

void QVSettingMainPanelItem::setLanguageItemText(const QString &text)
{
    m_languageText = text;
}

void QVSettingMainPanelItem::setUpdateItemState(int state)
{
    if (state >= 0 && state <= 2)
        m_updateState = state;
}

void QVSettingMainPanelItem::resetItemState()
{
}

void QVSettingMainPanelItem::retranslateUi()
{
}

void QVSettingMainPanelItem::reLayoutItems()
{
}

void QVSettingMainPanelItem::doLeft(QKeyEvent *event)
{
    doUp(event);
}

void QVSettingMainPanelItem::doRight(QKeyEvent *event)
{
    doDown(event);
}

void QVSettingMainPanelItem::doUp(QKeyEvent *event)
{
    emit signalPreWidgetFocus(event);
}

void QVSettingMainPanelItem::doDown(QKeyEvent *event)
{
    emit signalNextWidgetFocus(event);
}

void QVSettingMainPanelItem::doEnter(QKeyEvent *)
{
}
