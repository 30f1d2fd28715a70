// The compressed rectangles (Zlib, Ultra, UltraZip, Tight with JPEG, ZRLE,
// ZYWRLE) on fixtures built here with the real compressors, on a
// canary-filled framebuffer: exact pixels inside each rectangle, nothing
// changed outside it, and one table of malformed input per encoding that
// must be refused cleanly.

#include "rfb/rfbinternal.h"
#include "rfbtestutil.h"
#include "tests/support/rfbencoders.h"

#include <QtTest>

#include <cmath>
#include <cstdio>
#include <functional>

#include <zlib.h>

namespace {

using PixelFn = std::function<uint32_t(int, int)>; // 0xRRGGBB at (x, y) of a rectangle

// A linear ramp that moves all three channels with both x and y, so swapped axes, shifted rows or
// exchanged channels show up. (0, 0) is 0x102030, (1, 0) is 0x1B3743 and (0, 1) is 0x3D2537.
uint32_t pattern(int x, int y)
{
    return uint32_t(x * 0x0B1713 + y * 0x2D0507 + 0x102030) & 0xFFFFFF;
}

// One deflate stream, flushed like a server flushes each rectangle.
class Deflater : public rfbencoders::Deflater
{
public:
    // The object is the stream: each call returns only the bytes its data added, so results must
    // reach the client in the order they were made. Z_SYNC_FLUSH pushes out everything so far and
    // keeps the stream open; Z_FINISH ends it, which malformed_data uses for a bad case.
    QByteArray operator()(const QByteArray& data, int flush = Z_SYNC_FLUSH)
    {
        const rfbencoders::Bytes out =
            rfbencoders::Deflater::operator()(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), flush);
        return QByteArray(reinterpret_cast<const char*>(out.data()), int(out.size()));
    }
};

// Unlike a Deflater result, a block is complete in itself and can go to a new client or be left
// out.
QByteArray lzo(const QByteArray& data)
{
    const rfbencoders::Bytes out =
        rfbencoders::compressLzo(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    // An empty block would go out with length 0, which the Ultra decoder accepts as a rectangle
    // without data, and the test would no longer check what it means to.
    Q_ASSERT(!out.empty());
    return QByteArray(reinterpret_cast<const char*>(out.data()), int(out.size()));
}

// Tight's compact length.
QByteArray compact(int length)
{
    // Seven bits a byte, lowest first, with the top bit saying that another byte follows: 128
    // becomes 80 01. compactLength_data has the limits.
    rfbencoders::Bytes b;
    rfbencoders::appendCompactLength(b, size_t(length));
    return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size()));
}

// Packed Tight pixels (R, G, B) of a w x h area.
QByteArray packedRows(int w, int h, const PixelFn& rgb)
{
    // Three bytes a pixel and no padding between rows, so w * h * 3 bytes: 16 x 3 gives 144.
    QByteArray b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.append(char(rgb(x, y) >> 16)).append(char(rgb(x, y) >> 8)).append(char(rgb(x, y)));
    return b;
}

// JPEG is lossy, so its results are judged with psnr or a tolerance, not with checkPixels.
QByteArray jpeg(int w, int h, const PixelFn& rgb, int quality = 90)
{
    const QByteArray rows = packedRows(w, h, rgb);
    const rfbencoders::Bytes out = rfbencoders::encodeJpeg(reinterpret_cast<const uint8_t*>(rows.constData()), w, h, quality);
    return QByteArray(reinterpret_cast<const char*>(out.data()), int(out.size()));
}

// A JPEG of tests/data/rfb/jpeg (written by make-jpeg.py there).
QByteArray jpegFixture(const QString& name)
{
    QFile f(QStringLiteral(QUORVEL_TEST_DATA "/rfb/jpeg/") + name);
    // qFatal ends the whole run: a missing file is a broken set-up, and a refusal test must not
    // pass because it was fed no data.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(f.fileName()));
    return f.readAll();
}

// Sets the owner's stop as libjpeg first warns, in the middle of a decode,
// and keeps the log lines.
class StopAtJpegWarning
{
public:
    // stop and lines are static and outlive the object, so they are reset before the sink is
    // installed; otherwise a former run's stop would end the next decode at once. Only one object
    // may be in use at a time.
    StopAtJpegWarning()
    {
        stop = false;
        lines.clear();
        rfbSetClientLogSink(&sink);
    }
    // Takes the sink out again, so later log lines no longer reach these static members.
    ~StopAtJpegWarning() { rfbSetClientLogSink(nullptr); }
    static inline std::atomic<bool> stop{false};
    static inline QStringList lines;

private:
    // Runs inside the client's log call, thus in the middle of the decode. Setting stop here
    // places the abort at a known point of the image without a second thread or a timer.
    static void sink(const char* line)
    {
        lines.append(QString::fromUtf8(line));
        if (strstr(line, "Corrupt JPEG data"))
            stop = true;
    }
};

// Client pixels (R, G, B, 0) of a w x h area.
QByteArray clientPixels(int w, int h, const PixelFn& rgb)
{
    // Four bytes a pixel, rows without padding: a 4 x 4 area is 64 bytes, the size that the
    // malformed Zlib rows count against.
    Bytes b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.pixel(rgb(x, y));
    return b;
}

// Tight data after the control (and filter) bytes: uncompressed below 12
// bytes, else a compact length and the deflated bytes.
QByteArray tightData(Deflater& d, const QByteArray& data)
{
    // Short data does not touch d, so the stream does not move on. Three RGB pixels are 9 bytes
    // and go as they are; four are 12 and are compressed.
    if (data.size() < 12)
        return data;
    const QByteArray z = d(data);
    return compact(z.size()) + z;
}

// The gradient filter as a server applies it to packed pixels.
QByteArray gradientEncode(int w, int h, const PixelFn& rgb)
{
    QByteArray out;
    // One channel of a pixel, 0 for red to 2 for blue. Neighbours above or left of the area count
    // as 0.
    const auto ch = [&](int x, int y, int c) { return x < 0 || y < 0 ? 0 : int(rgb(x, y) >> (16 - 8 * c) & 0xFF); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // The prediction is above + left - above-left, held within 0 to 255; column 0 uses
                // the pixel above alone. With 200 above, 100 left and 20 above-left it is 280,
                // held at 255.
                const int estimate = x == 0 ? ch(0, y - 1, c)
                                            : std::clamp(ch(x, y - 1, c) + ch(x - 1, y, c) - ch(x - 1, y - 1, c), 0, 255);
                // The difference wraps modulo 256. A value of 10 predicted as 255 is stored as 11,
                // and the decoder gets 255 + 11 = 266, which is 10 again.
                out.append(char((ch(x, y, c) - estimate) & 0xFF));
            }
    return out;
}

// Feeds one whole message and lets the client process one message. The result is false when the
// client refuses it, which malformed relies on.
bool handle(FixtureClient& f, const QByteArray& message)
{
    f.feed(message);
    return HandleRFBServerMessage(f.client.get());
}

// Verifies that area shows rgb exactly.
void checkPixels(const FixtureClient& f, const QRect& area, const PixelFn& rgb)
{
    // QFAIL returns only from this helper: the failure is recorded, but the calling test runs on.
    // Code after a call must not assume that the pixels matched.
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const uint32_t got = f.at(area.x() + x, area.y() + y), want = shown(rgb(x, y));
            if (got != want)
                QFAIL(qPrintable(QString("pixel (%1, %2): %3 instead of %4").arg(x).arg(y).arg(got, 8, 16).arg(want, 8, 16)));
        }
}

// ... and that the canary is untouched elsewhere.
void checkArea(const FixtureClient& f, const QRect& area, const PixelFn& rgb)
{
    checkPixels(f, area, rgb);
    QCOMPARE(f.changedOutside(area.x(), area.y(), area.width(), area.height()), 0);
}

// Peak signal-to-noise ratio in dB over the three colour channels; the top byte is left out.
// Higher is closer: 30 dB stands for a mean squared error of about 65.
double psnr(const FixtureClient& f, const QRect& area, const PixelFn& rgb)
{
    double sum = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const uint32_t got = f.at(area.x() + x, area.y() + y), want = rgb(x, y);
            for (int c = 0; c < 3; ++c) {
                const double d = double(got >> (8 * c) & 0xFF) - double(want >> (8 * c) & 0xFF);
                sum += d * d;
            }
        }
    const double mse = sum / (3.0 * area.width() * area.height());
    // Equal images have no error to divide by, so they get a fixed 99, well above the limit the
    // test asks for.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

// Most tests follow one path: a helper makes the pixels, a compressor packs them, Bytes wraps them
// in an update, handle feeds it to a FixtureClient, and the framebuffer is compared with the
// function the pixels came from. The inflate streams belong to the client, so a test needs one
// Deflater per stream and client, used in the order of the rectangles.
class TestCompressed : public QObject
{
    Q_OBJECT

private slots:
    void zlibOneStreamAcrossRectangles();
    void zlibLargerThanTheDecodeBuffer();
    void ultra();
    void ultraZip();
    void tight_data();
    void tight();
    void tightStreamResets();
    void tightGenericFormat();
    void tightJpeg();
    void tightJpegIntoSixteenBits();
    void tightJpegOtherForms_data();
    void tightJpegOtherForms();
    void tightJpegStopEndsDecode();
    void compactLength_data();
    void compactLength();
    void zrleTiles_data();
    void zrleTiles();
    void zrleRectangle();
    void zrleColourOrderIsOne();
    void zywrle();
    void malformed_data();
    void malformed();
};

void TestCompressed::zlibOneStreamAcrossRectangles()
{
    Deflater d;
    // Swapped axes and inverted green keep the second rectangle from passing with the first one's
    // pixels.
    const auto second = [](int x, int y) { return pattern(y, x) ^ 0x00FF00; };
    const QByteArray a = d(clientPixels(5, 3, pattern)), b = d(clientPixels(4, 2, second));
    FixtureClient f(16, 12);
    // b has no zlib header and may refer back to a, so it decodes only if the client keeps its
    // inflate stream from the first rectangle.
    QVERIFY(handle(f, Bytes().update(2).rect(1, 1, 5, 3, rfbEncodingZlib).u32(uint32_t(a.size())).raw(a)
                          .rect(8, 6, 4, 2, rfbEncodingZlib).u32(uint32_t(b.size())).raw(b)));
    checkPixels(f, QRect(1, 1, 5, 3), pattern);
    checkPixels(f, QRect(8, 6, 4, 2), second);
    // The box spans both rectangles, x 1 to 11 and y 1 to 7; the gap between them is not checked.
    QCOMPARE(f.changedOutside(1, 1, 11, 7), 0);
}

void TestCompressed::zlibLargerThanTheDecodeBuffer()
{
    // Noise does not compress: more compressed bytes than the 1 MiB decode
    // buffer of the fixture, read and inflated in parts.
    const auto noise = [](int x, int y) { return (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) * 2246822519u >> 8; };
    Deflater d;
    const QByteArray z = d(clientPixels(600, 600, noise));
    // Row 0 and the columns 0 and 601 stay free as a canary border round the rectangle.
    FixtureClient f(602, 601);
    // Guards the test itself: if the data fitted into the buffer, reading in parts would not be
    // exercised. 600 x 600 pixels are 1,440,000 bytes before compression.
    QVERIFY(size_t(z.size()) > f.client->bufferSize);
    QVERIFY(handle(f, Bytes().update(1).rect(1, 1, 600, 600, rfbEncodingZlib).u32(uint32_t(z.size())).raw(z)));
    checkArea(f, QRect(1, 1, 600, 600), noise);
}

void TestCompressed::ultra()
{
    const QByteArray z = lzo(clientPixels(6, 4, pattern));
    FixtureClient f(10, 10);
    // The second rectangle has length 0, which is accepted and draws nothing; checkArea finds the
    // canary still there.
    QVERIFY(handle(f, Bytes().update(2).rect(2, 3, 6, 4, rfbEncodingUltra).u32(uint32_t(z.size())).raw(z)
                          .rect(0, 0, 3, 3, rfbEncodingUltra).u32(0)));
    checkArea(f, QRect(2, 3, 6, 4), pattern);

    // Too little output: the rest is black, never what a former rectangle left.
    LogCatcher log;
    const QByteArray shortData = lzo(clientPixels(6, 1, pattern));
    FixtureClient g(10, 10);
    // The 6 x 2 rectangle needs 48 bytes and the block unpacks to 24. That is logged with the
    // needed size first, and the message still succeeds.
    QVERIFY(handle(g, Bytes().update(1).rect(2, 3, 6, 2, rfbEncodingUltra).u32(uint32_t(shortData.size())).raw(shortData)));
    QVERIFY(log.contains("Ultra decompressed too little (48 < 24)"));
    QCOMPARE(g.at(7, 3), shown(pattern(5, 0)));
    // First pixel of the missing second row: black with the top byte set, neither canary nor old
    // buffer content.
    QCOMPARE(g.at(2, 4), 0xFF000000u);
}

void TestCompressed::ultraZip()
{
    // A raw sub-rectangle, a non-raw one (header only) and a second raw one.
    Bytes list;
    // A sub-rectangle is x, y, w, h in 16 bits each and a 32-bit encoding, 12 bytes, followed by
    // pixels only if the encoding is 0.
    list.u16(1).u16(1).u16(3).u16(2).u32(0).raw(clientPixels(3, 2, pattern));
    // If the decoder took pixels for this one, it would lose its place and the third sub-rectangle
    // would come out wrong.
    list.u16(0).u16(0).u16(9).u16(9).u32(5);
    list.u16(6).u16(5).u16(2).u16(2).u32(0).raw(clientPixels(2, 2, pattern));
    const QByteArray z = lzo(list);
    QVector<QRect> updated;
    FixtureClient f(10, 10);
    // The lambda captures nothing, so it reaches the local list through a static pointer, which is
    // set anew on each run.
    static QVector<QRect>* sink;
    sink = &updated;
    f.client->onRectUpdated = [](rfbClient*, int x, int y, int w, int h) { sink->append(QRect(x, y, w, h)); };
    // The rectangle header is reused: x is the number of sub-rectangles, 3, and y the unpacked
    // size, here 36 + 12 + 28 = 76.
    const int hint = list.data().size();
    QVERIFY(handle(f, Bytes().update(1).rect(3, hint, 0, 0, rfbEncodingUltraZip).u32(uint32_t(z.size())).raw(z)));
    QCOMPARE(f.at(1, 1), shown(pattern(0, 0)));
    QCOMPARE(f.at(3, 2), shown(pattern(2, 1)));
    QCOMPARE(f.at(7, 6), shown(pattern(1, 1)));
    QCOMPARE(f.at(0, 0), canary);
    // Only the two raw parts are reported, with their own positions; the 9 x 9 one is neither
    // drawn nor reported.
    QCOMPARE(updated, (QVector<QRect>{QRect(1, 1, 3, 2), QRect(6, 5, 2, 2)}));
}

void TestCompressed::tight_data()
{
    QTest::addColumn<int>("fbWidth");
    QTest::addColumn<int>("fbHeight");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QByteArray>("payload"); // after the rectangle header
    QTest::addColumn<QVector<uint32_t>>("colours"); // empty: the pattern

    // Builds control byte, filter, palette and indices. Only the indices go through tightData; the
    // palette is sent as it is.
    const auto palette = [](int size, int w, int h) {
        // Colour index (x + 2y) % size; entries i * 0x010305 + 0x203040.
        Deflater d;
        QByteArray head;
        // The palette size is stored less one, so 256 colours fit into the byte as 255.
        head.append(char(0x40)).append(char(1)).append(char(size - 1)); // stream 0, palette filter
        for (int i = 0; i < size; ++i) {
            const uint32_t c = uint32_t(i) * 0x010305u + 0x203040u;
            head.append(char(c >> 16)).append(char(c >> 8)).append(char(c));
        }
        QByteArray rows;
        for (int y = 0; y < h; ++y) {
            // Two colours take one bit a pixel, highest bit first, with each row filled up to a
            // whole byte. Width 10 gives two bytes, 55 40 for the first row.
            if (size == 2) {
                QByteArray row((w + 7) / 8, '\0');
                for (int x = 0; x < w; ++x)
                    if ((x + 2 * y) % 2)
                        row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
                rows += row;
            } else {
                for (int x = 0; x < w; ++x)
                    rows.append(char((x + 2 * y) % size));
            }
        }
        return head + tightData(d, rows);
    };
    // The colours palette must produce, row by row. It repeats the index and entry formulas above,
    // so the two have to change together.
    const auto paletteColours = [](int size, int w, int h) {
        QVector<uint32_t> c;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                c.append(uint32_t((x + 2 * y) % size) * 0x010305u + 0x203040u);
        return c;
    };

    // Each row runs on a new client whose inflate streams are empty, so each compressed row needs
    // a Deflater of its own.
    Deflater d;
    // Control byte 0x80 is followed by one colour and nothing else: no length and no compressed
    // data.
    QTest::newRow("fill") << 8 << 8 << QRect(1, 2, 5, 4) << QByteArray("\x80\x12\x34\x56", 4)
                          << QVector<uint32_t>(20, 0x123456);
    QTest::newRow("copy 1x3 uncompressed") << 4 << 4 << QRect(3, 1, 1, 3)
                                           << QByteArray(1, '\0') + packedRows(1, 3, pattern) << QVector<uint32_t>{};
    QTest::newRow("copy 1x4 compressed") << 4 << 4 << QRect(3, 0, 1, 4)
                                         << QByteArray(1, '\0') + tightData(d, packedRows(1, 4, pattern))
                                         << QVector<uint32_t>{};
    // 0xA0 selects stream 2 and has no filter byte after it, so the data are plain pixels, 64 * 33
    // * 3 = 6336 bytes before compression.
    Deflater d2;
    QTest::newRow("copy on stream 2 (sub-encoding 10)") << 70 << 40 << QRect(3, 2, 64, 33)
                                         << QByteArray(1, char(0xA0)) + tightData(d2, packedRows(64, 33, pattern))
                                         << QVector<uint32_t>{};
    // Five rows of one or two bytes stay below 12 bytes, so these three send their index bits
    // uncompressed; the 15 indices of the next row are compressed.
    for (int w : {1, 8, 10})
        QTest::newRow(qPrintable(QString("palette 2, width %1").arg(w)))
            << 12 << 6 << QRect(1, 1, w, 5) << palette(2, w, 5) << paletteColours(2, w, 5);
    QTest::newRow("palette 3, width 5") << 8 << 8 << QRect(2, 2, 5, 3) << palette(3, 5, 3) << paletteColours(3, 5, 3);
    // Tests the largest size byte, 255. The indices themselves go up to 31 + 2 * 19 = 69.
    QTest::newRow("palette 256") << 40 << 40 << QRect(3, 4, 32, 20) << palette(256, 32, 20)
                                 << paletteColours(256, 32, 20);

    Deflater d3;
    // 0x40 announces a filter byte on stream 0, and filter 2 is the gradient.
    QTest::newRow("gradient") << 20 << 20 << QRect(2, 3, 17, 9)
                              << QByteArray("\x40\x02", 2) + tightData(d3, gradientEncode(17, 9, pattern))
                              << QVector<uint32_t>{};
    Deflater d4;
    const auto wide = [](int x, int y) { return uint32_t((x * 7 + y * 11) & 0xFF) << 8 | uint32_t(x & 0xFF); };
    QTest::newRow("gradient 5000 wide")
        << 5002 << 4 << QRect(1, 1, 5000, 3) << QByteArray("\x40\x02", 2) + tightData(d4, gradientEncode(5000, 3, wide))
        << QVector<uint32_t>{};
}

void TestCompressed::tight()
{
    QFETCH(int, fbWidth);
    QFETCH(int, fbHeight);
    QFETCH(QRect, area);
    QFETCH(QByteArray, payload);
    QFETCH(QVector<uint32_t>, colours);
    FixtureClient f(fbWidth, fbHeight);
    QVERIFY(handle(f, Bytes().update(1).rect(area.x(), area.y(), area.width(), area.height(), rfbEncodingTight)
                          .raw(payload)));
    // The decoder must take exactly the bytes of the rectangle; a rest would be read as the start
    // of the next message.
    QCOMPARE(f.io->remaining(), size_t(0));
    if (colours.isEmpty()) {
        // The row's name selects the function the pixels came from. The formula is that of wide in
        // tight_data and must stay equal to it, and the name must keep its "5000".
        if (QByteArray(QTest::currentDataTag()).contains("5000")) {
            checkArea(f, area, [](int x, int y) { return uint32_t((x * 7 + y * 11) & 0xFF) << 8 | uint32_t(x & 0xFF); });
            return;
        }
        checkArea(f, area, pattern);
    } else {
        checkArea(f, area, [&](int x, int y) { return colours[y * area.width() + x]; });
    }
}

void TestCompressed::tightStreamResets()
{
    // Two rectangles continue stream 1; the third resets it and starts a new
    // deflate stream; a fourth that does not reset cannot continue that way.
    Deflater d, fresh;
    // Both hold the same pixels but not the same bytes: b continues the stream of a and has no
    // header of its own.
    const QByteArray a = d(packedRows(4, 4, pattern)), b = d(packedRows(4, 4, pattern));
    const QByteArray c = fresh(packedRows(4, 4, pattern));
    FixtureClient f(12, 4);
    // The upper half of the control byte picks the stream, the lower half is a reset mask. 0x10 is
    // stream 1 without a reset; 0x12 also sets bit 1, which resets stream 1 before c is read.
    QVERIFY(handle(f, Bytes().update(3)
                          .rect(0, 0, 4, 4, rfbEncodingTight).u8(0x10).raw(compact(a.size()) + a)
                          .rect(4, 0, 4, 4, rfbEncodingTight).u8(0x10).raw(compact(b.size()) + b)
                          .rect(8, 0, 4, 4, rfbEncodingTight).u8(0x12).raw(compact(c.size()) + c)));
    for (int x : {0, 4, 8})
        checkPixels(f, QRect(x, 0, 4, 4), pattern);

    Deflater other;
    const QByteArray e = other(packedRows(4, 4, pattern));
    LogCatcher log;
    // Stream 1 is still open from c, so the zlib header at the start of e is taken for compressed
    // data and inflating fails.
    QVERIFY(!handle(f, Bytes().update(1).rect(0, 0, 4, 4, rfbEncodingTight).u8(0x10).raw(compact(e.size()) + e)));
    QVERIFY(log.contains("Inflate error"));
}

void TestCompressed::tightGenericFormat()
{
    // A 16-bit client (5 bits each, red at 0): copy and gradient filters and a
    // palette of 16-bit entries, written as they are.
    FixtureClient f(0, 0);
    rfbClient* c = f.client.get();
    // The second client only lends its 16-bit format and is freed at the end of the statement. The
    // format must be in place before the resize, which sizes the framebuffer by it: 8 * 4 * 2 = 64
    // bytes.
    c->format = rfbClientPtr(rfbGetClient(5, 3, 2))->format;
    QVERIFY(rfbResizeFramebuffer(c, 8, 4));
    const auto px = [](int x, int y) { return uint16_t(((x * 3 + y * 5) & 31) | ((x + y) & 31) << 5 | (x & 31) << 10); };
    QByteArray pixels, gradient;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // Low byte first, the way the client's little-endian pixels lie in the framebuffer, so
            // the whole buffer can be compared at once.
            const uint16_t v = px(x, y);
            pixels.append(char(v & 0xFF)).append(char(v >> 8));
        }
    // Gradient for 16-bit pixels: per channel against the same prediction the decoder makes.
    const auto chan = [&](int x, int y, int ch) { return x < 0 || y < 0 ? 0 : (px(x, y) >> (5 * ch)) & 31; };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            uint16_t v = 0;
            for (int ch = 0; ch < 3; ++ch) {
                // The same rule as in gradientEncode, but with 5-bit limits: the prediction is
                // held within 0 to 31 and the difference wraps modulo 32. A 3 predicted as 30 is
                // stored as 5, since 30 + 5 = 35 is 3 again.
                const int estimate = x == 0 ? chan(0, y - 1, ch)
                                            : std::clamp(chan(x, y - 1, ch) + chan(x - 1, y, ch) - chan(x - 1, y - 1, ch), 0, 31);
                v |= uint16_t(((chan(x, y, ch) - estimate) & 31) << (5 * ch));
            }
            gradient.append(char(v & 0xFF)).append(char(v >> 8));
        }
    // The three messages below all use stream 0 of the same client, so they share this Deflater
    // and must be sent in the order they are compressed.
    Deflater d;
    QVERIFY(handle(f, Bytes().update(1).rect(0, 0, 8, 4, rfbEncodingTight).u8(0x00).raw(tightData(d, pixels))));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(c->frameBuffer), 64), pixels);
    // Wipes the copy result; otherwise the gradient check could pass on pixels left from the first
    // message.
    memset(c->frameBuffer, 0, 64);
    QVERIFY(handle(f, Bytes().update(1).rect(0, 0, 8, 4, rfbEncodingTight).u8(0x40).u8(2).raw(tightData(d, gradient))));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(c->frameBuffer), 64), pixels);
    // Three 16-bit entries, one index byte a pixel.
    QByteArray indices, expected;
    const uint16_t entries[3] = {0x1234, 0x5678, 0x9ABC};
    for (int i = 0; i < 32; ++i) {
        indices.append(char(i % 3));
        expected.append(char(entries[i % 3] & 0xFF)).append(char(entries[i % 3] >> 8));
    }
    // In this format a palette entry is two bytes, low byte first, not three bytes of R, G and B.
    // The size byte 2 means three entries.
    QVERIFY(handle(f, Bytes().update(1).rect(0, 0, 8, 4, rfbEncodingTight).u8(0x40).u8(1).u8(2)
                          .raw(QByteArray("\x34\x12\x78\x56\xBC\x9A", 6)).raw(tightData(d, indices))));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(c->frameBuffer), 64), expected);
}

void TestCompressed::tightJpeg()
{
    // Slow waves without hard edges, which JPEG keeps well. The channels stay within 28 to 228, so
    // none spills into its neighbour.
    const auto photo = [](int x, int y) {
        const int r = int(128 + 100 * std::sin(x / 9.0)), g = int(128 + 90 * std::cos(y / 7.0));
        const int b = int(128 + 60 * std::sin((x + y) / 11.0));
        return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    };
    const QByteArray data = jpeg(60, 40, photo);
    FixtureClient f(64, 48);
    // 0x90 is followed directly by the compact length and the JPEG file; there is no filter byte,
    // and the deflate streams are not used.
    QVERIFY(handle(f, Bytes().update(1).rect(2, 5, 60, 40, rfbEncodingTight).u8(0x90).raw(compact(data.size()) + data)));
    const double db = psnr(f, QRect(2, 5, 60, 40), photo);
    QVERIFY2(db >= 30, qPrintable(QString::number(db)));
    QCOMPARE(f.changedOutside(2, 5, 60, 40), 0);
    // The JPEG carries no fourth channel, so the decoder has to fill in the top byte itself.
    for (int y = 5; y < 45; ++y)
        for (int x = 2; x < 62; ++x)
            QCOMPARE(f.at(x, y) >> 24, 0xFFu);
    // Same colours whichever road: a pure red JPEG shows red.
    const QByteArray red = jpeg(16, 8, [](int, int) { return 0xFF0000u; });
    QVERIFY(handle(f, Bytes().update(1).rect(0, 0, 16, 8, rfbEncodingTight).u8(0x90).raw(compact(red.size()) + red)));
    // Leaves room for JPEG rounding: red at least 253, green and blue at most a few steps above 0.
    QVERIFY(qAbs(int(f.at(3, 3) >> 16 & 0xFF) - 255) < 3 && (f.at(3, 3) & 0xFFFF) < 0x0303);
}

void TestCompressed::tightJpegIntoSixteenBits()
{
    FixtureClient f(0, 0);
    rfbClient* c = f.client.get();
    c->format = rfbClientPtr(rfbGetClient(5, 3, 2))->format; // 5 bits each: red at 0, green at 5, blue at 10
    QVERIFY(rfbResizeFramebuffer(c, 16, 8));
    const QByteArray blue = jpeg(16, 8, [](int, int) { return 0x0000FFu; });
    QVERIFY(handle(f, Bytes().update(1).rect(0, 0, 16, 8, rfbEncodingTight).u8(0x90).raw(compact(blue.size()) + blue)));
    uint16_t v;
    // Pixel (5, 3) starts at byte 2 * (3 * 16 + 5) = 106. memcpy reads the two bytes without
    // assumptions about alignment or type.
    memcpy(&v, c->frameBuffer + 2 * (3 * 16 + 5), 2);
    // Blue has to land in bits 10 to 14. Exchanged red and blue would show up as 31 in the low
    // bits; one step of tolerance covers the loss.
    QVERIFY2((v >> 10 & 31) >= 30 && (v & 31) <= 1 && (v >> 5 & 31) <= 1, qPrintable(QString::number(v, 16)));
}

void TestCompressed::tightJpegOtherForms_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::newRow("progressive") << "progressive.jpg" << QSize(16, 8);
    QTest::newRow("arithmetic codes") << "arithmetic.jpg" << QSize(16, 8);
    QTest::newRow("one scan per component") << "scans.jpg" << QSize(16, 8);
    // Decoded, its coefficients alone would take 96 MiB.
    QTest::newRow("one scan per component, 4096 x 4096") << "scans-4096.jpg" << QSize(4096, 4096);
}

void TestCompressed::tightJpegOtherForms()
{
    // A Tight server sends one interleaved baseline scan; anything else is a
    // bad rectangle, refused before a row is decoded.
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const QByteArray data = jpegFixture(file);
    LogCatcher log;
    FixtureClient f(size.width(), size.height());
    // The rectangle has the size of the image, so the refusal comes from the form of the JPEG and
    // not from a size mismatch.
    QVERIFY(!handle(f, Bytes().update(1).rect(0, 0, size.width(), size.height(), rfbEncodingTight).u8(0x90)
                           .raw(compact(data.size()) + data)));
    QVERIFY2(log.contains("Tight Encoding: Wrong JPEG data received."), qPrintable(log.all()));
    // With an empty area, the whole framebuffer counts as outside, so not one pixel may have
    // changed.
    QCOMPARE(f.changedOutside(0, 0, 0, 0), 0);
}

void TestCompressed::tightJpegStopEndsDecode()
{
    // 16 x 64, eight rows of blocks; libjpeg warns as it reaches block row 4
    // (a restart marker out of order) and the stop is set there. The rows
    // after that block row are never decoded.
    const QByteArray data = jpegFixture("restart-out-of-order.jpg");
    StopAtJpegWarning log;
    FixtureClient f(16, 64);
    // The client watches the static flag that the sink sets, so the decode is interrupted from
    // within its own log call.
    f.client->abortFlag = &StopAtJpegWarning::stop;
    QVERIFY(!handle(f, Bytes().update(1).rect(0, 0, 16, 64, rfbEncodingTight).u8(0x90).raw(compact(data.size()) + data)));
    const QString all = log.lines.join(QString());
    QVERIFY2(all.indexOf("Corrupt JPEG data") < all.indexOf("Connection aborted"), qPrintable(all));
    // A stop must be reported as an abort and not be mistaken for a bad image.
    QVERIFY2(!all.contains("Wrong JPEG data"), qPrintable(all));
    // The rows finished before the stop are already on show, so an aborted rectangle may be partly
    // drawn.
    QVERIFY(f.at(0, 0) != canary);
    QCOMPARE(f.changedOutside(0, 0, 16, 40), 0);
}

void TestCompressed::compactLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");
    QTest::newRow("0x7F") << QByteArray("\x7F", 1) << 127;
    QTest::newRow("0x80 0x01") << QByteArray("\x80\x01", 2) << 128;
    // 0x7F + (0x7F << 7) = 127 + 16256 = 16383, the most two bytes can hold.
    QTest::newRow("0xFF 0x7F") << QByteArray("\xFF\x7F", 2) << 16383;
    // The third byte counts with all eight bits and never announces another: 16383 + (255 << 14) =
    // 4194303.
    QTest::newRow("0xFF 0xFF 0xFF") << QByteArray("\xFF\xFF\xFF", 3) << 4194303;
    // The top bit promises a byte that does not come; the failure is -1, not a length of 0.
    QTest::newRow("truncated") << QByteArray("\x80", 1) << -1;
}

void TestCompressed::compactLength()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    FixtureClient f(0, 0, bytes);
    QCOMPARE(ReadTightLength(f.client.get()), long(length));
}

void TestCompressed::zrleTiles_data()
{
    QTest::addColumn<QByteArray>("tile");
    QTest::addColumn<QSize>("size");
    // The bytes the tile used up, from which the caller finds the next tile, or a negative code
    // for the place where decoding failed.
    QTest::addColumn<int>("result");
    QTest::addColumn<QVector<uint32_t>>("colours"); // row by row; empty: nothing checked
    QTest::addColumn<QString>("log");

    const auto cp = [](uint32_t rgb) { return QByteArray(1, char(rgb >> 16)) + char(rgb >> 8) + char(rgb); };
    const uint32_t A = 0x102030, B = 0xA0B0C0, C = 0xFF0000;
    QTest::newRow("raw") << QByteArray(1, '\0') + cp(A) + cp(B) + cp(C) + cp(A) << QSize(2, 2) << 13
                         << QVector<uint32_t>{A, B, C, A} << "";
    QTest::newRow("solid") << QByteArray(1, '\1') + cp(B) << QSize(3, 2) << 4 << QVector<uint32_t>(6, B) << "";
    // Indices are packed from the top bit and each row starts on a new byte. 0x19 is 0, 1, 2, 1
    // and the next byte gives one more 0. In all 1 + 9 + 2 * 2 = 14 bytes.
    QTest::newRow("palette 3, width 5: 2-bit indices, 2 bytes a row")
        << QByteArray(1, '\3') + cp(A) + cp(B) + cp(C) + QByteArray("\x19\x00\x24\x00", 4) << QSize(5, 2) << 14
        << QVector<uint32_t>{A, B, C, B, A, A, C, B, A, A} << "";
    QTest::newRow("palette 2, width 9") << QByteArray(1, '\2') + cp(A) + cp(B) + QByteArray("\xAA\x80", 2)
                                        << QSize(9, 1) << 9 << QVector<uint32_t>{B, A, B, A, B, A, B, A, B} << "";
    // From 17 colours on, an index takes a whole byte. Only the last entry is C, so index 0x10
    // shows that the full palette is read.
    QTest::newRow("palette 17, 8-bit indices") << QByteArray(1, char(17)) + cp(A).repeated(16) + cp(C)
                                                          + QByteArray("\x10\x00\x00\x10", 4)
                                               << QSize(2, 2) << 1 + 51 + 4 << QVector<uint32_t>{C, A, A, C} << "";
    // A length is 1 plus its bytes, and 255 means that another byte follows: 1 + 255 + 255 + 3 =
    // 514. The second run is 1 + 14 * 255 + 11 = 3582, and both together fill the 4096 pixels.
    QTest::newRow("plain run 255 255 3 is 514 pixels")
        << QByteArray(1, char(128)) + cp(A) + QByteArray("\xFF\xFF\x03", 3) + cp(B) + QByteArray(14, char(255)) + char(11)
        << QSize(64, 64) << 25 << QVector<uint32_t>{} << "";
    // Four pixels of A leave two of the six, but the second run asks for ten. It is cut at the
    // tile's end, and the result still counts all 9 bytes.
    QTest::newRow("plain run longer than the tile warns and succeeds")
        << QByteArray(1, char(128)) + cp(A) + QByteArray(1, '\3') + cp(B) + QByteArray(1, '\x09') << QSize(3, 2) << 9
        << QVector<uint32_t>{A, A, A, A, B, B} << "Warning: possible ZRLE corruption";
    // 0x81 is index 1 with a length byte after it: 1 + 1 = 2 pixels. 0x00 and 0x01 have the top
    // bit clear and paint one pixel each.
    QTest::newRow("palette run, top bit clear paints one pixel")
        << QByteArray(1, char(130)) + cp(A) + cp(B) + QByteArray("\x81\x01\x00\x01", 4) << QSize(2, 2) << 11
        << QVector<uint32_t>{B, B, A, B} << "";
    // Whole 64 x 64 tiles of packed indices take the shuffle or the table road.
    for (int size : {2, 3, 4, 5, 16}) {
        // Two colours take 1 bit, three or four take 2 and up to sixteen take 4, so a row of 64 is
        // 8, 16 or 32 bytes.
        const int bits = size == 2 ? 1 : size <= 4 ? 2 : 4;
        QByteArray tile(1, char(size));
        QVector<uint32_t> colours;
        for (int i = 0; i < size; ++i)
            tile += cp(0x010101u * uint32_t(i * 15) + 0x20u);
        for (int y = 0; y < 64; ++y) {
            QByteArray row((64 * bits + 7) / 8, '\0');
            for (int x = 0; x < 64; ++x) {
                const int index = (x * 7 + y * 3) % size;
                // The first pixel goes into the highest bits: with 2 bits a pixel, x = 1 is
                // shifted by 8 - 2 - 2 = 4.
                row[x * bits / 8] = char(row[x * bits / 8] | index << (8 - bits - x * bits % 8));
                colours.append(0x010101u * uint32_t(index * 15) + 0x20u);
            }
            tile += row;
        }
        QTest::newRow(qPrintable(QString("palette %1, 64x64 tile").arg(size))) << tile << QSize(64, 64) << tile.size()
                                                                               << colours << "";
        // Only these sizes leave index values unused: 2 bits can say 3 with three colours, and 4
        // bits can say 15 with five. With 2, 4 or 16 colours, no index can be wrong.
        if (size == 3 || size == 5) {
            QByteArray bad = tile;
            bad[tile.size() - 100] = char(0xFF); // an index past the palette, deep in the tile
            QTest::newRow(qPrintable(QString("palette %1, 64x64 tile, bad index").arg(size)))
                << bad << QSize(64, 64) << -12 << QVector<uint32_t>{} << "";
        }
    }
    QTest::newRow("palette 3, 61x40 tile: last byte of each row partly unused")
        << [&] {
               QByteArray t = QByteArray(1, '\3') + cp(A) + cp(B) + cp(C);
               // 61 pixels of 2 bits need 16 bytes. Of the last byte, 0x43, only the top two bits
               // belong to the row; its lowest two hold 3, which must not be refused as an index
               // beyond the palette.
               for (int y = 0; y < 40; ++y)
                   t += QByteArray(15, char(0x24)) + char(0x43); // 0,2,1,0 ... then 1,0,(3,3 unused)
               return t;
           }()
        << QSize(61, 40) << 10 + 40 * 16 << QVector<uint32_t>{} << "";
    QTest::newRow("129 is an error") << QByteArray(1, char(129)) << QSize(4, 4) << -8 << QVector<uint32_t>{} << "";
    // Two pixels need 1 + 6 = 7 bytes and 4 are there; the log line names both counts and the tile
    // size.
    QTest::newRow("raw truncated") << QByteArray(1, '\0') + cp(A) << QSize(2, 1) << -3 << QVector<uint32_t>{}
                                   << "expected 7 bytes, got only 4 (2x1)";
    QTest::newRow("solid truncated") << QByteArray(1, '\1') + "\x01" << QSize(2, 1) << -4 << QVector<uint32_t>{} << "";
    QTest::newRow("palette truncated") << QByteArray(1, '\2') + cp(A) + cp(B) << QSize(2, 1) << -5 << QVector<uint32_t>{}
                                       << "";
    // 0xC0 starts with the bits 11, index 3, while the last of three entries is 2.
    QTest::newRow("palette index beyond the palette") << QByteArray(1, '\3') + cp(A) + cp(B) + cp(C) + QByteArray("\xC0", 1)
                                                      << QSize(1, 1) << -12 << QVector<uint32_t>{} << "";
    QTest::newRow("8-bit index 200 of 17") << QByteArray(1, char(17)) + cp(A).repeated(17) + QByteArray(1, char(200))
                                           << QSize(1, 1) << -12 << QVector<uint32_t>{} << "";
    QTest::newRow("plain run without pixel") << QByteArray(1, char(128)) + "\x01" << QSize(2, 1) << -7
                                             << QVector<uint32_t>{} << "";
    // 255 asks for another length byte, so a run that ends the data with it is incomplete. It
    // shares the code -8 with the unknown tile type 129.
    QTest::newRow("plain run 255 at the end") << QByteArray(1, char(128)) + cp(A) + "\xFF" << QSize(8, 64) << -8
                                              << QVector<uint32_t>{} << "";
    QTest::newRow("palette run palette truncated") << QByteArray(1, char(131)) + cp(A) + cp(B) << QSize(2, 1) << -9
                                                   << QVector<uint32_t>{} << "";
    // The one byte paints the first of two pixels; then the data end where the next index should
    // be.
    QTest::newRow("palette run out of bytes") << QByteArray(1, char(130)) + cp(A) + cp(B) + QByteArray(1, '\0') << QSize(2, 1) << -10
                                              << QVector<uint32_t>{} << "";
    QTest::newRow("palette run length missing") << QByteArray(1, char(130)) + cp(A) + cp(B) + "\x81" << QSize(2, 1)
                                                << -11 << QVector<uint32_t>{} << "";
    QTest::newRow("palette run index beyond") << QByteArray(1, char(130)) + cp(A) + cp(B) + "\x05" << QSize(2, 1)
                                              << -12 << QVector<uint32_t>{} << "";
    // The lengths add up to 1 + 20000 * 255 = 5,100,001 pixels for a tile of 4096. All length
    // bytes are still consumed, but painting stops at the tile's end.
    QTest::newRow("huge run of 255s stays inside the tile")
        << QByteArray(1, char(128)) + cp(A) + QByteArray(20000, char(255)) + QByteArray(1, '\0') << QSize(64, 64) << 1 + 3 + 20001
        << QVector<uint32_t>{} << "Warning: possible ZRLE corruption";
    QTest::newRow("empty") << QByteArray() << QSize(2, 2) << -2 << QVector<uint32_t>{} << "";
}

void TestCompressed::zrleTiles()
{
    QFETCH(QByteArray, tile);
    QFETCH(QSize, size);
    QFETCH(int, result);
    QFETCH(QVector<uint32_t>, colours);
    QFETCH(QString, log);
    LogCatcher logs;
    // One pixel of border on every side lets the canary show a step past any edge of the tile.
    FixtureClient f(size.width() + 2, size.height() + 2);
    // The tile is decoded directly, without an inflate stream. The last argument is the wavelet
    // level, 0 for plain ZRLE; zywrle passes 1 and 3.
    QCOMPARE(HandleZrleTile(f.client.get(), reinterpret_cast<const uint8_t*>(tile.constData()), size_t(tile.size()), 1, 1,
                            size.width(), size.height(), 0),
             result);
    if (!colours.isEmpty())
        checkArea(f, QRect(QPoint(1, 1), size), [&](int x, int y) { return colours[y * size.width() + x]; });
    // Checked for the refused tiles too: an error must not have written beyond the tile before it
    // was noticed.
    QCOMPARE(f.changedOutside(1, 1, size.width(), size.height()), 0);
    if (!log.isEmpty())
        QVERIFY2(logs.contains(log), qPrintable(logs.all()));
    if (QByteArray(QTest::currentDataTag()).startsWith("plain run 255 255 3")) {
        // The run covers the pixels 0 to 513, so 513, at column 1 of row 8, is the last A and 514
        // is the first B. The added 1 is the tile's offset in the framebuffer.
        QCOMPARE(f.at(1 + 513 % 64, 1 + 513 / 64), shown(0x102030));
        QCOMPARE(f.at(1 + 514 % 64, 1 + 514 / 64), shown(0xA0B0C0));
    }
}

void TestCompressed::zrleRectangle()
{
    // A 100 x 70 rectangle is four tiles, in order 64x64, 36x64, 64x6, 36x6:
    // solid tiles of four colours show the order. Then a rectangle with tile
    // type 129 is refused alone: the next rectangle of the update still draws.
    const uint32_t colours[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    QByteArray tiles;
    for (uint32_t c : colours)
        tiles += QByteArray(1, '\1') + char(c >> 16) + char(c >> 8) + char(c);
    Deflater d;
    // One stream in the order of the rectangles. The refused one still has to be inflated in full,
    // or the third would not decode.
    const QByteArray z = d(tiles), bad = d(QByteArray(1, char(129))), good = d(QByteArray("\x01\x01\x02\x03", 4));
    LogCatcher log;
    FixtureClient f(102, 72);
    QVERIFY(handle(f, Bytes().update(3).rect(1, 1, 100, 70, rfbEncodingZRLE).u32(uint32_t(z.size())).raw(z)
                          .rect(0, 0, 2, 2, rfbEncodingZRLE).u32(uint32_t(bad.size())).raw(bad)
                          .rect(100, 70, 2, 2, rfbEncodingZRLE).u32(uint32_t(good.size())).raw(good)));
    QCOMPARE(f.at(1, 1), shown(colours[0]));
    // The probes sit on both sides of the tile borders: with the offset of 1, the first tile ends
    // at x and y 64 and its neighbours begin at 65.
    QCOMPARE(f.at(64, 64), shown(colours[0]));
    QCOMPARE(f.at(65, 1), shown(colours[1]));
    QCOMPARE(f.at(100, 64), shown(colours[1]));
    QCOMPARE(f.at(1, 65), shown(colours[2]));
    QCOMPARE(f.at(64, 70), shown(colours[2]));
    QCOMPARE(f.at(65, 65), shown(colours[3]));
    QCOMPARE(f.at(0, 0), canary);
    QCOMPARE(f.at(101, 71), shown(0x010203));
    // The code is the one HandleZrleTile gives for type 129. It ends that rectangle only, not the
    // message or the connection.
    QVERIFY(log.contains("ZRLE decoding failed (-8)"));
    QCOMPARE(f.changedOutside(1, 1, 101, 71), 0); // the refused rectangle at (0, 0) drew nothing
}

void TestCompressed::zrleColourOrderIsOne()
{
    // The same colour through raw, solid, palette and run tiles, and through
    // a Raw rectangle: one stored value.
    const QByteArray c("\x12\x34\x56", 3);
    QByteArray tiles = QByteArray(1, '\0') + c.repeated(64 * 4); // 64 x 4 rectangle: one tile, raw
    Deflater d;
    FixtureClient f(64, 20);
    // The palette holds the colour twice with 32 zero bytes as indices, 8 for each of the 4 rows.
    // The run is 1 + 255 + 0 = 256 pixels, the whole 64 x 4 tile.
    const QByteArray raw = d(tiles), solid = d(QByteArray(1, '\1') + c), pal = d(QByteArray(1, '\2') + c + c + QByteArray(32, '\0')),
                     run = d(QByteArray(1, char(128)) + c + QByteArray("\xFF\x00", 2));
    QVERIFY(handle(f, Bytes().update(5).rect(0, 0, 64, 4, rfbEncodingZRLE).u32(uint32_t(raw.size())).raw(raw)
                          .rect(0, 4, 64, 4, rfbEncodingZRLE).u32(uint32_t(solid.size())).raw(solid)
                          .rect(0, 8, 64, 4, rfbEncodingZRLE).u32(uint32_t(pal.size())).raw(pal)
                          .rect(0, 12, 64, 4, rfbEncodingZRLE).u32(uint32_t(run.size())).raw(run)
                          .rect(0, 16, 1, 1, rfbEncodingRaw).pixel(0x123456)));
    // Rows 0 and 3 fall into the raw part, 6 into the solid, 9 into the palette and 12 and 15 into
    // the run part, so each form is sampled.
    for (int y = 0; y < 16; y += 3)
        for (int x = 0; x < 64; x += 9)
            QCOMPARE(f.at(x, y), shown(0x123456));
    QCOMPARE(f.at(0, 16), shown(0x123456));
}

void TestCompressed::zywrle()
{
    // Level 1 on a 2x2 tile, computed by hand: the nested raw pixels fill the
    // sub-bands 3, 2, 1, 0 (cells (1,1), (0,1), (1,0), (0,0)) as V, Y, U words;
    // only (0,0) = (10, 20, -10) and Y = 4 at (1,0) are non-zero. The step
    // spreads the first and gives Y 20 - 4 = 16 in column 1; then
    // G = Y + 128 - (2U + 2V) / 4, B = 2U + G, R = 2V + G.
    FixtureClient f(4, 4);
    f.client->clientOptions.qualityLevel = 6; // level 1
    // Two tile type bytes, outer and nested, both raw, then four pixels: 2 + 6 + 3 + 3 = 14 bytes,
    // the expected result.
    const QByteArray tile = QByteArray("\x00\x00", 2) + QByteArray(6, '\0') + QByteArray("\x00\x04\x00", 3)
                            + QByteArray("\x0A\x14\xF6", 3);
    QCOMPARE(HandleZrleTile(f.client.get(), reinterpret_cast<const uint8_t*>(tile.constData()), size_t(tile.size()), 1, 1,
                            2, 2, 1),
             14);
    // With V = 10, Y = 20 and U = -10, G = 20 + 128 - 0 = 148, B = -20 + 148 = 128 and R = 20 +
    // 148 = 168, so A8 94 80.
    QCOMPARE(f.at(1, 1), 0xFFA89480u);
    // Y is 16 here, which lowers all three channels by 4: A4 90 7C.
    QCOMPARE(f.at(2, 1), 0xFFA4907Cu);
    QCOMPARE(f.at(1, 2), 0xFFA89480u);
    QCOMPARE(f.at(2, 2), 0xFFA4907Cu);
    QCOMPARE(f.changedOutside(1, 1, 2, 2), 0);

    // 7 x 9 at level 1: the 6 x 8 block is synthesised; the last 15 pixels of
    // the sequence go to column 6 (8 pixels), row 8 (6 pixels), the corner.
    FixtureClient g(9, 11);
    QByteArray raw(2, '\0');
    const auto px = [](int i) { return uint32_t(i * 0x030201 + 0x405060) & 0xFFFFFF; };
    // 63 pixels make up the 7 x 9 tile: 48 for the block, then 8, 6 and 1 for the edges. The edge
    // pixels are stored as colours, so they can be compared exactly.
    for (int i = 0; i < 63; ++i)
        raw += QByteArray(1, char(px(i) >> 16)) + char(px(i) >> 8) + char(px(i));
    QCOMPARE(HandleZrleTile(g.client.get(), reinterpret_cast<const uint8_t*>(raw.constData()), size_t(raw.size()), 1, 1, 7, 9,
                            1),
             raw.size());
    for (int i = 0; i < 8; ++i)
        QCOMPARE(g.at(7, 1 + i), shown(px(48 + i)));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(g.at(1 + i, 9), shown(px(56 + i)));
    QCOMPARE(g.at(7, 9), shown(px(62)));
    QCOMPARE(g.changedOutside(1, 1, 7, 9), 0);

    // Narrower than 2^L: the nested tile's pixels stay as they are.
    FixtureClient h(3, 5);
    // The tile is 1 wide and level 3 works on blocks of 8, so no block fits and the four pixels
    // are plain colours in reading order.
    QByteArray narrow = QByteArray(2, '\0') + QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12);
    QCOMPARE(HandleZrleTile(h.client.get(), reinterpret_cast<const uint8_t*>(narrow.constData()), size_t(narrow.size()), 1, 0,
                            1, 4, 3),
             14);
    QCOMPARE(h.at(1, 0), shown(0x010203));
    QCOMPARE(h.at(1, 3), shown(0x0A0B0C));

    // Through the rectangle decoder: quality 6 to 9 is level 1. A ZRLE
    // rectangle stores quality 9 in the record, which a ZYWRLE rectangle alone
    // leaves as it is; quality 9 still decodes at level 1 (a server asked for
    // it sends level-1 wavelets: there is no level 0).
    for (int quality : {6, 8, 9}) {
        for (bool zrleFirst : {false, true}) {
            Deflater d; // one stream for the whole connection
            FixtureClient k(4, 4);
            k.client->clientOptions.qualityLevel = quality;
            Bytes update;
            // The count must match the rectangles appended below, or the client would wait for one
            // more or leave one unread.
            update.update(zrleFirst ? 2 : 1);
            if (zrleFirst) {
                const QByteArray zr = d(QByteArray(1, '\1') + "\x01\x02\x03");
                update.rect(0, 0, 1, 1, rfbEncodingZRLE).u32(uint32_t(zr.size())).raw(zr);
            }
            // Comes from the same d as the ZRLE rectangle, and after it: both encodings continue
            // one inflate stream.
            const QByteArray zy = d(tile.mid(0));
            update.rect(1, 1, 2, 2, rfbEncodingZYWRLE).u32(uint32_t(zy.size())).raw(zy);
            QVERIFY(handle(k, update));
            QCOMPARE(k.client->clientOptions.qualityLevel, zrleFirst ? 9 : quality);
            // The same pixel as in the direct call above shows that level 1 was used, also with a
            // stored quality of 9.
            QCOMPARE(k.at(2, 2), 0xFFA4907Cu);
        }
    }
    // The stored 9 is what the next format-and-encodings message asks for.
    Deflater d;
    const QByteArray zr = d(QByteArray(1, '\1') + "\x01\x02\x03");
    FixtureClient m(4, 4);
    m.client->clientOptions.qualityLevel = 6;
    m.client->clientOptions.encodingsString = "tight";
    QVERIFY(handle(m, Bytes().update(1).rect(0, 0, 1, 1, rfbEncodingZRLE).u32(uint32_t(zr.size())).raw(zr)));
    // Leaves only the new message to search.
    m.io->clearWritten();
    QVERIFY(SetFormatAndEncodings(m.client.get()));
    // Quality 9 goes out as -32 + 9 = -23, although the options were set to 6 at first.
    QVERIFY(m.written().contains(QByteArray(Bytes().s32(rfbEncodingQualityLevel0 + 9))));
}

void TestCompressed::malformed_data()
{
    QTest::addColumn<QByteArray>("update"); // one update on a 16 x 16 framebuffer
    QTest::addColumn<QString>("log");

    const auto rect = [](int x, int y, int w, int h, int32_t e) { return Bytes().update(1).rect(x, y, w, h, e); };
    // Each row meets a new client, so each stream starts afresh here too.
    Deflater d1, d2, d3, d4;
    const QByteArray pixels = clientPixels(4, 4, pattern);

    // Zlib
    QTest::newRow("zlib: length 0") << QByteArray(rect(0, 0, 4, 4, rfbEncodingZlib).u32(0)) << "zlib inflate gave 0 of 64";
    const QByteArray shortZ = d1(pixels.left(40));
    QTest::newRow("zlib: short stream") << QByteArray(rect(0, 0, 4, 4, rfbEncodingZlib).u32(uint32_t(shortZ.size())).raw(shortZ))
                                        << "zlib inflate gave 40 of 64";
    // 128 bytes for a rectangle of 64: the inflater must stop at the room it was given.
    const QByteArray longZ = d2(pixels + pixels);
    QTest::newRow("zlib: over-long stream") << QByteArray(rect(0, 0, 4, 4, rfbEncodingZlib).u32(uint32_t(longZ.size())).raw(longZ))
                                            << "zlib inflate ran out of space!";
    // All 64 bytes arrive, but the server's stream has to go on for the whole connection. Its end,
    // zlib's code 1, is therefore an error.
    const QByteArray endZ = d3(pixels, Z_FINISH);
    QTest::newRow("zlib: stream end") << QByteArray(rect(0, 0, 4, 4, rfbEncodingZlib).u32(uint32_t(endZ.size())).raw(endZ))
                                      << "zlib inflate returned error: 1";
    // 78 9C is a valid zlib header; the FF after it names a block type that does not exist.
    QTest::newRow("zlib: garbage") << QByteArray(rect(0, 0, 4, 4, rfbEncodingZlib).u32(6).raw("\x78\x9C\xFF\xFF\xFF\xFF"))
                                   << "zlib inflate returned error: -3";
    QTest::newRow("zlib: truncated") << QByteArray(rect(0, 0, 4, 4, rfbEncodingZlib).u32(100).raw("\x78\x9C")) << "";

    // Ultra and UltraZip
    QTest::newRow("ultra: length 0xFFFFFFFF") << QByteArray(rect(0, 0, 4, 4, rfbEncodingUltra).u32(0xFFFFFFFFu))
                                              << "ultra error: 4294967295 compressed bytes for 64";
    // Unpacks to 128 bytes where 64 fit; -5 is LZO's code for output overrun.
    const QByteArray over = lzo(pixels + pixels);
    QTest::newRow("ultra: output past the rectangle") << QByteArray(rect(0, 0, 4, 4, rfbEncodingUltra).u32(uint32_t(over.size())).raw(over))
                                                      << "ultra decompress returned error: -5";
    const QByteArray ok = lzo(pixels);
    QTest::newRow("ultra: truncated data") << QByteArray(rect(0, 0, 4, 4, rfbEncodingUltra).u32(uint32_t(ok.size())).raw(ok.left(ok.size() - 3)))
                                           << "";
    QTest::newRow("ultra: corrupt data") << QByteArray(rect(0, 0, 4, 4, rfbEncodingUltra).u32(8).raw(QByteArray("\x11\x00\x00\xFF\xFF\xFF\xFF\xFF", 8)))
                                         << "ultra decompress returned error";
    QTest::newRow("ultra: empty rectangle with data") << QByteArray(rect(0, 0, 0, 4, rfbEncodingUltra).u32(3).raw("abc"))
                                                      << "ultra error: rectangle has 0 uncomressed bytes";
    // One sub-rectangle of 28 bytes is present and the header speaks of 3, so the second would
    // start past the unpacked data.
    const QByteArray fewSubrects = lzo(Bytes().u16(0).u16(0).u16(2).u16(2).u32(0).raw(clientPixels(2, 2, pattern)));
    QTest::newRow("ultrazip: count beyond the data") << QByteArray(rect(3, 100, 0, 0, rfbEncodingUltraZip).u32(uint32_t(fewSubrects.size())).raw(fewSubrects))
                                                     << "ultrazip: bad subrectangle";
    // 15 + 2 = 17 goes one pixel beyond the 16 x 16 framebuffer in both directions.
    const QByteArray outside = lzo(Bytes().u16(15).u16(15).u16(2).u16(2).u32(0).raw(clientPixels(2, 2, pattern)));
    QTest::newRow("ultrazip: sub-rectangle outside the framebuffer")
        << QByteArray(rect(1, 100, 0, 0, rfbEncodingUltraZip).u32(uint32_t(outside.size())).raw(outside)) << "ultrazip: bad subrectangle";
    // A 4 x 4 sub-rectangle needs 64 bytes of pixels and only 32 follow. The size hint of 200 is
    // larger than the data, so the check must use the size really unpacked.
    const QByteArray shortPixels = lzo(Bytes().u16(0).u16(0).u16(4).u16(4).u32(0).raw(clientPixels(4, 2, pattern)));
    QTest::newRow("ultrazip: pixels past the data")
        << QByteArray(rect(1, 200, 0, 0, rfbEncodingUltraZip).u32(uint32_t(shortPixels.size())).raw(shortPixels)) << "ultrazip: bad subrectangle";
    QTest::newRow("ultrazip: w 65535 hint") << QByteArray(rect(1, 65535, 65535, 0, rfbEncodingUltraZip).u32(16).raw(QByteArray(16, 'x')))
                                            << "ultrazip error: size hint";
    QTest::newRow("ultrazip: hint 0") << QByteArray(rect(1, 0, 0, 0, rfbEncodingUltraZip).u32(4).raw("abcd"))
                                      << "ultrazip error: rectangle has 0 uncomressed bytes";

    // Tight
    QTest::newRow("tight: sub-encoding 11") << QByteArray(rect(0, 0, 4, 4, rfbEncodingTight).u8(0xB0))
                                            << "Tight encoding: bad subencoding value received.";
    QTest::newRow("tight: filter 3") << QByteArray(rect(0, 0, 4, 4, rfbEncodingTight).u8(0x40).u8(3))
                                     << "Tight encoding: unknown filter code received.";
    // Size byte 0 means one colour, which is refused although its three bytes are there.
    QTest::newRow("tight: palette of 1") << QByteArray(rect(0, 0, 4, 4, rfbEncodingTight).u8(0x40).u8(1).u8(0).raw("\1\2\3"))
                                         << "Tight encoding: error receiving palette.";
    // Size byte 5 means six colours, 18 bytes, and only 3 arrive.
    QTest::newRow("tight: palette truncated") << QByteArray(rect(0, 0, 4, 4, rfbEncodingTight).u8(0x40).u8(1).u8(5).raw("\1\2\3"))
                                              << "Tight encoding: error receiving palette.";
    QTest::newRow("tight: length 0") << QByteArray(rect(0, 0, 4, 4, rfbEncodingTight).u8(0x00).u8(0))
                                     << "Incorrect data received from the server.";
    // Rows past the rectangle at the framebuffer's bottom edge.
    const QByteArray tooMany = d4(packedRows(16, 8, pattern));
    QTest::newRow("tight: more rows than the rectangle at the bottom edge")
        << QByteArray(rect(0, 12, 16, 4, rfbEncodingTight).u8(0x00).raw(compact(tooMany.size()) + tooMany)) << "Tight: too much data";
    Deflater d5;
    const QByteArray tooFew = d5(packedRows(16, 3, pattern));
    QTest::newRow("tight: fewer rows") << QByteArray(rect(0, 12, 16, 4, rfbEncodingTight).u8(0x00).raw(compact(tooFew.size()) + tooFew))
                                       << "Incorrect number of scan lines after decompression.";
    QTest::newRow("tight: garbage stream") << QByteArray(rect(0, 0, 4, 4, rfbEncodingTight).u8(0x00).raw(compact(8) + "\x78\x9C\xFF\xFF\xFF\xFF\xFF\xFF"))
                                           << "Inflate error";
    const QByteArray good = jpeg(8, 8, pattern);
    QTest::newRow("jpeg: size differs") << QByteArray(rect(0, 0, 8, 4, rfbEncodingTight).u8(0x90).raw(compact(good.size()) + good))
                                        << "Tight Encoding: Wrong JPEG data received.";
    // The length is that of the half file, so the connection delivers all it promised and the
    // fault lies in the JPEG alone.
    QTest::newRow("jpeg: truncated") << QByteArray(rect(0, 0, 8, 8, rfbEncodingTight).u8(0x90).raw(compact(good.size() / 2) + good.left(good.size() / 2)))
                                     << "Tight Encoding: Wrong JPEG data received.";
    QByteArray random(600, '\0');
    // A fixed formula, so a failure can be repeated. The start marker FF D8 is put in front to get
    // the bytes as far as the JPEG decoder's header parsing.
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 73 + 41) ^ (i >> 3));
    random[0] = char(0xFF);
    random[1] = char(0xD8);
    QTest::newRow("jpeg: random bytes") << QByteArray(rect(0, 0, 8, 8, rfbEncodingTight).u8(0x90).raw(compact(random.size()) + random))
                                        << "Tight Encoding: Wrong JPEG data received.";
    QByteArray huge = good;
    // Finds the baseline frame header. After the marker come two length bytes and the precision,
    // so the height is at +5 and the width at +7; FF DC is 65,500.
    const int sof = huge.indexOf("\xFF\xC0");
    huge[sof + 5] = char(0xFF); // height 65,500
    huge[sof + 6] = char(0xDC);
    huge[sof + 7] = char(0xFF); // width 65,500
    huge[sof + 8] = char(0xDC);
    QTest::newRow("jpeg: header 65500x65500") << QByteArray(rect(0, 0, 8, 8, rfbEncodingTight).u8(0x90).raw(compact(huge.size()) + huge))
                                              << "Tight Encoding: Wrong JPEG data received.";
    QTest::newRow("jpeg: length 0") << QByteArray(rect(0, 0, 8, 8, rfbEncodingTight).u8(0x90).u8(0))
                                    << "Incorrect data received from the server.";

    // ZRLE
    Deflater d6;
    // 64 bytes of output for a rectangle of a single pixel.
    const QByteArray overZrle = d6(QByteArray(64, '\1'));
    QTest::newRow("zrle: output past twice the rectangle")
        << QByteArray(rect(0, 0, 1, 1, rfbEncodingZRLE).u32(uint32_t(overZrle.size())).raw(overZrle))
        << "zlib inflate ran out of space!";
    QTest::newRow("zrle: garbage") << QByteArray(rect(0, 0, 4, 4, rfbEncodingZRLE).u32(4).raw("\x01\x02\x03\x04"))
                                   << "zlib inflate returned error";
    QTest::newRow("zrle: truncated") << QByteArray(rect(0, 0, 4, 4, rfbEncodingZRLE).u32(40).raw("\x01\x02")) << "";
}

void TestCompressed::malformed()
{
    QFETCH(QByteArray, update);
    QFETCH(QString, log);
    LogCatcher logs;
    FixtureClient f(16, 16);
    // The refusal is the main check. Rows with an empty log text, such as those whose data break
    // off, stop at this and the framebuffer check.
    QVERIFY(!handle(f, update));
    if (!log.isEmpty())
        QVERIFY2(logs.contains(log), qPrintable(logs.all()));
    // Whatever was refused, nothing outside the framebuffer moved (ASan) and
    // no rectangle spilled past the frame rows it named.
    if (QByteArray(QTest::currentDataTag()).contains("bottom edge"))
        QCOMPARE(f.changedOutside(0, 12, 16, 4), 0);
}

QTEST_MAIN(TestCompressed)
#include "tst_rfbcompressed.moc"
