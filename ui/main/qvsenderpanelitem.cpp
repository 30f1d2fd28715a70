#include "ui/main/qvsenderpanelitem.h"

#include "core/appglobaldata.h"
#include "core/deviceinfo.h"
#include "ui/main/cardfont.h"
#include "ui/main/qvreceiveritem.h"
#include "ui/toolkit/focusscroll.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <utility>

QVSenderPanelItem::QVSenderPanelItem(int w, int h, QGraphicsItem *parent)
    : QVPageItem(w, h, parent)
{
    m_pHintItem = new QGraphicsTextItem(this);
    m_pHintItem->setPlainText(tr("Choose the device to be projected, click \"start projection\""));
    m_pHintItem->setFont(cardfont::withPixelSize(QFont(), 20 / devicePixelRatio()));
    m_pHintItem->setPos(200, 0);
}

QVSenderPanelItem::~QVSenderPanelItem() = default;

int QVSenderPanelItem::devicePixelRatio()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? qMax(1, int(screen->devicePixelRatio())) : 1;
}

QVReceiverItem *QVSenderPanelItem::itemFor(const QUuid &uid) const
{
    for (QVReceiverItem *card : m_itemList) {
        if (card->getItemId() == uid)
            return card;
    }
    return nullptr;
}

void QVSenderPanelItem::applyPeerCheck(QVReceiverItem *card, DeviceInfo *info)
{
    const DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    const bool isPeer = local->peer && !local->peer->uid.isNull() && local->peer->uid == info->uid;
    card->setChecked(isPeer);
}

void QVSenderPanelItem::addItem(DeviceInfo *info)
{
    // A contested id has no card: either of the hosts under it may be an impostor.
    if (!info || info->shareState == ShareStateSending || info->foundout == 0 || info->contested()) {
        update();
        return;
    }
    if (itemFor(info->uid))
        return;

    auto *card = new QVReceiverItem(0, this);
    card->setDeviceInfo(info);
    connect(card, SIGNAL(senderFuncActivate(DeviceInfo*,int,QVariant,QVariant)),
            this, SIGNAL(senderFuncActivate(DeviceInfo*,int,QVariant,QVariant)));
    connect(card, &QVReceiverItem::signalToShowPhotoView, this, &QVPageItem::signalToPhotoViewProjection);
    // A card never outlives its record, whether or not we are told it goes.
    connect(info, &QObject::destroyed, card, [this, card] {
        if (!m_itemList.contains(card))
            return;
        dropCard(card);
        updateItemPos();
    });
    m_itemList.append(card);
    applyPeerCheck(card, info);
    scheduleLayout();
}

void QVSenderPanelItem::dropCard(QVReceiverItem *card)
{
    m_itemList.removeOne(card);
    if (m_currentItem == card)
        m_currentItem.clear();
    card->setParent(nullptr);
    card->setParentItem(nullptr);
    // The card may be inside its own click handler (a modal box opened from
    // it runs the event loop): never free it here.
    card->releaseLater();
}

void QVSenderPanelItem::removeItem(DeviceInfo *info)
{
    if (info) {
        // An update still to come must not bring the card back.
        m_pendingUpdates.remove(info->uid);
        if (QVReceiverItem *card = itemFor(info->uid))
            dropCard(card);
    }
    scheduleLayout();
}

void QVSenderPanelItem::updateItem(DeviceInfo *info)
{
    if (!info) {
        update();
        return;
    }
    // A listed device may send its record thousands of times a second, on the
    // thread that also relays and paints the picture: its card follows the
    // last record once per turn of the event loop.
    const bool scheduled = !m_pendingUpdates.isEmpty();
    m_pendingUpdates.insert(info->uid, info);
    if (!scheduled)
        QMetaObject::invokeMethod(this, &QVSenderPanelItem::applyPendingUpdates, Qt::QueuedConnection);
}

void QVSenderPanelItem::applyPendingUpdates()
{
    const QHash<QUuid, QPointer<DeviceInfo>> pending = std::exchange(m_pendingUpdates, {});
    for (const QPointer<DeviceInfo> &info : pending) {
        // A record deleted meanwhile has taken its card with it.
        if (info)
            applyUpdate(info);
    }
}

void QVSenderPanelItem::applyUpdate(DeviceInfo *info)
{
    bool handled = false;
    if (QVReceiverItem *card = itemFor(info->uid)) {
        if (info->foundout == 0 || info->shareState == ShareStateSending || info->contested()) {
            dropCard(card);
            scheduleLayout();
            handled = true;
        } else if (info->shareState == ShareStateReceiving) {
            const DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
            bool projecting = false;
            if (local->peer && !local->peer->ip.toString().isEmpty()) {
                for (const SharingPointInfo &point : local->sharingPoints) {
                    if (point.ip == info->ip) {
                        projecting = true;
                        break;
                    }
                }
            }
            if (projecting)
                card->setStateStyle_Projection();
            else
                card->setStateStyle_Normal();
        } else {
            card->updateInfo();
            applyPeerCheck(card, info);
            if (info->shareState == ShareStateIdle)
                card->setStateStyle_Normal();
            handled = true;
        }
    }
    if (!handled && info->foundout == 1 && !info->contested()
        && (info->shareState == ShareStateIdle || info->shareState == ShareStateReceiving))
        addItem(info);
    update();
}

void QVSenderPanelItem::updateAllItem()
{
    updateItemPos();
}

QVSenderPanelItem::Grid QVSenderPanelItem::grid() const
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    const QRectF area = scene() ? scene()->sceneRect() : m_rect;
    Grid g;
    g.columns = qMax(1, area.width() > area.height() ? ui->landscapeColumnCount : ui->portraitColumnCount);
    const int r = devicePixelRatio();
    g.gap = 30.0 / r;
    g.side = int((m_rect.width() - (g.columns + 1) * g.gap) / g.columns);
    g.left = int(g.gap);
    g.top = int(60.0 / r);
    return g;
}

void QVSenderPanelItem::scheduleLayout()
{
    // Devices come and go in bursts (every loss of one check, a host sending
    // new ids): the cards are laid out once, when the burst has been handled.
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(
        this, [this] {
            if (m_layoutPending)
                updateItemPos();
        },
        Qt::QueuedConnection);
}

void QVSenderPanelItem::updateItemPos()
{
    m_layoutPending = false;
    const double W = m_rect.width();
    m_pHintItem->setPos(int((W - m_pHintItem->boundingRect().width()) * 0.5), 5);

    const Grid g = grid();
    for (int i = 0; i < m_itemList.size(); ++i) {
        QVReceiverItem *card = m_itemList.at(i);
        const int row = i / g.columns;
        const int column = i % g.columns;
        // A card lays out all its parts when resized: only a new card or a
        // new grid needs that.
        if (card->boundingRect().size() != QSizeF(g.side, g.side))
            card->resize(g.side, g.side);
        const QRectF box = card->boundingRect();
        card->setPos((box.width() + g.gap) * column + g.left, (box.height() + g.gap) * row + g.top);
    }
    if (!m_itemList.isEmpty()) {
        const double sceneHeight = scene() ? scene()->sceneRect().height() : m_rect.height();
        const int n = m_itemList.size();
        const double h = m_itemList.last()->boundingRect().height();
        const int rows = int((h + 30) * (n / g.columns + 1)) + 300;
        setBoundingRectHeight(int(qMax(sceneHeight, double(rows))));
    }
    update();
}

void QVSenderPanelItem::slotStopAllProjection()
{
    // A stop may end in a modal box that runs the event loop, where cards can
    // be dropped: walk a copy and skip cards that left the list.
    const QList<QVReceiverItem *> cards = m_itemList;
    for (QVReceiverItem *card : cards) {
        if (m_itemList.contains(card) && card->isWorking())
            card->slotStopProjection();
    }
}

void QVSenderPanelItem::retranslateUi()
{
    m_pHintItem->setPlainText(tr("Choose the device to be projected, click \"start projection\""));
    for (QVReceiverItem *card : m_itemList)
        card->retranslateUi();
    m_pHintItem->setPos(int((m_rect.width() - m_pHintItem->boundingRect().width()) * 0.5), 5);
}

void QVSenderPanelItem::doLeft(QKeyEvent *)
{
}

void QVSenderPanelItem::doRight(QKeyEvent *)
{
}

void QVSenderPanelItem::focusCard(QVReceiverItem *card, bool down)
{
    if (m_layoutPending)
        updateItemPos(); // the scroll below needs the card where it will be shown
    card->setFocus(Qt::OtherFocusReason);
    m_currentItem = card;

    const double S = scene() ? scene()->sceneRect().height() : m_rect.height();
    if (const auto y = panelYForFocus(mapToParent(card->pos()).y(), card->y(), card->boundingRect().height(), S, down))
        setPos(x(), *y);
}

void QVSenderPanelItem::doUp(QKeyEvent *event)
{
    if (m_itemList.isEmpty()) {
        m_currentItem.clear();
        emit signalPreWidgetFocus(event);
        return;
    }
    auto *current = qobject_cast<QVReceiverItem *>(m_currentItem.data());
    if (!current) {
        focusCard(m_itemList.last(), false);
        return;
    }
    current->clearFocus();
    const int index = m_itemList.indexOf(current);
    if (index <= 0) {
        m_currentItem.clear();
        emit signalPreWidgetFocus(event);
        return;
    }
    focusCard(m_itemList.at(index - 1), false);
}

void QVSenderPanelItem::doDown(QKeyEvent *event)
{
    if (m_itemList.isEmpty()) {
        m_currentItem.clear();
        emit signalNextWidgetFocus(event);
        return;
    }
    auto *current = qobject_cast<QVReceiverItem *>(m_currentItem.data());
    if (!current) {
        focusCard(m_itemList.first(), true);
        return;
    }
    current->clearFocus();
    const int index = m_itemList.indexOf(current);
    if (index < 0 || index == m_itemList.size() - 1) {
        m_currentItem.clear();
        emit signalNextWidgetFocus(event);
        return;
    }
    focusCard(m_itemList.at(index + 1), true);
}

void QVSenderPanelItem::doEnter(QKeyEvent *)
{
    auto *current = qobject_cast<QVReceiverItem *>(m_currentItem.data());
    if (!current || !m_itemList.contains(current))
        return;
    if (current->isWorking())
        current->slotStopProjection();
    else
        current->slotStartProjection();
}
