#pragma once

#include <QList>
#include <QStringList>

namespace platform {

// A folder of photos as the album shows it: its path, its name and its photo
// files (absolute paths, in name order).
struct PhotoFolder
{
    QString path;
    QString name;
    QStringList images;
};

// Caps that keep a huge picture collection from making a huge album.
constexpr int kMaxPhotoFolders = 100;
constexpr int kMaxPhotosPerFolder = 10000;

// Where the album looks on Linux: the user's pictures folder.
QStringList defaultPhotoRoots();

// Whether a file name has the suffix of a photo format the album reads.
bool isPhotoFileName(const QString &fileName);

// Each root that holds photos, then each of its direct sub-folders that holds
// photos (hidden ones skipped), roots in the order given and sub-folders by
// name. Folders without photos are left out. Reads folder listings only.
QList<PhotoFolder> findPhotoFolders(const QStringList &roots, int maxFolders = kMaxPhotoFolders);

} // namespace platform
