// The viewer against a real server: TigerVNC's X0tigervnc scraping this
// test's Xvfb display on loopback. The picture the viewer widget shows must
// be the X server's own, pixel for pixel for the lossless encodings.

#include "core/appglobaldata.h"
#include "rfb/rfbclient.h"
#include "viewer/viewerwidget.h"
#include "tests/support/vncpeers.h"

#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QtTest>
#include <atomic>
#include <cstring>

namespace {

// The flat bars, the gradient and the text give the encoders solid, slowly changing and
// sharp-edged areas. Format_RGB32 keeps alpha opaque, so pixels compare directly with qRgb()
// values.
QImage testPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 90));
    QPainter p(&image);
    const QColor bars[] = {Qt::red, Qt::green, Qt::blue, Qt::white, Qt::black, QColor(255, 128, 0)};
    // Bar i covers x from 40 + 60i to 89 + 60i, so the probes at x = 60, 120 and 180 land in the
    // red, green and blue bars, and (10, 10) on the background.
    for (int i = 0; i < 6; ++i)
        p.fillRect(40 + i * 60, 40, 50, 200, bars[i]);
    QLinearGradient gradient(420, 0, 820, 0);
    gradient.setColorAt(0, QColor(255, 0, 64));
    gradient.setColorAt(1, QColor(0, 64, 255));
    p.fillRect(420, 40, 400, 200, gradient);
    p.setPen(Qt::yellow);
    p.setFont(QFont("DejaVu Sans", 40));
    p.drawText(QRect(40, 300, 1000, 120), "Quorvel viewer");
    return image;
}

// Largest channel difference, and how many pixels differ by more than `tolerance`.
int differingPixels(const QImage &a, const QImage &b, int tolerance)
{
    // Neither size nor format is checked here. The loops run over the size of `a`, so `b` must be
    // at least as large, and both must hold 32 bits per pixel to be read as QRgb.
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The worst channel decides, not the sum: at tolerance 48, blue 90 against 139 counts
            // as one differing pixel, while 48 levels off in all three channels does not count.
            const int d = qMax(qAbs(qRed(p[x]) - qRed(q[x])),
                               qMax(qAbs(qGreen(p[x]) - qGreen(q[x])), qAbs(qBlue(p[x]) - qBlue(q[x]))));
            if (d > tolerance)
                ++count;
        }
    }
    return count;
}

constexpr int serverPort = 5971;

// Set when the client met a Tight rectangle it has no decoder for.
std::atomic<bool> tightUnavailable{false};

// The flag is only ever set, so it stays true for later rows. The line goes to stderr whether or
// not it matched.
void logSink(const char *line)
{
    if (strstr(line, "Unknown rect encoding 7"))
        tightUnavailable = true;
    fputs(line, stderr);
}

} // namespace

class TestViewerInterop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void picture_data();
    void picture();

private:
    vncpeers::PictureWindow *m_window = nullptr;
    QImage m_reference;
    QProcess m_server;
};

// The reference is grabbed before the server starts, and the red probe proves that the picture
// really was on the screen by then. Without it, every row could be compared with a blank screen.
void TestViewerInterop::initTestCase()
{
    m_window = vncpeers::showOverScreen(testPicture(QGuiApplication::primaryScreen()->size()));
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_reference = vncpeers::grabScreen(m_window->picture());
    QCOMPARE(m_reference.pixel(60, 100), qRgb(255, 0, 0));

    // Installed before any session exists, so an unknown-encoding message from the first one
    // cannot be missed.
    rfbSetClientLogSink(logSink);
    QVERIFY(vncpeers::startScreenServer(&m_server, serverPort, {"-SecurityTypes", "None"}));
}

void TestViewerInterop::cleanupTestCase()
{
    m_server.terminate();
    m_server.waitForFinished(3000);
    delete m_window;
}

void TestViewerInterop::picture_data()
{
    QTest::addColumn<QString>("encodings");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("raw") << "raw" << 0;
    QTest::newRow("hextile") << "hextile" << 0;
    QTest::newRow("the program's own list (tight, JPEG quality 6)") << QString() << 48;
}

void TestViewerInterop::picture()
{
    QFETCH(QString, encodings);
    QFETCH(int, tolerance);
    const QSize screenSize = m_reference.size();

    ViewerWidget widget;
    AppGlobalData::d()->setPort(serverPort);
    if (!encodings.isEmpty())
        AppGlobalData::d()->args = QStringList{"qvviewer", "-encodings", encodings};
    // Beside the scraped screen, so the server does not see the viewer itself.
    widget.setGeometry(QRect(QPoint(screenSize.width() + 100, 0), screenSize));
    QSignalSpy end(&widget, &ViewerWidget::closedSignal);
    widget.showShare(0);
    QPointer<ViewerAdapter> adapter = widget.viewerAdapter();
    // An early end of the session satisfies this wait as well, so a refused connection does not
    // use up the ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!end.isEmpty() || (adapter && adapter->getStatus() == ViewerConnected), 10000);

    // The server's first picture may predate its first scrape; updates bring it current.
    QImage frame;
    // Stays -1 until a frame of the right size has been compared, which the check after the loop
    // tells apart from a perfect match.
    int differing = -1;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && end.isEmpty()) {
        QTest::qWait(100);
        // The adapter can disappear while qWait() runs events, so both pointers are tested again
        // before use.
        if (!widget.viewerAdapter() || !adapter)
            break;
        frame = adapter->getViewerContent();
        if (frame.size() != screenSize)
            continue;
        differing = differingPixels(frame, m_reference, tolerance);
        // Fewer than one pixel in a thousand may differ: a 1280 x 1024 screen gives 1310 as the
        // limit, by integer division.
        if (differing < screenSize.width() * screenSize.height() / 1000)
            break;
    }
    if (!end.isEmpty() && tightUnavailable)
        QSKIP("the session ended: this build does not decode the server's Tight rectangles");
    QVERIFY2(end.isEmpty(), "the session ended early");
    QCOMPARE(frame.size(), screenSize);
    QVERIFY2(differing >= 0 && differing < screenSize.width() * screenSize.height() / 1000,
             qPrintable(QString("%1 pixels differ").arg(differing)));
    if (tolerance == 0)
        QCOMPARE(differing, 0);

    // What the widget draws at 1:1 is that picture.
    QCOMPARE(widget.size(), screenSize);
    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    shown.save(QDir(QUORVEL_APP_DIR).filePath(QString("../viewer-interop-%1.png").arg(encodings.isEmpty() ? "default" : encodings)));
    // Drawing may shift a channel by up to 8 levels even in the lossless rows; the lossy row keeps
    // its 48.
    QVERIFY(differingPixels(shown, m_reference, qMax(tolerance, 8)) < screenSize.width() * screenSize.height() / 1000);
    for (const QPoint probe : {QPoint(60, 100), QPoint(120, 100), QPoint(180, 100), QPoint(10, 10)})
        QVERIFY(qAbs(qRed(shown.pixel(probe)) - qRed(m_reference.pixel(probe))) <= qMax(tolerance, 8));

    widget.close();
    // Waits until no adapter is left, so the next row does not start beside a session still
    // shutting down.
    QTRY_COMPARE(ViewerAdapter::liveCount(), 0);
}

QTEST_MAIN(TestViewerInterop)
#include "tst_viewerinterop.moc"
