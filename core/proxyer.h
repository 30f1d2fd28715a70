#pragma once

#include "core/ports.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>

class QTcpServer;

// Copies the RFB streams of a projection, unchanged, between connections.
// Receiver role: the local viewer on the loopback port and a sender's stream on
// the remote port. Sender role: one TCP connection out to each receiver, each
// paired with a connection to the local screen server.
class Proxyer : public QObject
{
    Q_OBJECT
public:
    // Where the relay listens and whom it dials; tests use port 0 and their own peers.
    struct Ports
    {
        Ports();
        Ports(quint16 remoteListen, quint16 localListen, quint16 remoteDial, const QString &screenServer);
        quint16 remoteListen = port_tcp_remote;
        quint16 localListen = port_tcp_local;
        quint16 remoteDial = port_tcp_remote;
        // The screen server's RFB socket: <runtime folder>/qvmacsvr.rfb.
        QString screenServer;
        // Beside it, where the screen server hands over a connection of its own.
        QString screenHandover;
    };

    // Decides whether a sender's stream from this address may be accepted.
    using StreamAdmission = std::function<bool(const QHostAddress &from)>;
    // Decides whether a connection on the loopback port is this program's
    // own viewer.
    using ViewerAdmission = std::function<bool(const QTcpSocket &connection)>;

    explicit Proxyer(QObject *parent = nullptr);
    Proxyer(const Ports &ports, QObject *parent = nullptr);
    ~Proxyer() override;

    void sendShareInitPackage(QHostAddress address);
    int getClientCount();
    int getRunningMode();

    void disconnClientLocal();
    void disconnClientRemote();
    void disconnServerLocal();
    void disconnServerRemote();
    // Sender role: drops the stream to the receiver at this address, and a
    // dial to it still under way, without waiting for it to close its side.
    void disconnReceiver(const QHostAddress &address);

    // By default, while this device is receiving (share state 3) only its
    // share peer may open a stream; otherwise any stream is accepted. A caller
    // may put a rule of its own in place.
    void setStreamAdmission(StreamAdmission admission);
    static bool admitFromSharePeer(const QHostAddress &from);

    // Any local process can dial the loopback port. One viewer is taken at a
    // time: while it is connected every other connection is refused. By
    // default a connection is taken only when its other end is a socket of
    // this process; when that cannot be told it is refused. An empty rule
    // takes any connection while no viewer is attached.
    void setViewerAdmission(ViewerAdmission admission);
    static bool admitOwnProcess(const QTcpSocket &connection);
    // The same, with the folder that lists this process's descriptors
    // ("/proc/self/fd") named; without it every possible descriptor is asked.
    static bool admitOwnProcess(const QTcpSocket &connection, const char *descriptorFolder);

    // A side stops reading while its target holds this many bytes unsent
    // (8 MiB unless set); tests use a small limit to reach it with little data.
    void setPendingLimit(qint64 bytes);

    // Listens again where it could not (another program held the port) and
    // tells whether it holds both ports. While it does not, whoever does
    // would get a sender's stream or the viewer's input.
    bool holdsPorts();

    // The ports actually listened on (differ from Ports when it asked for 0).
    quint16 remoteListenPort() const;
    quint16 localListenPort() const;

signals:
    void remoteDisconnSignal(int runmode);
    void viewerReady();
    void beforeLocalConnServer();
    void serverLostClientConnect(QHostAddress hostAddress);
    // Sender role: the screen server's socket could not be dialled for a
    // receiver, so the screen is not served whatever the server answers.
    void screenServerUnreachable();

private slots:
    void clientNewTcpLocalConnSlot();
    void clientNewTcpRemoteConnSlot();
    void clientLocalReadyReadSlot();
    void clientRemoteReadyReadSlot();
    void clientLocalDisconntedSlot();
    void clientRemoteDisconntedSlot();

    void serverRemoteConntedSlot();
    void serverRemoteReadyReadSlot();
    void serverLocalReadyReadSlot();
    void serverRemoteDisconntedSlot();
    void serverRemoteConntedError(QAbstractSocket::SocketError error);
    void serverLocalConntedError(QAbstractSocket::SocketError error);
    void serverLocalDisconntedSlot();

private:
    // One outgoing stream: the connection to a receiver and, once that stands,
    // its connection to the screen server. The address is kept from the dial,
    // since a closed socket forgets its peer.
    struct StreamPair
    {
        QPointer<QTcpSocket> remote;
        QPointer<QTcpSocket> screen;
        QHostAddress address;
        bool established = false;
        bool screenGathered = false; // a held piece just went on; the next read follows it at once
        int screenGatherRest = 0;    // pieces that go at once, since the last hold caught nothing
    };

    void clientAcceptServerConning();
    void listenWhereFree();
    void adopt(QPointer<QTcpSocket> &held, QTcpSocket *socket);
    void watchSocket(QTcpSocket *socket);
    void cut(QTcpSocket *socket);
    void release(QTcpSocket *socket);
    void pump(QTcpSocket *from, QTcpSocket *to);
    void flushRemaining(QTcpSocket *from, QTcpSocket *to);
    void dialScreenServer(QTcpSocket *screen);
    void dialScreenSocketFile(QTcpSocket *screen);
    void takeHandedOverScreen(QTcpSocket *screen, int handover);
    void attachScreen(QTcpSocket *screen, int fd, bool socketFile);
    bool holdScreenPiece(StreamPair &pair);
    void endScreenGather(QTcpSocket *screen);

    void loseViewer();
    void loseStream();
    void loseReceiver(int index);
    void loseScreenServer(int index);
    void dropEveryPair(void (Proxyer::*lose)(int index), const std::function<bool(const StreamPair &)> &which);

    int pairOfRemote(const QObject *socket) const;
    int pairOfScreen(const QObject *socket) const;

    QTcpServer *remoteServer = nullptr;
    QTcpServer *localServer = nullptr;
    QPointer<QTcpSocket> clientLocal;
    QPointer<QTcpSocket> clientRemote;
    QList<StreamPair> pairs;
    int runningMode = 0;

    bool m_flushing = false;

    Ports m_ports;
    qint64 m_pendingLimit;
    StreamAdmission m_admission;
    ViewerAdmission m_viewerAdmission;
};
