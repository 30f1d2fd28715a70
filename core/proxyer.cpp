#include "core/proxyer.h"

#include "core/appglobaldata.h"
#include "core/sourceaddress.h"
#include "platform/descriptorpassing.h"
#include "platform/runtimefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#endif

Q_LOGGING_CATEGORY(lcRelay, "quorvel.relay", QtCriticalMsg)

namespace {

// A side stops reading while its target holds this much unsent, so a slow
// peer cannot make the relay buffer without bound.
constexpr qint64 kMaxPendingBytes = 8 * 1024 * 1024;
// Qt's own read buffer per socket; once full, TCP flow control holds the peer.
// Also the most one read hands over: big enough to keep the passes through
// the event loop few, small enough to stay in the processor's cache.
constexpr qint64 kReadBufferBytes = 512 * 1024;
// A closed socket may still flush what it holds; a peer that never reads it
// does not keep it alive longer than this.
constexpr int kCloseGraceMs = 5000;
// The screen server writes each rectangle of an update on its own, and a
// socket file joins nothing (TCP's cork did): forwarded one by one, they cost
// us a wake-up each, and the receiver a segment, a read and a decoder pass.
// A small piece is held this long, so that the pieces after it travel with
// it. Not longer: longer holds cost frames, as the server then finds its
// socket full and waits.
constexpr int kScreenGatherMs = 1;
// A piece this large goes at once: holding it would gain little, and could
// leave the server waiting on a full socket.
constexpr qint64 kScreenGatherBytes = 64 * 1024;
// How long the relay waits for the screen server to hand over a connection
// before it dials the socket file instead.
constexpr int kScreenHandoverDeadlineMs = 2000;
// A hold that caught nothing (a server that sends each update whole) is not
// tried again for this many pieces.
constexpr int kScreenGatherRest = 64;

} // namespace

// The screen server's handover socket lies beside its RFB socket.
static QString handoverBeside(const QString &screenServer)
{
    return screenServer.isEmpty() ? QString() : QFileInfo(screenServer).dir().filePath(QLatin1String(screen_server_handover));
}

Proxyer::Ports::Ports()
    : Ports(port_tcp_remote, port_tcp_local, port_tcp_remote,
            QString::fromStdString(RuntimeFolder::file(screen_server_socket)))
{
}

Proxyer::Ports::Ports(quint16 remoteListen, quint16 localListen, quint16 remoteDial, const QString &screenServer)
    : remoteListen(remoteListen)
    , localListen(localListen)
    , remoteDial(remoteDial)
    , screenServer(screenServer)
    , screenHandover(handoverBeside(screenServer))
{
}

Proxyer::Proxyer(QObject *parent)
    : Proxyer(Ports(), parent)
{
}

Proxyer::Proxyer(const Ports &ports, QObject *parent)
    : QObject(parent)
    , m_ports(ports)
    , m_pendingLimit(kMaxPendingBytes)
    , m_admission(&Proxyer::admitFromSharePeer)
    , m_viewerAdmission([](const QTcpSocket &connection) { return admitOwnProcess(connection); })
{
    remoteServer = new QTcpServer(this);
    connect(remoteServer, &QTcpServer::newConnection, this, &Proxyer::clientNewTcpRemoteConnSlot);
    localServer = new QTcpServer(this);
    connect(localServer, &QTcpServer::newConnection, this, &Proxyer::clientNewTcpLocalConnSlot);
    listenWhereFree();
}

void Proxyer::listenWhereFree()
{
    if (!remoteServer->isListening() && !remoteServer->listen(QHostAddress::AnyIPv4, m_ports.remoteListen))
        qCWarning(lcRelay) << "cannot listen for streams:" << remoteServer->errorString();
    if (!localServer->isListening() && !localServer->listen(QHostAddress::LocalHost, m_ports.localListen))
        qCWarning(lcRelay) << "cannot listen for the viewer:" << localServer->errorString();
}

// Once listening, nobody else can take a port: the relay's listener is in the way.
bool Proxyer::holdsPorts()
{
    listenWhereFree();
    return remoteServer->isListening() && localServer->isListening();
}

Proxyer::~Proxyer()
{
    // The sockets die with their parents; none of them may call back into a
    // half-destroyed relay.
    cut(clientLocal);
    cut(clientRemote);
    for (const StreamPair &pair : qAsConst(pairs)) {
        cut(pair.remote);
        cut(pair.screen);
    }
}

void Proxyer::setStreamAdmission(StreamAdmission admission)
{
    m_admission = std::move(admission);
}

// Port 14132 is open to the whole LAN: while a projection is shown, a stream
// from anyone but its sender would replace or end it.
bool Proxyer::admitFromSharePeer(const QHostAddress &from)
{
    const DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    if (local->shareState != ShareStateReceiving)
        return true;
    return !local->peer->ip.isNull() && local->peer->ip.isEqual(from, QHostAddress::ConvertV4MappedToIPv4);
}

void Proxyer::setViewerAdmission(ViewerAdmission admission)
{
    m_viewerAdmission = std::move(admission);
}

#ifdef Q_OS_UNIX
namespace {

// Past this many descriptors a socket is not looked for without a list of
// them: a viewer socket beyond it is refused, never taken unchecked.
constexpr long kMaxDescriptorsScanned = 1 << 16;

bool isEndpoint(const sockaddr_in &address, quint32 ip, quint16 port)
{
    return address.sin_family == AF_INET && qFromBigEndian(quint32(address.sin_addr.s_addr)) == ip
           && qFromBigEndian(quint16(address.sin_port)) == port;
}

// True when fd is a socket bound to local and connected to remote.
bool socketJoins(int fd, quint32 localIp, quint16 localPort, quint32 remoteIp, quint16 remotePort)
{
    sockaddr_in address {};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0 || size != sizeof address
        || !isEndpoint(address, localIp, localPort))
        return false;
    size = sizeof address;
    return ::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0 && size == sizeof address
           && isEndpoint(address, remoteIp, remotePort);
}

// True when one of this process's descriptors is such a socket. Asks each
// descriptor itself; the folder listing them only says which exist.
bool processHoldsSocket(quint32 localIp, quint16 localPort, quint32 remoteIp, quint16 remotePort,
                        const char *descriptorFolder)
{
    if (DIR *fds = ::opendir(descriptorFolder)) {
        bool held = false;
        while (!held) {
            const dirent *entry = ::readdir(fds);
            if (!entry)
                break;
            char *end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == 0 && fd >= 0 && fd <= INT_MAX)
                held = socketJoins(int(fd), localIp, localPort, remoteIp, remotePort);
        }
        ::closedir(fds);
        return held;
    }
    // No list to read: try every descriptor that may be open.
    rlimit limit {};
    long top = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        top = long(qMin<rlim_t>(limit.rlim_cur, rlim_t(kMaxDescriptorsScanned)));
    else
        top = kMaxDescriptorsScanned;
    for (long fd = 0; fd < top; ++fd) {
        if (socketJoins(int(fd), localIp, localPort, remoteIp, remotePort))
            return true;
    }
    return false;
}

// Dials a socket file without blocking: a local connection is made, or
// refused, within the call. -1 when nobody takes it.
int dialSocketFile(const QByteArray &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The user the process at the other end of a local socket ran as when it
// started listening, or -1 when the system does not say.
long long socketPeerUser(int fd)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return -1;
    return peer.uid;
}

// A TCP stream socket, the only kind the screen server hands over.
bool tcpStream(int fd)
{
    int type = 0, domain = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
        return false;
    size = sizeof domain;
    return ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 && (domain == AF_INET || domain == AF_INET6);
}

} // namespace
#endif

// What the system holds for a socket that Qt has not read yet.
static qint64 bytesWaitingInSystem(const QTcpSocket *socket)
{
    int waiting = 0;
#ifdef Q_OS_UNIX
    if (::ioctl(int(socket->socketDescriptor()), FIONREAD, &waiting) != 0)
        return 0;
#endif
    return waiting;
}

bool Proxyer::admitOwnProcess(const QTcpSocket &connection)
{
    return admitOwnProcess(connection, "/proc/self/fd");
}

// The viewer's end of the loopback connection is a socket bound where the
// connection comes from and connected to where it arrived; it is ours when one
// of our own descriptors is that socket. Found in-process, so nothing the
// system may hide (a /proc without the network table) lets a stranger in.
bool Proxyer::admitOwnProcess(const QTcpSocket &connection, const char *descriptorFolder)
{
#ifdef Q_OS_UNIX
    bool peerOk = false;
    bool localOk = false;
    const quint32 peer = connection.peerAddress().toIPv4Address(&peerOk);
    const quint32 local = connection.localAddress().toIPv4Address(&localOk);
    if (!peerOk || !localOk)
        return false;
    return processHoldsSocket(peer, connection.peerPort(), local, connection.localPort(), descriptorFolder);
#else
    Q_UNUSED(connection);
    Q_UNUSED(descriptorFolder);
    return false;
#endif
}

quint16 Proxyer::remoteListenPort() const
{
    return remoteServer->serverPort();
}

quint16 Proxyer::localListenPort() const
{
    return localServer->serverPort();
}

int Proxyer::getClientCount()
{
    int count = 0;
    for (const StreamPair &pair : qAsConst(pairs))
        count += pair.established ? 1 : 0;
    return count;
}

int Proxyer::getRunningMode()
{
    return runningMode;
}

// --- receiver role ---------------------------------------------------------

void Proxyer::clientNewTcpLocalConnSlot()
{
    if (!localServer->hasPendingConnections())
        return;
    QTcpSocket *socket = localServer->nextPendingConnection();
    if (!socket)
        return;
    // A stranger must neither take the place of the viewer nor end its stream.
    const bool viewerAttached = clientLocal && clientLocal->state() == QAbstractSocket::ConnectedState;
    if (viewerAttached || (m_viewerAdmission && !m_viewerAdmission(*socket))) {
        qCInfo(lcRelay) << "refused a local connection from port" << socket->peerPort();
        socket->abort();
        socket->deleteLater();
        return;
    }
    adopt(clientLocal, socket);
    connect(socket, &QTcpSocket::disconnected, this, &Proxyer::clientLocalDisconntedSlot);
    connect(socket, &QTcpSocket::readyRead, this, &Proxyer::clientLocalReadyReadSlot);
    pump(clientRemote, clientLocal);
    pump(clientLocal, clientRemote);
    emit viewerReady();
}

void Proxyer::clientNewTcpRemoteConnSlot()
{
    if (remoteServer->hasPendingConnections())
        clientAcceptServerConning();
}

void Proxyer::clientAcceptServerConning()
{
    QTcpSocket *socket = remoteServer->nextPendingConnection();
    if (!socket)
        return;
    if (m_admission && !m_admission(socket->peerAddress())) {
        qCInfo(lcRelay) << "refused a stream from" << socket->peerAddress().toString();
        socket->abort();
        socket->deleteLater();
        return;
    }
    runningMode = 1;
    adopt(clientRemote, socket);
    connect(socket, &QTcpSocket::disconnected, this, &Proxyer::clientRemoteDisconntedSlot);
    connect(socket, &QTcpSocket::readyRead, this, &Proxyer::clientRemoteReadyReadSlot);
    // The viewer may have spoken already; it may wait for an answer before speaking again.
    pump(clientLocal, clientRemote);
    pump(clientRemote, clientLocal);
}

void Proxyer::clientLocalReadyReadSlot()
{
    pump(clientLocal, clientRemote);
}

void Proxyer::clientRemoteReadyReadSlot()
{
    pump(clientRemote, clientLocal);
}

void Proxyer::clientLocalDisconntedSlot()
{
    if (sender() == clientLocal)
        loseViewer();
}

void Proxyer::clientRemoteDisconntedSlot()
{
    if (sender() == clientRemote)
        loseStream();
}

// The viewer's connection ended or is dropped: the sender's stream goes with it.
void Proxyer::loseViewer()
{
    // Guarded: the coordinator's slots may run a nested event loop that frees it.
    const QPointer<QTcpSocket> viewer = clientLocal;
    if (!viewer)
        return;
    clientLocal = nullptr;
    cut(viewer);
    if (clientRemote) {
        flushRemaining(viewer, clientRemote);
        loseStream();
    }
    release(viewer);
}

// The sender's stream ended or is dropped: the viewer's connection goes with it.
void Proxyer::loseStream()
{
    const QPointer<QTcpSocket> stream = clientRemote;
    if (!stream)
        return;
    clientRemote = nullptr;
    cut(stream);
    if (QTcpSocket *viewer = clientLocal) {
        flushRemaining(stream, viewer);
        clientLocal = nullptr;
        cut(viewer);
        release(viewer);
    }
    emit remoteDisconnSignal(runningMode);
    release(stream);
}

// --- sender role -----------------------------------------------------------

void Proxyer::sendShareInitPackage(QHostAddress address)
{
    runningMode = 0;
    for (const StreamPair &pair : qAsConst(pairs)) {
        if (pair.address.isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
            return; // already streaming, or about to
    }

    auto *socket = new QTcpSocket(this);
    watchSocket(socket);
    connect(socket, &QTcpSocket::connected, this, &Proxyer::serverRemoteConntedSlot);
    connect(socket, &QTcpSocket::disconnected, this, &Proxyer::serverRemoteDisconntedSlot);
    connect(socket, &QTcpSocket::readyRead, this, &Proxyer::serverRemoteReadyReadSlot);
    connect(socket, &QTcpSocket::errorOccurred, this, &Proxyer::serverRemoteConntedError);
    pairs.append({socket, nullptr, address, false});
    // From the address our datagrams to the receiver leave from: the receiver
    // takes a stream only from the address it agreed the share with.
    // Should that address have gone meanwhile, the system chooses; a failed
    // bind is no failed dial.
    const QHostAddress source = sourceAddressTowards(address, localLinks());
    if (!source.isNull()) {
        const QSignalBlocker quiet(socket);
        if (!socket->bind(source))
            qCInfo(lcRelay) << "cannot dial from" << source.toString() << ":" << socket->errorString();
    }
    socket->connectToHost(address, m_ports.remoteDial, QIODevice::ReadWrite);
}

void Proxyer::serverRemoteConntedSlot()
{
    const QPointer<QTcpSocket> remote = qobject_cast<QTcpSocket *>(sender());
    int index = pairOfRemote(remote);
    if (index < 0)
        return;
    if (runningMode != 0) {
        // This device has become a receiver meanwhile; a stream without a
        // screen behind it would only leave the other side hanging.
        pairs.removeAt(index);
        cut(remote);
        release(remote);
        return;
    }
    emit beforeLocalConnServer();

    index = pairOfRemote(remote); // the coordinator may have dropped streams meanwhile
    if (index < 0)
        return;
    pairs[index].established = true;
    // The screen side is the same kind of device as the network side: a
    // socket on a descriptor the relay dials, or is handed, itself.
    auto *screen = new QTcpSocket(this);
    pairs[index].screen = screen;
    // The dial is made, or refused, within the call; it waits for the event
    // loop so that its outcome arrives as a TCP dial's would.
    QMetaObject::invokeMethod(screen, [this, screen] { dialScreenServer(screen); }, Qt::QueuedConnection);
}

// Where the screen server hands over a TCP connection of its own to its
// scraper, the relay reads the scraper's whole updates straight from it; else
// it dials the RFB socket file.
void Proxyer::dialScreenServer(QTcpSocket *screen)
{
    if (pairOfScreen(screen) < 0)
        return;
#ifdef Q_OS_UNIX
    const int handover = dialSocketFile(QFile::encodeName(m_ports.screenHandover));
    if (handover >= 0 && socketPeerUser(handover) == (long long)(::geteuid())) {
        // The server hands over within its next turn; the notifier owns the
        // descriptor. One that does not (its scraper not taking connections
        // for a while) is not waited for past the deadline: the socket file
        // serves as well, just not as fast.
        auto *notifier = new QSocketNotifier(handover, QSocketNotifier::Read, screen);
        connect(notifier, &QObject::destroyed, [handover] { ::close(handover); });
        auto *deadline = new QTimer(notifier);
        deadline->setObjectName(QStringLiteral("screenHandoverDeadline"));
        deadline->setSingleShot(true);
        connect(notifier, &QSocketNotifier::activated, this, [this, screen, notifier, deadline] {
            deadline->stop();
            notifier->setEnabled(false);
            notifier->deleteLater();
            takeHandedOverScreen(screen, int(notifier->socket()));
        });
        connect(deadline, &QTimer::timeout, this, [this, screen, notifier] {
            notifier->setEnabled(false);
            notifier->deleteLater();
            qCInfo(lcRelay) << "the screen server hands over nothing; taking its socket file";
            dialScreenSocketFile(screen);
        });
        deadline->start(kScreenHandoverDeadlineMs);
        return;
    }
    if (handover >= 0)
        ::close(handover);
#endif
    dialScreenSocketFile(screen);
}

// Anyone who can replace the runtime folder by name could put a socket file of
// theirs in the screen server's place, and be handed our screen: only a server
// running as this user is taken.
void Proxyer::dialScreenSocketFile(QTcpSocket *screen)
{
    const int index = pairOfScreen(screen);
    if (index < 0)
        return;
#ifdef Q_OS_UNIX
    const int fd = dialSocketFile(QFile::encodeName(m_ports.screenServer));
    const long long user = fd < 0 ? -1 : socketPeerUser(fd);
    if (fd >= 0 && user == (long long)(::geteuid())) {
        attachScreen(screen, fd, true);
        return;
    }
    if (fd >= 0) {
        ::close(fd);
        qCWarning(lcRelay) << "the screen server's socket" << m_ports.screenServer << "is served by user" << user
                           << "- not taken";
    }
#endif
    qCInfo(lcRelay) << "cannot reach the screen server for" << pairs[index].address.toString();
    // The controller hears it first: whoever learns of the receiver's loss
    // then finds the server stopped.
    emit screenServerUnreachable();
    const int again = pairOfScreen(screen);
    if (again >= 0)
        loseScreenServer(again);
}

// The handover is one byte with the connection's descriptor beside it. From a
// server that has none to give (or gives anything but a TCP stream) the relay
// takes its socket file instead.
void Proxyer::takeHandedOverScreen(QTcpSocket *screen, int handover)
{
    if (pairOfScreen(screen) < 0)
        return;
    int connection = -1;
#ifdef Q_OS_UNIX
    connection = receiveDescriptor(handover);
    if (connection >= 0 && !tcpStream(connection)) {
        ::close(connection);
        connection = -1;
    }
#else
    Q_UNUSED(handover)
#endif
    if (connection >= 0)
        attachScreen(screen, connection, false);
    else
        dialScreenSocketFile(screen);
}

// The screen side of a pair goes on the dialled or handed-over descriptor.
void Proxyer::attachScreen(QTcpSocket *screen, int fd, bool socketFile)
{
    const int index = pairOfScreen(screen);
    if (index < 0 || !screen->setSocketDescriptor(fd)) {
        ::close(fd);
        if (index >= 0)
            loseScreenServer(index);
        return;
    }
    watchSocket(screen);
    connect(screen, &QTcpSocket::errorOccurred, this, &Proxyer::serverLocalConntedError);
    connect(screen, &QTcpSocket::disconnected, this, &Proxyer::serverLocalDisconntedSlot);
    connect(screen, &QTcpSocket::readyRead, this, &Proxyer::serverLocalReadyReadSlot);
    if (socketFile) {
        // Over its socket file, the scraper writes each rectangle on its own.
        auto *gather = new QTimer(screen);
        gather->setObjectName(QStringLiteral("screenGather"));
        gather->setSingleShot(true);
        gather->setTimerType(Qt::PreciseTimer);
        gather->setInterval(kScreenGatherMs);
        connect(gather, &QTimer::timeout, this, [this, screen] { endScreenGather(screen); });
    }
    // Bytes the receiver sent already wait in its socket.
    pump(pairs[index].remote, screen);
}

void Proxyer::serverRemoteReadyReadSlot()
{
    auto *remote = qobject_cast<QTcpSocket *>(sender());
    const int index = pairOfRemote(remote);
    if (index >= 0)
        pump(remote, pairs[index].screen);
}

void Proxyer::serverLocalReadyReadSlot()
{
    auto *screen = qobject_cast<QTcpSocket *>(sender());
    const int index = pairOfScreen(screen);
    if (index >= 0 && !holdScreenPiece(pairs[index]))
        pump(screen, pairs[index].remote);
}

// Holds a small piece from the screen server for a moment, so that the rest of
// its update joins it; true while it is held.
bool Proxyer::holdScreenPiece(StreamPair &pair)
{
    auto *gather = pair.screen->findChild<QTimer *>(QStringLiteral("screenGather"), Qt::FindDirectChildrenOnly);
    if (!gather)
        return false;
    if (gather->isActive())
        return true;
    if (pair.screenGathered) {
        // What came while the last piece was held goes on at once.
        pair.screenGathered = false;
        return false;
    }
    if (pair.screenGatherRest > 0) {
        --pair.screenGatherRest;
        return false;
    }
    if (pair.screen->bytesAvailable() >= kScreenGatherBytes)
        return false;
    // Qt stops reading a socket whose buffer is over its limit: what the
    // server writes meanwhile waits in the system, without waking us.
    pair.screen->setReadBufferSize(1);
    gather->start();
    return true;
}

void Proxyer::endScreenGather(QTcpSocket *screen)
{
    const int index = pairOfScreen(screen);
    if (index < 0)
        return;
    // Reading resumes; what the system holds arrives with the next readyRead.
    StreamPair &pair = pairs[index];
    pair.screenGathered = true;
    if (bytesWaitingInSystem(screen) == 0)
        pair.screenGatherRest = kScreenGatherRest;
    screen->setReadBufferSize(kReadBufferBytes);
    pump(screen, pairs[index].remote);
}

void Proxyer::serverRemoteDisconntedSlot()
{
    const int index = pairOfRemote(qobject_cast<QTcpSocket *>(sender()));
    if (index >= 0)
        loseReceiver(index);
}

void Proxyer::serverRemoteConntedError(QAbstractSocket::SocketError error)
{
    auto *remote = qobject_cast<QTcpSocket *>(sender());
    const int index = pairOfRemote(remote);
    // An established stream reports its end through disconnected().
    if (index < 0 || pairs[index].established)
        return;
    qCInfo(lcRelay) << "cannot reach receiver" << pairs[index].address.toString() << error;
    pairs.removeAt(index);
    cut(remote);
    release(remote);
}

void Proxyer::serverLocalConntedError(QAbstractSocket::SocketError error)
{
    const int index = pairOfScreen(sender());
    if (index < 0)
        return;
    qCInfo(lcRelay) << "screen server connection for" << pairs[index].address.toString() << "ended:" << error;
    loseScreenServer(index);
}

void Proxyer::serverLocalDisconntedSlot()
{
    const int index = pairOfScreen(sender());
    if (index >= 0)
        loseScreenServer(index);
}

// A receiver's stream ended or is dropped: its screen-server connection goes
// with it, and the coordinator hears of the loss once.
void Proxyer::loseReceiver(int index)
{
    const StreamPair pair = pairs.takeAt(index);
    cut(pair.remote);
    cut(pair.screen);
    if (!pair.established) {
        release(pair.remote);
        return;
    }
    flushRemaining(pair.remote, pair.screen);
    release(pair.screen);
    if (getClientCount() == 0)
        emit remoteDisconnSignal(runningMode);
    emit serverLostClientConnect(pair.address);
    release(pair.remote);
}

// The screen server refused or ended a pair's connection: the receiver's
// stream is closed, and that counts as the loss of the receiver.
void Proxyer::loseScreenServer(int index)
{
    const StreamPair pair = pairs.at(index);
    cut(pair.screen);
    flushRemaining(pair.screen, pair.remote);
    if (pair.remote) {
        loseReceiver(index);
    } else {
        pairs.removeAt(index);
        release(pair.screen);
    }
}

// --- drops on the coordinator's request ------------------------------------

void Proxyer::disconnClientLocal()
{
    loseViewer();
}

void Proxyer::disconnClientRemote()
{
    loseStream();
}

void Proxyer::disconnServerLocal()
{
    dropEveryPair(&Proxyer::loseScreenServer, [](const StreamPair &pair) { return pair.established; });
}

void Proxyer::disconnServerRemote()
{
    dropEveryPair(&Proxyer::loseReceiver, [](const StreamPair &pair) { return pair.established; });
}

void Proxyer::disconnReceiver(const QHostAddress &address)
{
    // Standing or still being dialled: neither may carry the screen on.
    dropEveryPair(&Proxyer::loseReceiver, [&address](const StreamPair &pair) {
        return pair.address.isEqual(address, QHostAddress::ConvertV4MappedToIPv4);
    });
}

// Each loss removes its own pair, so the walk goes over the streams it took
// out beforehand and looks each one up again.
void Proxyer::dropEveryPair(void (Proxyer::*lose)(int index), const std::function<bool(const StreamPair &)> &which)
{
    QList<QPointer<QTcpSocket>> remotes;
    for (const StreamPair &pair : qAsConst(pairs)) {
        if (which(pair))
            remotes.append(pair.remote);
    }
    for (const QPointer<QTcpSocket> &remote : qAsConst(remotes)) {
        const int index = pairOfRemote(remote);
        if (index >= 0)
            (this->*lose)(index);
    }
}

// --- helpers ---------------------------------------------------------------

// A newer connection supersedes the one held: the old one is cut and closed
// first, so its end can no longer close the other side or raise a loss.
void Proxyer::adopt(QPointer<QTcpSocket> &held, QTcpSocket *socket)
{
    if (QTcpSocket *previous = held) {
        held = nullptr;
        cut(previous);
        release(previous);
    }
    held = socket;
    watchSocket(socket);
}

void Proxyer::watchSocket(QTcpSocket *socket)
{
    socket->setReadBufferSize(kReadBufferBytes);
    // RFB is request and answer: the tail of an update must not wait for
    // the peer's delayed acknowledgement. The option needs an open socket,
    // and means nothing on a socket file (no address of its own).
    if (socket->state() != QAbstractSocket::ConnectedState)
        connect(socket, &QTcpSocket::connected, socket,
                [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    else if (!socket->localAddress().isNull())
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // When a target drains, its source may have stopped for back-pressure.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        if (socket == clientLocal.data())
            pump(clientRemote, clientLocal);
        else if (socket == clientRemote.data())
            pump(clientLocal, clientRemote);
        else if (const int index = pairOfRemote(socket); index >= 0)
            pump(pairs[index].screen, socket);
        else if (const int index = pairOfScreen(socket); index >= 0)
            pump(pairs[index].remote, socket);
    });
}

// The relay hears nothing more from the socket; it still frees itself when it closes.
void Proxyer::cut(QTcpSocket *socket)
{
    if (socket)
        QObject::disconnect(socket, nullptr, this, nullptr);
}

// Closes a cut socket: what it holds unsent still goes out, then it frees itself.
void Proxyer::release(QTcpSocket *socket)
{
    if (!socket)
        return;
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    QTimer::singleShot(kCloseGraceMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

void Proxyer::setPendingLimit(qint64 bytes)
{
    m_pendingLimit = qMax<qint64>(1, bytes);
}

void Proxyer::pump(QTcpSocket *from, QTcpSocket *to)
{
    // The screen socket takes bytes only once dialled; until then they wait
    // in the source.
    if (!from || !to || !to->isWritable())
        return;
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < m_pendingLimit) {
        // Qt's read buffer holds what one read of the system brought as one
        // block, and asking for all of it hands the block over uncopied.
        const QByteArray piece = from->read(qMin(from->bytesAvailable(), kReadBufferBytes));
        if (piece.isEmpty())
            break;
        // Qt copies what it buffers for writing: what the system takes at
        // once goes from the piece itself, straight after what Qt holds (so
        // only while it holds nothing), and only the rest waits in Qt. A
        // failed send leaves the whole piece to Qt, which then reports it.
        qint64 sent = 0;
#ifdef Q_OS_UNIX
        if (to->bytesToWrite() == 0 && to->state() == QAbstractSocket::ConnectedState) {
            const ssize_t taken = ::send(int(to->socketDescriptor()), piece.constData(), size_t(piece.size()),
                                         MSG_DONTWAIT | MSG_NOSIGNAL);
            sent = qMax<qint64>(taken, 0);
        }
#endif
        if (sent < piece.size())
            to->write(piece.constData() + sent, piece.size() - sent);
        // Hand it to the system now rather than on the next pass of the event
        // loop; a socket still connecting sends once it is connected. The
        // flush may report bytesWritten, which pumps again; that nested pump
        // leaves its flush to this one. A failed write ends the connection
        // there and then, and the loss handling may free either socket.
        if (!m_flushing && to->state() == QAbstractSocket::ConnectedState) {
            const QPointer<QTcpSocket> source = from;
            const QPointer<QTcpSocket> target = to;
            {
                const QScopedValueRollback<bool> flushing(m_flushing, true);
                to->flush();
            }
            if (!source || !target || target->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }
}

// What a lost socket had received still reaches the other side.
void Proxyer::flushRemaining(QTcpSocket *from, QTcpSocket *to)
{
    if (from && to && to->isWritable() && from->bytesAvailable() > 0)
        to->write(from->readAll());
}

int Proxyer::pairOfRemote(const QObject *socket) const
{
    for (int i = 0; socket && i < pairs.size(); ++i) {
        if (pairs.at(i).remote == socket)
            return i;
    }
    return -1;
}

int Proxyer::pairOfScreen(const QObject *socket) const
{
    for (int i = 0; socket && i < pairs.size(); ++i) {
        if (pairs.at(i).screen == socket)
            return i;
    }
    return -1;
}
