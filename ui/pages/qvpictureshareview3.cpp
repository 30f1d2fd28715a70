/*
 * Runs the album in one graphics view by swapping three scenes: folder list, photo grid and
 * single-photo strip. Choosing a folder or photo leads forward, onToBackPage leads back, and two
 * saved scroll values restore the earlier position. Mouse moves scroll the hidden bars directly
 * and leave a trail of timed points, from which the release works out a fling or a page turn; when
 * that animation finishes, the pictures now in view are loaded. All scenes share the same scroll
 * bars, so a change of page stops the animations first.
 */
#include "ui/pages/qvpictureshareview3.h"

#include "ui/pages/qvphotodirlistscene.h"
#include "ui/pages/qvphotolistscene.h"
#include "ui/pages/qvphotosingleviewscene.h"
#include "ui/pages/qvphotoviewtitlebar.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

namespace {

// Milliseconds since the first call. Only differences between two readings are used, and a change
// of the system time cannot make them negative.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

QVPictureShareView3::QVPictureShareView3(QWidget *parent)
    : QGraphicsView(parent)
    , m_clock(monotonicMs)
{
    // Creates the scenes and the overlay bar, which resizeEvent uses without a check, so it comes
    // before the rest of the setup.
    init();
    // The bars are hidden but keep their range and value; dragging, flings and page turns all work
    // through them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("border:0px solid #222"));
    // A brush set on the view is drawn in place of the scene's own, so the black of the strip's
    // scene does not show; toSwitchTitleState darkens this one instead.
    setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
    m_nDirListScrollValue = 0;
    m_nPhotoListScrollValue = 0;
    m_pHorizontalAnimation = new QPropertyAnimation(this);
    m_pVerticalAnimation = new QPropertyAnimation(this);
    connect(m_pHorizontalAnimation, &QAbstractAnimation::finished, this,
            &QVPictureShareView3::onHorizontalAnimationFinished);
    connect(m_pVerticalAnimation, &QAbstractAnimation::finished, this,
            &QVPictureShareView3::onVerticalAnimationFinished);
}

void QVPictureShareView3::init()
{
    m_pDirListScene = new QVPhotoDirListScene(this);
    connect(m_pDirListScene, &QVPhotoDirListScene::sigImageUrlList, this,
            &QVPictureShareView3::onDirViewToPhotoListView);
    m_pPhotoListScene = new QVPhotoListScene(this);
    connect(m_pPhotoListScene, &QVPhotoListScene::sigToSinglePhotoView, this,
            &QVPictureShareView3::onPhotoListViewToPhotoSingleView);
    m_pSingleViewScene = new QVPhotoSingleViewScene(this);

    // A child of the view and not a scene item, so it stays in place while the strip scrolls
    // beneath it.
    m_pOverlayTitleBar = new QVPhotoViewTitleBar(this);
    m_pOverlayTitleBar->setBackgroudAlpha(204);
    m_pOverlayTitleBar->hide();
    m_pOverlayTitleBar->setShowCloseBtn(true);
    connect(m_pOverlayTitleBar, &QVPhotoViewTitleBar::sigToBack, this, &QVPictureShareView3::slotToPrePage);
    connect(m_pOverlayTitleBar, &QVPhotoViewTitleBar::sigToClose, this, &QVPictureShareView3::signalToExitPhotoMode);

    setScene(m_pDirListScene);
    centerOn(0, 0);
}

void QVPictureShareView3::setGestureClock(std::function<qint64()> clock)
{
    // An empty function brings the default clock back, because mouseMoveEvent calls m_clock
    // without a check.
    m_clock = clock ? std::move(clock) : std::function<qint64()>(monotonicMs);
}

int QVPictureShareView3::GetPictureCurrentPageIndex()
{
    // The scene on show is the only record of the current page; whatever is neither folder list
    // nor grid counts as the single photo.
    if (scene() == m_pDirListScene)
        return DirListPage;
    if (scene() == m_pPhotoListScene)
        return PhotoListPage;
    return SinglePhotoPage;
}

void QVPictureShareView3::retranslateUi()
{
    m_pDirListScene->retranslateUi();
    m_pOverlayTitleBar->retranslateUi();
}

void QVPictureShareView3::slotToPrePage()
{
    onToBackPage();
}

void QVPictureShareView3::slotToShowSelfTitleBar()
{
    m_pOverlayTitleBar->show();
}

void QVPictureShareView3::slotToHideSelfTitleBar()
{
    m_pOverlayTitleBar->hide();
}

void QVPictureShareView3::stopAnimations()
{
    m_pHorizontalAnimation->stop();
    m_pVerticalAnimation->stop();
}

void QVPictureShareView3::onDirViewToPhotoListView(QList<QString> imgUrlList)
{
    // A fling of the page being left must not run on into the next one.
    stopAnimations();
    // Read before setScene, while the bar still belongs to the folder list.
    m_nDirListScrollValue = verticalScrollBar()->value();
    setScene(m_pPhotoListScene);
    // The order matters: the cells have to exist before they are laid out, and be laid out before
    // the loading pass can find those in view.
    m_pPhotoListScene->setImageList(imgUrlList);
    m_pPhotoListScene->setSceneRange(width(), height());
    m_pPhotoListScene->toShowItemsPixmap();
    emit sigToShowTitle();
}

void QVPictureShareView3::onPhotoListViewToPhotoSingleView(QList<QString> imgList, QString imgUrl)
{
    stopAnimations();
    m_nPhotoListScrollValue = verticalScrollBar()->value();
    setScene(m_pSingleViewScene);
    m_pSingleViewScene->setPhotoUrlList(imgList, imgUrl);
    m_pSingleViewScene->setSceneRange(width(), height());
    const int i = m_pSingleViewScene->getFirstInIndex();
    // Needs the range set up by setSceneRange, since a scroll bar clamps its value. In a 1000 wide
    // view photo 3 starts at 1030 * 3 = 3090. The loading pass comes after, as it reads this
    // position.
    horizontalScrollBar()->setValue(int((m_pSingleViewScene->getItemSpace() + width()) * i));
    m_pSingleViewScene->toShowItemsPixmap();
    emit sigToHideTitle();
    m_pOverlayTitleBar->show();
    m_pOverlayTitleBar->raise();
}

void QVPictureShareView3::onToBackPage()
{
    // Nothing comes before the folder list, so going back from it asks to leave photo mode.
    if (scene() == m_pDirListScene) {
        emit signalToExitPhotoMode();
        emit sigToShowTitle();
    } else if (scene() == m_pPhotoListScene) {
        stopAnimations();
        m_nPhotoListScrollValue = verticalScrollBar()->value();
        setScene(m_pDirListScene);
        // Restored after setScene, when the bar has the folder list's range again.
        verticalScrollBar()->setValue(m_nDirListScrollValue);
        emit sigToShowTitle();
    } else if (scene() == m_pSingleViewScene) {
        stopAnimations();
        setScene(m_pPhotoListScene);
        verticalScrollBar()->setValue(m_nPhotoListScrollValue);
        m_pOverlayTitleBar->hide();
        // A tap may have darkened the background for the photo; the grid and
        // the folder list draw dark on it and need their white back.
        setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
        emit sigToShowTitle();
    }
}

void QVPictureShareView3::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    m_pOverlayTitleBar->setFixedWidth(event->size().width());
    const int w = event->size().width();
    const int h = event->size().height();
    // All scenes are laid out, also those not on show, so a page returned to already fits the
    // view.
    m_pDirListScene->setSceneRange(w, h);
    m_pPhotoListScene->setSceneRange(w, h);
    m_pSingleViewScene->setSceneRange(w, h);
}

void QVPictureShareView3::mousePressEvent(QMouseEvent *event)
{
    m_lastPoint = m_pressPoint = event->pos();
    // Remembers where the strip stood, because the drag itself moves the bar and the release
    // counts pages from here.
    m_dPressScrollValue = horizontalScrollBar()->value();
    // Pressing catches a running fling. stop() does not emit finished(), so this starts no loading
    // pass.
    stopAnimations();
    // An empty trail is what lets the release tell a tap from a swipe.
    m_pointTrail.clear();
    QGraphicsView::mousePressEvent(event);
}

void QVPictureShareView3::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->pos();
    m_moveDelta = pos - m_lastPoint;
    m_lastPoint = pos;
    // Only the latest points are kept, so the speed is that of the end of the swipe and not the
    // average of a long drag.
    if (m_pointTrail.size() >= kTrailLength)
        m_pointTrail.removeFirst();
    m_pointTrail.append(qMakePair(pos, m_clock()));
    horizontalScrollBar()->setValue(int(horizontalScrollBar()->value() - m_moveDelta.x()));
    verticalScrollBar()->setValue(int(verticalScrollBar()->value() - m_moveDelta.y()));
    QGraphicsView::mouseMoveEvent(event);
}

void QVPictureShareView3::animateScrollBar(QPropertyAnimation *animation, QScrollBar *bar, double end, int duration)
{
    // Kept in range here: a swipe measured over no time at all gives an
    // endless speed, which the scroll bar's int property cannot take.
    end = qBound(double(bar->minimum()), end, double(bar->maximum()));
    animation->setTargetObject(bar);
    animation->setPropertyName("value");
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->setDuration(duration);
    animation->setStartValue(double(bar->value()));
    animation->setEndValue(end);
    animation->start();
}

void QVPictureShareView3::mouseReleaseEvent(QMouseEvent *event)
{
    if (scene() == m_pDirListScene || scene() == m_pPhotoListScene) {
        if (m_pointTrail.size() >= 2) {
            const auto &first = m_pointTrail.first();
            const auto &last = m_pointTrail.last();
            const double dy = first.first.y() - last.first.y();
            // Points of one millisecond count as one: the speed stays finite.
            const double t = qMax<qint64>(1, last.second - first.second);
            const double v = verticalScrollBar()->value();
            // The fling runs on for half a second's worth of the measured speed: 200 pixels
            // upwards in 100 ms is 2000 per second, so the list scrolls 1000 further.
            animateScrollBar(m_pVerticalAnimation, verticalScrollBar(), v + dy * 1000 / t * 0.5, 1000);
        }
    } else if (scene() == m_pSingleViewScene) {
        // Fewer than two points give no speed, so a press with at most one stray move counts as a
        // tap and toggles the title bar.
        if (m_pointTrail.size() < 2) {
            toSwitchTitleState();
        } else {
            const auto &first = m_pointTrail.first();
            const auto &last = m_pointTrail.last();
            const double t = qMax<qint64>(1, last.second - first.second);
            const double vx = (first.first.x() - last.first.x()) * 1000 / t;
            const double W = width();
            const double s = m_pSingleViewScene->getItemSpace();
            // Whole pages left of the press position: 2060 / (30 + 1000) is page 2. A strip caught
            // between two photos counts as the left one.
            int page = int(m_dPressScrollValue / (s + W));
            const double dx = m_pressPoint.x() - event->pos().x();
            // The page turns only if the final movement goes the same way as the whole drag.
            // Pulling left and flicking back gives opposite signs, so the strip returns to its
            // page.
            if (vx * dx > 0)
                page = dx > 0 ? page + 1 : page - 1;
            // The page may be -1 or one past the end here; animateScrollBar clamps the target to
            // the first or last photo.
            animateScrollBar(m_pHorizontalAnimation, horizontalScrollBar(), (W + s) * page, 500);
        }
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void QVPictureShareView3::onHorizontalAnimationFinished()
{
    // If the page changes within the 100 ms, the strip is in no view, so the pass finds nothing to
    // show and releases its pictures.
    if (scene() == m_pSingleViewScene)
        QTimer::singleShot(100, m_pSingleViewScene, &QVPhotoSingleViewScene::toShowItemsPixmap);
}

void QVPictureShareView3::onVerticalAnimationFinished()
{
    // The folder list needs no pass: its previews are all queued when the folders are set.
    if (scene() == m_pPhotoListScene)
        m_pPhotoListScene->toShowItemsPixmap();
}

void QVPictureShareView3::toSwitchTitleState()
{
    // isHidden() reports an explicit hide and, unlike isVisible(), does not depend on whether the
    // parent is on screen.
    if (m_pOverlayTitleBar->isHidden()) {
        m_pOverlayTitleBar->show();
        setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
    } else {
        m_pOverlayTitleBar->hide();
        setBackgroundBrush(QBrush(Qt::black, Qt::SolidPattern));
    }
}
