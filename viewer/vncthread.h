#pragma once
// The worker of one viewing session and the state it shares with the GUI
// thread. The sharing is small and explicit: two atomics, the front image
// under frameMutex and the input queue under inputMutex (plain std::mutex,
// which thread checkers see through). Neither lock is ever held across
// socket I/O.

#include <QByteArray>
#include <QImage>
#include <mutex>
#include <QRect>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <vector>

struct InputEvent {
    enum Kind { Key, Pointer, RemoteCursor } kind;
    uint32_t keysym = 0;
    bool down = false; // key down; remote cursor on
    int x = 0;
    int y = 0;
    int mask = 0;
};

struct ViewerSession {
    ViewerSession();
    ~ViewerSession();

    // Wakes the worker's wait (input queued, stop asked).
    void wake();

    // Set by stop(); also the record's abort flag, which ends waits inside
    // reads, writes and connects within one 100 ms slice.
    std::atomic<bool> stopRun{false};
    std::atomic<int> status{0};
    // Whether the server currently sends cursor shapes; the worker writes it.
    std::atomic<bool> remoteCursor{true};
    // Framebuffer size as the worker knows it (for clamping on the GUI side).
    std::atomic<int> frameWidth{0};
    std::atomic<int> frameHeight{0};

    // Captured on the GUI thread before the worker starts.
    QByteArray host;
    int port = 0;
    QStringList args;
    int connectTimeOutSeconds = 3;

    std::mutex frameMutex;
    QImage front; // under frameMutex

    // Bytes the worker copied to bring its decoding buffer up to the shown
    // picture; full-screen content that changes every frame needs none.
    std::atomic<qint64> catchUpBytes{0};

    std::mutex inputMutex;
    std::vector<InputEvent> input; // under inputMutex
    static constexpr size_t maxQueuedInput = 4096;

    int wakeFd = -1; // eventfd
};

class VNCThread : public QThread
{
    Q_OBJECT
public:
    explicit VNCThread(std::shared_ptr<ViewerSession> session, QObject *parent = nullptr);

signals:
    // Emitted on the worker thread; the adapter receives them queued.
    void statusSignal(int status);
    void initFinished();
    void changedScreenRect(QRect rect);
    void updatedRect(QRect rect);
    void cursorShape(QImage image, int hotX, int hotY);
    void cursorPos(int x, int y);
    void showLocalCursor(bool on);

protected:
    void run() override;

private:
    std::shared_ptr<ViewerSession> session;
};
