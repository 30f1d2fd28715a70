/*
 * Hosts a viewer widget inside a graphics scene, under a title strip that slides in and out. The
 * widget sits in a proxy at the bottom, and the strip lies above it with the rotate and close
 * buttons as its children. A mouse release toggles the strip, and a single-shot timer puts it away
 * five seconds after it has slid in. The buttons change nothing here themselves: they emit
 * signals, and setRotation() does the turning when called. Background painting leaves out the
 * pixels that an opaque widget will cover.
 */
#include "ui/main/qvviewerscene.h"

#include "core/deviceinfo.h"
#include "ui/main/qvviewertitleitem.h"
#include "ui/toolkit/controlclickbtn.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <cmath>

QVViewerScene::QVViewerScene(int w, int h)
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    const QString skin = QVUIDataManager::getAppPath() + QStringLiteral("/skin/");
    const int H = ui->viewerTitleHeight;
    const int M = ui->viewerButtonMargin;

    setSceneRect(0, 0, w, h);
    setBackgroundBrush(QColor(0, 0, 0, 255));

    ensureProxy();

    titleItem = new QVViewerTitleitem(w, H, skin + QStringLiteral("viewertitle.png"));
    titleItem->setTextFont(ui->titleFont);
    titleItem->setZValue(10);
    addItem(titleItem);
    titleItem->setPos(0, 0);

    // Both buttons are children of titleItem, so their positions are relative to it and they slide
    // along with it.
    leftRotateButton = new ControlClickBtn(H, H, titleItem);
    connect(leftRotateButton, &ControlClickBtn::clicked, this, &QVViewerScene::onLeftRotationBtn);
    leftRotateButton->setEnableBgEllipse(false);
    leftRotateButton->setImage(skin + QStringLiteral("viewer_left_rotiaon.png"));
    leftRotateButton->setPos(w - M - 1.5 * H, 0);

    closeButton = new ControlClickBtn(H, H, titleItem);
    closeButton->setHoverBackgroundColor(QColor(241, 90, 36, 204));
    connect(closeButton, &ControlClickBtn::clicked, this, &QVViewerScene::onCloseRotationBtn);
    closeButton->setEnableBgEllipse(false);
    closeButton->setImage(skin + QStringLiteral("viewer_close.png"));
    closeButton->setPos(w - M - 0.75 * H, 0);

    titleAnimation = new QPropertyAnimation(titleItem, "pos", this);
    connect(titleAnimation, &QPropertyAnimation::finished, this, &QVViewerScene::onAniFinished);
    titleAnimation->setEasingCurve(QEasingCurve::Linear);
    titleAnimation->setDuration(300);

    hideTimer = new QTimer;
    hideTimer->setSingleShot(true);
    connect(hideTimer, &QTimer::timeout, this, &QVViewerScene::onHideTitleBar);
}

QVViewerScene::~QVViewerScene()
{
    // The timer was created without a parent, so nothing else deletes it; the animation goes as a
    // child of the scene.
    delete hideTimer;
}

// Creates the proxy on first use and again whenever proxyWidget is null, since Qt deletes a proxy
// together with its embedded widget. Code that must not create one tests proxyWidget instead.
QGraphicsProxyWidget *QVViewerScene::ensureProxy()
{
    if (!proxyWidget) {
        proxyWidget = new QGraphicsProxyWidget;
        addItem(proxyWidget);
        proxyWidget->setZValue(0);
    }
    return proxyWidget;
}

// With w 800, a title height of 40, a margin of 10 and buttons 40 wide, rotate goes to x 702 and
// close to 750. That leaves 8 pixels between them and the margin free at the right.
void QVViewerScene::placeButtons(int w)
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    const int H = ui->viewerTitleHeight;
    const int M = ui->viewerButtonMargin;
    leftRotateButton->setPos(int(w - M - 2.2 * H), int((H - leftRotateButton->boundingRect().height()) / 2));
    closeButton->setPos(int(w - M - H), int((H - closeButton->boundingRect().height()) / 2));
}

void QVViewerScene::resizeScene(int w, int h)
{
    setSceneRect(0, 0, w, h);
    titleItem->updateBoundingRect(w, QVUIDataManager::GetInstance()->viewerTitleHeight);
    placeButtons(w);
}

void QVViewerScene::setWidget(QWidget *widget)
{
    // The proxy went with a widget deleted elsewhere; a new one takes the next.
    QGraphicsProxyWidget *proxy = ensureProxy();
    if (proxy->widget() == widget)
        return;
    proxy->setWidget(widget);
}

// Ownership passes to the caller, because setWidget(nullptr) takes the widget out of the proxy
// without deleting it. It is hidden since outside the scene it could appear as a window of its
// own. Returns null if there is no proxy or no widget.
QWidget *QVViewerScene::releaseWidget()
{
    if (!proxyWidget)
        return nullptr;
    QWidget *widget = proxyWidget->widget();
    if (widget) {
        proxyWidget->setWidget(nullptr);
        widget->hide();
    }
    return widget;
}

void QVViewerScene::setWigetRect(QRect) {}

void QVViewerScene::setSenderInfo(DeviceInfo *info)
{
    if (titleItem && info)
        titleItem->setTitleText(info->name);
}

void QVViewerScene::setRotation(int angle)
{
    QWidget *widget = proxyWidget ? proxyWidget->widget() : nullptr;
    if (!widget)
        return;

    // An angle of -1 is a reset rather than a turn: the widget is made two pixels larger than the
    // scene each way and set upright at the origin.
    if (angle == -1) {
        widget->resize(qRound(sceneRect().width()) + 2, qRound(sceneRect().height()) + 2);
        proxyWidget->setPos(0, 0);
        proxyWidget->setRotation(0);
        return;
    }

    const int w = widget->width();
    const int h = widget->height();
    proxyWidget->setPos(0, 0);
    // Width and height are swapped so that a quarter turn fills the same area. An upright 800 by
    // 400 widget becomes 400 by 800, turns about (200, 400) and is moved to (200, -200), which
    // puts its centre back at (400, 200). Turned by 90 it covers 800 by 400 from the origin again.
    // The next quarter turn starts from 90, swaps back to 800 by 400 and needs no move.
    widget->resize(h, w);
    proxyWidget->setTransformOriginPoint(h / 2, w / 2);
    const int r = int(proxyWidget->rotation());
    const int unturned = r % 360;
    // Lying unturned, the resized widget is moved so that its centre stays
    // where the old centre was.
    if (unturned == -180 || unturned == 0 || unturned == 180)
        proxyWidget->setPos(w / 2 - h / 2, h / 2 - w / 2);
    proxyWidget->setRotation((r + angle) % 360);
}

void QVViewerScene::activate()
{
    if (titleItem->y() < 0) {
        titleAnimation->setStartValue(titleItem->pos());
        titleAnimation->setEndValue(QPointF(int(titleItem->x()), 0));
        // If the strip is still sliding, the running animation just takes the new end value.
        if (titleAnimation->state() != QAbstractAnimation::Running)
            titleAnimation->start();
    } else if (titleItem->y() == 0) {
        onHideTitleBar();
        // onHideTitleBar() is a toggle, so a countdown left running would bring the strip back
        // down after it was sent away.
        hideTimer->stop();
    }
}

void QVViewerScene::onAniFinished()
{
    // The animation also finishes after sliding out; y is then negative and no countdown starts.
    if (titleItem->y() >= 0)
        hideTimer->start(5000);
}

void QVViewerScene::onTimerStart()
{
    if (titleItem->y() >= 0)
        hideTimer->start(5000);
}

// Goes by the strip's position rather than its name: at y 0 or below the top edge it slides out by
// its own height, otherwise it slides in. A running animation is stopped first because start()
// would ignore it.
void QVViewerScene::onHideTitleBar()
{
    if (titleAnimation->state() == QAbstractAnimation::Running)
        titleAnimation->stop();
    titleAnimation->setStartValue(titleItem->pos());
    if (titleItem->y() >= 0)
        titleAnimation->setEndValue(QPointF(int(titleItem->x()), -titleItem->boundingRect().height()));
    else
        titleAnimation->setEndValue(QPointF(int(titleItem->x()), 0));
    titleAnimation->start();
}

void QVViewerScene::onUpdateImage(QImage) {}

void QVViewerScene::onLeftRotationBtn(QString)
{
    emit rotationViewer(true);
}

void QVViewerScene::onRightRotationBtn(QString)
{
    emit rotationViewer(false);
}

void QVViewerScene::onCloseRotationBtn(QString)
{
    emit closeViewer();
}

// The scene pixels the widget is certain to paint, or an empty rectangle when that cannot be told.
// Hidden, translucent or not declared opaque all count as uncertain.
QRect QVViewerScene::opaqueWidgetArea() const
{
    const QWidget *widget = proxyWidget ? proxyWidget->widget() : nullptr;
    if (!widget || !proxyWidget->isVisible() || !widget->isVisible() || proxyWidget->opacity() < 1.0
        || !widget->testAttribute(Qt::WA_OpaquePaintEvent))
        return QRect();
    const QTransform transform = proxyWidget->sceneTransform();
    // mapRect() returns a bounding box, which equals the widget's real outline only at quarter
    // turns; at a slant its corners would be left unpainted.
    if (!transform.isAffine() || (transform.isRotating() && std::fmod(proxyWidget->rotation(), 90.0) != 0.0))
        return QRect();
    // Whole pixels inside the turned rectangle only.
    const QRectF area = transform.mapRect(QRectF(QPointF(0, 0), widget->size()));
    // The tolerance absorbs rounding from the rotation: a left edge of 0.0000000001 gives 0, where
    // a bare ceil would give 1 and lose a column.
    const QPoint topLeft(int(std::ceil(area.left() - 1e-6)), int(std::ceil(area.top() - 1e-6)));
    const QPoint bottomRight(int(std::floor(area.right() + 1e-6)), int(std::floor(area.bottom() + 1e-6)));
    // QRect takes its bottom right corner as inclusive, so edges 0 and 800 become pixels 0 to 799.
    return QRect(topLeft, bottomRight - QPoint(1, 1));
}

void QVViewerScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    const QRect covered = opaqueWidgetArea();
    if (covered.isEmpty()) {
        QGraphicsScene::drawBackground(painter, rect);
        return;
    }
    // The exposed area grown to whole pixels, less what the widget covers.
    const QRegion uncovered = QRegion(rect.toAlignedRect()).subtracted(covered);
    for (const QRect &part : uncovered)
        painter->fillRect(part, backgroundBrush());
}

void QVViewerScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItem *item = itemAt(event->scenePos(), QTransform());
    if (item && item->type() == ControlClickBtn::ControlClickBtnType)
        static_cast<ControlClickBtn *>(item)->btnClicked();
    // Runs for a release on a button too, so pressing rotate while the strip is fully in also
    // sends it away.
    activate();
    QGraphicsScene::mouseReleaseEvent(event);
}
