#pragma once

#include "ui/toolkit/qvgraphicsobject.h"

#include <QImage>
#include <QList>
#include <QStringList>

class QVLoadPhotoThread;
class QVPhotoThumbnailItem;

// What the photo grid and the single-photo strip share: a list of photo cells
// in list order, a loader thread of their own, and the lazy-loading steps.
// Cells are found by path when a picture arrives, never by a pointer kept
// across threads, so a list replaced while pictures are on their way is safe.
class QVPhotoCellPanel : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVPhotoCellPanel(QGraphicsItem *parent = nullptr);
    // Stops the loader (bounded wait) before the cells and the panel go.
    ~QVPhotoCellPanel() override;

    // A lazy-loading pass starts afresh: paths asked for by earlier passes
    // and not yet read are dropped, the cells in view ask again.
    void beginLoadingPass();
    void startLoadingImage();
    // Every cell not in `keep` drops its picture.
    void toReleaseItemMemory(QList<QGraphicsItem *> keep);
    QVLoadPhotoThread *loadThread() const { return m_pLoadThread; }
    QStringList photoUrlList() const { return m_photoUrlList; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

public slots:
    void updateImageItem(QString url, QImage image);
    void slotToLoadImageItem(QString imgUrl);

protected:
    // Takes the cells out of the scene at once and deletes them later: one of
    // them may be in the middle of its own event handler.
    void discardCells();
    QVPhotoThumbnailItem *appendCell(const QString &url);

    QList<QVPhotoThumbnailItem *> m_cells;
    QStringList m_photoUrlList;
    QVLoadPhotoThread *m_pLoadThread;
};
