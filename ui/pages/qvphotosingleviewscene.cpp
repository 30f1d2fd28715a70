/*
 * Places the photos of a folder in a horizontal strip of view-sized cells and loads pictures
 * around the one in view. setPhotosInfo builds the cells and notes the index of the chosen photo,
 * and setSceneRange gives them their geometry. The caller then scrolls to that index before
 * toShowItemsPixmap, because the loading pass picks its cells by scroll position.
 */
#include "ui/pages/qvphotosingleviewscene.h"

#include "ui/pages/qvloadphotothread.h"
#include "ui/pages/qvphotothumbnailitem.h"

#include <QGraphicsView>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

namespace {

// Photos are shown at most screen-sized, so that is all that is decoded.
int largestScreenSide()
{
    int side = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        // QScreen reports device-independent sizes, so the ratio turns them into real pixels: 1280
        // x 800 at ratio 2 counts as 2560.
        const QSize size = screen->size() * screen->devicePixelRatio();
        side = qMax(side, qMax(size.width(), size.height()));
    }
    // With no screen listed the decoding limit still has to be a usable size, not 0.
    return side > 0 ? side : 3840;
}

} // namespace

QVPhotoSingleViewPanel::QVPhotoSingleViewPanel(QGraphicsItem *parent)
    : QVPhotoCellPanel(parent)
{
    m_pLoadThread->setMaxImageSide(largestScreenSide());
}

void QVPhotoSingleViewPanel::setItems(QList<QString> photoUrlList)
{
    discardCells();
    if (!childItems().isEmpty())
        return;
    for (const QString &url : photoUrlList) {
        QVPhotoThumbnailItem *cell = appendCell(url);
        cell->disconnect(this);
    }
}

void QVPhotoSingleViewPanel::reLayoutItems(double view_w, double view_h)
{
    for (int i = 0; i < m_cells.size(); ++i) {
        m_cells[i]->setPos(i * (view_w + m_dItemSpace), 0);
        m_cells[i]->resize(view_w, view_h);
    }
    // There is no gap after the last photo: three photos in a 1000 wide view take 1030 * 3 - 30 =
    // 3060, so the scroll range ends at 2060, exactly where the third begins. An empty strip is
    // one view wide.
    const double width = m_cells.isEmpty() ? view_w : (view_w + m_dItemSpace) * m_cells.size() - m_dItemSpace;
    resize(width, view_h);
}

void QVPhotoSingleViewPanel::setPhotosInfo(QList<QString> allImage, QString curImgUrl)
{
    discardCells();
    // Full pictures still queued for the strip shown before are not wanted.
    m_pLoadThread->clearQueue();
    for (int i = 0; i < allImage.size(); ++i) {
        appendCell(allImage.at(i));
        // The search runs to the end, so of a path listed twice the last position counts.
        if (allImage.at(i) == curImgUrl)
            m_nFirstInIndex = i;
    }
    m_photoUrlList = allImage;
}

QVPhotoSingleViewScene::QVPhotoSingleViewScene(QObject *parent)
    : QGraphicsScene(parent)
    , m_pPanel(new QVPhotoSingleViewPanel)
{
    setBackgroundBrush(QBrush(Qt::black, Qt::SolidPattern));
    addItem(m_pPanel);
}

void QVPhotoSingleViewScene::setSceneRange(double w, double h)
{
    m_pPanel->reLayoutItems(w, h);
    setSceneRect(0, 0, m_pPanel->boundingRect().width(), h);
}

void QVPhotoSingleViewScene::setPhotoUrlList(const QList<QString> &urls, const QString &current)
{
    m_pPanel->setPhotosInfo(urls, current);
}

void QVPhotoSingleViewScene::toShowItemsPixmap()
{
    QList<QGraphicsItem *> keep;
    const QList<QGraphicsView *> shownIn = views();
    if (!shownIn.isEmpty()) {
        QGraphicsView *view = shownIn.first();
        const QRectF area(view->horizontalScrollBar()->value(), 0, view->width(), view->height());
        keep = items(area, Qt::IntersectsItemShape, Qt::DescendingOrder);
        // The panel lies beneath its cells and would be the last entry, where the code below
        // expects a photo.
        keep.removeAll(m_pPanel);
    }
    m_pPanel->beginLoadingPass();
    for (int i = keep.size() - 1; i >= 0; --i) {
        if (auto *cell = dynamic_cast<QVPhotoThumbnailItem *>(keep.at(i)))
            cell->toShowPixmap();
    }
    if (!keep.isEmpty()) {
        const QList<QVPhotoThumbnailItem *> photos = m_pPanel->getPhotoItems();
        // Items come topmost first and later cells lie higher, so the last entry is the leftmost
        // photo in view, even in the middle of a swipe.
        auto *last = dynamic_cast<QVPhotoThumbnailItem *>(keep.last());
        const int g = photos.indexOf(last);
        // g == -1 (not a photo) asks for none of the neighbours below.
        const int neighbours[] = { g - 2, g - 1, g + 1, g + 2 };
        // At either end of the strip the missing neighbours are skipped: for g = 0 of five photos
        // only 1 and 2 are asked for.
        for (int n : neighbours) {
            if (g < 0 || n < 0 || n >= photos.size())
                continue;
            QVPhotoThumbnailItem *cell = photos.at(n);
            cell->toShowPixmap();
            // During a swipe two photos are in view, so g + 1 may be in the list already.
            if (!keep.contains(cell))
                keep.append(cell);
        }
    }
    // Has to wait until the neighbours have joined the list, or the pass would release cells it
    // has just asked to show.
    m_pPanel->toReleaseItemMemory(keep);
    m_pPanel->startLoadingImage();
}
