#pragma once

#include "ui/toolkit/qvgraphicsobject.h"

#include <QImage>
#include <QPixmap>

#include <memory>

// One photo of the grid or of the single-photo strip. It holds its picture
// only while it is in view: the owner asks it to show (it then asks for its
// file once) and to release (it drops both pixmaps).
class QVPhotoThumbnailItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVPhotoThumbnailItem(QGraphicsItem *parent = nullptr);
    ~QVPhotoThumbnailItem() override;

    bool isLoadedImage() const { return m_pPixmap != nullptr; }
    // Asked for its picture and not released since: a picture that arrives
    // for a cell that has left the view meanwhile is not wanted.
    bool isWaitingForImage() const { return m_bWaiting; }
    QSize pictureSize() const { return m_pPixmap ? m_pPixmap->size() : QSize(); }
    void toShowPixmap();
    void releasePixmapMemory();
    QString getPixmapUrl() const { return m_imageUrl; }
    void setImageUrl(const QString &url) { m_imageUrl = url; }
    // true fills the cell and crops to the centre; false fits the whole photo.
    void setOnlyShowCenterImage(bool onlyCenter);
    bool onlyShowCenterImage() const { return m_bOnlyShowCenterImage; }
    // The copy scaled for painting (tests).
    const QPixmap *scaledPixmap() const { return m_pScaledPixmap.get(); }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void sigToLoadImage(QString imgUrl);
    void sigToEnterSinglePhotoView(QString imgUrl);

public slots:
    void setPixmap(QPixmap pixmap);
    void setImage(QImage image);
    void onClicked();

private:
    std::unique_ptr<QPixmap> m_pPixmap;
    std::unique_ptr<QPixmap> m_pScaledPixmap;
    QString m_imageUrl;
    bool m_bOnlyShowCenterImage = false;
    bool m_bWaiting = false;
};
