#pragma once

#include "ui/main/uifunctypes.h"
#include "ui/toolkit/qvpageitem.h"

class ControlSettingBtn;

// The main settings page as the page scene and the main window see it: its
// row signals and the calls they make on it. The rows themselves come with
// the settings pages; until then the page is empty and hands the key focus on.
class QVSettingMainPanelItem : public QVPageItem
{
    Q_OBJECT
public:
    QVSettingMainPanelItem(int w, int h, QGraphicsItem *parent = nullptr);

    void setSettingUI(Func_Type type, bool checked);
    bool settingState(Func_Type type) const;
    void setDeviceItemDisableInput(bool disable);
    bool isDeviceItemInputDisabled() const { return m_deviceInputDisabled; }
    void setLanguageItemText(const QString &text);
    void setUpdateItemState(int state);
    void resetItemState();
    void retranslateUi();
    void reLayoutItems();

signals:
    void signalDeviceNameChanged(QString name);
    void signalAllowFoundStatueChanged(bool checked);
    void signalAirPlayStatueChanged(bool checked);
    void signalAllowControlStatueChanged(bool checked);
    void signalBootStatueChanged(bool checked);
    void signalMinStatueChanged(bool checked);
    void signalLanguageStatueChanged(bool checked);
    void signalUpdateChecked(ControlSettingBtn *btn);
    void signalAboutStatueChanged(bool checked);
    void signalExitClicked();

protected:
    void doLeft(QKeyEvent *event) override;
    void doRight(QKeyEvent *event) override;
    void doUp(QKeyEvent *event) override;
    void doDown(QKeyEvent *event) override;
    void doEnter(QKeyEvent *event) override;

private:
    bool m_switches[Func_Min + 1] = {};
    bool m_deviceInputDisabled = true;
    QString m_languageText;
    int m_updateState = 0;
};
