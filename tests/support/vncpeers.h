#pragma once
// For tests against real VNC servers on loopback: a picture shown over the
// whole of the test's X screen, and TigerVNC's X0tigervnc scraping that screen.

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vncpeers {

class PictureWindow : public QRasterWindow
{
public:
    explicit PictureWindow(const QImage &image) : m_image(image) {}
    const QImage &picture() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_image);
    }

private:
    QImage m_image;
};

// Shows `picture` over the whole primary screen, with no frame and no pointer
// (the server draws the pointer into its picture). The caller owns the window.
inline PictureWindow *showOverScreen(const QImage &picture)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    auto *window = new PictureWindow(picture);
    window->setFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    window->setCursor(Qt::BlankCursor);
    window->setGeometry(QRect(QPoint(0, 0), screen->size()));
    window->show();
    return window;
}

// The primary screen as the X server holds it, once it shows `shown`: a
// window's paint reaches the server some time after it is exposed. The wait
// is a safety net; the caller checks what it got.
inline QImage grabScreen(const QImage &shown)
{
    const QImage expected = shown.convertToFormat(QImage::Format_RGB32);
    QImage screen;
    (void)QTest::qWaitFor([&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        return screen == expected;
    }, 20000);
    return screen;
}

// True once something accepts connections on the loopback port (5 s at most).
inline bool waitForPort(int port)
{
    for (int i = 0; i < 100; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        close(s);
        if (ok)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// X0tigervnc scraping this test's display, listening on loopback `port` only
// with the given security options; true once it listens.
inline bool startScreenServer(QProcess *server, int port, const QStringList &security)
{
    server->setProcessChannelMode(QProcess::MergedChannels);
    server->start("X0tigervnc", QStringList{"-display", qEnvironmentVariable("DISPLAY"), "-rfbport",
                                            QString::number(port), "-localhost", "-PollingCycle", "20"}
                                    + security);
    return server->waitForStarted() && waitForPort(port);
}

} // namespace vncpeers
