// Renders the photo-album browser at 1920 x 1080 to PNG files: the folder
// list, a folder's grid and one photo with and without its title bar, over
// folders of photos it paints itself: photoshot <application dir> <output dir>

#include "ui/pages/qvloadphotothread.h"
#include "ui/pages/qvphotodirlistscene.h"
#include "ui/pages/qvphotolistscene.h"
#include "ui/pages/qvphotosingleviewscene.h"
#include "ui/pages/qvpicturesharewidget.h"
#include "ui/pages/qvpictureshareview3.h"
#include "ui/toolkit/qvuidatamanager.h"
#include "tools/gallerysupport/gallerysupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QThread>

namespace {

// A small landscape: sky, sun and layered hills, in the hues of `hue`.
QImage paintPhoto(int w, int h, int hue, quint32 seed)
{
    // The fixed seed gives the same sequence of draws, so a photo looks the same on every run.
    // Adding or reordering a draw changes everything drawn after it.
    QRandomGenerator random(seed);
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor::fromHsv(hue, 140, 235));
    // Hues wrap at 360, the end of the range fromHsv() accepts: 340 + 30 becomes 10.
    sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 60, 255));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 90, 255));
    // bounded(8) yields 0 to 7, so the radius is 8 to 15 percent of the height: 64 to 120 pixels
    // for a photo 800 high.
    const double sunR = h * (0.08 + random.bounded(8) / 100.0);
    painter.drawEllipse(QPointF(w * (0.2 + random.bounded(60) / 100.0), h * (0.2 + random.bounded(20) / 100.0)), sunR, sunR);
    // Paints from back to front: each layer starts lower, at 55, 69 and 83 percent of the height,
    // and is darker and more saturated than the one it partly covers.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        const double base = h * (0.55 + layer * 0.14);
        hills.moveTo(0, h);
        hills.lineTo(0, base);
        const int bumps = 3 + int(random.bounded(4));
        for (int i = 0; i < bumps; ++i) {
            const double x0 = w * i / double(bumps);
            const double x1 = w * (i + 1) / double(bumps);
            // The control point lies 5 to 24 percent of the height above the base, but a quadratic
            // curve rises only half as far: 20 to 96 pixels at a height of 800.
            hills.quadTo((x0 + x1) / 2, base - h * (0.05 + random.bounded(20) / 100.0), x1, base);
        }
        hills.lineTo(w, h);
        hills.closeSubpath();
        painter.setBrush(QColor::fromHsv((hue + 90 + layer * 12) % 360, 120 + layer * 40, 170 - layer * 45));
        painter.drawPath(hills);
    }
    return image;
}

// Empties `root` completely before filling it, so it must be a folder that serves nothing else.
// Returns the same path.
QString makePhotos(const QString &root)
{
    QDir(root).removeRecursively();
    struct Album { const char *name; int count; int hue; };
    // main() opens "Mountains" by name as the largest album, so a change of names or counts here
    // has to be matched there.
    const Album albums[] = {
        { "Holidays 2023", 23, 200 }, { "Garden", 12, 95 },   { "Mountains", 31, 220 },
        { "Family", 8, 20 },          { "Sea", 17, 190 },     { "Autumn walk", 5, 35 },
        { "Snow", 14, 210 },
    };
    // Runs on across the albums, so that no two photos share a seed. Changing one count therefore
    // changes the photos of every album after it: "Garden" starts at 31 because 23 photos precede
    // it.
    quint32 seed = 7;
    for (const Album &album : albums) {
        const QString dir = root + QLatin1Char('/') + QString::fromLatin1(album.name);
        QDir().mkpath(dir);
        for (int i = 0; i < album.count; ++i) {
            // Photos 3, 8, 13 and so on are upright, 600 x 900 instead of 1200 x 800, so an album
            // mixes both shapes.
            const bool portrait = i % 5 == 3;
            const QImage photo = paintPhoto(portrait ? 600 : 1200, portrait ? 900 : 800,
                                            (album.hue + i * 9) % 360, ++seed);
            photo.save(QStringLiteral("%1/IMG_%2.jpg").arg(dir).arg(1000 + i, 4, 10, QLatin1Char('0')), "JPEG", 85);
        }
    }
    // A folder whose files cannot be read: its tile keeps the folder icon.
    const QString broken = root + QStringLiteral("/Old scans");
    QDir().mkpath(broken);
    // Each file is 512 copies of one byte, which lacks the signature a JPEG starts with, so
    // decoding fails despite the suffix.
    for (int i = 0; i < 2; ++i) {
        QFile file(QStringLiteral("%1/scan_%2.jpg").arg(broken).arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(512, char(0x11 * (i + 1))));
    }
    return root;
}

// Lets the loader threads finish and their pictures arrive.
void settle(QVPictureShareWidget *widget)
{
    QVPictureShareView3 *view = widget->view();
    const QList<QVLoadPhotoThread *> loaders = {
        view->dirListScene()->panel()->loadThread(),
        view->photoListScene()->panel()->loadThread(),
        view->singleViewScene()->panel()->loadThread(),
    };
    QElapsedTimer clock;
    clock.start();
    // Events are handled before the first check, so that loading set off by a pending event can
    // begin. After 20 seconds the wait ends without an error and the picture is taken as things
    // stand.
    while (clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        bool busy = false;
        // A loader counts as busy while paths are queued even if its thread is not running at that
        // moment.
        for (QVLoadPhotoThread *loader : loaders)
            busy = busy || loader->isRunning() || !loader->queuedPaths().isEmpty();
        if (!busy)
            break;
        QThread::msleep(10);
    }
    // Signals sent just before a thread finished may still be queued here; several passes also
    // handle events that those in turn post.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Unlike gallery::saveWidget(), this also draws the widget's own background and handles no events,
// so settle() has to come first.
void shoot(QWidget *widget, const QString &name)
{
    gallery::save(gallery::renderWidget(widget, Qt::black, QWidget::DrawWindowBackground | QWidget::DrawChildren),
                  name);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (const int failed = gallery::start(argc, argv, "photoshot", gallery::Oem::InstalledFile))
        return failed;

    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initLanguageModule(&app);
    ui->setLanguageType(QVUIDataManager::Language_English);
    ui->initUIDataModule(1920, 1080);

    const QString photos = makePhotos(gallery::outDir() + QStringLiteral("/Pictures"));
    {
        QVPictureShareWidget widget;
        widget.setPhotoRoots({ photos });
        widget.resize(1920, 1080);
        widget.show();
        settle(&widget);
        shoot(&widget, QStringLiteral("album_1_folders"));

        // The largest folder, as a click on its tile opens it.
        QVPictureShareView3 *view = widget.view();
        for (QVDirUiItem *tile : view->dirListScene()->panel()->dirItems()) {
            if (tile->dirInfo().dirName == QLatin1String("Mountains"))
                emit tile->sigCurDirImageList(tile->imageUrls());
        }
        settle(&widget);
        shoot(&widget, QStringLiteral("album_2_grid"));

        // Read only after settle(), once the grid has its photos. The size check keeps index 4 in
        // range.
        const QList<QString> urls = view->photoListScene()->panel()->photoUrlList();
        if (urls.size() > 4)
            emit view->photoListScene()->sigToSinglePhotoView(urls, urls.at(4));
        settle(&widget);
        shoot(&widget, QStringLiteral("album_3_photo"));
        // A tap hides the overlay title and darkens the background.
        QMetaObject::invokeMethod(view, "toSwitchTitleState");
        settle(&widget);
        shoot(&widget, QStringLiteral("album_4_photo_full"));

        ui->setLanguageType(QVUIDataManager::Language_Simplified);
        // The widget was built while the language was English, so its existing texts need to be
        // set again.
        widget.retranslateUi();
        // Two steps back: from the single photo to the grid, then to the folder list.
        view->onToBackPage();
        view->onToBackPage();
        settle(&widget);
        shoot(&widget, QStringLiteral("album_5_folders_zh"));
    }

    // Released only after the block above has destroyed the widget, which was built on this
    // manager's data.
    QVUIDataManager::Release();
    return gallery::exitCode();
}
