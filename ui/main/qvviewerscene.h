#pragma once

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QImage>
#include <QPointer>

class ControlClickBtn;
class DeviceInfo;

class QPropertyAnimation;
class QTimer;
class QVViewerTitleitem;

// The scene of the viewer window: the embedded viewer widget, turned in
// quarter turns on request, under a title bar that slides away by itself.
class QVViewerScene : public QGraphicsScene
{
    Q_OBJECT
public:
    QVViewerScene(int w, int h);
    ~QVViewerScene() override;

    void resizeScene(int w, int h);
    void setWidget(QWidget *widget);
    void setWigetRect(QRect rect);
    void setSenderInfo(DeviceInfo *info);
    void setRotation(int angle);
    void activate();

    // Hands the embedded widget back to its owner without deleting it; the
    // proxy goes. Returns the widget, or null when none was embedded.
    QWidget *releaseWidget();

    // Read-only views, for the main window's tools and tests.
    QGraphicsProxyWidget *proxy() const { return proxyWidget; }
    QVViewerTitleitem *title() const { return titleItem; }
    ControlClickBtn *rotateButton() const { return leftRotateButton; }
    ControlClickBtn *closeButtonItem() const { return closeButton; }
    QTimer *titleHideTimer() const { return hideTimer; }

signals:
    void closeViewer();
    void rotationViewer(bool isleft);

public slots:
    void onAniFinished();
    void onHideTitleBar();
    void onUpdateImage(QImage image);
    void onLeftRotationBtn(QString);
    void onRightRotationBtn(QString);
    void onCloseRotationBtn(QString);
    void onTimerStart();

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    // The black ground only where no opaque embedded widget covers it.
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    // The scene area that the embedded widget paints over entirely; empty
    // when it is hidden, translucent, or turned other than in quarter turns.
    QRect opaqueWidgetArea() const;
    void placeButtons(int w);
    QGraphicsProxyWidget *ensureProxy();

    QPropertyAnimation *titleAnimation = nullptr;
    ControlClickBtn *leftRotateButton = nullptr;
    ControlClickBtn *closeButton = nullptr;
    QVViewerTitleitem *titleItem = nullptr;
    // Qt deletes a proxy when its widget is deleted, so it must not dangle.
    QPointer<QGraphicsProxyWidget> proxyWidget;
    QTimer *hideTimer = nullptr;
};
