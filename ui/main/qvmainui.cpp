/*
 * Builds the main window out of stacked parts and switches between them: title bar, page view,
 * waiting view, bottom bar, several overlays and a separate viewer window. A page change shows or
 * hides views, sets the title bar, emits enterPage and stores m_nCurrentPage. m_pFocusPart names
 * the part that gets the remote-control keys; a part that is done with a key signals it back, and
 * passKey() sends it to the neighbour. Whether the waiting view is hidden tells the sending side
 * from the receiving side throughout. layoutPass() refits the parts to a new size, while settings,
 * viewer commands and exit requests go out as signals.
 */
#include "ui/main/qvmainui.h"

#include "core/appglobaldata.h"
#include "core/qvoemconfig.h"
#include "stats/cybehaviorlib.h"
#include "ui/main/qvbasescene.h"
#include "ui/main/qvbaseview.h"
#include "ui/main/qvbottombar2.h"
#include "ui/main/qvsendertip.h"
#include "ui/main/qvtitlebar.h"
#include "ui/main/qvviewerscene.h"
#include "ui/main/qvviewertitleitem.h"
#include "ui/main/qvviewerview.h"
#include "ui/main/qvwaitingscene.h"
#include "ui/main/traysupport.h"
#include "ui/pages/qvguidescene.h"
#include "ui/pages/qvguideview.h"
#include "ui/pages/qvpicturesharewidget.h"
#include "ui/pages/qvuserhelpingscene.h"
#include "ui/toolkit/controlmessagebox.h"
#include "ui/toolkit/qvshortcuts.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

// Set near the end of the constructor, when all parts but the tutorial overlay exist, and cleared
// first in the destructor.
QVMainUI *QVMainUI::m_pMainUiThis = nullptr;

namespace {

// A key handed on through the focus chain can come back; more hops than the
// chain has parts would be a loop.
constexpr int maxKeyHops = 4;

QString skinPath(const QString &name)
{
    return QVUIDataManager::getAppPath() + QStringLiteral("/skin/") + name;
}

// A picture with an alpha channel may still be opaque in every pixel.
bool hasNoSeeThroughPixel(const QImage &picture)
{
    // A picture that failed to load counts as see-through, so the view is not declared opaque
    // without a background to fill it.
    if (picture.isNull())
        return false;
    if (!picture.hasAlphaChannel())
        return true;
    // One 32-bit format for every source, so that a scan line can be read as an array of QRgb. The
    // loop stops at the first pixel with an alpha below 255.
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

} // namespace

// New child widgets stack above their older siblings, so the order of creation is also the order
// of depth: page view, waiting view, title bar, bottom bar, then the overlays. The connections
// follow the same order, as each needs both of its ends to exist.
QVMainUI::QVMainUI(QWidget *parent)
    : QMainWindow(parent)
{
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    const int T = ui->titleBarHeight;

    // Closing a window must not end the program: the main window hides to the
    // tray and the viewer window asks to end its projection.
    qApp->setQuitOnLastWindowClosed(false);

    m_nCurrentPage = -1;
    // This resizes at once, so width() and height() below already give the screen's size. Lowering
    // the minimum afterwards lets the window shrink down to 800 by 600, while the maximum stays at
    // the screen's size.
    setFixedSize(ui->screenWidth, ui->screenHeight);
    setMinimumSize(800, 600);
    const int W = width();
    const int H = height();

    // Tray icon with its one-item menu.
    m_pTrayIcon = new QSystemTrayIcon(this);
    m_pTrayIcon->setIcon(QIcon(skinPath(QStringLiteral("quorvel_tray_mac.png"))));
    m_pTrayIcon->setToolTip(QVOEMConfig::GetInstance()->m_AppName);
    if (traysupport::available())
        m_pTrayIcon->setVisible(true);
    m_pTrayMenu = new QMenu(this);
    m_pExitAction = m_pTrayMenu->addAction(tr("Exit"));
    connect(m_pExitAction, &QAction::triggered, this, [this](bool) { onExitApp(); });
    m_pTrayIcon->setContextMenu(m_pTrayMenu);
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this, &QVMainUI::onSystemTrayIconClicked);

    m_waitingBackground = QImage(skinPath(QStringLiteral("waiting/0.png")));

    // Page view below the title bar.
    m_pPageView = new QVBaseView(W, H - T, this);
    m_pPageView->setObjectName(QStringLiteral("pageView"));
    // One pixel row of the view lies under the title bar, which is created later and so covers it.
    m_pPageView->move(0, T - 1);

    m_pPageVersionLabel = new QLabel(ui->versionText, m_pPageView);
    m_pPageVersionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pPageVersionLabel->setFixedSize(200, 50);
    m_pPageVersionLabel->setStyleSheet(QStringLiteral("background: transparent;border:0px;color:gray"));
    m_pPageVersionLabel->setFont(ui->smallFont);
    // The label is 200 wide, so starting 220 from the right leaves a margin of 20: in a view 1920
    // wide it runs from 1700 to 1900.
    m_pPageVersionLabel->move(m_pPageView->width() - 220, m_pPageView->height() - 50);

    // No parent is passed and a view does not own its scene, so the destructor deletes this one by
    // hand. The same holds for the waiting and viewer scenes.
    m_pBaseScene = new QVBaseScene(m_pPageView->width() - 2, m_pPageView->height() - 2);
    m_pBaseScene->setBackgroundBrush(Qt::white);
    connect(m_pBaseScene, &QVBaseScene::changedDeviceName, this, &QVMainUI::onDeviceNameChanged);
    connect(m_pBaseScene, &QVBaseScene::activateFunc, this, &QVMainUI::onFuncActivate);
    connect(m_pBaseScene, &QVBaseScene::senderFuncActivate, this, &QVMainUI::senderFuncActivateSiganls);
    connect(m_pBaseScene, &QVBaseScene::signalToShowPhotoViewProjection, this, &QVMainUI::onShowPhotoViewProjection);
    connect(m_pBaseScene, &QVBaseScene::signalToHide, this, &QVMainUI::slotToHide);
    connect(m_pBaseScene, &QVBaseScene::signalBackToSettingPagePrePage, this, &QVMainUI::slotSettingPagePrePage);
    connect(m_pBaseScene, &QVBaseScene::signalStartHelp, this, &QVMainUI::slotStartHelpPage);
    connect(m_pBaseScene, &QVBaseScene::signalEndHelp, this, &QVMainUI::slotEndHelpPage);
    connect(m_pBaseScene, &QVBaseScene::backWaitingView, this, &QVMainUI::onBackWaitingView);
    m_pPageView->setScene(m_pBaseScene);
    m_pPageView->show();

    // Waiting view over the whole window, above the page view.
    m_pWaitingView = new QVBaseView(W, H, this);
    m_pWaitingView->setObjectName(QStringLiteral("waitingView"));
    m_pWaitingView->move(0, 0);
    setMouseTracking(true);
    m_pWaitingView->setMouseTracking(true);

    m_pWaitingScene = new QVWaitingScene(m_pWaitingView->width() - 2, m_pWaitingView->height() - 2);
    connect(m_pWaitingScene, &QVWaitingScene::allowFoundStatuechanged, this, &QVMainUI::onAllowFoundStatueChanged);
    connect(m_pWaitingScene, &QVWaitingScene::clickedFunc, this, &QVMainUI::onFuncBottomActivate);
    connect(m_pBaseScene, &QVBaseScene::signalToReflushIp, m_pWaitingScene, &QVWaitingScene::slotReflushIp);
    if (!m_waitingBackground.isNull()) {
        // An image brush repeats like a tile, so the picture is stretched to the exact size of the
        // scene; a smaller one would show several times.
        m_pWaitingScene->setBackgroundBrush(m_waitingBackground.scaled(
            m_pWaitingScene->sceneRect().size().toSize(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    m_pWaitingView->setScene(m_pWaitingScene);
    // The background picture fills the whole view. When no pixel of it lets
    // anything show through, the view says so: each step of the ball then
    // repaints the view alone, not the window and the page view beneath it.
    if (hasNoSeeThroughPixel(m_waitingBackground)) {
        // The style sheet's polish would clear the view's attribute again.
        m_pWaitingView->ensurePolished();
        m_pWaitingView->setAttribute(Qt::WA_OpaquePaintEvent);
        // The view draws into its viewport, a widget of its own, so both need the attribute.
        m_pWaitingView->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Hidden, under the viewer or with the window in the tray, the page does
    // not animate: its frame ticks would cost a receiver CPU for nothing.
    connect(m_pWaitingView, &QVBaseView::signalShow, m_pWaitingScene, &QVWaitingScene::startAnimation);
    connect(m_pWaitingView, &QVBaseView::signalHide, m_pWaitingScene, &QVWaitingScene::stopAnimation);
    // The view is not on screen yet, so the scene starts out still; signalShow sets it going.
    m_pWaitingScene->stopAnimation();
    m_pWaitingView->setVisible(AppGlobalData::d()->getFoundout());

    // Title bar.
    m_pTitleBar = new QVTitleBar(W, T, this);
    m_pTitleBar->setObjectName(QStringLiteral("titleBar"));
    m_pTitleBar->move(0, 0);
    connect(m_pBaseScene, &QVBaseScene::changeTitle, m_pTitleBar, &QVTitleBar::setTitleText);
    connect(m_pTitleBar, &QVTitleBar::backActivate, m_pBaseScene, &QVBaseScene::onBackActivate);
    connect(m_pTitleBar, &QVTitleBar::updateActivate, m_pBaseScene, &QVBaseScene::onUpdateActivate);
    // Slots run in the order of connection, so the scene handles the update request first and the
    // progress box opens after it.
    connect(m_pTitleBar, &QVTitleBar::updateActivate, this, &QVMainUI::onShowWaitingWindow);
    connect(m_pTitleBar, &QVTitleBar::openPhotoViewAction, this, &QVMainUI::onOnlyShowPhotoView);
    connect(m_pTitleBar, &QVTitleBar::onFunction, this, &QVMainUI::onFuncBottomActivate);
    connect(m_pTitleBar, &QVTitleBar::isTitleBtnClicked, this, &QVMainUI::onFuncTitleActivate);
    // Signal to signal: a back request made on the window goes out as the title bar's own and
    // reaches the base scene through the connection above.
    connect(this, &QVMainUI::mainuiBackActivate, m_pTitleBar, &QVTitleBar::backActivate);
    m_pTitleBar->setTitleTextFont(ui->titleFont, ui->titleTextColor);
    m_pTitleBar->setBarType(TitleBar_Waiting);
    m_pTitleBar->setTitleText(tr("Waiting"));
    m_pTitleBar->show();

    // Bottom bar.
    m_pBottomBar = new QVBottomBar2(ui->bottomBarWidth, int(T * 0.7), this);
    m_pBottomBar->setObjectName(QStringLiteral("bottomBar"));
    connect(m_pBottomBar, &QVBottomBar2::clickedFunc, this, &QVMainUI::onFuncBottomActivate);
    m_pBottomBar->setFuncImage({ skinPath(QStringLiteral("p1.png")), skinPath(QStringLiteral("p2.png")),
                                 skinPath(QStringLiteral("p3.png")) });
    m_pBottomBar->setFixedWidth(W);
    m_pBottomBar->move(0, H - m_pBottomBar->height());
    m_pBottomBar->show();

    m_pBarVersionLabel = new QLabel(ui->versionText, m_pBottomBar);
    m_pBarVersionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pBarVersionLabel->setFixedSize(200, 50);
    m_pBarVersionLabel->setStyleSheet(
        QStringLiteral("background: transparent;border:0px;color:rgb(200, 200, 200)"));
    m_pBarVersionLabel->setFont(ui->smallFont);
    // Narrowed from 200 to the width of the text, so that placing the label by its width, here and
    // in layoutPass(), leaves 20 px to the right of the text.
    m_pBarVersionLabel->setFixedWidth(QFontMetrics(ui->smallFont).horizontalAdvance(ui->versionText));
    m_pBarVersionLabel->move(m_pBottomBar->width() - m_pBarVersionLabel->width() - 20,
                             m_pBottomBar->height() - 50);

    // Refresh progress.
    m_pProgressBox = new ControlMessageBox(ui->messageBoxWidth, ui->messageBoxHeight, this);
    m_pProgressBox->setObjectName(QStringLiteral("progressBox"));
    m_pProgressBox->setTextFont(ui->normalFont);
    m_pProgressBox->setTitleText(tr("Please Waiting..."));
    m_pProgressBox->setContextText(tr("Please Wait!"));
    m_pProgressBox->hide();

    // Viewer window: a top-level window of its own.
    m_pViewerView = new QVViewerView(W, H, nullptr);
    m_pViewerView->setObjectName(QStringLiteral("viewerView"));
    m_pViewerScene = new QVViewerScene(W - 1, H - 1);
    connect(m_pViewerScene, &QVViewerScene::closeViewer, this, &QVMainUI::onCloseViewer);
    connect(m_pViewerScene, &QVViewerScene::rotationViewer, this, &QVMainUI::onViewerRotation);
    connect(m_pViewerView, &QVViewerView::startTimer, m_pViewerScene, &QVViewerScene::onTimerStart);
    m_pViewerView->setScene(m_pViewerScene);
    m_pViewerView->hide();

    // Sender tip.
    m_pSenderTip = new QVSenderTip(ui->screenWidth, ui->senderTipHeight, this);
    m_pSenderTip->setObjectName(QStringLiteral("senderTip"));
    QFont tipFont;
    // A pixel size must be above zero: a tip height of 3 would give int(0.9) = 0, which is raised
    // to 1.
    tipFont.setPixelSize(qMax(1, int(ui->senderTipHeight * 0.3)));
    m_pSenderTip->setTextFont(tipFont);
    m_pSenderTip->hide();

    // Photo browser.
    m_pPhotoWidget = new QVPictureShareWidget(this);
    m_pPhotoWidget->setObjectName(QStringLiteral("photoWidget"));
    connect(m_pPhotoWidget, &QVPictureShareWidget::signalToExitPhotoMode, this, &QVMainUI::slotExitPhotoView);
    connect(m_pPhotoWidget, &QVPictureShareWidget::signalToEmitScreenShot, this, &QVMainUI::sharePictureSceneScreen);
    connect(this, &QVMainUI::mainuiSignalToReturn, m_pPhotoWidget, &QVPictureShareWidget::signalToReturn);
    connect(this, &QVMainUI::mainuiSignanlToExitPhotoList, m_pPhotoWidget,
            &QVPictureShareWidget::slotToExitPictureShareMode);
    m_pPhotoWidget->hide();

    // Guide.
    m_pGuideView = new QVGuideView(W, H, this);
    m_pGuideView->setObjectName(QStringLiteral("guideView"));
    m_pGuideScene = new QVGuideScene(this);
    m_pGuideScene->setSceneRect(0, 0, W, H);
    m_pGuideScene->resizeChildren();
    m_pGuideView->setScene(m_pGuideScene);
    m_pGuideView->show();
    m_pGuideView->setFocus(Qt::OtherFocusReason);
    m_pGuideView->hide();
    connect(m_pGuideScene, &QVGuideScene::guideOver, this, &QVMainUI::slotGuideViewOver);

    m_pTitleBar->show();
    m_pBottomBar->show();
    // The first page is set up beneath the guide, which is then raised over it. enterPage goes out
    // here before the creator of the window can connect to it; getCurrectPage() gives the page
    // afterwards.
    enterFirstPage();
    m_pGuideView->show();
    m_pGuideView->raise();

    m_pProgressTimer = new QTimer(this);
    m_pProgressTimer->setInterval(40);
    connect(m_pProgressTimer, &QTimer::timeout, this, &QVMainUI::onProgressTimeout);

    // Focus chain.
    connect(m_pTitleBar, &QVTitleBar::signalNextWidgetFocus, this, &QVMainUI::slotTitleBarNext);
    connect(m_pTitleBar, &QVTitleBar::signalPreWidgetFocus, this, &QVMainUI::slotTitleBarPre);
    connect(m_pBaseScene, &QVBaseScene::signalNextWidgetFocus, this, &QVMainUI::slotBaseSceneNext);
    connect(m_pBaseScene, &QVBaseScene::signalPreWidgetFocus, this, &QVMainUI::slotBaseScenePre);
    connect(m_pBottomBar, &QVBottomBar2::signalNextWidgetFocus, this, &QVMainUI::slotBottomBarNext);
    connect(m_pBottomBar, &QVBottomBar2::signalPreWidgetFocus, this, &QVMainUI::slotBottomBarPre);
    connect(m_pWaitingScene, &QVWaitingScene::signalNextWidgetFocus, this, &QVMainUI::slotWaitingSceneNext);
    connect(m_pWaitingScene, &QVWaitingScene::signalPreWidgetFocus, this, &QVMainUI::slotWaitingScenePre);

    // winId() brings the native window into being now, since the shortcut object needs its handle.
    m_pShortCuts = new QVShortCuts(winId());
    m_pShortCuts->setParent(this);
    connect(m_pShortCuts, &QVShortCuts::signaleKeysPressed, this, &QVMainUI::onProcessShortCuts);
    qApp->installNativeEventFilter(m_pShortCuts);

    m_pKeyStateTimer = new QTimer(this);
    m_pKeyStateTimer->setSingleShot(true);
    connect(m_pKeyStateTimer, &QTimer::timeout, this, &QVMainUI::slotChangeShortCutsStateVar);

    m_pMainUiThis = this;

    // Tutorial overlay.
    m_pHelpScene = new QvUserHelpingScene(this);
    m_pHelpScene->setObjectName(QStringLiteral("helpScene"));
    m_pHelpScene->resizeUi(W, H);
    m_pHelpScene->retranslateUi();
    connect(m_pHelpScene, &QvUserHelpingScene::startPrevious, this, &QVMainUI::slotStartHelp);
    connect(m_pHelpScene, &QvUserHelpingScene::isEndHelp, m_pBaseScene, &QVBaseScene::onBackActivate);
    m_pHelpScene->hide();

    // Runs once the parts exist, because layoutPass() silently skips those that are still null.
    layoutPass(ui->screenWidth, ui->screenHeight);
    // Comes last, since the change of window state is handled in event(), which moves and shows
    // the bottom bar.
    showFullScreen();
}

// Child widgets are deleted by Qt only after this body, so what they still use, and what has no
// parent, is taken apart here in a fixed order.
QVMainUI::~QVMainUI()
{
    m_pMainUiThis = nullptr;
    if (m_pBaseScene) {
        // Every receiver still projected to is told to stop.
        m_pBaseScene->stopAllProjection();
        delete m_pBaseScene;
        m_pBaseScene = nullptr;
    }
    // A child may be deleted by hand: it takes itself off its parent's list, so Qt does not delete
    // it a second time.
    delete m_pSenderTip;
    m_pSenderTip = nullptr;
    QVUIDataManager::GetInstance()->saveConfigValue();

    // The shortcut object is a child and outlives this body, so it stops receiving native events
    // before the rest goes.
    if (m_pShortCuts)
        qApp->removeNativeEventFilter(m_pShortCuts);

    // The viewer widget belongs to the coordinator, which frees it (and its
    // worker) itself: hand it back before the scene's proxy would delete it.
    if (m_pViewerScene)
        m_pViewerScene->releaseWidget();
    delete m_pViewerView;
    m_pViewerView = nullptr;
    delete m_pViewerScene;
    m_pViewerScene = nullptr;

    // The waiting view lives on until Qt deletes the children, so it lets go of the scene before
    // the scene is deleted.
    if (m_pWaitingView)
        m_pWaitingView->setScene(nullptr);
    delete m_pWaitingScene;
    m_pWaitingScene = nullptr;
}

// enterPage is emitted before the number is stored, so a directly connected slot that asks
// getCurrectPage() still gets the page being left. The other page changes in this class keep the
// same order.
void QVMainUI::setPage(int page, TitleBarType bar, const QString &title)
{
    m_pTitleBar->setBarType(bar);
    m_pTitleBar->setTitleText(title);
    emit enterPage(page);
    m_nCurrentPage = page;
}

void QVMainUI::enterFirstPage()
{
    // The sending page comes first only when the device is not to be found and is set up as a
    // sender; the other three combinations start on the waiting page.
    if (AppGlobalData::d()->getFoundout() || !QVUIDataManager::GetInstance()->beSender) {
        m_pWaitingView->show();
        m_pPageView->hide();
        setPage(Page_Waiting, TitleBar_Waiting, tr("Waiting"));
        m_pFocusPart = m_pWaitingView;
    } else {
        m_pPageView->show();
        m_pWaitingView->hide();
        setPage(Page_Sending, TitleBar_Sending, tr("Sending"));
        m_pFocusPart = m_pPageView;
    }
}

void QVMainUI::slotGuideViewOver()
{
    m_pGuideView->hide();
    m_pPageView->show();
    // Keys go to the page the user sees; on the waiting page the waiting view
    // covers the page view.
    m_pFocusPart = m_pWaitingView->isHidden() ? static_cast<QWidget *>(m_pPageView) : m_pWaitingView;
}

int QVMainUI::getCurrectPage()
{
    return m_nCurrentPage;
}

void QVMainUI::onSenderAddDevice(DeviceInfo *pDeviceInfo)
{
    if (m_pBaseScene) {
        m_pBaseScene->addSenderItem(pDeviceInfo);
        m_pBaseScene->update();
    }
    update();
}

void QVMainUI::onSenderRemoveDevice(DeviceInfo *pDeviceInfo)
{
    if (m_pBaseScene) {
        m_pBaseScene->removeSenderItem(pDeviceInfo);
        m_pBaseScene->update();
    }
    update();
}

void QVMainUI::onSenderDeviceUpdate(DeviceInfo *pDeviceInfo)
{
    if (m_pBaseScene) {
        m_pBaseScene->updateSenderItem(pDeviceInfo);
        m_pBaseScene->update();
    }
    update();
}

void QVMainUI::onViewerSetWdiget(QWidget *widget)
{
    if (m_pViewerScene)
        m_pViewerScene->setWidget(widget);
}

void QVMainUI::onViewerShow(QRect rect)
{
    if (!m_pViewerView || !m_pViewerScene)
        return;
    // The viewer takes the chosen screen's size, which need not be the main
    // window's (another screen, a windowed main window).
    m_pViewerView->setFixedSize(rect.size());
    m_pViewerScene->resizeScene(rect.width(), rect.height());
    m_pViewerScene->title()->setTitleText(QObject::tr("Displayed"));
    // The screen is chosen before the geometry: some compositors place a new
    // window only by its screen.
    m_pViewerView->winId();
    if (QWindow *window = m_pViewerView->windowHandle()) {
        // screenAt() gives null when the centre lies on no screen; the window then keeps the
        // screen it has.
        if (QScreen *screen = QGuiApplication::screenAt(rect.center()))
            window->setScreen(screen);
    }
    // Comes after setFixedSize(), because a geometry is clamped to the widget's size limits: with
    // the old fixed size still in force, only the position would be taken.
    m_pViewerView->setGeometry(rect);
    m_pViewerView->showFullScreen();
    // The viewer replaces the main window on screen; onViewerHide() brings it back.
    hide();
    m_pViewerScene->setRotation(-1);
    // Keys reach the viewer widget through its proxy.
    if (QGraphicsProxyWidget *proxy = m_pViewerScene->proxy()) {
        if (proxy->widget()) {
            m_pViewerView->activateWindow();
            m_pViewerScene->setFocusItem(proxy, Qt::OtherFocusReason);
        }
    }
    QVUIDataManager::GetInstance()->beProjectionStartTime = QDateTime::currentSecsSinceEpoch();
}

// Closing the viewer normally returns to the main window. While m_bHiddenByKey is set the window
// stays hidden, since pressKeyHide() asks for this very close and the user wants nothing on
// screen.
void QVMainUI::onViewerHide()
{
    if (m_pViewerView)
        m_pViewerView->hide();
    if (!m_bHiddenByKey)
        show();
}

// Only type 0 is acted on, and the two variants are not read.
void QVMainUI::onViewerSetProperty(int nType, DeviceInfo *info, QVariant, QVariant)
{
    if (nType == 0 && m_pViewerScene)
        m_pViewerScene->setSenderInfo(info);
}

void QVMainUI::onControlViewRotation(int nRotation)
{
    if (m_pViewerScene)
        m_pViewerScene->setRotation(nRotation);
}

void QVMainUI::onShowSenderTip(QString str)
{
    if (m_pSenderTip)
        m_pSenderTip->showSenderTip(tr("Has been projected to ") + str);
}

void QVMainUI::onShowFullScreen()
{
    show();
}

// The album counts as open while it is the part that gets the keys, not merely while it exists;
// otherwise the answer is -1.
int QVMainUI::GetPictureCurrentPage()
{
    if (m_pPhotoWidget && m_pFocusPart == m_pPhotoWidget)
        return m_pPhotoWidget->GetPictureCurrentPageIndex();
    return -1;
}

void QVMainUI::disconnectedByOther()
{
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->endProjectionTiming();
    ui->endBeProjectionTiming();
}

void QVMainUI::onNeedUpdate(int bNeed)
{
    if (m_pBaseScene)
        m_pBaseScene->needUpdate(bNeed);
}

QImage QVMainUI::getSharePictureSceneScreen()
{
    return m_pPhotoWidget ? m_pPhotoWidget->getViewImage() : QImage();
}

QVBaseScene *QVMainUI::getBaseScenePtr()
{
    return m_pBaseScene;
}

// Only sets the control on the setting page. Where this class also wants the value stored and
// announced, it calls onFuncActivate() as well.
void QVMainUI::setSettingUI(int type, bool checked)
{
    if (m_pBaseScene)
        m_pBaseScene->setSettingUI(Func_Type(type), checked);
}

void QVMainUI::setPictureCurrentPage(int) {}
void QVMainUI::updateUIPos() {}
void QVMainUI::updateHorizontalUIPos() {}
void QVMainUI::updateVerticalUIPos() {}
void QVMainUI::RemoteControl(int) {}

// Routes by m_pFocusPart, not by Qt's keyboard focus, and calls the part's handler directly. The
// call may come back within itself, when the part signals the key onward and passKey() calls this
// method again.
void QVMainUI::RemoteControl(QKeyEvent *event)
{
    if (!m_pFocusPart)
        return;
    if (m_pFocusPart == m_pGuideView)
        m_pGuideScene->myKeyReleaseEvent(event);
    else if (m_pFocusPart == m_pPageView)
        m_pBaseScene->myKeyReleaseEvent(event);
    else if (m_pFocusPart == m_pTitleBar)
        m_pTitleBar->myKeyReleaseEvent(event);
    else if (m_pFocusPart == m_pBottomBar)
        m_pBottomBar->myKeyReleaseEvent(event);
    else if (m_pFocusPart == m_pWaitingView)
        m_pWaitingScene->myKeyReleaseEvent(event);
    else if (m_pFocusPart == m_pPhotoWidget)
        m_pPhotoWidget->myKeyReleaseEvent(event);
}

// Leaves m_pFocusPart and the bottom bar alone; the caller decides where the keys go next.
void QVMainUI::showSendingPage()
{
    m_pWaitingView->hide();
    m_pPageView->show();
    m_pTitleBar->setBarType(TitleBar_Sending);
    m_pTitleBar->setTitleText(tr("Sending"));
    m_pBaseScene->showSenderView();
    emit enterPage(Page_Sending);
    m_nCurrentPage = Page_Sending;
}

void QVMainUI::showWaitingPage()
{
    m_pTitleBar->setBarType(TitleBar_Waiting);
    m_pTitleBar->setTitleText(tr("Waiting"));
    m_pWaitingView->show();
    m_pPageView->hide();
    emit enterPage(Page_Waiting);
    m_nCurrentPage = Page_Waiting;
}

// The keys stay on the bottom bar, so the button that switched the role can be pressed again to
// switch back. onSkipToReceive() does the same.
void QVMainUI::onSkipToSender()
{
    showSendingPage();
    if (QVUIDataManager::GetInstance()->showHelpTipBar)
        m_pSenderTip->showSenderTip(tr("Current for wireless projection sender mode"));
    m_pFocusPart = m_pBottomBar;
}

void QVMainUI::onSkipToReceive()
{
    showWaitingPage();
    if (QVUIDataManager::GetInstance()->showHelpTipBar)
        m_pSenderTip->showSenderTip(tr("Current for wireless projection receiver mode"));
    m_pFocusPart = m_pBottomBar;
}

// Takes codes from the bottom bar, the title bar and the waiting page, so a function behaves alike
// wherever it was chosen.
void QVMainUI::onFuncBottomActivate(int nFunc)
{
    switch (nFunc) {
    case BottomFunc_Minimize:
        // Minimising takes two steps: the first leaves full screen for a window, the second puts
        // the window away.
        if (windowState() & Qt::WindowFullScreen)
            setWindowState(windowState() & ~Qt::WindowFullScreen);
        else
            hideToTray();
        // pressKeyHide() may have taken the tray icon away, so it is put back here.
        if (traysupport::available())
            m_pTrayIcon->setVisible(true);
        break;
    case BottomFunc_SwitchRole:
        // isHidden() reports only the view's own state, so the answer is right even while the
        // whole window is hidden, where isVisible() would be false for both roles.
        if (!m_pWaitingView->isHidden())
            onSkipToSender();
        else
            onSkipToReceive();
        break;
    case BottomFunc_Setting:
        // Has to be read before the waiting view is hidden two lines below;
        // slotSettingPagePrePage() uses it to return to the side the user came from.
        m_bSettingFromSending = m_pWaitingView->isHidden();
        m_pBottomBar->hide();
        m_pWaitingView->hide();
        m_pTitleBar->setBarType(TitleBar_Setting);
        m_pTitleBar->setTitleText(tr("Setting"));
        m_pBaseScene->showSettingView();
        m_pPageView->show();
        emit enterPage(Page_Setting);
        m_nCurrentPage = Page_Setting;
        // The bar is hidden but stays the key part: its doLeft() then passes the key straight to
        // the page view and its doRight() to the title bar.
        m_pFocusPart = m_pBottomBar;
        break;
    default:
        break;
    }
}

// The setting page hid both the waiting view and the bottom bar. The sending side needs only the
// bar back, while onBackWaitingView() restores both.
void QVMainUI::slotSettingPagePrePage()
{
    if (!m_bSettingFromSending) {
        onBackWaitingView();
        return;
    }
    setPage(Page_Sending, TitleBar_Sending, tr("Sending"));
    m_pBottomBar->show();
    m_pBaseScene->showSenderView();
    m_pFocusPart = m_pBottomBar;
}

// The page view is not hidden here; the waiting view is stacked above it and covers it.
void QVMainUI::onBackWaitingView()
{
    m_pWaitingView->show();
    m_pBottomBar->show();
    m_pTitleBar->setBarType(TitleBar_Waiting);
    m_pTitleBar->setTitleText(tr("Waiting"));
    m_pTitleBar->show();
    m_pFocusPart = m_pBottomBar;
    emit enterPage(Page_Waiting);
    m_nCurrentPage = Page_Waiting;
}

// For the switches the value is stored before the signal goes out, so a receiver that reads
// AppGlobalData finds the new state. Language and About only change the title.
void QVMainUI::onFuncActivate(int nFunc, bool bCheck)
{
    AppGlobalData *data = AppGlobalData::d();
    switch (nFunc) {
    case Func_AllowFound:
        // The waiting page has a control for the same setting, so it is kept in step when the
        // change comes from the setting page.
        m_pWaitingScene->updateAllowBtnStatue(bCheck);
        data->setFoundout(bCheck);
        emit funcActivateSiganls(nFunc, QVariant(bCheck));
        break;
    case Func_Airplay:
        data->setAppleAirplay(bCheck);
        emit funcActivateSiganls(nFunc, QVariant(bCheck));
        break;
    case Func_AllowControl:
        data->setOperate(bCheck);
        emit funcActivateSiganls(nFunc, QVariant(bCheck));
        break;
    case Func_Boot:
        data->setAutoRun(bCheck);
        emit funcActivateSiganls(nFunc, QVariant(bCheck));
        break;
    case Func_Min:
        data->setStartMini(bCheck);
        emit funcActivateSiganls(nFunc, QVariant(bCheck));
        break;
    case Func_Language:
        m_pTitleBar->setTitleText(tr("Language"));
        break;
    case Func_Update:
        emit checkUpdate(bCheck);
        break;
    case Func_About:
        m_pTitleBar->setTitleText(tr("About"));
        break;
    case Func_Exit:
        hide();
        emit exitApp();
        break;
    default:
        break;
    }
}

void QVMainUI::onFuncTitleActivate() {}

// The opposite direction: a change on the waiting page is first mirrored on the setting page, then
// stored and announced by onFuncActivate().
void QVMainUI::onAllowFoundStatueChanged(bool bChecked)
{
    m_pBaseScene->setSettingUI(Func_AllowFound, bChecked);
    onFuncActivate(Func_AllowFound, bChecked);
}

void QVMainUI::setCanReceive(bool canReceive)
{
    m_pWaitingScene->setCanReceive(canReceive);
}

void QVMainUI::onDeviceNameChanged(QString text)
{
    emit changeDeviceName(text);
    m_pWaitingScene->setDeviceName(text);
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_DeviceNameChanged);
}

// Hiding does not end the program, as quitting with the last window is switched off; ending it is
// left to the receiver of exitApp.
void QVMainUI::onExitApp()
{
    hide();
    emit exitApp();
}

// A repeated request starts over at 0, and start() on a running timer restarts it. The bar runs
// for a fixed time and does not measure the refresh itself.
void QVMainUI::onShowWaitingWindow()
{
    m_nProgress = 0;
    m_pProgressBox->setProgress(0);
    m_pProgressBox->show();
    m_pProgressBox->raise();
    m_pProgressTimer->start();
    emit refreshDeviceList();
}

void QVMainUI::onProgressTimeout()
{
    // 25 ticks of 4 reach 100, which at 40 ms each takes about a second.
    m_nProgress += 4;
    m_pProgressBox->setProgress(m_nProgress);
    // The box has hidden itself at 100; later ticks would change nothing.
    if (m_nProgress >= 100)
        m_pProgressTimer->stop();
}

void QVMainUI::onHidewaitingMessage()
{
    m_pProgressTimer->stop();
}

// Only asks for the end of the projection; the viewer window itself is put away in onViewerHide().
void QVMainUI::onCloseViewer()
{
    emit viewerFuncActivate(ViewerFunc_Close);
}

void QVMainUI::onViewerRotation(bool isLeft)
{
    emit viewerFuncActivate(isLeft ? ViewerFunc_RotateLeft : ViewerFunc_RotateRight);
}

void QVMainUI::onViewerSizeChanged(int w, int h)
{
    if (m_pViewerScene)
        m_pViewerScene->resizeScene(w, h);
}

void QVMainUI::onDisplayRotationChanged(bool) {}

// Opens the album for viewing only; onShowPhotoViewProjection() opens it the same way but also
// starts sending its pictures. raise() is needed because other overlays may be stacked higher.
void QVMainUI::onOnlyShowPhotoView()
{
    m_pPhotoWidget->show();
    m_pPhotoWidget->raise();
    m_pPageView->hide();
    m_pWaitingView->hide();
    m_pFocusPart = m_pPhotoWidget;
}

void QVMainUI::onShowPhotoViewProjection()
{
    m_pPageView->hide();
    m_pWaitingView->hide();
    m_pPhotoWidget->show();
    m_pPhotoWidget->raise();
    m_pPhotoWidget->startEmitSceneShots();
    m_pFocusPart = m_pPhotoWidget;
}

void QVMainUI::slotExitPhotoView()
{
    m_pPhotoWidget->hide();
    m_pPageView->show();
    // Runs after both ways into the album, whether the pictures were shared or only viewed.
    m_pBaseScene->stopAllProjection();
    m_pFocusPart = m_pPageView;
}

// A slot of the signal may lead back here; busy drops such a nested call instead of letting it
// recurse. copy() gives the receivers pixels of their own, independent of the caller's buffer.
void QVMainUI::toSharePictuce(QImage image)
{
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    emit sharePictureSceneScreen(image.copy());
    busy = false;
}

void QVMainUI::slotStartHelpPage()
{
    // The tutorial begins below the title bar, so that its Back button stays visible and usable.
    const int T = m_pTitleBar->height();
    m_pHelpScene->move(0, T);
    m_pHelpScene->resizeUi(width(), height() - T);
    m_pHelpScene->isStart(0, T);
    m_pHelpScene->show();
    m_pHelpScene->raise();
}

void QVMainUI::slotEndHelpPage()
{
    // This sends the overlay away without hiding the widget, which is why overlayRunning() looks
    // at its position as well.
    m_pHelpScene->isHide(0, m_pTitleBar->height());
}

void QVMainUI::slotCloseHelp()
{
    m_pHelpScene->hide();
}

void QVMainUI::slotStartHelp() {}

bool QVMainUI::overlayRunning() const
{
    // After the tutorial the overlay stays shown beyond the right edge; only
    // while it lies over the window does it take the keys.
    return m_pHelpScene && m_pHelpScene->isVisible() && m_pHelpScene->geometry().intersects(rect());
}

// The focus part changes even when the hop limit stops the key. m_nKeyHops is the depth of nested
// calls and is back at 0 when the first one returns: the fourth hand-over is still delivered,
// while a fifth inside it only moves the focus.
void QVMainUI::passKey(QWidget *part, QKeyEvent *event)
{
    m_pFocusPart = part;
    if (m_nKeyHops >= maxKeyHops)
        return;
    ++m_nKeyHops;
    RemoteControl(event);
    --m_nKeyHops;
}

// On the sending side the parts form a ring: next goes from title bar to page view to bottom bar
// and round again, and previous runs the other way.
void QVMainUI::slotTitleBarNext(QKeyEvent *event)
{
    passKey(m_pPageView, event);
}

void QVMainUI::slotTitleBarPre(QKeyEvent *event)
{
    passKey(m_pBottomBar, event);
}

void QVMainUI::slotBaseSceneNext(QKeyEvent *event)
{
    passKey(m_pBottomBar, event);
}

void QVMainUI::slotBaseScenePre(QKeyEvent *event)
{
    passKey(m_pTitleBar, event);
}

void QVMainUI::slotBottomBarNext(QKeyEvent *event)
{
    // With the waiting view shown the ring shrinks to that view and the bottom bar, each being the
    // other's neighbour on both sides.
    passKey(m_pWaitingView->isHidden() ? static_cast<QWidget *>(m_pTitleBar) : m_pWaitingView, event);
}

void QVMainUI::slotBottomBarPre(QKeyEvent *event)
{
    passKey(m_pWaitingView->isHidden() ? static_cast<QWidget *>(m_pPageView) : m_pWaitingView, event);
}

void QVMainUI::slotWaitingSceneNext(QKeyEvent *event)
{
    passKey(m_pBottomBar, event);
}

void QVMainUI::slotWaitingScenePre(QKeyEvent *event)
{
    passKey(m_pBottomBar, event);
}

// Reacts to a single or double click; other reasons, such as the one for the context menu, are
// left alone.
void QVMainUI::onSystemTrayIconClicked(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    // The waiting view is shown as a page of its own, so that the device is
    // discoverable as that page says.
    if (m_nCurrentPage != Page_Waiting)
        onBackWaitingView();
    m_pWaitingView->show();
    m_pTitleBar->show();
    // show() does not undo a minimised state, so that flag is cleared first; raise() and
    // activateWindow() then bring the window in front of others.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// One shortcut toggles the window, and other ids are ignored.
void QVMainUI::onProcessShortCuts(int id)
{
    if (id != 4002)
        return;
    if (isHidden())
        pressKeyShow();
    else
        pressKeyHide();
}

void QVMainUI::pressKeyHide()
{
    // Set before the close request below, which may lead to onViewerHide() showing the window
    // again. The timer clears it after 1.5 seconds, and another press within that time starts the
    // wait anew.
    m_bHiddenByKey = true;
    m_pKeyStateTimer->start(1500);
    emit viewerFuncActivate(ViewerFunc_Close);
    // Out of sight also means not to be found: the setting page, the waiting page and the stored
    // value are all switched off.
    m_pBaseScene->setSettingUI(Func_AllowFound, false);
    onFuncActivate(Func_AllowFound, false);
    emit enterPage(Page_Sending);
    hide();
    m_pTrayIcon->hide();
}

void QVMainUI::pressKeyShow()
{
    show();
    if (traysupport::available())
        m_pTrayIcon->show();
    // Hidden first so that the role switch below sees the sending side and turns to receiving; the
    // window therefore comes back on the waiting page whatever it showed before.
    m_pWaitingView->hide();
    onFuncBottomActivate(BottomFunc_SwitchRole);
    m_pBottomBar->show();
}

void QVMainUI::slotToHide() {}

void QVMainUI::slotChangeShortCutsStateVar()
{
    m_bHiddenByKey = false;
}

// Without a tray icon a hidden window could not be clicked back, so it is minimised instead.
void QVMainUI::hideToTray()
{
    if (traysupport::available())
        hide();
    else
        showMinimized();
}

// The topmost part is served first: the running tutorial, then the album for the leave keys, and
// only then the ordinary keys. Reaching the switch thus means that no tutorial lies over the
// window.
void QVMainUI::keyReleaseEvent(QKeyEvent *event)
{
    // Escape and the remote's Back leave the tutorial and the album the way a
    // mouse leaves them, so a keyboard or a remote is never trapped there.
    const bool leaveKey = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back;
    if (overlayRunning()) {
        if (leaveKey) {
            m_pTitleBar->onBackBtnClicked(); // the title bar's Back, counted as a use of it
            event->accept();
            return;
        }
        // The overlay's own handler; a key it ignores comes back up to this
        // window, where it must end.
        static bool forwarding = false;
        if (!forwarding) {
            forwarding = true;
            QCoreApplication::sendEvent(m_pHelpScene, event);
            forwarding = false;
        }
        event->accept();
        return;
    }
    if (leaveKey && m_pPhotoWidget && m_pPhotoWidget->isVisible()) {
        m_pPhotoWidget->onBackClicked(); // the album's Back: a page back, or out
        event->accept();
        return;
    }

    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Returns without the base handler, so whether the key counts as accepted is left to the
        // part that received it.
        RemoteControl(event);
        return;
    case Qt::Key_Back:
        // A key event starts out accepted, and QWidget's handler would mark it as ignored;
        // returning here ends Back in this window.
        return;
    case Qt::Key_Escape:
        hideToTray();
        break;
    case Qt::Key_1:
        if (event->modifiers() & Qt::AltModifier)
            QCoreApplication::quit();
        break;
    default:
        break;
    }
    QWidget::keyReleaseEvent(event);
}

bool QVMainUI::event(QEvent *event)
{
    // State changes may arrive before the bottom bar is built, and there is nothing to place then.
    if (event->type() == QEvent::WindowStateChange && m_pBottomBar) {
        const QVUIDataManager *ui = QVUIDataManager::GetInstance();
        if (windowState() & Qt::WindowFullScreen) {
            // A new layout is needed only when coming back from the windowed state; the
            // full-screen start was laid out by the constructor.
            if (m_bWindowed) {
                m_bWindowed = false;
                layoutPass(ui->screenWidth, ui->screenHeight);
                move(0, 0);
            }
            m_nBottomBarOffset = 0;
        } else {
            QRect area;
            // Without a screen the area stays empty, and layoutPass() returns at once for a size
            // of 0.
            if (const QScreen *screen = QGuiApplication::primaryScreen())
                area = screen->availableGeometry();
            // Set before layoutPass(), which uses it to place the bar.
            m_nBottomBarOffset = -18;
            layoutPass(area.width(), area.height());
            m_bWindowed = true;
        }
        // Places the bar with the offset now in force, since the full-screen branch clears it only
        // after its layout. In a window 1000 high, a bar of 55 sits at 945 in full screen and at
        // 927 when windowed.
        m_pBottomBar->move((width() - m_pBottomBar->width()) / 2,
                           height() - m_pBottomBar->height() + m_nBottomBarOffset);
        if (m_pBottomBar->isHidden())
            m_pBottomBar->show();
    }
    return QMainWindow::event(event);
}

// Fits the parts to w by h. It may run before all of them exist, as a resize can come early, so
// each is checked for null.
void QVMainUI::layoutPass(int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const int T = m_pTitleBar ? m_pTitleBar->height() : QVUIDataManager::GetInstance()->titleBarHeight;

    if (m_pWaitingView)
        m_pWaitingView->resize(w, h);
    if (m_pWaitingScene)
        m_pWaitingScene->resize(w, h);

    if (m_pBottomBar) {
        m_pBottomBar->setFixedWidth(w);
        // The divisor depends on the orientation, which keeps the bar equally high when the screen
        // is turned: 1920 by 1080 gives 1080 / 18 = 60, and 1080 by 1920 gives 1920 / 32 = 60.
        m_pBottomBar->setFixedHeight(w > h ? h / 18 : h / 32);
        if (m_pBarVersionLabel) {
            m_pBarVersionLabel->move(m_pBottomBar->width() - m_pBarVersionLabel->width() - 20,
                                     (m_pBottomBar->height() - m_pBarVersionLabel->height()) / 2);
        }
        // Measured against the window's own size, not w and h, which may differ from it while a
        // change is under way.
        m_pBottomBar->move((width() - m_pBottomBar->width()) / 2,
                           height() - m_pBottomBar->height() + m_nBottomBarOffset);
    }

    if (m_pPhotoWidget)
        m_pPhotoWidget->resize(w, h);

    if (m_pPageView) {
        // The view gets the full h although it starts near T, so its lowest strip lies below the
        // window. The label's height is therefore reckoned from h - T: with h = 1080 and T = 60 it
        // sits at 970 in the view and ends at the window's lower edge.
        m_pPageView->resize(w, h);
        m_pPageView->move(0, T - 1);
        if (m_pPageVersionLabel)
            m_pPageVersionLabel->move(w - 220, h - T - 50);
    }
    if (m_pBaseScene)
        m_pBaseScene->resize(w, h);

    if (m_pTitleBar)
        m_pTitleBar->resetWidth(w);

    if (m_pProgressBox)
        m_pProgressBox->setFixedSize(w, h);

    if (m_pGuideView)
        m_pGuideView->resize(w, h);
    if (m_pGuideScene)
        m_pGuideScene->resize(w, h);

    if (m_pSenderTip)
        m_pSenderTip->setFixedWidth(w);

    // A visible viewer keeps the size of the screen it was shown on.
    if (m_pViewerView && m_pViewerScene && !m_pViewerView->isVisible()) {
        m_pViewerView->setFixedSize(w, h);
        m_pViewerScene->resizeScene(w, h);
    }

    if (m_pHelpScene) {
        m_pHelpScene->resizeUi(w, h - T);
        // An overlay right of 0 is parked beyond the right edge and must move with it: parked at
        // 1280, it would come into view when the window widens to 1920. A running one at 0 stays
        // in place.
        if (m_pHelpScene->x() >= 1)
            m_pHelpScene->move(w, m_pHelpScene->y());
    }
}

// Hides QWidget::resize() and only lays out the parts; the window keeps its own size.
void QVMainUI::resize(int w, int h)
{
    layoutPass(w, h);
}

void QVMainUI::resizeEvent(QResizeEvent *event)
{
    layoutPass(event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}

void QVMainUI::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), Qt::white);
}

void QVMainUI::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

void QVMainUI::closeEvent(QCloseEvent *event)
{
    // The close is refused, so the window and its state survive and can be brought back from the
    // tray.
    event->ignore();
    hideToTray();
}

// Renews the texts set by this class and passes the call to the parts that keep their own.
void QVMainUI::retranslateUi()
{
    if (m_pExitAction)
        m_pExitAction->setText(tr("Exit"));
    // The same title that Func_Language sets, since the language is taken to be changed from that
    // page.
    if (m_pTitleBar)
        m_pTitleBar->setTitleText(tr("Language"));
    if (m_pBaseScene)
        m_pBaseScene->retranslateUi();
    if (m_pWaitingScene)
        m_pWaitingScene->retranslateUi();
    if (m_pProgressBox) {
        m_pProgressBox->setTitleText(tr("Please Waiting..."));
        m_pProgressBox->setContextText(tr("Please Wait!"));
    }
    if (m_pPhotoWidget)
        m_pPhotoWidget->retranslateUi();
}
