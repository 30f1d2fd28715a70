#pragma once

#include "ui/main/uifunctypes.h"

#include <QImage>
#include <QMainWindow>
#include <QRect>
#include <QSystemTrayIcon>
#include <QVariant>

class ControlMessageBox;
class DeviceInfo;
class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QTimer;
class QVBaseScene;
class QVBaseView;
class QVBottomBar2;
class QVGuideScene;
class QVGuideView;
class QVPictureShareWidget;
class QVSenderTip;
class QVShortCuts;
class QVTitleBar;
class QVViewerScene;
class QVViewerView;
class QVWaitingScene;
class QvUserHelpingScene;

// The program's one main window. It owns every page and bar, shows one page at
// a time (waiting, sender or settings), holds the tray icon and the viewer
// window, and is the only object through which the interface and the
// coordinator meet: the coordinator connects to the signals below and calls
// the public slots.
class QVMainUI : public QMainWindow
{
    Q_OBJECT
public:
    explicit QVMainUI(QWidget *parent = nullptr);
    ~QVMainUI() override;

    // The live window, or null; set at the end of construction.
    static QVMainUI *m_pMainUiThis;

    // The layout pass: lays out the children for a w by h window. It hides
    // QWidget::resize(int, int) and leaves the window's own size alone.
    void resize(int w, int h);

    // The part that receives the navigation keys (page view, waiting view,
    // title bar, bottom bar, guide view or photo widget). For tools and tests.
    QWidget *focusPart() const { return m_pFocusPart; }

signals:
    void funcActivateSiganls(int nFunc, QVariant value);
    void senderFuncActivateSiganls(DeviceInfo *info, int nFunc, QVariant value1, QVariant value2);
    void viewerFuncActivate(int nFunc);
    void exitApp();
    void refreshDeviceList();
    void changeDeviceName(QString name);
    void checkUpdate(bool bFocusUpdate);
    void enterPage(int page);
    void sharePictureSceneScreen(QImage image);
    void miniFuncSiganls();
    void androidBackKeyPress();
    void mainuiBackActivate();
    void mainuiSignalToReturn();
    void mainuiSignanlToExitPhotoList();

public slots:
    // What the coordinator calls.
    int getCurrectPage();
    void onSenderAddDevice(DeviceInfo *pDeviceInfo);
    void onSenderRemoveDevice(DeviceInfo *pDeviceInfo);
    void onSenderDeviceUpdate(DeviceInfo *pDeviceInfo);
    void onViewerSetWdiget(QWidget *widget);
    void onViewerShow(QRect rect);
    void onViewerHide();
    void onViewerSetProperty(int nType, DeviceInfo *info, QVariant param1, QVariant param2);
    void onControlViewRotation(int nRotation);
    void onShowSenderTip(QString str);
    void onShowFullScreen();
    int GetPictureCurrentPage();
    void disconnectedByOther();
    void onNeedUpdate(int bNeed);
    // Whether this device holds the ports it receives on; the waiting page says so.
    void setCanReceive(bool canReceive);
    QImage getSharePictureSceneScreen();

    QVBaseScene *getBaseScenePtr();
    void setSettingUI(int type, bool checked);
    void setPictureCurrentPage(int index);
    void updateUIPos();
    void updateHorizontalUIPos();
    void updateVerticalUIPos();
    void RemoteControl(int key);
    void RemoteControl(QKeyEvent *event);

    // Page switches and settings.
    void onSkipToSender();
    void onSkipToReceive();
    void onFuncActivate(int nFunc, bool bCheck);
    void onFuncBottomActivate(int nFunc);
    void onFuncTitleActivate();
    void onAllowFoundStatueChanged(bool bChecked);
    void onDeviceNameChanged(QString text);
    void onBackWaitingView();
    void onExitApp();

    // Refresh progress.
    void onShowWaitingWindow();
    void onProgressTimeout();
    void onHidewaitingMessage();

    // Viewer controls.
    void onCloseViewer();
    void onViewerRotation(bool isLeft);
    void onViewerSizeChanged(int w, int h);
    void onDisplayRotationChanged(bool rotated);

    // Photo browser.
    void onOnlyShowPhotoView();
    void onShowPhotoViewProjection();
    void slotExitPhotoView();
    void toSharePictuce(QImage image);

    // Tutorial overlay and guide.
    void slotStartHelpPage();
    void slotEndHelpPage();
    void slotCloseHelp();
    void slotStartHelp();
    void slotGuideViewOver();
    void slotSettingPagePrePage();

    // Key focus chain.
    void slotTitleBarNext(QKeyEvent *event);
    void slotTitleBarPre(QKeyEvent *event);
    void slotBaseSceneNext(QKeyEvent *event);
    void slotBaseScenePre(QKeyEvent *event);
    void slotBottomBarNext(QKeyEvent *event);
    void slotBottomBarPre(QKeyEvent *event);
    void slotWaitingSceneNext(QKeyEvent *event);
    void slotWaitingScenePre(QKeyEvent *event);

    // Tray and hot key.
    void onSystemTrayIconClicked(QSystemTrayIcon::ActivationReason reason);
    void onProcessShortCuts(int id);
    void pressKeyShow();
    void pressKeyHide();
    void slotToHide();
    void slotChangeShortCutsStateVar();

    void retranslateUi();

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // A window-manager close hides to the tray (minimises without one); only
    // Exit ends the program.
    void closeEvent(QCloseEvent *event) override;

private:
    void enterFirstPage();
    void showWaitingPage();
    void showSendingPage();
    // Lays out the children for a w by h window; does not resize the window.
    void layoutPass(int w, int h);
    // Hides the window, or minimises it where no tray icon can bring it back.
    void hideToTray();
    bool overlayRunning() const;
    // Hands a key to the new focus part; bounded, as parts pass keys on by signals.
    void passKey(QWidget *part, QKeyEvent *event);
    void setPage(int page, TitleBarType bar, const QString &title);

    QVBaseView *m_pPageView = nullptr;
    QVBaseScene *m_pBaseScene = nullptr;
    QVBaseView *m_pWaitingView = nullptr;
    QVWaitingScene *m_pWaitingScene = nullptr;
    QVTitleBar *m_pTitleBar = nullptr;
    QVBottomBar2 *m_pBottomBar = nullptr;
    QVSenderTip *m_pSenderTip = nullptr;
    ControlMessageBox *m_pProgressBox = nullptr;
    QTimer *m_pProgressTimer = nullptr;
    int m_nProgress = 0;
    QVViewerView *m_pViewerView = nullptr;
    QVViewerScene *m_pViewerScene = nullptr;
    QVPictureShareWidget *m_pPhotoWidget = nullptr;
    QVGuideView *m_pGuideView = nullptr;
    QVGuideScene *m_pGuideScene = nullptr;
    QvUserHelpingScene *m_pHelpScene = nullptr;
    QSystemTrayIcon *m_pTrayIcon = nullptr;
    QMenu *m_pTrayMenu = nullptr;
    QAction *m_pExitAction = nullptr;
    QVShortCuts *m_pShortCuts = nullptr;
    QTimer *m_pKeyStateTimer = nullptr;
    bool m_bHiddenByKey = false;
    QWidget *m_pFocusPart = nullptr;
    int m_nCurrentPage = -1;
    bool m_bSettingFromSending = false;
    bool m_bWindowed = false;
    // Lift of the bottom bar while windowed; every layout pass applies it.
    int m_nBottomBarOffset = 0;
    int m_nKeyHops = 0;
    QLabel *m_pPageVersionLabel = nullptr;
    QLabel *m_pBarVersionLabel = nullptr;
    QImage m_waitingBackground;
};
