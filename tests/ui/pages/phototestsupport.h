#pragma once

#include "tests/ui/toolkit/toolkittestsupport.h"

#include "ui/pages/qvloadphotothread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace phototest {

// Placeholders for the pictures the album loads from its skin folder.
inline void writeSkin(const toolkittest::AppDir &appDir)
{
    QDir(appDir.path()).mkpath(QStringLiteral("skin/reswindow"));
    for (const char *name : { "skin/icon_back.png", "skin/icon_cancel_share.png", "skin/reswindow/folder_icon.png" })
        toolkittest::writePicture(appDir.path(QString::fromLatin1(name)), QSize(40, 30), Qt::gray);
}

// A photo of one colour, in the format the suffix names.
inline QString writePhoto(const QString &path, QSize size, const QColor &colour = QColor(40, 120, 200))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path);
    return path;
}

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void appendBigEndian(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
}

// A PNG whose header announces width x height and whose data is one byte:
// a decoder that trusted the header would allocate the whole picture.
inline QString writePngHeader(const QString &path, quint32 width, quint32 height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR");
    appendBigEndian(ihdr, width);
    appendBigEndian(ihdr, height);
    ihdr.append(char(8)); // bit depth
    ihdr.append(char(6)); // RGBA
    ihdr.append(char(0));
    ihdr.append(char(0));
    ihdr.append(char(0));
    appendBigEndian(png, 13);
    png.append(ihdr);
    appendBigEndian(png, crc32(ihdr));
    QByteArray idat("IDAT\x00", 5);
    appendBigEndian(png, 1);
    png.append(idat);
    appendBigEndian(png, crc32(idat));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(png);
    return path;
}

inline QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A named pipe: reading it blocks until a writer comes, which holds a loader
// thread in the middle of a file for as long as a test wants.
inline QString makeFifo(const QString &path)
{
    ::mkfifo(QFile::encodeName(path).constData(), 0600);
    return path;
}

// Opens the pipe for writing and closes it at once: the reader sees an empty
// file. Waits (bounded) for the reader to come.
inline bool releaseFifo(const QString &path, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
}

template <typename Pred>
bool waitFor(Pred pred, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

inline bool loaderIdle(QVLoadPhotoThread *loader)
{
    return !loader->isRunning() && loader->queuedPaths().isEmpty();
}

// Waits for the loaders to end, then drains the queued pictures. False when
// they did not end in time: a check after that would see a load half done.
// The bound is generous, a busy machine decodes large photos slowly.
[[nodiscard]] inline bool settle(const QList<QVLoadPhotoThread *> &loaders, int timeoutMs = 60000)
{
    const bool idle = waitFor(
        [&] {
            for (QVLoadPhotoThread *loader : loaders) {
                if (!loaderIdle(loader))
                    return false;
            }
            return true;
        },
        timeoutMs);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return idle;
}

inline void sendMouse(QWidget *target, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace phototest
