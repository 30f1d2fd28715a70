/*
 * Keeps eight pages in one scene and decides which of them shows. Two one-second timers switch
 * between the sender, offline and no-receiver pages; the settings pages slide in and out sideways,
 * one move at a time, through movePage. A page counts as on screen when it is visible and stands
 * at x = 0, since a page that has slid out stays visible beside the scene. m_pCurrentPage is the
 * page that the timers look at and that gets the keys unless another stands on screen. Pointer and
 * wheel scroll a page vertically, and settlePage brings it back within its limits.
 */
#include "ui/main/qvbasescene.h"

#include "ui/main/qvnoreceiverpanelitem.h"
#include "ui/main/qvnotonlinepanelitem.h"
#include "ui/main/qvsenderpanelitem.h"
#include "stats/cybehaviorlib.h"
#include "ui/pages/qvsettingaboutpanelitem.h"
#include "ui/pages/qvsettinghelp.h"
#include "ui/pages/qvsettinglanguagepanelitem.h"
#include "ui/pages/qvsettingmainpanelitem.h"
#include "ui/pages/qvsettingquestionandanswer.h"
#include "ui/toolkit/controlclickbtn.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QTimer>
#include <QtMath>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkConfigurationManager>
QT_WARNING_POP

namespace {

// The scene owns the page from addItem on, so the pointers that QVBaseScene keeps are not its to
// delete. Width and height are cut to whole pixels.
template <typename Page>
Page *addPage(QGraphicsScene *scene, const QRectF &rect)
{
    auto *page = new Page(int(rect.width()), int(rect.height()));
    scene->addItem(page);
    return page;
}

} // namespace

QVBaseScene::QVBaseScene(int w, int h)
    : QGraphicsScene(nullptr)
{
    setSceneRect(0, 0, w, h);

    // One animation serves every vertical settle. It has no target yet: settlePage gives it one
    // each time. It is a child of the scene, unlike the two animations of a sideways move.
    m_pPosAnimation = new QPropertyAnimation(this);
    m_pPosAnimation->setPropertyName("pos");
    m_pPosAnimation->setEasingCurve(QEasingCurve::Linear);
    m_pPosAnimation->setDuration(300);

    const QRectF rect = sceneRect();
    m_pSenderPanel = addPage<QVSenderPanelItem>(this, rect);
    m_pSettingMainPanel = addPage<QVSettingMainPanelItem>(this, rect);
    m_pSettingLanguagePanel = addPage<QVSettingLanguagePanelItem>(this, rect);
    m_pSettingAboutPanel = addPage<QVSettingAboutPanelItem>(this, rect);
    m_pQuestionAndAnswerPanel = addPage<QVSettingQuestionAndAnswer>(this, rect);
    m_pHelpPanel = addPage<QVSettingHelp>(this, rect);
    m_pNoReceiverPanel = addPage<QVNoReceiverPanelItem>(this, rect);
    m_pNotOnLinePanel = addPage<QVNotOnLinePanelItem>(this, rect);

    // String-based connections are matched by the text of the signature at run time: a changed
    // parameter list on either side still compiles and then only prints a warning.
    connect(m_pSenderPanel, SIGNAL(senderFuncActivate(DeviceInfo*,int,QVariant,QVariant)),
            this, SIGNAL(senderFuncActivate(DeviceInfo*,int,QVariant,QVariant)));
    connect(m_pSenderPanel, SIGNAL(signalToPhotoViewProjection()), this, SIGNAL(signalToShowPhotoViewProjection()));
    m_pSenderPanel->setEnableHit(true);
    m_pSenderPanel->setLayoutLimitCount(QVUIDataManager::GetInstance()->senderColumnCount);
    m_pSenderPanel->show();

    m_pSettingMainPanel->setEnableHit(true);
    m_pSettingMainPanel->hide();
    connect(m_pSettingMainPanel, &QVSettingMainPanelItem::signalDeviceNameChanged,
            this, &QVBaseScene::changedDeviceName);
    connect(m_pSettingMainPanel, &QVSettingMainPanelItem::signalAllowFoundStatueChanged,
            this, &QVBaseScene::onAllowFoundItemStatueChanged);
    connect(m_pSettingMainPanel, &QVSettingMainPanelItem::signalAirPlayStatueChanged,
            this, &QVBaseScene::onAirplayItemStatueChanged);
    connect(m_pSettingMainPanel, &QVSettingMainPanelItem::signalAllowControlStatueChanged,
            this, &QVBaseScene::onAllowControlItemStatueChanged);
    connect(m_pSettingMainPanel, &QVSettingMainPanelItem::signalBootStatueChanged,
            this, &QVBaseScene::onBootItemStatueChanged);
    connect(m_pSettingMainPanel, &QVSettingMainPanelItem::signalMinStatueChanged,
            this, &QVBaseScene::onMinItemStatueChanged);
    connect(m_pSettingMainPanel, &QVSettingMainPanelItem::signalLanguageStatueChanged,
            this, &QVBaseScene::onLanguageItemStatueChanged);
    connect(m_pSettingMainPanel, &QVSettingMainPanelItem::signalUpdateChecked,
            this, [this](ControlSettingBtn *) { onUpdateItemStatueChanged(true); });
    connect(m_pSettingMainPanel, &QVSettingMainPanelItem::signalAboutStatueChanged,
            this, &QVBaseScene::onAboutItemStatueChanged);
    connect(m_pSettingMainPanel, &QVSettingMainPanelItem::signalExitClicked, this, &QVBaseScene::onExitItemClicked);
    m_pSettingMainPanel->reLayoutItems();

    connect(m_pSettingLanguagePanel, &QVSettingLanguagePanelItem::signalItemChanged,
            this, &QVBaseScene::onLanguageItemChanged);
    m_pSettingLanguagePanel->hide();
    m_pSettingAboutPanel->hide();
    m_pQuestionAndAnswerPanel->hide();
    m_pHelpPanel->hide();

    const QString skin = QVUIDataManager::getAppPath();
    m_pNoReceiverPanel->setPixmap(skin + QStringLiteral("/skin/noReceiver.png"));
    m_pNotOnLinePanel->setPixmap(skin + QStringLiteral("/skin/notOnline.png"));
    applyStatusTexts();
    m_pNoReceiverPanel->hide();
    m_pNotOnLinePanel->hide();

    m_pStateTimer = new QTimer(this);
    connect(m_pStateTimer, &QTimer::timeout, this, &QVBaseScene::checkCurState);
    m_pStateTimer->start(1000);
    m_pReceiverNumTimer = new QTimer(this);
    connect(m_pReceiverNumTimer, &QTimer::timeout, this, &QVBaseScene::checkCurReceiverNum);
    m_pReceiverNumTimer->start(1000);

    const QList<QVPageItem *> relayed = { m_pSenderPanel, m_pSettingMainPanel, m_pNotOnLinePanel,
                                          m_pNoReceiverPanel, m_pSettingLanguagePanel, m_pSettingAboutPanel,
                                          m_pQuestionAndAnswerPanel, m_pHelpPanel };
    for (QVPageItem *page : relayed) {
        connect(page, &QVPageItem::signalPreWidgetFocus, this, &QVBaseScene::signalPreWidgetFocus);
        connect(page, &QVPageItem::signalNextWidgetFocus, this, &QVBaseScene::signalNextWidgetFocus);
    }
    connect(m_pSettingAboutPanel, SIGNAL(openHelping()), this, SLOT(slotOpenHelp()));
    connect(m_pSettingAboutPanel, SIGNAL(openQuestionAndAnswer()), this, SLOT(slotOpenQuestionAndAnswer()));
    connect(m_pQuestionAndAnswerPanel, SIGNAL(QuestionAndAnswerEnd()), this, SLOT(onSkipToHelp()));
    connect(m_pHelpPanel, SIGNAL(helpEnd()), this, SLOT(onSkipToHelpEnd()));

    m_pCurrentPage = m_pSenderPanel;
}

// The items are deleted by ~QGraphicsScene after this body, and the child objects by ~QObject
// after that. The animations must be at rest by then, or they could still be moving pages that are
// being destroyed.
QVBaseScene::~QVBaseScene()
{
    // Pages hold no timers of the scene; stop ours before the items go.
    m_pStateTimer->stop();
    m_pReceiverNumTimer->stop();
    m_pPosAnimation->stop();
    // A settings move has no parent: it would outlive its pages.
    delete m_pMoveOut.data();
    delete m_pMoveIn.data();
}

void QVBaseScene::applyStatusTexts()
{
    m_pNoReceiverPanel->setReasonText(tr("Detect the equipment without accepting"));
    m_pNoReceiverPanel->setOperationTitleText(tr("Please try the following:"));
    m_pNoReceiverPanel->setOperationContext(
        tr("1,Check whether the sender and receiver are connected in the same WIFI \n"
           "2,Adjust the receiver equipment to the waiting page, or adjust \"can be found long-term\" to open"));
    m_pNotOnLinePanel->setReasonText(
        tr("Network has been disconnected, please connect to the Internet and try again!"));
}

// A null page counts as off screen. The vertical position plays no part, as a page may be
// scrolled; x can be compared with exactly 0 because a finished move ends on that value.
bool QVBaseScene::isOnScreen(const QGraphicsItem *page)
{
    return page && page->isVisible() && page->x() == 0;
}

void QVBaseScene::setOnlineProbe(OnlineProbe probe)
{
    m_onlineProbe = std::move(probe);
}

bool QVBaseScene::isOnline()
{
    // A probe set with setOnlineProbe takes the place of Qt's answer entirely; the network manager
    // is created on the first call without one.
    if (m_onlineProbe)
        return m_onlineProbe();
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    // One manager for the scene's life: it follows the interfaces itself, so
    // asking it every second costs nothing.
    if (!m_pNetworkManager)
        m_pNetworkManager = new QNetworkConfigurationManager(this);
    return m_pNetworkManager->isOnline();
    QT_WARNING_POP
}

// ---- sender cards ----

void QVBaseScene::addSenderItem(DeviceInfo *pDevice)
{
    if (m_pSenderPanel) {
        m_pSenderPanel->addItem(pDevice);
        m_pSenderPanel->update();
    }
    // A new device ends the empty or the offline page at once, without waiting for the next timer
    // tick; a user on a settings page is left there.
    if (m_pCurrentPage == m_pNoReceiverPanel || m_pCurrentPage == m_pNotOnLinePanel)
        showSenderView();
    update();
}

void QVBaseScene::removeSenderItem(DeviceInfo *pDevice)
{
    if (m_pSenderPanel) {
        m_pSenderPanel->removeItem(pDevice);
        m_pSenderPanel->update();
    }
    update();
}

void QVBaseScene::updateSenderItem(DeviceInfo *pDevice)
{
    if (m_pSenderPanel) {
        m_pSenderPanel->updateItem(pDevice);
        m_pSenderPanel->update();
    }
    update();
}

void QVBaseScene::stopAllProjection()
{
    if (m_pSenderPanel)
        m_pSenderPanel->slotStopAllProjection();
}

void QVBaseScene::onUpdateActivate()
{
    if (m_pSenderPanel)
        m_pSenderPanel->updateAllItem();
}

void QVBaseScene::needUpdate(int state)
{
    m_pSettingMainPanel->setUpdateItemState(state);
}

// ---- layout and language ----

void QVBaseScene::resize(int w, int h)
{
    // Also runs with the size unchanged at the end of some drags (mouseReleaseEvent), to lay the
    // pages out afresh. The sender panel loses its scroll position here.
    setSceneRect(0, 0, w, h);
    m_pSenderPanel->resize(w, h);
    m_pSenderPanel->updateItemPos();
    m_pSenderPanel->setPos(0, 0);
    m_pSettingLanguagePanel->resize(w, h);
    m_pSettingLanguagePanel->reLayoutItems();
    m_pSettingAboutPanel->resize(w, h);
    m_pSettingAboutPanel->reLayoutItems();
    m_pQuestionAndAnswerPanel->resize(w, h);
    m_pQuestionAndAnswerPanel->reLayoutItems();
    m_pHelpPanel->resize(w, h);
    m_pHelpPanel->retranslateUi();
    // A help page parked to the right must lie beyond the new width: left at 1280, it would show
    // in the right part of a scene widened to 1920.
    if (m_pHelpPanel->x() > 0)
        m_pHelpPanel->setPos(w, m_pHelpPanel->y());
    m_pSettingMainPanel->setBoundingRectWidth(w);
    m_pNoReceiverPanel->resize(w, h);
    m_pNotOnLinePanel->resize(w, h);
    m_pSettingMainPanel->reLayoutItems();
    // Comes last: it ends a running move and hides the slid-out pages, whose old x could otherwise
    // lie within the new width.
    checkVisableHideOther();
}

void QVBaseScene::retranslateUi()
{
    m_pSettingMainPanel->retranslateUi();
    m_pSenderPanel->retranslateUi();
    m_pSettingAboutPanel->retranslateUi();
    m_pQuestionAndAnswerPanel->retranslateUi();
    m_pQuestionAndAnswerPanel->reLayoutItems();
    m_pHelpPanel->retranslateUi();
    applyStatusTexts();
}

// ---- which page shows ----

void QVBaseScene::hideSettingPages()
{
    m_pSettingMainPanel->hide();
    m_pSettingLanguagePanel->hide();
    m_pSettingAboutPanel->hide();
    m_pQuestionAndAnswerPanel->hide();
    m_pHelpPanel->hide();
}

void QVBaseScene::showSenderView()
{
    // Leaving the settings hides every settings page, so none that slid out
    // (or was still sliding in) stays over the sender panel.
    finishMove();
    m_pSettingMainPanel->setDeviceItemDisableInput(true);
    hideSettingPages();
    m_pNotOnLinePanel->hide();
    m_pNoReceiverPanel->hide();
    m_pSenderPanel->show();
    m_pCurrentPage = m_pSenderPanel;
}

void QVBaseScene::showSettingView()
{
    finishMove();
    const QList<QVPageItem *> settings = { m_pSettingMainPanel, m_pSettingLanguagePanel, m_pSettingAboutPanel,
                                           m_pQuestionAndAnswerPanel, m_pHelpPanel };
    // The settle animation is stopped when it moves a settings page, as its next step would undo
    // the setPos(0, 0) below; one that moves the sender panel may run out. With no target the cast
    // gives null, which is not in the list.
    if (settings.contains(qobject_cast<QVPageItem *>(m_pPosAnimation->targetObject())))
        m_pPosAnimation->stop();
    m_pSenderPanel->hide();
    m_pSettingAboutPanel->hide();
    m_pQuestionAndAnswerPanel->hide();
    m_pHelpPanel->hide();
    m_pSettingLanguagePanel->hide();
    m_pNotOnLinePanel->hide();
    m_pNoReceiverPanel->hide();
    m_pSettingMainPanel->setPos(0, 0);
    m_pSettingMainPanel->setDeviceItemDisableInput(false);
    m_pSettingMainPanel->resetItemState();
    m_pSettingMainPanel->show();
    m_pCurrentPage = m_pSettingMainPanel;
}

void QVBaseScene::setSettingUI(Func_Type type, bool checked)
{
    m_pSettingMainPanel->setSettingUI(type, checked);
}

void QVBaseScene::setSettingUI(int type, bool checked)
{
    // Numbers outside this range are dropped without notice. The test relies on the order of the
    // enum: a new value between the two limits is let through.
    if (type >= Func_AllowFound && type <= Func_Min)
        setSettingUI(Func_Type(type), checked);
}

// ---- settings moves ----

QList<QPropertyAnimation *> QVBaseScene::moveAnimations() const
{
    // A finished animation deletes itself through deleteLater, and its QPointer then turns null,
    // so the list holds none, one or two entries.
    QList<QPropertyAnimation *> running;
    for (QPropertyAnimation *animation : { m_pMoveOut.data(), m_pMoveIn.data() }) {
        if (animation)
            running.append(animation);
    }
    return running;
}

bool QVBaseScene::isMoving() const
{
    // The state is asked as well, because a finished animation lives on until the event loop
    // deletes it.
    for (QPropertyAnimation *animation : moveAnimations()) {
        if (animation->state() != QAbstractAnimation::Stopped)
            return true;
    }
    return false;
}

// Jumps a running move to its end, which leaves the outgoing page beside the scene and the
// incoming one at x = 0. With no move stored it does nothing, so callers need not ask first.
void QVBaseScene::finishMove()
{
    for (QPointer<QPropertyAnimation> *slot : { &m_pMoveOut, &m_pMoveIn }) {
        QPropertyAnimation *animation = slot->data();
        // Cleared before the jump: finished is emitted from within setCurrentTime, and code run by
        // it must not find this animation again.
        slot->clear();
        if (!animation)
            continue;
        if (animation->state() != QAbstractAnimation::Stopped)
            animation->setCurrentTime(animation->duration()); // reports finished, which deletes it
        if (animation->state() != QAbstractAnimation::Stopped)
            animation->stop();
        animation->deleteLater();
    }
}

// Slides two pages side by side: forward takes the old page out to the left and brings the new one
// in from the right, back is the reverse. Neither is hidden afterwards, which is why isOnScreen
// looks at x as well. m_pCurrentPage and the title are left to the caller.
void QVBaseScene::movePage(QVPageItem *from, QVPageItem *to, MoveDirection direction)
{
    finishMove();
    // A settle still running would pull a page back while it slides.
    m_pPosAnimation->stop();

    const int W = int(sceneRect().width());
    // Either page may have been hidden by checkVisableHideOther, for example the main page after a
    // resize on the About page, so both are shown again.
    from->show();
    to->show();
    auto *out = new QPropertyAnimation(from, "pos");
    auto *in = new QPropertyAnimation(to, "pos");
    for (QPropertyAnimation *animation : { out, in }) {
        connect(animation, &QAbstractAnimation::finished, animation, &QObject::deleteLater);
        // The duration grows with the width, which keeps the average speed at about 3 px a
        // millisecond: 1280 px take 426 ms, 1920 px take 640 ms.
        animation->setDuration(W / 3);
        animation->setEasingCurve(QEasingCurve::InOutCubic);
    }
    // Both paths run at y = 0, so a page that was scrolled jumps to its top when the move starts.
    out->setStartValue(QPointF(0, 0));
    out->setEndValue(QPointF(direction == MoveForward ? -W : W, 0));
    in->setStartValue(QPointF(direction == MoveForward ? W : -W, 0));
    in->setEndValue(QPointF(0, 0));
    m_pMoveOut = out;
    m_pMoveIn = in;
    out->start();
    in->start();
}

void QVBaseScene::onBackActivate()
{
    // A Back press while a move runs is dropped: the stack finishes the move
    // it started, and the next press finds one page on screen.
    if (isMoving())
        return;
    // Questions and help lead back to About, language and About to the main page. m_pCurrentPage
    // changes at once, while the page is still sliding in, so keys released during the move go to
    // the page that arrives.
    if (isOnScreen(m_pQuestionAndAnswerPanel)) {
        movePage(m_pQuestionAndAnswerPanel, m_pSettingAboutPanel, MoveBack);
        m_pCurrentPage = m_pSettingAboutPanel;
        emit changeTitle(tr("About"));
    } else if (isOnScreen(m_pHelpPanel)) {
        movePage(m_pHelpPanel, m_pSettingAboutPanel, MoveBack);
        m_pCurrentPage = m_pSettingAboutPanel;
        emit signalEndHelp();
        emit changeTitle(tr("About"));
    } else if (isOnScreen(m_pSettingLanguagePanel)) {
        movePage(m_pSettingLanguagePanel, m_pSettingMainPanel, MoveBack);
        m_pCurrentPage = m_pSettingMainPanel;
        emit changeTitle(tr("Setting"));
    } else if (isOnScreen(m_pSettingAboutPanel)) {
        movePage(m_pSettingAboutPanel, m_pSettingMainPanel, MoveBack);
        m_pCurrentPage = m_pSettingMainPanel;
        emit changeTitle(tr("Setting"));
    } else if (m_pSettingMainPanel->isVisible()) {
        // A receiver of the signal may delete the scene; the QPointer is null then, and no member
        // may be touched any more.
        QPointer<QVBaseScene> self(this);
        emit signalBackToSettingPagePrePage();
        if (!self)
            return;
        hideSettingPages();
        m_pSenderPanel->show();
    }
}

void QVBaseScene::slotOpenHelp()
{
    if (isMoving() || !isOnScreen(m_pSettingAboutPanel))
        return;
    // m_pCurrentPage stays at About here; myKeyReleaseEvent finds the help page by its place on
    // the screen, as it does for the questions page.
    movePage(m_pSettingAboutPanel, m_pHelpPanel, MoveForward);
    emit changeTitle(tr("Help"));
    emit signalStartHelp();
}

void QVBaseScene::slotOpenQuestionAndAnswer()
{
    if (isMoving() || !isOnScreen(m_pSettingAboutPanel))
        return;
    movePage(m_pSettingAboutPanel, m_pQuestionAndAnswerPanel, MoveForward);
    emit changeTitle(tr("Q&A"));
}

void QVBaseScene::onSkipToHelp()
{
    if (isMoving() || !isOnScreen(m_pQuestionAndAnswerPanel))
        return;
    movePage(m_pQuestionAndAnswerPanel, m_pSettingAboutPanel, MoveBack);
    emit changeTitle(tr("About"));
}

void QVBaseScene::onSkipToHelpEnd()
{
    if (isMoving() || !isOnScreen(m_pHelpPanel))
        return;
    movePage(m_pHelpPanel, m_pSettingAboutPanel, MoveBack);
    emit changeTitle(tr("About"));
}

void QVBaseScene::checkVisableHideOther()
{
    // Mid-move no page stands at x = 0; the move ends first so that its page stays.
    finishMove();
    const QList<QVPageItem *> pages = { m_pQuestionAndAnswerPanel, m_pHelpPanel, m_pSettingLanguagePanel,
                                        m_pSettingAboutPanel, m_pSettingMainPanel };
    // The first page on screen in this order is kept. While the sender, offline or no-receiver
    // page shows alone, none qualifies and all five are hidden.
    QVPageItem *kept = nullptr;
    for (QVPageItem *page : pages) {
        if (isOnScreen(page)) {
            kept = page;
            break;
        }
    }
    for (QVPageItem *page : pages) {
        if (page != kept)
            page->hide();
    }
}

// ---- settings rows ----

void QVBaseScene::onAllowFoundItemStatueChanged(bool bChecked)
{
    // The five switch rows work alike: activateFunc carries the new state out of the scene, then
    // the behaviour is recorded.
    emit activateFunc(Func_AllowFound, bChecked);
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_SetAllowFound);
}

void QVBaseScene::onAirplayItemStatueChanged(bool bChecked)
{
    emit activateFunc(Func_Airplay, bChecked);
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_SetAirplay);
}

void QVBaseScene::onAllowControlItemStatueChanged(bool bChecked)
{
    emit activateFunc(Func_AllowControl, bChecked);
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_SetAllowControl);
}

void QVBaseScene::onBootItemStatueChanged(bool bChecked)
{
    emit activateFunc(Func_Boot, bChecked);
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_SetBoot);
}

void QVBaseScene::onMinItemStatueChanged(bool bChecked)
{
    emit activateFunc(Func_Min, bChecked);
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_SetMin);
}

void QVBaseScene::onLanguageItemStatueChanged(bool bChecked)
{
    // The row slides the main page away; while it is not the page on screen
    // (a move under way) there is nothing to slide.
    if (isMoving() || !isOnScreen(m_pSettingMainPanel))
        return;
    emit activateFunc(Func_Language, bChecked);
    movePage(m_pSettingMainPanel, m_pSettingLanguagePanel, MoveForward);
    m_pCurrentPage = m_pSettingLanguagePanel;
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_SetLanguage);
}

void QVBaseScene::onUpdateItemStatueChanged(bool)
{
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_SetUpdate);
}

void QVBaseScene::onUpdateItemChanged(ControlSettingBtn *btn)
{
    if (!btn)
        return;
    emit activateFunc(Func_Update, btn->getShowChecking());
    update();
}

void QVBaseScene::onAboutItemStatueChanged(bool bChecked)
{
    if (isMoving() || !isOnScreen(m_pSettingMainPanel))
        return;
    emit activateFunc(Func_About, bChecked);
    m_pSettingAboutPanel->update();
    movePage(m_pSettingMainPanel, m_pSettingAboutPanel, MoveForward);
    m_pCurrentPage = m_pSettingAboutPanel;
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_SetAbout);
}

void QVBaseScene::onExitItemStatueChanged(bool bChecked)
{
    emit activateFunc(Func_Exit, bChecked);
}

void QVBaseScene::onExitItemClicked()
{
    // A receiver of Exit may delete this scene, and then the behaviour is not recorded.
    QPointer<QVBaseScene> self(this);
    emit activateFunc(Func_Exit, true);
    if (self)
        QVUIDataManager::GetInstance()->recordBehavior(Behavior_SetExit);
}

void QVBaseScene::onLanguageItemChanged(QString str, int index)
{
    // Row 0 gives type -1, row 3 gives 2. An index outside the rows changes the text shown on the
    // main page but not the language.
    m_pSettingMainPanel->setLanguageItemText(str);
    // Rows 0 to 3: follow the system, then the three languages.
    if (index >= 0 && index <= 3)
        QVUIDataManager::GetInstance()->setLanguageType(index - 1);
}

void QVBaseScene::checkCurState()
{
    // Online, each tick emits signalToReflushIp, and the offline page gives way to the sender
    // page; if there are no receivers, checkCurReceiverNum then replaces that on its next tick.
    // Offline, showNotOnlineView is tried again each second and so takes effect soon after the
    // user leaves the settings.
    if (isOnline()) {
        emit signalToReflushIp();
        if (m_pNotOnLinePanel->isVisible())
            showSenderView();
    } else {
        showNotOnlineView();
    }
}

void QVBaseScene::showNotOnlineView()
{
    // Never over a settings page, whichever of the five the user is on.
    if (m_pSettingMainPanel->isVisible() || m_pSettingLanguagePanel->isVisible()
        || m_pSettingAboutPanel->isVisible() || m_pQuestionAndAnswerPanel->isVisible()
        || m_pHelpPanel->isVisible())
        return;
    m_pSettingMainPanel->setDeviceItemDisableInput(true);
    m_pSettingMainPanel->hide();
    m_pSenderPanel->hide();
    m_pNoReceiverPanel->hide();
    m_pNotOnLinePanel->show();
    m_pCurrentPage = m_pNotOnLinePanel;
}

void QVBaseScene::checkCurReceiverNum()
{
    // Goes by m_pCurrentPage, so it switches only between the sender and the no-receiver page:
    // with a settings page or the offline page current, the count changes nothing.
    const int n = m_pSenderPanel->getReceiverItemNum();
    if (n > 0 && m_pCurrentPage == m_pNoReceiverPanel)
        showSenderView();
    else if (n <= 0 && m_pCurrentPage == m_pSenderPanel)
        showNoReceiverView();
}

void QVBaseScene::showNoReceiverView()
{
    // Being offline outranks having no receivers, so the offline page is not replaced from here.
    if (m_pNotOnLinePanel->isVisible())
        return;
    m_pSettingMainPanel->setDeviceItemDisableInput(true);
    m_pSettingMainPanel->hide();
    m_pSenderPanel->hide();
    m_pNotOnLinePanel->hide();
    m_pNoReceiverPanel->show();
    m_pCurrentPage = m_pNoReceiverPanel;
}

// ---- keys ----

void QVBaseScene::myKeyReleaseEvent(QKeyEvent *event)
{
    if (!m_pCurrentPage)
        m_pCurrentPage = m_pSenderPanel;
    if (!m_pCurrentPage)
        return;
    QVPageItem *page = m_pCurrentPage;
    // The page that stands on screen overrides m_pCurrentPage, since opening help or questions
    // does not update it. While a page is sliding, none of the three stands at x = 0 and the key
    // goes to m_pCurrentPage.
    if (isOnScreen(m_pSettingAboutPanel))
        page = m_pSettingAboutPanel;
    else if (isOnScreen(m_pQuestionAndAnswerPanel))
        page = m_pQuestionAndAnswerPanel;
    else if (isOnScreen(m_pHelpPanel))
        page = m_pHelpPanel;
    m_pCurrentPage = page;
    page->myKeyReleaseEvent(event);
}

// ---- pointer ----

void QVBaseScene::settlePage(QVPageItem *page)
{
    // A settle still running may belong to another page: stop it before
    // aiming the animation anew, or it would go on moving that page.
    m_pPosAnimation->stop();
    m_pPosAnimation->setTargetObject(page);
    const QPointF current = page->pos();
    const double y = page->scenePos().y();
    const double ph = page->boundingRect().height();
    const double sh = sceneRect().height();
    // With a scene 720 px high and a page of 1000, y may range from -280 to 0: 50 goes back to 0,
    // -400 to -280, and -100 stays. A page no taller than the scene always returns to 0.
    QPointF end = current;
    if (y > 0 || ph <= sh)
        end = QPointF(page->x(), 0);
    else if (y < sh - ph)
        end = QPointF(page->x(), int(sh - ph));
    m_pPosAnimation->setStartValue(current);
    m_pPosAnimation->setEndValue(end);
    m_pPosAnimation->start();
}

void QVBaseScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // A drag is allowed when a page under the pointer is taller than the scene, or when About is
    // the current page, whatever its height. The flag alone moves nothing; mouseMoveEvent waits
    // for the pointer to travel.
    const QList<QGraphicsItem *> under = items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (const QGraphicsItem *item : under) {
        if (item->type() == QVPageItem::PageItemType && item->boundingRect().height() > sceneRect().height())
            m_bDragEnabled = true;
    }
    if (m_pCurrentPage == m_pSettingAboutPanel)
        m_bDragEnabled = true;
    m_pressPoint = event->scenePos().toPoint();
    m_bMoved = false;
    QGraphicsScene::mousePressEvent(event);
}

void QVBaseScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    struct Scrollable
    {
        QVPageItem *page;
        bool applies;
        bool wholeY;
    };
    // movePage is not used for the sender panel, so its visibility is enough; the others may be
    // visible beside the scene and must stand at x = 0.
    const Scrollable pages[] = {
        { m_pSenderPanel, m_pSenderPanel->isVisible(), false },
        { m_pSettingAboutPanel, isOnScreen(m_pSettingAboutPanel), false },
        { m_pQuestionAndAnswerPanel, isOnScreen(m_pQuestionAndAnswerPanel), true },
        { m_pSettingMainPanel, isOnScreen(m_pSettingMainPanel), false },
    };
    const QPointF pos = event->scenePos();
    for (const Scrollable &s : pages) {
        if (!s.applies)
            continue;
        // A drag starts once the pointer is more than 20 px above or below the press point and
        // then lasts until the release, even if the pointer comes back. The page moves by the step
        // since the last event, so it does not jump by those first 20 px.
        if (m_bDragEnabled && qAbs(event->buttonDownScenePos(Qt::LeftButton).y() - pos.y()) > 20)
            s.page->m_bDragging = true;
        if (s.page->m_bDragging) {
            const int difference = int(pos.y() - event->lastScenePos().y());
            const QPointF at = s.page->scenePos();
            double y = at.y() + difference;
            if (s.wholeY)
                y = int(y);
            s.page->setPos(at.x(), y);
        }
    }
    // Measured anew from the press point on each move, with the sideways and vertical distances
    // added: 6 px right and 5 px down count as 11.
    m_bMoved = int(qAbs(pos.x() - m_pressPoint.x()) + qAbs(pos.y() - m_pressPoint.y()))
        >= QApplication::startDragDistance();
    QGraphicsScene::mouseMoveEvent(event);
}

void QVBaseScene::clickItem(QGraphicsItem *item, const QPointF &scenePos)
{
    // type() has to be checked before the static_cast, which checks nothing itself. An item of
    // another type ignores the click.
    if (item->type() == ControlSettingBtn::ControlSettingBtnType) {
        auto *row = static_cast<ControlSettingBtn *>(item);
        switch (row->btnMode()) {
        case ControlSettingBtn::Mode_Plain:
        case ControlSettingBtn::Mode_Status:
        case ControlSettingBtn::Mode_Icon:
            row->btnClicked();
            break;
        case ControlSettingBtn::Mode_Switch: {
            // Only the switch at the row's right end toggles it.
            const double x = row->mapFromScene(scenePos).x();
            const QRectF box = row->boundingRect();
            // In a row of 600 x 60 the switch takes clicks between x = 600 - 150 - 20 = 430 and
            // 580, both ends excluded; a click elsewhere in the row does nothing.
            if (x > box.width() - 2.5 * box.height() - 20 && x < box.width() - 20)
                row->btnClicked();
            break;
        }
        default:
            break;
        }
    } else if (item->type() == ControlClickBtn::ControlClickBtnType) {
        static_cast<ControlClickBtn *>(item)->btnClicked();
    }
}

void QVBaseScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QVPageItem *const scrollables[] = { m_pSettingMainPanel, m_pSenderPanel, m_pQuestionAndAnswerPanel,
                                        m_pSettingAboutPanel };
    bool anyVisible = false;
    bool anyDragging = false;
    for (QVPageItem *page : scrollables) {
        anyVisible = anyVisible || page->isVisible();
        anyDragging = anyDragging || page->m_bDragging;
    }
    auto endGesture = [&] {
        m_bDragEnabled = false;
        for (QVPageItem *page : scrollables)
            page->m_bDragging = false;
    };

    // A drag ends in a settle and does not count as a click. Where resize is called, it lays the
    // pages out again and hides the other settings pages before settlePage reads the page's
    // height.
    if (anyVisible && anyDragging) {
        const int w = int(sceneRect().width());
        const int h = int(sceneRect().height());
        if (isOnScreen(m_pSettingMainPanel)) {
            resize(w, h);
            settlePage(m_pSettingMainPanel);
        } else if (isOnScreen(m_pSenderPanel)) {
            settlePage(m_pSenderPanel);
        } else if (isOnScreen(m_pQuestionAndAnswerPanel)) {
            resize(w, h);
            settlePage(m_pQuestionAndAnswerPanel);
        } else if (isOnScreen(m_pSettingAboutPanel)) {
            settlePage(m_pSettingAboutPanel);
        }
        endGesture();
        // Passed on even after a drag, so that an item which grabbed the mouse on the press gets
        // its release.
        QGraphicsScene::mouseReleaseEvent(event);
        return;
    }

    // The flags are cleared before the click, so a page that it opens does not start out as
    // dragged.
    endGesture();
    if (QGraphicsItem *item = itemAt(event->scenePos(), QTransform())) {
        if (!m_bMoved)
            clickItem(item, event->scenePos());
    }
    if (m_pHelpPanel->isVisible())
        m_pHelpPanel->mouseReleaseEvent(event);
    QGraphicsScene::mouseReleaseEvent(event);
    m_bMoved = false;
}

void QVBaseScene::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    if (event->orientation() != Qt::Vertical)
        return;
    const int d = event->delta();
    // Each visible page of the four moves first, and the one on screen is settled below. With
    // limits of -280 and 0, a step of 120 takes a page from -200 to -80, where it stays; from -50
    // it goes to 70 and slides back to 0.
    for (QVPageItem *page : { static_cast<QVPageItem *>(m_pSenderPanel), static_cast<QVPageItem *>(m_pSettingMainPanel),
                              static_cast<QVPageItem *>(m_pSettingAboutPanel),
                              static_cast<QVPageItem *>(m_pQuestionAndAnswerPanel) }) {
        if (page->isVisible())
            page->setPos(page->scenePos().x(), page->scenePos().y() + d);
    }
    // A settle still running would overwrite the new position on its next step.
    if (m_pPosAnimation->state() == QAbstractAnimation::Running)
        m_pPosAnimation->stop();
    // A settings move puts its pages at y = 0 itself; a settle would fight it.
    if (isMoving()) {
        event->accept();
        return;
    }
    // One animation serves all settles, so the loop ends at the first page on screen; a second
    // call would stop the first.
    for (QVPageItem *page : { static_cast<QVPageItem *>(m_pSettingMainPanel), static_cast<QVPageItem *>(m_pSenderPanel),
                              static_cast<QVPageItem *>(m_pSettingAboutPanel),
                              static_cast<QVPageItem *>(m_pQuestionAndAnswerPanel) }) {
        if (isOnScreen(page)) {
            settlePage(page);
            break;
        }
    }
    event->accept();
}
