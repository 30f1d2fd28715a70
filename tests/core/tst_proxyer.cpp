#include "core/proxyer.h"

#include "core/appglobaldata.h"
#include "platform/descriptorpassing.h"
#include "tests/support/eventwait.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

Q_DECLARE_METATYPE(QHostAddress)

namespace {

const QHostAddress kLoopback(QHostAddress::LocalHost);

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

void setReadBuffer(QIODevice *device, qint64 size)
{
    if (auto *tcp = qobject_cast<QTcpSocket *>(device))
        tcp->setReadBufferSize(size);
    else if (auto *local = qobject_cast<QLocalSocket *>(device))
        local->setReadBufferSize(size);
}

void closeDevice(QIODevice *device)
{
    if (auto *tcp = qobject_cast<QTcpSocket *>(device))
        tcp->disconnectFromHost();
    else if (auto *local = qobject_cast<QLocalSocket *>(device))
        local->disconnectFromServer();
}

// A peer socket (TCP, or local for the screen server) that collects everything it receives.
struct Peer
{
    QPointer<QIODevice> socket;
    QByteArray received;
    bool ended = false;

    Peer() = default;
    Peer(const Peer &) = delete;
    ~Peer() { delete socket.data(); } // its signals must not outlive this record

    void attach(QIODevice *s, bool reading = true)
    {
        socket = s;
        if (auto *tcp = qobject_cast<QTcpSocket *>(s))
            QObject::connect(tcp, &QTcpSocket::disconnected, [this] { ended = true; });
        else if (auto *local = qobject_cast<QLocalSocket *>(s))
            QObject::connect(local, &QLocalSocket::disconnected, [this] { ended = true; });
        if (reading)
            read();
        else
            setReadBuffer(s, 64 * 1024); // Qt would otherwise keep reading for us
    }
    void read()
    {
        setReadBuffer(socket, 0);
        QObject::connect(socket, &QIODevice::readyRead, [this] { received += socket->readAll(); });
        if (socket->isOpen())
            received += socket->readAll();
    }
};

// A listener standing in for a receiver; keeps every connection.
struct FakeServer
{
    QTcpServer server;
    std::vector<std::unique_ptr<Peer>> peers;

    explicit FakeServer(const QHostAddress &address = kLoopback, bool reading = true)
    {
        server.listen(address, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this, reading] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                peers.push_back(std::make_unique<Peer>());
                peers.back()->attach(s, reading);
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
};

// Stands in for the screen server on its socket file; keeps every connection.
struct FakeScreenServer
{
    QTemporaryDir dir;
    QLocalServer server;
    std::vector<std::unique_ptr<Peer>> peers;

    explicit FakeScreenServer(bool reading = true)
    {
        server.listen(path());
        QObject::connect(&server, &QLocalServer::newConnection, [this, reading] {
            while (QLocalSocket *s = server.nextPendingConnection()) {
                peers.push_back(std::make_unique<Peer>());
                peers.back()->attach(s, reading);
            }
        });
    }
    QString path() const { return dir.filePath("screen"); }
};

// Stands in for the screen server's handover socket: hands each asker what
// `give` makes (a descriptor it then closes, or -1 for nothing) as one byte
// with the descriptor beside it, and hangs up.
struct FakeHandover
{
    // What `give` returns for an asker kept waiting, open, with nothing handed.
    static constexpr int kKeepWaiting = -2;
    int listener = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    int asked = 0;
    std::vector<int> waiting;

    FakeHandover(const QString &path, std::function<int()> give)
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(qMin<int>(name.size(), sizeof address.sun_path - 1)));
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0)
            return;
        notifier = std::make_unique<QSocketNotifier>(listener, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, give] {
            const int asker = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (asker < 0)
                return;
            ++asked;
            const int fd = give();
            if (fd == kKeepWaiting) {
                waiting.push_back(asker);
                return;
            }
            if (fd >= 0) {
                sendDescriptor(asker, fd);
                ::close(fd);
            }
            ::close(asker);
        });
    }
    ~FakeHandover()
    {
        for (int asker : waiting)
            ::close(asker);
        notifier.reset();
        ::close(listener);
    }
};

// A socket file where nobody listens.
QString missingScreenServer()
{
    static QTemporaryDir dir;
    return dir.filePath("nobody");
}

// Waits until `done()` holds, for as long as `progress()` keeps changing;
// gives up only once it has stood still for `stallMs`.
template <typename Done, typename Progress>
bool untilStalled(Done done, Progress progress, int stallMs)
{
    while (!done()) {
        const auto before = progress();
        if (!eventwait::until([&] { return done() || progress() != before; }, stallMs))
            return false;
    }
    return true;
}

// The socket file a local socket is connected to; empty for any other socket.
QString socketFileOf(qintptr fd)
{
    sockaddr_un address {};
    socklen_t size = sizeof address;
    if (fd < 0 || ::getpeername(int(fd), reinterpret_cast<sockaddr *>(&address), &size) != 0
        || address.sun_family != AF_UNIX || size <= offsetof(sockaddr_un, sun_path))
        return QString();
    return QFile::decodeName(QByteArray(address.sun_path, int(qstrnlen(address.sun_path, size - offsetof(sockaddr_un, sun_path)))));
}

quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(kLoopback, 0);
    return probe.serverPort();
}

// Viewer -> receiver-role relay <- sender-role relay -> screen server, all on loopback.
struct Chain
{
    FakeScreenServer screen;
    std::unique_ptr<Proxyer> receiver;
    std::unique_ptr<Proxyer> sender;
    Peer viewer;

    explicit Chain(bool screenReads = true)
        : screen(screenReads)
    {
        receiver = std::make_unique<Proxyer>(Proxyer::Ports{0, 0, 0, missingScreenServer()});
        sender = std::make_unique<Proxyer>(
            Proxyer::Ports{0, 0, receiver->remoteListenPort(), screen.path()});
    }

    bool connectViewer(bool reading = true)
    {
        auto *s = new QTcpSocket;
        viewer.attach(s, reading);
        s->connectToHost(kLoopback, receiver->localListenPort());
        return eventwait::until([s] { return s->state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    bool stream()
    {
        sender->sendShareInitPackage(kLoopback);
        return eventwait::until([this] { return !screen.peers.empty() && sender->getClientCount() == 1; }, 5000);
    }
};

} // namespace

class TestProxyer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<QHostAddress>(); }
    void viewerBytesBeforeStreamAreFlushed();
    void oneConnectionPerReceiver();
    void bulkBothWaysIsByteExact_data();
    void bulkBothWaysIsByteExact();
    void eitherSideClosingEndsTheOther_data();
    void eitherSideClosingEndsTheOther();
    void dropsSignalEachLossOnce_data();
    void dropsSignalEachLossOnce();
    void dropWithMegabytesPending();
    void missingScreenServerLosesReceiver();
    void screenServerOfAnotherUserIsRefused_data();
    void screenServerOfAnotherUserIsRefused();
    void takesTheScreenServersOwnConnection_data();
    void takesTheScreenServersOwnConnection();
    void strangerRefusedWhileReceiving();
    void streamConnectingAfterSwitchToReceivingIsClosed();
    void screenPiecesTravelTogether();
    void lowDelayOnEverySocket_data();
    void lowDelayOnEverySocket();
    void localStrangerDoesNotDisplaceViewer();
    void localStrangerProcessRefused_data();
    void localStrangerProcessRefused();
};

void TestProxyer::viewerBytesBeforeStreamAreFlushed()
{
    Chain chain;
    QSignalSpy ready(chain.receiver.get(), &Proxyer::viewerReady);
    QVERIFY(chain.connectViewer());
    QVERIFY(ready.count() == 1 || ready.wait(5000));
    QCOMPARE(ready.count(), 1);

    // The viewer speaks first and then waits; the bytes must not wait for more.
    chain.viewer.socket->write("RFB 003.008\n");
    QTest::qWait(50);
    QVERIFY(chain.stream());
    QVERIFY(eventwait::until([&] { return chain.screen.peers[0]->received == "RFB 003.008\n"; }, 5000));

    chain.screen.peers[0]->socket->write("RFB 003.008\n");
    QVERIFY(eventwait::until([&] { return chain.viewer.received == "RFB 003.008\n"; }, 5000));
    QCOMPARE(chain.receiver->getRunningMode(), 1);
    QCOMPARE(chain.sender->getRunningMode(), 0);

}

void TestProxyer::oneConnectionPerReceiver()
{
    FakeServer receiver(QHostAddress::AnyIPv4);
    FakeScreenServer screen;
    Proxyer sender(Proxyer::Ports{0, 0, receiver.port(), screen.path()});
    QSignalSpy before(&sender, &Proxyer::beforeLocalConnServer);

    sender.sendShareInitPackage(kLoopback);
    sender.sendShareInitPackage(kLoopback);
    QCOMPARE(sender.getClientCount(), 0); // still connecting
    QVERIFY(eventwait::until([&] { return screen.peers.size() == 1; }, 5000));
    QCOMPARE(sender.getClientCount(), 1);
    sender.sendShareInitPackage(kLoopback);
    QTest::qWait(100);
    QCOMPARE(receiver.peers.size(), size_t(1));
    QCOMPARE(screen.peers.size(), size_t(1));
    QCOMPARE(before.count(), 1);
}

void TestProxyer::bulkBothWaysIsByteExact_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("viewerReadsLate");
    QTest::addColumn<int>("pendingLimit"); // 0: the relay's own
    QTest::newRow("16 MiB, both ends reading") << 16 * 1024 * 1024 << false << 0;
    // The relays stop reading while the viewer does not; once it reads, they
    // must resume and deliver every byte, in order, while bytes they were
    // given still wait in their write buffers. A small limit and small socket
    // buffers to the viewer let a few MiB exceed everything on the way.
    QTest::newRow("4 MiB, viewer reading only after the limit is reached") << 4 * 1024 * 1024 << true << 128 * 1024;
}

void TestProxyer::bulkBothWaysIsByteExact()
{
    QFETCH(int, size);
    QFETCH(bool, viewerReadsLate);
    QFETCH(int, pendingLimit);
    Chain chain;
    if (pendingLimit > 0) {
        chain.receiver->setPendingLimit(pendingLimit);
        chain.sender->setPendingLimit(pendingLimit);
    }
    QVERIFY(chain.connectViewer(/*reading=*/!viewerReadsLate));
    QVERIFY(chain.stream());
    auto *viewer = qobject_cast<QTcpSocket *>(chain.viewer.socket.data());
    // The receiver's connection to the viewer (its far end is the viewer) and
    // the one from the sender.
    QPointer<QTcpSocket> toViewer, fromSender;
    QVERIFY(eventwait::until([&] {
        for (QTcpSocket *s : chain.receiver->findChildren<QTcpSocket *>()) {
            if (s->state() != QAbstractSocket::ConnectedState)
                continue;
            if (s->peerPort() == viewer->localPort())
                toViewer = s;
            else
                fromSender = s;
        }
        return toViewer && fromSender;
    }, 5000));
    if (viewerReadsLate) {
        viewer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 32 * 1024);
        toViewer->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 32 * 1024);
    }
    const QByteArray up = randomBytes(size, 1);
    const QByteArray down = randomBytes(size, 2);
    chain.viewer.socket->write(up);
    chain.screen.peers[0]->socket->write(down);
    if (viewerReadsLate) {
        // Back-pressure engages: holding its limit for the viewer, the
        // receiver leaves what the sender sent unread (it would drain it at
        // once otherwise), and holds no more than one read (512 KiB) beyond.
        const bool held = eventwait::until([&] {
            return toViewer && fromSender && toViewer->bytesToWrite() >= pendingLimit && fromSender->bytesAvailable() > 0;
        }, 60000);
        QVERIFY2(held, qPrintable(QString("the relay holds %1 bytes for the viewer, %2 unread from the sender")
                                      .arg(toViewer ? toViewer->bytesToWrite() : -1)
                                      .arg(fromSender ? fromSender->bytesAvailable() : -1)));
        QVERIFY(toViewer->bytesToWrite() < pendingLimit + 512 * 1024);
        QVERIFY(chain.viewer.received.isEmpty());
        chain.viewer.read();
    }
    // The safety net ends only a run in which no byte moves for a minute.
    const bool arrived = untilStalled(
        [&] { return chain.viewer.received.size() >= size && chain.screen.peers[0]->received.size() >= size; },
        [&] { return qint64(chain.viewer.received.size()) + chain.screen.peers[0]->received.size(); }, 60000);
    QVERIFY2(arrived, qPrintable(QString("the viewer has %1 bytes (%2 unsent), the screen server %3 (%4 unsent)")
                                     .arg(chain.viewer.received.size())
                                     .arg(chain.viewer.socket->bytesToWrite())
                                     .arg(chain.screen.peers[0]->received.size())
                                     .arg(chain.screen.peers[0]->socket->bytesToWrite())));
    QVERIFY(chain.screen.peers[0]->received == up);
    QVERIFY(chain.viewer.received == down);
}

void TestProxyer::eitherSideClosingEndsTheOther_data()
{
    QTest::addColumn<bool>("viewerCloses");
    QTest::addColumn<int>("pendingBytes");
    QTest::newRow("viewer closes") << true << 0;
    QTest::newRow("screen server closes") << false << 0;
    QTest::newRow("viewer closes after 4 MiB") << true << 4 * 1024 * 1024;
    QTest::newRow("screen server closes after 4 MiB") << false << 4 * 1024 * 1024;
}

void TestProxyer::eitherSideClosingEndsTheOther()
{
    QFETCH(bool, viewerCloses);
    QFETCH(int, pendingBytes);

    // The side that is not closing does not read until the end, so the bytes
    // sent before the close are still in flight when the close arrives.
    Chain chain(/*screenReads=*/viewerCloses ? false : true);
    QVERIFY(chain.connectViewer(/*reading=*/viewerCloses));
    QVERIFY(chain.stream());
    QSignalSpy receiverLost(chain.receiver.get(), &Proxyer::remoteDisconnSignal);
    QSignalSpy senderLost(chain.sender.get(), &Proxyer::remoteDisconnSignal);
    QSignalSpy receiverGone(chain.sender.get(), &Proxyer::serverLostClientConnect);

    Peer &screen = *chain.screen.peers[0];
    QIODevice *closing = viewerCloses ? chain.viewer.socket.data() : screen.socket.data();
    Peer &other = viewerCloses ? screen : chain.viewer;
    const QByteArray payload = randomBytes(pendingBytes, 3);
    closing->write(payload);
    closeDevice(closing);

    QVERIFY(eventwait::until([&] { return receiverLost.count() >= 1 && senderLost.count() >= 1; }, 20000));
    other.read();
    QVERIFY(eventwait::until([&] { return other.ended; }, 20000));
    QTest::qWait(100);
    QCOMPARE(other.received.size(), payload.size());
    QVERIFY(other.received == payload);

    QCOMPARE(receiverLost.count(), 1);
    QCOMPARE(receiverLost.at(0).at(0).toInt(), 1);
    QCOMPARE(senderLost.count(), 1);
    QCOMPARE(senderLost.at(0).at(0).toInt(), 0);
    QCOMPARE(receiverGone.count(), 1);
    QCOMPARE(receiverGone.at(0).at(0).value<QHostAddress>(), kLoopback);
    QCOMPARE(chain.sender->getClientCount(), 0);
}

void TestProxyer::dropsSignalEachLossOnce_data()
{
    QTest::addColumn<bool>("dropScreenSide");
    QTest::newRow("disconnServerRemote") << false;
    QTest::newRow("disconnServerLocal") << true;
}

void TestProxyer::dropsSignalEachLossOnce()
{
    QFETCH(bool, dropScreenSide);
    FakeServer receivers(QHostAddress::AnyIPv4);
    FakeScreenServer screen;
    Proxyer sender(Proxyer::Ports{0, 0, receivers.port(), screen.path()});
    const QList<QHostAddress> addresses{QHostAddress("127.0.0.1"), QHostAddress("127.0.0.2"),
                                        QHostAddress("127.0.0.3")};
    for (const QHostAddress &address : addresses)
        sender.sendShareInitPackage(address);
    QVERIFY(eventwait::until([&] { return screen.peers.size() == 3 && sender.getClientCount() == 3; }, 5000));

    // Record the order of the signals: the last loss is followed by the mode signal.
    QStringList events;
    connect(&sender, &Proxyer::remoteDisconnSignal, [&](int mode) { events << QString("mode %1").arg(mode); });
    connect(&sender, &Proxyer::serverLostClientConnect,
            [&](const QHostAddress &address) { events << address.toString(); });
    if (dropScreenSide)
        sender.disconnServerLocal();
    else
        sender.disconnServerRemote();
    QCOMPARE(events, QStringList({"127.0.0.1", "127.0.0.2", "mode 0", "127.0.0.3"}));
    QCOMPARE(sender.getClientCount(), 0);

    auto allEnded = [](const auto &server) {
        return std::all_of(server.peers.begin(), server.peers.end(), [](const auto &p) { return p->ended; });
    };
    QVERIFY(eventwait::until([&] { return allEnded(receivers) && allEnded(screen); }, 5000));

    // Dropping again, after everything has closed and freed itself, does nothing.
    QTest::qWait(50);
    sender.disconnServerRemote();
    sender.disconnServerLocal();
    sender.disconnClientLocal();
    sender.disconnClientRemote();
    QCOMPARE(events.size(), 4);
}

void TestProxyer::dropWithMegabytesPending()
{
    // The viewer never reads: the sender's socket to the receiver ends up with
    // unsent bytes, so closing it does not report disconnected() at once.
    Chain chain(/*screenReads=*/true);
    QVERIFY(chain.connectViewer(/*reading=*/false));
    QVERIFY(chain.stream());
    QSignalSpy senderLost(chain.sender.get(), &Proxyer::remoteDisconnSignal);
    QSignalSpy receiverGone(chain.sender.get(), &Proxyer::serverLostClientConnect);
    QSignalSpy receiverLost(chain.receiver.get(), &Proxyer::remoteDisconnSignal);

    QIODevice *screen = chain.screen.peers[0]->socket;
    screen->write(QByteArray(128 * 1024 * 1024, 'x'));
    // Back-pressure reaches the server: its bytes stop draining. A slow
    // (sanitised, loaded) build takes longer to fill every buffer on the way.
    qint64 unsent = screen->bytesToWrite();
    for (int settled = 0, checks = 0; settled < 2 && checks < 60; ++checks) {
        QTest::qWait(300);
        const qint64 now = screen->bytesToWrite();
        settled = now == unsent ? settled + 1 : 0;
        unsent = now;
    }
    QVERIFY(unsent > 0);
    QCOMPARE(screen->bytesToWrite(), unsent);

    chain.sender->disconnServerRemote();
    QCOMPARE(senderLost.count(), 1);
    QCOMPARE(receiverGone.count(), 1);
    QVERIFY(eventwait::until([&] { return chain.screen.peers[0]->ended; }, 5000));

    // Megabytes still reach the viewer before its end; the safety net ends
    // only a run in which no byte moves for half a minute.
    chain.viewer.read();
    QVERIFY(untilStalled([&] { return chain.viewer.ended; }, [&] { return chain.viewer.received.size(); }, 30000));
    QCOMPARE(receiverLost.count(), 1);
    QCOMPARE(senderLost.count(), 1);
    QCOMPARE(receiverGone.count(), 1);
}

void TestProxyer::missingScreenServerLosesReceiver()
{
    FakeServer receiver(QHostAddress::AnyIPv4);
    Proxyer sender(Proxyer::Ports{0, 0, receiver.port(), missingScreenServer()});
    QStringList events;
    connect(&sender, &Proxyer::remoteDisconnSignal, [&](int mode) { events << QString("mode %1").arg(mode); });
    connect(&sender, &Proxyer::serverLostClientConnect,
            [&](const QHostAddress &address) { events << address.toString(); });
    // The screen-server controller hears it first, so that whoever handles the
    // loss finds the server stopped.
    connect(&sender, &Proxyer::screenServerUnreachable, [&] { events << "screen server unreachable"; });

    sender.sendShareInitPackage(QHostAddress("127.0.0.2"));
    QVERIFY(eventwait::until([&] { return !receiver.peers.empty() && receiver.peers[0]->ended; }, 5000));
    QCOMPARE(events, QStringList({"screen server unreachable", "mode 0", "127.0.0.2"}));
    QCOMPARE(sender.getClientCount(), 0);

    // A receiver that cannot be reached is forgotten without a word.
    Proxyer lonely(Proxyer::Ports{0, 0, unusedPort(), missingScreenServer()});
    QSignalSpy lost(&lonely, &Proxyer::remoteDisconnSignal);
    QSignalSpy unreachable(&lonely, &Proxyer::screenServerUnreachable);
    lonely.sendShareInitPackage(kLoopback);
    QTest::qWait(200);
    QCOMPARE(lost.count(), 0);
    lonely.sendShareInitPackage(kLoopback); // forgotten, so dialled again
    QTest::qWait(200);
    QCOMPARE(lonely.getClientCount(), 0);
    QCOMPARE(unreachable.count(), 0);
}

void TestProxyer::screenServerOfAnotherUserIsRefused_data()
{
    QTest::addColumn<QString>("served");
    QTest::newRow("the socket file") << QStringLiteral("screen");
    // It could hand over a connection of its own making.
    QTest::newRow("the handover socket") << QString::fromLatin1(screen_server_handover);
}

// A socket file in the screen server's place that a process of another user
// serves (the runtime folder swapped by name) is hung up on at once: the
// receiver's stream ends as when no screen server listens, and nothing the
// receiver sends reaches that process.
void TestProxyer::screenServerOfAnotherUserIsRefused()
{
    QFETCH(QString, served);
    if (::geteuid() != 0)
        QSKIP("needs root to serve a socket file as another user");
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(served));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    int channel[2];
    QCOMPARE(::pipe2(channel, O_CLOEXEC), 0);
    // The impostor listens as nobody, then reports how many bytes it was sent.
    const pid_t impostor = ::fork();
    if (impostor == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::setgroups(0, nullptr) != 0
            || ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 4) != 0)
            ::_exit(1);
        const char ready = 'r';
        if (::write(channel[1], &ready, 1) != 1)
            ::_exit(1);
        const int connection = ::accept(fd, nullptr, nullptr);
        qint64 received = 0;
        char buffer[256];
        for (ssize_t n; connection >= 0 && (n = ::read(connection, buffer, sizeof buffer)) > 0;)
            received += n;
        ::_exit(::write(channel[1], &received, sizeof received) == sizeof received ? 0 : 1);
    }
    QVERIFY(impostor > 0);
    ::close(channel[1]);
    const auto reap = qScopeGuard([&] {
        ::kill(impostor, SIGKILL);
        ::waitpid(impostor, nullptr, 0);
        ::close(channel[0]);
    });
    char ready = 0;
    QCOMPARE(::read(channel[0], &ready, 1), ssize_t(1));

    FakeServer receiver(QHostAddress::AnyIPv4);
    Proxyer sender(Proxyer::Ports{0, 0, receiver.port(), dir.filePath("screen")});
    QStringList events;
    connect(&sender, &Proxyer::remoteDisconnSignal, [&](int mode) { events << QString("mode %1").arg(mode); });
    connect(&sender, &Proxyer::serverLostClientConnect,
            [&](const QHostAddress &address) { events << address.toString(); });
    connect(&sender, &Proxyer::screenServerUnreachable, [&] { events << "screen server unreachable"; });
    sender.sendShareInitPackage(QHostAddress("127.0.0.2"));
    QVERIFY(eventwait::until([&] { return !receiver.peers.empty(); }, 5000));
    receiver.peers[0]->socket->write("RFB 003.008\n");
    QVERIFY(eventwait::until([&] { return receiver.peers[0]->ended; }, 5000));
    QCOMPARE(events, QStringList({"screen server unreachable", "mode 0", "127.0.0.2"}));
    QCOMPARE(sender.getClientCount(), 0);

    // The impostor's connection was closed unread and unwritten.
    qint64 received = -1;
    QVERIFY(eventwait::until([&] {
        pollfd report {channel[0], POLLIN, 0};
        return ::poll(&report, 1, 0) == 1;
    }, 5000));
    QCOMPARE(::read(channel[0], &received, sizeof received), ssize_t(sizeof received));
    QCOMPARE(received, qint64(0));
}

void TestProxyer::strangerRefusedWhileReceiving()
{
    // The coordinator marks this device receiving from its peer before the
    // viewer connects; the relay's own rule reads that.
    DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    local->newShareInit();
    local->shareState = ShareStateReceiving;
    local->peer->ip = QHostAddress("127.0.0.2");
    Proxyer receiver(Proxyer::Ports{0, 0, 0, missingScreenServer()});
    QSignalSpy lost(&receiver, &Proxyer::remoteDisconnSignal);
    Peer viewer;
    auto *viewerSocket = new QTcpSocket;
    viewer.attach(viewerSocket);
    viewerSocket->connectToHost(kLoopback, receiver.localListenPort());

    auto dial = [&](const char *from, Peer &peerSide) {
        auto *s = new QTcpSocket;
        s->bind(QHostAddress(from));
        peerSide.attach(s);
        s->connectToHost(kLoopback, receiver.remoteListenPort());
        return s;
    };

    Peer stranger;
    dial("127.0.0.1", stranger);
    QVERIFY(eventwait::until([&] { return stranger.ended; }, 5000));
    QCOMPARE(receiver.getRunningMode(), 0);

    Peer sender;
    QTcpSocket *senderSocket = dial("127.0.0.2", sender);
    QVERIFY(eventwait::until([&] { return receiver.getRunningMode() == 1; }, 5000));
    senderSocket->write("frame");
    QVERIFY(eventwait::until([&] { return viewer.received == "frame"; }, 5000));

    // A stranger while streaming neither replaces nor ends the stream.
    Peer intruder;
    dial("127.0.0.3", intruder);
    QVERIFY(eventwait::until([&] { return intruder.ended; }, 5000));
    senderSocket->write("+1");
    QVERIFY(eventwait::until([&] { return viewer.received == "frame+1"; }, 5000));

    // The peer's own new stream replaces the old one, which is closed without a loss.
    Peer renewed;
    QTcpSocket *renewedSocket = dial("127.0.0.2", renewed);
    QVERIFY(eventwait::until([&] { return sender.ended; }, 5000));
    renewedSocket->write("+2");
    QVERIFY(eventwait::until([&] { return viewer.received == "frame+1+2"; }, 5000));
    QCOMPARE(lost.count(), 0);
    QVERIFY(!viewer.ended);

    // Once the share has ended, a stream from any address is taken again.
    local->cleanupShare();
    Peer next;
    QTcpSocket *nextSocket = dial("127.0.0.3", next);
    QVERIFY(eventwait::until([&] { return renewed.ended; }, 5000));
    nextSocket->write("+3");
    QVERIFY(eventwait::until([&] { return viewer.received == "frame+1+2+3"; }, 5000));
    QVERIFY(!next.ended);
}

void TestProxyer::streamConnectingAfterSwitchToReceivingIsClosed()
{
    // A receiver whose accept queue is full holds the sender's dial back, so
    // this device can accept a stream of its own before the dial completes.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
    QVERIFY(::listen(listener, 0) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    QTcpSocket filler;
    filler.connectToHost(kLoopback, ntohs(address.sin_port));
    QVERIFY(filler.waitForConnected(2000));

    FakeScreenServer screen;
    Proxyer device(Proxyer::Ports{0, 0, ntohs(address.sin_port), screen.path()});
    QSignalSpy before(&device, &Proxyer::beforeLocalConnServer);
    device.sendShareInitPackage(kLoopback);

    QTcpSocket incoming;
    incoming.connectToHost(kLoopback, device.remoteListenPort());
    QVERIFY(eventwait::until([&] { return device.getRunningMode() == 1; }, 5000));
    ::close(::accept(listener, nullptr, nullptr)); // room for the held-back dial

    const int dialled = ::accept(listener, nullptr, nullptr);
    QVERIFY(dialled >= 0);
    QVERIFY(eventwait::until([&] {
        char byte;
        return ::recv(dialled, &byte, 1, MSG_DONTWAIT) == 0; // closed by the device
    }, 10000));
    QCOMPARE(before.count(), 0);
    QCOMPARE(device.getClientCount(), 0);
    QVERIFY(screen.peers.empty());
    ::close(dialled);
    ::close(listener);
}

// Which of the relays' four kinds of socket a row looks at.
enum class RelaySocket { Viewer, Stream, Receiver, ScreenServer };
Q_DECLARE_METATYPE(RelaySocket)

// A screen server that writes an update rectangle by rectangle: the relay
// holds a small piece for a moment so that the pieces after it travel with it,
// for as long as its holds catch something.
void TestProxyer::screenPiecesTravelTogether()
{
    Chain chain;
    QVERIFY(chain.connectViewer());
    QVERIFY(chain.stream());
    QTimer *gather = nullptr;
    QVERIFY(eventwait::until([&] {
        gather = chain.sender->findChild<QTimer *>(QStringLiteral("screenGather"));
        return gather != nullptr;
    }, 5000));
    gather->setInterval(3600 * 1000); // held until the case lets it go

    auto *screen = qobject_cast<QLocalSocket *>(chain.screen.peers.front()->socket.data());
    const QByteArray first(400, 'a');
    const QByteArray rest = QByteArray(300, 'b') + QByteArray(500, 'c');
    screen->write(first);
    screen->flush();
    QVERIFY(eventwait::until([&] { return gather->isActive(); }, 5000));
    screen->write(rest);
    screen->flush();
    // A round trip the other way: both relays have run since the pieces were written.
    auto *viewer = qobject_cast<QTcpSocket *>(chain.viewer.socket.data());
    viewer->write("ping");
    QVERIFY(eventwait::until([&] { return chain.screen.peers.front()->received.endsWith("ping"); }, 5000));
    QVERIFY(chain.viewer.received.isEmpty());

    // Let go, the first piece goes on with all that came while it was held.
    gather->start(0);
    QVERIFY(eventwait::until([&] { return chain.viewer.received.size() >= first.size() + rest.size(); }, 5000));
    QCOMPARE(chain.viewer.received, first + rest);
    gather->setInterval(3600 * 1000);

    // A server that sends each update whole leaves a hold nothing to catch:
    // once one caught nothing, the pieces after it go on at once.
    const QByteArray lone(400, 'd');
    screen->write(lone);
    screen->flush();
    QVERIFY(eventwait::until([&] { return gather->isActive(); }, 5000));
    gather->start(0);
    QVERIFY(eventwait::until([&] { return chain.viewer.received.endsWith(lone); }, 5000));
    gather->setInterval(3600 * 1000);
    for (const char piece : {'e', 'f'}) {
        const QByteArray next(400, piece);
        screen->write(next);
        screen->flush();
        QVERIFY(eventwait::until([&] { return chain.viewer.received.endsWith(next); }, 5000));
    }
    QCOMPARE(chain.viewer.received, first + rest + lone + QByteArray(400, 'e') + QByteArray(400, 'f'));
}

void TestProxyer::takesTheScreenServersOwnConnection_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a TCP connection to the scraper") << "tcp" << true;
    QTest::newRow("a pipe") << "pipe" << false;
    QTest::newRow("a datagram socket") << "udp" << false;
    QTest::newRow("nothing") << "none" << false;
    // Its scraper takes no connection for a while: the relay does not wait
    // for it past its deadline.
    QTest::newRow("nothing yet, the asker kept waiting") << "wait" << false;
}

// A screen server that hands over a connection to its scraper has the relay
// talk to the scraper on it, both ways, and leave the socket file alone; from
// one that hands over nothing or anything but a TCP stream, the relay takes
// the socket file.
void TestProxyer::takesTheScreenServersOwnConnection()
{
    QFETCH(QString, given);
    QFETCH(bool, taken);
    Chain chain;
    FakeServer scraper;
    int pipeEnds[2] = {-1, -1};
    const auto closePipe = qScopeGuard([&] {
        for (int end : pipeEnds)
            if (end >= 0)
                ::close(end);
    });
    FakeHandover handover(chain.screen.dir.filePath(QLatin1String(screen_server_handover)), [&]() -> int {
        if (given == "tcp" || given == "udp") {
            const int fd = ::socket(AF_INET, (given == "tcp" ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(scraper.port());
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                ::close(fd);
                return -1;
            }
            return fd;
        }
        if (given == "pipe" && ::pipe2(pipeEnds, O_CLOEXEC) == 0)
            return ::dup(pipeEnds[0]);
        return given == "wait" ? FakeHandover::kKeepWaiting : -1;
    });
    QVERIFY(handover.notifier);
    QVERIFY(chain.connectViewer());
    chain.sender->sendShareInitPackage(kLoopback);
    if (given == "wait") {
        QVERIFY(eventwait::until([&] { return handover.waiting.size() == 1; }, 5000));
        auto *deadline = chain.sender->findChild<QTimer *>(QStringLiteral("screenHandoverDeadline"));
        QVERIFY(deadline && deadline->isActive());
        QVERIFY(chain.screen.peers.empty());
        deadline->start(0);
    }
    std::vector<std::unique_ptr<Peer>> &served = taken ? scraper.peers : chain.screen.peers;
    QVERIFY(eventwait::until([&] { return !served.empty() && chain.sender->getClientCount() == 1; }, 5000));
    QCOMPARE(handover.asked, 1);

    Peer &server = *served.front();
    server.socket->write("RFB 003.008\n");
    QVERIFY(eventwait::until([&] { return chain.viewer.received == "RFB 003.008\n"; }, 5000));
    chain.viewer.socket->write("RFB 003.008\n");
    QVERIFY(eventwait::until([&] { return server.received == "RFB 003.008\n"; }, 5000));
    if (taken) {
        QVERIFY(chain.screen.peers.empty());
        // The scraper's end of the connection ends the stream.
        server.socket->close();
        QVERIFY(eventwait::until([&] { return chain.viewer.ended; }, 5000));
    }
}

void TestProxyer::lowDelayOnEverySocket_data()
{
    QTest::addColumn<RelaySocket>("kind");
    QTest::newRow("viewer, accepted on loopback") << RelaySocket::Viewer;
    QTest::newRow("sender's stream, accepted") << RelaySocket::Stream;
    QTest::newRow("receiver, dialled") << RelaySocket::Receiver;
    // A screen server with no handover socket is reached through its socket
    // file, never over TCP.
    QTest::newRow("screen server, dialled") << RelaySocket::ScreenServer;
}

void TestProxyer::lowDelayOnEverySocket()
{
    QFETCH(RelaySocket, kind);
    Chain chain;
    QVERIFY(chain.connectViewer());
    QVERIFY(chain.stream());
    QVERIFY(eventwait::until([&] { return chain.receiver->getRunningMode() == 1; }, 5000));

    if (kind == RelaySocket::ScreenServer) {
        QVERIFY(eventwait::until([&] {
            for (QTcpSocket *s : chain.sender->findChildren<QTcpSocket *>()) {
                if (s->state() == QAbstractSocket::ConnectedState
                    && socketFileOf(s->socketDescriptor()) == chain.screen.path())
                    return true;
            }
            return false;
        }, 5000));
        // Its one TCP connection goes to the receiver.
        for (QTcpSocket *s : chain.sender->findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (socketFileOf(s->socketDescriptor()).isEmpty())
                QCOMPARE(s->peerPort(), chain.receiver->remoteListenPort());
        }
        return;
    }

    // The relays' own sockets, told apart by the ports they join.
    const Proxyer *relay = kind == RelaySocket::Viewer || kind == RelaySocket::Stream ? chain.receiver.get()
                                                                                      : chain.sender.get();
    QTcpSocket *found = nullptr;
    QVERIFY(eventwait::until([&] {
        for (QTcpSocket *s : relay->findChildren<QTcpSocket *>()) {
            if (s->state() != QAbstractSocket::ConnectedState)
                continue;
            if ((kind == RelaySocket::Viewer && s->localPort() == chain.receiver->localListenPort())
                || (kind == RelaySocket::Stream && s->localPort() == chain.receiver->remoteListenPort())
                || (kind == RelaySocket::Receiver && s->peerPort() == chain.receiver->remoteListenPort()))
                found = s;
        }
        return found != nullptr;
    }, 5000));
    QVERIFY(eventwait::until([&] { return found->socketOption(QAbstractSocket::LowDelayOption).toInt() == 1; }, 2000));
}

void TestProxyer::localStrangerDoesNotDisplaceViewer()
{
    Chain chain;
    QSignalSpy ready(chain.receiver.get(), &Proxyer::viewerReady);
    QVERIFY(chain.connectViewer());
    QVERIFY(chain.stream());
    QVERIFY(eventwait::until([&] { return ready.count() == 1; }, 5000));

    // Even a connection of this very process is refused while the viewer is
    // attached: one viewer per projection.
    Peer stranger;
    auto *s = new QTcpSocket;
    stranger.attach(s);
    s->connectToHost(kLoopback, chain.receiver->localListenPort());
    QVERIFY(eventwait::until([&] { return stranger.ended; }, 5000));
    chain.screen.peers[0]->socket->write("still here");
    QVERIFY(eventwait::until([&] { return chain.viewer.received == "still here"; }, 5000));
    QVERIFY(!chain.viewer.ended);
    QVERIFY(stranger.received.isEmpty());
    QCOMPARE(ready.count(), 1);

    // Once the projection's viewer has gone, the next projection's is taken.
    closeDevice(chain.viewer.socket);
    QVERIFY(eventwait::until([&] { return chain.screen.peers[0]->ended; }, 5000));
    Peer next;
    auto *n = new QTcpSocket;
    next.attach(n);
    n->connectToHost(kLoopback, chain.receiver->localListenPort());
    QVERIFY(eventwait::until([&] { return ready.count() == 2; }, 5000));
    QVERIFY(!next.ended);
}

void TestProxyer::localStrangerProcessRefused_data()
{
    // Where the relay learns which descriptors this process holds; without
    // that list it asks every possible one, and never lets a stranger in.
    QTest::addColumn<QByteArray>("descriptorFolder");
    QTest::newRow("descriptor list") << QByteArray("/proc/self/fd");
    QTest::newRow("no descriptor list") << QByteArray("/nonexistent/fd");
    QTest::newRow("descriptor list is no folder") << QByteArray("/proc/self/net/tcp");
}

void TestProxyer::localStrangerProcessRefused()
{
    QFETCH(QByteArray, descriptorFolder);
    Chain chain;
    chain.receiver->setViewerAdmission([descriptorFolder](const QTcpSocket &connection) {
        return Proxyer::admitOwnProcess(connection, descriptorFolder.constData());
    });
    QSignalSpy ready(chain.receiver.get(), &Proxyer::viewerReady);
    // Another process dials the viewer's port and holds the connection until
    // the relay ends it.
    QProcess stranger;
    stranger.start("bash", {"-c", QString("exec 3<>/dev/tcp/127.0.0.1/%1 || exit 2; cat <&3 >/dev/null; echo refused")
                                      .arg(chain.receiver->localListenPort())});
    // The relay runs on this thread's event loop: wait without blocking it.
    QVERIFY(eventwait::until([&] { return stranger.state() == QProcess::NotRunning; }, 5000));
    QCOMPARE(stranger.exitCode(), 0);
    QCOMPARE(stranger.readAllStandardOutput(), QByteArray("refused\n"));
    QCOMPARE(ready.count(), 0);

    // This process's own viewer is then taken.
    QVERIFY(chain.connectViewer());
    QVERIFY(eventwait::until([&] { return ready.count() == 1; }, 5000));
}

QTEST_GUILESS_MAIN(TestProxyer)
#include "tst_proxyer.moc"
