#include "viewer/vncthread.h"

#include "core/argumentvector.h"
#include "rfb/rfbclient.h"
#include "viewer/vieweradapter.h"

#include <QLoggingCategory>
#include <QRegion>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <sys/eventfd.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcViewerWorker, "quorvel.viewer.worker", QtCriticalMsg)

ViewerSession::ViewerSession()
    : front(640, 480, QImage::Format_RGB32)
{
    front.fill(Qt::white);
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ViewerSession::~ViewerSession()
{
    if (wakeFd >= 0)
        close(wakeFd);
}

void ViewerSession::wake()
{
    if (wakeFd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeFd, &one, sizeof one);
}

namespace {

// The worker's own state for one connection; reached from the client's
// callbacks through the record's client data.
struct Worker {
    ViewerSession *session = nullptr;
    VNCThread *thread = nullptr;
    // The record decodes into these pixels; they always hold the whole
    // current picture. Never shared with the GUI thread while decoding.
    QImage back;
    QRegion dirty; // changed since the last finished update
    // The worker's own reference to the front picture, read-only.
    QImage shown;
    // Where back is older than shown: the areas of the last update, which
    // the next update often draws over anyway.
    QRegion stale;
};

Worker *workerOf(rfbClient *client)
{
    return client ? static_cast<Worker *>(rfbClientGetClientData(client, nullptr)) : nullptr;
}

void copyArea(QImage &to, const QImage &from, const QRegion &area)
{
    if (area.isEmpty())
        return;
    const int bpl = from.bytesPerLine();
    const uchar *src = from.constBits();
    uchar *dst = to.bits();
    for (const QRect &r : area) {
        const size_t offset = size_t(r.x()) * 4;
        const size_t bytes = size_t(r.width()) * 4;
        for (int row = r.top(); row <= r.bottom(); ++row)
            memcpy(dst + size_t(row) * bpl + offset, src + size_t(row) * bpl + offset, bytes);
    }
}

// Brings the stale part of back, or of it what `keep` leaves, up to the
// shown picture.
void catchUp(Worker *w, const QRegion &keep = QRegion())
{
    const QRegion area = w->stale - keep;
    w->stale = QRegion();
    if (area.isEmpty() || w->shown.size() != w->back.size())
        return;
    copyArea(w->back, w->shown, area);
    qint64 bytes = 0;
    for (const QRect &r : area)
        bytes += qint64(r.width()) * r.height() * 4;
    w->session->catchUpBytes += bytes;
}

// Beyond this many separate areas in one update the widget is asked to
// repaint their bounding rectangle instead.
constexpr int kMaxAnnouncedAreas = 64;

struct Mapping {
    void *address;
    size_t length;
};

void unmapFrame(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

// A black frame whose pages the kernel hands out zeroed when first touched: a
// server that announces one desktop size after another costs a mapping each
// time, not the clearing and copying of up to 256 MiB.
QImage blackFrame(int width, int height)
{
    const size_t length = size_t(width) * size_t(height) * 4;
    if (length == 0)
        return QImage();
    void *address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return QImage();
    // Zero is black in this format: Qt takes its alpha byte as opaque.
    return QImage(static_cast<uchar *>(address), width, height, width * 4, QImage::Format_RGB32, unmapFrame,
                  new Mapping{address, length});
}

bool mallocFrameBuffer(rfbClient *client)
{
    Worker *w = workerOf(client);
    if (!w)
        return false;
    // The size has passed the client's limits already; the images may still
    // fail to allocate.
    QImage image = blackFrame(client->width, client->height);
    QImage front = blackFrame(client->width, client->height);
    if (image.isNull() || front.isNull()) {
        client->frameBuffer = nullptr;
        return false;
    }
    w->back = std::move(image);
    client->frameBuffer = w->back.bits();
    w->dirty = QRegion();
    w->stale = QRegion();
    {
        std::lock_guard<std::mutex> lock(w->session->frameMutex);
        w->session->front.swap(front);
        w->shown = w->session->front;
    }
    w->session->frameWidth = client->width;
    w->session->frameHeight = client->height;
    emit w->thread->changedScreenRect(QRect(0, 0, client->width, client->height));
    return true;
}

void rectUpdated(rfbClient *client, int x, int y, int width, int height)
{
    Worker *w = workerOf(client);
    if (!w)
        return;
    // This rectangle is in back already: it joins the drawn areas before
    // any catch-up, which must not copy the older picture over it.
    w->dirty += QRect(x, y, width, height);
    // Hundreds of tiles would make the region slow to build and the
    // announcement one rectangle anyway.
    if (w->dirty.rectCount() > 4 * kMaxAnnouncedAreas) {
        // From here on dirty also covers what was not drawn: back is made
        // whole while the drawn areas are still known exactly.
        catchUp(w, w->dirty);
        w->dirty = w->dirty.boundingRect();
    }
}

// Decoders that read the framebuffer (CopyRect, and whatever this list does
// not know) need back whole first; these only write the areas they name.
void rectEncoding(rfbClient *client, int32_t encoding)
{
    switch (encoding) {
    case rfbEncodingRaw:
    case rfbEncodingRRE:
    case rfbEncodingCoRRE:
    case rfbEncodingHextile:
    case rfbEncodingZlib:
    case rfbEncodingTight:
    case rfbEncodingZRLE:
    case rfbEncodingZYWRLE:
        return;
    default:
        if (Worker *w = workerOf(client))
            catchUp(w, w->dirty); // what this update drew already is newer
    }
}

// The finished picture becomes the front image by a swap under the lock.
// The old front, one update behind, takes the next update; the areas it
// lacks are copied in only before it is shown again, and only where that
// next update has not drawn over them.
void updateFinished(rfbClient *client)
{
    Worker *w = workerOf(client);
    if (!w || w->back.isNull())
        return;
    const QRegion dirty = w->dirty & w->back.rect();
    w->dirty = QRegion();
    if (dirty.isEmpty())
        return;
    // Both threads only read the shown picture.
    catchUp(w, dirty);
    bool ownsBack;
    {
        std::lock_guard<std::mutex> lock(w->session->frameMutex);
        w->session->front.swap(w->back);
        w->shown = w->session->front;
        // The GUI thread takes copies of the front image only under this
        // lock, so an old front that nobody else holds now stays ours.
        ownsBack = w->back.isDetached() && w->back.size() == w->shown.size();
    }
    if (ownsBack) {
        // The last paint's reads of these pixels come before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
        w->stale = dirty;
    } else {
        w->back = w->shown.copy(); // a paint still draws from it
    }
    client->frameBuffer = w->back.bits();
    // Separate areas stay separate: a few small changes far apart do not
    // repaint everything between them.
    if (dirty.rectCount() > kMaxAnnouncedAreas) {
        emit w->thread->updatedRect(dirty.boundingRect());
    } else {
        for (const QRect &r : dirty)
            emit w->thread->updatedRect(r);
    }
}

std::string readPassword(rfbClient *)
{
    return "083";
}

// One channel of a cursor pixel scaled to 0..255.
uint channel(uint32_t pixel, uint16_t max, uint8_t shift)
{
    if (max == 0 || shift > 31)
        return 0;
    return uint(((pixel >> shift) & max) * 255u / max);
}

void gotCursorShape(rfbClient *client, int hotX, int hotY, int width, int height, int bpp)
{
    Worker *w = workerOf(client);
    if (!w || (bpp != 1 && bpp != 2 && bpp != 4) || width <= 0 || height <= 0
        || width > rfbMaxCursorSide || height > rfbMaxCursorSide)
        return;
    const size_t pixels = size_t(width) * size_t(height);
    if (client->cursorPixels.size() < pixels * size_t(bpp) || client->cursorMask.size() < pixels)
        return;
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return;
    const rfbPixelFormat &f = client->format;
    const uint8_t *p = client->cursorPixels.data();
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, p += bpp) {
            uint32_t value = 0;
            if (bpp == 4) {
                memcpy(&value, p, 4);
            } else if (bpp == 2) {
                uint16_t v16;
                memcpy(&v16, p, 2);
                value = v16;
            } else {
                value = *p;
            }
            const bool opaque = client->cursorMask[size_t(y) * size_t(width) + size_t(x)] != 0;
            line[x] = qRgba(int(channel(value, f.redMax, f.redShift)), int(channel(value, f.greenMax, f.greenShift)),
                            int(channel(value, f.blueMax, f.blueShift)), opaque ? 0xFF : 0);
        }
    }
    emit w->thread->cursorShape(image, hotX, hotY);
}

// Cursor pseudo-encodings on or off: the server is told the new list at once.
bool setRemoteCursor(rfbClient *client, Worker *w, bool on)
{
    client->clientOptions.cursorShapeUpdates = on;
    if (!SetFormatAndEncodings(client))
        return false;
    w->session->remoteCursor = on;
    emit w->thread->showLocalCursor(on);
    return true;
}

bool cursorPosition(rfbClient *client, int x, int y)
{
    Worker *w = workerOf(client);
    if (!w)
        return false;
    emit w->thread->cursorPos(x, y);
    // The first reported position hands the pointer back to the local
    // cursor; the next local move asks for the remote one again.
    if (w->session->remoteCursor && !w->session->stopRun)
        return setRemoteCursor(client, w, false);
    return true;
}

// Sends what the GUI thread queued; false when the connection failed.
bool sendQueuedInput(rfbClient *client, Worker *w)
{
    std::vector<InputEvent> events;
    {
        std::lock_guard<std::mutex> lock(w->session->inputMutex);
        events.swap(w->session->input);
    }
    for (const InputEvent &e : events) {
        bool ok = true;
        switch (e.kind) {
        case InputEvent::Key:
            ok = SendKeyEvent(client, e.keysym, e.down);
            break;
        case InputEvent::Pointer:
            ok = SendPointerEvent(client, qBound(0, e.x, qMax(0, client->width - 1)),
                                  qBound(0, e.y, qMax(0, client->height - 1)), e.mask);
            break;
        case InputEvent::RemoteCursor:
            if (e.down != w->session->remoteCursor && !w->session->stopRun)
                ok = setRemoteCursor(client, w, e.down);
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

enum class WaitResult { Message, Idle, Failed };

// Waits for server data or a wake-up, at most timeoutMs. EINTR is no failure.
WaitResult waitForMessageOrInput(rfbClient *client, ViewerSession *session, int timeoutMs)
{
    if (client->readBuffered > 0)
        return WaitResult::Message;
    pollfd fds[2] = {{client->sock, POLLIN, 0}, {session->wakeFd, POLLIN, 0}};
    const int r = poll(fds, session->wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (r < 0) {
        if (errno == EINTR)
            return WaitResult::Idle;
        qCWarning(lcViewerWorker, "Waiting for the server failed: %s", strerror(errno));
        return WaitResult::Failed;
    }
    if (r > 0 && (fds[1].revents & POLLIN)) {
        uint64_t count;
        [[maybe_unused]] const ssize_t n = read(session->wakeFd, &count, sizeof count);
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
        return WaitResult::Message; // a closed or broken socket shows in the read
    if (fds[0].revents & POLLNVAL)
        return WaitResult::Failed;
    return WaitResult::Idle;
}

} // namespace

VNCThread::VNCThread(std::shared_ptr<ViewerSession> s, QObject *parent)
    : QThread(parent), session(std::move(s))
{
}

void VNCThread::run()
{
    ViewerSession *s = session.get();
    const auto setStatus = [this, s](int status) {
        if (s->status.exchange(status) != status)
            emit statusSignal(status);
    };

    setStatus(ViewerIdle);
    // The client consumes arguments in place and may keep pointers into
    // them: the vector outlives the record.
    ArgumentVector arguments(s->args);
    Worker worker;
    worker.session = s;
    worker.thread = this;

    rfbClientPtr record(rfbGetClient(8, 3, 4));
    if (!record) {
        setStatus(ViewerConnFailed);
        return;
    }
    rfbClientSetClientData(record.get(), nullptr, &worker);
    record->serverHost = s->host.toStdString();
    record->serverPort = s->port;
    record->clientOptions.connectTimeOut = s->connectTimeOutSeconds;
    record->acceptsResize = 1;
    record->clientOptions.jpegEnabled = true;
    record->clientOptions.cursorShapeUpdates = true;
    record->GotCursorShape = gotCursorShape;
    record->onCursorPosition = cursorPosition;
    record->MallocFrameBuffer = mallocFrameBuffer;
    record->onRectUpdated = rectUpdated;
    record->onUpdateFinished = updateFinished;
    record->onRectEncoding = rectEncoding;
    record->askPassword = readPassword;
    record->abortFlag = &s->stopRun;

    setStatus(ViewerConnecting);
    if (s->stopRun) {
        setStatus(ViewerConnFailed);
        return;
    }
    int argc = arguments.argc();
    record = rfbInitClientOwned(std::move(record), &argc, argc > 0 ? arguments.argv() : nullptr);
    if (!record) {
        setStatus(ViewerConnFailed); // the record is gone
        return;
    }

    s->remoteCursor = true;
    emit initFinished();
    setStatus(ViewerConnected);
    while (!s->stopRun) {
        if (!sendQueuedInput(record.get(), &worker))
            break;
        const WaitResult r = waitForMessageOrInput(record.get(), s, 100);
        if (r == WaitResult::Failed)
            break;
        if (r == WaitResult::Message && !HandleRFBServerMessage(record.get()))
            break;
    }
    // Whatever ended it, the session is over: a new connection through the
    // relay could not resume the sender's stream.
    s->stopRun = true;
    setStatus(ViewerConnClosed);
    record.reset();
}
