#pragma once

#include "ui/main/uifunctypes.h"

#include <QGraphicsScene>
#include <QPoint>
#include <QVariant>
#include <functional>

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

private:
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
    OnlineProbe m_onlineProbe;
    QNetworkConfigurationManager *m_pNetworkManager = nullptr;
};
