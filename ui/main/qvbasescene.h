#pragma once

#include "ui/main/uifunctypes.h"

#include <QGraphicsScene>
#include <QPoint>
#include <QPointer>
#include <QVariant>
#include <functional>

class ControlSettingBtn;
class DeviceInfo;
class QKeyEvent;
class QNetworkConfigurationManager;
class QPropertyAnimation;
class QTimer;
class QVNoReceiverPanelItem;
class QVNotOnLinePanelItem;
class QVPageItem;
class QVSenderPanelItem;
class QVSettingAboutPanelItem;
class QVSettingHelp;
class QVSettingLanguagePanelItem;
class QVSettingMainPanelItem;
class QVSettingQuestionAndAnswer;

// The scene of the sender page and the settings pages. It holds every page at
// the scene's size, decides which one shows (sender panel, no-receiver or
// offline panel, settings), scrolls tall pages, clicks settings rows and
// buttons, routes the navigation keys and relays the pages' signals.
class QVBaseScene : public QGraphicsScene
{
    Q_OBJECT
public:
    // Answers "is the network online?". The default asks the system's network
    // configuration, through one manager kept for the life of the scene.
    using OnlineProbe = std::function<bool()>;

    QVBaseScene(int w, int h);
    ~QVBaseScene() override;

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
    // For callers holding a plain code (the main window's hot-key path).
    void setSettingUI(int type, bool checked);

    // Replaces the online check; an empty probe restores the default.
    void setOnlineProbe(OnlineProbe probe);

    QVSenderPanelItem *senderPanel() const { return m_pSenderPanel; }
    QVSettingMainPanelItem *settingMainPanel() const { return m_pSettingMainPanel; }
    QVSettingLanguagePanelItem *settingLanguagePanel() const { return m_pSettingLanguagePanel; }
    QVSettingAboutPanelItem *settingAboutPanel() const { return m_pSettingAboutPanel; }
    QVSettingQuestionAndAnswer *questionAndAnswerPanel() const { return m_pQuestionAndAnswerPanel; }
    QVSettingHelp *helpPanel() const { return m_pHelpPanel; }
    QVNotOnLinePanelItem *notOnLinePanel() const { return m_pNotOnLinePanel; }
    QVNoReceiverPanelItem *noReceiverPanel() const { return m_pNoReceiverPanel; }
    QVPageItem *currentPage() const { return m_pCurrentPage; }
    QPropertyAnimation *settleAnimation() const { return m_pPosAnimation; }
    // The two animations of the settings move under way (empty when none is).
    QList<QPropertyAnimation *> moveAnimations() const;
    bool isMoving() const;

public slots:
    void myKeyReleaseEvent(QKeyEvent *event);
    void onUpdateActivate();
    void onBackActivate();

    // The rows of the main settings page and the language page.
    void onAllowFoundItemStatueChanged(bool bChecked);
    void onAirplayItemStatueChanged(bool bChecked);
    void onAllowControlItemStatueChanged(bool bChecked);
    void onBootItemStatueChanged(bool bChecked);
    void onMinItemStatueChanged(bool bChecked);
    void onLanguageItemStatueChanged(bool bChecked);
    void onUpdateItemStatueChanged(bool bChecked);
    void onUpdateItemChanged(ControlSettingBtn *btn);
    void onAboutItemStatueChanged(bool bChecked);
    void onExitItemStatueChanged(bool bChecked);
    void onExitItemClicked();
    void onLanguageItemChanged(QString str, int index);
    // The Q&A and help pages' own ends.
    void onSkipToHelp();
    void onSkipToHelpEnd();

signals:
    void activateFunc(int nFunc, bool bCheck);
    void changeLanguage(int type);
    void changeTitle(QString title);
    void backWaitingView();
    void signalBackToSettingPagePrePage();
    void senderFuncActivate(DeviceInfo *info, int func, QVariant value1, QVariant value2);
    void changedDeviceName(QString name);
    void signalToShowPhotoViewProjection();
    void signalToReflushIp();
    void signalToHide();
    void signalStartHelp();
    void signalEndHelp();
    void signalPreWidgetFocus(QKeyEvent *event);
    void signalNextWidgetFocus(QKeyEvent *event);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;

private slots:
    void checkCurState();
    void checkCurReceiverNum();
    void checkVisableHideOther();
    void slotOpenHelp();
    void slotOpenQuestionAndAnswer();

private:
    enum MoveDirection { MoveForward, MoveBack };
    // Slides `from` out and `to` in; the pages end at x = -W or W and 0.
    void movePage(QVPageItem *from, QVPageItem *to, MoveDirection direction);
    // Puts a move under way at its end at once.
    void finishMove();
    void hideSettingPages();
    void showNotOnlineView();
    void showNoReceiverView();
    void settlePage(QVPageItem *page);
    void clickItem(QGraphicsItem *item, const QPointF &scenePos);
    void applyStatusTexts();
    bool isOnline();
    static bool isOnScreen(const QGraphicsItem *page);

    QVSenderPanelItem *m_pSenderPanel = nullptr;
    QVSettingMainPanelItem *m_pSettingMainPanel = nullptr;
    QVSettingLanguagePanelItem *m_pSettingLanguagePanel = nullptr;
    QVSettingAboutPanelItem *m_pSettingAboutPanel = nullptr;
    QVSettingQuestionAndAnswer *m_pQuestionAndAnswerPanel = nullptr;
    QVSettingHelp *m_pHelpPanel = nullptr;
    QVNotOnLinePanelItem *m_pNotOnLinePanel = nullptr;
    QVNoReceiverPanelItem *m_pNoReceiverPanel = nullptr;
    QTimer *m_pStateTimer = nullptr;
    QTimer *m_pReceiverNumTimer = nullptr;
    bool m_bDragEnabled = false;
    QPropertyAnimation *m_pPosAnimation = nullptr;
    QVPageItem *m_pCurrentPage = nullptr;
    bool m_bMoved = false;
    QPoint m_pressPoint;
    // The settings move under way; the animations have no parent and delete
    // themselves when they finish.
    QPointer<QPropertyAnimation> m_pMoveOut;
    QPointer<QPropertyAnimation> m_pMoveIn;
    OnlineProbe m_onlineProbe;
    QNetworkConfigurationManager *m_pNetworkManager = nullptr;
};
