// Client-to-server messages: the exact bytes of each, the encodings list
// built from the options, and the support sets that gate them.

#include "rfbtestutil.h"

#include <QtTest>

namespace {

// Reads back the encodings of a SetEncodings message that directly follows a SetPixelFormat. A
// short buffer or another message type gives an empty list, so the caller then fails on its
// comparison with the expected list.
QVector<int> encodingsSent(const QByteArray& written)
{
    // SetPixelFormat (20 bytes), then SetEncodings.
    QVector<int> list;
    if (written.size() < 24 || written[20] != 2)
        return list;
    // p points at the type byte of SetEncodings, so p[2] and p[3] are the big-endian count and the
    // first encoding starts at p[4].
    const auto* p = reinterpret_cast<const uint8_t*>(written.constData()) + 20;
    const int count = p[2] << 8 | p[3];
    // Widening to uint32_t first keeps the shift by 24 out of the sign bit of int. The bytes FF FF
    // FF 21 become 0xFFFFFF21, which as an int is -223.
    for (int i = 0; i < count; ++i)
        list.append(int(uint32_t(p[4 + i * 4]) << 24 | uint32_t(p[5 + i * 4]) << 16 | uint32_t(p[6 + i * 4]) << 8
                        | p[7 + i * 4]));
    return list;
}

} // namespace

// Each test gives a client without a framebuffer its options or support set, calls the senders and
// compares the bytes the fixture recorded, or the log. Slots ending in _data fill the table for
// the slot of the same name, which QtTest then runs once per row.
class TestClientMessages : public QObject
{
    Q_OBJECT

private slots:
    void encodings_data();
    void encodings();
    void pixelFormat();
    void senders();
    void scaleSetting_data();
    void scaleSetting();
    void supportSets();
    void printPixelFormat();
};

void TestClientMessages::encodings_data()
{
    QTest::addColumn<QString>("encodings"); // "<none>": no list given
    QTest::addColumn<int>("compress");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("cursor");
    QTest::addColumn<QVector<int>>("expected");
    // What qualityLevel must hold after the call; it differs from the quality column only where
    // that one is out of range.
    QTest::addColumn<int>("storedQuality");

    // The entries that close a list offering Tight. The rows without Tight lack -224 and so spell
    // out their own ending. The casts turn values above INT_MAX into the negative numbers
    // encodingsSent returns.
    const QVector<int> tail{int(0xFFFE0000), -223, -224, int(0xFFFE0001), int(0xFFFE0002), int(0xFFFE0003), -309};
    // With Tight, both levels travel as pseudo-encodings: compression 6 as -256 + 6 = -250 and
    // quality 6 as -32 + 6 = -26. The cursor option puts -240, -239 and -232 before the tail.
    QTest::newRow("viewer") << "tight" << 6 << 6 << true
                            << (QVector<int>{7, -250, -26, -240, -239, -232} + tail) << 6;
    QTest::newRow("viewer, remote cursor off") << "tight" << 6 << 6 << false << (QVector<int>{7, -250, -26} + tail)
                                               << 6;
    QTest::newRow("trailing space adds raw") << "tight " << 6 << 6 << false
                                             << (QVector<int>{7, 0, -250, -26} + tail) << 6;
    // Levels 3 and 7 would be -253 and -25; neither is sent, since no encoding in this list calls
    // for them.
    QTest::newRow("ultra adds two") << "ultra" << 3 << 7 << false
                                    << (QVector<int>{9, int(0xFFFF0009), int(0xFFFE0000), -223,
                                                     int(0xFFFE0001), int(0xFFFE0002), int(0xFFFE0003), -309})
                                    << 7;
    QTest::newRow("zywrle asks quality only") << "zywrle" << 3 << 7 << false
                                              << (QVector<int>{17, -25, int(0xFFFE0000), -223, int(0xFFFE0001),
                                                               int(0xFFFE0002), int(0xFFFE0003), -309})
                                              << 7;
    // The replacement is also written back to the options: -32 + 5 = -27 is sent and qualityLevel
    // reads 5 afterwards.
    QTest::newRow("quality 12 reset to 5") << "tight" << 6 << 12 << false << (QVector<int>{7, -250, -27} + tail) << 5;
    QTest::newRow("compress 10 sends none") << "tight" << 10 << 6 << false << (QVector<int>{7, -26} + tail) << 6;
    // "zl" gives 6, and only the longer "Zlibh" gives 8. "bogus" adds nothing and does not end the
    // list: "rre" after it still gives 2.
    QTest::newRow("prefixes, case and unknown names") << "RAW co hex zl Zlibh zr bogus rre" << 2 << 7 << false
                                                      << (QVector<int>{0, 1, 5, 6, 8, 16, 2, -254, int(0xFFFE0000), -223,
                                                                       int(0xFFFE0001), int(0xFFFE0002), int(0xFFFE0003),
                                                                       -309})
                                                      << 7;
    // The first 21 names fill the list, so no level, cursor or tail entry follows them although
    // cursor is true in this row.
    QVector<int> many;
    QString names;
    for (int i = 0; i < 25; ++i) {
        names += i ? " hextile" : "hextile";
        if (i < 21)
            many.append(5);
    }
    QTest::newRow("25 names stop at 21") << names << 6 << 6 << true << many << 6;
    QTest::newRow("no list") << "<none>" << 6 << 6 << false
                             << (QVector<int>{1, 7, 5, 6, 16, 17, 9, int(0xFFFF0009), 4, 2, -250, -26} + tail) << 6;
}

void TestClientMessages::encodings()
{
    QFETCH(QString, encodings);
    QFETCH(int, compress);
    QFETCH(int, quality);
    QFETCH(bool, cursor);
    QFETCH(QVector<int>, expected);
    QFETCH(int, storedQuality);
    LogCatcher log;
    FixtureClient f(0, 0);
    rfbClientOptions& o = f.client->clientOptions;
    // The string is set in either case; the flag alone tells the client whether to use it.
    o.hasEncodingsString = encodings != "<none>";
    o.encodingsString = encodings.toStdString();
    o.compressionLevel = compress;
    o.qualityLevel = quality;
    o.cursorShapeUpdates = cursor;
    f.client->acceptsResize = 1;
    QVERIFY(SetFormatAndEncodings(f.client.get()));
    QCOMPARE(encodingsSent(f.written()), expected);
    QCOMPARE(o.qualityLevel, storedQuality);
    if (encodings.contains("bogus"))
        QVERIFY(log.contains("Unknown encoding 'bogus'"));
    if (encodings == "<none>")
        QVERIFY(log.contains("SetFormatAndEncodings has not encodingsString."));
}

void TestClientMessages::pixelFormat()
{
    LogCatcher log;
    FixtureClient f(0, 0);
    QVERIFY(SetFormatAndEncodings(f.client.get()));
    // Type 0 and padding, 32 bits, depth 24, little-endian, true colour, maxima 255, shifts 0, 8
    // and 16, padding. The compiler joins the two literals before fromHex runs, so the split
    // inside a byte does not matter.
    QCOMPARE(f.written().left(20), QByteArray::fromHex("00000000201800010" "0ff00ff00ff000810000000"));
    QVERIFY(log.contains("SetFormatAndEncodings.want: bigEndian = false, redShift = 0"));

    // Without SetPixelFormat in the server's set nothing at all is sent.
    FixtureClient g(0, 0);
    ClearClient2Server(g.client.get(), rfbSetPixelFormat);
    QVERIFY(SetFormatAndEncodings(g.client.get()));
    // SetEncodings is held back too, yet the call reports success.
    QVERIFY(g.written().isEmpty());
}

void TestClientMessages::senders()
{
    FixtureClient f(0, 0);
    rfbClient* c = f.client.get();
    DefaultSupportedMessagesUltraVNC(c);
    SetClient2Server(c, rfbXvp);
    // The two coordinates cover both ends of the range: -5 is sent as 0, while 70000 keeps only
    // its low 16 bits, 4464.
    QVERIFY(SendPointerEvent(c, -5, 70000, 3));
    QVERIFY(SendKeyEvent(c, 0xFF0D, true));
    QVERIFY(SendClientCutText(c, "hey", 3));
    QVERIFY(SendFramebufferUpdateRequest(c, 1, 2, 300, 400, false));
    QVERIFY(SendScaleSetting(c, 2));
    QVERIFY(TextChatSend(c, "ok"));
    QVERIFY(TextChatClose(c));
    QVERIFY(PermitServerInput(c, 1));
    QVERIFY(SendXvpMsg(c, 1, 2));
    // The messages stand in the order of the calls above. SendScaleSetting writes two, types 8 and
    // 15, and TextChatClose puts -2 where TextChatSend puts the text length.
    const QByteArray expected = Bytes()
                                    .u8(5).u8(3).u16(0).u16(70000 & 0xFFFF)
                                    .u8(4).u8(1).u16(0).u32(0xFF0D)
                                    .u8(6).zeros(3).u32(3).text("hey")
                                    .u8(3).u8(0).u16(1).u16(2).u16(300).u16(400)
                                    .u8(8).u8(2).u16(0).u8(15).u8(2).u16(0)
                                    .u8(11).zeros(3).u32(2).text("ok")
                                    .u8(11).zeros(3).u32(0xFFFFFFFE)
                                    .u8(9).u8(1).u16(0)
                                    .u8(250).u8(0).u8(1).u8(2);
    QCOMPARE(f.written(), expected);

    // View-only: input and cut text are not sent.
    f.io->clearWritten();
    c->clientOptions.viewOnly = true;
    // Holding a message back counts as success; only the missing client further down makes a
    // sender return false.
    QVERIFY(SendKeyEvent(c, 0x61, true));
    QVERIFY(SendPointerEvent(c, 1, 1, 1));
    QVERIFY(SendClientCutText(c, "x", 1));
    QVERIFY(f.written().isEmpty());

    QVERIFY(!SendKeyEvent(nullptr, 1, true));
    QVERIFY(!SendPointerEvent(nullptr, 1, 1, 0));
}

void TestClientMessages::scaleSetting_data()
{
    QTest::addColumn<QVector<int>>("supported");
    QTest::addColumn<QByteArray>("sent");
    const QByteArray setScale = Bytes().u8(8).u8(3).u16(0), palm = Bytes().u8(15).u8(3).u16(0);
    QTest::newRow("both") << QVector<int>{rfbSetScale, rfbPalmVNCSetScaleFactor} << setScale + palm;
    QTest::newRow("SetScale only") << QVector<int>{rfbSetScale} << setScale;
    // rfbSetScale gates both messages: without it the second is not sent either, even where the
    // server takes it.
    QTest::newRow("PalmVNC only: nothing") << QVector<int>{rfbPalmVNCSetScaleFactor} << QByteArray();
    QTest::newRow("neither") << QVector<int>{} << QByteArray();
}

void TestClientMessages::scaleSetting()
{
    QFETCH(QVector<int>, supported);
    QFETCH(QByteArray, sent);
    FixtureClient f(0, 0);
    for (int type : supported)
        SetClient2Server(f.client.get(), type);
    QVERIFY(SendScaleSetting(f.client.get(), 3));
    QCOMPARE(f.written(), sent);
}

void TestClientMessages::supportSets()
{
    FixtureClient f(0, 0);
    rfbClient* c = f.client.get();
    // Gating: a type the server does not take is not sent, and that is success.
    ClearClient2Server(c, rfbKeyEvent);
    QVERIFY(SendKeyEvent(c, 0x61, true));
    QVERIFY(TextChatOpen(c)); // not in a default server's set either
    QVERIFY(f.written().isEmpty());
    // Clearing one type leaves the others of its byte.
    QVERIFY(SupportsClient2Server(c, rfbPointerEvent));
    QVERIFY(SupportsClient2Server(c, rfbFramebufferUpdateRequest));

    // Type t is bit t % 8 of byte t / 8. For example 0x7D holds the types 0 and 2 to 6, and 0x8F
    // in the second byte holds 8 to 11 and 15.
    const struct {
        void (*set)(rfbClient*);
        uint8_t c2s[2], s2c[2];
    } defaults[] = {{DefaultSupportedMessages, {0x7D, 0x00}, {0x0F, 0x00}},
                    {DefaultSupportedMessagesUltraVNC, {0xFD, 0x8F}, {0x9F, 0x88}},
                    {DefaultSupportedMessagesTightVNC, {0xFD, 0x06}, {0x8F, 0x08}}};
    for (const auto& d : defaults) {
        // The same client goes through the three sets in turn, so each must replace the former
        // one, not add to it: the second byte has to fall from 0x8F to 0x06.
        d.set(c);
        QCOMPARE(c->client2server[0], d.c2s[0]);
        QCOMPARE(c->client2server[1], d.c2s[1]);
        QCOMPARE(c->server2client[0], d.s2c[0]);
        QCOMPARE(c->server2client[1], d.s2c[1]);
    }
}

void TestClientMessages::printPixelFormat()
{
    LogCatcher log;
    rfbPixelFormat f;
    f.bitsPerPixel = 16;
    f.depth = 16;
    f.bigEndian = 1;
    f.trueColour = 1;
    f.redMax = 31;
    f.greenMax = 63;
    f.blueMax = 31;
    f.redShift = 11;
    f.greenShift = 5;
    PrintPixelFormat(&f);
    // At 8 bits the byte order has no meaning, so no such line is expected although bigEndian is
    // still 1.
    f.bitsPerPixel = 8;
    f.trueColour = 0;
    PrintPixelFormat(&f);
    // A single-bit format gets a bit-order line, chosen by bigEndian, and no colour line.
    f.bitsPerPixel = 1;
    f.bigEndian = 0;
    PrintPixelFormat(&f);
    QCOMPARE(LogCatcher::lines(), (QStringList{
                                      "  16 bits per pixel.\n",
                                      "  Most significant byte first in each pixel.\n",
                                      "  TRUE colour: max red 31 green 63 blue 31, shift red 11 green 5 blue 0\n",
                                      "  8 bits per pixel.\n",
                                      "  Colour map (not true colour).\n",
                                      "  Single bit per pixel.\n",
                                      "  Least significant bit in each byte is leftmost on the screen.\n",
                                  }));
}

// The tests need no GUI classes, so a QCoreApplication is enough. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestClientMessages)
#include "tst_rfbclientmessages.moc"
