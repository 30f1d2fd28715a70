#include "core/coordinator/mediator.h"

#include "core/appglobaldata.h"
#include "core/downloader.h"
#include "core/updatechecker.h"
#include "core/deviceinfo.h"
#include "core/messager.h"
#include "ui/main/qvmainui.h"
#include "ui/main/uifunctypes.h"
#include "ui/toolkit/qvquitmessageboxdialog.h"
#include "ui/toolkit/qvuidatamanager.h"
#include "viewer/uiutil.h"
#include "viewer/viewerwidget.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcMediator, "quorvel.mediator", QtCriticalMsg)

Mediator *gMediator = nullptr;

namespace {

constexpr int kMaxReceivers = 5;
constexpr int kReadyRepeats = 3;

Mediator::MessageBoxHandler &messageBoxHandler()
{
    static Mediator::MessageBoxHandler handler;
    return handler;
}

DeviceInfo *local()
{
    return AppGlobalData::d()->getLocalDevice();
}

DeviceInfo *knownDevice(const QUuid &uid)
{
    return AppGlobalData::d()->getDeviceInfoFromUID(uid);
}

bool sameHost(const QHostAddress &a, const QHostAddress &b)
{
    return !a.isNull() && a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

// The device at the other end of the current share sent this.
bool fromPeer(const QUuid &uid, const QHostAddress &src)
{
    return local()->peer->isSentBy(uid, src);
}

// The receiver we asked to show our screen, and still ask: answers to our
// request count only from it. Neither the sender we are watching nor a
// receiver the user has stopped since may start or end our share.
bool fromReceiverWeAsked(const QUuid &uid, const QHostAddress &src)
{
    const DeviceInfo *me = local();
    const QList<SharingPointInfo> &points = me->sharingPoints;
    return fromPeer(uid, src) && me->shareState != ShareStateReceiving
        && std::any_of(points.cbegin(), points.cend(),
                       [&](const SharingPointInfo &point) { return point.isSentBy(uid, src); });
}

// Share resets keep a switch to a waiting sender alive.
void cleanupShareKeepingSwitch()
{
    DeviceInfo *device = local();
    const int pending = device->pendingReopen;
    device->cleanupShare();
    if (pending == 1)
        device->pendingReopen = 1;
}

void removeSharingPoint(const QHostAddress &address)
{
    QList<SharingPointInfo> &points = local()->sharingPoints;
    for (int i = points.size() - 1; i >= 0; --i) {
        if (sameHost(points.at(i).ip, address))
            points.removeAt(i);
    }
}

} // namespace

void Mediator::setMessageBoxHandler(MessageBoxHandler handler)
{
    messageBoxHandler() = std::move(handler);
}

QMessageBox::StandardButton Mediator::showMessage(QMessageBox::Icon icon, const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons)
{
    if (messageBoxHandler())
        return messageBoxHandler()(icon, title, text, buttons);
    switch (icon) {
    case QMessageBox::Warning:
        return QMessageBox::warning(nullptr, title, text, buttons);
    case QMessageBox::Question:
        return QMessageBox::question(nullptr, title, text, buttons);
    default:
        return QMessageBox::information(nullptr, title, text, buttons);
    }
}

Mediator::Mediator(QApplication *app, QObject *parent)
    : Mediator(app, Options(), parent)
{
}

Mediator::Mediator(QApplication *app, const Options &options, QObject *parent)
    : QObject(parent)
    , app(app)
    , m_options(options)
{
    uu = nullptr;
    AppGlobalData::d()->collectLocalDeviceInfo();
    QVUIDataManager::GetInstance()->initLanguageModule(app);
    initUIWidets();

    srvCtrller = m_options.screenServer ? new SrvCtrllerMac(*m_options.screenServer) : new SrvCtrllerMac();
    srvCtrller->start();

    downloader = new Downloader(this);
    connect(downloader, SIGNAL(dlFinished(QString)), this, SLOT(dlFinishedSlot(QString)));
    connect(downloader, SIGNAL(dlProgress(qint64,qint64)), this, SLOT(dlProgressSlot(qint64,qint64)));
    updateChecker = new UpdateChecker(this);
    connect(updateChecker, SIGNAL(versionCheckFinished(int,QString)), this,
            SLOT(versionCheckFinishedSlot(int,QString)));

    initMsger();
    initProxy();

    refreshTimer.setParent(this);
    refreshTimer.setObjectName(QStringLiteral("refreshWindow"));
    refreshTimer.setSingleShot(true);
    connect(&refreshTimer, SIGNAL(timeout()), this, SLOT(timerRefreshFinishedSlot()));

    m_switchTimer.setParent(this);
    m_switchTimer.setObjectName(QStringLiteral("switchTimeout"));
    m_switchTimer.setSingleShot(true);
    connect(&m_switchTimer, &QTimer::timeout, this, &Mediator::abandonSwitch);

    m_portsTimer.setParent(this);
    m_portsTimer.setObjectName(QStringLiteral("portsRetry"));
    m_portsTimer.setSingleShot(true);
    connect(&m_portsTimer, &QTimer::timeout, this, &Mediator::holdPorts);

    AppGlobalData::d()->setScreenSaver(false);
}

void Mediator::initUIWidets()
{
    if (!uu)
        uu = new UIUtil(nullptr);
    QVUIDataManager::GetInstance()->initUIDataModule(0, 0);
    mainUI = new QVMainUI(nullptr);

    connect(mainUI, SIGNAL(funcActivateSiganls(int,QVariant)), this, SLOT(funcActivateSlot(int,QVariant)));
    connect(mainUI, SIGNAL(senderFuncActivateSiganls(DeviceInfo*,int,QVariant,QVariant)), this,
            SLOT(senderFuncActivateSlot(DeviceInfo*,int,QVariant,QVariant)));
    connect(mainUI, SIGNAL(viewerFuncActivate(int)), this, SLOT(viewerFuncActivatelot(int)));
    connect(mainUI, SIGNAL(exitApp()), this, SLOT(exitAppSlot()));
    connect(mainUI, SIGNAL(refreshDeviceList()), this, SLOT(requestRefreshSlot()));
    connect(mainUI, SIGNAL(changeDeviceName(QString)), this, SLOT(changeDeviceNameSlot(QString)));
    connect(mainUI, SIGNAL(checkUpdate(bool)), this, SLOT(checkUpdate(bool)));
    connect(mainUI, SIGNAL(enterPage(int)), this, SLOT(onEnterPage(int)));
    connect(mainUI, SIGNAL(sharePictureSceneScreen(QImage)), this, SLOT(sharePictureSceneScreenSlot(QImage)));
    connect(mainUI, SIGNAL(miniFuncSiganls()), this, SLOT(miniFuncSlot()));
    connect(mainUI, SIGNAL(androidBackKeyPress()), this, SLOT(androidBackKeyPressSlot()));
    connect(this, SIGNAL(backActivate()), mainUI, SIGNAL(mainuiBackActivate()));
    connect(this, SIGNAL(signalToReturn()), mainUI, SIGNAL(mainuiSignalToReturn()));
    connect(this, SIGNAL(signanlToExitPhotoList()), mainUI, SIGNAL(mainuiSignanlToExitPhotoList()));

    quitDialog = new QVQuitMessageBoxDialog(mainUI);
}

void Mediator::initMsger()
{
    messager = new Messager(this, m_options.udpBindPort);
    if (m_options.udpDestinationPort)
        messager->setDestinationPort(*m_options.udpDestinationPort);
    if (m_options.broadcastAddresses)
        messager->setBroadcastAddresses(*m_options.broadcastAddresses);

    connect(messager, SIGNAL(broadcastNewComerSignal(QHostAddress)), this, SLOT(broadcastNewComerSlot(QHostAddress)));
    connect(messager, SIGNAL(broadcastUpdateSignal(QHostAddress)), this, SLOT(broadcastUpdateSlot(QHostAddress)));
    connect(messager, SIGNAL(broadcastGoneSignal(QUuid,QHostAddress)), this,
            SLOT(broadcastGoneSlot(QUuid,QHostAddress)));
    connect(messager, SIGNAL(newDeviceInfoSignal(QUuid,QHostAddress)), this,
            SLOT(newDeviceInfoSlot(QUuid,QHostAddress)));
    connect(messager, SIGNAL(updatedDeviceInfoSignal(QUuid,QHostAddress)), this,
            SLOT(updatedDeviceInfoSlot(QUuid,QHostAddress)));
    connect(messager, SIGNAL(shareProtocolSignal(QUuid,QHostAddress,ShareProtocolDef,int)), this,
            SLOT(shareProtocolSlot(QUuid,QHostAddress,ShareProtocolDef,int)));
    connect(messager, SIGNAL(heartbeatConnLostSignal(QHostAddress)), this, SLOT(heartbeatConnLostSlot(QHostAddress)));
    connect(messager, SIGNAL(ctrlViewerSignal(QUuid,QHostAddress,int,int,QString)), this,
            SLOT(ctrlViewerSlot(QUuid,QHostAddress,int,int,QString)));
}

void Mediator::initProxy()
{
    proxyer = new Proxyer(m_options.relayPorts, this);
    // A stream on the remote port is taken only from the sender we are showing:
    // anyone else would replace the running projection.
    proxyer->setStreamAdmission([this](const QHostAddress &from) { return admitsStream(from); });

    connect(proxyer, SIGNAL(remoteDisconnSignal(int)), this, SLOT(remoteDisconnSlot(int)));
    connect(proxyer, SIGNAL(viewerReady()), this, SLOT(viewerReadySlot()));
    connect(proxyer, SIGNAL(beforeLocalConnServer()), this, SLOT(beforeLocalConnServerSlot()));
    connect(proxyer, &Proxyer::serverLostClientConnect, this, &Mediator::slotServerLostClientConnect);
    // A screen server the relay cannot reach counts as stopped and is started again.
    connect(proxyer, &Proxyer::screenServerUnreachable, srvCtrller, &SrvCtrllerMac::screenServerUnreachable);
}

Mediator::~Mediator()
{
    AppGlobalData::d()->setScreenSaver(true);
    // The controller outlives us; it must not bring a server back for a
    // program that is ending.
    if (srvCtrller)
        srvCtrller->beginExit();
    refreshTimer.stop();
    m_switchTimer.stop();
    m_portsTimer.stop();

    // The window stops its projecting cards while it goes; from here on their
    // stops only send datagrams and nothing reaches back into the window.
    m_stopping = true;
    if (mainUI)
        delete mainUI.data();
    // A viewer that never reached the window is ours to free.
    if (viewerWidget)
        delete viewerWidget.data();
}

Mediator *Mediator::inst()
{
    return gMediator;
}

QVMainUI *Mediator::mainWindow() const
{
    return mainUI;
}

ViewerWidget *Mediator::viewer() const
{
    return viewerWidget;
}

void Mediator::run()
{
    holdPorts();
    messager->broadcastNewComer(1);
    // Read, as ever, but the window shows either way.
    (void)AppGlobalData::d()->getStartMini();
    if (mainUI)
        mainUI->show();
}

// Another local user may bind our ports before we start. Whatever we said
// under our id would then draw answers, share requests and streams to that
// program instead of us.
void Mediator::holdPorts()
{
    // Each part takes what it can on every pass.
    const bool lan = messager->holdsPort();
    const bool relay = proxyer->holdsPorts();
    const bool held = lan && relay;
    if (held)
        m_portsTimer.stop();
    else
        m_portsTimer.start(m_options.portsRetryMs);
    if (held != messager->isMuted()) {
        if (!held)
            qCInfo(lcMediator) << "still cannot receive";
        return;
    }
    if (held)
        qCInfo(lcMediator) << "holding our ports: receiving again";
    else
        qCWarning(lcMediator).noquote() << "cannot receive: another program holds"
                                        << (lan ? "a relay port" : "the LAN port");
    messager->setMuted(!held);
    if (mainUI)
        mainUI->setCanReceive(held);
}

// --- life cycle and settings -------------------------------------------------

void Mediator::exitAppSlot()
{
    onUIButtonClicked(-2);
}

void Mediator::onUIButtonClicked(int id)
{
    if (id != -2)
        return;
    if (viewerWidget) {
        if (viewerBusy())
            viewerWidget->close();
        delete viewerWidget.data();
        viewerWidget = nullptr;
    }
    if (srvCtrller)
        srvCtrller->stop(true);
    QCoreApplication::quit();
}

void Mediator::changeDeviceNameSlot(QString name)
{
    AppGlobalData::d()->setDeviceName(name);
    messager->broadcastUpdateDeviceInfo(1);
}

void Mediator::onEnterPage(int page)
{
    local()->foundout = page == Page_Waiting ? 1 : (AppGlobalData::d()->getFoundout() ? 1 : 0);
    messager->broadcastUpdateDeviceInfo(1);
}

void Mediator::funcActivateSlot(int nFunc, QVariant value)
{
    Q_UNUSED(value)
    if (nFunc != Func_AllowFound || !mainUI)
        return;
    if (mainUI->getCurrectPage() == Page_Waiting)
        local()->foundout = 1;
    messager->broadcastUpdateDeviceInfo(1);
}

void Mediator::checkUpdate(bool focusUpdate)
{
    Q_UNUSED(focusUpdate)
}

void Mediator::sharePictureSceneScreenSlot(QImage image)
{
    Q_UNUSED(image)
}

void Mediator::miniFuncSlot() {}

void Mediator::androidBackKeyPressSlot() {}

void Mediator::versionCheckFinishedSlot(int webver, QString downloadURL)
{
    Q_UNUSED(webver)
    Q_UNUSED(downloadURL)
}

void Mediator::dlProgressSlot(qint64 r, qint64 totalbytes)
{
    if (totalbytes > 0)
        (void)QString::number(r * 100 / totalbytes);
}

void Mediator::dlFinishedSlot(QString s)
{
    const QMessageBox::StandardButton answer =
        showMessage(QMessageBox::Question, tr("tip"), tr("New version is valid, update now?"),
                    QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    AppGlobalData::d()->runasAdmin(s);
    onUIButtonClicked(-2);
}

// --- discovery ---------------------------------------------------------------

void Mediator::broadcastNewComerSlot(QHostAddress dst)
{
    // The device we share with has restarted: that share is over. A newcomer
    // under another id at its address is someone else.
    if (fromPeer(messager->handledUid(), dst))
        terminalconn(nullptr);
    messager->sendLocalDeviceInfo(local(), dst, port_udp_ctrl);
    if (DeviceInfo *device = AppGlobalData::d()->getDeviceInfoFromHostAddr(dst)) {
        if (mainUI)
            mainUI->onSenderAddDevice(device);
    }
}

void Mediator::broadcastUpdateSlot(QHostAddress dst)
{
    if (DeviceInfo *device = AppGlobalData::d()->getDeviceInfoFromHostAddr(dst)) {
        if (mainUI)
            mainUI->onSenderAddDevice(device);
    }
    messager->sendLocalDeviceInfo(local(), dst, port_udp_ctrl);
    if (mainUI)
        mainUI->onSenderDeviceUpdate(nullptr);
}

void Mediator::broadcastGoneSlot(QUuid uid, QHostAddress dst)
{
    Q_UNUSED(dst)
    if (DeviceInfo *device = knownDevice(uid)) {
        if (mainUI)
            mainUI->onSenderRemoveDevice(device);
    }
}

void Mediator::newDeviceInfoSlot(QUuid uid, QHostAddress dst)
{
    messager->sendLocalDeviceInfo(local(), dst, port_udp_ctrl);
    if (!mainUI)
        return;
    if (DeviceInfo *device = knownDevice(uid))
        mainUI->onSenderAddDevice(device);
    else
        mainUI->onSenderDeviceUpdate(nullptr);
}

void Mediator::updatedDeviceInfoSlot(QUuid uid, QHostAddress dst)
{
    Q_UNUSED(dst)
    if (mainUI)
        mainUI->onSenderDeviceUpdate(knownDevice(uid));
}

void Mediator::heartbeatConnLostSlot(QHostAddress dst)
{
    // A reinstalled peer may answer from the same address under a new id; the
    // record that went silent is the one to drop, not the live one.
    QMap<QUuid, DeviceInfo *> *devices = AppGlobalData::d()->getRemoteDevices();
    DeviceInfo *device = nullptr;
    for (DeviceInfo *candidate : qAsConst(*devices)) {
        if (sameHost(candidate->ip, dst) && candidate->aliveCount < -2) {
            device = candidate;
            break;
        }
    }
    if (!device)
        device = AppGlobalData::d()->getDeviceInfoFromHostAddr(dst);

    // Out of the map before anything can reach the pages: ending the share
    // drops the relay, whose report looks the receiver up by address and
    // would give the record a card again just before it is deleted.
    const std::unique_ptr<DeviceInfo> lost(device ? devices->take(device->uid) : nullptr);
    if (lost && mainUI)
        mainUI->onSenderRemoveDevice(lost.get());
    // Without a record there is no id to check; only the peer's address is left.
    const bool peerLost = lost ? fromPeer(lost->uid, lost->ip) : sameHost(local()->peer->ip, dst);
    if (peerLost)
        terminalconn(lost.get());
}

void Mediator::requestRefreshSlot()
{
    m_refreshDrops = messager->droppedDatagrams();
    messager->sendRefreshRequest();
    refreshTimer.start(m_options.refreshWindowMs);
}

void Mediator::timerRefreshFinishedSlot()
{
    // An answer the system dropped for want of room says nothing of its sender.
    if (messager->droppedDatagrams() != m_refreshDrops) {
        qCInfo(lcMediator) << "datagrams dropped during the refresh: no device dropped";
        return;
    }
    QMap<QUuid, DeviceInfo *> *devices = AppGlobalData::d()->getRemoteDevices();
    const QMap<QUuid, DeviceInfo *> snapshot = *devices;
    for (DeviceInfo *device : snapshot) {
        // Dropped, its id would go to the next host that speaks under it.
        if (!device->stale || device->silenceDisputed())
            continue;
        const std::unique_ptr<DeviceInfo> silent(devices->take(device->uid));
        if (mainUI)
            mainUI->onSenderRemoveDevice(silent.get());
    }
}

// --- sender: starting and stopping -------------------------------------------

void Mediator::senderFuncActivateSlot(DeviceInfo *device, int nFunc, QVariant a, QVariant b)
{
    if (m_stopping) {
        // The window is going: its projecting cards only tell their receivers.
        if (nFunc == SenderFunc_Stop && device) {
            messager->sendShareProtocol(ShareProtocolStop, 0, device->ip, port_udp_ctrl);
            removeSharingPoint(device->ip);
        }
        return;
    }

    const int clients = proxyer->getClientCount();
    if ((nFunc == SenderFunc_Projection || nFunc == SenderFunc_Photo) && clients >= kMaxReceivers) {
        showMessage(QMessageBox::Warning, tr("tip"), tr("You have exceeded the maximum number of receivers."),
                    QMessageBox::Ok);
        return;
    }
    if (!device)
        return;

    switch (nFunc) {
    case SenderFunc_Projection:
    case SenderFunc_Photo:
        device->selectedScreen = quint8(a.toInt());
        shareTo(device);
        break;
    case SenderFunc_Stop:
        disconn(device);
        break;
    case SenderFunc_Rotate:
        messager->sendCtrlViewer(0, b.toInt(), nullptr, device->ip, port_udp_ctrl);
        break;
    default:
        break;
    }
}

void Mediator::shareTo(DeviceInfo *device)
{
    if (!device)
        return;
    if (srvCtrller && srvCtrller->getSrvStatus() != SrvStatusRunning) {
        showMessage(QMessageBox::Information, tr("tip"), tr("You're in view-only mode!"), QMessageBox::Ok);
        return;
    }
    if (device->shareState != ShareStateIdle && device->shareState != ShareStateReceiving)
        return;
    // Two hosts speak under its id; either may be the impostor.
    if (device->contested()) {
        qCInfo(lcMediator) << "no share with a contested id at" << device->ip.toString();
        return;
    }

    DeviceInfo *me = local();
    me->newShareInit();
    me->shareState = ShareStateIdle;
    *me->peer = SharingPointInfo(device->uid, device->ip);
    me->sharingPoints.append(SharingPointInfo(device->uid, device->ip));
    qCInfo(lcMediator) << "asking" << device->ip.toString() << "to receive";
    messager->sendShareProtocol(ShareProtocolRequest, device->selectedScreen, device->ip, port_udp_ctrl);
}

void Mediator::disconn(DeviceInfo *device)
{
    if (!device)
        return;
    if (proxyer->getRunningMode() == 1) {
        if (viewerBusy())
            viewerWidget->close();
    } else {
        messager->sendShareProtocol(ShareProtocolStop, 0, device->ip, port_udp_ctrl);
        // Our screen stops going there now, whether or not the receiver closes
        // its side. On the next turn, as a receiver's own close would come:
        // the stop is a card's click, still under way.
        const QHostAddress address = device->ip;
        Proxyer *relay = proxyer;
        QMetaObject::invokeMethod(
            relay, [relay, address] { relay->disconnReceiver(address); }, Qt::QueuedConnection);
    }
    removeSharingPoint(device->ip);
}

void Mediator::beforeLocalConnServerSlot()
{
    DeviceInfo *me = local();
    me->shareState = ShareStateSending;
    messager->broadcastUpdateDeviceInfo(1);
    if (DeviceInfo *device = knownDevice(me->peer->uid)) {
        if (mainUI && !m_stopping)
            mainUI->onShowSenderTip(device->name);
    }
}

void Mediator::slotServerLostClientConnect(QHostAddress address)
{
    qCInfo(lcMediator) << "no longer sending to" << address.toString();
    removeSharingPoint(address);
    // The receiver's card shows whether we project to it; it may say nothing
    // more (it was taken over, or cut us off), so its card is turned back here.
    if (DeviceInfo *device = AppGlobalData::d()->getDeviceInfoFromHostAddr(address)) {
        if (mainUI && !m_stopping)
            mainUI->onSenderDeviceUpdate(device);
    }
}

// --- share messages ----------------------------------------------------------

void Mediator::shareProtocolSlot(QUuid uid, QHostAddress dst, ShareProtocolDef command, int value)
{
    const DeviceInfo *sender = knownDevice(uid);
    if (!sender)
        return;
    DeviceInfo *me = local();

    switch (command) {
    case ShareProtocolRequest:
        // No new share with an id two hosts speak under; a running one ends
        // as any other does.
        if (sender->contested())
            return;
        // A relay port held by another program would give it the sender's
        // stream or the viewer's input: refused, as when shares are not taken.
        if (!me->shareIn || !proxyer->holdsPorts()) {
            messager->sendShareProtocol(ShareProtocolRefused, 2, dst, port_udp_ctrl);
            return;
        }
        me->selectedScreen = quint8(value);
        if (me->shareState == ShareStateIdle) {
            qCInfo(lcMediator) << "receiving from" << dst.toString();
            reopenViewerWidget(uid, dst);
        } else if (me->shareState == ShareStateReceiving) {
            if (!viewerWidget) {
                me->cleanupShare();
                messager->broadcastUpdateDeviceInfo(1);
                return;
            }
            // Another sender takes over: cut the current one off, stop its
            // picture and open the newcomer's once the old one is gone.
            qCInfo(lcMediator) << "switching from" << me->peer->ip.toString() << "to" << dst.toString();
            me->pendingReopen = 1;
            if (!me->peer->ip.isNull())
                messager->sendCutoffConnReason(CutoffReplacedBySender, me->peer->ip, port_udp_ctrl);
            pendingSharer = SharingPointInfo(uid, dst);
            m_switchTimer.start(m_options.switchTimeoutMs);
            viewerWidget->hideShare();
            tryCompleteSwitch();
        }
        return;

    case ShareProtocolReady:
        // Only the device we are handshaking with may start a stream: a stray
        // ready from anyone else must not make us send our screen there.
        if (!fromPeer(uid, dst))
            return;
        if (value == 0) {
            // Our stream goes only where we asked.
            if (!fromReceiverWeAsked(uid, dst))
                return;
            if (me->handshakeCount == 0) {
                proxyer->sendShareInitPackage(dst);
                messager->broadcastUpdateDeviceInfo(1);
                ++me->handshakeCount;
            }
            messager->sendShareProtocol(ShareProtocolReady, 1, dst, port_udp_ctrl);
        } else if (value == 1) {
            if (me->handshakeCount == 0) {
                messager->broadcastUpdateDeviceInfo(1);
                ++me->handshakeCount;
            }
        }
        return;

    case ShareProtocolRefused:
        if (fromReceiverWeAsked(uid, dst))
            me->cleanupShare();
        return;

    case ShareProtocolStop:
        // The sender's word to the receiver it asked. A receiver of ours that
        // sent it would have us tell everyone we are idle while our screen
        // still streams to it.
        if (!fromPeer(uid, dst) || me->shareState != ShareStateReceiving)
            return;
        qCInfo(lcMediator) << "stop from" << dst.toString();
        if (viewerWidget && viewerBusy()) {
            if (!viewerWidget->hideShare())
                return; // the viewer closes when its session has ended
        }
        cleanupShareKeepingSwitch();
        messager->broadcastUpdateDeviceInfo(1);
        return;
    }
}

// --- receiver: the viewer ----------------------------------------------------

void Mediator::reopenViewerWidget(QUuid uid, QHostAddress address)
{
    DeviceInfo *me = local();
    me->newShareInit();
    me->shareState = ShareStateReceiving;
    *me->peer = SharingPointInfo(uid, address);

    if (!viewerWidget) {
        viewerWidget = new ViewerWidget(nullptr);
        viewerWidget->setGeometry(uu->getCenterRect(uu->screenRect, 1024, 768, true));
        connect(viewerWidget, SIGNAL(conningClosing()), this, SLOT(conningClosingSlot()));
        connect(viewerWidget, SIGNAL(closedSignal()), this, SLOT(viewerClosedSlot()));
    }
    if (DeviceInfo *sender = knownDevice(uid)) {
        viewerWidget->operate = sender->operate != 0;
        viewerWidget->setDeviceType(char(sender->deviceType));
        viewerWidget->setKeepAspectRatio(sender->deviceType == DeviceTypeAndroid
                                         || sender->deviceType == DeviceTypeIOS);
    }
    viewerWidget->showShare(0);
    m_viewerOpen = true;

    const QList<QScreen *> screens = QGuiApplication::screens();
    QRect target = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    if (screens.size() > 1 && me->selectedScreen < screens.size())
        target = screens.at(me->selectedScreen)->geometry();

    viewerWidget->resize(target.size());
    viewerWidget->move(0, 0);
    if (mainUI) {
        mainUI->onViewerSetWdiget(viewerWidget);
        mainUI->onViewerShow(target);
    }
}

void Mediator::viewerReadySlot()
{
    const SharingPointInfo peer = *local()->peer;
    if (peer.ip.isNull())
        return;
    for (int i = 0; i < kReadyRepeats; ++i)
        messager->sendShareProtocol(ShareProtocolReady, 0, peer.ip, port_udp_ctrl);
    if (DeviceInfo *sender = knownDevice(peer.uid)) {
        if (mainUI)
            mainUI->onViewerSetProperty(0, sender, QVariant(0), QVariant(0));
    }
}

void Mediator::conningClosingSlot()
{
    ++m_closeDepth;
    proxyer->disconnClientLocal();
    proxyer->disconnServerLocal();
    cleanupShareKeepingSwitch();
    messager->broadcastUpdateDeviceInfo(1);
    --m_closeDepth;
}

void Mediator::viewerClosedSlot()
{
    // Dropping the sender's stream reports its end synchronously, and that
    // report closes the viewer again: the nested call has nothing left to do.
    if (m_closeDepth > 0)
        return;
    m_viewerOpen = false;
    ++m_closeDepth;
    proxyer->disconnClientRemote();
    proxyer->disconnServerRemote();
    if (mainUI && !m_stopping)
        mainUI->onViewerHide();
    cleanupShareKeepingSwitch();
    messager->broadcastUpdateDeviceInfo(1);
    --m_closeDepth;
    tryCompleteSwitch();
}

// The viewer is showing or still connecting, so its close handling is to come.
// Kept as our own flag: the widget stays visible until its close event returns.
bool Mediator::viewerBusy() const
{
    return viewerWidget && m_viewerOpen && m_closeDepth == 0;
}

bool Mediator::admitsStream(const QHostAddress &from) const
{
    const DeviceInfo *me = AppGlobalData::d()->getLocalDevice();
    return me->shareState == ShareStateReceiving && me->pendingReopen != 1 && sameHost(me->peer->ip, from);
}

void Mediator::tryCompleteSwitch()
{
    DeviceInfo *me = local();
    if (me->pendingReopen != 1)
        return;
    if (pendingSharer.uid.isNull() || pendingSharer.ip.isNull()) {
        // Nobody is waiting: never reopen a viewer for no sender.
        me->pendingReopen = 0;
        return;
    }
    if (m_closeDepth > 0 || viewerBusy() || m_switchQueued)
        return;
    // Not from inside the close handling: the widget still hides itself when
    // that returns, which would hide the new sender's picture.
    m_switchQueued = true;
    QMetaObject::invokeMethod(this, &Mediator::completeSwitch, Qt::QueuedConnection);
}

void Mediator::completeSwitch()
{
    m_switchQueued = false;
    DeviceInfo *me = local();
    if (me->pendingReopen != 1 || viewerBusy())
        return;
    const SharingPointInfo next = pendingSharer;
    if (next.ip.isNull() || !knownDevice(next.uid)) {
        abandonSwitch();
        return;
    }
    m_switchTimer.stop();
    pendingSharer = SharingPointInfo();
    // No stream of the old sender may outlive the switch.
    me->pendingReopen = 0;
    proxyer->disconnClientRemote();
    qCInfo(lcMediator) << "switched to" << next.ip.toString();
    reopenViewerWidget(next.uid, next.ip);
}

void Mediator::abandonSwitch()
{
    m_switchTimer.stop();
    DeviceInfo *me = local();
    const bool wasSwitching = me->pendingReopen == 1;
    const SharingPointInfo waiting = pendingSharer;
    pendingSharer = SharingPointInfo();
    me->pendingReopen = 0;
    if (!wasSwitching)
        return;
    qCInfo(lcMediator) << "gave up switching to a new sender";
    // The new sender waits for our Ready; it hears a refusal instead, as when
    // shares are not accepted, so it does not stay half-way into a share.
    if (!waiting.ip.isNull())
        messager->sendShareProtocol(ShareProtocolRefused, 2, waiting.ip, port_udp_ctrl);
    if (viewerBusy()) {
        viewerWidget->close();
    } else if (me->shareState == ShareStateReceiving) {
        me->cleanupShare();
        messager->broadcastUpdateDeviceInfo(1);
    }
}

// --- both sides: the end of a stream -------------------------------------------

void Mediator::remoteDisconnSlot(int rmode)
{
    qCInfo(lcMediator) << "the stream ended" << (rmode == 1 ? "(receiving)" : "(sending)");
    if (rmode == 1) {
        // Our own close handling dropped the stream; it resets everything itself.
        if (m_closeDepth > 0)
            return;
        if (viewerBusy()) {
            // Its close handling resets the share, tells everyone and goes on
            // with a switch: once is all it takes.
            viewerWidget->close();
            return;
        }
        if (local()->pendingReopen == 1) {
            tryCompleteSwitch();
            // Still switching: the new sender's viewer is on its way.
            if (local()->pendingReopen == 1)
                return;
        }
    }
    local()->cleanupShare();
    messager->broadcastUpdateDeviceInfo(1);
}

void Mediator::terminalconn(DeviceInfo *device)
{
    if (proxyer->getRunningMode() == 1) {
        if (viewerBusy()) {
            viewerWidget->close();
        } else if (local()->shareState == ShareStateReceiving) {
            cleanupShareKeepingSwitch();
            messager->broadcastUpdateDeviceInfo(1);
        }
        if (mainUI && !m_stopping)
            mainUI->disconnectedByOther();
        return;
    }
    proxyer->disconnClientLocal();
    proxyer->disconnServerLocal();
    local()->cleanupShare();
    messager->broadcastUpdateDeviceInfo(1);
    if (device)
        removeSharingPoint(device->ip);
}

// --- rotation and control ------------------------------------------------------

void Mediator::ctrlViewerSlot(QUuid uid, QHostAddress dst, int p1, int p2, QString p3)
{
    Q_UNUSED(p3)
    // Only the sender on screen turns its picture; the scene takes quarter
    // turns and the reset alone.
    if (p1 != 0 || !viewerBusy() || !fromPeer(uid, dst) || !mainUI)
        return;
    mainUI->onControlViewRotation(p2);
}

void Mediator::viewerFuncActivatelot(int nFunc)
{
    if (!viewerBusy())
        return;
    switch (nFunc) {
    case ViewerFunc_RotateRight:
        if (mainUI)
            mainUI->onControlViewRotation(90);
        break;
    case ViewerFunc_RotateLeft:
        if (mainUI)
            mainUI->onControlViewRotation(-90);
        break;
    case ViewerFunc_Close:
        viewerWidget->hideShare();
        break;
    default:
        break;
    }
}
