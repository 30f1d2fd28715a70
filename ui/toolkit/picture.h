#pragma once

#include <QLoggingCategory>
#include <QPixmap>

Q_DECLARE_LOGGING_CATEGORY(lcToolkit)

namespace toolkit {

// Loads a picture for a control. A path that does not load gives a null
// pixmap, which the controls draw as nothing, and a warning that names it.
QPixmap loadPicture(const QString &path);

} // namespace toolkit
