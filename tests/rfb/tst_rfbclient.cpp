// The record and its life: defaults, caller data, the log function, and
// start-up from an argument vector against a scripted server on loopback,
// with every failure path releasing everything.

#include "rfbtestutil.h"

#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A listening socket on loopback and a server thread that runs a 3.8
// handshake with security None, then reads until the client goes.
class FakeServer
{
public:
    // repeater: greet as a repeater and take the destination block first.
    explicit FakeServer(int port = 0, int width = 64, int height = 48, bool repeater = false)
        : m_repeater(repeater)
    {
        // Binds and listens before the thread starts, so a client may connect as soon as the
        // constructor returns, even before accept runs. If bind or listen fails, the port stays 0
        // and no thread exists, which is why tests check port() > 0.
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        // Some rows use fixed ports, and without this a connection lingering from an earlier run
        // could make bind fail.
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listener, 1) != 0)
            return;
        // With port 0 the kernel picks a free port, and getsockname is the way to learn which.
        socklen_t len = sizeof a;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this, width, height] { serve(width, height); });
    }
    ~FakeServer()
    {
        // Wakes a thread still blocked in accept when no client came; the join would otherwise
        // never return. It does not interrupt a connection being served, so the client must be
        // gone before the server is destroyed. For a server made by connectingTo the listener is
        // -1, and both calls just fail.
        shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        close(m_listener);
    }
    int port() const { return m_port; }
    // The 250-byte destination block a repeater received.
    QByteArray destinationBlock()
    {
        // The thread writes m_block, so it is joined before the read. The join waits until the
        // client disconnects: calling this while the test still holds a connected client would
        // hang.
        if (m_thread.joinable())
            m_thread.join();
        return m_block;
    }
    // What the client sent after the handshake, once it has gone.
    QByteArray received()
    {
        // Joins for the same reason as destinationBlock(), so the client has to be released first.
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }

    // A server that connects out to a client in listen mode on 127.0.0.1:port,
    // retrying until the client listens.
    static std::unique_ptr<FakeServer> connectingTo(int port)
    {
        std::unique_ptr<FakeServer> server(new FakeServer(Outgoing{}));
        // The thread keeps the raw pointer. The object stays at the same heap address when the
        // unique_ptr is returned, and the destructor joins the thread before the object goes.
        server->m_thread = std::thread([s = server.get(), port] {
            // 500 tries with 10 ms pauses give the client about five seconds to start listening.
            // After that the thread ends without having served anything.
            for (int i = 0; i < 500; ++i) {
                const int sock = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(uint16_t(port));
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    s->serveOn(sock, 64, 48);
                    return;
                }
                // A socket whose connect failed is not reused; each try opens a new one.
                close(sock);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        return server;
    }

private:
    // Tag that selects the constructor which opens no listener and starts no thread.
    struct Outgoing {};
    explicit FakeServer(Outgoing) {}

    void serve(int width, int height)
    {
        // Fails once the destructor shuts the listener down, which lets the thread finish without
        // a client.
        const int s = accept(m_listener, nullptr, nullptr);
        if (s < 0)
            return;
        serveOn(s, width, height);
    }
    void serveOn(int s, int width, int height)
    {
        // ServerInit: size, then a pixel format of 32 bits, depth 24, little-endian, true colour,
        // maxima 255 and shifts 16, 8, 0 with three bytes of padding, then the name's length (4)
        // and the name.
        const QByteArray init = Bytes()
                                    .u16(uint32_t(width)).u16(uint32_t(height))
                                    .u8(32).u8(24).u8(0).u8(1).u16(255).u16(255).u16(255).u8(16).u8(8).u8(0).zeros(3)
                                    .u32(4).text("fake");
        const auto put = [s](const QByteArray& b) { return ::write(s, b.constData(), size_t(b.size())) == b.size(); };
        char buf[4096];
        // TCP may deliver a message in pieces, so this reads on until n bytes are there, and fails
        // on end of stream or error. It fills buf from the start each time, so n must not exceed
        // 4096.
        const auto get = [s, &buf](size_t n) {
            size_t done = 0;
            while (done < n) {
                const ssize_t r = ::read(s, buf + done, n - done);
                if (r <= 0)
                    return false;
                done += size_t(r);
            }
            return true;
        };
        if (m_repeater) {
            // Version 000.000 marks a repeater. Its destination block comes before the ordinary
            // handshake, which then continues on the same socket.
            if (!put("RFB 000.000\n") || !get(250)) {
                close(s);
                return;
            }
            m_block = QByteArray(buf, 250);
        }
        // In order: server version, the client's 12-byte version, a list of one security type (1,
        // None), the client's choice, a four-byte zero result for success, the client's shared
        // flag, ServerInit. The chain stops at the first step that fails and leaves m_received
        // empty.
        if (put("RFB 003.008\n") && get(12) && put(QByteArray("\x01\x01", 2)) && get(1)
            && put(QByteArray(4, '\0')) && get(1) && put(init)) {
            // Runs until the client closes its end, so the thread's end also means that m_received
            // is complete.
            for (ssize_t r; (r = ::read(s, buf, sizeof buf)) > 0;)
                m_received.append(buf, int(r));
        }
        close(s);
    }

    bool m_repeater = false;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    // Written by the server thread without a lock; readers go through received() or
    // destinationBlock(), which join first.
    QByteArray m_received;
    QByteArray m_block;
};

// An argument vector as a program gets it, and what rfbInitClient leaves of it.
struct Arguments {
    // Owns the bytes that argv points into, so it must outlive argv's use and stay unchanged once
    // the pointers are taken.
    QList<QByteArray> storage;
    std::vector<char*> argv;
    int argc = 0;
};

// rfbInitClient with these arguments on a record aimed at 127.0.0.1:port.
rfbClientPtr startClient(int port, const QStringList& args, Arguments* a)
{
    for (const QString& arg : args)
        a->storage.append(arg.toUtf8());
    // Pointers are taken only after every argument is stored. data() on a non-const array gives a
    // writable buffer, as a program's own argv has.
    for (QByteArray& s : a->storage)
        a->argv.push_back(s.data());
    // The closing null is not counted in argc, just as with the vector main receives.
    a->argv.push_back(nullptr);
    a->argc = int(a->storage.size());
    rfbClientPtr client(rfbGetClient(8, 3, 4));
    client->serverHost = "127.0.0.1";
    client->serverPort = port;
    client->clientOptions.connectTimeOut = 1;
    // Ownership passes into the call. A failed start comes back as a null pointer, so callers test
    // the result and have nothing to release.
    return rfbInitClientOwned(std::move(client), &a->argc, a->argv.data());
}

} // namespace

class TestClient : public QObject
{
    Q_OBJECT

private slots:
    void pixelFormats_data();
    void pixelFormats();
    void clientData();
    void logLine();
    void initClient_data();
    void initClient();
    void initFailures_data();
    void initFailures();
    void cleanupClosesEverything();
    void listenNoFork();
    void throughRepeater();
    void longLogLines();
};

void TestClient::pixelFormats_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QVector<int>>("expected"); // bpp, depth, maxima, shifts
    QTest::newRow("viewer 8,3,4") << 8 << 3 << 4 << QVector<int>{32, 24, 255, 255, 255, 0, 8, 16};
    // Five bits per sample give maxima of 31 and shifts 0, 5, 10, so the depth is 15 within 16
    // bits.
    QTest::newRow("5,3,2") << 5 << 3 << 2 << QVector<int>{16, 15, 31, 31, 31, 0, 5, 10};
    // One byte is split 3-3-2: maxima 7, 7, 3 at shifts 0, 3 and 6.
    QTest::newRow("8,1,1") << 8 << 1 << 1 << QVector<int>{8, 8, 7, 7, 3, 0, 3, 6};
}

void TestClient::pixelFormats()
{
    QFETCH(int, bits);
    QFETCH(int, samples);
    QFETCH(int, bytes);
    QFETCH(QVector<int>, expected);
    rfbClientPtr c(rfbGetClient(bits, samples, bytes));
    const rfbPixelFormat& f = c->format;
    QCOMPARE((QVector<int>{f.bitsPerPixel, f.depth, f.redMax, f.greenMax, f.blueMax, f.redShift, f.greenShift,
                           f.blueShift}),
             expected);
    QCOMPARE(int(f.bigEndian), 0);
    QCOMPARE(int(f.trueColour), 1);
    QCOMPARE(c->clientOptions.requestedDepth, int(f.depth));
    QCOMPARE(c->serverPort, 5900);
    QCOMPARE(c->sock, -1);
    QCOMPARE(c->updateRect.x, -1);
    QCOMPARE(c->clientOptions.qualityLevel, 7);
    QCOMPARE(c->clientOptions.compressionLevel, 3);
    QCOMPARE(c->clientOptions.encodingsString, std::string("tight zrle ultra copyrect hextile zlib corre rre raw"));
}

void TestClient::clientData()
{
    rfbClientPtr c(rfbGetClient(8, 3, 4));
    int a = 0, b = 0, tag = 0;
    // A tag that was never set reads as null, and a null tag is itself a usable key, as the next
    // calls show.
    QCOMPARE(rfbClientGetClientData(c.get(), nullptr), nullptr);
    rfbClientSetClientData(c.get(), nullptr, &a);
    rfbClientSetClientData(c.get(), &tag, &b);
    QCOMPARE(rfbClientGetClientData(c.get(), nullptr), static_cast<void*>(&a));
    QCOMPARE(rfbClientGetClientData(c.get(), &tag), static_cast<void*>(&b));
    // Setting an existing tag replaces its value, so the list still has two entries at the end.
    rfbClientSetClientData(c.get(), nullptr, &b);
    QCOMPARE(rfbClientGetClientData(c.get(), nullptr), static_cast<void*>(&b));
    QCOMPARE(c->clientData.size(), size_t(2));
}

void TestClient::logLine()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    // The logger writes to descriptor 2, so the test points that at a file. Flushing before each
    // switch keeps buffered text on the proper side. The checks wait until descriptor 2 is
    // restored, since a failing QVERIFY returns at once and would leave the redirection in place.
    fflush(stderr);
    const int saved = dup(2);
    dup2(file.handle(), 2);
    rfbDefaultClientLog("hello %d\n", 5);
    rfbEnableClientLogging = false;
    rfbDefaultClientLog("silent\n");
    // The switch is global to the process, so it is turned on again for the tests that follow.
    rfbEnableClientLogging = true;
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    file.seek(0);
    const QString text = QString::fromUtf8(file.readAll());
    // The pattern is anchored at both ends and covers a single line, so it also proves that the
    // "silent" call wrote nothing.
    QVERIFY2(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d hello 5\\n$").match(text).hasMatch(),
             qPrintable(text));
}

void TestClient::initClient_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("listenPort"); // 0: any; the record is pointed at it
    // Recognised options and their values are taken out of the vector: seven arguments made of the
    // program name and three pairs leave 1. A host argument stays, leaving 2.
    QTest::addColumn<int>("argcAfter");
    QTest::addColumn<QString>("encodings");
    QTest::addColumn<int>("compress");
    QTest::addColumn<int>("quality");
    // -1 stands for whatever port the fake server was given.
    QTest::addColumn<int>("port");
    QTest::newRow("viewer's arguments") << QStringList{"qvviewer", "-encodings", "tight", "-compress", "6", "-quality", "6"}
                                        << 0 << 1 << "tight" << 6 << 6 << -1;
    // A small number after the host is a display: 1 means port 5900 + 1 = 5901, so the server has
    // to listen exactly there.
    QTest::newRow("display number") << QStringList{"qvviewer", "127.0.0.1:1"} << 5901 << 2 << "" << 3 << 7 << 5901;
    QTest::newRow("port above 5899 kept") << QStringList{"qvviewer", "127.0.0.1:6000", "-quality", "2"} << 6000 << 2
                                          << "" << 3 << 2 << 6000;
}

void TestClient::initClient()
{
    QFETCH(QStringList, args);
    QFETCH(int, listenPort);
    QFETCH(int, argcAfter);
    QFETCH(QString, encodings);
    QFETCH(int, compress);
    QFETCH(int, quality);
    QFETCH(int, port);
    LogCatcher log;
    FakeServer server(listenPort);
    QVERIFY(server.port() > 0);
    Arguments a;
    rfbClientPtr client = startClient(server.port(), args, &a);
    QVERIFY2(client, qPrintable(log.all()));
    QCOMPARE(a.argc, argcAfter);
    // The shortened vector must still end in null at its new length.
    QCOMPARE(a.argv[size_t(a.argc)], nullptr);
    if (!encodings.isEmpty())
        QCOMPARE(QString::fromStdString(client->clientOptions.encodingsString), encodings);
    QCOMPARE(client->clientOptions.compressionLevel, compress);
    QCOMPARE(client->clientOptions.qualityLevel, quality);
    QCOMPARE(client->serverPort, port < 0 ? server.port() : port);
    QCOMPARE(client->width, 64);
    QCOMPARE(client->height, 48);
    QCOMPARE(client->desktopName, std::string("fake"));
    QCOMPARE(client->updateRect.w, 64);
    QVERIFY(log.contains("rfbInitClient has argv:"));
    QVERIFY2(log.contains("client->programName == 0: qvviewer\n"), qPrintable(log.all()));
    QCOMPARE(client->programName, std::string("qvviewer"));
    // Releasing the client closes the connection, which received() waits for. The expected ending
    // is 03 00 00 00 00 00 00 40 00 30: type 3, not incremental, origin 0,0, size 64x48.
    client.reset();
    // The last message of the start-up is the full update request.
    QVERIFY(server.received().endsWith(QByteArray(Bytes().u8(3).u8(0).u16(0).u16(0).u16(64).u16(48))));
}

void TestClient::initFailures_data()
{
    QTest::addColumn<QStringList>("args");
    // Since 0 already means no server, -1 asks for one that announces a 0x0 framebuffer.
    QTest::addColumn<int>("serverSize"); // a fake server of this square size, 0: none
    QTest::addColumn<QString>("log");
    QTest::newRow("refused") << QStringList{"qvviewer"} << 0 << "Unable to connect to VNC server";
    // With no value following it, "-encodings" is not consumed as an option and is taken for the
    // host name.
    QTest::newRow("option without value is the host") << QStringList{"qvviewer", "-encodings"} << 0
                                                      << "Couldn't convert '-encodings' to host address";
    QTest::newRow("play") << QStringList{"qvviewer", "-play"} << 0 << "Could not open 127.0.0.1.";
    QTest::newRow("listen") << QStringList{"qvviewer", "-listen"} << 0 << "argv contains listen";
    QTest::newRow("repeater") << QStringList{"qvviewer", "-repeaterdest", "h:1"} << 0 << "Unable to connect to VNC repeater";
    QTest::newRow("framebuffer 0x0 rejected") << QStringList{"qvviewer"} << -1 << "Framebuffer size 0x0 rejected";
    // The handshake itself succeeds in this row and the one before; the start fails afterwards, on
    // the announced size.
    QTest::newRow("framebuffer 16385 rejected") << QStringList{"qvviewer"} << 16385
                                                << "Framebuffer size 16385x16385 rejected";
}

void TestClient::initFailures()
{
    QFETCH(QStringList, args);
    QFETCH(int, serverSize);
    QFETCH(QString, log);
    LogCatcher catcher;
    std::unique_ptr<FakeServer> server;
    int port = 1; // nothing listens on port 1 here
    if (serverSize != 0) {
        const int side = serverSize < 0 ? 0 : serverSize;
        server = std::make_unique<FakeServer>(0, side, side);
        port = server->port();
    }
    Arguments a;
    QVERIFY(!startClient(port, args, &a));
    QVERIFY2(catcher.contains(log), qPrintable(catcher.all()));
    QVERIFY(catcher.contains("Free End!!!")); // released on the way out
}

// Fills a record by hand with sockets, buffers, zlib streams and client data, then releases it
// through the plain function rather than the owning pointer. Closed descriptors and log lines are
// what it asserts; the buffers are there to be released along the way.
void TestClient::cleanupClosesEverything()
{
    LogCatcher log;
    rfbClient* c = rfbGetClient(8, 3, 4);
    int fds[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The two ends of a socket pair serve as session and listening socket, giving two real
    // descriptors to probe later.
    c->sock = fds[0];
    c->listenSock = fds[1];
    c->destHost = "repeater";
    c->clientAuthSchemes = {1, 2};
    QVERIFY(rfbResizeFramebuffer(c, 32, 32));
    QVERIFY(rfbDecodeBuffer(c));
    c->cursorPixels.resize(100);
    c->rawBuffer.resize(100);
    c->ultraBuffer.resize(100);
    c->tightPreviousRow.resize(100);
    // The stream gets real zlib state before its ready flag is set, so the flag matches what
    // cleanup finds.
    QCOMPARE(inflateInit(&c->zlibRectStream), Z_OK);
    c->zlibRectStreamReady = true;
    QCOMPARE(inflateInit(&c->tightStreams[2]), Z_OK);
    c->tightStreamReady[2] = true;
    c->jpegSource = static_cast<jpeg_source_mgr*>(malloc(64));
    rfbClientSetClientData(c, nullptr, c);
    rfbClientCleanup(c);
    // fcntl fails on a closed descriptor. This is checked straight after the cleanup, before
    // anything else could open a file and be given the same number.
    QCOMPARE(fcntl(fds[0], F_GETFD), -1); // both closed
    QCOMPARE(fcntl(fds[1], F_GETFD), -1);
    for (const char* line : {"FreeTLS(client);", "Free client->sock", "Free client->listenSock", "Free client->desktopName",
                             "Free client->serverHost", "Free client->destHost", "Free client->clientAuthSchemes",
                             "Free client\n", "Free End!!!"})
        QVERIFY2(log.contains(line), line);
    // A null record must be accepted; the test passes by returning.
    rfbClientCleanup(nullptr);
}

// "-listennofork": the client waits for a server that connects to it, then
// runs the handshake on that connection.
void TestClient::listenNoFork()
{
    LogCatcher log;
    Arguments a;
    for (const char* arg : {"qvviewer", "-listennofork"})
        a.storage.append(arg);
    for (QByteArray& s : a.storage)
        a.argv.push_back(s.data());
    a.argv.push_back(nullptr);
    a.argc = 2;
    rfbClientPtr client(rfbGetClient(8, 3, 4));
    client->listenAddress = "127.0.0.1";
    {
        // A free port: bound once and let go.
        FakeServer probe;
        // The probe's destructor closes the listener at the end of this block, freeing the port
        // number for the client to listen on.
        client->listenPort = probe.port();
    }
    QVERIFY(client->listenPort > 0);
    // Started before the client listens, because the next call does not return until a server has
    // connected. The retries in connectingTo bridge the gap.
    const auto server = FakeServer::connectingTo(client->listenPort);
    client = rfbInitClientOwned(std::move(client), &a.argc, a.argv.data());
    QVERIFY2(client, qPrintable(log.all()));
    QVERIFY(log.contains("argv contains listennofork"));
    QVERIFY(log.contains("qvviewer -listennofork: Listening on port "));
    QVERIFY(client->listenRequested);
    // The listening socket is closed once the server's connection is taken, leaving only the
    // session socket.
    QCOMPARE(client->listenSock, -1);
    QCOMPARE(client->width, 64);
    QCOMPARE(client->desktopName, std::string("fake"));
    client.reset();
    QVERIFY(server->received().endsWith(QByteArray(Bytes().u8(3).u8(0).u16(0).u16(0).u16(64).u16(48))));
}

// "-repeaterdest host:port": the repeater hears the destination, then the
// session runs through it.
void TestClient::throughRepeater()
{
    LogCatcher log;
    FakeServer repeater(0, 64, 48, true);
    QVERIFY(repeater.port() > 0);
    Arguments a;
    rfbClientPtr client = startClient(repeater.port(), {"qvviewer", "-repeaterdest", "desk:1"}, &a);
    QVERIFY2(client, qPrintable(log.all()));
    QCOMPARE(a.argc, 1);
    QCOMPARE(client->destHost, std::string("desk"));
    // The number after the repeater's destination is kept as it stands: 1 remains 1 and is not
    // turned into 5901 like a display number.
    QCOMPARE(client->destPort, 1);
    QVERIFY(log.contains("Connected to VNC repeater, using protocol version 0.0\n"));
    QCOMPARE(client->width, 64);
    // destinationBlock() joins the server thread, which reads until the client disconnects, so the
    // client goes first.
    client.reset();
    const QByteArray block = repeater.destinationBlock();
    QCOMPARE(block.size(), 250);
    // Seven bytes take in the literal's terminating zero, so this also checks that the destination
    // ends there inside the 250-byte block.
    QCOMPARE(block.left(7), QByteArray("desk:1", 7));
}

void TestClient::longLogLines()
{
    // Through the sink and on standard error alike, a long line arrives whole.
    const std::string text(5000, 'x');
    {
        // The catcher lives only in this block; its destructor removes the sink, so the second
        // half of the test reaches standard error.
        LogCatcher log;
        rfbDefaultClientLog("long %s end\n", text.c_str());
        // The exact comparison shows that the sink receives the text without a time stamp.
        QCOMPARE(log.all(), QString::fromStdString("long " + text + " end\n"));
    }
    QTemporaryFile file;
    QVERIFY(file.open());
    fflush(stderr);
    const int saved = dup(2);
    dup2(file.handle(), 2);
    rfbDefaultClientLog("long %s end\n", text.c_str());
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    file.seek(0);
    const QByteArray written = file.readAll();
    // On standard error a time stamp precedes the text, so only the ending is compared; the
    // leading space is the one after the stamp. The failure message is cut to 80 bytes to keep it
    // readable.
    QVERIFY2(written.endsWith(QByteArray::fromStdString(" long " + text + " end\n")), written.left(80).constData());
}

QTEST_GUILESS_MAIN(TestClient)
#include "tst_rfbclient.moc"
