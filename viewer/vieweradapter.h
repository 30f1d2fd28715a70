#pragma once
// One RFB viewing session for the viewer widget: a worker thread (VNCThread)
// runs the client against the loopback relay and decodes into a buffer of
// its own; a finished update becomes the front image by a swap under a short
// lock and is announced as a signal on the GUI thread. Keys, pointer and cursor
// mode travel to the worker through a small queue, so the GUI thread never
// waits on the socket.

#include <QCursor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRect>
#include <memory>

enum ViewerStatus {
    ViewerIdle = 0,
    ViewerConnecting = 1,
    ViewerConnFailed = 2,
    ViewerConnected = 3,
    ViewerConnClosed = 4,
    ViewerReConnWait = 5,
};
Q_DECLARE_METATYPE(ViewerStatus)

// The last remote cursor shape and position; used on the GUI thread only.
struct CursorInfo {
    CursorInfo() = default;
    CursorInfo(const CursorInfo &) = delete;
    CursorInfo &operator=(const CursorInfo &) = delete;
    ~CursorInfo();

    QImage *image = nullptr;
    QCursor *cursor = nullptr;
    int x = 0;
    int y = 0;
    int hotX = 0;
    int hotY = 0;
    int width = 0;
    int height = 0;
};

// Qt key code to RFB keysym; 5000 for a key without a keysym.
uint translateRfbKey(uint qtKey, bool shift);
constexpr uint rfbUnknownKeysym = 5000;

class VNCThread;
struct ViewerSession;

class ViewerAdapter : public QObject
{
    Q_OBJECT
public:
    explicit ViewerAdapter(QObject *parent = nullptr);
    // Stops the session and waits (bounded) for the worker.
    ~ViewerAdapter() override;

    // Starts the session's worker. An adapter runs one session only.
    virtual void run();
    // Asks the worker to end; a session stalled in a read ends within ~100 ms.
    virtual void stop();
    virtual ViewerStatus getStatus() const;

    // Input for the server; dropped unless connected. Queued for the worker.
    virtual void sendServerKeyEvent(uint key, uchar down, bool shift);
    // Framebuffer pixels; clamped to the framebuffer before they are sent.
    virtual void sendServerPointerEvent(int x, int y, uchar buttonMask);
    virtual void useRemoteCursorRplLocal(bool on);

    virtual QRect getRemoteScreenRect();
    // The front image (a shallow copy taken under the frame lock); a white
    // 640 x 480 picture before the first framebuffer of the session.
    virtual QImage getViewerContent();
    // Bytes the worker has copied so far to keep its two pictures alike.
    qint64 catchUpBytes() const;

    // Hands the adapter over to itself: it stops and deletes itself once its
    // worker has finished (at once when none runs). The caller must not
    // touch it afterwards.
    void releaseWhenFinished();
    bool isWorkerRunning() const;
    bool isReleased() const { return releaseRequested; }

    // Stops every live session and waits for its worker, at most timeoutMs
    // in all. Runs by itself when the application is about to quit.
    static void stopAll(int timeoutMs = 5000);
    static int liveCount();

    const CursorInfo &getCursorInfo() const { return cursorInfo; }

signals:
    void statusChanged(ViewerStatus status);
    void initFinished();
    void changedScreenRect(QRect rect);
    void updatedRect(QRect rect);
    void viewerEnd();
    void retryConn(int retrycount, int tick);
    void changeCursorShape(QCursor cursor);
    void showLocalCursor(bool on);

public slots:
    void threadEndSlot();

private slots:
    void workerStatusSlot(int status);
    void workerCursorShapeSlot(QImage image, int hotX, int hotY);
    void workerCursorPosSlot(int x, int y);

private:
    bool waitForWorker(int timeoutMs);

    CursorInfo cursorInfo;
    VNCThread *thread = nullptr;
    std::shared_ptr<ViewerSession> session;
    QRect remoteScreenRect;
    int retryCount = 0;
    int retryWait = 2;
    bool started = false;
    bool threadEnded = false;
    bool releaseRequested = false;
    // The keysym each held key was pressed with, so its release matches.
    QHash<uint, uint> pressedKeys;
};
