// The socket layer over real sockets: buffering, partial reads, the end of
// the stream, a peer that has gone (SIGPIPE), stalls ended by the abort flag
// or the time-out, and connects on loopback.

#include "rfbtestutil.h"

#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A record on one end of a socket pair; the test holds the other end.
struct PairClient {
    rfbClientPtr client{rfbGetClient(8, 3, 4)};
    int peer = -1;

    PairClient()
    {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        client->sock = fds[0];
        SetNonBlocking(fds[0]);
        peer = fds[1];
        DefaultSupportedMessages(client.get());
    }
    ~PairClient()
    {
        if (peer >= 0)
            close(peer);
    }
    void send(const QByteArray& b) const { QCOMPARE(::write(peer, b.constData(), size_t(b.size())), ssize_t(b.size())); }
    void closePeer()
    {
        close(peer);
        peer = -1;
    }
};

QByteArray sequence(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(i * 7);
    return b;
}

int closedPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

} // namespace

class TestSockets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { signal(SIGPIPE, SIG_DFL); } // a stray SIGPIPE must kill this test
    void bufferedRead();
    void largeReadGoesDirect();
    void dribble();
    void endOfStream();
    void writeToClosedPeer();
    void abortEndsStalledRead();
    void abortEndsStalledWrite();
    void stallTimesOut();
    void waitForMessage();
    void connects();
};

void TestSockets::bufferedRead()
{
    PairClient p;
    p.send(sequence(5));
    char out[200];
    QVERIFY(ReadFromRFBServer(p.client.get(), out, 1));
    QCOMPARE(p.client->readBuffered, size_t(4));
    const QByteArray more = sequence(105).mid(5);
    p.send(more);
    QVERIFY(ReadFromRFBServer(p.client.get(), out, 10));
    QCOMPARE(QByteArray(out, 10), sequence(11).mid(1));
    QCOMPARE(p.client->readBuffered, size_t(94)); // the surplus of the refill stays buffered
    QVERIFY(ReadFromRFBServer(p.client.get(), out, 94));
    QCOMPARE(QByteArray(out, 94), sequence(105).mid(11));
}

void TestSockets::largeReadGoesDirect()
{
    PairClient p;
    const QByteArray data = sequence(9000);
    std::thread writer([&] { p.send(data); });
    QByteArray out(8193, '\0');
    QVERIFY(ReadFromRFBServer(p.client.get(), out.data(), 8193));
    QCOMPARE(p.client->readBuffered, size_t(0));
    QCOMPARE(out, data.left(8193));
    writer.join();
    QVERIFY(ReadFromRFBServer(p.client.get(), out.data(), 807));
    QCOMPARE(out.left(807), data.mid(8193));
}

void TestSockets::dribble()
{
    PairClient p;
    const QByteArray data = sequence(40);
    std::thread writer([&] {
        for (char c : data) {
            ::write(p.peer, &c, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QByteArray out(40, '\0');
    QVERIFY(ReadFromRFBServer(p.client.get(), out.data(), 40));
    writer.join();
    QCOMPARE(out, data);
}

void TestSockets::endOfStream()
{
    LogCatcher log;
    PairClient p;
    p.send("ab");
    p.closePeer();
    char out[4];
    QVERIFY(!ReadFromRFBServer(p.client.get(), out, 4));
    QVERIFY(log.contains("VNC server closed connection"));
    QCOMPARE(int(p.client->serverClosedConnection), 1);
}

void TestSockets::writeToClosedPeer()
{
    LogCatcher log;
    PairClient p;
    p.closePeer();
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i)
        ok = SendKeyEvent(p.client.get(), 0x61, true);
    QVERIFY(!ok); // and the process is still here
}

void TestSockets::abortEndsStalledRead()
{
    LogCatcher log;
    PairClient p;
    std::atomic<bool> abort{false};
    p.client->abortFlag = &abort;
    p.send(QByteArray(3, 'x')); // half a message, then silence
    std::chrono::steady_clock::time_point setAt;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        setAt = std::chrono::steady_clock::now();
        abort = true;
    });
    char out[12];
    QVERIFY(!ReadFromRFBServer(p.client.get(), out, 12));
    const auto late = std::chrono::steady_clock::now() - setAt;
    stopper.join();
    QVERIFY(late < std::chrono::milliseconds(150));
    QVERIFY(log.contains("Connection aborted"));
}

void TestSockets::abortEndsStalledWrite()
{
    PairClient p;
    std::atomic<bool> abort{false};
    p.client->abortFlag = &abort;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        abort = true;
    });
    // The peer reads nothing: the socket buffer fills and the write waits.
    const QByteArray big(8 << 20, 'y');
    const auto start = std::chrono::steady_clock::now();
    QVERIFY(!WriteToRFBServer(p.client.get(), big.constData(), big.size()));
    stopper.join();
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(2));
}

void TestSockets::stallTimesOut()
{
    LogCatcher log;
    PairClient p;
    p.client->ioTimeoutMs = 200;
    char out[4];
    const auto start = std::chrono::steady_clock::now();
    QVERIFY(!ReadFromRFBServer(p.client.get(), out, 4));
    QVERIFY(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(200));
    QVERIFY(log.contains("read timed out"));
}

void TestSockets::waitForMessage()
{
    PairClient p;
    QCOMPARE(WaitForMessage(p.client.get(), 500), 0);
    // Two messages in one segment: the second is seen without new data.
    p.send(QByteArray("\x02\x02", 2));
    QVERIFY(WaitForMessage(p.client.get(), 100000) > 0);
    QVERIFY(HandleRFBServerMessage(p.client.get()));
    QCOMPARE(WaitForMessage(p.client.get(), 500), 1);
    QVERIFY(HandleRFBServerMessage(p.client.get()));
    QCOMPARE(WaitForMessage(p.client.get(), 500), 0);
}

void TestSockets::connects()
{
    LogCatcher log;
    // Refused: at once, not after the time-out.
    const int port = closedPort();
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(ConnectClientToTcpAddr6("127.0.0.1", port, 3), -1);
    QCOMPARE(ConnectClientToTcpAddr(htonl(INADDR_LOOPBACK), port, 3), -1);
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
    QVERIFY(log.contains("ConnectClientToTcpAddr: connect failed!. Connection refused"));

    // A listener: connected, non-blocking, TCP_NODELAY.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    QCOMPARE(listen(listener, 1), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    rfbClientPtr client(rfbGetClient(8, 3, 4));
    QVERIFY(ConnectToRFBServer(client.get(), "localhost", ntohs(a.sin_port)));
    QVERIFY(client->sock >= 0);
    QVERIFY(fcntl(client->sock, F_GETFL) & O_NONBLOCK);
    QVERIFY(SameMachine(client->sock));
    close(listener);

    unsigned int address = 0;
    QVERIFY(StringToIPAddr("", &address));
    QCOMPARE(address, htonl(INADDR_LOOPBACK));
    QVERIFY(StringToIPAddr("10.77.1.2", &address));
    QCOMPARE(address, inet_addr("10.77.1.2"));
    QCOMPARE(ConnectClientToUnixSock(std::string(200, 'p').c_str()), -1);
    // A connect that gets no answer (a listener whose queue is full drops the
    // SYN) ends when the owner aborts, not after the time-out.
    const int full = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in fa{};
    fa.sin_family = AF_INET;
    fa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(bind(full, reinterpret_cast<sockaddr*>(&fa), sizeof fa), 0);
    QCOMPARE(listen(full, 0), 0);
    socklen_t flen = sizeof fa;
    getsockname(full, reinterpret_cast<sockaddr*>(&fa), &flen);
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        const int q = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(q, reinterpret_cast<sockaddr*>(&fa), sizeof fa);
        queued.push_back(q);
    }
    std::atomic<bool> abort{false};
    rfbClientPtr stalled(rfbGetClient(8, 3, 4));
    stalled->abortFlag = &abort;
    stalled->clientOptions.connectTimeOut = 30;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        abort = true;
    });
    const auto before = std::chrono::steady_clock::now();
    QVERIFY(!ConnectToRFBServer(stalled.get(), "127.0.0.1", ntohs(fa.sin_port)));
    const auto took = std::chrono::steady_clock::now() - before;
    stopper.join();
    QVERIFY(took >= std::chrono::milliseconds(250)); // it did wait for the answer
    QVERIFY(took < std::chrono::seconds(2));
    for (int q : queued)
        close(q);
    close(full);

    rfbClientPtr nowhere(rfbGetClient(8, 3, 4));
    QVERIFY(!ConnectToRFBServer(nowhere.get(), "127.0.0.1", port));
    QVERIFY(log.contains("Unable to connect to VNC server"));
}

QTEST_GUILESS_MAIN(TestSockets)
#include "tst_rfbsockets.moc"
