#pragma once

#include "ui/main/uifunctypes.h"
#include "ui/toolkit/qvpageitem.h"

#include <QList>

class ControlSettingBtn;
class QVClickBtnItem;
class QVLine;
class QVSettingLabelItem;
class QVSettingRadioItem2;
class SettingFocusFrame;

// The first page of the settings: the device name, the discoverable and
// help-tip switches, the language value, the about entry and Exit. Further
// switch and radio rows are built and kept in step with the settings but not
// shown. The page scene turns the row signals into setting codes.
class QVSettingMainPanelItem : public QVPageItem
{
    Q_OBJECT
public:
    enum UpdateItemState { Update_Latest = 0, Update_Need = 1, Update_NeedChecked = 2 };

    QVSettingMainPanelItem(int w, int h, QGraphicsItem *parent = nullptr);

    void setSettingUI(Func_Type type, bool checked);
    // The checked state of the switch row of a code 0 to 4; false for others.
    bool settingState(Func_Type type) const;
    void setAllowFoundItemChecked(bool checked);
    void setDeviceItemDisableInput(bool disable);
    bool isDeviceItemInputDisabled() const;
    void setLanguageItemText(const QString &text);
    void setUpdateItemState(int state);
    void resetItemState();
    void retranslateUi();
    void reLayoutItems();

    ControlSettingBtn *deviceItem() const { return m_pDeviceItem; }
    ControlSettingBtn *allowFoundItem() const { return m_pAllowFoundItem; }
    ControlSettingBtn *helpInfoShowedItem() const { return m_pHelpInfoShowedItem; }
    ControlSettingBtn *languageItem() const { return m_pLanguageItem; }
    ControlSettingBtn *updateItem() const { return m_pUpdateItem; }
    ControlSettingBtn *aboutItem() const { return m_pAboutItem; }
    QVClickBtnItem *exitItem() const { return m_pExitItem; }
    QVSettingRadioItem2 *beSenderItem() const { return m_pBeSenderItem; }
    QVSettingRadioItem2 *beReceiverItem() const { return m_pBeReceiverItem; }
    QVSettingRadioItem2 *priorityMirrorItem() const { return m_pPriorityMirrorItem; }
    QVSettingRadioItem2 *priorityPhotoItem() const { return m_pPriorityPhotoItem; }
    const QList<QGraphicsItem *> &focusItems() const { return m_focusItems; }
    QGraphicsItem *focusItem() const;
    const QList<QVLine *> &lines() const { return m_pLines; }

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
    void signalQuestionAndAnswer(bool checked);

protected:
    void doLeft(QKeyEvent *event) override;
    void doRight(QKeyEvent *event) override;
    void doUp(QKeyEvent *event) override;
    void doDown(QKeyEvent *event) override;
    void doEnter(QKeyEvent *event) override;

private slots:
    void slotBeSenderItemClicked(bool ok);
    void slotBeReceiverItemClicked(bool ok);
    void slotPriorityMirrorItemClicked(bool ok);
    void slotPriorityPhotoItemClicked(bool ok);
    void slotHelpInfoShowedItemClicked(bool ok);
    void slotDeviceNameEdited(const QString &text);

private:
    ControlSettingBtn *switchRow(Func_Type type) const;
    void focusEntry(int index, bool down);
    void applyTitles();

    ControlSettingBtn *m_pDeviceItem = nullptr;
    ControlSettingBtn *m_pAllowFoundItem = nullptr;
    ControlSettingBtn *m_pAirPlayItem = nullptr;
    ControlSettingBtn *m_pAllowControlItem = nullptr;
    ControlSettingBtn *m_pBootItem = nullptr;
    ControlSettingBtn *m_pMinItem = nullptr;
    ControlSettingBtn *m_pLanguageItem = nullptr;
    ControlSettingBtn *m_pUpdateItem = nullptr;
    ControlSettingBtn *m_pAboutItem = nullptr;
    ControlSettingBtn *m_pHelpInfoShowedItem = nullptr;
    QVClickBtnItem *m_pExitItem = nullptr;
    QVSettingRadioItem2 *m_pBeSenderItem = nullptr;
    QVSettingRadioItem2 *m_pBeReceiverItem = nullptr;
    QVSettingRadioItem2 *m_pPriorityMirrorItem = nullptr;
    QVSettingRadioItem2 *m_pPriorityPhotoItem = nullptr;
    QList<QVSettingLabelItem *> m_pLabelItems;
    QList<QVLine *> m_pLines;
    QList<QGraphicsItem *> m_focusItems;
    SettingFocusFrame *m_pFocusFrame = nullptr;
    // The name last sent on; an edit that ends with it (or with nothing) is
    // not a change.
    QString m_deviceName;
};
