#pragma once

#include "core/netpack.h"
#include "core/proxyer.h"
#include "core/sharingpointinfo.h"
#include "core/srvctrllermac.h"

#include <QHostAddress>
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <optional>

class DeviceInfo;
class Downloader;
class Messager;
class QApplication;
class QVMainUI;
class QVQuitMessageBoxDialog;
class UpdateChecker;
class ViewerWidget;

// The one coordinator of the program: creates the protocol endpoint, the relay,
// the screen-server controller and the main window, and runs every projection
// from the share request to the stop on both sides.
class Mediator : public QObject
{
    Q_OBJECT
public:
    // Where the parts listen and whom they talk to. The program uses the
    // defaults; tests move everything onto loopback ports of their own.
    struct Options
    {
        quint16 udpBindPort = port_udp_ctrl;
        std::optional<quint16> udpDestinationPort;
        std::optional<QList<QHostAddress>> broadcastAddresses;
        Proxyer::Ports relayPorts;
        std::optional<SrvCtrllerMac::Options> screenServer;
        // How long a receiver waits for the old sender's viewer and stream to go
        // before it gives up switching to a new sender.
        int switchTimeoutMs = 10000;
        // How long a refresh waits for answers before it drops the silent.
        int refreshWindowMs = 2500;
        // How often the ports are tried again while another program holds one.
        int portsRetryMs = 3000;
    };

    // Every modal box of the coordinator goes through this; tests answer it
    // without a nested event loop. The default shows a real QMessageBox.
    using MessageBoxHandler = std::function<QMessageBox::StandardButton(
        QMessageBox::Icon icon, const QString &title, const QString &text, QMessageBox::StandardButtons buttons)>;
    static void setMessageBoxHandler(MessageBoxHandler handler);

    Mediator(QApplication *app, QObject *parent = nullptr);
    Mediator(QApplication *app, const Options &options, QObject *parent = nullptr);
    ~Mediator() override;

    // The coordinator main() created, or null before that.
    static Mediator *inst();

    void run();

    // The parts, for tests and tools.
    Messager *endpoint() const { return messager; }
    Proxyer *relay() const { return proxyer; }
    SrvCtrllerMac *screenServer() const { return srvCtrller; }
    QVMainUI *mainWindow() const;
    ViewerWidget *viewer() const;
    SharingPointInfo pendingSender() const { return pendingSharer; }

signals:
    // Relayed to the window's title bar and photo album; nothing emits them.
    void backActivate();
    void signalToReturn();
    void signanlToExitPhotoList();

public slots:
    // Main window
    void funcActivateSlot(int nFunc, QVariant value);
    void senderFuncActivateSlot(DeviceInfo *device, int nFunc, QVariant a, QVariant b);
    void viewerFuncActivatelot(int nFunc);
    void exitAppSlot();
    void requestRefreshSlot();
    void changeDeviceNameSlot(QString name);
    void checkUpdate(bool focusUpdate);
    void onEnterPage(int page);
    void sharePictureSceneScreenSlot(QImage image);
    // The window has no minimise function and no back key of a phone; nothing
    // reaches these.
    void miniFuncSlot();
    void androidBackKeyPressSlot();

    // Updater
    void dlFinishedSlot(QString s);
    void dlProgressSlot(qint64 r, qint64 totalbytes);
    void versionCheckFinishedSlot(int webver, QString downloadURL);

    // Protocol endpoint
    void broadcastNewComerSlot(QHostAddress dst);
    void broadcastUpdateSlot(QHostAddress dst);
    void broadcastGoneSlot(QUuid uid, QHostAddress dst);
    void newDeviceInfoSlot(QUuid uid, QHostAddress dst);
    void updatedDeviceInfoSlot(QUuid uid, QHostAddress dst);
    void shareProtocolSlot(QUuid uid, QHostAddress dst, ShareProtocolDef command, int value);
    void heartbeatConnLostSlot(QHostAddress dst);
    void ctrlViewerSlot(QUuid uid, QHostAddress dst, int p1, int p2, QString p3);

    // Relay
    void remoteDisconnSlot(int rmode);
    void viewerReadySlot();
    void beforeLocalConnServerSlot();
    void slotServerLostClientConnect(QHostAddress address);

    // Refresh window and viewer
    void timerRefreshFinishedSlot();
    void conningClosingSlot();
    void viewerClosedSlot();

    void shareTo(DeviceInfo *device);
    void disconn(DeviceInfo *device);
    void terminalconn(DeviceInfo *device);
    void reopenViewerWidget(QUuid uid, QHostAddress address);

private:
    void initUIWidets();
    void initMsger();
    void initProxy();
    void onUIButtonClicked(int id);

    // Receiver: drops the old sender for the one in pendingSharer once the old
    // viewer's close has been handled and its stream is gone.
    void tryCompleteSwitch();
    void completeSwitch();
    void abandonSwitch();
    bool viewerBusy() const;
    // Receiver: only the sender we are showing may stream to us.
    bool admitsStream(const QHostAddress &from) const;
    // Takes the LAN port and both relay ports where they are free. Until all
    // three are ours the endpoint stays muted, the waiting page says we cannot
    // receive, and they are tried again after portsRetryMs.
    void holdPorts();

    static QMessageBox::StandardButton showMessage(QMessageBox::Icon icon, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons);

    QApplication *app;
    Proxyer *proxyer = nullptr;
    Messager *messager = nullptr;
    SrvCtrllerMac *srvCtrller = nullptr;
    // Held weakly: the main window deletes the viewer widget it hosts, and the
    // destructor must not reach a window that is going.
    QPointer<QVMainUI> mainUI;
    QPointer<ViewerWidget> viewerWidget;
    QVQuitMessageBoxDialog *quitDialog = nullptr;
    QTimer refreshTimer;
    // The LAN socket's drop count when the refresh began.
    quint32 m_refreshDrops = 0;
    SharingPointInfo pendingSharer;
    Downloader *downloader = nullptr;
    UpdateChecker *updateChecker = nullptr;

    Options m_options;
    // Set while the destructor takes the main window down.
    bool m_stopping = false;
    // Depth of the viewer-closed handling, so nested closes do their work once.
    int m_closeDepth = 0;
    // The viewer was opened and its close has not been handled yet.
    bool m_viewerOpen = false;
    bool m_switchQueued = false;
    QTimer m_switchTimer;
    QTimer m_portsTimer;
};

extern Mediator *gMediator;
