/*
 * Collects image files from a list of root folders and the folders directly below them.
 * findPhotoFolders() hands each folder to one local lambda, which drops repeats and lets
 * photosIn() list the files. The same name patterns serve isPhotoFileName(), so a single name and
 * a folder listing are judged alike. Between calls only the pattern list stays.
 */
#include "platform/photofolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {

const QStringList &photoNameFilters()
{
    static const QStringList filters = {
        QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"), QStringLiteral("*.bmp"),
        QStringLiteral("*.gif"), QStringLiteral("*.webp"), QStringLiteral("*.tif"), QStringLiteral("*.tiff"),
    };
    return filters;
}

QStringList photosIn(const QDir &dir)
{
    QStringList images;
    const QFileInfoList files = dir.entryInfoList(photoNameFilters(), QDir::Files | QDir::Readable,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        if (images.size() >= kMaxPhotosPerFolder)
            break;
        images.append(file.absoluteFilePath());
    }
    return images;
}

} // namespace

QStringList defaultPhotoRoots()
{
    QStringList roots;
    for (const QString &path : QStandardPaths::standardLocations(QStandardPaths::PicturesLocation)) {
        if (QFileInfo(path).isDir() && !roots.contains(path))
            roots.append(path);
    }
    return roots;
}

bool isPhotoFileName(const QString &fileName)
{
    // Case does not matter here or in the listing: "IMG_1.JPG" matches "*.jpg".
    return QDir::match(photoNameFilters(), fileName);
}

QList<PhotoFolder> findPhotoFolders(const QStringList &roots, int maxFolders)
{
    QList<PhotoFolder> folders;
    QStringList seen;
    auto add = [&](const QDir &dir) {
        const QString path = dir.canonicalPath();
        // The canonical path resolves links, so a folder reached both directly and through a link
        // is taken once; it is empty when the folder does not exist. maxFolders counts folders
        // that gave photos, since those without are never appended.
        if (path.isEmpty() || seen.contains(path) || folders.size() >= maxFolders)
            return;
        seen.append(path);
        const QStringList images = photosIn(dir);
        if (!images.isEmpty())
            folders.append(PhotoFolder { dir.absolutePath(), dir.dirName(), images });
    };
    for (const QString &root : roots) {
        const QDir dir(root);
        if (!dir.exists())
            continue;
        add(dir);
        const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable,
                                               QDir::Name | QDir::IgnoreCase);
        for (const QString &sub : subs)
            add(QDir(dir.absoluteFilePath(sub)));
    }
    return folders;
}

} // namespace platform
