// Server messages on a canary-filled framebuffer: exact pixels inside each
// rectangle, nothing changed outside it, and malformed input refused cleanly.

#include "rfbtestutil.h"

#include "rfb/rfbinternal.h"
#include "tests/support/processmemory.h"

#include <QtTest>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

struct Probe {
    int x, y;
    uint32_t value;
};

// The callback gets coordinates relative to the rectangle, so rgb(0, 0) is the pixel at (x, y) on
// screen. The result holds the rectangle header and its pixels but no message header: the caller
// appends it with raw() after an update() whose count includes it.
Bytes rawRect(int x, int y, int w, int h, const std::function<uint32_t(int, int)>& rgb)
{
    Bytes b;
    b.rect(x, y, w, h, rfbEncodingRaw);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
            b.pixel(rgb(px, py));
    return b;
}

// Gives adjacent pixels different colours, so data shifted by a column or a row shows up. For
// example pattern(1, 1) is 0x131517, and pattern(16, 0) is 0x1010100 cut to 24 bits, 0x010100.
uint32_t pattern(int x, int y)
{
    return uint32_t(x * 0x101010 + y * 0x030507) & 0xFFFFFF;
}

} // namespace

// addColumn and QFETCH carry the probe lists by metatype. The macro specialises a Qt template, so
// it has to stay at global scope, outside the unnamed namespaces.
Q_DECLARE_METATYPE(QVector<int>)

class TestServerMessages : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data: the data slot builds the
    // table first, then the test slot runs once for each row. Renaming one of a pair without the
    // other breaks that link.
    void rectangles_data();
    void rectangles();
    void copyRectOverlap_data();
    void copyRectOverlap();
    void hextileEverySubencoding();
    void malformed_data();
    void malformed();
    void updateRequestAndCallbacks();
    void desktopSizeThenRaw();
    void repeatedDesktopSizes();
    void rawFullWidthBand_data();
    void rawFullWidthBand();
    void cursorShapes();
    void otherMessages();
    void bufferedMessagesAreSeen();
    void trueColoursWhateverTheServerFormat_data();
    void trueColoursWhateverTheServerFormat();
    void fillRuns_data();
    void fillRuns();
};

void TestServerMessages::rectangles_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QVector<int>>("probes"); // x, y, 0xRRGGBB triples

    // Pixels arrive row by row from the top: index y * 2 + x puts green at (4, 4) and blue at (3,
    // 5).
    QTest::newRow("raw 2x2")
        << QByteArray(Bytes().update(1).raw(rawRect(3, 4, 2, 2, [](int x, int y) {
               static const uint32_t c[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
               return c[y * 2 + x];
           })))
        << QRect(3, 4, 2, 2) << QVector<int>{3, 4, 0xFF0000, 4, 4, 0x00FF00, 3, 5, 0x0000FF, 4, 5, 0xFFFFFF};
    // The height of 10 must not make the decoder expect data. An empty QRect has width and height
    // 0, so in this row the whole framebuffer has to keep its canary.
    QTest::newRow("raw width 0 reads nothing")
        << QByteArray(Bytes().update(1).rect(0, 0, 0, 10, rfbEncodingRaw)) << QRect() << QVector<int>{};
    // The colours are cast to int because a braced QVector<int> does not accept a narrowing
    // conversion from uint32_t.
    QTest::newRow("raw whole framebuffer")
        << QByteArray(Bytes().update(1).raw(rawRect(0, 0, 20, 20, pattern))) << QRect(0, 0, 20, 20)
        << QVector<int>{0, 0, int(pattern(0, 0)), 19, 19, int(pattern(19, 19)), 7, 13, int(pattern(7, 13))};
    // Subrectangle positions count from the rectangle's corner, not the screen's: (5, 3) inside a
    // rectangle at (2, 2) is (7, 5) on screen. Its 5x5 size ends at (11, 9), the last pixel of the
    // rectangle, and the probe at (6, 5) checks that the background survives just left of it.
    QTest::newRow("rre")
        << QByteArray(Bytes().update(1).rect(2, 2, 10, 8, rfbEncodingRRE).u32(2).pixel(0x112233)
                          .pixel(0xAA0000).u16(0).u16(0).u16(1).u16(1)
                          .pixel(0x00BB00).u16(5).u16(3).u16(5).u16(5))
        << QRect(2, 2, 10, 8)
        << QVector<int>{2, 2, 0xAA0000, 3, 2, 0x112233, 7, 5, 0x00BB00, 11, 9, 0x00BB00, 6, 5, 0x112233};
    // Same scheme as RRE but with one byte for each coordinate. The first subrectangle is the
    // bottom row, 1 + 5 = 6 on screen; the second covers 3 to 4 both ways, so (5, 5) still shows
    // the background.
    QTest::newRow("corre")
        << QByteArray(Bytes().update(1).rect(1, 1, 6, 6, rfbEncodingCoRRE).u32(2).pixel(0x010203)
                          .pixel(0x0000CC).u8(0).u8(5).u8(6).u8(1)
                          .pixel(0xCC0000).u8(2).u8(2).u8(2).u8(2))
        << QRect(1, 1, 6, 6)
        << QVector<int>{1, 6, 0x0000CC, 6, 6, 0x0000CC, 3, 3, 0xCC0000, 4, 4, 0xCC0000, 5, 5, 0x010203};
    QTest::newRow("rre with no subrects fills the background")
        << QByteArray(Bytes().update(1).rect(0, 0, 3, 3, rfbEncodingRRE).u32(0).pixel(0x445566))
        << QRect(0, 0, 3, 3) << QVector<int>{0, 0, 0x445566, 2, 2, 0x445566};
    // Five rectangles are announced and one is sent. Unless the marker stops the loop, the decoder
    // goes on to read a header that is not there and the call fails.
    QTest::newRow("last rect ends the update")
        << QByteArray(Bytes().update(5).rect(0, 0, 0, 0, rfbEncodingLastRect)) << QRect() << QVector<int>{};
    QTest::newRow("zero rectangles") << QByteArray(Bytes().update(0)) << QRect() << QVector<int>{};
}

void TestServerMessages::rectangles()
{
    QFETCH(QByteArray, input);
    QFETCH(QRect, area);
    QFETCH(QVector<int>, probes);
    // Whole, and in dribbles that split every read.
    for (size_t chunk : {size_t(0), size_t(1), size_t(7)}) {
        LogCatcher log;
        // Each chunk size gets a new client and framebuffer, so pixels left by an earlier pass
        // cannot satisfy the probes.
        FixtureClient f(20, 20, input);
        f.io->setChunk(chunk);
        QVERIFY2(HandleRFBServerMessage(f.client.get()), qPrintable(log.all()));
        // Catches a decoder that draws the right picture but consumes too few bytes, which would
        // make the next message start in the wrong place.
        QCOMPARE(f.io->remaining(), size_t(0));
        // Steps through the triples; an empty list checks no pixel and leaves the row to the other
        // checks. shown() turns 0xRRGGBB into the value stored in the framebuffer.
        for (int i = 0; i + 2 < probes.size(); i += 3)
            QCOMPARE(f.at(probes[i], probes[i + 1]), shown(uint32_t(probes[i + 2])));
        QCOMPARE(f.changedOutside(area.x(), area.y(), area.width(), area.height()), 0);
    }
}

// Each shift is smaller than the 6x5 rectangle, so source and destination share pixels: "right"
// shares five columns, "diagonal" a 3x2 corner. Each direction matters, because a copy order that
// works for one shift overwrites unread source pixels for the opposite one.
void TestServerMessages::copyRectOverlap_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::newRow("right") << 1 << 0;
    QTest::newRow("left") << -1 << 0;
    QTest::newRow("down") << 0 << 2;
    QTest::newRow("up") << 0 << -2;
    QTest::newRow("diagonal") << 3 << 3;
}

void TestServerMessages::copyRectOverlap()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    // With shifts from -2 to 3 the destination stays between 4 and 15 on both axes, inside the
    // 20x20 screen and with canary pixels all round.
    const int sx = 6, sy = 6, w = 6, h = 5;
    const QByteArray input = Bytes()
                                 .update(2)
                                 .raw(rawRect(sx, sy, w, h, pattern))
                                 .rect(sx + dx, sy + dy, w, h, rfbEncodingCopyRect)
                                 .u16(sx)
                                 .u16(sy);
    // Both rectangles are in one update, so the copy reads pixels which the raw rectangle before
    // it has just stored.
    FixtureClient f(20, 20, input);
    QVERIFY(HandleRFBServerMessage(f.client.get()));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // The destination is tested first because the copy overwrites the shared part. For
            // "right", (7, 6) must show pattern(0, 0), although the raw rectangle had put
            // pattern(1, 0) there. The canary is already a framebuffer value and needs no shown().
            uint32_t expected = canary;
            if (x >= sx + dx && x < sx + dx + w && y >= sy + dy && y < sy + dy + h)
                expected = shown(pattern(x - sx - dx, y - sy - dy));
            else if (x >= sx && x < sx + w && y >= sy && y < sy + h)
                expected = shown(pattern(x - sx, y - sy));
            QCOMPARE(f.at(x, y), expected);
        }
    }
}

// Every combination of the sub-encoding bits on 17x17: four tiles, three of
// them one pixel wide or high.
void TestServerMessages::hextileEverySubencoding()
{
    // As the branches below use them, the bits mean: 1 raw pixels, 2 background given, 4
    // foreground given, 8 subrectangles follow, 16 each subrectangle has its own colour. All four
    // tiles of a pass use the same type.
    for (int type = 0; type < 32; ++type) {
        Bytes b;
        b.update(1).rect(1, 2, 17, 17, rfbEncodingHextile);
        // Expected picture of the rectangle, drawn by hand alongside.
        std::vector<uint32_t> expected(17 * 17, 0);
        // Declared outside the tile loop because a tile without bit 2 or 4 inherits the colour
        // from the tile before. For a type that sends neither, the expected colour is the black
        // set here.
        uint32_t bg = 0x000000, fg = 0x000000;
        // Each tile is x, y, width, height, in the order they are sent: left to right, then down.
        // 17 splits into 16 + 1, which gives the edge tiles.
        const int tiles[4][4] = {{0, 0, 16, 16}, {16, 0, 1, 16}, {0, 16, 16, 1}, {16, 16, 1, 1}};
        for (int t = 0; t < 4; ++t) {
            const int tx = tiles[t][0], ty = tiles[t][1], tw = tiles[t][2], th = tiles[t][3];
            b.u8(uint32_t(type));
            // Takes coordinates inside the tile and paints them into the 17-pixel-wide expected
            // picture. Later calls overwrite earlier ones, just as the decoder must draw in the
            // order received.
            const auto set = [&](int x, int y, int w, int h, uint32_t c) {
                for (int py = y; py < y + h; ++py)
                    for (int px = x; px < x + w; ++px)
                        expected[size_t((ty + py) * 17 + tx + px)] = c;
            };
            // The raw bit overrides the rest: for type 31 the tile holds nothing but pixels after
            // its type byte, with no colours and no subrectangle count.
            if (type & 1) {
                for (int py = 0; py < th; ++py)
                    for (int px = 0; px < tw; ++px) {
                        // Adding t to the column gives each tile a different picture, so two tiles
                        // swapped or drawn twice do not match.
                        b.pixel(pattern(px + t, py));
                        set(px, py, 1, 1, pattern(px + t, py));
                    }
                continue;
            }
            if (type & 2) {
                // The colour changes from tile to tile, 0x100020 for the first and 0x400020 for
                // the fourth, so a decoder that keeps the old background although a new one was
                // sent is caught.
                bg = 0x100000u * uint32_t(t + 1) + 0x20;
                b.pixel(bg);
            }
            set(0, 0, tw, th, bg);
            if (type & 4) {
                fg = 0x000300u * uint32_t(t + 1) + 0x40;
                b.pixel(fg);
            }
            if (type & 8) {
                // One sub-rectangle at the tile's far corner, one pixel, and one covering a row.
                const int n = 2;
                b.u8(n);
                const uint32_t colours[2] = {0x0A0B0C, 0xC0B0A0};
                // The two may overlap, and the row, being sent second, must win. In the 16x1 tile
                // the corner is (15, 0), which the row then covers; in the 1x1 tile both are the
                // same pixel.
                const int rects[2][4] = {{tw - 1, th - 1, 1, 1}, {0, 0, tw, 1}};
                for (int i = 0; i < n; ++i) {
                    uint32_t c = fg;
                    // Without bit 16 both subrectangles take the foreground, which is still the
                    // initial black when bit 4 is clear too. Bit 16 without bit 8 adds no data at
                    // all.
                    if (type & 16) {
                        c = colours[i];
                        b.pixel(c);
                    }
                    // Position and size take one byte each, x or width in the high four bits.
                    // Corner (15, 15) becomes 0xFF.
                    b.u8(uint32_t(rects[i][0] << 4 | rects[i][1]));
                    // Sizes are sent less one so that 16 fits in four bits: 16x1 becomes 0xF0 and
                    // 1x1 becomes 0x00.
                    b.u8(uint32_t((rects[i][2] - 1) << 4 | (rects[i][3] - 1)));
                    set(rects[i][0], rects[i][1], rects[i][2], rects[i][3], c);
                }
            }
        }
        LogCatcher log;
        FixtureClient f(20, 20, b);
        // The types run in a plain loop, not as table rows, so the failure text has to name the
        // type itself.
        QVERIFY2(HandleRFBServerMessage(f.client.get()), qPrintable(QString::number(type) + log.all()));
        QCOMPARE(f.io->remaining(), size_t(0));
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 17; ++x)
                QCOMPARE(f.at(1 + x, 2 + y), shown(expected[size_t(y * 17 + x)]));
        QCOMPARE(f.changedOutside(1, 2, 17, 17), 0);
    }
}

void TestServerMessages::malformed_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("log");
    // An empty area means that the fault must be found before any pixel is drawn.
    QTest::addColumn<QRect>("area"); // where pixels may have changed before the fault

    // 15 + 6 = 21 goes one past the width of 20. The 24 bytes are the full six pixels, so the
    // refusal cannot come from running out of data.
    QTest::newRow("rect outside framebuffer")
        << QByteArray(Bytes().update(1).rect(15, 15, 6, 1, rfbEncodingRaw).zeros(24)) << "Rect too large: 6x1 at (15, 15)"
        << QRect();
    QTest::newRow("rect at 65535,65535")
        << QByteArray(Bytes().update(1).rect(65535, 65535, 65535, 65535, rfbEncodingRaw))
        << "Rect too large: 65535x65535 at (65535, 65535)" << QRect();
    // The destination fits; the source does not, as 15 + 10 = 25.
    QTest::newRow("copyrect source outside")
        << QByteArray(Bytes().update(1).rect(0, 0, 10, 10, rfbEncodingCopyRect).u16(15).u16(0))
        << "CopyRect source outside framebuffer" << QRect();
    // 3 + 2 = 5 is beyond the width of 4. The background has been painted by the time the
    // subrectangle is read, so the rectangle itself may differ.
    QTest::newRow("rre subrect outside rectangle")
        << QByteArray(Bytes().update(1).rect(2, 2, 4, 4, rfbEncodingRRE).u32(1).pixel(1).pixel(2).u16(3).u16(0).u16(2).u16(1))
        << "RRE subrect outside rectangle" << QRect(2, 2, 4, 4);
    QTest::newRow("rre subrect at 65535,65535")
        << QByteArray(Bytes().update(1).rect(0, 0, 4, 4, rfbEncodingRRE).u32(1).pixel(1).pixel(2).u16(65535).u16(65535).u16(65535).u16(65535))
        << "RRE subrect outside rectangle" << QRect(0, 0, 4, 4);
    // RRE is expected to take the count as it comes and fail when the input ends, after painting
    // the background. CoRRE, in the next row, has to refuse the same count before it draws.
    QTest::newRow("rre count 0xFFFFFFFF, truncated")
        << QByteArray(Bytes().update(1).rect(0, 0, 4, 4, rfbEncodingRRE).u32(0xFFFFFFFF).pixel(1))
        << "VNC server closed connection" << QRect(0, 0, 4, 4);
    QTest::newRow("corre count 0xFFFFFFFF")
        << QByteArray(Bytes().update(1).rect(0, 0, 4, 4, rfbEncodingCoRRE).u32(0xFFFFFFFF).pixel(1))
        << "CoRRE subrect count 4294967295 too large" << QRect();
    QTest::newRow("corre subrect outside")
        << QByteArray(Bytes().update(1).rect(0, 0, 4, 4, rfbEncodingCoRRE).u32(1).pixel(1).pixel(2).u8(3).u8(3).u8(2).u8(1))
        << "CoRRE subrect outside rectangle" << QRect(0, 0, 4, 4);
    // The second tile starts at x = 16 and is one pixel wide. Its size byte 0x10 means 2x1, which
    // would reach beyond the tile and the rectangle. Both backgrounds may already be drawn.
    QTest::newRow("hextile subrect leaves 1-pixel edge tile")
        << QByteArray(Bytes().update(1).rect(0, 0, 17, 1, rfbEncodingHextile)
                          .u8(2).pixel(5)                       // first tile: background only
                          .u8(8 | 2).pixel(6).u8(1).u8(0x00).u8(0x10)) // 2x1 in a 1x1 tile
        << "Hextile subrect outside tile" << QRect(0, 0, 17, 1);
    // A raw 16x16 tile needs 1024 bytes and 100 arrive. The empty area demands that no part of an
    // incomplete tile is drawn.
    QTest::newRow("hextile truncated")
        << QByteArray(Bytes().update(1).rect(0, 0, 16, 16, rfbEncodingHextile).u8(1).zeros(100))
        << "VNC server closed connection" << QRect();
    QTest::newRow("cursor 65535x65535")
        << QByteArray(Bytes().update(1).rect(0, 0, 65535, 65535, rfbEncodingRichCursor))
        << "Cursor shape 65535x65535 too large" << QRect();
    QTest::newRow("desktop size 65535x65535")
        << QByteArray(Bytes().update(1).rect(0, 0, 65535, 65535, rfbEncodingNewFBSize))
        << "Framebuffer size 65535x65535 rejected" << QRect();
    QTest::newRow("desktop size 0x0")
        << QByteArray(Bytes().update(1).rect(0, 0, 0, 0, rfbEncodingNewFBSize)) << "Framebuffer size 0x0 rejected"
        << QRect();
    // One more than the longest side accepted, 16384, and sent as a message of its own instead of
    // a rectangle in an update.
    QTest::newRow("resize message 16385x1")
        << QByteArray(Bytes().u8(4).u8(0).u16(16385).u16(1)) << "Framebuffer size 16385x1 rejected" << QRect();
    // Each side is within 16384, but the product is 2^27, so this row reaches the limit on pixels
    // and not the one on sides. The size that counts is the second pair, not the 1x1 before it.
    QTest::newRow("palm resize over 2^26 pixels")
        << QByteArray(Bytes().u8(15).u8(0).u16(1).u16(1).u16(16384).u16(8192).u16(0)) << "Framebuffer size 16384x8192 rejected"
        << QRect();
    QTest::newRow("unknown message type 99") << QByteArray(Bytes().u8(99)) << "Unknown message type 99 from VNC server"
                                             << QRect();
    QTest::newRow("unknown rect encoding")
        << QByteArray(Bytes().update(1).rect(0, 0, 1, 1, -308)) << "Unknown rect encoding -308" << QRect();
    QTest::newRow("zlibhex has no decoder")
        << QByteArray(Bytes().update(1).rect(0, 0, 1, 1, rfbEncodingZlibHex)) << "Unknown rect encoding 8" << QRect();
    // A rectangle header is 12 bytes, and the input stops after four.
    QTest::newRow("truncated rectangle header")
        << QByteArray(Bytes().update(1).u16(0).u16(0)) << "VNC server closed connection" << QRect();
    QTest::newRow("cut text 0xFFFFFFFF")
        << QByteArray(Bytes().u8(3).zeros(3).u32(0xFFFFFFFF).text("abc")) << "VNC server closed connection" << QRect();
    // Unlike 0xFFFFFFFF and 0xFFFFFFFE, which otherMessages() sends as chat signals, this value is
    // taken as a text length, and the input ends after three bytes.
    QTest::newRow("text chat 0xFFFFFF00")
        << QByteArray(Bytes().u8(11).zeros(3).u32(0xFFFFFF00).text("abc")) << "VNC server closed connection" << QRect();
    // 65535 entries of six bytes would be 393210 bytes; 600 are sent. Entries have to be read even
    // though the map is not used, or the stream would lose its place.
    QTest::newRow("colour map entries truncated")
        << QByteArray(Bytes().u8(1).u8(0).u16(0).u16(65535).zeros(600)) << "VNC server closed connection" << QRect();
}

void TestServerMessages::malformed()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, log);
    QFETCH(QRect, area);
    LogCatcher catcher;
    FixtureClient f(20, 20, input);
    QVERIFY(!HandleRFBServerMessage(f.client.get()));
    QVERIFY2(catcher.contains(log), qPrintable(catcher.all()));
    // The area is given in terms of the 20x20 screen, so the comparison applies only while the
    // client still has that size.
    if (f.client->width == 20 && f.client->height == 20)
        QCOMPARE(f.changedOutside(area.x(), area.y(), area.width(), area.height()), 0);
}

namespace {
// The callbacks are free functions and record into these variables. They outlive a test, so a test
// that reads them resets them first.
QVector<QRect> updatedRects;
int finishedUpdates = 0;
void rectUpdated(rfbClient*, int x, int y, int w, int h) { updatedRects.append(QRect(x, y, w, h)); }
void updateFinished(rfbClient*) { ++finishedUpdates; }
} // namespace

void TestServerMessages::updateRequestAndCallbacks()
{
    updatedRects.clear();
    finishedUpdates = 0;
    const QByteArray input = Bytes()
                                 .update(3)
                                 .rect(1, 1, 1, 1, rfbEncodingRaw).pixel(0x123456)
                                 .rect(7, 0, 0, 0, rfbEncodingKeyboardLedState)
                                 .rect(0, 0, 0, 0, rfbEncodingLastRect)
                                 .update(0);
    FixtureClient f(20, 20, input);
    f.client->onRectUpdated = rectUpdated;
    f.client->onUpdateFinished = updateFinished;
    // The area to ask for after each update; it comes back as the 0, 0, 20, 20 in the expected
    // request.
    f.client->updateRect = {0, 0, 20, 20};
    QVERIFY(HandleRFBServerMessage(f.client.get()));
    QVERIFY(HandleRFBServerMessage(f.client.get()));
    QCOMPARE(updatedRects, QVector<QRect>{QRect(1, 1, 1, 1)}); // pseudo-encodings are not drawn
    // One for the update cut short by the last-rect marker and one for the update with no
    // rectangles, which counts as finished too.
    QCOMPARE(finishedUpdates, 2);
    // This pseudo-encoding has no payload: the state travels in the x field of the rectangle
    // header, 7 here.
    QCOMPARE(f.client->keyboardLedState, 7);
    // Message type 3, then 1 for incremental, then x, y, width and height. Each of the two updates
    // must be followed by exactly one.
    const QByteArray request = Bytes().u8(3).u8(1).u16(0).u16(0).u16(20).u16(20);
    QCOMPARE(f.written(), request + request);

    // Without the request type in the server's set nothing is sent.
    FixtureClient g(20, 20, Bytes().update(0));
    ClearClient2Server(g.client.get(), rfbFramebufferUpdateRequest);
    QVERIFY(HandleRFBServerMessage(g.client.get()));
    QVERIFY(g.written().isEmpty());

    QVERIFY(!HandleRFBServerMessage(nullptr));
}

void TestServerMessages::desktopSizeThenRaw()
{
    LogCatcher log;
    const QByteArray input =
        Bytes().update(2).rect(0, 0, 30, 25, rfbEncodingNewFBSize).raw(rawRect(0, 0, 30, 25, pattern));
    // The raw rectangle is 30x25 and would be refused on the initial 20x20 screen, so the call
    // succeeds only if the new size takes effect within the same update.
    FixtureClient f(20, 20, input);
    QVERIFY2(HandleRFBServerMessage(f.client.get()), qPrintable(log.all()));
    QCOMPARE(f.client->width, 30);
    QCOMPARE(f.client->height, 25);
    QCOMPARE(f.at(29, 24), shown(pattern(29, 24)));
    QVERIFY(log.contains("Got new framebuffer size: 30x25"));
    // A full, non-incremental request for the new screen, then the incremental one.
    QCOMPARE(f.written(), QByteArray(Bytes().u8(3).u8(0).u16(0).u16(0).u16(30).u16(25)
                                         .u8(3).u8(1).u16(0).u16(0).u16(30).u16(25)));
}

namespace {

QVector<QSize> allocatedSizes;
// Notes the size and leaves the work to the default allocator. The new width and height must be in
// the client before this is called, since they are read from there.
bool countingAllocator(rfbClient* client)
{
    allocatedSizes.append(QSize(client->width, client->height));
    return rfbDefaultMallocFrameBuffer(client);
}

} // namespace

// A server may repeat the desktop size at will, 12 bytes per rectangle: the
// largest frame it may announce is neither reallocated nor cleared for each.
void TestServerMessages::repeatedDesktopSizes()
{
    const int W = 16384, H = 4096; // the largest frame: 2^26 pixels, 256 MiB
    Bytes flood;
    flood.update(12);
    for (int i = 0; i < 6; ++i)
        flood.rect(0, 0, W, H, rfbEncodingNewFBSize);
    // Two frames one row smaller, a tiny one, then the largest again three times: with the six
    // before, 12 rectangles but only four changes of size.
    flood.rect(0, 0, W, H - 1, rfbEncodingNewFBSize)
        .rect(0, 0, W, H - 1, rfbEncodingNewFBSize)
        .rect(0, 0, 8, 8, rfbEncodingNewFBSize)
        .rect(0, 0, W, H, rfbEncodingNewFBSize)
        .rect(0, 0, W, H, rfbEncodingNewFBSize)
        .rect(0, 0, W, H, rfbEncodingNewFBSize);
    // Four bytes of update header plus 12 rectangles of 12 bytes.
    QCOMPARE(flood.data().size(), 148);

    LogCatcher log;
    allocatedSizes.clear();
    FixtureClient f(16, 16);
    // Set after construction, so a buffer made for the fixture's own 16x16 screen does not appear
    // in the list.
    f.client->MallocFrameBuffer = countingAllocator;
    const qint64 residentBefore = residentBytes();
    f.feed(flood);
    QVERIFY2(HandleRFBServerMessage(f.client.get()), qPrintable(log.all()));
    // Judged by the work done, not by the clock: the allocator's calls and
    // resident memory (a cleared frame stays resident) show it.
    // The owner's allocator hears of each change of size, and only of those.
    QCOMPARE(allocatedSizes, (QVector<QSize>{{W, H}, {W, H - 1}, {8, 8}, {W, H}}));
    QCOMPARE(f.client->width, W);
    QCOMPARE(f.client->height, H);
    // Nothing cleared the frame: its pages were never touched.
    QVERIFY2(residentBytes() - residentBefore < 64 * 1024 * 1024,
             qPrintable(QString::number(residentBytes() - residentBefore)));
    // Every rectangle still asks for the whole new screen.
    QCOMPARE(f.written().count(QByteArray(Bytes().u8(3).u8(0).u16(0).u16(0).u16(W).u16(H))), 9);
    // The message is logged for each rectangle, including those that repeat the current size.
    QCOMPARE(log.all().count("Got new framebuffer size:"), 12);

    f.client->MallocFrameBuffer = rfbDefaultMallocFrameBuffer; // so the record frees the buffer

    // A smaller frame keeps the buffer, picture and all, until the full update redraws it.
    FixtureClient g(64, 64, Bytes().update(1).rect(0, 0, 40, 30, rfbEncodingNewFBSize));
    uint8_t* const buffer = g.client->frameBuffer;
    QVERIFY(HandleRFBServerMessage(g.client.get()));
    QCOMPARE(g.client->frameBuffer, buffer);
    // (39, 29) is the last pixel of the 40x30 screen; the canary there shows that the resize did
    // not clear the kept buffer.
    QCOMPARE(g.at(39, 29), canary);
}

void TestServerMessages::rawFullWidthBand_data()
{
    QTest::addColumn<int>("chunk");  // bytes per receive, 0: no limit
    QTest::addColumn<int>("cut");    // bytes missing from the end of the 288000 of pixels
    QTest::addColumn<int>("stored"); // pixels at least stored from the start
    // 300 x 240 is 72000 pixels, or 288000 bytes, and a full piece of 256 KiB holds 65536 pixels.
    QTest::newRow("whole") << 0 << 0 << 72000;
    QTest::newRow("reads that split pixels") << 1001 << 0 << 72000;
    // 284999 bytes arrive, 71249 pixels and three bytes. Only the completed first piece is
    // demanded here.
    QTest::newRow("cut inside a pixel of the second piece") << 0 << 3001 << 65536;
    // 257999 bytes arrive, less than one piece: 64499 pixels and three bytes. With split reads
    // each whole pixel that came must be stored. 999 is no multiple of four, so receives end
    // inside pixels.
    QTest::newRow("cut inside a pixel of the first piece, split reads") << 999 << 30001 << 64499;
}

// A full-width rectangle is read straight into the framebuffer in pieces of
// 256 KiB; this one spans two pieces. A cut leaves a prefix of the pixels
// stored (at least the pieces before it) and the rest untouched, but for at
// most one pixel that arrived in part.
void TestServerMessages::rawFullWidthBand()
{
    QFETCH(int, chunk);
    QFETCH(int, cut);
    QFETCH(int, stored);
    // The band leaves rows 0 to 2 above and 243 to 249 below, where the canary must survive.
    const int fw = 300, fh = 250, y0 = 3, h = 240;
    QByteArray input = Bytes().update(1).raw(rawRect(0, y0, fw, h, pattern));
    input.chop(cut);
    LogCatcher log;
    FixtureClient f(fw, fh, input);
    f.io->setChunk(size_t(chunk));
    // The band starts out in a colour that an exchange of red and blue would change.
    const uint32_t before = 0xFF123456u;
    auto* band = reinterpret_cast<uint32_t*>(f.client->frameBuffer) + y0 * fw;
    // Replaces the canary inside the band with a known colour, so the loop at the end can tell
    // untouched pixels from ones that were written or had their channels swapped.
    std::fill(band, band + fw * h, before);
    QCOMPARE(HandleRFBServerMessage(f.client.get()), cut == 0);
    QCOMPARE(f.changedOutside(0, y0, fw, h), 0);
    int right = 0;
    // Counts the correct pixels from the start of the band. The index i maps to column i % fw and
    // row i / fw, and pattern() takes the row without y0.
    while (right < fw * h && f.at(right % fw, y0 + right / fw) == shown(pattern(right % fw, right / fw)))
        ++right;
    QVERIFY2(right >= stored, qPrintable(QString::number(right)));
    // Starts one past the first mismatch, because that pixel may have arrived in part. When
    // nothing is cut, right is 72000 and the loop has no work.
    for (int i = right + 1; i < fw * h; ++i)
        QCOMPARE(f.at(i % fw, y0 + i / fw), before);
}

namespace {
struct CursorSeen {
    int xhot = -1, yhot = -1, w = 0, h = 0, bpp = 0;
} cursorSeen;
void gotCursor(rfbClient*, int xhot, int yhot, int w, int h, int bpp) { cursorSeen = {xhot, yhot, w, h, bpp}; }
} // namespace

void TestServerMessages::cursorShapes()
{
    // XCursor 10x2: foreground red, background blue; bitmap rows 0xFF 0xC0 / 0x00 0x40; mask all set but one.
    const QByteArray xcursor = Bytes()
                                   .update(1)
                                   .rect(3, 1, 10, 2, rfbEncodingXCursor)
                                   .u8(255).u8(0).u8(0).u8(0).u8(0).u8(255)
                                   .u8(0xFF).u8(0xC0).u8(0x00).u8(0x40)
                                   .u8(0xFF).u8(0xC0).u8(0xFF).u8(0x80);
    FixtureClient f(20, 20, xcursor);
    f.client->GotCursorShape = gotCursor;
    QVERIFY(HandleRFBServerMessage(f.client.get()));
    QCOMPARE(cursorSeen.w, 10);
    // A cursor rectangle has no place on screen: its x and y fields carry the hot spot, and its
    // width and height the size of the shape.
    QCOMPARE(cursorSeen.xhot, 3);
    QCOMPARE(cursorSeen.bpp, 4);
    // The pixels are kept as bytes, so memcpy assembles the 32-bit value without relying on
    // alignment.
    const auto pixel = [&](int i) {
        uint32_t v;
        memcpy(&v, f.client->cursorPixels.data() + i * 4, 4);
        return v;
    };
    QCOMPARE(pixel(0), 0x0000FFu);   // red at shift 0
    QCOMPARE(pixel(10), 0xFF0000u);  // blue at shift 16
    // Rows are padded to whole bytes, highest bit first, so ten pixels take two bytes. In 0x00
    // 0x40 the one set bit is column 9: index 10 + 9 = 19 is foreground, the rest of that row
    // background.
    QCOMPARE(pixel(19), 0x0000FFu);
    QCOMPARE(int(f.client->cursorMask[9]), 1);
    // The last mask row, 0xFF 0x80, covers columns 0 to 8 and leaves column 9, index 19,
    // transparent.
    QCOMPARE(int(f.client->cursorMask[19]), 0);
    QCOMPARE(int(f.client->cursorMask[10]), 1);
    QCOMPARE(f.changedOutside(0, 0, 0, 0), 0); // a cursor never draws into the framebuffer

    // RichCursor with the hot spot outside the shape: clamped into it.
    Bytes rich;
    rich.update(1).rect(40, 40, 2, 2, rfbEncodingRichCursor);
    for (int i = 0; i < 4; ++i)
        rich.pixel(0x010101u * uint32_t(i));
    // One mask byte for each two-pixel row: 0x80 gives 1, 0 and 0x40 gives 0, 1.
    rich.u8(0x80).u8(0x40);
    FixtureClient g(20, 20, rich);
    g.client->GotCursorShape = gotCursor;
    QVERIFY(HandleRFBServerMessage(g.client.get()));
    // The largest position inside a 2x2 shape is 1, so 40 becomes 1 on both axes.
    QCOMPARE(cursorSeen.xhot, 1);
    QCOMPARE(cursorSeen.yhot, 1);
    QCOMPARE(g.client->cursorMask, (std::vector<uint8_t>{1, 0, 0, 1}));

    // Width 0 reads nothing; a truncated shape clears the pixels.
    FixtureClient h(20, 20, Bytes().update(2).rect(0, 0, 0, 5, rfbEncodingRichCursor).rect(0, 0, 4, 4, rfbEncodingRichCursor).zeros(10));
    // The failure belongs to the second shape: 4x4 needs 64 bytes of pixels alone and 10 are left.
    QVERIFY(!HandleRFBServerMessage(h.client.get()));
    QVERIFY(h.client->cursorPixels.empty());
}

namespace {
QByteArray chatText;
int chatValue = 0;
// A null text marks a chat signal without a string. Keeping it as a null QByteArray lets the test
// tell it from an empty text.
void textChat(rfbClient*, int value, const char* text)
{
    chatValue = value;
    chatText = text ? QByteArray(text) : QByteArray();
}
QByteArray cutText;
// The length is passed separately, so the copy does not depend on a terminating zero.
void serverCut(rfbClient*, const char* text, int len) { cutText = QByteArray(text, len); }
int bells = 0;
void bell(rfbClient*) { ++bells; }
} // namespace

void TestServerMessages::otherMessages()
{
    LogCatcher log;
    const QByteArray input = Bytes()
                                 .u8(11).zeros(3).u32(0xFFFFFFFE)        // chat close, no callback
                                 .u8(11).zeros(3).u32(5).text("he\x1b[y")  // chat text, no callback
                                 .u8(1).u8(0).u16(0).u16(2).zeros(12)    // colour map, ignored
                                 .u8(2)                                  // bell
                                 .u8(3).zeros(3).u32(3).text("cut")      // cut text, no callback
                                 .u8(250).u8(0).u8(1).u8(2)              // xvp
                                 .update(4)
                                 .rect(0, 0, 0, 0, rfbEncodingSupportedMessages).raw(QByteArray(64, '\x01'))
                                 .rect(0, 0, 5, 2, rfbEncodingSupportedEncodings).zeros(5)
                                 .rect(0, 0, 6, 0, rfbEncodingServerIdentity).text("x\nid\x07!")
                                 .rect(3, 4, 0, 0, rfbEncodingPointerPos);
    FixtureClient f(20, 20, input);
    // One call handles one message, and the input holds seven: two chats, colour map, bell, cut
    // text, xvp, and an update with four rectangles.
    for (int i = 0; i < 7; ++i)
        QVERIFY2(HandleRFBServerMessage(f.client.get()), qPrintable(log.all()));
    QCOMPARE(f.io->remaining(), size_t(0));
    QVERIFY(log.contains("Received TextChat Close"));
    QVERIFY(log.contains("Received TextChat \"he\\x1B[y\""));     // control bytes escaped
    QVERIFY(log.contains("Connected to Server \"x\\x0Aid\\x07!\""));
    QVERIFY(log.contains("00: 0001 0001 0001 0001 - 0001 0001 0001 0001"));
    // The 64 bytes of 0x01 set the lowest bit of each byte in both sets. Type 8 is bit 0 of byte 1
    // and so supported; type 1 is bit 1 of byte 0 and so not.
    QVERIFY(SupportsServer2Client(f.client.get(), 8)); // replaced by the server's own sets
    QVERIFY(!SupportsClient2Server(f.client.get(), 1));

    // With callbacks installed.
    const QByteArray second = Bytes()
                                  .u8(11).zeros(3).u32(0xFFFFFFFF)
                                  .u8(11).zeros(3).u32(2).text("hi")
                                  .u8(3).zeros(3).u32(4).text("clip")
                                  .u8(2);
    FixtureClient g(20, 20, second);
    g.client->onTextChat = textChat;
    g.client->onServerCutText = serverCut;
    g.client->onBell = bell;
    bells = 0;
    QVERIFY(HandleRFBServerMessage(g.client.get()));
    // The signal values do not fit a signed int as they stand; 0xFFFFFFFF reaches the callback as
    // -1.
    QCOMPARE(chatValue, int(0xFFFFFFFF));
    QVERIFY(chatText.isNull());
    QVERIFY(HandleRFBServerMessage(g.client.get()));
    QCOMPARE(chatText, QByteArray("hi"));
    QVERIFY(HandleRFBServerMessage(g.client.get()));
    QCOMPARE(cutText, QByteArray("clip"));
    QVERIFY(HandleRFBServerMessage(g.client.get()));
    QCOMPARE(bells, 1);
}

// Two messages in one read: the second is reported waiting without new data.
void TestServerMessages::bufferedMessagesAreSeen()
{
    FixtureClient f(20, 20, Bytes().u8(2).u8(2));
    QVERIFY(HandleRFBServerMessage(f.client.get()));
    // The first call has taken both bytes from the source, so the second message now exists only
    // in the client's own buffer.
    QCOMPARE(f.io->remaining(), size_t(0));
    // Nothing is left to arrive, so a wait that looked only at the source would miss the message.
    QCOMPARE(WaitForMessage(f.client.get(), 500), 1);
    QVERIFY(HandleRFBServerMessage(f.client.get()));
}

void TestServerMessages::trueColoursWhateverTheServerFormat_data()
{
    QTest::addColumn<int>("serverRedShift");
    QTest::addColumn<int>("tightSeen");
    QTest::newRow("server red shift 16") << 16 << 0;
    QTest::newRow("server red shift 0") << 0 << 0;
    QTest::newRow("server red shift 0 after Tight") << 0 << 7;
    QTest::newRow("server red shift 11") << 11 << 0;
}

// The client asks for red in the low byte; the framebuffer is B,G,R,X. Every
// path must show the same true colours, whatever the server's own format.
void TestServerMessages::trueColoursWhateverTheServerFormat()
{
    QFETCH(int, serverRedShift);
    QFETCH(int, tightSeen);
    // The pixels are written as single bytes, not with pixel(), to fix their order on the wire:
    // red 0x10, green 0x20, blue 0x30, and a fourth byte 0x40 that must not reach the screen.
    const QByteArray input = Bytes()
                                 .update(3)
                                 .rect(0, 0, 1, 1, rfbEncodingRaw).u8(0x10).u8(0x20).u8(0x30).u8(0x40)
                                 .rect(1, 0, 1, 1, rfbEncodingRRE).u32(0).u8(0x10).u8(0x20).u8(0x30).u8(0x40)
                                 .rect(2, 0, 16, 1, rfbEncodingHextile).u8(2).u8(0x10).u8(0x20).u8(0x30).u8(0x40);
    FixtureClient f(20, 20, input);
    // Changes what the server claims as its format while the bytes sent stay the same, so the
    // expected colour is the same in each row.
    f.client->si.format.redShift = uint8_t(serverRedShift);
    f.client->tightEncodingSeen = uint8_t(tightSeen);
    QVERIFY(HandleRFBServerMessage(f.client.get()));
    // The three rectangles lie side by side: raw at 0, RRE at 1 and hextile from 2 to 17, so one
    // loop compares all three decoders.
    for (int x = 0; x < 18; ++x)
        QCOMPARE(f.at(x, 0), shown(0x102030)); // bytes 30 20 10 FF
}

// Runs the class without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestServerMessages)
void TestServerMessages::fillRuns_data()
{
    // Where the run starts, in pixels past a 64-byte boundary: short runs
    // take the vector loop, long ones the string store, each with its head
    // and tail at every alignment.
    QTest::addColumn<int>("offset");
    // A pixel is four bytes, so these starts lie 0 to 60 bytes past the boundary.
    for (int offset : {0, 1, 2, 3, 5, 7, 15})
        QTest::newRow(qPrintable(QString("start +%1 px").arg(offset))) << offset;
}

void TestServerMessages::fillRuns()
{
    QFETCH(int, offset);
    constexpr uint32_t guard = 0xDEADBEEF;
    constexpr uint32_t value = 0x00A1B2C3;
    // The 16 pixels in front are 64 bytes, so buffer + 16 is itself on a boundary. The furthest
    // run ends at 16 + 15 + 300 = 331 of 352, which leaves at least 21 guard pixels behind it.
    alignas(64) static uint32_t buffer[16 + 320 + 16];
    // Starts at 0, where not one pixel may be written, and tries each length so that no remainder
    // after the wide stores is skipped.
    for (size_t n = 0; n <= 300; ++n) {
        std::fill(std::begin(buffer), std::end(buffer), guard);
        uint32_t* dst = buffer + 16 + offset;
        rfbFillPixels32(dst, n, value);
        for (size_t i = 0; i < std::size(buffer); ++i) {
            const bool inside = buffer + i >= dst && buffer + i < dst + n;
            // The reported position counts from the start of the run: a negative one is a write
            // before it, and one equal to or above the length is a write past the end.
            if (buffer[i] != (inside ? value : guard))
                QFAIL(qPrintable(QString("length %1: pixel %2 is %3").arg(n).arg(long(buffer + i - dst)).arg(buffer[i], 0, 16)));
        }
    }
}

#include "tst_rfbservermessages.moc"
