// The client against real servers on loopback, through rfbsnap: TigerVNC's
// X0tigervnc scraping this test's private Xvfb display, and TigerVNC's Xvnc
// with the same picture painted on it by a child of this test. The picture
// must equal the X server's own screen dump pixel for pixel for every
// lossless encoding, and come within 30 dB PSNR with Tight's JPEG.

#include "tests/support/vncpeers.h"

#include <QtTest>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>

#include <cmath>

namespace {

using vncpeers::PictureWindow;
using vncpeers::waitForPort;

// Flat areas, pure colours (a red/blue mix-up shows at once), gradients and noise.
QImage testPicture(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 90));
    QPainter p(&image);
    const QColor bars[] = {Qt::red, Qt::green, Qt::blue, Qt::white, Qt::black, QColor(255, 128, 0)};
    for (int i = 0; i < 6; ++i)
        p.fillRect(40 + i * 60, 40, 50, 200, bars[i]);
    QLinearGradient gradient(0, 0, 400, 0);
    gradient.setColorAt(0, QColor(255, 0, 64));
    gradient.setColorAt(1, QColor(0, 64, 255));
    p.fillRect(420, 40, 400, 200, gradient);
    p.end();
    QRandomGenerator random(7);
    for (int y = 300; y < 420; ++y)
        for (int x = 40; x < 300; ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    // Text-like strokes: small runs of two colours, as Hextile and RRE see them.
    for (int y = 450; y < 600; ++y)
        for (int x = 40; x < 800; ++x)
            if ((x * 7 + y * 3) % 11 < 3)
                image.setPixel(x, y, qRgb(20, 20, 20));
    return image;
}

// The root window of an X display as the server's own dump (xwd) gives it.
QImage xwdRoot(const QString& display)
{
    QProcess xwd;
    xwd.start("xwd", {"-root", "-silent", "-display", display});
    if (!xwd.waitForFinished(20000) || xwd.exitCode() != 0)
        return QImage();
    const QByteArray d = xwd.readAllStandardOutput();
    const auto field = [&d](int i) {
        const auto* p = reinterpret_cast<const uchar*>(d.constData()) + 4 * i;
        return d.size() >= 4 * (i + 1) ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3] : 0u;
    };
    // header size, version, format, depth, width, height, x offset, byte
    // order, unit, bit order, pad, bits per pixel, bytes per line, class,
    // red, green and blue masks, bits per rgb, colour map entries, colours.
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const qint64 start = qint64(headerSize) + qint64(colours) * 12;
    if (field(2) != 2 || bitsPerPixel != 32 || byteOrder != 0 || field(14) != 0xFF0000u
        || start + qint64(bytesPerLine) * height > d.size())
        return QImage();
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(d.constData() + start + qint64(y) * bytesPerLine);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x)
            out[x] = 0xFF000000u | quint32(row[4 * x + 2]) << 16 | quint32(row[4 * x + 1]) << 8 | row[4 * x];
    }
    return image;
}

// Pixels that differ and the PSNR over all channels (99 when equal).
struct Comparison {
    int differing = 0;
    QPoint first;
    double psnr = 99;
};

Comparison compare(const QImage& a, const QImage& b)
{
    Comparison c;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q)
                continue;
            if (c.differing++ == 0)
                c.first = QPoint(x, y);
            for (int shift : {0, 8, 16}) {
                const double d = double(p >> shift & 0xFF) - double(q >> shift & 0xFF);
                sum += d * d;
            }
        }
    if (c.differing)
        c.psnr = 10 * std::log10(255.0 * 255.0 / (sum / (3.0 * a.width() * a.height())));
    return c;
}

} // namespace

class TestInterop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void snapshot_data();
    void snapshot();
    void wrongPassword();
    void xvnc_data();
    void xvnc();
    void screenServerWithViewerSettings();

private:
    int runSnap(const QStringList& args, QByteArray* err, QByteArray* out = nullptr);

    QTemporaryDir m_dir;
    PictureWindow* m_window = nullptr;
    QImage m_reference;
    QProcess m_open;
    QProcess m_locked;
    QProcess m_holders[2];
    QString m_passwordFile;
    QProcess m_xvnc;
    QProcess m_painter;
    QString m_xvncDisplay;
    QImage m_xvncReference;
};

int TestInterop::runSnap(const QStringList& args, QByteArray* err, QByteArray* out)
{
    QProcess snap;
    snap.start(QUORVEL_APP_DIR "/rfbsnap", args);
    if (!snap.waitForFinished(30000))
        return -1;
    *err = snap.readAllStandardError();
    if (out)
        *out = snap.readAllStandardOutput();
    return snap.exitStatus() == QProcess::NormalExit ? snap.exitCode() : -1;
}

void TestInterop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_window = vncpeers::showOverScreen(testPicture(QGuiApplication::primaryScreen()->size()));
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_reference = vncpeers::grabScreen(m_window->picture());
    QCOMPARE(m_reference.pixel(60, 100), qRgb(255, 0, 0)); // the picture is on the screen

    QProcess passwd;
    passwd.start("vncpasswd", {"-f"});
    QVERIFY(passwd.waitForStarted());
    passwd.write("083\n083\n");
    passwd.closeWriteChannel();
    QVERIFY(passwd.waitForFinished());
    QFile obfuscated(m_dir.filePath("passwd"));
    QVERIFY(obfuscated.open(QIODevice::WriteOnly));
    obfuscated.write(passwd.readAllStandardOutput());
    obfuscated.close();
    m_passwordFile = m_dir.filePath("password.txt");
    QFile plain(m_passwordFile);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("083\n");
    plain.close();

    QVERIFY(vncpeers::startScreenServer(&m_open, 5961, {"-SecurityTypes", "None"}));
    QVERIFY(vncpeers::startScreenServer(&m_locked, 5962, {"-SecurityTypes", "VncAuth", "-PasswordFile", obfuscated.fileName()}));
    // The server scrapes the screen only while a client is connected and its
    // picture starts black: a client that stays connected keeps it current.
    m_holders[0].start(QUORVEL_APP_DIR "/rfbsnap", {"--encodings", "hextile", "--updates", "1000000", "--timeout", "200", "127.0.0.1:5961",
                                                   m_dir.filePath("held.png")});
    m_holders[1].start(QUORVEL_APP_DIR "/rfbsnap", {"--encodings", "hextile", "--updates", "1000000", "--timeout", "200", "--password-file",
                                                   m_passwordFile, "127.0.0.1:5962", m_dir.filePath("held.png")});

    // Xvnc picks a free display and names it on its standard output.
    m_xvnc.start("Xvnc", {"-displayfd", "1", "-rfbport", "5963", "-localhost", "-interface", "127.0.0.1",
                          "-geometry", "1280x720", "-depth", "24", "-SecurityTypes", "None", "-nolisten", "tcp"});
    QVERIFY(m_xvnc.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_xvnc.canReadLine(), 15000);
    m_xvncDisplay = ":" + QString::fromLatin1(m_xvnc.readLine().trimmed());
    QVERIFY(waitForPort(5963));
    // A child of this test paints the picture on it as an X client.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_xvncDisplay);
    env.insert("QT_QPA_PLATFORM", "xcb");
    m_painter.setProcessEnvironment(env);
    m_painter.start(QCoreApplication::applicationFilePath(), {"--paint"});
    QVERIFY(m_painter.waitForStarted());
    for (int i = 0; i < 100 && m_xvncReference.pixelColor(60, 100) != QColor(255, 0, 0); ++i) {
        QTest::qWait(100);
        m_xvncReference = xwdRoot(m_xvncDisplay);
    }
    QCOMPARE(m_xvncReference.size(), QSize(1280, 720));
    QCOMPARE(m_xvncReference.pixel(60, 100), qRgb(255, 0, 0));

    QCOMPARE(m_holders[0].state(), QProcess::Running);
    QCOMPARE(m_holders[1].state(), QProcess::Running);
}

void TestInterop::cleanupTestCase()
{
    for (QProcess* p : {&m_holders[0], &m_holders[1], &m_open, &m_locked, &m_painter, &m_xvnc}) {
        p->terminate();
        if (!p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(3000);
        }
    }
    delete m_window;
}

void TestInterop::snapshot_data()
{
    QTest::addColumn<QString>("encodings");
    QTest::addColumn<bool>("password");
    QTest::addColumn<QString>("seen"); // encodings the summary must name: the cursor shape and the picture's
    QTest::newRow("raw") << "raw" << false << "-239,0 ";
    QTest::newRow("copyrect raw") << "copyrect raw" << false << "-239,0 ";
    QTest::newRow("rre") << "rre" << false << ",2 ";
    QTest::newRow("hextile") << "hextile" << false << "-239,5 ";
    QTest::newRow("hextile with VNC authentication") << "hextile" << true << "-239,5 ";
}

void TestInterop::snapshot()
{
    QFETCH(QString, encodings);
    QFETCH(bool, password);
    QFETCH(QString, seen);
    const QString png = m_dir.filePath(QString("snap-%1.png").arg(QTest::currentDataTag()).replace(' ', '_'));
    // The scraper's picture starts black: ask until it is there.
    QStringList args{"--encodings", encodings, "--until-picture", "--timeout", "20"};
    if (password)
        args << "--password-file" << m_passwordFile;
    args << QString("127.0.0.1:%1").arg(password ? 5962 : 5961) << png;
    QByteArray err, out;
    QCOMPARE(runSnap(args, &err, &out), 0);
    const QByteArray size = QByteArray::number(m_reference.width()) + 'x' + QByteArray::number(m_reference.height());
    QVERIFY2(out.startsWith(size + " encodings=-239,") && out.contains(seen.toUtf8()), out.constData());
    const QImage snap = QImage(png).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(snap.size(), m_reference.size());
    int differing = 0;
    QPoint first;
    for (int y = 0; y < snap.height(); ++y)
        for (int x = 0; x < snap.width(); ++x)
            if (snap.pixel(x, y) != m_reference.pixel(x, y) && differing++ == 0)
                first = QPoint(x, y);
    QVERIFY2(differing == 0, qPrintable(QString("%1 pixels differ, first at (%2, %3): %4 instead of %5")
                                             .arg(differing).arg(first.x()).arg(first.y())
                                             .arg(snap.pixel(first), 8, 16).arg(m_reference.pixel(first), 8, 16)));
}

void TestInterop::wrongPassword()
{
    QFile wrong(m_dir.filePath("wrong.txt"));
    QVERIFY(wrong.open(QIODevice::WriteOnly));
    wrong.write("84\n");
    wrong.close();
    QByteArray err;
    QCOMPARE(runSnap({"--password-file", wrong.fileName(), "--timeout", "20", "127.0.0.1:5962",
                      m_dir.filePath("never.png")},
                     &err),
             1);
    QVERIFY2(err.contains("VNC connection failed: "), err.constData());
    QVERIFY(!QFile::exists(m_dir.filePath("never.png")));
}

void TestInterop::xvnc_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("seen");
    QTest::addColumn<bool>("lossy");
    QTest::newRow("tight with JPEG") << QStringList{"--encodings", "tight", "--compress", "6", "--quality", "6"} << ",7" << true;
    QTest::newRow("tight without JPEG") << QStringList{"--encodings", "tight", "--compress", "6", "--no-jpeg"} << ",7" << false;
    QTest::newRow("zrle") << QStringList{"--encodings", "zrle"} << ",16" << false;
    QTest::newRow("hextile") << QStringList{"--encodings", "hextile"} << ",5" << false;
    QTest::newRow("rre") << QStringList{"--encodings", "rre"} << ",2" << false;
    QTest::newRow("copyrect raw") << QStringList{"--encodings", "copyrect raw"} << ",0" << false;
    QTest::newRow("raw") << QStringList{"--encodings", "raw"} << ",0" << false;
}

void TestInterop::xvnc()
{
    QFETCH(QStringList, options);
    QFETCH(QString, seen);
    QFETCH(bool, lossy);
    const QString png = m_dir.filePath(QString("xvnc-%1.png").arg(QTest::currentDataTag()).replace(' ', '_'));
    QByteArray err, out;
    QCOMPARE(runSnap(options + QStringList{"--timeout", "20", "127.0.0.1:5963", png}, &err, &out), 0);
    QVERIFY2(out.startsWith("1280x720 encodings=") && out.split(' ').value(1).contains(seen.toUtf8()), out.constData());
    const QImage snap = QImage(png).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(snap.size(), m_xvncReference.size());
    const Comparison c = compare(snap, m_xvncReference);
    const QString detail = QString("%1 pixels differ, first at (%2, %3): %4 instead of %5; %6 dB")
                               .arg(c.differing).arg(c.first.x()).arg(c.first.y())
                               .arg(snap.pixel(c.first), 8, 16).arg(m_xvncReference.pixel(c.first), 8, 16)
                               .arg(c.psnr, 0, 'f', 1);
    if (lossy) // the picture's noise and gradient go as JPEG: lossy, but close
        qInfo("%s", qPrintable(detail));
    if (lossy)
        QVERIFY2(c.differing > 0 && c.psnr >= 30, qPrintable(detail));
    else
        QVERIFY2(c.differing == 0, qPrintable(detail));
}

void TestInterop::screenServerWithViewerSettings()
{
    // The program's own screen server, as the viewer meets it: Tight,
    // compression 6, quality 6, JPEG on. It serves on a socket file in the
    // test's private runtime folder and is ended by name, so it runs in a
    // network namespace of its own.
    const QString server = QUORVEL_APP_DIR "/qvmacsvr";
    if (!QFile::exists(server))
        QSKIP("the screen server is not built in this tree");
    const QString snap = QUORVEL_APP_DIR "/rfbsnap", png = m_dir.filePath("qvmacsvr.png");
    const QString script = QString(R"(
        ip link set lo up || exit 3
        "%1" & server=$!
        socket="$XDG_RUNTIME_DIR/quorvel/qvmacsvr.rfb"
        for i in $(seq 300); do [ -S "$socket" ] && break; sleep 0.1; done
        # The scraper starts black: the snapshot asks until the picture has
        # come, Tight-encoded.
        "%2" --encodings tight --compress 6 --quality 6 --until-encoding 7 --until-picture --timeout 60 "$socket" "%3"
        code=$?
        kill $server
        wait
        exit $code)")
                               .arg(server, snap, png);
    QProcess run;
    run.start("unshare", {"--net", "--", "bash", "-c", script});
    QVERIFY(run.waitForFinished(90000));
    if (run.exitCode() == 3 || run.readAllStandardError().contains("unshare failed"))
        QSKIP("no network namespace of our own here");
    const QByteArray out = run.readAllStandardOutput();
    QVERIFY2(run.exitCode() == 0, out.constData());
    QVERIFY2(out.split(' ').value(1).contains(",7"), out.constData());
    const QImage picture = QImage(png).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), m_reference.size());
    const Comparison c = compare(picture, m_reference);
    qInfo("%d pixels differ; %.1f dB", c.differing, c.psnr);
    QVERIFY(c.psnr >= 30);
}

int main(int argc, char** argv)
{
    // The child that paints the test picture on the Xvnc display.
    if (argc > 1 && qstrcmp(argv[1], "--paint") == 0) {
        QGuiApplication app(argc, argv);
        QScreen* screen = QGuiApplication::primaryScreen();
        PictureWindow window(testPicture(screen->size()));
        window.setFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        window.setGeometry(QRect(QPoint(0, 0), screen->size()));
        window.show();
        return app.exec();
    }
    QGuiApplication app(argc, argv);
    TestInterop test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rfbinterop.moc"
