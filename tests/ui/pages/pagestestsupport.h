#pragma once

#include "tests/ui/main/sendertestsupport.h"

#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvpageitem.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QGraphicsScene>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace pagestest {

// What every settings-page test starts from: an application directory of its
// own with the pages' pictures, the local device named "testhost", and the
// metrics of a 1920 x 1080 screen (rows 900 x 60).
class Environment
{
public:
    Environment()
    {
        sendertest::registerTypes();
        qRegisterMetaType<ControlSettingBtn *>("ControlSettingBtn*");
        for (const char *name : { "icon_check.png", "icon_about.png" })
            toolkittest::writePicture(appDir.path(QStringLiteral("skin/") + QLatin1String(name)), QSize(64, 64),
                                      Qt::blue);
        toolkittest::setUpScreen1080(data.path());
    }

    toolkittest::AppDir appDir;

private:
    QTemporaryDir data;
};

// A page inside a scene of its own size, as the page scene holds it.
template <typename Page>
struct Hosted
{
    explicit Hosted(int w = 1920, int h = 1080)
        : scene(0, 0, w, h)
        , page(new Page(w, h))
    {
        scene.addItem(page);
    }
    void key(int k)
    {
        QKeyEvent event(QEvent::KeyRelease, k, Qt::NoModifier);
        page->myKeyReleaseEvent(&event);
    }
    QGraphicsScene scene;
    Page *page;
};

// Rounds a scene position to whole pixels, for comparisons.
inline QPoint at(const QGraphicsItem *item)
{
    return item->pos().toPoint();
}

} // namespace pagestest
