#pragma once

#include "ui/toolkit/qvpageitem.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>

class DeviceInfo;
class QGraphicsTextItem;
class QVReceiverItem;

// The sender page: one card per receiver that may be projected to, in a grid
// under a one-line hint. It moves itself up and down to keep the card with
// the key focus in view.
class QVSenderPanelItem : public QVPageItem
{
    Q_OBJECT
public:
    QVSenderPanelItem(int w, int h, QGraphicsItem *parent = nullptr);
    ~QVSenderPanelItem() override;

    void addItem(DeviceInfo *info);
    void removeItem(DeviceInfo *info);
    // Takes effect on the next turn of the event loop, once for however many
    // records of a device came in this one.
    void updateItem(DeviceInfo *info);
    bool updatesPending() const { return !m_pendingUpdates.isEmpty(); }
    void updateAllItem();
    // Lays the cards out now. Adding and removing cards only asks for a
    // layout, which runs once on the next turn of the event loop.
    void updateItemPos();
    bool layoutPending() const { return m_layoutPending; }
    int getReceiverItemNum() const { return m_itemList.size(); }
    void retranslateUi();

    const QList<QVReceiverItem *> &items() const { return m_itemList; }
    QVReceiverItem *itemFor(const QUuid &uid) const;
    QGraphicsTextItem *hintItem() const { return m_pHintItem; }
    QGraphicsItem *focusItem() const { return m_currentItem.data(); }

    // Layout values for the current scene and screen (gap, card side, margins).
    struct Grid
    {
        int columns = 1;
        double gap = 30;
        int side = 0;
        int left = 30;
        int top = 60;
    };
    Grid grid() const;

public slots:
    void slotStopAllProjection();

protected:
    void doLeft(QKeyEvent *event) override;
    void doRight(QKeyEvent *event) override;
    void doUp(QKeyEvent *event) override;
    void doDown(QKeyEvent *event) override;
    void doEnter(QKeyEvent *event) override;

private:
    void dropCard(QVReceiverItem *card);
    void applyPendingUpdates();
    void applyUpdate(DeviceInfo *info);
    void scheduleLayout();
    void applyPeerCheck(QVReceiverItem *card, DeviceInfo *info);
    void focusCard(QVReceiverItem *card, bool down);
    static int devicePixelRatio();

    QList<QVReceiverItem *> m_itemList;
    QGraphicsTextItem *m_pHintItem = nullptr;
    bool m_layoutPending = false;
    QHash<QUuid, QPointer<DeviceInfo>> m_pendingUpdates;
};
