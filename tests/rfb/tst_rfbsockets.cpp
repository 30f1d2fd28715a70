// The socket layer over real sockets: buffering, partial reads, the end of
// the stream, a peer that has gone (SIGPIPE), stalls ended by the abort flag
// or the time-out, messages that never make a read wait ended by it too, and
// connects on loopback.

#include "rfbtestutil.h"

#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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

// The socket's own transport, recording each wait's time-out and setting the
// abort flag at the end of the chosen wait: how soon an abort is seen is then
// counted in waits, not measured on the clock.
class AbortingTransport : public rfbTransport
{
public:
    AbortingTransport(int fd, std::atomic<bool>* abort, size_t abortInWait)
        : m_socket(fd), m_abort(abort), m_abortInWait(abortInWait) {}
    long receive(void* out, size_t n) override { return m_socket.receive(out, n); }
    long send(const void* data, size_t n) override { return m_socket.send(data, n); }
    int wait(bool forWrite, long timeoutUs) override
    {
        timeouts.push_back(timeoutUs);
        const int r = m_socket.wait(forWrite, timeoutUs);
        if (timeouts.size() == m_abortInWait)
            *m_abort = true;
        return r;
    }
    std::vector<long> timeouts;

private:
    rfbSocketTransport m_socket;
    std::atomic<bool>* m_abort;
    size_t m_abortInWait;
};

// A server that sends as fast as the client reads: head, then tail over
// and over (none: the stream ends after head). The abort flag is set during
// the chosen receive; receives asked for after that are counted, and after
// 100 of them the stream ends, so a client that ignores the flag fails the
// test instead of reading for hours.
class FloodTransport : public rfbTransport
{
public:
    FloodTransport(std::atomic<bool>* abort, int abortInReceive, QByteArray head, QByteArray tail)
        : m_abort(abort), m_abortInReceive(abortInReceive), m_head(std::move(head)), m_tail(std::move(tail))
    {
    }
    long receive(void* out, size_t n) override
    {
        if (*m_abort && ++receivesAfterAbort > 100)
            return 0;
        auto* o = static_cast<char*>(out);
        size_t i = 0;
        for (; i < n; ++i, ++m_pos) {
            if (m_pos < size_t(m_head.size()))
                o[i] = m_head[int(m_pos)];
            else if (!m_tail.isEmpty())
                o[i] = m_tail[int((m_pos - size_t(m_head.size())) % size_t(m_tail.size()))];
            else
                break;
        }
        if (++m_receives == m_abortInReceive)
            *m_abort = true;
        return long(i);
    }
    long send(const void*, size_t n) override { return long(n); }
    int wait(bool, long) override { return 1; }
    int receivesAfterAbort = 0;

private:
    std::atomic<bool>* m_abort;
    int m_abortInReceive;
    int m_receives = 0;
    size_t m_pos = 0;
    QByteArray m_head, m_tail;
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

int intOption(int sock, int level, int name)
{
    int value = -1;
    socklen_t len = sizeof value;
    getsockopt(sock, level, name, &value, &len);
    return value;
}

int localPort(int sock)
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

// A connect time-out that no run of this test reaches.
constexpr int kNeverSeconds = 24 * 3600;

// A listener's accept queue is full: the system drops further SYNs to it.
bool acceptQueueFull(int listener)
{
    tcp_info info{};
    socklen_t len = sizeof info;
    if (getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &len) != 0)
        return false;
    // On a listener: the queue's length and its limit.
    return info.tcpi_unacked > info.tcpi_sacked;
}

// A non-blocking connect that has neither succeeded nor failed yet.
bool stillConnecting(int sock)
{
    pollfd p{sock, POLLOUT, 0};
    return poll(&p, 1, 0) == 0;
}

// A connected socket to 127.0.0.1:port, or -1.
int connectTo(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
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
    void abortEndsFlood_data();
    void abortEndsFlood();
    void stallTimesOut();
    void waitForMessage();
    void connects();
    void listens();
    void listenNoForkTimesOut();
    void listenNoForkAccepts();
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
    auto* transport = new AbortingTransport(p.client->sock, &abort, 2);
    p.client->transport.reset(transport);
    p.send(QByteArray(3, 'x')); // half a message, then silence
    char out[12];
    QVERIFY(!ReadFromRFBServer(p.client.get(), out, 12));
    QVERIFY(log.contains("Connection aborted"));
    // No wait after the one the abort came in, and none longer than a 100 ms slice.
    QCOMPARE(transport->timeouts.size(), size_t(2));
    for (long timeout : transport->timeouts)
        QVERIFY2(timeout > 0 && timeout <= 100000, qPrintable(QString::number(timeout)));
}

void TestSockets::abortEndsStalledWrite()
{
    LogCatcher log;
    PairClient p;
    std::atomic<bool> abort{false};
    p.client->abortFlag = &abort;
    auto* transport = new AbortingTransport(p.client->sock, &abort, 2);
    p.client->transport.reset(transport);
    // The peer reads nothing: the socket buffer fills and the write waits.
    const QByteArray big(8 << 20, 'y');
    QVERIFY(!WriteToRFBServer(p.client.get(), big.constData(), big.size()));
    QVERIFY(log.contains("Connection aborted"));
    QCOMPARE(transport->timeouts.size(), size_t(2));
    for (long timeout : transport->timeouts)
        QVERIFY2(timeout > 0 && timeout <= 100000, qPrintable(QString::number(timeout)));
}

void TestSockets::abortEndsFlood_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("abortInReceive");
    // An RRE rectangle of 2^32 - 1 sub-rectangles: the data never runs
    // short, so no read ever waits.
    QTest::newRow("endless rectangle")
        << Bytes().update(1).rect(0, 0, 4, 4, rfbEncodingRRE).u32(0xFFFFFFFFu).pixel(0x102030).data()
        << Bytes().pixel(0x405060).u16(1).u16(2).u16(1).u16(1).data() << 3;
    // 400 rectangles that each fill the framebuffer, all in the first
    // receive: on a large framebuffer seconds of work that needs no read
    // from the socket.
    Bytes fills;
    fills.update(400);
    for (int i = 0; i < 400; ++i)
        fills.rect(0, 0, 4, 4, rfbEncodingTight).u8(0x80).u8(i).u8(0).u8(0);
    QTest::newRow("update read ahead") << fills.data() << QByteArray() << 1;
}

void TestSockets::abortEndsFlood()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    QFETCH(int, abortInReceive);
    LogCatcher log;
    std::atomic<bool> abort{false};
    rfbClientPtr client(rfbGetClient(8, 3, 4));
    client->abortFlag = &abort;
    auto* transport = new FloodTransport(&abort, abortInReceive, head, tail);
    client->transport.reset(transport);
    QVERIFY(rfbResizeFramebuffer(client.get(), 4, 4));
    // No read has to wait for data: the flag must still end the message.
    QVERIFY(!HandleRFBServerMessage(client.get()));
    QCOMPARE(transport->receivesAfterAbort, 0);
    QVERIFY(log.contains("Connection aborted"));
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
    // Refused: at once, not after the time-out. The time-out outlasts the
    // test, so only the refusal can end these calls; the reason logged is
    // the refusal, not a time-out.
    const int port = closedPort();
    QCOMPARE(ConnectClientToTcpAddr6("127.0.0.1", port, kNeverSeconds), -1);
    QCOMPARE(ConnectClientToTcpAddr(htonl(INADDR_LOOPBACK), port, kNeverSeconds), -1);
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
    // A connect that gets no answer (a listener whose accept queue is full
    // drops the SYN) ends when the owner aborts, not after the time-out nor
    // when the system gives up on the SYN.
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
    QTRY_VERIFY(acceptQueueFull(full));
    // A twin whose SYN is surely dropped, begun before the stalled connect:
    // whatever would end the stalled connect other than the abort would
    // have ended the twin first.
    const int twin = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    QCOMPARE(::connect(twin, reinterpret_cast<sockaddr*>(&fa), sizeof fa), -1);
    QCOMPARE(errno, EINPROGRESS);
    std::atomic<bool> abort{false};
    rfbClientPtr stalled(rfbGetClient(8, 3, 4));
    stalled->abortFlag = &abort;
    stalled->clientOptions.connectTimeOut = kNeverSeconds;
    // Taken before the stopper starts, so the abort comes 300 ms after it at the earliest.
    const auto before = std::chrono::steady_clock::now();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        abort = true;
    });
    QVERIFY(!ConnectToRFBServer(stalled.get(), "127.0.0.1", ntohs(fa.sin_port)));
    const auto took = std::chrono::steady_clock::now() - before;
    stopper.join();
    QVERIFY(took >= std::chrono::milliseconds(300)); // it did wait for the answer
    QVERIFY2(stillConnecting(twin), "the stalled connect outlived an unanswered twin");
    close(twin);
    for (int q : queued)
        close(q);
    close(full);

    rfbClientPtr nowhere(rfbGetClient(8, 3, 4));
    QVERIFY(!ConnectToRFBServer(nowhere.get(), "127.0.0.1", port));
    QVERIFY(log.contains("Unable to connect to VNC server"));
}

void TestSockets::listens()
{
    LogCatcher log;
    const int listener = ListenAtTcpPortAndAddress(0, "127.0.0.1");
    QVERIFY2(listener >= 0, qPrintable(log.all()));
    QCOMPARE(intOption(listener, SOL_SOCKET, SO_ACCEPTCONN), 1);
    QCOMPARE(intOption(listener, SOL_SOCKET, SO_REUSEADDR), 1);
    const int port = localPort(listener);

    // A client connects; the accepted socket sends small messages at once.
    const int peer = connectTo(port);
    QVERIFY(peer >= 0);
    const int accepted = AcceptTcpConnection(listener);
    QVERIFY(accepted >= 0);
    QCOMPARE(intOption(accepted, IPPROTO_TCP, TCP_NODELAY), 1);
    QCOMPARE(::write(peer, "hi", 2), ssize_t(2));
    char got[2];
    QCOMPARE(::read(accepted, got, 2), ssize_t(2));
    QCOMPARE(QByteArray(got, 2), QByteArray("hi"));
    close(accepted);
    close(peer);

    // The port is taken while the listener lives.
    QCOMPARE(ListenAtTcpPortAndAddress(port, "127.0.0.1"), -1);
    QVERIFY2(log.contains("ListenAtTcpPortAndAddress: error in bind: Address already in use"), qPrintable(log.all()));
    close(listener);
    QVERIFY(!log.contains("AcceptTcpConnection"));
    QCOMPARE(AcceptTcpConnection(listener), -1);
    QVERIFY(log.contains("AcceptTcpConnection: accept"));
    QCOMPARE(ListenAtTcpPortAndAddress(-1, "127.0.0.1"), -1);
    QVERIFY(log.contains("ListenAtTcpPortAndAddress: error in getaddrinfo: "));

    // IPv6 listeners take IPv6 only.
    const int six = ListenAtTcpPortAndAddress(0, "::1");
    if (six >= 0) {
        QCOMPARE(intOption(six, IPPROTO_IPV6, IPV6_V6ONLY), 1);
        close(six);
    } else {
        QVERIFY2(log.contains("ListenAtTcpPortAndAddress: error in bind: Cannot assign requested address"),
                 qPrintable(log.all())); // a namespace without IPv6 on lo
    }
}

void TestSockets::listenNoForkTimesOut()
{
    LogCatcher log;
    rfbClientPtr client(rfbGetClient(8, 3, 4));
    client->programName = "qvviewer";
    client->listenAddress = "127.0.0.1";
    client->listenPort = closedPort();
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(listenForIncomingConnectionsNoFork(client.get(), 200000), 0);
    QVERIFY(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(150));
    QVERIFY2(log.contains(QString("qvviewer -listennofork: Listening on port %1\n").arg(client->listenPort)),
             qPrintable(log.all()));
    QVERIFY(log.contains("qvviewer -listennofork: Command line errors are not reported until a connection comes in.\n"));
    // Still listening for the next wait; the record closes it.
    QVERIFY(client->listenSock >= 0);
    QCOMPARE(localPort(client->listenSock), client->listenPort);
    QCOMPARE(client->sock, -1);
}

void TestSockets::listenNoForkAccepts()
{
    LogCatcher log;
    rfbClientPtr client(rfbGetClient(8, 3, 4));
    client->listenAddress = "127.0.0.1";
    client->listenPort = closedPort();
    // The listening socket appears only inside the call: connect until it
    // answers or the call has returned.
    int peer = -1;
    std::atomic<bool> returned{false};
    std::thread connector([&peer, &returned, port = client->listenPort] {
        while (peer < 0 && !returned) {
            peer = connectTo(port);
            if (peer < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const int r = listenForIncomingConnectionsNoFork(client.get(), 20000000);
    returned = true;
    connector.join();
    QCOMPARE(r, 1);
    QVERIFY(peer >= 0);
    QVERIFY(client->listenRequested);
    QVERIFY(client->sock >= 0);
    QCOMPARE(client->listenSock, -1); // closed once a connection came in
    QVERIFY(fcntl(client->sock, F_GETFL) & O_NONBLOCK);
    QCOMPARE(intOption(client->sock, IPPROTO_TCP, TCP_NODELAY), 1);
    // The connection carries the session both ways.
    QVERIFY(WriteToRFBServer(client.get(), "RFB 003.008\n", 12));
    char got[12];
    QCOMPARE(::read(peer, got, 12), ssize_t(12));
    QCOMPARE(::write(peer, "abc", 3), ssize_t(3));
    char back[3];
    QVERIFY(ReadFromRFBServer(client.get(), back, 3));
    QCOMPARE(QByteArray(back, 3), QByteArray("abc"));
    close(peer);
}

QTEST_GUILESS_MAIN(TestSockets)
#include "tst_rfbsockets.moc"
