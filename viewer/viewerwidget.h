#pragma once
// The window that shows a sender's screen: starts and stops a viewing
// session, draws its frame scaled (or letter-boxed) or a status text, and
// forwards keys, pointer and wheel while the sender allows control.

#include "viewer/scaleinfo.h"
#include "viewer/simpleperformance.h"
#include "viewer/uibasewidget.h"
#include "viewer/vieweradapter.h"

#include <QTimer>
#include <QVector>

class ViewerWidget : public UIBaseWidget
{
    Q_OBJECT
public:
    explicit ViewerWidget(QWidget *parent = nullptr);
    ~ViewerWidget() override;

    void showShare(int screen);
    // True when no session runs; else asks it to stop (the widget closes
    // itself when it has ended) and returns false.
    bool hideShare();
    void setDeviceType(char type) { deviceType = type; }
    void setKeepAspectRatio(bool keep) { keepAspectRatio = keep; }
    bool isMobile() const { return deviceType == 1 || deviceType == 2; }
    bool isInited() const { return inited; }
    void setFakeFullScreen();

    // The running session, or null.
    ViewerAdapter *viewerAdapter() const { return adapter; }
    // The connect time-out (10000 ms); shorter in tests.
    void setConnectTimeout(int ms) { connectTimeoutMs = ms; }
    // Where the frame is drawn for a frame of that size, in widget pixels.
    QRect frameTargetRect(const QSize &frameSize) const;

    // The sending device allows control: keys and pointer are forwarded.
    bool operate = false;

signals:
    void conningClosing();
    void closedSignal();

public slots:
    void onViewerEnd();
    void updatedRectSlot(QRect rect);
    void initFinishedSlot();
    void changedScreenRectSlot(QRect rect);
    void doSceneUpdate();
    void fpsTickSlot(double fps);
    void statusChangedSlot(ViewerStatus v);
    void retryConnSlot(int rc, int tick);
    void retryTimerSlot();
    void changeCursorShapeSlot(QCursor cursor);
    void showLocalCursorSlot(bool on);
    void timerHideButtonSlot();
    void timerViewerConnTimeOutSlot();

protected:
    // Makes the session object; a seam so tests can supply their own.
    virtual ViewerAdapter *newViewerAdapter();
    ViewerAdapter *createViewerAdapter();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool fromCurrentAdapter() const;
    void releaseAdapter();
    // Widget position to framebuffer pixel; false in the letter-box bands
    // unless clamp is set.
    bool mapToFrame(const QPoint &pos, bool clamp, QPoint *out) const;
    void drawStatusText(QPainter &painter, const QString &text);
    void sendPointer(const QPoint &framePos, uchar mask);
    // Releases on the sender every key and button whose press it got.
    void releaseHeldInput();

    ViewerAdapter *adapter = nullptr;
    ScaleInfo scaleInfo;
    SimplePerformance performance;
    QTimer *retryTimer = nullptr;
    int retryCountdown = 0;
    QTimer hideButtonTimer;
    bool closing = false;
    char deviceType = 0;
    bool keepAspectRatio = false;
    QTimer *connectTimer = nullptr;
    bool inited = false;
    int connectTimeoutMs = 10000;
    // Buttons whose press was sent: only their state travels with moves.
    uchar forwardedButtons = 0;
    // Keys whose press was sent and not yet their release, oldest first.
    QVector<uint> forwardedKeys;
    // Where the last pointer event put the sender's pointer.
    QPoint lastPointer;
};
