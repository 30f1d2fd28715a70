#include "ui/pages/qvphotocellpanel.h"

#include "ui/pages/qvloadphotothread.h"
#include "ui/pages/qvphotothumbnailitem.h"

#include <QGraphicsScene>

QVPhotoCellPanel::QVPhotoCellPanel(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
    , m_pLoadThread(new QVLoadPhotoThread(this))
{
    // Emitted on the worker; the picture is copied into the GUI thread's queue.
    connect(m_pLoadThread, &QVLoadPhotoThread::sigUpdateImage, this, &QVPhotoCellPanel::updateImageItem,
            Qt::QueuedConnection);
}

QVPhotoCellPanel::~QVPhotoCellPanel()
{
    // A thread let go by shutDown() has left this panel and deletes itself.
    m_pLoadThread->shutDown();
}

void QVPhotoCellPanel::beginLoadingPass()
{
    m_pLoadThread->clearQueue();
}

void QVPhotoCellPanel::startLoadingImage()
{
    m_pLoadThread->slotStartLoadImage();
}

void QVPhotoCellPanel::toReleaseItemMemory(QList<QGraphicsItem *> keep)
{
    for (QVPhotoThumbnailItem *cell : qAsConst(m_cells)) {
        if (!keep.contains(cell))
            cell->releasePixmapMemory();
    }
}

void QVPhotoCellPanel::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *)
{
}

void QVPhotoCellPanel::updateImageItem(QString url, QImage image)
{
    for (QVPhotoThumbnailItem *cell : qAsConst(m_cells)) {
        if (cell->getPixmapUrl() == url) {
            // Only while it still waits: the memory stays bounded by what
            // the last pass found in view, however fast the user scrolled.
            if (cell->isWaitingForImage())
                cell->setImage(image);
            return;
        }
    }
}

void QVPhotoCellPanel::slotToLoadImageItem(QString imgUrl)
{
    m_pLoadThread->slotToAddImage(imgUrl);
}

void QVPhotoCellPanel::discardCells()
{
    const QList<QVPhotoThumbnailItem *> cells = m_cells;
    m_cells.clear();
    for (QVPhotoThumbnailItem *cell : cells) {
        cell->disconnect(this);
        cell->releasePixmapMemory();
        cell->hide();
        if (QGraphicsScene *s = cell->scene())
            s->removeItem(cell);
        cell->setParentItem(nullptr);
        cell->deleteLater();
    }
}

QVPhotoThumbnailItem *QVPhotoCellPanel::appendCell(const QString &url)
{
    auto *cell = new QVPhotoThumbnailItem(this);
    connect(cell, &QVPhotoThumbnailItem::sigToLoadImage, this, &QVPhotoCellPanel::slotToLoadImageItem);
    cell->setImageUrl(url);
    m_cells.append(cell);
    return cell;
}
