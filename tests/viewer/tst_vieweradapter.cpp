// The viewing session against a scripted RFB server on loopback: statuses,
// frames, cursor, input, and above all that the GUI thread never waits for
// the socket and that a stop ends even a stalled session at once.

#include "fakerfbserver.h"

#include "core/appglobaldata.h"
#include "viewer/vieweradapter.h"
#include "viewer/viewerwidget.h"
#include "tests/rfb/rfbtestutil.h"
#include "tests/support/categorylog.h"
#include "tests/support/processmemory.h"
#include "tests/support/rfbencoders.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QPointer>
#include <QtTest>
#include <csignal>

Q_DECLARE_METATYPE(QList<int>)

namespace {

QRgb quadrantColour(int x, int y, int w, int h)
{
    if (y < h / 2)
        return x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0);
    return x < w / 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 255);
}

void useServer(int port)
{
    AppGlobalData::d()->setPort(port);
    AppGlobalData::d()->args = QStringList{"qvviewer", "-encodings", "raw"};
}

QList<int> statuses(const QSignalSpy &spy)
{
    QList<int> list;
    for (const QList<QVariant> &args : spy)
        list << int(args.at(0).value<ViewerStatus>());
    return list;
}

// Handshake, one full frame of quadrants, then whatever `then` does.
FakeRfbServer::Script frameThen(int w, int h, std::function<void(FakeRfbConnection &)> then = {})
{
    return [w, h, then](FakeRfbConnection &c) {
        if (!c.handshake(w, h) || !c.waitForUpdateRequest())
            return;
        c.send(c.rawUpdate(0, 0, w, h, [w, h](int x, int y) { return quadrantColour(x, y, w, h); }));
        if (then)
            then(c);
        else
            c.waitForClientGone(10000);
    };
}

void noopHandler(int) {}

// The session's worker thread (the adapter owns it).
QThread *workerOf(ViewerAdapter *adapter)
{
    return adapter ? adapter->findChild<QThread *>() : nullptr;
}

// Holds a worker on its way out (it has seen the stop and is finishing, but
// has not ended) until release(): whatever returns meanwhile did not wait
// for it.
class WorkerGate
{
public:
    explicit WorkerGate(QThread *worker)
    {
        QObject::connect(worker, &QThread::finished, worker, [open = m_open] {
            open->acquire();
            open->release();
        }, Qt::DirectConnection);
    }
    ~WorkerGate() { release(); }
    void release()
    {
        if (!m_released.exchange(true))
            m_open->release();
    }

private:
    std::shared_ptr<QSemaphore> m_open = std::make_shared<QSemaphore>(0);
    std::atomic<bool> m_released{false};
};

} // namespace

class TestViewerAdapter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void translateKey_data();
    void translateKey();
    void statusSequence_data();
    void statusSequence();
    void frameArrives();
    void successiveUpdates();
    void wholeScreenUpdatesCopyNothing();
    void copyRectSeesTheShownPicture();
    void manyAreasKeepTheLastUpdate_data();
    void manyAreasKeepTheLastUpdate();
    void desktopSizeWhilePainting();
    void alternatingDesktopSizesStayCheap();
    void cursorShapeAndPosition();
    void keysAndPointer();
    void inputWhileConnectingIsDropped();
    void stopEndsStalledSession_data();
    void stopEndsStalledSession();
    void interruptedWaitKeepsSession();
    void guiStaysResponsiveWhileServerStalls();
    void stopAllAtExit();
    void closingInAnyPhaseLeavesNothing_data();
    void closingInAnyPhaseLeavesNothing();
};

void TestViewerAdapter::initTestCase()
{
    qRegisterMetaType<ViewerStatus>("ViewerStatus");
    struct sigaction sa {};
    sa.sa_handler = noopHandler;
    sigaction(SIGUSR1, &sa, nullptr);
}

void TestViewerAdapter::translateKey_data()
{
    QTest::addColumn<uint>("qtKey");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<uint>("keysym");
    QTest::newRow("A") << uint(0x41) << false << uint(0x61);
    QTest::newRow("shift A") << uint(0x41) << true << uint(0x41);
    QTest::newRow("Z") << uint(0x5A) << false << uint(0x7A);
    QTest::newRow("space") << uint(0x20) << false << uint(0x20);
    QTest::newRow("comma") << uint(0x2C) << false << uint(0x2C);
    QTest::newRow("less-than") << uint(0x3C) << true << uint(0x3C);
    QTest::newRow("digit 7") << uint(0x37) << false << uint(0x37);
    QTest::newRow("tilde") << uint(0x7E) << false << uint(0x7E);
    QTest::newRow("section sign") << uint(0xA7) << false << uint(0xA7);
    QTest::newRow("Return") << uint(Qt::Key_Return) << false << uint(0xFF0D);
    QTest::newRow("Enter") << uint(Qt::Key_Enter) << false << uint(0xFF0D);
    QTest::newRow("Escape") << uint(Qt::Key_Escape) << false << uint(0xFF1B);
    QTest::newRow("Delete") << uint(Qt::Key_Delete) << false << uint(0xFFFF);
    QTest::newRow("F1") << uint(Qt::Key_F1) << false << uint(0xFFBE);
    QTest::newRow("F35") << uint(Qt::Key_F35) << false << uint(0xFFE0);
    QTest::newRow("Shift") << uint(Qt::Key_Shift) << false << uint(0xFFE2);
    QTest::newRow("Alt") << uint(Qt::Key_Alt) << false << uint(0xFFEA);
    QTest::newRow("Super_R") << uint(Qt::Key_Super_R) << false << uint(0xFFEC);
    QTest::newRow("Mode_switch") << uint(Qt::Key_Mode_switch) << false << uint(0xFF7E);
    QTest::newRow("unknown") << uint(Qt::Key_LaunchMail) << false << uint(rfbUnknownKeysym);
    QTest::newRow("CJK character") << uint(0x4E2D) << false << uint(rfbUnknownKeysym);
}

void TestViewerAdapter::translateKey()
{
    QFETCH(uint, qtKey);
    QFETCH(bool, shift);
    QFETCH(uint, keysym);
    QCOMPARE(translateRfbKey(qtKey, shift), keysym);
}

void TestViewerAdapter::statusSequence_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("expected");
    const QList<int> failed{ViewerConnecting, ViewerConnFailed};
    const QList<int> closed{ViewerConnecting, ViewerConnected, ViewerConnClosed};
    QTest::newRow("connection refused") << 0 << failed;
    QTest::newRow("server closes after the first frame") << 1 << closed;
    QTest::newRow("server closes in the middle of a rectangle") << 2 << closed;
    QTest::newRow("framebuffer of 0x0 in ServerInit") << 3 << failed;
    QTest::newRow("desktop size of 0x0") << 4 << closed;
    QTest::newRow("desktop size of 65535x65535") << 5 << closed;
    QTest::newRow("rectangle outside the framebuffer") << 6 << closed;
}

void TestViewerAdapter::statusSequence()
{
    QFETCH(int, mode);
    QFETCH(QList<int>, expected);
    std::unique_ptr<FakeRfbServer> server;
    if (mode != 0) {
        server = std::make_unique<FakeRfbServer>([mode](FakeRfbConnection &c) {
            if (mode == 3) {
                c.handshake(0, 0);
                c.waitForClientGone(5000);
                return;
            }
            if (!c.handshake(64, 48) || !c.waitForUpdateRequest())
                return;
            std::vector<uint8_t> v = c.rawUpdate(0, 0, 64, 48, [](int, int) { return qRgb(1, 2, 3); });
            if (mode == 2)
                v.resize(v.size() / 2);
            c.send(v);
            if (mode == 4 || mode == 5) {
                const int side = mode == 4 ? 0 : 65535;
                std::vector<uint8_t> r = FakeRfbConnection::updateHeader(1);
                FakeRfbConnection::rectHeader(r, 0, 0, side, side, -223);
                c.send(r);
            } else if (mode == 6) {
                std::vector<uint8_t> r = FakeRfbConnection::updateHeader(1);
                FakeRfbConnection::rectHeader(r, 60, 40, 10, 10, 0);
                c.send(r);
            }
            c.sleepMs(100);
            c.closeConnection();
        });
    }
    useServer(server ? server->port() : FakeRfbServer::closedPort());

    ViewerAdapter adapter;
    QCOMPARE(adapter.getStatus(), ViewerIdle);
    QSignalSpy status(&adapter, &ViewerAdapter::statusChanged);
    QSignalSpy end(&adapter, &ViewerAdapter::viewerEnd);
    adapter.run();
    QVERIFY(end.wait(10000));
    QCOMPARE(statuses(status), expected);
    QCOMPARE(adapter.getStatus(), ViewerStatus(expected.last()));
    QVERIFY(!adapter.isWorkerRunning());
    QTest::qWait(50);
    QCOMPARE(end.count(), 1);
    // No reconnection: one connection only.
    if (server)
        QCOMPARE(server->connectionCount(), size_t(1));
}

void TestViewerAdapter::frameArrives()
{
    FakeRfbServer server(frameThen(64, 48));
    useServer(server.port());
    ViewerAdapter adapter;
    QSignalSpy screen(&adapter, &ViewerAdapter::changedScreenRect);
    QSignalSpy updated(&adapter, &ViewerAdapter::updatedRect);
    QSignalSpy init(&adapter, &ViewerAdapter::initFinished);
    // Before any framebuffer: a white 640 x 480 picture.
    const QImage blank = adapter.getViewerContent();
    QCOMPARE(blank.size(), QSize(640, 480));
    QCOMPARE(blank.format(), QImage::Format_RGB32);
    QCOMPARE(blank.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(blank.pixel(639, 479), qRgb(255, 255, 255));
    adapter.run();
    QVERIFY(updated.wait(5000));
    QCOMPARE(init.count(), 1);
    QCOMPARE(screen.count(), 1);
    QCOMPARE(screen.at(0).at(0).toRect(), QRect(0, 0, 64, 48));
    QCOMPARE(updated.at(0).at(0).toRect(), QRect(0, 0, 64, 48));
    const QImage frame = adapter.getViewerContent();
    QCOMPARE(frame.size(), QSize(64, 48));
    QCOMPARE(frame.pixel(5, 5), qRgb(255, 0, 0));
    QCOMPARE(frame.pixel(40, 5), qRgb(0, 255, 0));
    QCOMPARE(frame.pixel(5, 40), qRgb(0, 0, 255));
    QCOMPARE(frame.pixel(40, 40), qRgb(255, 255, 255));
    QCOMPARE(adapter.getStatus(), ViewerConnected);
    QVERIFY(adapter.getRemoteScreenRect().isNull());
}

void TestViewerAdapter::successiveUpdates()
{
    // Three small updates after the whole frame, sent once the test holds
    // the first picture as a paint would.
    std::atomic<bool> go{false};
    const QRect areas[3] = {QRect(0, 0, 10, 10), QRect(20, 20, 10, 10), QRect(0, 0, 5, 5)};
    const QRgb colours[3] = {qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(200, 200, 200)};
    const QRect far[2] = {QRect(1, 40, 4, 4), QRect(58, 2, 4, 4)};
    FakeRfbServer server(frameThen(64, 48, [&](FakeRfbConnection &c) {
        for (int i = 0; i < 500 && !go; ++i)
            c.sleepMs(10);
        for (int i = 0; i < 3; ++i) {
            const QRect r = areas[i];
            const QRgb colour = colours[i];
            c.send(c.rawUpdate(r.x(), r.y(), r.width(), r.height(), [colour](int, int) { return colour; }));
        }
        // Two small areas in opposite corners, in one update.
        std::vector<uint8_t> both = FakeRfbConnection::updateHeader(2);
        for (const QRect &r : far) {
            const std::vector<uint8_t> one = c.rawUpdate(r.x(), r.y(), r.width(), r.height(),
                                                         [](int, int) { return qRgb(10, 20, 30); });
            both.insert(both.end(), one.begin() + 4, one.end()); // without its own update header
        }
        c.send(both);
        c.waitForClientGone(10000);
    }));
    useServer(server.port());
    ViewerAdapter adapter;
    QSignalSpy updated(&adapter, &ViewerAdapter::updatedRect);
    adapter.run();
    QVERIFY(updated.wait(5000));
    const QImage held = adapter.getViewerContent();
    const QImage heldCopy = held.copy();
    go = true;
    QVERIFY(QTest::qWaitFor([&] { return updated.count() == 6; }, 5000));

    // Each update announces its own areas, not everything changed so far,
    // nor everything between two areas far apart.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(updated.at(i + 1).at(0).toRect(), areas[i]);
    QCOMPARE(QRegion(updated.at(4).at(0).toRect()) + updated.at(5).at(0).toRect(), QRegion(far[0]) + far[1]);
    QCOMPARE(adapter.getViewerContent().pixel(60, 3), qRgb(10, 20, 30));
    // The front picture holds every update, whichever buffer took which.
    const QImage frame = adapter.getViewerContent();
    QCOMPARE(frame.pixel(2, 2), colours[2]);
    QCOMPARE(frame.pixel(7, 7), colours[0]);
    QCOMPARE(frame.pixel(25, 25), colours[1]);
    QCOMPARE(frame.pixel(40, 40), qRgb(255, 255, 255));
    QCOMPARE(frame.pixel(40, 5), qRgb(0, 255, 0));
    // A picture being painted is never written to.
    QVERIFY(held == heldCopy);
}

void TestViewerAdapter::wholeScreenUpdatesCopyNothing()
{
    // Content that changes the whole screen every frame, then one small area.
    const int w = 64, h = 48;
    const QRgb colours[4] = {qRgb(10, 0, 0), qRgb(0, 20, 0), qRgb(0, 0, 30), qRgb(40, 40, 40)};
    const QRect small(8, 8, 4, 4);
    FakeRfbServer server(frameThen(w, h, [&](FakeRfbConnection &c) {
        for (const QRgb colour : colours)
            c.send(c.rawUpdate(0, 0, w, h, [colour](int, int) { return colour; }));
        c.send(c.rawUpdate(small.x(), small.y(), small.width(), small.height(),
                           [](int, int) { return qRgb(200, 100, 50); }));
        c.send(c.rawUpdate(0, 0, 1, 1, [](int, int) { return qRgb(1, 1, 1); }));
        c.waitForClientGone(10000);
    }));
    useServer(server.port());
    ViewerAdapter adapter;
    QSignalSpy updated(&adapter, &ViewerAdapter::updatedRect);
    adapter.run();
    QVERIFY(QTest::qWaitFor([&] { return updated.count() == 7; }, 5000));
    // Each whole picture drew over everything the one before had changed:
    // nothing needed copying. The small update brought over the rest of the
    // screen, the last one the small area: one picture's worth in all.
    QCOMPARE(adapter.catchUpBytes(), qint64(w * h * 4));
    const QImage frame = adapter.getViewerContent();
    QCOMPARE(frame.pixel(0, 0), qRgb(1, 1, 1));
    QCOMPARE(frame.pixel(9, 9), qRgb(200, 100, 50));
    QCOMPARE(frame.pixel(30, 30), colours[3]);
}

void TestViewerAdapter::copyRectSeesTheShownPicture()
{
    // An area drawn by one update is the source of a CopyRect in the next:
    // the copy must take the new pixels, not the older picture beneath.
    const QRect source(0, 0, 8, 8);
    const QPoint target(40, 30);
    FakeRfbServer server(frameThen(64, 48, [&](FakeRfbConnection &c) {
        c.send(c.rawUpdate(source.x(), source.y(), source.width(), source.height(),
                           [](int, int) { return qRgb(1, 2, 3); }));
        std::vector<uint8_t> copy = FakeRfbConnection::updateHeader(1);
        FakeRfbConnection::rectHeader(copy, target.x(), target.y(), source.width(), source.height(), 1);
        FakeRfbConnection::put16(copy, uint32_t(source.x()));
        FakeRfbConnection::put16(copy, uint32_t(source.y()));
        c.send(copy);
        c.waitForClientGone(10000);
    }));
    useServer(server.port());
    AppGlobalData::d()->args = QStringList{"qvviewer", "-encodings", "copyrect raw"};
    ViewerAdapter adapter;
    QSignalSpy updated(&adapter, &ViewerAdapter::updatedRect);
    adapter.run();
    QVERIFY(QTest::qWaitFor([&] { return updated.count() == 3; }, 5000));
    QCOMPARE(updated.at(2).at(0).toRect(), QRect(target, source.size()));
    const QImage frame = adapter.getViewerContent();
    QCOMPARE(frame.pixel(target + QPoint(4, 4)), qRgb(1, 2, 3));
    QCOMPARE(frame.pixel(2, 2), qRgb(1, 2, 3));
    QCOMPARE(frame.pixel(20, 5), qRgb(255, 0, 0)); // the first picture around them
}

void TestViewerAdapter::manyAreasKeepTheLastUpdate_data()
{
    // How the dots reach the client, and what lands in the stripe just as
    // the update grows past the areas tracked one by one.
    QTest::addColumn<QString>("carrier");
    QTest::newRow("raw dots, a raw dot in the stripe") << "raw";
    QTest::newRow("raw dots, a CopyRect into the stripe") << "copyrect";
    QTest::newRow("UltraZip sub-rectangles") << "ultrazip";
    QTest::newRow("raw dots, the same desktop size on the way") << "desktopsize";
}

void TestViewerAdapter::manyAreasKeepTheLastUpdate()
{
    // An update of more separate pixels than are tracked one by one, whose
    // bounding box spans a stripe that only the update before it drew (its
    // first pixel is in the far corner). The dot that makes the areas too
    // many lands inside that stripe: it must show, not the older picture.
    QFETCH(QString, carrier);
    const QRect stripe(0, 40, 64, 4);
    const int pixels = 300;
    const int tooMany = 257; // the 258th area
    const QPoint inStripe(10, 41);
    const QPoint copied(4, 2); // a dot drawn earlier in the same update
    const auto dotAt = [&](int i) {
        if (i == 0)
            return QPoint(63, 47);
        return i == tooMany ? inStripe : QPoint(2 * ((i - 1) % 32), 2 * ((i - 1) / 32));
    };
    FakeRfbServer server(frameThen(64, 48, [&](FakeRfbConnection &c) {
        c.send(c.rawUpdate(stripe.x(), stripe.y(), stripe.width(), stripe.height(),
                           [](int, int) { return qRgb(7, 7, 7); }));
        if (carrier == "ultrazip") {
            // One rectangle whose packed list holds every dot.
            std::vector<uint8_t> list;
            for (int i = 0; i <= pixels; ++i) {
                FakeRfbConnection::rectHeader(list, dotAt(i).x(), dotAt(i).y(), 1, 1, 0);
                c.pixel(list, qRgb(9, 9, 9));
            }
            const rfbencoders::Bytes packed = rfbencoders::compressLzo(list.data(), list.size());
            std::vector<uint8_t> update = FakeRfbConnection::updateHeader(1);
            // x: the count; y and w: the unpacked size (y + w * 65535).
            FakeRfbConnection::rectHeader(update, pixels + 1, int(list.size()), 0, 0, int32_t(0xFFFF0009));
            FakeRfbConnection::put32(update, uint32_t(packed.size()));
            update.insert(update.end(), packed.begin(), packed.end());
            c.send(update);
        } else {
            const bool resize = carrier == "desktopsize";
            std::vector<uint8_t> dots = FakeRfbConnection::updateHeader(pixels + 1 + (resize ? 1 : 0));
            for (int i = 0; i <= pixels; ++i) {
                if (resize && i == tooMany)
                    FakeRfbConnection::rectHeader(dots, 0, 0, 64, 48, -223);
                const QPoint at = dotAt(i);
                if (carrier == "copyrect" && i == tooMany) {
                    FakeRfbConnection::rectHeader(dots, at.x(), at.y(), 1, 1, 1);
                    FakeRfbConnection::put16(dots, uint32_t(copied.x()));
                    FakeRfbConnection::put16(dots, uint32_t(copied.y()));
                    continue;
                }
                FakeRfbConnection::rectHeader(dots, at.x(), at.y(), 1, 1, 0);
                c.pixel(dots, qRgb(9, 9, 9));
            }
            c.send(dots);
        }
        c.waitForClientGone(10000);
    }));
    useServer(server.port());
    ViewerAdapter adapter;
    adapter.run();
    QVERIFY(QTest::qWaitFor([&] { return adapter.getViewerContent().pixel(63, 47) == qRgb(9, 9, 9); }, 5000));
    const QImage frame = adapter.getViewerContent();
    QCOMPARE(frame.size(), QSize(64, 48));
    QCOMPARE(frame.pixel(inStripe), qRgb(9, 9, 9));
    QCOMPARE(frame.pixel(10, 42), qRgb(7, 7, 7));
    QCOMPARE(frame.pixel(copied), qRgb(9, 9, 9));
    QCOMPARE(frame.pixel(5, 2), qRgb(255, 0, 0));
    QCOMPARE(frame.pixel(63, 47), qRgb(9, 9, 9));
    QCOMPARE(frame.pixel(40, 20), qRgb(0, 255, 0));
}

void TestViewerAdapter::desktopSizeWhilePainting()
{
    FakeRfbServer server(frameThen(64, 48, [](FakeRfbConnection &c) {
        for (int i = 0; i < 20; ++i) {
            const int w = 50 + i * 5, h = 40 + i * 3;
            std::vector<uint8_t> r = FakeRfbConnection::updateHeader(1);
            FakeRfbConnection::rectHeader(r, 0, 0, w, h, -223);
            c.send(r);
            c.send(c.rawUpdate(0, 0, w, h, [i](int, int) { return qRgb(i * 10, 0, 255 - i * 10); }));
        }
        c.waitForClientGone(10000);
    }));
    useServer(server.port());
    ViewerAdapter adapter;
    QSignalSpy screen(&adapter, &ViewerAdapter::changedScreenRect);
    adapter.run();
    // Read the frame as a painter would while the worker swaps it underneath.
    QElapsedTimer t;
    t.start();
    QImage frame;
    while (t.elapsed() < 5000) {
        frame = adapter.getViewerContent();
        if (frame.size() == QSize(145, 97) && frame.pixel(10, 10) == qRgb(190, 0, 65))
            break;
        QCoreApplication::processEvents();
    }
    QCOMPARE(frame.size(), QSize(145, 97));
    QCOMPARE(frame.pixel(144, 96), qRgb(190, 0, 65));
    QTRY_COMPARE(screen.count(), 21);
    QCOMPARE(screen.last().at(0).toRect(), QRect(0, 0, 145, 97));
}

// A server may announce one large desktop size after another, 12 bytes each:
// the frames it makes us set up are neither cleared nor copied.
void TestViewerAdapter::alternatingDesktopSizesStayCheap()
{
    const int side = 8192; // 2^26 pixels, the largest frame a server may ask for
    const int sizes = 12;
    FakeRfbServer server(frameThen(64, 48, [&](FakeRfbConnection &c) {
        std::vector<uint8_t> r = FakeRfbConnection::updateHeader(sizes);
        for (int i = 0; i < sizes; ++i)
            FakeRfbConnection::rectHeader(r, 0, 0, side, side - i % 2, -223);
        c.send(r);
        c.waitForClientGone(10000);
    }));
    useServer(server.port());
    const qint64 residentBefore = residentBytes();
    ViewerAdapter adapter;
    QSignalSpy screen(&adapter, &ViewerAdapter::changedScreenRect);
    adapter.run();
    QTRY_COMPARE_WITH_TIMEOUT(screen.count(), 1 + sizes, 20000);
    // Judged by memory, not by the clock: a cleared or copied frame stays resident.
    QVERIFY2(residentBytes() - residentBefore < 128 * 1024 * 1024,
             qPrintable(QString::number(residentBytes() - residentBefore)));
    // What a paint shows before the server draws is black.
    const QImage frame = adapter.getViewerContent();
    QCOMPARE(frame.size(), QSize(side, side - 1));
    QCOMPARE(frame.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(frame.pixel(side - 1, side - 2), qRgb(0, 0, 0));
}

void TestViewerAdapter::cursorShapeAndPosition()
{
    std::atomic<bool> sendPosition{false};
    FakeRfbServer server(frameThen(64, 48, [&sendPosition](FakeRfbConnection &c) {
        // A 3x2 rich cursor: red, green, blue / white, black, grey; the
        // mask leaves the middle column transparent.
        std::vector<uint8_t> r = FakeRfbConnection::updateHeader(1);
        FakeRfbConnection::rectHeader(r, 1, 1, 3, 2, -239);
        for (QRgb p : {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255), qRgb(0, 0, 0),
                       qRgb(128, 128, 128)})
            c.pixel(r, p);
        r.push_back(0xA0);
        r.push_back(0xA0);
        c.send(r);
        while (!sendPosition && !c.clientGone())
            c.sleepMs(5);
        std::vector<uint8_t> pos = FakeRfbConnection::updateHeader(1);
        FakeRfbConnection::rectHeader(pos, 10, 20, 0, 0, -232);
        c.send(pos);
        c.waitForClientGone(10000);
    }));
    useServer(server.port());
    ViewerAdapter adapter;
    QSignalSpy shape(&adapter, &ViewerAdapter::changeCursorShape);
    QSignalSpy local(&adapter, &ViewerAdapter::showLocalCursor);
    adapter.run();
    QVERIFY(shape.wait(5000));
    const CursorInfo &info = adapter.getCursorInfo();
    QVERIFY(info.image);
    QCOMPARE(info.image->size(), QSize(3, 2));
    QCOMPARE(QPoint(info.hotX, info.hotY), QPoint(1, 1));
    QCOMPARE(info.image->pixel(0, 0), qRgba(255, 0, 0, 255));
    QCOMPARE(qAlpha(info.image->pixel(1, 0)), 0);
    QCOMPARE(info.image->pixel(2, 0), qRgba(0, 0, 255, 255));
    QCOMPARE(info.image->pixel(0, 1), qRgba(255, 255, 255, 255));
    QCOMPARE(info.image->pixel(2, 1), qRgba(128, 128, 128, 255));

    FakeRfbConnection *c = server.connection(0);
    QVERIFY(c);
    const auto hasCursorEncodings = [](const ClientMessage &m) {
        const std::vector<int32_t> list = m.encodings();
        return std::find(list.begin(), list.end(), -239) != list.end()
               && std::find(list.begin(), list.end(), -232) != list.end();
    };
    QVERIFY(hasCursorEncodings(c->messagesOfType(2).at(0)));

    // The first reported position hands the pointer to the local cursor...
    sendPosition = true;
    QVERIFY(local.wait(5000));
    QCOMPARE(local.at(0).at(0).toBool(), false);
    QTRY_COMPARE(c->messagesOfType(2).size(), size_t(2));
    QVERIFY(!hasCursorEncodings(c->messagesOfType(2).at(1)));
    QTRY_COMPARE(QPoint(info.x, info.y), QPoint(10, 20));

    // ...and a local move asks for the remote one again, once.
    adapter.useRemoteCursorRplLocal(true);
    adapter.useRemoteCursorRplLocal(true);
    QVERIFY(local.wait(5000));
    QCOMPARE(local.at(1).at(0).toBool(), true);
    QTRY_COMPARE(c->messagesOfType(2).size(), size_t(3));
    QVERIFY(hasCursorEncodings(c->messagesOfType(2).at(2)));
    QTest::qWait(100);
    QCOMPARE(c->messagesOfType(2).size(), size_t(3));
}

void TestViewerAdapter::keysAndPointer()
{
    FakeRfbServer server(frameThen(64, 48));
    useServer(server.port());
    ViewerAdapter adapter;
    QSignalSpy updated(&adapter, &ViewerAdapter::updatedRect);
    adapter.run();
    QVERIFY(updated.wait(5000));
    FakeRfbConnection *c = server.connection(0);

    // Shift+A pressed, Shift let go first: A's release must be the keysym its
    // press sent, or 'A' stays held on the sender.
    adapter.sendServerKeyEvent(Qt::Key_Shift, 1, true);
    adapter.sendServerKeyEvent(Qt::Key_A, 1, true);
    adapter.sendServerKeyEvent(Qt::Key_Shift, 0, false);
    adapter.sendServerKeyEvent(Qt::Key_A, 0, false);
    adapter.sendServerKeyEvent(Qt::Key_LaunchMail, 1, false); // no keysym: nothing sent
    adapter.sendServerKeyEvent(Qt::Key_Return, 1, false);
    adapter.sendServerKeyEvent(Qt::Key_Return, 0, false);
    QVERIFY(c->waitFor([](const std::vector<ClientMessage> &l) {
        return std::count_if(l.begin(), l.end(), [](const ClientMessage &m) { return m.type == 4; }) >= 6;
    }, 5000));
    QTest::qWait(50);
    const std::vector<ClientMessage> keys = c->messagesOfType(4);
    QCOMPARE(keys.size(), size_t(6));
    const std::pair<uint32_t, bool> expected[] = {{0xFFE2, true}, {0x41, true}, {0xFFE2, false},
                                                  {0x41, false}, {0xFF0D, true}, {0xFF0D, false}};
    for (size_t i = 0; i < 6; ++i) {
        QCOMPARE(keys[i].keysym(), expected[i].first);
        QCOMPARE(keys[i].keyDown(), expected[i].second);
    }

    // Pointer coordinates never wrap: they are clamped to the framebuffer.
    adapter.sendServerPointerEvent(-5, -7, 1);
    adapter.sendServerPointerEvent(70000, 70000, 0);
    adapter.sendServerPointerEvent(10, 11, 4);
    QVERIFY(c->waitFor([](const std::vector<ClientMessage> &l) {
        return std::count_if(l.begin(), l.end(), [](const ClientMessage &m) { return m.type == 5; }) >= 3;
    }, 5000));
    const std::vector<ClientMessage> pointer = c->messagesOfType(5);
    QCOMPARE(pointer.size(), size_t(3));
    QCOMPARE(QPoint(pointer[0].x(), pointer[0].y()), QPoint(0, 0));
    QCOMPARE(pointer[0].mask(), 1);
    QCOMPARE(QPoint(pointer[1].x(), pointer[1].y()), QPoint(63, 47));
    QCOMPARE(pointer[1].mask(), 0);
    QCOMPARE(QPoint(pointer[2].x(), pointer[2].y()), QPoint(10, 11));
    QCOMPARE(pointer[2].mask(), 4);
}

void TestViewerAdapter::inputWhileConnectingIsDropped()
{
    std::atomic<bool> go{false};
    FakeRfbServer server([&go](FakeRfbConnection &c) {
        while (!go)
            c.sleepMs(5);
        if (c.handshake(64, 48))
            c.waitForClientGone(10000);
    });
    useServer(server.port());
    ViewerAdapter adapter;
    QSignalSpy init(&adapter, &ViewerAdapter::initFinished);
    adapter.run();
    QTRY_COMPARE(adapter.getStatus(), ViewerConnecting);
    adapter.sendServerPointerEvent(5, 5, 1);
    adapter.sendServerKeyEvent(Qt::Key_A, 1, false);
    go = true;
    QVERIFY(init.wait(5000));
    FakeRfbConnection *c = server.connection(0);
    QVERIFY(c->waitForUpdateRequest());
    QTest::qWait(200);
    QVERIFY(c->messagesOfType(4).empty());
    QVERIFY(c->messagesOfType(5).empty());
}

void TestViewerAdapter::stopEndsStalledSession_data()
{
    QTest::addColumn<bool>("midMessage");
    QTest::newRow("stalled in the handshake") << false;
    QTest::newRow("stalled in the middle of a rectangle") << true;
}

void TestViewerAdapter::stopEndsStalledSession()
{
    QFETCH(bool, midMessage);
    std::atomic<bool> inStall{false};
    FakeRfbServer server([midMessage, &inStall](FakeRfbConnection &c) {
        // Part of a message, read by the client, which then waits for the rest.
        if (midMessage && c.handshake(256, 256) && c.waitForUpdateRequest()) {
            std::vector<uint8_t> v = c.rawUpdate(0, 0, 256, 256, [](int, int) { return qRgb(9, 9, 9); });
            v.resize(v.size() / 2);
            inStall = c.send(v) && c.waitForClientToReadAll(10000);
        } else if (!midMessage) {
            inStall = c.send("RFB 003", 7) && c.waitForClientToReadAll(10000);
        }
        c.waitForClientGone(20000);
    });
    useServer(server.port());
    QPointer<ViewerAdapter> adapter = new ViewerAdapter;
    QSignalSpy end(adapter.data(), &ViewerAdapter::viewerEnd);
    adapter->run();
    QTRY_VERIFY_WITH_TIMEOUT(inStall, 15000); // the worker is inside a read
    QCOMPARE(adapter->getStatus(), midMessage ? ViewerConnected : ViewerConnecting);
    QVERIFY(adapter->isWorkerRunning());

    // Judged by cause, not by the clock: the stop's abort ends the read, while
    // the server, silent for 20 s, neither closes nor sends.
    LogCatcher log;
    adapter->releaseWhenFinished();
    QVERIFY(end.wait(10000));
    QVERIFY2(log.contains("Connection aborted"), qPrintable(log.all()));
    QCOMPARE(adapter->getStatus(), midMessage ? ViewerConnClosed : ViewerConnFailed);
    // The released adapter deletes itself once its worker is done.
    QTRY_VERIFY(adapter.isNull());
    QCOMPARE(ViewerAdapter::liveCount(), 0);
}

void TestViewerAdapter::interruptedWaitKeepsSession()
{
    std::atomic<bool> second{false};
    FakeRfbServer server(frameThen(64, 48, [&second](FakeRfbConnection &c) {
        while (!second && !c.clientGone())
            c.sleepMs(5);
        c.send(c.rawUpdate(0, 0, 8, 8, [](int, int) { return qRgb(0, 0, 0); }));
        c.waitForClientGone(10000);
    }));
    useServer(server.port());
    ViewerAdapter adapter;
    QSignalSpy updated(&adapter, &ViewerAdapter::updatedRect);
    QSignalSpy end(&adapter, &ViewerAdapter::viewerEnd);
    adapter.run();
    QVERIFY(updated.wait(5000));
    // Signals land on whichever thread; the worker's waits see EINTR.
    for (int i = 0; i < 100; ++i) {
        kill(getpid(), SIGUSR1);
        QTest::qWait(2);
    }
    QCOMPARE(adapter.getStatus(), ViewerConnected);
    second = true;
    QVERIFY(updated.wait(5000));
    QCOMPARE(adapter.getViewerContent().pixel(1, 1), qRgb(0, 0, 0));
    QCOMPARE(end.count(), 0);
    QCOMPARE(server.connectionCount(), size_t(1));
}

// The server sends half of a 1 MB rectangle and holds back the rest until
// the test lets it go. While the worker is stalled in that read, the GUI
// thread repaints the viewer, takes the frame and moves the pointer: all of
// it must be done before the server sends more, and the frame must complete
// afterwards. Judged by order, not by the clock: a frame lock held across the
// read would keep the GUI thread waiting until the server gives up its stall.
void TestViewerAdapter::guiStaysResponsiveWhileServerStalls()
{
    const int side = 512;
    std::atomic<bool> inStall{false}, release{false}, resumed{false};
    FakeRfbServer server([&](FakeRfbConnection &c) {
        if (!c.handshake(side, side) || !c.waitForUpdateRequest())
            return;
        const std::vector<uint8_t> v =
            c.rawUpdate(0, 0, side, side, [side](int x, int y) { return quadrantColour(x, y, side, side); });
        const size_t half = v.size() / 2;
        c.send(v.data(), half);
        inStall = c.waitForClientToReadAll(10000);
        // Bounded, so that a GUI thread held up by the stall ends it and fails.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!release && !c.clientGone() && std::chrono::steady_clock::now() < giveUp)
            c.sleepMs(5);
        resumed = true;
        c.send(v.data() + half, v.size() - half);
        c.waitForClientGone(10000);
    });
    ViewerWidget widget;
    useServer(server.port());
    widget.operate = true;
    widget.resize(400, 300);
    widget.showShare(0);
    QTRY_VERIFY(widget.viewerAdapter() && widget.viewerAdapter()->getStatus() == ViewerConnected);
    ViewerAdapter *adapter = widget.viewerAdapter();
    QSignalSpy updated(adapter, &ViewerAdapter::updatedRect);
    QTRY_VERIFY_WITH_TIMEOUT(inStall, 15000); // the worker is inside the read

    for (int i = 1; i <= 20; ++i) {
        widget.repaint();
        QCOMPARE(adapter->getViewerContent().size(), QSize(side, side));
        QTest::mouseMove(&widget, QPoint(10 + i, 10 + i));
        adapter->sendServerPointerEvent(i, i, 0);
        QCoreApplication::processEvents();
    }
    const bool doneWithinStall = !resumed;
    const int updatesWithinStall = updated.count();
    release = true;
    QVERIFY2(doneWithinStall, "the GUI thread waited for the stalled read");
    QCOMPARE(updatesWithinStall, 0);

    QVERIFY(updated.wait(5000));
    const QImage frame = adapter->getViewerContent();
    QCOMPARE(frame.pixel(10, 10), qRgb(255, 0, 0));
    QCOMPARE(frame.pixel(side - 10, side - 10), qRgb(255, 255, 255));
    FakeRfbConnection *c = server.connection(0);
    QVERIFY(c->waitFor([](const std::vector<ClientMessage> &l) {
        return std::any_of(l.begin(), l.end(), [](const ClientMessage &m) { return m.type == 5; });
    }, 5000));
}

void TestViewerAdapter::stopAllAtExit()
{
    FakeRfbServer server([](FakeRfbConnection &c) { c.waitForClientGone(20000); });
    useServer(server.port());
    auto *a = new ViewerAdapter;
    auto *b = new ViewerAdapter;
    a->run();
    b->run();
    QTRY_COMPARE(server.connectionCount(), size_t(2));
    QThread *workerA = workerOf(a), *workerB = workerOf(b);
    QVERIFY(workerA && workerB);
    // Both workers end on the stop, within the bound and well before the
    // fake server would give up on them (which would end them too).
    ViewerAdapter::stopAll(10000);
    QVERIFY(workerA->isFinished());
    QVERIFY(workerB->isFinished());
    QVERIFY(!a->isWorkerRunning() || a->getStatus() == ViewerConnFailed);
    delete a;
    delete b;
    QCOMPARE(ViewerAdapter::liveCount(), 0);
}

void TestViewerAdapter::closingInAnyPhaseLeavesNothing_data()
{
    QTest::addColumn<int>("phase");
    QTest::newRow("while connecting") << 0;
    QTest::newRow("while connected") << 1;
    QTest::newRow("in the middle of a message") << 2;
    QTest::newRow("after the server closed") << 3;
}

void TestViewerAdapter::closingInAnyPhaseLeavesNothing()
{
    QFETCH(int, phase);
    FakeRfbServer server([phase](FakeRfbConnection &c) {
        if (phase == 0) {
            c.waitForClientGone(20000);
            return;
        }
        if (!c.handshake(128, 64) || !c.waitForUpdateRequest())
            return;
        std::vector<uint8_t> v = c.rawUpdate(0, 0, 128, 64, [](int, int) { return qRgb(0, 128, 0); });
        if (phase == 2)
            v.resize(v.size() / 3);
        c.send(v);
        if (phase == 3)
            c.closeConnection();
        else
            c.waitForClientGone(20000);
    });
    auto *widget = new ViewerWidget;
    useServer(server.port());
    QSignalSpy connClosing(widget, &ViewerWidget::conningClosing);
    QSignalSpy closed(widget, &ViewerWidget::closedSignal);
    widget->showShare(0);
    QPointer<ViewerAdapter> adapter = widget->viewerAdapter();
    if (phase == 0)
        QTRY_COMPARE(adapter->getStatus(), ViewerConnecting);
    else if (phase == 3)
        QTRY_COMPARE(closed.count(), 1); // the session's end closes the widget
    else
        QTRY_COMPARE(adapter->getStatus(), ViewerConnected);
    QTest::qWait(100);
    if (phase != 3) {
        // The worker cannot end while close() runs: a close that waited for
        // it would time out and say so (or never return).
        QThread *worker = workerOf(adapter);
        QVERIFY(worker);
        WorkerGate gate(worker);
        CategoryLog warnings("quorvel.viewer", QtWarningMsg);
        widget->close();
        QVERIFY2(warnings.lines.isEmpty(), qPrintable(warnings.lines.join('\n')));
        QVERIFY2(!adapter.isNull(), "close deleted the session, waiting for its worker");
        gate.release();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(connClosing.count(), phase == 0 ? 1 : 0);
    }
    QVERIFY(!widget->viewerAdapter());
    QTRY_VERIFY(adapter.isNull());
    QCOMPARE(ViewerAdapter::liveCount(), 0);
    // A second close finds no session and only reports the close.
    widget->close();
    QCOMPARE(closed.count(), 2);
    QCOMPARE(connClosing.count(), phase == 0 ? 1 : 0);
    delete widget;
}

QTEST_MAIN(TestViewerAdapter)
#include "tst_vieweradapter.moc"
