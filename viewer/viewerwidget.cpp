#include "viewer/viewerwidget.h"

#include "core/appglobaldata.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

ViewerWidget::ViewerWidget(QWidget *parent) : UIBaseWidget(parent)
{
    setAttribute(Qt::WA_MouseTracking);
    // Every paint covers its whole area (picture, bands or the ground under
    // a status text): nothing needs to be filled in beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    // A parentless frameless window: closing it must never end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    retryTimer = new QTimer(this);
    retryTimer->setInterval(1000);
    connect(retryTimer, &QTimer::timeout, this, &ViewerWidget::retryTimerSlot);
    connectTimer = new QTimer(this);
    connectTimer->setSingleShot(true);
    connect(connectTimer, &QTimer::timeout, this, &ViewerWidget::timerViewerConnTimeOutSlot);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    QStringList &args = AppGlobalData::d()->args;
    args.clear();
    args << "qvviewer" << "-encodings" << "tight" << "-compress" << "6" << "-quality" << "6";

    scaleInfo.setScale(1.0, 1.0);
    scaleInfo.target = geometry();
    performance.setParent(this);
    connect(&performance, &SimplePerformance::fpsTick, this, &ViewerWidget::fpsTickSlot);
    hideButtonTimer.setParent(this);
    hideButtonTimer.setSingleShot(true);
    connect(&hideButtonTimer, &QTimer::timeout, this, &ViewerWidget::timerHideButtonSlot);
}

ViewerWidget::~ViewerWidget()
{
    // The members below are children of this widget but not heap objects:
    // take them out of the child list before QObject deletes children.
    performance.setParent(nullptr);
    hideButtonTimer.setParent(nullptr);
    if (adapter) {
        disconnect(adapter, nullptr, this, nullptr);
        delete adapter; // stops the session and waits for its worker (bounded)
        adapter = nullptr;
    }
}

ViewerAdapter *ViewerWidget::newViewerAdapter()
{
    return new ViewerAdapter(nullptr);
}

ViewerAdapter *ViewerWidget::createViewerAdapter()
{
    ViewerAdapter *a = newViewerAdapter();
    connect(a, &ViewerAdapter::updatedRect, this, &ViewerWidget::updatedRectSlot);
    connect(a, &ViewerAdapter::initFinished, this, &ViewerWidget::initFinishedSlot);
    connect(a, &ViewerAdapter::changedScreenRect, this, &ViewerWidget::changedScreenRectSlot);
    connect(a, &ViewerAdapter::viewerEnd, this, &ViewerWidget::onViewerEnd);
    connect(a, &ViewerAdapter::retryConn, this, &ViewerWidget::retryConnSlot);
    connect(a, &ViewerAdapter::changeCursorShape, this, &ViewerWidget::changeCursorShapeSlot);
    connect(a, &ViewerAdapter::showLocalCursor, this, &ViewerWidget::showLocalCursorSlot);
    return a;
}

void ViewerWidget::showShare(int)
{
    closing = false;
    inited = false;
    // A leftover session (shown twice without a close) is let go first.
    if (adapter && (adapter->isWorkerRunning() || adapter->getStatus() != ViewerIdle))
        releaseAdapter();
    if (!adapter)
        adapter = createViewerAdapter();
    adapter->run();
    show();
    connectTimer->start(connectTimeoutMs);
}

bool ViewerWidget::hideShare()
{
    if (!adapter)
        return true;
    adapter->stop();
    return false;
}

void ViewerWidget::setFakeFullScreen()
{
    setWindowFlags(Qt::FramelessWindowHint);
}

void ViewerWidget::releaseAdapter()
{
    if (!adapter)
        return;
    // Nothing from the old session may reach this widget any more.
    disconnect(adapter, nullptr, this, nullptr);
    ViewerAdapter *old = adapter;
    adapter = nullptr;
    old->releaseWhenFinished();
}

bool ViewerWidget::fromCurrentAdapter() const
{
    const QObject *s = sender();
    return !s || s == adapter;
}

void ViewerWidget::onViewerEnd()
{
    if (!fromCurrentAdapter())
        return;
    setCursor(Qt::ArrowCursor);
    performance.stop();
    if (adapter && !closing) {
        close();
        performance.stop();
        retryTimer->stop();
        hideButtonTimer.stop();
        releaseAdapter();
    }
}

QRect ViewerWidget::frameTargetRect(const QSize &frameSize) const
{
    if (!keepAspectRatio || frameSize.isEmpty())
        return rect();
    const QSize s = frameSize.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void ViewerWidget::updatedRectSlot(QRect r)
{
    if (!fromCurrentAdapter())
        return;
    ++performance.totalRects;
    ++performance.rects;
    const QSize frame = scaleInfo.source.size();
    if (frame.isEmpty()) {
        update();
        return;
    }
    // Frame area to widget area, rounded outwards. Smooth scaling blends
    // each widget pixel from the two nearest frame pixels, so a changed frame
    // pixel shows up to half a scaled frame pixel beyond its own area; one
    // more pixel covers the rounding.
    const QRect box = frameTargetRect(frame);
    const double sx = double(box.width()) / frame.width();
    const double sy = double(box.height()) / frame.height();
    const QRectF mapped(box.x() + r.x() * sx, box.y() + r.y() * sy, r.width() * sx, r.height() * sy);
    update(mapped.adjusted(-sx / 2, -sy / 2, sx / 2, sy / 2).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void ViewerWidget::initFinishedSlot()
{
    if (!fromCurrentAdapter())
        return;
    performance.start();
}

void ViewerWidget::changedScreenRectSlot(QRect r)
{
    if (!fromCurrentAdapter())
        return;
    scaleInfo.source = r;
    scaleInfo.calcScale();
    setGeometry(QRect(geometry().topLeft(), QSize(int(r.width() * scaleInfo.scaleX), int(r.height() * scaleInfo.scaleY))));
    update();
}

void ViewerWidget::doSceneUpdate() {}

void ViewerWidget::fpsTickSlot(double fps)
{
    setWindowTitle(QString("FPS: %1").arg(fps));
}

void ViewerWidget::statusChangedSlot(ViewerStatus) {}

void ViewerWidget::retryConnSlot(int, int tick)
{
    if (!fromCurrentAdapter())
        return;
    setCursor(Qt::ArrowCursor);
    retryCountdown = tick;
    retryTimer->start(1000);
    repaint();
}

void ViewerWidget::retryTimerSlot()
{
    if (retryCountdown-- <= 1)
        retryTimer->stop();
    repaint();
}

void ViewerWidget::changeCursorShapeSlot(QCursor)
{
    setCursor(Qt::ArrowCursor);
}

void ViewerWidget::showLocalCursorSlot(bool)
{
    setCursor(Qt::ArrowCursor);
}

void ViewerWidget::timerHideButtonSlot() {}

void ViewerWidget::timerViewerConnTimeOutSlot()
{
    if (adapter && adapter->getStatus() != ViewerConnected)
        close();
    inited = true;
}

bool ViewerWidget::mapToFrame(const QPoint &pos, bool clamp, QPoint *out) const
{
    const QSize frame = scaleInfo.source.size();
    if (frame.isEmpty())
        return false;
    int x, y;
    if (keepAspectRatio) {
        const QRect box = frameTargetRect(frame);
        if (box.isEmpty())
            return false;
        if (!clamp && !box.contains(pos))
            return false; // a band around the picture
        x = int(std::floor(double(pos.x() - box.x()) * frame.width() / box.width()));
        y = int(std::floor(double(pos.y() - box.y()) * frame.height() / box.height()));
    } else {
        // Truncated division by the single-precision factors.
        x = int(std::floor(pos.x() / scaleInfo.scaleX));
        y = int(std::floor(pos.y() / scaleInfo.scaleY));
    }
    // Never wrap below 0 or past the far edge.
    *out = QPoint(qBound(0, x, frame.width() - 1), qBound(0, y, frame.height() - 1));
    return true;
}

namespace {

uchar buttonMask(Qt::MouseButtons buttons)
{
    uchar mask = 0;
    if (buttons & Qt::LeftButton)
        mask |= 1;
    if (buttons & Qt::MiddleButton)
        mask |= 2;
    if (buttons & Qt::RightButton)
        mask |= 4;
    return mask;
}

} // namespace

void ViewerWidget::mousePressEvent(QMouseEvent *event)
{
    hideButtonTimer.stop();
    if (!operate || !adapter) {
        event->ignore();
        return;
    }
    event->accept();
    QPoint p;
    // A press on a letter-box band is not the sender's.
    if (!mapToFrame(event->localPos().toPoint(), false, &p))
        return;
    forwardedButtons |= buttonMask(event->button());
    sendPointer(p, buttonMask(event->buttons()) & forwardedButtons);
}

void ViewerWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!operate || !adapter) {
        event->ignore();
        return;
    }
    event->accept();
    const uchar released = buttonMask(event->button());
    if (!(forwardedButtons & released))
        return; // its press never reached the sender
    forwardedButtons &= uchar(~released);
    QPoint p;
    if (mapToFrame(event->localPos().toPoint(), true, &p))
        sendPointer(p, buttonMask(event->buttons()) & forwardedButtons);
}

void ViewerWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!operate || !adapter) {
        event->ignore();
        return;
    }
    event->accept();
    adapter->useRemoteCursorRplLocal(true);
    forwardedButtons &= buttonMask(event->buttons());
    QPoint p;
    // A drag carries on past the picture's edge, clamped; a plain move over
    // a band sends nothing.
    if (mapToFrame(event->localPos().toPoint(), forwardedButtons != 0, &p))
        sendPointer(p, forwardedButtons);
}

void ViewerWidget::wheelEvent(QWheelEvent *event)
{
    if (!operate || !adapter) {
        event->ignore();
        return;
    }
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return; // horizontal only: no vertical wheel button to press
    const QPointF pos = event->position();
    QPoint p;
    if (!mapToFrame(QPoint(int(pos.x()), int(pos.y())), false, &p))
        return;
    const uchar held = buttonMask(event->buttons()) & forwardedButtons;
    sendPointer(p, held | (delta > 0 ? 8 : 16));
    sendPointer(p, held);
}

void ViewerWidget::keyPressEvent(QKeyEvent *event)
{
    if (!operate || !adapter) {
        event->ignore();
        return;
    }
    event->accept();
    const uint key = uint(event->key());
    if (!forwardedKeys.contains(key))
        forwardedKeys.append(key);
    adapter->sendServerKeyEvent(key, 1, event->modifiers() & Qt::ShiftModifier);
}

void ViewerWidget::keyReleaseEvent(QKeyEvent *event)
{
    if (!operate || !adapter) {
        event->ignore();
        return;
    }
    event->accept();
    const uint key = uint(event->key());
    forwardedKeys.removeAll(key);
    adapter->sendServerKeyEvent(key, 0, event->modifiers() & Qt::ShiftModifier);
}

void ViewerWidget::sendPointer(const QPoint &framePos, uchar mask)
{
    lastPointer = framePos;
    adapter->sendServerPointerEvent(framePos.x(), framePos.y(), mask);
}

void ViewerWidget::releaseHeldInput()
{
    if (adapter) {
        if (forwardedButtons)
            sendPointer(lastPointer, 0);
        for (int i = forwardedKeys.size() - 1; i >= 0; --i)
            adapter->sendServerKeyEvent(forwardedKeys.at(i), 0, false);
    }
    forwardedButtons = 0;
    forwardedKeys.clear();
}

bool ViewerWidget::event(QEvent *event)
{
    // Releases made while another window has the keyboard (Alt+Tab, a
    // shortcut of the desktop) never reach us: what the sender holds down
    // is let go as the window loses activation. Embedded in a scene, the
    // widget hears of that only through this event, never a focus-out.
    if (event->type() == QEvent::WindowDeactivate)
        releaseHeldInput();
    return UIBaseWidget::event(event);
}

void ViewerWidget::drawStatusText(QPainter &painter, const QString &text)
{
    painter.setPen(Qt::red);
    painter.drawText(QRectF(50, scaleInfo.target.height() - 50, 200, 100), text, QTextOption());
}

void ViewerWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const auto ground = [&] { painter.fillRect(event->rect(), palette().window()); };
    if (!adapter) {
        ground();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (adapter->getStatus()) {
    case ViewerConnecting:
        ground();
        drawStatusText(painter, QStringLiteral("Connecting..."));
        return;
    case ViewerConnFailed: {
        ground();
        drawStatusText(painter, QStringLiteral("Conn Failed!"));
        QPen pen = painter.pen();
        pen.setWidth(5);
        painter.setPen(pen);
        painter.drawRect(QRect(10, 10, 450, 900));
        return;
    }
    case ViewerConnClosed:
        ground();
        drawStatusText(painter, QStringLiteral("Conn Closed!"));
        return;
    case ViewerReConnWait:
        ground();
        drawStatusText(painter, retryCountdown > 0 ? QStringLiteral("ReConn after %1 second...").arg(retryCountdown)
                                                   : QStringLiteral("Connecting..."));
        return;
    case ViewerIdle:
    case ViewerConnected:
        break;
    }

    ++performance.totalFrames;
    ++performance.frames;
    // A shallow copy taken under the short frame lock; drawing needs no lock.
    const QImage frame = adapter->getViewerContent();
    if (frame.isNull()) {
        ground();
        return;
    }
    const QRect target = frameTargetRect(frame.size());
    // Black bands beside a letter-boxed picture; nothing under the picture.
    if (keepAspectRatio) {
        for (const QRect &band : QRegion(event->rect()).subtracted(target))
            painter.fillRect(band, Qt::black);
    }
    // The whole frame into its place; the paint's clip limits the work to
    // the area that changed.
    painter.drawImage(target, frame);
}

void ViewerWidget::resizeEvent(QResizeEvent *event)
{
    scaleInfo.target = QRect(scaleInfo.target.topLeft(), event->size());
    scaleInfo.calcScale();
    UIBaseWidget::resizeEvent(event);
}

void ViewerWidget::closeEvent(QCloseEvent *event)
{
    closing = true;
    connectTimer->stop();
    if (adapter && adapter->getStatus() == ViewerConnecting)
        emit conningClosing();
    performance.stop();
    retryTimer->stop();
    hideButtonTimer.stop();
    releaseHeldInput();
    // The session ends on its own thread; this thread never waits for it.
    releaseAdapter();
    event->accept();
    emit closedSignal();
}
