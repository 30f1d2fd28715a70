// The initialisation phase against scripted servers: versions, security
// lists, authentication results, ServerInit, DES, and malformed input.

#include "rfbtestutil.h"

#include "rfb/des.h"

#include <QtTest>

namespace {

std::string testPassword = "083";
std::string givePassword(rfbClient*) { return testPassword; }

QByteArray serverInit(int w = 4, int h = 3, const QByteArray& name = "desk")
{
    return Bytes()
        .u16(uint32_t(w)).u16(uint32_t(h))
        .u8(32).u8(24).u8(0).u8(1).u16(255).u16(255).u16(255).u8(16).u8(8).u8(0).zeros(3)
        .u32(uint32_t(name.size())).raw(name);
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The client's answer to challenge 00 01 .. 0F with password "083".
const char* vncAnswer083 = "78e6a8cf7a77c8251542d33b5ecba715";

QByteArray challenge()
{
    QByteArray c;
    for (int i = 0; i < 16; ++i)
        c.append(char(i));
    return c;
}

} // namespace

class TestHandshake : public QObject
{
    Q_OBJECT

private slots:
    void des_data();
    void des();
    void versions_data();
    void versions();
    void security_data();
    void security();
    void serverInitFields();
};

void TestHandshake::des_data()
{
    QTest::addColumn<QByteArray>("key");   // standard bit order
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    QTest::newRow("FIPS") << hex("133457799BBCDFF1") << hex("0123456789ABCDEF") << hex("85E813540F0AB405");
    QTest::newRow("weak key zero") << hex("0000000000000000") << hex("0000000000000000") << hex("8CA64DE9C1B123A7");
    QTest::newRow("all ones") << hex("FFFFFFFFFFFFFFFF") << hex("FFFFFFFFFFFFFFFF") << hex("7359B2163E4EDC58");
}

void TestHandshake::des()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    // The schedule takes key bits least significant first: mirror the standard key.
    uint8_t mirrored[8];
    for (int i = 0; i < 8; ++i) {
        uint8_t b = uint8_t(key[i]), m = 0;
        for (int bit = 0; bit < 8; ++bit)
            m = uint8_t(m << 1 | ((b >> bit) & 1));
        mirrored[i] = m;
    }
    rfbDesKeySchedule encrypt, decrypt;
    rfbClientDesKey(mirrored, rfbDesEncrypt, &encrypt);
    rfbClientDesKey(mirrored, rfbDesDecrypt, &decrypt);
    uint8_t block[8];
    memcpy(block, plain.constData(), 8);
    rfbClientDes(encrypt, block, block);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(block), 8), cipher);
    rfbClientDes(decrypt, block, block);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(block), 8), plain);

    // The VNC response: a password longer than 8 characters uses its first 8.
    uint8_t a[16], b[16];
    memcpy(a, challenge().constData(), 16);
    memcpy(b, challenge().constData(), 16);
    rfbClientEncryptBytes(a, "083");
    QCOMPARE(QByteArray(reinterpret_cast<char*>(a), 16), hex(vncAnswer083));
    memcpy(a, challenge().constData(), 16);
    rfbClientEncryptBytes(a, "abcdefghi");
    rfbClientEncryptBytes(b, "abcdefgh");
    QCOMPARE(QByteArray(reinterpret_cast<char*>(a), 16), QByteArray(reinterpret_cast<char*>(b), 16));
}

void TestHandshake::versions_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("c2s0"); // first byte of the client-to-server set

    QTest::newRow("3.3") << QByteArray("RFB 003.003\n") << QByteArray("RFB 003.003\n")
                         << "VNC server supports protocol version 3.3 (viewer 3.8)" << 0x7D;
    QTest::newRow("3.4 UltraVNC") << QByteArray("RFB 003.004\n") << QByteArray("RFB 003.004\n")
                                  << "UltraVNC server detected" << 0xFD;
    QTest::newRow("3.5 TightVNC") << QByteArray("RFB 003.005\n") << QByteArray("RFB 003.005\n")
                                  << "TightVNC server detected" << 0xFD;
    QTest::newRow("3.6 UltraVNC") << QByteArray("RFB 003.006\n") << QByteArray("RFB 003.006\n")
                                  << "UltraVNC server detected" << 0xFD;
    QTest::newRow("3.7") << QByteArray("RFB 003.007\n") << QByteArray("RFB 003.007\n")
                         << "VNC server supports protocol version 3.7 (viewer 3.8)" << 0x7D;
    QTest::newRow("3.8") << QByteArray("RFB 003.008\n") << QByteArray("RFB 003.008\n")
                         << "VNC server supports protocol version 3.8 (viewer 3.8)" << 0x7D;
    QTest::newRow("3.14 single click") << QByteArray("RFB 003.014\n") << QByteArray("RFB 003.004\n")
                                       << "UltraVNC Single Click server detected" << 0xFD;
    QTest::newRow("3.16 single click") << QByteArray("RFB 003.016\n") << QByteArray("RFB 003.006\n")
                                       << "VNC server supports protocol version 3.6 (viewer 3.8)" << 0xFD;
    QTest::newRow("3.9") << QByteArray("RFB 003.009\n") << QByteArray("RFB 003.008\n")
                         << "VNC server supports protocol version 3.9 (viewer 3.8)" << 0x7D;
    QTest::newRow("4.1") << QByteArray("RFB 004.001\n") << QByteArray("RFB 003.008\n")
                         << "VNC server supports protocol version 4.1 (viewer 3.8)" << 0x7D;
    QTest::newRow("2.0 answered 3.3") << QByteArray("RFB 002.000\n") << QByteArray("RFB 003.003\n")
                                      << "VNC server supports protocol version 2.0 (viewer 3.8)" << 0x7D;
    QTest::newRow("garbage") << QByteArray("HTTP/1.1 200") << QByteArray() << "Not a valid VNC server (HTTP/1.1 200)"
                             << -1;
    QTest::newRow("letters in the number") << QByteArray("RFB 003.00x\n") << QByteArray()
                                           << "Not a valid VNC server (RFB 003.00x\\x0A)" << -1;
    QTest::newRow("escape bytes") << QByteArray("\x1b[2J\x1b[31mXXXX") << QByteArray()
                                  << "Not a valid VNC server (\\x1B[2J\\x1B[31mXXX)" << -1;
    QTest::newRow("closed before the version") << QByteArray("RFB 00") << QByteArray()
                                               << "VNC server closed connection" << -1;
}

void TestHandshake::versions()
{
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, answer);
    QFETCH(QString, log);
    QFETCH(int, c2s0);
    LogCatcher catcher;
    const bool list = answer == "RFB 003.007\n" || answer == "RFB 003.008\n";
    Bytes rest;
    if (list)
        rest.u8(1).u8(1);
    else
        rest.u32(1);
    if (answer == "RFB 003.008\n")
        rest.u32(0);
    FixtureClient f(0, 0, answer.isEmpty() ? version : version + rest.data() + serverInit());
    const bool ok = InitialiseRFBConnection(f.client.get());
    QVERIFY2(catcher.contains(log), qPrintable(catcher.all()));
    if (answer.isEmpty()) {
        QVERIFY(!ok);
        QVERIFY(f.written().isEmpty());
        return;
    }
    QVERIFY2(ok, qPrintable(catcher.all()));
    const QByteArray expected = answer + (list ? QByteArray("\x01", 1) : QByteArray()) + QByteArray("\x01", 1);
    QCOMPARE(f.written(), expected);
    QCOMPARE(int(f.client->client2server[0]), c2s0);
}

void TestHandshake::security_data()
{
    QTest::addColumn<QByteArray>("input"); // after the version
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QByteArray>("written"); // after the version answer

    const QByteArray v38 = "RFB 003.008\n", v37 = "RFB 003.007\n", v33 = "RFB 003.003\n";
    const QByteArray one("\x01", 1), two("\x02", 1);
    const QByteArray init = serverInit();
    const QByteArray answer = hex(vncAnswer083);

    QTest::newRow("[1] under 3.8 reads a result") << QByteArray(Bytes().u8(1).u8(1).u32(0).raw(init)) << v38 << true
                                                  << "VNC authentication succeeded" << one + one;
    QTest::newRow("[1] under 3.7 reads no result") << QByteArray(Bytes().u8(1).u8(1).raw(init)) << v37 << true
                                                   << "No authentication needed" << one + one;
    QTest::newRow("[2] VNC authentication") << QByteArray(Bytes().u8(1).u8(2).raw(challenge()).u32(0).raw(init))
                                            << v38 << true << "Selecting security type 2 (0/1 in the list)"
                                            << two + answer + one;
    QTest::newRow("[18, 2] picks 18") << QByteArray(Bytes().u8(2).u8(18).u8(2)) << v38 << false
                                      << "TLS is not supported." << QByteArray("\x12", 1);
    QTest::newRow("[2, 18] picks 2") << QByteArray(Bytes().u8(2).u8(2).u8(18).raw(challenge()).u32(0).raw(init))
                                     << v38 << true << "Selecting security type 2 (0/2 in the list)"
                                     << two + answer + one;
    QTest::newRow("[5, 6] none acceptable") << QByteArray(Bytes().u8(2).u8(5).u8(6)) << v38 << false
                                            << "Unknown authentication scheme from VNC server: 5, 6" << QByteArray();
    QTest::newRow("[30] without credentials") << QByteArray(Bytes().u8(1).u8(30)) << v38 << false
                                              << "Unknown authentication scheme from VNC server: 30" << QByteArray();
    QTest::newRow("empty list with reason") << QByteArray(Bytes().u8(0).u32(4).text("nope")) << v38 << false
                                            << "VNC connection failed: nope" << QByteArray();
    QTest::newRow("3.3 type 0 with reason") << QByteArray(Bytes().u32(0).u32(5).text("busy\n")) << v33 << false
                                            << "VNC connection failed: busy\\x0A" << QByteArray();
    QTest::newRow("3.3 type 30") << QByteArray(Bytes().u32(30)) << v33 << false << "GCrypt support was not compiled in"
                                 << QByteArray();
    QTest::newRow("3.3 MSLogon without credentials") << QByteArray(Bytes().u32(0xFFFFFFFA).zeros(24)) << v33 << false
                                                     << "GetCredential callback is not set." << QByteArray();
    QTest::newRow("3.3 unknown type") << QByteArray(Bytes().u32(77)) << v33 << false
                                      << "Unknown authentication scheme from VNC server: 77" << QByteArray();
    QTest::newRow("3.3 VNC authentication") << QByteArray(Bytes().u32(2).raw(challenge()).u32(0).raw(init)) << v33
                                            << true << "VNC authentication succeeded" << answer + one;
    QTest::newRow("result 1 under 3.8 with reason")
        << QByteArray(Bytes().u8(1).u8(2).raw(challenge()).u32(1).u32(3).text("bad")) << v38 << false
        << "VNC connection failed: bad" << two + answer;
    QTest::newRow("result 1 under 3.7") << QByteArray(Bytes().u8(1).u8(2).raw(challenge()).u32(1)) << v37 << false
                                        << "VNC authentication failed" << two + answer;
    QTest::newRow("result 2") << QByteArray(Bytes().u8(1).u8(2).raw(challenge()).u32(2)) << v38 << false
                              << "VNC authentication failed - too many tries" << two + answer;
    QTest::newRow("result 7") << QByteArray(Bytes().u8(1).u8(2).raw(challenge()).u32(7)) << v38 << false
                              << "Unknown VNC authentication result: 7" << two + answer;
    QTest::newRow("reason length 0xFFFFFFFF") << QByteArray(Bytes().u8(0).u32(0xFFFFFFFF).text("short")) << v38
                                              << false << "VNC server closed connection" << QByteArray();
    QTest::newRow("desktop name length 0xFFFFFFFF")
        << QByteArray(Bytes().u8(1).u8(1).u32(0).raw(serverInit().left(20)).u32(0xFFFFFFFF)) << v38 << false
        << "Desktop name too long (4294967295 bytes)" << one + one;
    QTest::newRow("truncated ServerInit") << QByteArray(Bytes().u8(1).u8(1).u32(0).raw(serverInit().left(10)))
                                          << v38 << false << "VNC server closed connection" << one + one;
    QTest::newRow("truncated security list") << QByteArray(Bytes().u8(3).u8(1)) << v38 << false
                                             << "VNC server closed connection" << QByteArray();
}

void TestHandshake::security()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, version);
    QFETCH(bool, ok);
    QFETCH(QString, log);
    QFETCH(QByteArray, written);
    LogCatcher catcher;
    FixtureClient f(0, 0, version + input);
    f.client->askPassword = givePassword;
    testPassword = "083";
    QCOMPARE(InitialiseRFBConnection(f.client.get()), ok);
    QVERIFY2(catcher.contains(log), qPrintable(catcher.all()));
    QCOMPARE(f.written().mid(12), written);
}

void TestHandshake::serverInitFields()
{
    LogCatcher catcher;
    FixtureClient f(0, 0, Bytes().text("RFB 003.008\n").u8(1).u8(1).u32(0).raw(serverInit(1280, 720, "")));
    QVERIFY(InitialiseRFBConnection(f.client.get()));
    QCOMPARE(int(f.client->si.framebufferWidth), 1280);
    QCOMPARE(int(f.client->si.framebufferHeight), 720);
    QCOMPARE(int(f.client->si.format.redShift), 16);
    QVERIFY(f.client->desktopName.empty());
    QVERIFY(catcher.contains("Desktop name \"\""));
    QVERIFY(catcher.contains("TRUE colour: max red 255 green 255 blue 255, shift red 16 green 8 blue 0"));
    QCOMPARE(f.client->protocolMinor, 8);

    // No password from the callback: a clean failure, nothing sent for the challenge.
    FixtureClient g(0, 0, Bytes().text("RFB 003.008\n").u8(1).u8(2).raw(challenge()));
    g.client->askPassword = givePassword;
    testPassword.clear();
    QVERIFY(!InitialiseRFBConnection(g.client.get()));
    QVERIFY(catcher.contains("Reading password failed"));
    QCOMPARE(g.written(), QByteArray("RFB 003.008\n\x02"));
}

QTEST_GUILESS_MAIN(TestHandshake)
#include "tst_rfbhandshake.moc"
