#pragma once

#include <QGraphicsView>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPointF>

#include <functional>

class QKeyEvent;
class QPropertyAnimation;
class QScrollBar;
class QVPhotoDirListScene;
class QVPhotoListScene;
class QVPhotoSingleViewScene;
class QVPhotoViewTitleBar;

// The album's view: it switches between the folder list, the photo grid and
// the single-photo strip, and turns drags into scrolling, flings and snaps.
class QVPictureShareView3 : public QGraphicsView
{
    Q_OBJECT
public:
    enum PhotoPageIndex { DirListPage = 1, PhotoListPage = 2, SinglePhotoPage = 3 };
    // Points kept for the swipe speed.
    static constexpr int kTrailLength = 21;

    explicit QVPictureShareView3(QWidget *parent = nullptr);

    void onToBackPage();
    int GetPictureCurrentPageIndex();
    void retranslateUi();
    void startEmitSceneShots() {}
    void myKeyReleaseEvent(QKeyEvent *) {}
    QImage getViewImage() { return QImage(); }

    QVPhotoDirListScene *dirListScene() const { return m_pDirListScene; }
    QVPhotoListScene *photoListScene() const { return m_pPhotoListScene; }
    QVPhotoSingleViewScene *singleViewScene() const { return m_pSingleViewScene; }
    QVPhotoViewTitleBar *overlayTitleBar() const { return m_pOverlayTitleBar; }
    QPropertyAnimation *horizontalAnimation() const { return m_pHorizontalAnimation; }
    QPropertyAnimation *verticalAnimation() const { return m_pVerticalAnimation; }
    // The clock of the swipe speed, in milliseconds; monotonic, so a swipe
    // across midnight or a clock change cannot give a negative time (tests
    // replace it).
    void setGestureClock(std::function<qint64()> clock);

signals:
    void signalToExitPhotoMode();
    void sigToHideTitle();
    void sigToShowTitle();

public slots:
    void slotToPrePage();
    void slotToShowSelfTitleBar();
    void slotToHideSelfTitleBar();
    void slotToExitPictureShareMode() {}

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onDirViewToPhotoListView(QList<QString> imgUrlList);
    void onPhotoListViewToPhotoSingleView(QList<QString> imgList, QString imgUrl);
    void onHorizontalAnimationFinished();
    void onVerticalAnimationFinished();
    void toSwitchTitleState();

private:
    void init();
    void stopAnimations();
    // Runs `animation` on the scroll bar's value, the end kept inside its range.
    void animateScrollBar(QPropertyAnimation *animation, QScrollBar *bar, double end, int duration);

    QVPhotoDirListScene *m_pDirListScene = nullptr;
    QVPhotoListScene *m_pPhotoListScene = nullptr;
    QVPhotoSingleViewScene *m_pSingleViewScene = nullptr;
    int m_nDirListScrollValue = 0;
    int m_nPhotoListScrollValue = 0;
    QPropertyAnimation *m_pHorizontalAnimation = nullptr;
    QPropertyAnimation *m_pVerticalAnimation = nullptr;
    double m_dPressScrollValue = 0;
    QPointF m_pressPoint;
    QPointF m_moveDelta;
    QPointF m_lastPoint;
    QList<QPair<QPointF, qint64>> m_pointTrail;
    QVPhotoViewTitleBar *m_pOverlayTitleBar = nullptr;
    std::function<qint64()> m_clock;
};
