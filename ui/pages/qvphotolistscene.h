#pragma once

#include "ui/pages/qvphotocellpanel.h"

#include <QGraphicsScene>

class QVPhotoThumbnailItem;

// The photos of one folder as a grid of square cells, 9 columns in a
// landscape view and 6 in a portrait one, 5 pixels apart. Thumbnails are read
// by the panel's own loader.
class QVPhotoListPanel : public QVPhotoCellPanel
{
    Q_OBJECT
public:
    static constexpr int kGap = 5;

    explicit QVPhotoListPanel(QGraphicsItem *parent = nullptr);

    void setPhotoUrlList(const QList<QString> &urls);
    void reLayoutItems(double w, double h);
    QList<QVPhotoThumbnailItem *> thumbnailItems() const { return m_cells; }

signals:
    void sigToSinglePhotoView(QList<QString> imgUrlList, QString imgUrl);

private slots:
    void onItemClicked(QString imgUrl);
};

class QVPhotoListScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit QVPhotoListScene(QObject *parent = nullptr);

    void setSceneRange(double w, double h);
    void setImageList(const QList<QString> &urls);
    QVPhotoListPanel *panel() const { return m_pPanel; }

signals:
    void sigToSinglePhotoView(QList<QString> allImages, QString imgUrl);

public slots:
    void toShowItemsPixmap();

private:
    QVPhotoListPanel *m_pPanel;
};
