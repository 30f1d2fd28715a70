/*
 * Lays the photos of one folder out as a grid and loads pictures for the cells in view.
 * setImageList builds the cells, setSceneRange places them, and toShowItemsPixmap runs a loading
 * pass; the pass finds cells by their geometry, so it has to come last. A clicked cell sends its
 * path to the panel, which passes it on together with the whole list.
 */
#include "ui/pages/qvphotolistscene.h"

#include "ui/pages/qvloadphotothread.h"
#include "ui/pages/qvphotothumbnailitem.h"

#include <QGraphicsView>
#include <QScrollBar>
#include <QtMath>

QVPhotoListPanel::QVPhotoListPanel(QGraphicsItem *parent)
    : QVPhotoCellPanel(parent)
{
    m_pLoadThread->toNarrowImage(true);
}

void QVPhotoListPanel::setPhotoUrlList(const QList<QString> &urls)
{
    discardCells();
    // Thumbnails still queued for the folder shown before are not wanted.
    m_pLoadThread->clearQueue();
    for (const QString &url : urls) {
        QVPhotoThumbnailItem *cell = appendCell(url);
        connect(cell, &QVPhotoThumbnailItem::sigToEnterSinglePhotoView, this, &QVPhotoListPanel::onItemClicked);
        cell->setOnlyShowCenterImage(true);
    }
    m_photoUrlList = urls;
}

void QVPhotoListPanel::reLayoutItems(double w, double h)
{
    const int columns = w > h ? 9 : 6;
    // Rounded up so that no strip stays empty at the right: for w = 1920 in landscape, (1920 - 8 *
    // 5) / 9 = 208.9 gives cells of 209, and the grid is 1921 wide.
    const int s = int(qCeil((w - (columns - 1) * kGap) / columns));
    const int rows = int(qCeil(double(m_cells.size()) / columns));
    const double content = double(rows - 1) * kGap + double(rows) * s;
    // 20 photos in 9 columns of 209 make 3 rows and 637 pixels, so a 1080 high view still gets
    // 1080. With no photos the content is -5 and h wins as well.
    setHeight(qMax(content, h));
    for (int i = 0; i < m_cells.size(); ++i) {
        m_cells[i]->setPos((i % columns) * (s + kGap), (i / columns) * (s + kGap));
        m_cells[i]->resize(s, s);
    }
}

void QVPhotoListPanel::onItemClicked(QString imgUrl)
{
    emit sigToSinglePhotoView(m_photoUrlList, imgUrl);
}

QVPhotoListScene::QVPhotoListScene(QObject *parent)
    : QGraphicsScene(parent)
    , m_pPanel(new QVPhotoListPanel)
{
    setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
    connect(m_pPanel, &QVPhotoListPanel::sigToSinglePhotoView, this, &QVPhotoListScene::sigToSinglePhotoView);
    addItem(m_pPanel);
}

void QVPhotoListScene::setSceneRange(double w, double h)
{
    m_pPanel->reLayoutItems(w, h);
    setSceneRect(0, 0, w, m_pPanel->boundingRect().height());
}

void QVPhotoListScene::setImageList(const QList<QString> &urls)
{
    m_pPanel->setPhotoUrlList(urls);
}

void QVPhotoListScene::toShowItemsPixmap()
{
    QList<QGraphicsItem *> visible;
    const QList<QGraphicsView *> shownIn = views();
    if (!shownIn.isEmpty()) {
        QGraphicsView *view = shownIn.first();
        // The scroll value serves as a scene coordinate, which relies on the scene starting at 0
        // and the view being unscaled.
        const QRectF area(0, view->verticalScrollBar()->value(), view->width(), view->height());
        visible = items(area, Qt::IntersectsItemShape, Qt::DescendingOrder);
    }
    m_pPanel->beginLoadingPass();
    // The list runs from the topmost item down and later siblings lie higher, so walking it
    // backwards asks for the first photos first.
    for (int i = visible.size() - 1; i >= 0; --i) {
        if (auto *cell = dynamic_cast<QVPhotoThumbnailItem *>(visible.at(i)))
            cell->toShowPixmap();
    }
    m_pPanel->toReleaseItemMemory(visible);
    m_pPanel->startLoadingImage();
}
