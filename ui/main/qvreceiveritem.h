#pragma once

#include "core/deviceinfo.h"
#include "ui/toolkit/qvgraphicsobject.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QVariant>

class QGraphicsLineItem;
class QPropertyAnimation;
class QVReceiverConverItem;
class QVReceiverLabelItem;
class QVReceiverProjectionItem;
class QVReceiverScreenItem;

// One screen listed on a card.
struct SenderScreenInfo
{
    QString resolution;
    int deviceType = 0;

    bool operator==(const SenderScreenInfo &other) const
    {
        return resolution == other.resolution && deviceType == other.deviceType;
    }
};

// Device picture per DeviceType code, relative to the application directory.
extern const QStringList g_receiver_screen_icon;

// The card of one receiver on the sender page: name, up to two screens, the
// address and the start/stop controls. It only asks (senderFuncActivate); the
// sender panel switches its look when the receiver's record says so.
class QVReceiverItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVReceiverItem(int style = 0, QGraphicsItem *parent = nullptr);
    ~QVReceiverItem() override;

    void setDeviceInfo(DeviceInfo *info);
    DeviceInfo *deviceInfo() const { return m_pDeviceInfo; }
    void updateInfo();
    QUuid getItemId() const;

    void resize(int w, int h);
    void resize(double w, double h) override { resize(int(w), int(h)); }
    virtual void setUiPos();

    void setStateStyle_Projection();
    void setStateStyle_Normal();
    bool isWorking() const;
    void retranslateUi();
    void setScreen(int index);
    int selectedScreen() const { return m_nSelectedScreen; }
    const QList<SenderScreenInfo> &screenInfoList() const { return m_screenInfoList; }

    // The card is being dropped. Freed at once unless one of its own handlers
    // is still running (a modal box opened from its click can run the event
    // loop, and a receiver may leave meanwhile); then freed once it returns.
    void releaseLater();

    // Parts, for the panel's layout checks and for tests.
    QVReceiverLabelItem *titleLabel() const { return m_pTitleLabel; }
    QVReceiverLabelItem *resolutionLabel(int i) const { return i == 0 ? m_pResolutionLabel1 : m_pResolutionLabel2; }
    QVReceiverScreenItem *screenItem(int i) const { return i == 0 ? m_pScreenItem1 : m_pScreenItem2; }
    QVReceiverLabelItem *ipLabel() const { return m_pIpLabel; }
    QVReceiverProjectionItem *startItem() const { return m_pStartItem; }
    QVReceiverProjectionItem *stopItem() const { return m_pStopItem; }
    QVReceiverConverItem *converItem() const { return m_pConverItem; }
    QGraphicsLineItem *lineItem() const { return m_pLineItem; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void senderFuncActivate(DeviceInfo *info, int func, QVariant value1, QVariant value2);
    void signalToShowPhotoView();
    void toShowUnrootMessageBox();
    void toResetBrothersState(QVReceiverItem *sender);

public slots:
    void slotStartProjection();
    void slotStopProjection();

private slots:
    void slotScreenItemClicked(int id);
    void slotRotateScreen();

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    friend class HandlerScope;
    void initUi();
    void showDevice();
    void request(int func, int value1, int value2, int behavior);

    QList<SenderScreenInfo> m_screenInfoList;
    // The shared state deletes records whenever a device goes; the card may
    // hear of it later, or not at all.
    QPointer<DeviceInfo> m_pDeviceInfo;
    QVReceiverLabelItem *m_pTitleLabel = nullptr;
    QGraphicsLineItem *m_pLineItem = nullptr;
    QVReceiverLabelItem *m_pResolutionLabel1 = nullptr;
    QVReceiverLabelItem *m_pResolutionLabel2 = nullptr;
    QVReceiverScreenItem *m_pScreenItem1 = nullptr;
    QVReceiverScreenItem *m_pScreenItem2 = nullptr;
    QVReceiverLabelItem *m_pIpLabel = nullptr;
    QVReceiverProjectionItem *m_pStartItem = nullptr;
    QVReceiverProjectionItem *m_pStopItem = nullptr;
    QVReceiverProjectionItem *m_pRotateItem = nullptr;
    QVReceiverConverItem *m_pConverItem = nullptr;
    QPropertyAnimation *m_pRotateAnimation = nullptr;
    int m_nSelectedScreen = 0;
    int m_nStyle = 0;
    // Handlers of this card on the stack, and a release waiting for them.
    int m_nHandlerDepth = 0;
    bool m_bReleasePending = false;
    // A record has been shown: one equal to it needs no new layout.
    bool m_bShown = false;
};
