/*
 * Shows one device record as a card and turns clicks on it into requests. A record enters through
 * setDeviceInfo or updateInfo; showDevice compares it with what is on show, fills the labels and
 * the screen list, and has setUiPos arrange the children for one screen or two. A click runs a
 * slot, which opens a HandlerScope and calls request to emit senderFuncActivate and log the
 * behaviour. The click does not change the look: that waits for one of the setStateStyle calls.
 * m_nHandlerDepth and m_bReleasePending are shared by the scopes and releaseLater, so that the
 * card outlives its running slots.
 */
#include "ui/main/qvreceiveritem.h"

#include "core/appglobaldata.h"
#include "core/deviceinfo.h"
#include "stats/cybehaviorlib.h"
#include "ui/main/cardfont.h"
#include "ui/main/qvreceiverconveritem.h"
#include "ui/main/qvreceiverlabelitem.h"
#include "ui/main/qvreceiverprojectionitem.h"
#include "ui/main/qvreceiverscreenitem.h"
#include "ui/main/uifunctypes.h"
#include "ui/toolkit/picture.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGraphicsLineItem>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>

// screenPicture uses the device type as the index, so the entries must stay in the order of the
// codes named beside them.
const QStringList g_receiver_screen_icon = {
    QStringLiteral("/skin/s_icon_windows.png"), // DeviceTypeWindows
    QStringLiteral("/skin/s_icon_android.png"), // DeviceTypeAndroid
    QStringLiteral("/skin/s_icon_ios.png"),     // DeviceTypeIOS
    QStringLiteral("/skin/s_icon_mac.png"),     // DeviceTypeMac
    QStringLiteral("/skin/s_icon_ubt.png"),     // DeviceTypeUbuntu
};

namespace {

// The skin does not change while the program runs: each card picture is read
// from disk once and shared by every card, however often cards come, go and
// are laid out.
QPixmap cardPicture(const QString &relative)
{
    static QHash<QString, QPixmap> cache;
    // A static local is initialised on the first call only, so the clean-up is connected once and
    // not at every lookup.
    static const bool releasedWithApp = [] {
        // Pixmaps must not outlive the application object.
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { cache.clear(); });
        return true;
    }();
    Q_UNUSED(releasedWithApp);
    const QString path = QVUIDataManager::getAppPath() + relative;
    // The result of loadPicture is kept whatever it is, so a null pixmap is cached too and that
    // path is not tried again.
    auto it = cache.constFind(path);
    if (it == cache.constEnd())
        it = cache.insert(path, toolkit::loadPicture(path));
    return *it;
}

// A peer may report any type code; one outside the table has no picture.
QPixmap screenPicture(int deviceType)
{
    // With five entries, codes 0 to 4 pass, while -1 or 5 gives a null pixmap instead of an index
    // outside the list.
    if (deviceType < 0 || deviceType >= g_receiver_screen_icon.size())
        return QPixmap();
    return cardPicture(g_receiver_screen_icon.at(deviceType));
}

// The single-precision value of a layout fraction, multiplied in double.
inline double frac(float f)
{
    return double(f);
}

} // namespace

// Marks a handler of the card as running, so that a release requested
// meanwhile waits until the outermost one has returned.
class HandlerScope
{
public:
    // The header's friend declaration names a global class, so this one has to stay outside the
    // unnamed namespace to reach the counters.
    explicit HandlerScope(QVReceiverItem *card) : m_card(card) { ++card->m_nHandlerDepth; }
    ~HandlerScope()
    {
        // The card may have been deleted outright while the handler ran, and then none of its
        // members may be touched.
        if (!m_card)
            return;
        // Scopes nest: a click on a lone screen raises the depth to 1 and the start it triggers
        // raises it to 2. The inner scope brings it back to 1 and leaves a pending release alone;
        // the outer one reaches 0 and carries it out.
        if (--m_card->m_nHandlerDepth == 0 && m_card->m_bReleasePending)
            m_card->deleteLater();
    }
    // False once the card is deleted or waiting to be. Ask this after any call that may have run
    // foreign code, before using the card again.
    bool alive() const { return !m_card.isNull() && !m_card->m_bReleasePending; }

private:
    // Becomes null by itself when the card is destroyed, which a plain pointer would not.
    QPointer<QVReceiverItem> m_card;
};

QVReceiverItem::QVReceiverItem(int style, QGraphicsItem *parent)
    : QVGraphicsObject(parent)
    , m_nStyle(style)
{
    // The children must exist before they are placed. Both calls run this class's versions, since
    // a subclass is not yet built here.
    initUi();
    setUiPos();
    setFlag(QGraphicsItem::ItemIsFocusable);
}

QVReceiverItem::~QVReceiverItem() = default;

void QVReceiverItem::initUi()
{
    m_pTitleLabel = new QVReceiverLabelItem(this);
    // A placeholder, like the resolutions and the address below, until a record replaces it.
    m_pTitleLabel->setText(QStringLiteral("Test Title"));

    m_pLineItem = new QGraphicsLineItem(this);
    m_pLineItem->setPen(QPen(QColor(200, 200, 200, 255), 1));

    m_pResolutionLabel1 = new QVReceiverLabelItem(this);
    m_pResolutionLabel2 = new QVReceiverLabelItem(this);
    for (QVReceiverLabelItem *label : { m_pResolutionLabel1, m_pResolutionLabel2 }) {
        label->setText(QStringLiteral("1920*1080"));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }

    const QPixmap mark = cardPicture(QStringLiteral("/skin/s_icon_act.png"));
    m_pScreenItem1 = new QVReceiverScreenItem(this);
    m_pScreenItem1->setDevPixmap(cardPicture(g_receiver_screen_icon.at(DeviceTypeIOS)));
    m_pScreenItem2 = new QVReceiverScreenItem(this);
    m_pScreenItem2->setDevPixmap(cardPicture(g_receiver_screen_icon.at(DeviceTypeWindows)));
    // The first screen gets id 0 and the second id 1. slotScreenItemClicked stores the clicked id
    // as the selected screen, so the ids must match the positions in m_screenInfoList.
    int id = 0;
    for (QVReceiverScreenItem *screen : { m_pScreenItem1, m_pScreenItem2 }) {
        screen->setDevSelectedMarkPixmap(mark);
        screen->setCheckable(true);
        screen->setRadio(true);
        screen->setId(id++);
    }

    m_pIpLabel = new QVReceiverLabelItem(this);
    m_pIpLabel->setStringPrefix(QStringLiteral("IP:"));
    m_pIpLabel->setText(QStringLiteral("192.168.1.1"));
    m_pIpLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    const QColor startColor(112, 190, 72, 204), startHover(112, 190, 72, 255);
    const QColor pressedColor(41, 172, 226, 255);
    m_pStartItem = new QVReceiverProjectionItem(this);
    m_pStartItem->setPixmap(cardPicture(QStringLiteral("/skin/icon_share.png")));
    m_pStartItem->setString(tr("Start Projection"));
    m_pStartItem->setBackgroundColor(startColor);
    m_pStartItem->setBackgroundHoverColor(startHover);
    m_pStartItem->setBackgroundPressedColor(pressedColor);
    m_pStartItem->setAcceptHoverEvents(true);

    m_pStopItem = new QVReceiverProjectionItem(this);
    m_pStopItem->setPixmap(cardPicture(QStringLiteral("/skin/icon_cancel_share.png")));
    m_pStopItem->setString(tr("Disconnect Projection"));
    m_pStopItem->setBackgroundColor(QColor(251, 176, 59, 204));
    m_pStopItem->setBackgroundHoverColor(QColor(251, 176, 59, 255));
    m_pStopItem->setBackgroundPressedColor(pressedColor);
    m_pStopItem->setAcceptHoverEvents(true);
    m_pStopItem->hide();
    // Siblings with equal Z stack in creation order, so the cover made further down would lie over
    // this bar. The higher Z keeps the bar on top, where it can take clicks.
    m_pStopItem->setZValue(1.2);

    // Placed and shown only by the round-button card variant, which the
    // sender page does not build.
    m_pRotateItem = new QVReceiverProjectionItem(this);
    m_pRotateItem->setPixmap(cardPicture(QStringLiteral("/skin/viewer_left_rotiaon.png")));
    m_pRotateItem->setBackgroundColor(startColor);
    m_pRotateItem->setBackgroundHoverColor(startHover);
    m_pRotateItem->setBackgroundPressedColor(pressedColor);
    m_pRotateItem->setAcceptHoverEvents(true);
    m_pRotateItem->hide();
    m_pRotateItem->setZValue(1.2);

    m_pConverItem = new QVReceiverConverItem(this);
    m_pConverItem->hide();

    m_pRotateAnimation = new QPropertyAnimation(m_pRotateItem, "geometry", this);

    connect(m_pScreenItem1, &QVReceiverScreenItem::screenClicked, this, &QVReceiverItem::slotScreenItemClicked);
    connect(m_pScreenItem2, &QVReceiverScreenItem::screenClicked, this, &QVReceiverItem::slotScreenItemClicked);
    connect(m_pStartItem, &QVGraphicsObject::clicked, this, &QVReceiverItem::slotStartProjection);
    connect(m_pStopItem, &QVGraphicsObject::clicked, this, &QVReceiverItem::slotStopProjection);
    // Passed on as the cover's signal, so both rotate controls reach slotRotateScreen by the same
    // connection.
    connect(m_pRotateItem, &QVGraphicsObject::clicked, m_pConverItem, &QVReceiverConverItem::signalToRotateScreen);
    connect(m_pConverItem, &QVGraphicsObject::clicked, this, &QVReceiverItem::slotStopProjection);
    connect(m_pConverItem, &QVReceiverConverItem::signalToRotateScreen, this, &QVReceiverItem::slotRotateScreen);
}

void QVReceiverItem::setDeviceInfo(DeviceInfo *info)
{
    // A null record drops only the pointer: the name, address and screens last shown stay on the
    // card.
    m_pDeviceInfo = info;
    if (m_pDeviceInfo)
        showDevice();
    update();
}

void QVReceiverItem::updateInfo()
{
    // The pointer clears itself when the record is deleted, so a late update does nothing.
    if (m_pDeviceInfo)
        showDevice();
}

void QVReceiverItem::showDevice()
{
    // More than seven screens is not a record to trust; list none then.
    const int n = m_pDeviceInfo->screenCount <= 7 ? m_pDeviceInfo->screenCount : 0;
    // Built apart from m_screenInfoList so the two can be compared before anything changes. A
    // record with three screens lists the first two, one with eight lists none, and a width of
    // 1920 with a height of 1080 reads "1920x1080".
    QList<SenderScreenInfo> screens;
    for (int i = 0; i < qMin(n, 2); ++i) {
        const ScreenInfo &screen = m_pDeviceInfo->screens[i];
        screens.append({ tr("%1x%2").arg(screen.width).arg(screen.height), m_pDeviceInfo->deviceType });
    }
    const QString address = m_pDeviceInfo->ip.toString();
    // A device repeats its record whenever it likes; one that shows nothing
    // new costs no layout.
    if (m_bShown && m_pTitleLabel->text() == m_pDeviceInfo->name && m_pIpLabel->text() == address
        && m_screenInfoList == screens)
        return;
    m_bShown = true;
    m_pTitleLabel->setText(m_pDeviceInfo->name);
    m_pIpLabel->setText(address);
    m_screenInfoList.clear();
    // The layout runs after each entry, so two screens pass through the single arrangement before
    // ending in the double one.
    for (const SenderScreenInfo &screen : qAsConst(screens)) {
        m_screenInfoList.append(screen);
        setUiPos();
        update();
    }
}

QUuid QVReceiverItem::getItemId() const
{
    // A null id means that no record is set or that it has been deleted.
    return m_pDeviceInfo ? m_pDeviceInfo->uid : QUuid();
}

void QVReceiverItem::resize(int w, int h)
{
    QVGraphicsObject::resize(w, h);
    setUiPos();
}

void QVReceiverItem::setUiPos()
{
    // The arrangement below is for style 0; in other styles the children stay where they are.
    if (m_nStyle != 0)
        return;
    const double W = m_rect.width();
    const double H = m_rect.height();

    if (m_screenInfoList.size() >= 2) {
        m_pScreenItem2->show();
        m_pResolutionLabel2->show();
        m_pScreenItem1->setSingle(false);
        m_pScreenItem2->setSingle(false);
        m_pScreenItem1->setDevPixmap(screenPicture(m_screenInfoList.at(0).deviceType));
        m_pResolutionLabel1->setText(m_screenInfoList.at(0).resolution);
        m_pScreenItem2->setDevPixmap(screenPicture(m_screenInfoList.at(1).deviceType));
        m_pResolutionLabel2->setText(m_screenInfoList.at(1).resolution);
        // One of the two has to be marked. A choice already made is kept when the layout runs
        // again.
        if (!m_pScreenItem1->isChecked() && !m_pScreenItem2->isChecked())
            m_pScreenItem1->setChecked(true);

        // On a card 220 wide each column is about 108 wide, the left one starting at 0 and the
        // right one at about 113, which leaves a gap of 5.
        const double halfW = frac(27.0f / 55.0f) * W;
        const double rightX = frac(113.0f / 220.0f) * W;
        m_pResolutionLabel1->setPos(0, frac(19.0f / 120.0f) * H);
        m_pResolutionLabel1->resize(halfW, H / 8);
        m_pResolutionLabel2->setPos(rightX, frac(19.0f / 120.0f) * H);
        m_pResolutionLabel2->resize(halfW, H / 8);
        m_pScreenItem1->setPos(0, frac(67.0f / 240.0f) * H);
        m_pScreenItem1->resize(halfW, 0.35 * H);
        m_pScreenItem2->setPos(rightX, frac(67.0f / 240.0f) * H);
        m_pScreenItem2->resize(W - rightX + 1, 0.35 * H);
    } else {
        m_pScreenItem2->hide();
        m_pResolutionLabel2->hide();
        m_pScreenItem2->setPos(0, 0);
        m_pScreenItem2->resize(0.0, 0.0);
        m_pResolutionLabel2->setPos(0, 0);
        m_pResolutionLabel2->resize(0.0, 0.0);
        m_pScreenItem1->setSingle(true);
        m_pScreenItem2->setSingle(true);
        // With an empty list the first screen keeps the picture and text it had and is only moved
        // to the middle.
        if (m_screenInfoList.size() == 1) {
            m_pScreenItem1->setDevPixmap(screenPicture(m_screenInfoList.at(0).deviceType));
            m_pResolutionLabel1->setText(m_screenInfoList.at(0).resolution);
        }
        m_pResolutionLabel1->setPos(W / 4, frac(19.0f / 120.0f) * H);
        m_pResolutionLabel1->resize(W / 2, H / 8);
        m_pScreenItem1->setPos(W / 4, frac(67.0f / 240.0f) * H);
        m_pScreenItem1->resize(W / 2, 0.35 * H);
    }

    // On a card 240 high the title spans 5 to 35, the line lies at 42, a resolution spans about 38
    // to 68, the screens 67 to 151 and the address 151 to 196, where the bars begin. Changing one
    // fraction means checking its neighbours.
    m_pTitleLabel->setPos(W / 22, H / 48);
    m_pTitleLabel->resize(W - 2 * (W / 22), H / 8);
    m_pLineItem->setPos(0, 0.175 * H);
    m_pLineItem->setLine(0.02 * W, 0, 0.98 * W, 0);
    m_pIpLabel->setPos(0, frac(151.0f / 240.0f) * H);
    m_pIpLabel->resize(W, frac(3.0f / 16.0f) * H);
    // Both bars take the same place, as the setStateStyle calls show one and hide the other.
    for (QVReceiverProjectionItem *button : { m_pStartItem, m_pStopItem }) {
        button->setPos(0, frac(49.0f / 60.0f) * H);
        button->resize(int(W), int(0.1875 * H));
    }
    m_pConverItem->setPos(0, 0);
    m_pConverItem->resize(int(W), int(H));

    m_pTitleLabel->setFont(cardfont::withPixelSize(m_pTitleLabel->font(), int(frac(5.0f / 48.0f) * H)));
    // One font for both labels, so the two resolutions cannot differ in size.
    const QFont resolutionFont = cardfont::withPixelSize(m_pResolutionLabel2->font(), int(H / 20));
    m_pResolutionLabel1->setFont(resolutionFont);
    m_pResolutionLabel2->setFont(resolutionFont);
    m_pIpLabel->setFont(cardfont::withPixelSize(m_pIpLabel->font(), int(H / 12)));
    // Has to follow the resize of the bars above, which sets a font from the bar's height and
    // would overwrite this one.
    const QFont buttonFont = cardfont::withPixelSize(m_pStartItem->font(), int(frac(7.0f / 120.0f) * H));
    m_pStartItem->setFont(buttonFont);
    m_pStopItem->setFont(buttonFont);
}

void QVReceiverItem::setStateStyle_Projection()
{
    m_pStartItem->hide();
    m_pStopItem->show();
    // The stop bar and the cover belong to every style, the separate rotate button to style 1
    // alone.
    m_pRotateItem->setVisible(m_nStyle == 1);
    m_pConverItem->show();
}

void QVReceiverItem::setStateStyle_Normal()
{
    m_pStartItem->show();
    m_pStopItem->hide();
    m_pRotateItem->hide();
    m_pConverItem->hide();
}

// No flag is kept for this: the stop bar, switched by the two setStateStyle calls, is itself the
// state.
bool QVReceiverItem::isWorking() const
{
    // The card's own look, whether or not its page is on show.
    return m_pStopItem->isVisibleTo(this);
}

void QVReceiverItem::retranslateUi()
{
    // Outside style 0 the bars carry no text, so a language change must leave them empty.
    if (m_nStyle == 0) {
        m_pStartItem->setString(tr("Start Projection"));
        m_pStopItem->setString(tr("Disconnect Projection"));
    } else {
        m_pStartItem->setString(QString());
        m_pStopItem->setString(QString());
    }
    m_pConverItem->retranslateUi();
}

void QVReceiverItem::setScreen(int index)
{
    // Changes only the index that the next start or stop request carries; the marks on the screen
    // items stay as they are.
    m_nSelectedScreen = index;
    update();
}

void QVReceiverItem::releaseLater()
{
    // Deletion comes later in either case, so the card is taken out of sight at once.
    hide();
    clearFocus();
    // Within a nested event loop deleteLater could free the card while its handler is still on the
    // stack. With a handler running only the flag is set, and the last HandlerScope does the
    // deleting.
    if (m_nHandlerDepth > 0)
        m_bReleasePending = true;
    else
        deleteLater();
}

void QVReceiverItem::request(int func, int value1, int value2, int behavior)
{
    // Directly connected listeners run inside this emit and may drop the card, so nothing after it
    // uses a member. The record passed is null if it has been deleted meanwhile.
    emit senderFuncActivate(m_pDeviceInfo, func, QVariant(value1), QVariant(value2));
    QVUIDataManager::GetInstance()->recordBehavior(behavior);
}

void QVReceiverItem::slotStartProjection()
{
    HandlerScope scope(this);
    // The root flag is always 1 here; the photo-only branch has no way in.
    if (AppGlobalData::d()->isRoot() != 1)
        return;
    // Set before the request, so that whatever the signal starts can already read it.
    QVUIDataManager::GetInstance()->projectionStartTime = QDateTime::currentDateTime().toSecsSinceEpoch();
    request(SenderFunc_Projection, m_nSelectedScreen, 0, Behavior_StartProjection);
}

void QVReceiverItem::slotStopProjection()
{
    HandlerScope scope(this);
    request(SenderFunc_Stop, m_nSelectedScreen, 0, Behavior_StopProjection);
}

void QVReceiverItem::slotRotateScreen()
{
    HandlerScope scope(this);
    // The argument travels in the second value here, while start and stop put the selected screen
    // in the first.
    request(SenderFunc_Rotate, 0, -90, Behavior_RotateScreen);
}

void QVReceiverItem::slotScreenItemClicked(int id)
{
    HandlerScope scope(this);
    // Only the second screen's id selects the second; any other id falls to the first, so exactly
    // one of them is asked to be checked.
    const bool first = id == m_pScreenItem1->id() || id != m_pScreenItem2->id();
    m_pScreenItem1->setChecked(first);
    m_pScreenItem2->setChecked(!first);
    m_nSelectedScreen = id;
    // A lone screen leaves nothing to choose, so the click starts at once; with two it only
    // selects.
    if (m_screenInfoList.size() == 1) {
        slotStartProjection();
        // The start may have run listeners that released the card. The scope is a local with a
        // guarded pointer, so it can be asked even then.
        if (!scope.alive())
            return;
    }
    update();
}

void QVReceiverItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QVGraphicsObject::mouseReleaseEvent(event);
    // A press can give this focusable card the keyboard focus; it is not kept after the click.
    clearFocus();
}

void QVReceiverItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(200, 200, 200, 255), 1, Qt::SolidLine));
    painter->setBrush(Qt::white);
    // The radius of 10 is also that of the cover and of the bars' lower corners, so they must
    // change together. Styles other than 0 and 1 draw no background.
    if (m_nStyle == 0)
        painter->drawRoundedRect(m_rect, 10, 10);
    else if (m_nStyle == 1)
        painter->drawRect(m_rect);
}
