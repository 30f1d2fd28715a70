/*
 * Drives one viewing session from the GUI thread while a worker thread does the network work.
 * run() copies host, port and arguments into a shared session and starts the worker; input calls
 * append to the session's queue under inputMutex and wake it, and its signals come back through
 * the slots here. stop() only raises a flag, so the end is seen in threadEndSlot(), which emits
 * viewerEnd() and, if release was requested, schedules deletion. A static set of live adapters
 * lets the exit hooks stop the workers and wait for them.
 */
#include "viewer/vieweradapter.h"

#include "core/appglobaldata.h"
#include "viewer/vncthread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QPixmap>
#include <QSet>

// Enabled from critical upwards by default, so the warnings below show only when logging rules
// turn them on.
Q_LOGGING_CATEGORY(lcViewer, "quorvel.viewer", QtCriticalMsg)

namespace {

// Adapters whose worker may still run; GUI thread only.
QSet<ViewerAdapter *> &liveAdapters()
{
    static QSet<ViewerAdapter *> set;
    return set;
}

void stopAllAtQuit()
{
    ViewerAdapter::stopAll();
}

// When the application object goes, so do the sessions that were let go
// but whose deferred deletion the ended event loop will never run.
void releaseAllAtExit()
{
    ViewerAdapter::stopAll();
    // A copy, since each deletion takes its adapter out of the live set.
    const QList<ViewerAdapter *> adapters = liveAdapters().values();
    for (ViewerAdapter *a : adapters) {
        // Adapters that were not released still belong to their owners and are left to them.
        if (a->isReleased())
            delete a;
    }
}

void registerExitHooks()
{
    static bool done = false;
    // Without an application object done stays false, so a later adapter tries again.
    if (done || !QCoreApplication::instance())
        return;
    done = true;
    qRegisterMetaType<ViewerStatus>("ViewerStatus");
    // Workers must be gone before the shared state is destroyed.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, stopAllAtQuit);
    qAddPostRoutine(releaseAllAtExit);
}

struct KeyRange {
    uint first, last;
};

// Qt codes that are their own keysym (Latin-1).
constexpr KeyRange passThrough[] = {
    {0x20, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}, {0xA0, 0xAE}, {0xBB, 0xBB},
};

struct KeyMap {
    uint qtKey, keysym;
};

constexpr KeyMap specialKeys[] = {
    {Qt::Key_Escape, 0xFF1B},     {Qt::Key_Tab, 0xFF09},        {Qt::Key_Backspace, 0xFF08},
    {Qt::Key_Return, 0xFF0D},     {Qt::Key_Enter, 0xFF0D},      {Qt::Key_Insert, 0xFF63},
    {Qt::Key_Delete, 0xFFFF},     {Qt::Key_Pause, 0xFF13},      {Qt::Key_Print, 0xFF61},
    {Qt::Key_SysReq, 0xFF15},     {Qt::Key_Clear, 0xFF0B},      {Qt::Key_Home, 0xFF50},
    {Qt::Key_End, 0xFF57},        {Qt::Key_Left, 0xFF51},       {Qt::Key_Up, 0xFF52},
    {Qt::Key_Right, 0xFF53},      {Qt::Key_Down, 0xFF54},       {Qt::Key_PageUp, 0xFF55},
    {Qt::Key_PageDown, 0xFF56},   {Qt::Key_Shift, 0xFFE2},      {Qt::Key_Control, 0xFFE4},
    {Qt::Key_Meta, 0xFFE8},       {Qt::Key_Alt, 0xFFEA},        {Qt::Key_CapsLock, 0xFFE5},
    {Qt::Key_NumLock, 0xFF7F},    {Qt::Key_ScrollLock, 0xFF14}, {Qt::Key_Super_L, 0xFFEB},
    {Qt::Key_Super_R, 0xFFEC},    {Qt::Key_Help, 0xFF6A},       {Qt::Key_Mode_switch, 0xFF7E},
};

} // namespace

CursorInfo::~CursorInfo()
{
    // Both are owned here; they stay null until the first shape arrives, and deleting null does
    // nothing.
    delete cursor;
    delete image;
}

uint translateRfbKey(uint qtKey, bool shift)
{
    for (const KeyRange &r : passThrough) {
        if (qtKey >= r.first && qtKey <= r.last)
            return qtKey;
    }
    // Qt gives letters as upper-case codes: A is 0x41 and becomes 0x61 without shift.
    if (qtKey >= 0x41 && qtKey <= 0x5A)
        return shift ? qtKey : qtKey + 0x20;
    // F5 is four past F1, so it gives 0xFFBE + 4 = 0xFFC2.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return 0xFFBE + (qtKey - Qt::Key_F1);
    for (const KeyMap &k : specialKeys) {
        if (k.qtKey == qtKey)
            return k.keysym;
    }
    return rfbUnknownKeysym;
}

ViewerAdapter::ViewerAdapter(QObject *parent)
    : QObject(parent), session(std::make_shared<ViewerSession>())
{
    registerExitHooks();
    liveAdapters().insert(this);
}

ViewerAdapter::~ViewerAdapter()
{
    liveAdapters().remove(this);
    if (thread && !waitForWorker(5000)) {
        // A worker that will not end keeps its session and thread object
        // alive by itself; it no longer reaches this adapter.
        qCWarning(lcViewer, "viewer worker did not end in time; leaving it behind");
        thread->disconnect(this);
        // Taken from its parent, because destroying a QThread that still runs aborts the program;
        // it deletes itself once finished.
        thread->setParent(nullptr);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread = nullptr;
    }
}

bool ViewerAdapter::waitForWorker(int timeoutMs)
{
    if (!thread)
        return true;
    stop();
    return thread->wait(QDeadlineTimer(timeoutMs));
}

void ViewerAdapter::run()
{
    if (started) {
        qCWarning(lcViewer, "a viewer adapter runs one session only");
        return;
    }
    started = true;
    // Everything the worker needs from the shared state is read here, on
    // the GUI thread.
    AppGlobalData *d = AppGlobalData::d();
    session->host = d->getHost().toLocal8Bit();
    session->port = d->getPort();
    session->args = d->args;

    thread = new VNCThread(session, this);
    // Connected before start(), so that no early signal is lost.
    connect(thread, &VNCThread::statusSignal, this, &ViewerAdapter::workerStatusSlot);
    connect(thread, &VNCThread::initFinished, this, &ViewerAdapter::initFinished);
    connect(thread, &VNCThread::changedScreenRect, this, &ViewerAdapter::changedScreenRect);
    connect(thread, &VNCThread::updatedRect, this, &ViewerAdapter::updatedRect);
    connect(thread, &VNCThread::cursorShape, this, &ViewerAdapter::workerCursorShapeSlot);
    connect(thread, &VNCThread::cursorPos, this, &ViewerAdapter::workerCursorPosSlot);
    connect(thread, &VNCThread::showLocalCursor, this, &ViewerAdapter::showLocalCursor);
    connect(thread, &QThread::finished, this, &ViewerAdapter::threadEndSlot);
    thread->start(QThread::InheritPriority);
}

void ViewerAdapter::stop()
{
    // The flag goes first, so the woken worker finds it set.
    session->stopRun = true;
    session->wake();
}

ViewerStatus ViewerAdapter::getStatus() const
{
    return ViewerStatus(session->status.load());
}

void ViewerAdapter::sendServerKeyEvent(uint key, uchar down, bool shift)
{
    // A release sends the keysym its press sent, whatever the modifiers are now.
    uint keysym;
    if (down) {
        keysym = translateRfbKey(key, shift);
        if (keysym == rfbUnknownKeysym)
            return;
        pressedKeys.insert(key, keysym);
    } else {
        // Shift+A stores 0x41; if Shift is let go first, the release of A still sends 0x41 instead
        // of 0x61.
        keysym = pressedKeys.contains(key) ? pressedKeys.take(key) : translateRfbKey(key, shift);
        if (keysym == rfbUnknownKeysym)
            return;
    }
    // Checked after the bookkeeping above, so a release while disconnected still clears its entry.
    if (getStatus() != ViewerConnected || session->stopRun)
        return;
    {
        std::lock_guard<std::mutex> lock(session->inputMutex);
        if (session->input.size() >= ViewerSession::maxQueuedInput)
            return;
        InputEvent e{InputEvent::Key};
        e.keysym = keysym;
        e.down = down != 0;
        session->input.push_back(e);
    }
    session->wake();
}

void ViewerAdapter::sendServerPointerEvent(int x, int y, uchar buttonMask)
{
    if (getStatus() != ViewerConnected || session->stopRun)
        return;
    // With a width of 1920, x = 2000 becomes 1919; qMax keeps the upper bound at 0 while there is
    // no frame size yet.
    x = qBound(0, x, qMax(0, session->frameWidth.load() - 1));
    y = qBound(0, y, qMax(0, session->frameHeight.load() - 1));
    {
        std::lock_guard<std::mutex> lock(session->inputMutex);
        auto &queue = session->input;
        // Moves that the worker has not sent yet are replaced by the newest.
        if (!queue.empty() && queue.back().kind == InputEvent::Pointer && queue.back().mask == buttonMask) {
            // Only the last entry is merged, and only with the same buttons, so presses and
            // releases are not merged away and moves do not jump over keys: two moves with mask 0
            // leave one entry, a press with mask 1 adds another.
            queue.back().x = x;
            queue.back().y = y;
        } else {
            if (queue.size() >= ViewerSession::maxQueuedInput)
                return;
            InputEvent e{InputEvent::Pointer};
            e.x = x;
            e.y = y;
            e.mask = buttonMask;
            queue.push_back(e);
        }
    }
    session->wake();
}

void ViewerAdapter::useRemoteCursorRplLocal(bool on)
{
    if (on == session->remoteCursor || session->stopRun || getStatus() != ViewerConnected)
        return;
    {
        std::lock_guard<std::mutex> lock(session->inputMutex);
        auto &queue = session->input;
        // The viewer widget asks again on mouse moves, so a request still waiting must not be
        // queued twice.
        for (const InputEvent &e : queue) {
            if (e.kind == InputEvent::RemoteCursor && e.down == on)
                return; // already asked
        }
        if (queue.size() >= ViewerSession::maxQueuedInput)
            return;
        InputEvent e{InputEvent::RemoteCursor};
        e.down = on;
        queue.push_back(e);
    }
    session->wake();
}

QRect ViewerAdapter::getRemoteScreenRect()
{
    return remoteScreenRect;
}

QImage ViewerAdapter::getViewerContent()
{
    std::lock_guard<std::mutex> lock(session->frameMutex);
    // The copy is made before the lock guard lets go, so it cannot overlap a swap made under the
    // same lock.
    return session->front;
}

qint64 ViewerAdapter::catchUpBytes() const
{
    return session->catchUpBytes.load();
}

void ViewerAdapter::releaseWhenFinished()
{
    // With a worker running, threadEndSlot() later sees this flag and schedules the deletion;
    // otherwise that happens here.
    releaseRequested = true;
    stop();
    if (!isWorkerRunning())
        deleteLater();
}

bool ViewerAdapter::isWorkerRunning() const
{
    // threadEnded changes only in threadEndSlot(), so a worker that has returned counts as running
    // until its finished() signal is handled.
    return thread && !threadEnded;
}

void ViewerAdapter::stopAll(int timeoutMs)
{
    const QList<ViewerAdapter *> adapters = liveAdapters().values();
    // All are told first, so the workers wind down side by side within the one deadline.
    for (ViewerAdapter *a : adapters)
        a->stop();
    QDeadlineTimer deadline(timeoutMs);
    for (ViewerAdapter *a : adapters) {
        if (a->thread && !a->thread->wait(deadline))
            qCWarning(lcViewer, "viewer worker still running at exit");
    }
}

int ViewerAdapter::liveCount()
{
    return liveAdapters().size();
}

void ViewerAdapter::threadEndSlot()
{
    if (threadEnded)
        return;
    // Set before viewerEnd(): a receiver may call releaseWhenFinished() from that signal and must
    // find no worker running. Deletion may then be scheduled twice, which Qt allows.
    threadEnded = true;
    if (thread) {
        thread->wait(); // finished() is emitted just before the thread returns
        thread->deleteLater();
        thread = nullptr;
    }
    emit viewerEnd();
    if (releaseRequested)
        deleteLater();
}

void ViewerAdapter::workerStatusSlot(int status)
{
    emit statusChanged(ViewerStatus(status));
}

void ViewerAdapter::workerCursorShapeSlot(QImage image, int hotX, int hotY)
{
    delete cursorInfo.cursor;
    delete cursorInfo.image;
    cursorInfo.image = new QImage(image);
    cursorInfo.hotX = hotX;
    cursorInfo.hotY = hotY;
    cursorInfo.width = image.width();
    cursorInfo.height = image.height();
    // QPixmap belongs on the GUI thread, so the cursor is built here from the worker's QImage.
    cursorInfo.cursor = new QCursor(QPixmap::fromImage(image), hotX, hotY);
    emit changeCursorShape(*cursorInfo.cursor);
}

void ViewerAdapter::workerCursorPosSlot(int x, int y)
{
    cursorInfo.x = x;
    cursorInfo.y = y;
}
