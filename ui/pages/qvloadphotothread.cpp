#include "ui/pages/qvloadphotothread.h"

#include <QImageReader>
#include <QMutexLocker>

QVLoadPhotoThread::QVLoadPhotoThread(QObject *parent)
    : QThread(parent)
{
    // A path queued just as the loop decided to end finds the thread still
    // running and is not picked up by start(); look again once it has ended.
    connect(this, &QThread::finished, this, &QVLoadPhotoThread::onLoopFinished, Qt::QueuedConnection);
}

QVLoadPhotoThread::~QVLoadPhotoThread()
{
    // Owners call shutDown() first; this only catches a thread deleted
    // without it. A running QThread must never be destroyed.
    m_bStopped = true;
    clearQueue();
    wait();
}

void QVLoadPhotoThread::toNarrowImage(bool narrow)
{
    m_bNarrowImage = narrow;
}

void QVLoadPhotoThread::setMaxImageSide(int side)
{
    m_nMaxImageSide = qMax(0, side);
}

void QVLoadPhotoThread::clearQueue()
{
    QMutexLocker locker(&m_queueMutex);
    m_imageQueue.clear();
}

QStringList QVLoadPhotoThread::queuedPaths() const
{
    QMutexLocker locker(&m_queueMutex);
    return m_imageQueue;
}

bool QVLoadPhotoThread::shutDown(int msecs)
{
    m_bStopped = true;
    clearQueue();
    if (wait(qMax(0, msecs)))
        return true;
    setParent(nullptr);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    // It may have finished between the wait and the connection.
    if (isFinished())
        deleteLater();
    return false;
}

void QVLoadPhotoThread::slotToAddImage(QString imgUrl)
{
    QMutexLocker locker(&m_queueMutex);
    if (!m_imageQueue.contains(imgUrl))
        m_imageQueue.append(imgUrl);
}

void QVLoadPhotoThread::slotStartLoadImage()
{
    m_bStopped = false;
    start(QThread::InheritPriority);
}

void QVLoadPhotoThread::slotPauseLoadImage()
{
    m_bStopped = true;
}

void QVLoadPhotoThread::slotStopLoadImage()
{
    m_bStopped = true;
    wait();
    clearQueue();
}

void QVLoadPhotoThread::onLoopFinished()
{
    if (m_bStopped)
        return;
    bool pending;
    {
        QMutexLocker locker(&m_queueMutex);
        pending = !m_imageQueue.isEmpty();
    }
    if (pending)
        start(QThread::InheritPriority);
}

void QVLoadPhotoThread::run()
{
    for (;;) {
        if (m_bStopped)
            return;
        QString path;
        {
            QMutexLocker locker(&m_queueMutex);
            if (m_imageQueue.isEmpty())
                return;
            path = m_imageQueue.takeFirst();
        }
        const QImage image = readPhoto(path, m_bNarrowImage, m_nMaxImageSide);
        emit sigUpdateImage(path, image);
    }
}

QImage QVLoadPhotoThread::readPhoto(const QString &path, bool narrow, int maxSide)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // The header alone tells the size; a file that does not say it, or says
    // something absurd, is never decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QImage();
    if (size.width() > kMaxSourceSide || size.height() > kMaxSourceSide
        || qint64(size.width()) * size.height() > kMaxSourcePixels)
        return QImage();

    QSize target = size;
    if (narrow)
        target = size.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatioByExpanding);
    else if (maxSide > 0 && (size.width() > maxSide || size.height() > maxSide))
        target = size.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
    target = target.expandedTo(QSize(1, 1));
    // JPEG decodes straight to the smaller size; other formats are scaled
    // right after decoding, on this thread.
    if (target != size)
        reader.setScaledSize(target);

    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}
