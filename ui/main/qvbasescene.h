#pragma once

#include "ui/main/uifunctypes.h"

#include <QGraphicsScene>
#include <QVariant>

class DeviceInfo;
class QKeyEvent;

// Scene of the sender page and the settings pages.
//
// Stand-in: it holds no page yet and draws nothing. It offers the interface
// the main window uses; a page without controls passes the key focus straight
// on, and Back leaves the settings at once.
class QVBaseScene : public QGraphicsScene
{
    Q_OBJECT
public:
    QVBaseScene(int w, int h);

    void addSenderItem(DeviceInfo *pDevice);
    void removeSenderItem(DeviceInfo *pDevice);
    void updateSenderItem(DeviceInfo *pDevice);
    void stopAllProjection();
    void resize(int w, int h);
    void retranslateUi();
    void needUpdate(int state);
    void showSettingView();
    void showSenderView();
    void setSettingUI(Func_Type type, bool checked);

public slots:
    void myKeyReleaseEvent(QKeyEvent *event);
    void onUpdateActivate();
    void onBackActivate();

signals:
    void activateFunc(int nFunc, bool bCheck);
    void changeLanguage(int type);
    void changeTitle(QString title);
    void backWaitingView();
    void signalBackToSettingPagePrePage();
    void senderFuncActivate(DeviceInfo *info, int nFunc, QVariant value1, QVariant value2);
    void changedDeviceName(QString name);
    void signalToShowPhotoViewProjection();
    void signalToReflushIp();
    void signalToHide();
    void signalStartHelp();
    void signalEndHelp();
    void signalPreWidgetFocus(QKeyEvent *event);
    void signalNextWidgetFocus(QKeyEvent *event);
};
