#pragma once

#include "ui/pages/qvphotocellpanel.h"

#include <QGraphicsScene>

class QVPhotoThumbnailItem;

// The photos of a folder side by side in a horizontal strip, each as large as
// the view, 30 pixels apart. Only the photo in view and two on each side hold
// their pictures, read whole (bounded by the screen) by the panel's own loader.
class QVPhotoSingleViewPanel : public QVPhotoCellPanel
{
    Q_OBJECT
public:
    explicit QVPhotoSingleViewPanel(QGraphicsItem *parent = nullptr);

    QList<QVPhotoThumbnailItem *> getPhotoItems() const { return m_cells; }
    double getItemSpace() const { return m_dItemSpace; }
    int getFirstInIndex() const { return m_nFirstInIndex; }

public slots:
    void setItems(QList<QString> photoUrlList);
    void reLayoutItems(double view_w, double view_h);
    void setPhotosInfo(QList<QString> allImage, QString curImgUrl);

private:
    int m_nFirstInIndex = 0;
    double m_dItemSpace = 30.0;
};

class QVPhotoSingleViewScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit QVPhotoSingleViewScene(QObject *parent = nullptr);

    void setSceneRange(double w, double h);
    void setPhotoUrlList(const QList<QString> &urls, const QString &current);
    int getFirstInIndex() const { return m_pPanel->getFirstInIndex(); }
    double getItemSpace() const { return m_pPanel->getItemSpace(); }
    QVPhotoSingleViewPanel *panel() const { return m_pPanel; }

public slots:
    void toShowItemsPixmap();

private:
    QVPhotoSingleViewPanel *m_pPanel;
};
