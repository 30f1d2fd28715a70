/*
 * Draws one photo from a picture that is delivered later, and reports clicks with the photo's
 * path. toShowPixmap emits the request, setImage takes the answer, and releasePixmapMemory returns
 * the cell to its unloaded state. Beside the delivered pixmap, paint keeps a copy scaled to the
 * painted size, which a new picture or a change of mode discards. A null m_pPixmap pointer means
 * not loaded; a null pixmap behind it counts as loaded, so toShowPixmap does not ask again until a
 * release.
 */
#include "ui/pages/qvphotothumbnailitem.h"

#include <QGuiApplication>
#include <QPainter>

QVPhotoThumbnailItem::QVPhotoThumbnailItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
    connect(this, &QVGraphicsObject::clicked, this, &QVPhotoThumbnailItem::onClicked);
}

QVPhotoThumbnailItem::~QVPhotoThumbnailItem() = default;

void QVPhotoThumbnailItem::toShowPixmap()
{
    if (!m_pPixmap) {
        m_bWaiting = true;
        emit sigToLoadImage(m_imageUrl);
    }
}

void QVPhotoThumbnailItem::releasePixmapMemory()
{
    m_bWaiting = false;
    m_pPixmap.reset();
    m_pScaledPixmap.reset();
}

void QVPhotoThumbnailItem::setOnlyShowCenterImage(bool onlyCenter)
{
    m_bOnlyShowCenterImage = onlyCenter;
    m_pScaledPixmap.reset();
    update();
}

void QVPhotoThumbnailItem::setPixmap(QPixmap pixmap)
{
    m_bWaiting = false;
    m_pScaledPixmap.reset();
    m_pPixmap = std::make_unique<QPixmap>(pixmap);
    update();
}

void QVPhotoThumbnailItem::setImage(QImage image)
{
    // QPixmap belongs to the GUI thread, so pictures travel as QImage and are converted here.
    setPixmap(QPixmap::fromImage(image));
}

void QVPhotoThumbnailItem::onClicked()
{
    emit sigToEnterSinglePhotoView(m_imageUrl);
}

void QVPhotoThumbnailItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF rect = boundingRect();
    if (!m_pPixmap) {
        painter->drawRect(rect);
        return;
    }
    // A file that could not be read: nothing to draw.
    if (m_pPixmap->isNull())
        return;

    const double W = rect.width();
    const double H = rect.height();
    const qreal r = qGuiApp->devicePixelRatio();
    const Qt::AspectRatioMode mode = m_bOnlyShowCenterImage ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    // A 4000 x 3000 photo in a 200 x 200 cell becomes 266.7 x 200 when filling and 200 x 150 when
    // fitting.
    const QSizeF T = QSizeF(m_pPixmap->size()).scaled(QSizeF(qRound(W), qRound(H)), mode);
    const QSize wanted(qRound(qRound(T.width()) * r), qRound(qRound(T.height()) * r));
    // A cell without a size, as before its first layout, has nothing to scale to.
    if (wanted.isEmpty())
        return;
    // The copy is remade when the cell size or the device pixel ratio changes; otherwise repaints
    // reuse it.
    if (!m_pScaledPixmap || m_pScaledPixmap->size() != wanted) {
        m_pScaledPixmap = std::make_unique<QPixmap>(
            m_pPixmap->scaled(wanted, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        m_pScaledPixmap->setDevicePixelRatio(r);
    }

    painter->setPen(Qt::NoPen);
    painter->setBackgroundMode(Qt::OpaqueMode);
    // For the photo above at ratio 2 the copy is 534 x 400 pixels, and the source skips about 67
    // on the left and takes the middle 400.
    if (m_bOnlyShowCenterImage) {
        // The source rectangle is in the pixmap's own pixels.
        const QRectF source((T.width() - W) / 2 * r, (T.height() - H) / 2 * r, W * r, H * r);
        painter->drawPixmap(rect, *m_pScaledPixmap, source);
    } else {
        const QRectF target(int((W - T.width()) / 2), int((H - T.height()) / 2), qRound(T.width()), qRound(T.height()));
        painter->drawPixmap(target, *m_pScaledPixmap, QRectF(m_pScaledPixmap->rect()));
    }
}
