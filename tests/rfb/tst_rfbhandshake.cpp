// The initialisation phase against scripted servers: versions, security
// lists, authentication results, ServerInit, DES, and malformed input.

#include "rfbtestutil.h"

#include "rfb/des.h"
#include "rfb/rfbinternal.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Read by givePassword at the moment the client asks, so a test sets it before running the
// handshake. serverInitFields clears it, which is why security() assigns "083" again for each row.
std::string testPassword = "083";
std::string givePassword(rfbClient*) { return testPassword; }

// Builds a ServerInit of 24 fixed bytes plus the name: width and height (4), the pixel format (16)
// and the name length (4). Rows that need a damaged message cut this one, so left(20) ends just
// before the name length and left(10) ends inside the pixel format.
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

// Copies the n bytes, so the result may outlive p. The des lambda in chainedEncryption_data relies
// on this when it returns its local block.
QByteArray bytes(const uint8_t* p, int n)
{
    return QByteArray(reinterpret_cast<const char*>(p), n);
}

// b^e mod m by 128-bit arithmetic, the reference for the key exchange.
uint64_t referencePowMod(uint64_t b, uint64_t e, uint64_t m)
{
    // Starting from 1 % m gives 0 for a modulus of 1. Both values stay below m, hence below 2^64,
    // so no product overflows 128 bits. m must not be zero.
    unsigned __int128 r = 1 % m, x = b % m;
    // Square and multiply, lowest exponent bit first. For 2^10 mod 1000, x runs through 2, 4, 16,
    // 256; the set bits of 10 pick 4 and 256, and 1024 mod 1000 leaves 24.
    for (; e; e >>= 1) {
        if (e & 1)
            r = r * x % m;
        x = x * x % m;
    }
    return uint64_t(r);
}

// Undoes MSLogon's chained encryption (CBC, the key as initial vector).
QByteArray decryptChained(QByteArray data, const uint8_t key[8])
{
    rfbDesKeySchedule schedule;
    rfbClientDesKey(key, rfbDesDecrypt, &schedule);
    uint8_t previous[8];
    memcpy(previous, key, 8);
    // Only whole blocks are decrypted; a tail shorter than 8 bytes would come back unchanged. The
    // data is a by-value copy, so the caller's buffer keeps its ciphertext.
    for (int i = 0; i + 8 <= data.size(); i += 8) {
        uint8_t block[8], cipher[8];
        // The ciphertext block is saved first because the loop below overwrites it in data, and it
        // is needed afterwards as the XOR mask of the next block.
        memcpy(cipher, data.constData() + i, 8);
        rfbClientDes(schedule, cipher, block);
        for (int j = 0; j < 8; ++j)
            data[i + j] = char(block[j] ^ previous[j]);
        memcpy(previous, cipher, 8);
    }
    return data;
}

// Set by msLogon before the handshake. giveCredential hands the pointer out once and leaves null
// behind, so a second request, or a row without a credential, gets nullptr.
rfbCredential* credentialToGive = nullptr;
rfbCredential* giveCredential(rfbClient*, int type)
{
    return type == rfbCredentialTypeUser ? std::exchange(credentialToGive, nullptr) : nullptr;
}

// A repeater on loopback: sends its 12-byte greeting, keeps what the client
// writes until the client goes.
class FakeRepeater
{
public:
    // The address has port 0, so the system picks a free port and getsockname reads it back. The
    // early return on failure leaves m_port at 0 and no thread running, which repeater() detects
    // by checking the port.
    explicit FakeRepeater(const QByteArray& greeting)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listener, 1) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        // The socket already listens here, so a client may connect before the thread reaches
        // accept. The greeting is captured by value because the thread outlives the constructor's
        // argument.
        m_thread = std::thread([this, greeting] {
            const int s = accept(m_listener, nullptr, nullptr);
            if (s < 0)
                return;
            if (::write(s, greeting.constData(), size_t(greeting.size())) == greeting.size()) {
                char buf[512];
                // Reads until the peer closes (0) or an error occurs (negative). The thread
                // therefore ends only after the client has dropped its connection.
                for (ssize_t r; (r = ::read(s, buf, sizeof buf)) > 0;)
                    m_received.append(buf, int(r));
            }
            close(s);
        });
    }
    ~FakeRepeater()
    {
        // If no client ever came, the thread is still blocked in accept; on Linux shutting down
        // the listening socket wakes it, so the join can finish. The descriptor is closed only
        // after the join, while the thread can no longer use it.
        shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        close(m_listener);
    }
    int port() const { return m_port; }
    // Joins the thread before touching m_received, which that thread appends to without a lock. It
    // blocks until the client's connection is closed, so the caller has to release the client
    // first.
    QByteArray received()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    QByteArray m_received;
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot with a matching _data function runs
// once per row of that table, and QFETCH picks the row's values by column name; serverInitFields
// has no table and runs once.
class TestHandshake : public QObject
{
    Q_OBJECT

private slots:
    void des_data();
    void des();
    void chainedEncryption_data();
    void chainedEncryption();
    void powMod_data();
    void powMod();
    void msLogon_data();
    void msLogon();
    void repeater_data();
    void repeater();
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
        // Bit 0 of b is shifted in first and so ends up as the highest bit of m. For example 0x13
        // (00010011) becomes 0xC8 (11001000).
        for (int bit = 0; bit < 8; ++bit)
            m = uint8_t(m << 1 | ((b >> bit) & 1));
        mirrored[i] = m;
    }
    // A schedule is built for one direction, so the round trip needs two from the same mirrored
    // key. The block is transformed in place: after the first call it holds the ciphertext that
    // the second call has to turn back into plain.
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
    // rfbClientEncryptBytes overwrites its buffer with the response, so the challenge has to be
    // loaded again before the next password is tried.
    memcpy(a, challenge().constData(), 16);
    rfbClientEncryptBytes(a, "abcdefghi");
    rfbClientEncryptBytes(b, "abcdefgh");
    QCOMPARE(QByteArray(reinterpret_cast<char*>(a), 16), QByteArray(reinterpret_cast<char*>(b), 16));
}

void TestHandshake::chainedEncryption_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher"); // DES_k(...) written out block by block below
    const QByteArray key = hex("0102030405060708");
    // The expected ciphertexts are chained by hand from single-block DES, which des() checks
    // against fixed vectors. A failure here alone therefore points at the chaining and not at the
    // cipher.
    rfbDesKeySchedule k;
    rfbClientDesKey(reinterpret_cast<const uint8_t*>(key.constData()), rfbDesEncrypt, &k);
    const auto des = [&k](QByteArray block) {
        uint8_t b[8];
        memcpy(b, block.constData(), 8);
        rfbClientDes(k, b, b);
        return bytes(b, 8);
    };
    const auto xored = [](QByteArray a, const QByteArray& b) {
        for (int i = 0; i < a.size(); ++i)
            a[i] = char(a[i] ^ b[i]);
        return a;
    };
    // The first block is XORed with the key: an all-zero block encrypts the key itself.
    const QByteArray c1 = des(key);
    QTest::newRow("zero block") << QByteArray(8, '\0') << c1;
    const QByteArray p1 = hex("1122334455667788"), p2 = hex("A0A1A2A3A4A5A6A7");
    const QByteArray d1 = des(xored(p1, key));
    // The second block is XORed with d1, the ciphertext of the first, and not with the key again.
    // A routine that encrypted each block independently would pass the one-block row and fail this
    // one.
    QTest::newRow("two blocks chain") << p1 + p2 << d1 + des(xored(p2, d1));
}

void TestHandshake::chainedEncryption()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    // Must hold the same bytes as the key in chainedEncryption_data, since the expected
    // ciphertexts were computed with that one.
    const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Both arrays share their storage at first; the non-const data() call below detaches the
    // buffer, so encrypting in place leaves plain intact for the final comparison.
    QByteArray buffer = plain;
    rfbClientEncryptBytes2(reinterpret_cast<uint8_t*>(buffer.data()), size_t(buffer.size()), key);
    QCOMPARE(buffer.toHex(), cipher.toHex());
    QCOMPARE(decryptChained(buffer, key), plain);
}

void TestHandshake::powMod_data()
{
    QTest::addColumn<quint64>("base");
    QTest::addColumn<quint64>("exponent");
    QTest::addColumn<quint64>("modulus");
    QTest::newRow("2^10 mod 1000") << quint64(2) << quint64(10) << quint64(1000);
    QTest::newRow("exponent 0") << quint64(12345) << quint64(0) << quint64(1000003);
    // With a modulus below 2^63 the sum of two reduced values still fits in 64 bits, so this row
    // exercises large operands without a carry.
    QTest::newRow("below 2^63") << quint64(5) << quint64(0x1234567890ABCDEFull) << quint64(0x7FFFFFFFFFFFFFE7ull);
    // The modulus is close to 2^64, so adding two reduced values can pass 64 bits. An addition
    // that ignored the lost carry would give a wrong remainder here.
    QTest::newRow("sums overflow 64 bits") << quint64(0xFFFFFFFFFFFFFFF0ull) << quint64(0xDEADBEEFCAFEF00Dull)
                                           << quint64(0xFFFFFFFFFFFFFFC5ull);
    // The base lies between the modulus and twice the modulus: 2^64-1 against 2^63+1, which leaves
    // 2^63-2. It checks that an unreduced base is accepted.
    QTest::newRow("base above the modulus") << quint64(0xFFFFFFFFFFFFFFFFull) << quint64(977)
                                            << quint64(0x8000000000000001ull);
}

void TestHandshake::powMod()
{
    QFETCH(quint64, base);
    QFETCH(quint64, exponent);
    QFETCH(quint64, modulus);
    // The arithmetic reduces once per step: the value is congruent to b^e.
    QCOMPARE(PowMod64(base, exponent, modulus) % modulus, referencePowMod(base, exponent, modulus));
    // With m = 2^64-1 both operands are m-1. Their true sum 2m-2 does not fit in 64 bits, and its
    // remainder is m-2, which ends in FD. The MulMod line reaches the same value as (m-1) * 2.
    QCOMPARE(AddMod(0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFFFFull), 0xFFFFFFFFFFFFFFFDull);
    QCOMPARE(MulMod(0xFFFFFFFFFFFFFFFEull, 2, 0xFFFFFFFFFFFFFFFFull), 0xFFFFFFFFFFFFFFFDull);
}

void TestHandshake::msLogon_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("hasCredential");
    QTest::addColumn<quint32>("result"); // the server's SecurityResult
    QTest::newRow("accepted") << "alice" << "secret" << true << 0u;
    QTest::newRow("refused") << "alice" << "wrong" << true << 1u;
    // The user name has 300 characters and the password 70, so both exceed their fields.
    // Authentication should still succeed, with the surplus dropped.
    QTest::newRow("fields cut to 256 and 64") << QString(300, 'u') << QString(70, 'p') << true << 0u;
    // The callback returns null, so the handshake has to fail even though the scripted result is
    // 0; the client stops before reading it.
    QTest::newRow("no credential") << "" << "" << false << 0u;
}

// UltraVNC's MSLogon under version 3.3: the server's numbers, our 328-byte
// answer, and a server that decrypts it with the key of the exchange.
void TestHandshake::msLogon()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, hasCredential);
    QFETCH(quint32, result);
    // The test plays the server's side of a Diffie-Hellman exchange. Fixing its private number
    // lets the test derive the shared key from the client's public number alone.
    const uint64_t generator = 5, modulus = 0x7FFFFFFFFFFFFFE7ull, serverPrivate = 0x0123456789ABCDull;
    const uint64_t serverPublic = referencePowMod(generator, serverPrivate, modulus);
    Bytes input;
    input.text("RFB 003.003\n").u32(rfbMSLogon);
    // Each 64-bit number goes out as two 32-bit words, high word first, in the order generator,
    // modulus, server public value.
    input.u32(uint32_t(generator >> 32)).u32(uint32_t(generator));
    input.u32(uint32_t(modulus >> 32)).u32(uint32_t(modulus));
    input.u32(uint32_t(serverPublic >> 32)).u32(uint32_t(serverPublic));
    input.u32(result).raw(serverInit());

    LogCatcher log;
    FixtureClient f(0, 0, input);
    f.client->GetCredential = giveCredential;
    credentialToGive = hasCredential ? new rfbCredential{user.toStdString(), password.toStdString()} : nullptr;
    const bool ok = InitialiseRFBConnection(f.client.get());
    QCOMPARE(ok, hasCredential && result == 0);
    // The log shows the scheme as a signed number: -6 is 0xFFFFFFFA, the value security_data sends
    // for the same scheme.
    QVERIFY(log.contains("Selected Security Scheme -6"));
    QVERIFY(log.contains("WARNING! MSLogon security type has very low password encryption! "
                         "Use it only with SSH tunnel or trusted network.\n"));
    // Drops the 12-byte version answer, so the offsets below count from the start of the MSLogon
    // answer.
    const QByteArray sent = f.written().mid(12);
    if (!hasCredential) {
        QVERIFY(log.contains("Reading credential failed"));
        QVERIFY(sent.isEmpty());
        return;
    }
    // 328 is 8 bytes of public number, 256 of user name and 64 of password. The one extra byte is
    // present only after an accepted login, because a refused client must not go on to ClientInit.
    QCOMPARE(sent.size(), 328 + (ok ? 1 : 0)); // the answer, then ClientInit
    const uint64_t clientPublic = rfbGetU64(reinterpret_cast<const uint8_t*>(sent.constData()));
    QVERIFY(clientPublic < modulus);
    uint8_t key[8];
    // The client's public number raised to the server's private one equals the server's public
    // number raised to the client's private one, so both sides reach the same key without sending
    // it.
    rfbPutU64(key, referencePowMod(clientPublic, serverPrivate, modulus));
    // The user field starts at 8 and the password field at 264 (8 + 256). Each is a chain of its
    // own that begins again with the key, so they are decrypted separately.
    const QByteArray userField = decryptChained(sent.mid(8, 256), key);
    const QByteArray passwordField = decryptChained(sent.mid(264, 64), key);
    // Compares the whole field, padding included: "alice" must be followed by 251 zero bytes,
    // while 300 characters fill all 256 and leave no terminator.
    QCOMPARE(userField, (user.toUtf8() + QByteArray(256, '\0')).left(256));
    QCOMPARE(passwordField, (password.toUtf8() + QByteArray(64, '\0')).left(64));
    QVERIFY(log.contains(ok ? "VNC authentication succeeded" : "VNC authentication failed"));
}

void TestHandshake::repeater_data()
{
    QTest::addColumn<QByteArray>("greeting"); // empty: no repeater listens
    QTest::addColumn<QString>("destHost");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QByteArray>("block"); // the start of the 250 bytes sent
    // The block starts with "host:port" and a terminating zero: 17 characters plus one makes the
    // 18 bytes compared.
    QTest::newRow("connected") << QByteArray("RFB 000.000\n") << "desk.example" << true
                               << "Connected to VNC repeater, using protocol version 0.0"
                               << QByteArray("desk.example:5901", 18);
    const QString longHost(300, 'h');
    // Of the 300 characters 249 remain, and the last of the 250 bytes is the terminator. The port
    // is cut off along with the rest of the host name.
    QTest::newRow("destination cut to fit") << QByteArray("RFB 000.000\n") << longHost << true
                                            << "Connected to VNC repeater"
                                            << QString(longHost).left(249).toUtf8() + QByteArray(1, '\0');
    QTest::newRow("a VNC server is not a repeater") << QByteArray("RFB 003.008\n") << "desk" << false
                                                    << "Not a valid VNC repeater (RFB 003.008\\x0A)" << QByteArray();
    // The escape byte must reach the log as the text \x1B and not raw, so a peer's greeting cannot
    // send control sequences to a terminal showing the log.
    QTest::newRow("garbage") << QByteArray("\x1b[2Jhello!!!") << "desk" << false
                             << "Not a valid VNC repeater (\\x1B[2Jhello!!!)" << QByteArray();
    QTest::newRow("nothing listens") << QByteArray() << "desk" << false << "Unable to connect to VNC repeater"
                                     << QByteArray();
}

void TestHandshake::repeater()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QString, destHost);
    QFETCH(bool, ok);
    QFETCH(QString, log);
    QFETCH(QByteArray, block);
    LogCatcher catcher;
    // Declared before the client so that it is destroyed after it. If a check returns early, the
    // client closes its connection first, and the repeater's destructor can then join its thread
    // instead of waiting on an open connection.
    std::unique_ptr<FakeRepeater> repeater;
    int port = 1; // nothing listens on port 1 here
    if (!greeting.isEmpty()) {
        repeater = std::make_unique<FakeRepeater>(greeting);
        QVERIFY(repeater->port() > 0);
        port = repeater->port();
    }
    rfbClientPtr client(rfbGetClient(8, 3, 4));
    client->clientOptions.connectTimeOut = 1;
    // By name first.
    QCOMPARE(ConnectToRFBRepeater(client.get(), "localhost", port, destHost.toUtf8().constData(), 5901), ok);
    QVERIFY2(catcher.contains(log), qPrintable(catcher.all()));
    client.reset(); // closes the connection
    if (!repeater)
        return;
    const QByteArray received = repeater->received();
    // A valid greeting is answered with exactly 250 bytes. After a rejected one the client must
    // have sent nothing, so the destination is not disclosed to a server that is no repeater.
    QCOMPARE(received.size(), ok ? 250 : 0);
    if (ok)
        QCOMPARE(received.left(block.size()), block);
}

void TestHandshake::versions_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("log");
    // The two expected values differ only in bit 0x80: it is set in the rows with minor version 4,
    // 5, 6, 14 and 16 and clear in the other accepted ones. Rows that fail before the set matters
    // carry -1.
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
    // The single click servers add 10 to the minor version: 14 is answered as 4, and 16 below as
    // 6. The log line of the 3.16 row already shows the reduced number.
    QTest::newRow("3.14 single click") << QByteArray("RFB 003.014\n") << QByteArray("RFB 003.004\n")
                                       << "UltraVNC Single Click server detected" << 0xFD;
    QTest::newRow("3.16 single click") << QByteArray("RFB 003.016\n") << QByteArray("RFB 003.006\n")
                                       << "VNC server supports protocol version 3.6 (viewer 3.8)" << 0xFD;
    // A version above 3.8 is logged as the server sent it but answered with 3.8, the highest the
    // client speaks. The 4.1 row checks the same for a higher major number.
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
    // The input is 13 bytes long (4 + 5 + 4), but a version message has 12, so only three of the
    // four X characters show up in the log.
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
    // The form of the security phase follows the version the client answered, not the one offered:
    // a 3.9 server is answered 3.8 and so has to send a list. Lists are a count and then one byte
    // per type; older versions get a single 32-bit type.
    const bool list = answer == "RFB 003.007\n" || answer == "RFB 003.008\n";
    Bytes rest;
    if (list)
        rest.u8(1).u8(1);
    else
        rest.u32(1);
    // Only 3.8 sends a SecurityResult after type 1 (no authentication). Adding this word under 3.7
    // would shift ServerInit by four bytes.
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
    // Expected bytes are the version answer, the chosen type if a list was offered, and the
    // ClientInit byte 1. Under the single-type form the server has chosen, so no type is sent
    // back.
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
    // The client takes the first type it accepts in the server's order, and the next row swaps the
    // two to prove it. The choice 0x12 (18) is already written when TLS turns out to be
    // unsupported.
    QTest::newRow("[18, 2] picks 18") << QByteArray(Bytes().u8(2).u8(18).u8(2)) << v38 << false
                                      << "TLS is not supported." << QByteArray("\x12", 1);
    QTest::newRow("[2, 18] picks 2") << QByteArray(Bytes().u8(2).u8(2).u8(18).raw(challenge()).u32(0).raw(init))
                                     << v38 << true << "Selecting security type 2 (0/2 in the list)"
                                     << two + answer + one;
    QTest::newRow("[5, 6] none acceptable") << QByteArray(Bytes().u8(2).u8(5).u8(6)) << v38 << false
                                            << "Unknown authentication scheme from VNC server: 5, 6" << QByteArray();
    // The test sets no GetCredential callback, so type 30 counts as unacceptable in a list and
    // nothing is chosen. Under 3.3 the server dictates the type, and the "3.3 type 30" row gets a
    // different message.
    QTest::newRow("[30] without credentials") << QByteArray(Bytes().u8(1).u8(30)) << v38 << false
                                              << "Unknown authentication scheme from VNC server: 30" << QByteArray();
    QTest::newRow("empty list with reason") << QByteArray(Bytes().u8(0).u32(4).text("nope")) << v38 << false
                                            << "VNC connection failed: nope" << QByteArray();
    QTest::newRow("3.3 type 0 with reason") << QByteArray(Bytes().u32(0).u32(5).text("busy\n")) << v33 << false
                                            << "VNC connection failed: busy\\x0A" << QByteArray();
    QTest::newRow("3.3 type 30") << QByteArray(Bytes().u32(30)) << v33 << false << "GCrypt support was not compiled in"
                                 << QByteArray();
    // The 24 zero bytes fill the place of the three 64-bit numbers of the key exchange, so the
    // failure comes from the absent callback and not from a short read.
    QTest::newRow("3.3 MSLogon without credentials") << QByteArray(Bytes().u32(0xFFFFFFFA).zeros(24)) << v33 << false
                                                     << "GetCredential callback is not set." << QByteArray();
    QTest::newRow("3.3 unknown type") << QByteArray(Bytes().u32(77)) << v33 << false
                                      << "Unknown authentication scheme from VNC server: 77" << QByteArray();
    QTest::newRow("3.3 VNC authentication") << QByteArray(Bytes().u32(2).raw(challenge()).u32(0).raw(init)) << v33
                                            << true << "VNC authentication succeeded" << answer + one;
    // Only under 3.8 does a failed result carry a reason, sent as a length and text. The 3.7 row
    // below supplies none and expects the plain failure message.
    QTest::newRow("result 1 under 3.8 with reason")
        << QByteArray(Bytes().u8(1).u8(2).raw(challenge()).u32(1).u32(3).text("bad")) << v38 << false
        << "VNC connection failed: bad" << two + answer;
    QTest::newRow("result 1 under 3.7") << QByteArray(Bytes().u8(1).u8(2).raw(challenge()).u32(1)) << v37 << false
                                        << "VNC authentication failed" << two + answer;
    QTest::newRow("result 2") << QByteArray(Bytes().u8(1).u8(2).raw(challenge()).u32(2)) << v38 << false
                              << "VNC authentication failed - too many tries" << two + answer;
    QTest::newRow("result 7") << QByteArray(Bytes().u8(1).u8(2).raw(challenge()).u32(7)) << v38 << false
                              << "Unknown VNC authentication result: 7" << two + answer;
    // Announces 4294967295 bytes of reason but delivers 5. The client has to end with a closed
    // connection rather than trust the length.
    QTest::newRow("reason length 0xFFFFFFFF") << QByteArray(Bytes().u8(0).u32(0xFFFFFFFF).text("short")) << v38
                                              << false << "VNC server closed connection" << QByteArray();
    // The first 20 bytes of ServerInit stay valid and only the name length is replaced, so the
    // refusal is due to the length itself. ClientInit has already been sent, hence the second byte
    // of the expected output.
    QTest::newRow("desktop name length 0xFFFFFFFF")
        << QByteArray(Bytes().u8(1).u8(1).u32(0).raw(serverInit().left(20)).u32(0xFFFFFFFF)) << v38 << false
        << "Desktop name too long (4294967295 bytes)" << one + one;
    QTest::newRow("truncated ServerInit") << QByteArray(Bytes().u8(1).u8(1).u32(0).raw(serverInit().left(10)))
                                          << v38 << false << "VNC server closed connection" << one + one;
    // The count promises three types and one arrives. Although type 1 is acceptable, nothing may
    // be written until the list is complete.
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
    // Skips the 12-byte version answer, which the table leaves out of its expected bytes; if
    // nothing follows it, mid() yields an empty array that matches the empty rows.
    QCOMPARE(f.written().mid(12), written);
}

void TestHandshake::serverInitFields()
{
    LogCatcher catcher;
    // An empty name is a valid ServerInit that ends with a zero length, so the handshake must
    // succeed without waiting for name bytes. The size 1280 by 720 needs both bytes of each field,
    // which exposes a wrong byte order.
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
    // An empty string is how the callback says that there is no password. The client has already
    // chosen type 2 by then, so the output ends with that byte and lacks the 16-byte response.
    testPassword.clear();
    QVERIFY(!InitialiseRFBConnection(g.client.get()));
    QVERIFY(catcher.contains("Reading password failed"));
    QCOMPARE(g.written(), QByteArray("RFB 003.008\n\x02"));
}

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestHandshake)
#include "tst_rfbhandshake.moc"
