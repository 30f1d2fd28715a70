#pragma once

#include "ui/toolkit/qvgraphicsobject.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QStringList>

// One photo folder: its display name and its path.
struct S_DirInfo
{
    QString dirName;
    QString dirPath;
};

// One record per path, named after the path's last component.
QList<S_DirInfo> createDirInfo(const QStringList &paths);

// The icon of a folder tile: the folder picture, or up to three stacked
// previews of the folder's first photos.
class QVDirIconItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    static constexpr int kPreviewCount = 3;

    explicit QVDirIconItem(QGraphicsItem *parent = nullptr);

    void setPixmap(const QPixmap &pixmap);
    // The photos the previews show, front first. Their pictures are read off
    // the GUI thread and arrive through setPreviewImage.
    void setPixmapPaths(const QStringList &paths);
    QStringList pixmapPaths() const { return m_previewPaths; }
    // Stores the picture for every preview of `path`; returns whether one matched.
    bool setPreviewImage(const QString &path, const QImage &image);
    QPixmap previewPixmap(int index) const { return m_previewPixmaps[index]; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QPixmap m_pixmap;
    QImage m_image;
    QPixmap m_previewPixmaps[kPreviewCount];
    QStringList m_previewPaths;
};

// The folder's name over a description line.
class QVDirInfoItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVDirInfoItem(QGraphicsItem *parent = nullptr);

    void setDirName(const QString &name);
    void setDirDiscription(const QString &description);
    QString dirName() const { return m_dirName; }
    QString dirDiscription() const { return m_dirDiscription; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QString m_dirName;
    QString m_dirDiscription;
};

// The chevron at the right end of a tile.
class QVDirMarkItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVDirMarkItem(QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};

// One folder of the folder list; a click anywhere on it hands out the
// folder's photo paths.
class QVDirUiItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVDirUiItem(QGraphicsItem *parent = nullptr);

    void resize(double w, double h) override;
    void retranslateUi();
    void setDirInfo(const S_DirInfo &info);
    void setContentsInfo(QString contents);
    void setImageUrls(const QStringList &urls);
    QStringList imageUrls() const { return m_imageUrls; }
    S_DirInfo dirInfo() const { return m_dirInfo; }

    QVDirIconItem *iconItem() const { return m_pIconItem; }
    QVDirInfoItem *infoItem() const { return m_pInfoItem; }
    QVDirMarkItem *markItem() const { return m_pMarkItem; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void sigCurDirImageList(QList<QString> imgUrls);

private slots:
    void onClicked();

private:
    QDir m_dir;
    QVDirIconItem *m_pIconItem;
    QVDirInfoItem *m_pInfoItem;
    QVDirMarkItem *m_pMarkItem;
    S_DirInfo m_dirInfo;
    QStringList m_imageUrls;
};
