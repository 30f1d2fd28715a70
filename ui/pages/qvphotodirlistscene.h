#pragma once

#include "platform/photofolders.h"
#include "ui/pages/qvdiruiitem.h"

#include <QGraphicsScene>

class QVLoadPhotoThread;

// The folder list: one tile per photo folder, six to a landscape view and
// twelve to a portrait one.
class QVDirListPanel : public QVGraphicsObject
{
    Q_OBJECT
public:
    // Previews are drawn in a tile's icon, never larger than this.
    static constexpr int kPreviewSide = 200;

    explicit QVDirListPanel(QGraphicsItem *parent = nullptr);
    // Stops the preview loader (bounded wait) before the tiles go.
    ~QVDirListPanel() override;

    void initItems() {}
    // Removes every tile; the records are not used.
    void setDirPathList(const QList<S_DirInfo> &dirs);
    // Replaces the tiles with one per folder and asks for their previews.
    void setFolders(const QList<platform::PhotoFolder> &folders);
    void reLayoutItems(double w, double h);
    void retranslateUi();
    QList<QVDirUiItem *> dirItems() const { return m_dirItems; }
    QVLoadPhotoThread *loadThread() const { return m_pLoadThread; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void sigImageUrls(QList<QString> imageUrls);

private slots:
    void updatePreview(QString url, QImage image);

private:
    QList<QVDirUiItem *> m_dirItems;
    QVLoadPhotoThread *m_pLoadThread;
};

class QVPhotoDirListScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit QVPhotoDirListScene(QObject *parent = nullptr);

    void setSceneRange(double w, double h);
    void retranslateUi();
    QVDirListPanel *panel() const { return m_pPanel; }

signals:
    void sigImageUrlList(QList<QString> imageUrls);

private:
    QVDirListPanel *m_pPanel;
};
