/*
 * Loads pixmaps and reports failed paths under a category that by default lets through only
 * critical messages and above.
 */
#include "ui/toolkit/picture.h"

Q_LOGGING_CATEGORY(lcToolkit, "quorvel.toolkit", QtCriticalMsg)

namespace toolkit {

QPixmap loadPicture(const QString &path)
{
    QPixmap pixmap(path);
    if (pixmap.isNull() && !path.isEmpty())
        qCWarning(lcToolkit) << "cannot load picture" << path;
    return pixmap;
}

} // namespace toolkit
