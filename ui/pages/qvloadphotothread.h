#pragma once

#include <QImage>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>

// Reads photo files off the GUI thread, one at a time, and hands each picture
// back by sigUpdateImage. The object lives on the GUI thread; only run()
// executes on the worker. Owners connect sigUpdateImage with a queued
// connection, so pictures reach them on the GUI thread as copies.
class QVLoadPhotoThread : public QThread
{
    Q_OBJECT
public:
    // Files whose header announces more than this are not decoded: a photo
    // this large would cost hundreds of megabytes before it could be scaled.
    static constexpr qint64 kMaxSourcePixels = 64ll * 1024 * 1024;
    static constexpr int kMaxSourceSide = 32767;
    // The smaller side of a thumbnail.
    static constexpr int kThumbnailSide = 100;
    // How long an owner that goes away waits for the picture in hand.
    static constexpr int kShutdownWaitMs = 2000;

    explicit QVLoadPhotoThread(QObject *parent = nullptr);
    ~QVLoadPhotoThread() override;

    // Thumbnails (smaller side 100) instead of whole pictures.
    void toNarrowImage(bool narrow);
    // Whole pictures are scaled while they are read so that neither side
    // exceeds this; 0 keeps them at their own size (still within the caps above).
    void setMaxImageSide(int side);
    int maxImageSide() const { return m_nMaxImageSide.load(); }

    // Drops the paths that wait; the picture in hand still arrives.
    void clearQueue();
    QStringList queuedPaths() const;

    // For an owner that is going away: stops the loop, drops the queue and
    // waits at most `msecs` for the picture in hand. A thread that is still
    // decoding then is let go: it leaves its parent and deletes itself when
    // it finishes, so the owner never blocks for long and never destroys a
    // running thread. Returns true when the thread had ended in time.
    bool shutDown(int msecs = kShutdownWaitMs);

    // Reads one file as the loop does: a null image when the file cannot be
    // read, announces no size or exceeds the caps; scaled while it is read.
    static QImage readPhoto(const QString &path, bool narrow, int maxSide);

signals:
    void sigUpdateImage(QString url, QImage image);

public slots:
    void slotToAddImage(QString imgUrl);
    void slotStartLoadImage();
    void slotPauseLoadImage();
    void slotStopLoadImage();

protected:
    void run() override;

private slots:
    void onLoopFinished();

private:
    QStringList m_imageQueue;
    mutable QMutex m_queueMutex;
    std::atomic<bool> m_bStopped { false };
    std::atomic<bool> m_bNarrowImage { false };
    std::atomic<int> m_nMaxImageSide { 0 };
};
