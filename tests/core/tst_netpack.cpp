/*
 * Checks the byte layout of the LAN records and the copying between DeviceInfo and its wire form.
 * Records are built with a fixed id and time and compared with stored files, then decoded and
 * encoded again, which must give the same bytes back. The other cases set text, screen counts or
 * raw datagrams at the edges of what a record can hold and look at bytes by their offset. All of
 * them share the global appUID, which has to be set before the first record is built.
 */
#include "core/appglobaldata.h"
#include "core/deviceinfo.h"
#include "core/netpack.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QtTest>
#include <cstring>

namespace {

// No two bytes of the id are alike, nor any two of the time below, so a swapped or shifted byte
// shows up in the comparison with a stored file.
const QUuid fixtureUid(0x11223344, 0x5566, 0x7788, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00);
constexpr qint64 fixtureTime = 0x0102030405060708;

// qFatal ends the whole run, so a missing file can't pass for an empty record. QUORVEL_TEST_DATA
// must expand to a string literal, since it is joined to the one after it.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(QUORVEL_TEST_DATA "/lan/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// A record stamped with the fixture's id and time.
template <typename Pack>
Pack stamped()
{
    // The sender id comes from appUID here, so this relies on initTestCase() having run. Only the
    // time needs overwriting to make the bytes repeatable.
    Pack pack = newNetPack<Pack>();
    pack.header.sendTimeMs = fixtureTime;
    return pack;
}

// Builds from field values the record that the named file should hold. A new file needs a branch
// here, a row in goldenRecords_data() and, for a new record type, a case in reencodedAs().
QByteArray buildGolden(const QString &name)
{
    if (name == QLatin1String("broadcast-heartbeat.bin")) {
        auto pack = stamped<NPBroadcast>();
        pack.broadcastKind = BroadcastHeartbeat;
        return encodeNetPack(pack);
    }
    if (name == QLatin1String("deviceinfo-one-screen.bin")) {
        DeviceInfo device;
        device.screenCount = 1;
        // A negative coordinate makes the sign part of the comparison, and the ü in the name below
        // takes two bytes in UTF-8.
        device.screens[0].x = -1920;
        device.screens[0].width = 2560;
        device.screens[0].height = 1440;
        device.screens[0].isPrimary = 1;
        device.screens[1].width = 999; // beyond the count: never sent
        device.name = QStringLiteral("Büro-Mac");
        device.deviceType = DeviceTypeMac;
        device.shareState = ShareStateSending;
        device.operate = 1;
        device.shareIn = 1;
        device.spare2 = 1;
        device.foundout = 1;
        auto pack = stamped<NPDeviceInfo>();
        deviceinfo2netpack(&device, &pack);
        return encodeNetPack(pack);
    }
    if (name == QLatin1String("share-request-screen1.bin")) {
        auto pack = stamped<NPShareProcotol>();
        pack.command = ShareProtocolRequest;
        pack.value = 1;
        return encodeNetPack(pack);
    }
    if (name == QLatin1String("cutoff-replaced.bin")) {
        auto pack = stamped<NPProxyCutoffConn>();
        pack.reason = CutoffReplacedBySender;
        return encodeNetPack(pack);
    }
    if (name == QLatin1String("detect-answer.bin")) {
        auto pack = stamped<NPDeviceDetect>();
        pack.detectKind = DetectAnswer;
        return encodeNetPack(pack);
    }
    if (name == QLatin1String("control-rotate.bin")) {
        auto pack = stamped<NPControlViewer>();
        pack.p1 = 0;
        pack.p2 = -90;
        // The last argument counts bytes without the NUL; writeUtf8Field() fills the rest of the
        // field with zeros.
        writeUtf8Field(pack.p3, NPControlViewer::TextSize, "left", 4);
        return encodeNetPack(pack);
    }
    qFatal("no builder for %s", qPrintable(name));
    return {};
}

// A field that either decoding or encoding drops makes the result differ from the input. A refused
// datagram gives an empty array, but callers go by ok.
template <typename Pack>
QByteArray reencoded(const QByteArray &bytes, bool *ok)
{
    Pack pack;
    *ok = decodeNetPack(bytes, &pack);
    return *ok ? encodeNetPack(pack) : QByteArray();
}

// Decodes a datagram as the record its major names and encodes it again.
QByteArray reencodedAs(int major, const QByteArray &bytes, bool *ok)
{
    // The type is chosen by the major passed in, not by the one in the bytes, so random datagrams
    // can be tried as each record. An unlisted major counts as a failed decode.
    switch (major) {
    case NetPackBroadcast:
        return reencoded<NPBroadcast>(bytes, ok);
    case NetPackDeviceInfo:
        return reencoded<NPDeviceInfo>(bytes, ok);
    case NetPackShareProtocol:
        return reencoded<NPShareProcotol>(bytes, ok);
    case NetPackProxyCutoffConn:
        return reencoded<NPProxyCutoffConn>(bytes, ok);
    case NetPackDeviceDetect:
        return reencoded<NPDeviceDetect>(bytes, ok);
    case NetPackControlViewer:
        return reencoded<NPControlViewer>(bytes, ok);
    }
    *ok = false;
    return {};
}

// The truncation and random cases loop over this list. A record missing here is not covered by
// them, and one listed without a case in reencodedAs() fails them.
const int allMajors[] = {NetPackBroadcast,       NetPackDeviceInfo,   NetPackShareProtocol,
                         NetPackProxyCutoffConn, NetPackDeviceDetect, NetPackControlViewer};

// The two bytes of each screen entry that carry no field are written as zero
// whatever was received.
QByteArray withPaddingCleared(int major, QByteArray bytes)
{
    if (major == NetPackDeviceInfo) {
        for (int entry = 0; entry < NPDeviceInfo::ScreenEntries; ++entry) {
            // Screen entries start at byte 38 and take 20 bytes each, so for entry 1 the two
            // cleared bytes are 68 and 69.
            bytes[38 + 20 * entry + 10] = 0;
            bytes[38 + 20 * entry + 11] = 0;
        }
    }
    return bytes;
}

// The offset needs no alignment, but four bytes must exist from there on, as nothing checks the
// length.
quint32 le32(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

} // namespace

// Qt Test calls initTestCase() first. A slot ending in _data fills the table for the slot of the
// same name, which then runs once per row.
class TestNetPack : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void goldenRecords_data();
    void goldenRecords();
    void deviceRecordLayout();
    void headerFromAppUid();
    void recordSizes();

    void nameEncoding_data();
    void nameEncoding();
    void fieldCutOnBytes_data();
    void fieldCutOnBytes();
    void nameDecoding_data();
    void nameDecoding();

    void screenCountReceived_data();
    void screenCountReceived();
    void screenCountSent_data();
    void screenCountSent();

    void truncatedRecordsRejected();
    void randomBytesDecodeSafely();
};

void TestNetPack::initTestCase()
{
    // newNetPack() takes the sender id from this global; with another id no built record would
    // match its file.
    appUID = fixtureUid;
}

void TestNetPack::goldenRecords_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("major");
    QTest::newRow("heartbeat") << "broadcast-heartbeat.bin" << int(NetPackBroadcast);
    QTest::newRow("device record, one screen") << "deviceinfo-one-screen.bin" << int(NetPackDeviceInfo);
    QTest::newRow("request for the second screen") << "share-request-screen1.bin" << int(NetPackShareProtocol);
    QTest::newRow("cut-off, replaced by sender") << "cutoff-replaced.bin" << int(NetPackProxyCutoffConn);
    QTest::newRow("detect answer") << "detect-answer.bin" << int(NetPackDeviceDetect);
    QTest::newRow("rotate viewer") << "control-rotate.bin" << int(NetPackControlViewer);
}

void TestNetPack::goldenRecords()
{
    QFETCH(QString, file);
    QFETCH(int, major);
    const QByteArray golden = fixture(file);

    // Encoding is checked against the file first, then decoding by a round trip from the file's
    // own bytes. Hex with spaces makes a mismatch readable byte by byte.
    QCOMPARE(buildGolden(file).toHex(' '), golden.toHex(' '));
    QCOMPARE(golden.size(), netPackSize(major));

    bool ok = false;
    QCOMPARE(reencodedAs(major, golden, &ok).toHex(' '), golden.toHex(' '));
    QVERIFY(ok);
}

void TestNetPack::deviceRecordLayout()
{
    DeviceInfo device;
    device.screenCount = 1;
    device.screens[0].width = 1920;
    device.screens[0].height = 1080;
    NPDeviceInfo pack = newNetPack<NPDeviceInfo>();
    deviceinfo2netpack(&device, &pack);
    const QByteArray bytes = encodeNetPack(pack);

    QCOMPARE(bytes.size(), 271);
    // The length field is a single byte, so it can't tell the real size of this record;
    // netPackSize() does.
    QCOMPARE(quint8(bytes[0]), quint8(15)); // 271 modulo 256
    // The id's first part is stored low byte first: 0x11223344 puts 0x44 at byte 13 and 0x11 at
    // byte 16.
    QCOMPARE(quint8(bytes[13]), quint8(appUID.data1 & 0xff));
    QCOMPARE(quint8(bytes[16]), quint8(appUID.data1 >> 24));
    QCOMPARE(quint8(bytes[37]), quint8(1));
    // Unused entries are not all zero: their last two 32-bit fields hold 1. For entry 1 that means
    // zeros in bytes 58 to 69, then a 1 at 70 and another at 74.
    for (int entry = 1; entry < 8; ++entry) {
        const int at = 38 + 20 * entry;
        QCOMPARE(bytes.mid(at, 12), QByteArray(12, '\0'));
        QCOMPARE(le32(bytes, at + 12), 1u);
        QCOMPARE(le32(bytes, at + 16), 1u);
    }
}

void TestNetPack::headerFromAppUid()
{
    // The header takes its time from the clock during the call, so the test can only bound it by a
    // reading before and one after.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    NetPackHeader header;
    fillNetPackHeader(&header, NetPackControlViewer, NetPackMinorNone, 95, 7, 9);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    QCOMPARE(header.senderUid, appUID);
    QVERIFY(header.sendTimeMs >= before && header.sendTimeMs <= after);
    QCOMPARE(header.packetLength, quint8(95));
    QCOMPARE(header.packMajor, quint16(NetPackControlViewer));
    QCOMPARE(header.reserved1, 7u);
    QCOMPARE(header.reserved2, 9u);
}

void TestNetPack::recordSizes()
{
    // The index is the major. Majors without a record, 4 and 7 here, give -1, as does a value far
    // out of range.
    const int expected[] = {38, 271, 45, 38, -1, 38, 95, -1};
    for (int major = 0; major < 8; ++major)
        QCOMPARE(netPackSize(major), expected[major]);
    QCOMPARE(netPackSize(0xffff), -1);
}

void TestNetPack::nameEncoding_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("field"); // the bytes before the NUL

    const QString euro = QString::fromUtf8("\xe2\x82\xac");
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("63 ASCII characters fit") << QString(63, 'a') << QByteArray(63, 'a');
    QTest::newRow("64 ASCII characters lose one") << QString(64, 'a') << QByteArray(63, 'a');
    // The field has 64 bytes, the last kept for the NUL. 31 characters of two bytes make 62; a
    // 32nd would need 64, so one more byte stays unused.
    QTest::newRow("40 two-byte characters keep 31")
        << QString(40, QChar(0xe9)) << QString(31, QChar(0xe9)).toUtf8();
    // 62 + 3 bytes is 65, over the limit of 63, so the whole character goes and no part of it is
    // sent.
    QTest::newRow("three-byte character across the end")
        << QString(62, 'a') + euro << QByteArray(62, 'a');
    QTest::newRow("four-byte character just fits") << QString(59, 'a') + smile << (QString(59, 'a') + smile).toUtf8();
    QTest::newRow("four-byte character across the end") << QString(61, 'a') + smile << QByteArray(61, 'a');
}

void TestNetPack::nameEncoding()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, field);

    DeviceInfo device;
    device.name = name;
    NPDeviceInfo pack;
    // Filling the field with 'x' first proves that the conversion clears the tail, so nothing left
    // from earlier use is sent after the name.
    std::memset(pack.name, 'x', sizeof pack.name);
    deviceinfo2netpack(&device, &pack);

    const QByteArray expected = field + QByteArray(NPDeviceInfo::NameSize - field.size(), '\0');
    QCOMPARE(QByteArray(pack.name, NPDeviceInfo::NameSize).toHex(' '), expected.toHex(' '));

    DeviceInfo received;
    netpack2deviceinfo(&pack, &received);
    QCOMPARE(received.name, QString::fromUtf8(field));
}

void TestNetPack::fieldCutOnBytes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("kept");

    QTest::newRow("49 bytes fit in 50") << QByteArray(49, 'p') << 49;
    QTest::newRow("50 bytes lose one") << QByteArray(50, 'p') << 49;
    // These are 50 bytes and 49 may stay, which would split the last character; the cut moves back
    // to 48.
    QTest::newRow("two-byte character across the end") << QByteArray(48, 'p') + "\xc3\xa9" << 48;
    // With no lead byte to step back to, the cut stays at 49 and does not drop the whole run of
    // continuation bytes.
    QTest::newRow("not UTF-8: a run of continuation bytes") << QByteArray(45, 'p') + QByteArray(5, '\x80') << 49;
}

void TestNetPack::fieldCutOnBytes()
{
    QFETCH(QByteArray, text);
    QFETCH(int, kept);

    // The array starts with no set contents, so the zeros after the kept bytes have to come from
    // writeUtf8Field().
    char field[NPControlViewer::TextSize];
    writeUtf8Field(field, sizeof field, text.constData(), text.size());
    QCOMPARE(QByteArray(field, kept), text.left(kept));
    QCOMPARE(QByteArray(field + kept, int(sizeof field) - kept), QByteArray(int(sizeof field) - kept, '\0'));
}

void TestNetPack::nameDecoding_data()
{
    QTest::addColumn<QByteArray>("field"); // 64 bytes as received
    QTest::addColumn<QString>("name");

    QTest::newRow("no NUL: all 64 bytes") << QByteArray(64, 'b') << QString(64, 'b');
    // The explicit length 8 keeps the bytes after the NUL in the array; without it the literal
    // would end at "Mac".
    QTest::newRow("bytes after the NUL ignored")
        << QByteArray("Mac\0junk", 8) + QByteArray(56, 'z') << QStringLiteral("Mac");
    QTest::newRow("character cut by the field end")
        << QByteArray(63, 'a') + "\xc3" << QString(63, 'a') + QChar(QChar::ReplacementCharacter);
    // The literal is split because A and B are hex digits and would otherwise be read as part of
    // the \xfe escape.
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe" "AB", 4) + QByteArray(60, '\0')
                               << QString(2, QChar(QChar::ReplacementCharacter)) + QStringLiteral("AB");
}

void TestNetPack::nameDecoding()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, name);

    QByteArray bytes = encodeNetPack(newNetPack<NPDeviceInfo>());
    // The name starts at 199: 38, plus eight entries of 20 bytes, plus one byte. The new field
    // must be exactly 64 bytes, or everything after it shifts.
    bytes.replace(199, 64, field);
    NPDeviceInfo pack;
    QVERIFY(decodeNetPack(bytes, &pack));
    DeviceInfo device;
    netpack2deviceinfo(&pack, &device);
    QCOMPARE(device.name, name);
}

void TestNetPack::screenCountReceived_data()
{
    QTest::addColumn<int>("countByte");
    QTest::addColumn<int>("copied");

    QTest::newRow("0 keeps every screen") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("8") << 8 << 8;
    QTest::newRow("10 copies eight") << 10 << 8;
    QTest::newRow("255 copies eight") << 255 << 8;
}

void TestNetPack::screenCountReceived()
{
    QFETCH(int, countByte);
    QFETCH(int, copied);

    NPDeviceInfo pack;
    pack.screenCount = quint8(countByte);
    for (int i = 0; i < NPDeviceInfo::ScreenEntries; ++i)
        pack.screens[i].width = quint16(1000 + i);
    NPDeviceInfo received;
    QVERIFY(decodeNetPack(encodeNetPack(pack), &received));

    DeviceInfo device;
    // 7777 marks screens the conversion didn't touch. With a count of 0 all of them must keep it,
    // so old screens are not cleared.
    for (ScreenInfo &screen : device.screens)
        screen.width = 7777;
    netpack2deviceinfo(&received, &device);

    // The count is stored as received, even 255, though at most eight entries are copied. It
    // therefore doesn't tell how many screens were filled in.
    QCOMPARE(device.screenCount, countByte);
    for (int i = 0; i < DeviceInfo::MaxScreens; ++i)
        QCOMPARE(device.screens[i].width, quint16(i < copied ? 1000 + i : 7777));
}

void TestNetPack::screenCountSent_data()
{
    QTest::addColumn<int>("screenCount");
    QTest::addColumn<int>("countByte");
    QTest::addColumn<int>("copied");

    QTest::newRow("none") << 0 << 0 << 0;
    QTest::newRow("two") << 2 << 2 << 2;
    QTest::newRow("ten screens, eight entries") << 10 << 10 << 8;
    // 300 is 256 + 44, so byte 37 holds 44, while the number of entries copied follows the full
    // count, capped at eight.
    QTest::newRow("300 travels as its low byte") << 300 << 44 << 8;
    // The low byte of -1 is 255, yet no entry is filled.
    QTest::newRow("negative copies nothing") << -1 << 255 << 0;
}

void TestNetPack::screenCountSent()
{
    QFETCH(int, screenCount);
    QFETCH(int, countByte);
    QFETCH(int, copied);

    DeviceInfo device;
    device.screenCount = screenCount;
    for (int i = 0; i < DeviceInfo::MaxScreens; ++i)
        device.screens[i].width = quint16(500 + i);
    NPDeviceInfo pack;
    deviceinfo2netpack(&device, &pack);
    const QByteArray bytes = encodeNetPack(pack);

    QCOMPARE(int(quint8(bytes[37])), countByte);
    for (int i = 0; i < NPDeviceInfo::ScreenEntries; ++i) {
        // The width lies 4 bytes into its entry: byte 42 for entry 0, byte 182 for entry 7.
        // Entries that were not copied keep the zero of a new record.
        const quint16 width = qFromLittleEndian<quint16>(bytes.constData() + 38 + 20 * i + 4);
        QCOMPARE(width, quint16(i < copied ? 500 + i : 0));
    }
}

void TestNetPack::truncatedRecordsRejected()
{
    for (int major : allMajors) {
        const int size = netPackSize(major);
        QByteArray datagram(size + 9, '\x5a');
        datagram[1] = char(major);
        datagram[2] = 0;
        // For a 38-byte record, lengths 0 to 37 must be refused and 38 to 47 accepted, with the
        // extra bytes ignored.
        for (int length = 0; length <= datagram.size(); ++length) {
            bool ok = true;
            const QByteArray prefix = datagram.left(length);
            const QByteArray again = reencodedAs(major, prefix, &ok);
            QVERIFY2(ok == (length >= size), qPrintable(QStringLiteral("major %1, %2 bytes").arg(major).arg(length)));
            if (ok)
                QCOMPARE(again, withPaddingCleared(major, datagram.left(size)));
        }
        NetPackHeader header;
        // The header alone takes 37 bytes and can be decoded before the rest of the record is
        // looked at.
        QCOMPARE(decodeNetPack(datagram.left(36), &header), false);
        QVERIFY(decodeNetPack(datagram.left(37), &header));
    }
}

void TestNetPack::randomBytesDecodeSafely()
{
    // Exactly as many bytes as the record, and every field decoded from them:
    // encoding what was decoded gives the same bytes back.
    QRandomGenerator rng(20261212);
    // The seed is fixed, so a failing round comes back on each run. Lengths go from 0 to 299, on
    // both sides of the longest record, 271 bytes.
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes(int(rng.bounded(300)), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(rng.bounded(256));
        for (int major : allMajors) {
            bool ok = false;
            const QByteArray again = reencodedAs(major, bytes, &ok);
            // The major inside the random bytes is left as it falls, so whether a decode succeeds
            // depends on the length alone.
            QCOMPARE(ok, bytes.size() >= netPackSize(major));
            if (ok && again != withPaddingCleared(major, bytes.left(netPackSize(major))))
                QFAIL(qPrintable(QStringLiteral("major %1 changed %2").arg(major).arg(QString(bytes.toHex()))));
        }
    }
}

// The class is declared in a .cpp file, so its moc output has to be included below for the slots
// to be found.
QTEST_GUILESS_MAIN(TestNetPack)
#include "tst_netpack.moc"
