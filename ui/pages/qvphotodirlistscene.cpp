/*
 * Shows photo folders as a column of full-width tiles and hands the image list of a chosen folder
 * upwards. setFolders replaces the tiles and queues their preview paths on the panel's loader;
 * each picture comes back through a queued signal to updatePreview, which offers it to every tile.
 * Tiles get their position and size in reLayoutItems, which setFolders does not call, so
 * setSceneRange has to follow it.
 */
#include "ui/pages/qvphotodirlistscene.h"

#include "ui/pages/qvloadphotothread.h"

#include <QtMath>

QVDirListPanel::QVDirListPanel(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
    , m_pLoadThread(new QVLoadPhotoThread(this))
{
    m_pLoadThread->setMaxImageSide(kPreviewSide);
    // Being queued, updatePreview runs from the event loop of the panel's thread, whichever thread
    // emits the signal, so tiles are not touched from the loader.
    connect(m_pLoadThread, &QVLoadPhotoThread::sigUpdateImage, this, &QVDirListPanel::updatePreview,
            Qt::QueuedConnection);
}

QVDirListPanel::~QVDirListPanel()
{
    m_pLoadThread->shutDown();
}

void QVDirListPanel::setDirPathList(const QList<S_DirInfo> &)
{
    const QList<QVDirUiItem *> tiles = m_dirItems;
    m_dirItems.clear();
    // A tile's own click may be what led here: take it out of the scene now
    // and delete it once its handler has returned.
    for (QVDirUiItem *tile : tiles) {
        tile->disconnect(this);
        tile->hide();
        if (QGraphicsScene *s = tile->scene())
            s->removeItem(tile);
        // Matters when the panel is in no scene and removeItem was skipped: the tile would
        // otherwise stay a child until its deferred deletion.
        tile->setParentItem(nullptr);
        tile->deleteLater();
    }
}

void QVDirListPanel::setFolders(const QList<platform::PhotoFolder> &folders)
{
    setDirPathList(QList<S_DirInfo>());
    // Has to come before the loop, which fills the same queue with the new paths.
    m_pLoadThread->clearQueue();
    for (const platform::PhotoFolder &folder : folders) {
        auto *tile = new QVDirUiItem(this);
        tile->setDirInfo(S_DirInfo { folder.name, folder.path });
        tile->setImageUrls(folder.images);
        tile->iconItem()->setPixmapPaths(folder.images.mid(0, QVDirIconItem::kPreviewCount));
        tile->retranslateUi();
        connect(tile, &QVDirUiItem::sigCurDirImageList, this, &QVDirListPanel::sigImageUrls);
        m_dirItems.append(tile);
        for (const QString &path : tile->iconItem()->pixmapPaths())
            m_pLoadThread->slotToAddImage(path);
    }
    if (!m_dirItems.isEmpty())
        m_pLoadThread->slotStartLoadImage();
}

void QVDirListPanel::updatePreview(QString url, QImage image)
{
    // There is no map from path to tile, so the url travels with the picture. The list holds
    // current tiles only, so a late picture cannot reach a replaced one.
    for (QVDirUiItem *tile : qAsConst(m_dirItems))
        tile->iconItem()->setPreviewImage(url, image);
}

void QVDirListPanel::reLayoutItems(double w, double h)
{
    // A 1920 x 1080 view gives rows of 180, a 1080 x 1920 one rows of 160. A square view counts as
    // portrait.
    const double row = w > h ? qCeil(h / 6) : qCeil(h / 12);
    double y = 0;
    for (QVDirUiItem *tile : qAsConst(m_dirItems)) {
        tile->setPos(0, y);
        tile->resize(w, row);
        y += row;
    }
    setHeight(qMax(h, y));
}

void QVDirListPanel::retranslateUi()
{
    for (QVDirUiItem *tile : qAsConst(m_dirItems))
        tile->retranslateUi();
}

void QVDirListPanel::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *)
{
}

QVPhotoDirListScene::QVPhotoDirListScene(QObject *parent)
    : QGraphicsScene(parent)
    , m_pPanel(new QVDirListPanel)
{
    setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
    connect(m_pPanel, &QVDirListPanel::sigImageUrls, this, &QVPhotoDirListScene::sigImageUrlList);
    addItem(m_pPanel);
}

void QVPhotoDirListScene::setSceneRange(double w, double h)
{
    // Layout comes first because the scene height is read from the panel it has just resized.
    m_pPanel->reLayoutItems(w, h);
    setSceneRect(0, 0, w, m_pPanel->boundingRect().height());
}

void QVPhotoDirListScene::retranslateUi()
{
    m_pPanel->retranslateUi();
}
