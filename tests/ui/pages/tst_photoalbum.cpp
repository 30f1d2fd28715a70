/*
 * Drives the photo album from the folder search to the single-photo strip and checks layout,
 * loading, gestures and page changes. Tests of the whole album write pictures with makeFolder()
 * and then call makeWidget(), which shows a widget on that directory; others build a scene or
 * panel alone. The widget numbers its pages 1 for the folder list, 2 for the grid and 3 for the
 * single photo, and tests change page by emitting the signals of tiles, scenes and title bars.
 * Loader threads fill the pages, so tests call settle() before they judge pictures. Gestures take
 * their time from m_now.
 */
#include "tests/ui/pages/phototestsupport.h"

#include "platform/photofolders.h"
#include "tools/textfit/textrecorder.h"
#include "ui/pages/qvdiruiitem.h"
#include "ui/pages/qvphotodirlistscene.h"
#include "ui/pages/qvphotolistscene.h"
#include "ui/pages/qvphotosingleviewscene.h"
#include "ui/pages/qvphotothumbnailitem.h"
#include "ui/pages/qvphotoviewtitlebar.h"
#include "ui/pages/qvpicturesharewidget.h"
#include "ui/pages/qvpictureshareview3.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace phototest;

// Counts the queued calls that reach an object: how pictures must arrive
// from a loader thread.
class QueuedCallCounter : public QObject
{
public:
    int calls = 0;
    bool offGuiThread = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A queued call reaches its receiver as a MetaCall event, while a direct call from the
        // loader thread would bypass the event filter and leave the count too low.
        if (event->type() == QEvent::MetaCall) {
            ++calls;
            // The flag is sticky: one delivery outside the GUI thread keeps it set whatever
            // follows.
            offGuiThread = offGuiThread || QThread::currentThread() != qApp->thread();
        }
        // False lets the event go on to the panel, which still has to take the picture.
        return false;
    }
};

class TestPhotoAlbum : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findPhotoFolders();
    void createDirInfoNamesByLastComponent();
    void folderTileTextsStartAtLeftEdge_data();
    void folderTileTextsStartAtLeftEdge();
    void folderNameEndsBeforeArrow_data();
    void folderNameEndsBeforeArrow();
    void folderListLayout_data();
    void folderListLayout();
    void tileClickEmitsItsPhotosFromEveryPart();
    void widgetFillsFolderListWhenShown();

    void gridLayout_data();
    void gridLayout();
    void gridLoadsOnlyVisibleCellsAndDropsTheRest();
    void gridSkipsCorruptAndOversizedFiles();
    void duplicatePathOnlyFirstCellGetsThePicture();

    void pagerStripLayout();
    void pagerLoadsTwoNeighboursEachSide_data();
    void pagerLoadsTwoNeighboursEachSide();
    void pagerOpensOnLastEqualPath();

    void navigationAndScrollMemory();
    void backOnFolderListExitsAndStopsShots();
    void tapTogglesOverlay();
    void swipeSnaps_data();
    void swipeSnaps();
    void swipeInNoTimeStaysInRange();
    void flingOnGridAndPressStopsIt();

    void folderChangesWhileLoading();
    void widgetDiesWhileLoaderIsBlocked();
    void sceneShots();

private:
    QStringList makeFolder(const QString &name, int count, QSize size = QSize(64, 48));
    QVPictureShareWidget *makeWidget(QSize size = QSize(1920, 1080));

    // Made once for the whole run, unlike the two below, which each test gets afresh.
    toolkittest::AppDir *m_appDir = nullptr;
    QTemporaryDir *m_photos = nullptr;
    // Stays null in tests that build a scene or panel on their own. A test that deletes the widget
    // itself must set this to null, or cleanup() deletes it twice.
    QVPictureShareWidget *m_widget = nullptr;
    // The gesture clock in milliseconds. It moves only where a test adds to it, so speeds do not
    // depend on how fast the machine runs.
    qint64 m_now = 0;
};

void TestPhotoAlbum::initTestCase()
{
    m_appDir = new toolkittest::AppDir;
    writeSkin(*m_appDir);
    // These metrics are shared by the whole process. A test that changes them has to put 1920 x
    // 1080 back for the tests that follow.
    QVUIDataManager::GetInstance()->initUIDataModule(1920, 1080);
}

void TestPhotoAlbum::init()
{
    // A new directory for each test and each data row keeps folders of one from showing up in the
    // next one's folder list.
    m_photos = new QTemporaryDir;
    m_now = 1000;
}

void TestPhotoAlbum::cleanup()
{
    // The widget goes before the directory its photos lie in. Objects it left to deleteLater() are
    // deleted by hand here, because no event loop is running between tests to do it.
    delete m_widget;
    m_widget = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete m_photos;
    m_photos = nullptr;
}

QStringList TestPhotoAlbum::makeFolder(const QString &name, int count, QSize size)
{
    const QString dir = m_photos->filePath(name);
    QDir().mkpath(dir);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // Numbers are padded to three digits, p000.png, p001.png and so on, so that sorting by
        // name gives the same order as the returned list.
        const QString path = QStringLiteral("%1/p%2.png").arg(dir).arg(i, 3, 10, QLatin1Char('0'));
        // The hue moves 37 degrees a photo and wraps at 360, so photo 10 gets 370 % 360 = 10 and
        // neighbours look clearly different.
        paths.append(writePhoto(path, size, QColor::fromHsv((i * 37) % 360, 200, 200)));
    }
    return paths;
}

QVPictureShareWidget *TestPhotoAlbum::makeWidget(QSize size)
{
    m_widget = new QVPictureShareWidget;
    // The roots must be set before show(), since showing the widget is what fills the folder list.
    m_widget->setPhotoRoots({ m_photos->path() });
    m_widget->resize(size);
    // The lambda reads m_now at each call, so a later change in the test reaches the view. It
    // captures the test object, which outlives the widget.
    m_widget->view()->setGestureClock([this] { return m_now; });
    m_widget->show();
    QCoreApplication::processEvents();
    return m_widget;
}

// Paints the view once, as the screen would; cells scale their pictures then.
static void paintView(QGraphicsView *view)
{
    QImage image(view->size(), QImage::Format_ARGB32);
    // QGraphicsView has a render() of its own that hides QWidget's. The cast picks the widget one,
    // which goes through the normal paint path.
    static_cast<QWidget *>(view)->render(&image);
}

static QList<QVLoadPhotoThread *> loadersOf(QVPictureShareView3 *view)
{
    // One loader per page, in page order. Waiting for the three together also covers loads that a
    // page left earlier has still under way.
    return { view->dirListScene()->panel()->loadThread(), view->photoListScene()->panel()->loadThread(),
             view->singleViewScene()->panel()->loadThread() };
}

static QList<int> loadedIndexes(const QList<QVPhotoThumbnailItem *> &cells)
{
    QList<int> loaded;
    for (int i = 0; i < cells.size(); ++i) {
        // A cell counts as loaded once it has its answer, even if that is a null picture for an
        // unreadable file.
        if (cells.at(i)->isLoadedImage())
            loaded.append(i);
    }
    return loaded;
}

void TestPhotoAlbum::findPhotoFolders()
{
    // The root holds a photo directly, so it is a result itself and comes first. The folder
    // without files, the one with only a text file, the hidden one and the root that does not
    // exist must all be absent.
    const QString root = m_photos->path();
    writePhoto(root + "/top.jpg", QSize(8, 8));
    makeFolder("beta", 2);
    makeFolder("Alpha", 1);
    QDir().mkpath(root + "/empty");
    QDir().mkpath(root + "/other");
    writeBytes(root + "/other/notes.txt", "text");
    makeFolder(".hidden", 1);
    writePhoto(root + "/beta/UPPER.JPG", QSize(8, 8));

    const QList<platform::PhotoFolder> folders = platform::findPhotoFolders({ root, root + "/missing" });
    QStringList names;
    for (const platform::PhotoFolder &f : folders)
        names.append(f.name);
    QCOMPARE(names, QStringList({ QDir(root).dirName(), "Alpha", "beta" }));
    QCOMPARE(folders.at(0).images, QStringList({ root + "/top.jpg" }));
    // Two numbered PNG files and UPPER.JPG, so the suffix is matched whatever its case.
    QCOMPARE(folders.at(2).images.size(), 3);
    // By plain character codes "U" would sort before "p"; coming last shows that the order of the
    // images ignores case.
    QVERIFY(folders.at(2).images.last().endsWith("UPPER.JPG"));
    // The second argument caps the number of folders: the same root gives three without it.
    QCOMPARE(platform::findPhotoFolders({ root }, 2).size(), 2);
}

void TestPhotoAlbum::createDirInfoNamesByLastComponent()
{
    const QList<S_DirInfo> infos = createDirInfo({ "/photos/Trip", "/photos/2024/Snow" });
    QCOMPARE(infos.size(), 2);
    QCOMPARE(infos.at(0).dirName, QStringLiteral("Trip"));
    QCOMPARE(infos.at(0).dirPath, QStringLiteral("/photos/Trip"));
    QCOMPARE(infos.at(1).dirName, QStringLiteral("Snow"));

    // A tile with no name shows its path's last component.
    QVDirUiItem tile;
    // The name is left empty on purpose, so the shown text can only come from the path.
    tile.setDirInfo(S_DirInfo { QString(), "/photos/Trip" });
    QCOMPARE(tile.infoItem()->dirName(), QStringLiteral("Trip"));
}

void TestPhotoAlbum::folderTileTextsStartAtLeftEdge_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    // Each row sets one text and leaves the other empty, so the painted box measured later belongs
    // to that text alone.
    QTest::newRow("name") << "HHHH" << "";
    QTest::newRow("description") << "" << "HHHH";
}

void TestPhotoAlbum::folderTileTextsStartAtLeftEdge()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QVDirInfoItem info;
    info.resize(600, 200);
    info.setDirName(name);
    info.setDirDiscription(description);
    const QImage image = toolkittest::renderItem(&info, QSize(600, 200));
    const QRect text = toolkittest::paintedBox(image);
    // An item that painted nothing would give an empty box, whose left edge says nothing about
    // where text starts.
    QVERIFY(!text.isEmpty());
    // Drawn from x = 0: only the first letter's own side bearing lies before it.
    QVERIFY2(text.left() < 10, qPrintable(QString::number(text.left())));
}

void TestPhotoAlbum::folderNameEndsBeforeArrow_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("name");
    const QString holiday =
        QStringLiteral("Holiday photos from the summer trip to the Baltic Sea coast 2023 with the whole family");
    // As long as a folder's name may be: elided below 1920 wide, whole but small there.
    const QString longest = QString(holiday + QLatin1Char(' ')).repeated(3).left(255);
    for (const QSize screen : { QSize(1024, 768), QSize(1280, 1024), QSize(1920, 1080), QSize(800, 1280) }) {
        QTest::addRow("%dx%d holiday", screen.width(), screen.height()) << screen << holiday;
        QTest::addRow("%dx%d 255 bytes", screen.width(), screen.height()) << screen << longest;
    }
    QTest::newRow("1024x768 short name drawn whole") << QSize(1024, 768) << QStringLiteral("Trip");
}

void TestPhotoAlbum::folderNameEndsBeforeArrow()
{
    QFETCH(QSize, screen);
    QFETCH(QString, name);
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    ui->initUIDataModule(screen.width(), screen.height());
    // A failing QVERIFY returns from the function at once; the guard restores the shared metrics
    // on that path too.
    const auto restore = qScopeGuard([ui] { ui->initUIDataModule(1920, 1080); });
    // The folder is really created under the long name, so the text takes the normal way from disk
    // through the search to the tile.
    makeFolder(name, 1);
    QVPhotoDirListScene *scene = makeWidget(screen)->view()->dirListScene();
    QVDirUiItem *tile = scene->panel()->dirItems().value(0);
    QVERIFY(tile);
    QCOMPARE(tile->infoItem()->dirName(), name);

    textcheck::TextRecorder recorder(scene->sceneRect().size().toSize());
    textcheck::paintScene(*scene, recorder);
    const QRectF info = tile->infoItem()->sceneBoundingRect();
    const qreal arrow = tile->markItem()->sceneBoundingRect().left();
    QString shown;
    // A line may be recorded as several runs, so their texts are joined before the comparison.
    // Runs whose ink is centred in the lower half of the info item are left out.
    for (const textcheck::TextRun &run : recorder.runs()) {
        if (run.ink.center().y() > info.center().y())
            continue; // the description line
        QVERIFY2(!run.lost, qPrintable(textcheck::describe(run)));
        QVERIFY2(run.ink.right() <= arrow,
                 qPrintable(textcheck::describe(run) + QStringLiteral(" past %1").arg(arrow)));
        shown += run.text;
    }
    // Whole (perhaps smaller), or cut short with an ellipsis.
    if (shown != name) {
        // Without its last character, the ellipsis, the shown text must be a true beginning of the
        // name. If nothing was drawn, the text is empty and fails here as well.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && name.startsWith(shown.chopped(1)), qPrintable(shown));
        // A lone ellipsis would pass the check above, because each name starts with the empty
        // string.
        QVERIFY(shown.size() > 1);
    }
}

void TestPhotoAlbum::folderListLayout_data()
{
    QTest::addColumn<int>("tiles");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("height");
    // The row height is not checked here, as there is no second tile to measure; the 0 is a
    // filler.
    QTest::newRow("no tiles: as high as the view") << 0 << QSize(1920, 980) << 0 << 980;
    // Rows are 100 high, so 1200 has room for twelve, and thirteen tiles make the scene 13 * 100 =
    // 1300 high.
    QTest::newRow("13 tiles in portrait 1200 high scroll") << 13 << QSize(800, 1200) << 100 << 1300;
    // 1080 / 6 gives rows of 180. Three tiles need only 540, so the scene keeps the height of the
    // view.
    QTest::newRow("landscape 1080 high: six rows") << 3 << QSize(1920, 1080) << 180 << 1080;
}

void TestPhotoAlbum::folderListLayout()
{
    QFETCH(int, tiles);
    QFETCH(QSize, view);
    QFETCH(int, row);
    QFETCH(int, height);
    QList<platform::PhotoFolder> folders;
    // The paths need not exist and the image lists are empty: layout depends on the number of
    // tiles and the view size.
    for (int i = 0; i < tiles; ++i)
        folders.append(platform::PhotoFolder { QStringLiteral("/x/%1").arg(i), QStringLiteral("f%1").arg(i), {} });
    QVPhotoDirListScene scene;
    scene.panel()->setFolders(folders);
    scene.setSceneRange(view.width(), view.height());
    QCOMPARE(scene.sceneRect(), QRectF(0, 0, view.width(), height));
    const QList<QVDirUiItem *> items = scene.panel()->dirItems();
    QCOMPARE(items.size(), tiles);
    if (tiles > 1) {
        // The second tile shows both the row pitch and the left edge; the first one at the origin
        // would fit a wrong pitch too.
        QCOMPARE(items.at(1)->pos(), QPointF(0, row));
        QCOMPARE(items.at(1)->boundingRect().size(), QSizeF(view.width(), row));
    }
}

void TestPhotoAlbum::tileClickEmitsItsPhotosFromEveryPart()
{
    const QStringList photos = makeFolder("Trip", 3);
    QVPhotoDirListScene scene;
    scene.panel()->setFolders(platform::findPhotoFolders({ m_photos->path() }));
    scene.setSceneRange(1920, 980);
    // The root has no photo of its own, so Trip is the one tile in the list.
    QVDirUiItem *tile = scene.panel()->dirItems().value(0);
    QVERIFY(tile);
    QCOMPARE(tile->infoItem()->dirDiscription(), QStringLiteral("Total 3"));
    QSignalSpy spy(&scene, &QVPhotoDirListScene::sigImageUrlList);
    // The three parts are items lying on the tile and could swallow the mouse, so each is clicked,
    // and then the tile itself near its corner.
    const QList<QGraphicsItem *> parts = { tile->iconItem(), tile->infoItem(), tile->markItem(), tile };
    for (QGraphicsItem *part : parts) {
        // The tile's own free area lies below its parts.
        const QPointF at = part == tile ? tile->mapToScene(5, 5) : part->mapToScene(part->boundingRect().center());
        toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMousePress, at);
        toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMouseRelease, at);
    }
    // One signal for each press and release pair: none is lost in a part, and none is sent twice
    // by part and tile.
    QCOMPARE(spy.count(), 4);
    for (const QList<QVariant> &args : spy)
        QCOMPARE(args.at(0).value<QList<QString>>(), photos);
}

void TestPhotoAlbum::widgetFillsFolderListWhenShown()
{
    makeFolder("One", 4);
    makeFolder("Two", 2);
    QVPictureShareWidget *widget = makeWidget();
    QVDirListPanel *panel = widget->view()->dirListScene()->panel();
    QCOMPARE(panel->dirItems().size(), 2);
    // The previews arrive from the folder list's own loader.
    QVERIFY(settle(loadersOf(widget->view())));
    QVDirIconItem *icon = panel->dirItems().at(0)->iconItem();
    // The folder has four photos, but a tile previews three at most.
    QCOMPARE(icon->pixmapPaths().size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY(!icon->previewPixmap(i).isNull());
    // Folder "Two" has only two photos, so its third preview place stays empty.
    QVERIFY(panel->dirItems().at(1)->iconItem()->previewPixmap(2).isNull());

    // Shown again on the folder list: folders added meanwhile appear.
    makeFolder("Three", 1);
    widget->hide();
    widget->show();
    // The panel pointer is still good after the second show: the tiles are rebuilt, the panel is
    // kept.
    QCOMPARE(panel->dirItems().size(), 3);
}

void TestPhotoAlbum::gridLayout_data()
{
    QTest::addColumn<QSize>("view");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("height");
    // Nine cells with eight gaps of 5 leave (1920 - 40) / 9 = 208.9, which becomes 209. Ten cells
    // make two rows, 423 high, so the scene takes the view's 1000.
    QTest::newRow("landscape: 9 columns") << QSize(1920, 1000) << 10 << 209 << 9 << 1000;
    // Six cells with five gaps leave (1080 - 25) / 6 = 175.8, which becomes 176.
    QTest::newRow("portrait: 6 columns") << QSize(1080, 1920) << 7 << 176 << 6 << 1920;
    QTest::newRow("empty list") << QSize(1920, 1000) << 0 << 209 << 9 << 1000;
    // Fifty cells in nine columns need six rows, the last with five cells: six cell heights and
    // five gaps give 1279, more than the view.
    QTest::newRow("taller than the view") << QSize(1920, 1000) << 50 << 209 << 9 << 6 * 209 + 5 * 5;
}

void TestPhotoAlbum::gridLayout()
{
    QFETCH(QSize, view);
    QFETCH(int, count);
    QFETCH(int, cell);
    QFETCH(int, columns);
    QFETCH(int, height);
    QStringList urls;
    for (int i = 0; i < count; ++i)
        urls.append(QStringLiteral("/none/%1.png").arg(i));
    QVPhotoListScene scene;
    scene.setImageList(urls);
    scene.setSceneRange(view.width(), view.height());
    QCOMPARE(scene.sceneRect(), QRectF(0, 0, view.width(), height));
    const QList<QVPhotoThumbnailItem *> cells = scene.panel()->thumbnailItems();
    QCOMPARE(cells.size(), count);
    // With more cells than columns, the cell at index `columns` is the first of the second row. In
    // landscape that is cell 9 at (0, 214).
    if (count > columns) {
        QCOMPARE(cells.at(columns)->pos(), QPointF(0, cell + 5));
        QCOMPARE(cells.at(1)->pos(), QPointF(cell + 5, 0));
        QCOMPARE(cells.at(1)->boundingRect().size(), QSizeF(cell, cell));
    }
    // Without a view nothing is visible and nothing is asked for.
    scene.toShowItemsPixmap();
    QVERIFY(scene.panel()->loadThread()->queuedPaths().isEmpty());
}

void TestPhotoAlbum::gridLoadsOnlyVisibleCellsAndDropsTheRest()
{
    makeFolder("Many", 90, QSize(300, 200));
    QVPictureShareWidget *widget = makeWidget();
    QVPictureShareView3 *view = widget->view();
    QVDirUiItem *tile = view->dirListScene()->panel()->dirItems().value(0);
    QVERIFY(tile);
    QueuedCallCounter arrivals;
    // The filter goes in before the folder opens, so that the first thumbnail is counted too.
    view->photoListScene()->panel()->installEventFilter(&arrivals);
    emit tile->sigCurDirImageList(tile->imageUrls());
    QCOMPARE(widget->GetPictureCurrentPageIndex(), 2);
    QVERIFY(settle(loadersOf(view)));
    // Every thumbnail came as a queued call on the GUI thread.
    QCOMPARE(arrivals.calls, 45);
    QVERIFY(!arrivals.offGuiThread);

    // A 1920 x 980 view of 209-pixel cells shows 5 rows of 9.
    QCOMPARE(view->size(), QSize(1920, 980));
    const QList<QVPhotoThumbnailItem *> cells = view->photoListScene()->panel()->thumbnailItems();
    QList<int> firstRows;
    for (int i = 0; i < 45; ++i)
        firstRows.append(i);
    QCOMPARE(loadedIndexes(cells), firstRows);
    // Thumbnails: the smaller side 100.
    paintView(view);
    // A 300 x 200 photo covers the square cell: its smaller side becomes 209 and the other 209 *
    // 1.5 = 313.5, rounded to 314.
    QCOMPARE(cells.at(0)->scaledPixmap()->size(), QSize(314, 209));

    // Scrolled to the end, the first rows drop their pictures, the last load.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    // The bar was moved without a gesture, so the test runs the pass over the visible cells
    // itself.
    view->photoListScene()->toShowItemsPixmap();
    QVERIFY(settle(loadersOf(view)));
    const QList<int> loaded = loadedIndexes(cells);
    QVERIFY(!loaded.contains(0));
    QVERIFY(loaded.contains(89));
    // At an uneven scroll position 980 pixels can touch six rows of 214, the first and last only
    // in part, so up to 54 cells may hold pictures.
    QVERIFY(loaded.size() <= 6 * 9);
}

void TestPhotoAlbum::gridSkipsCorruptAndOversizedFiles()
{
    const QString dir = m_photos->filePath("Mixed");
    QDir().mkpath(dir);
    // The files are written while this list is built, which has to happen before makeWidget()
    // searches the directory.
    const QStringList urls = {
        writePhoto(dir + "/a.png", QSize(120, 80)),
        writeBytes(dir + "/b.jpg", QByteArray(2000, '\x11')),
        writePngHeader(dir + "/c.png", 60000, 60000),
        writePhoto(dir + "/d.png", QSize(80, 120)),
    };
    QVPictureShareWidget *widget = makeWidget();
    QVPictureShareView3 *view = widget->view();
    QVDirUiItem *tile = view->dirListScene()->panel()->dirItems().value(0);
    emit tile->sigCurDirImageList(tile->imageUrls());
    QVERIFY(settle(loadersOf(view)));
    const QList<QVPhotoThumbnailItem *> cells = view->photoListScene()->panel()->thumbnailItems();
    // Indexes 1 and 2 count as loaded although nothing could be read. If they did not, each later
    // pass would queue the same bad files again.
    QCOMPARE(loadedIndexes(cells), QList<int>({ 0, 1, 2, 3 }));
    // The unreadable ones hold a null picture, paint nothing and ask no more.
    paintView(view);
    // The two good photos frame the bad ones; the first still paints after its neighbours failed.
    QVERIFY(cells.at(0)->scaledPixmap());
    QVERIFY(!cells.at(1)->scaledPixmap());
    QVERIFY(!cells.at(2)->scaledPixmap());
    view->photoListScene()->toShowItemsPixmap();
    QVERIFY(view->photoListScene()->panel()->loadThread()->queuedPaths().isEmpty());

    // The same files open in the single-photo strip without harm.
    emit view->photoListScene()->sigToSinglePhotoView(urls, urls.at(1));
    QVERIFY(settle(loadersOf(view)));
    paintView(view);
    QCOMPARE(loadedIndexes(view->singleViewScene()->panel()->getPhotoItems()), QList<int>({ 0, 1, 2, 3 }));
}

void TestPhotoAlbum::duplicatePathOnlyFirstCellGetsThePicture()
{
    const QStringList photos = makeFolder("Dup", 2);
    QVPhotoListPanel panel;
    panel.setPhotoUrlList({ photos.at(0), photos.at(1), photos.at(0) });
    // The spy watches the third cell, which has the same path as the first.
    QSignalSpy asks(panel.thumbnailItems().at(2), &QVPhotoThumbnailItem::sigToLoadImage);
    // Pictures arrive by path. One for a cell that has not asked, and one for a path the panel
    // does not hold, must both be ignored.
    panel.updateImageItem(photos.at(0), QImage(10, 10, QImage::Format_RGB32));
    panel.updateImageItem("/not/in/the/list.png", QImage(10, 10, QImage::Format_RGB32));
    // Nobody asked yet: nothing is taken.
    QCOMPARE(loadedIndexes(panel.thumbnailItems()), QList<int>());
    for (QVPhotoThumbnailItem *cell : panel.thumbnailItems())
        cell->toShowPixmap();
    // Three cells asked, yet the shared path stands in the queue once.
    QCOMPARE(panel.loadThread()->queuedPaths(), QStringList({ photos.at(0), photos.at(1) }));
    panel.updateImageItem(photos.at(0), QImage(10, 10, QImage::Format_RGB32));
    QCOMPARE(loadedIndexes(panel.thumbnailItems()), QList<int>({ 0 }));
    QCOMPARE(asks.count(), 1);
    panel.thumbnailItems().at(2)->toShowPixmap();
    panel.thumbnailItems().at(0)->toShowPixmap();
    // The third cell still has no picture and asks again, which makes two. The first cell's call
    // is not seen by this spy.
    QCOMPARE(asks.count(), 2);
    // A picture for a cell released meanwhile is dropped.
    panel.toReleaseItemMemory({});
    panel.updateImageItem(photos.at(1), QImage(10, 10, QImage::Format_RGB32));
    QCOMPARE(loadedIndexes(panel.thumbnailItems()), QList<int>());
}

void TestPhotoAlbum::pagerStripLayout()
{
    QVPhotoSingleViewScene scene;
    scene.setPhotoUrlList({ "/a.png", "/b.png", "/c.png" }, "/b.png");
    scene.setSceneRange(1000, 600);
    // Three pages of 1000 and two gaps of 30 make 3060; the third photo starts after two pages and
    // two gaps, at 2060.
    QCOMPARE(scene.sceneRect(), QRectF(0, 0, 3060, 600));
    QCOMPARE(scene.panel()->getPhotoItems().at(2)->pos(), QPointF(2060, 0));
    QCOMPARE(scene.getFirstInIndex(), 1);
    // With no photos the strip is still one view wide, not zero or a negative gap.
    scene.setPhotoUrlList({}, QString());
    scene.setSceneRange(1000, 600);
    QCOMPARE(scene.sceneRect(), QRectF(0, 0, 1000, 600));
}

void TestPhotoAlbum::pagerLoadsTwoNeighboursEachSide_data()
{
    QTest::addColumn<int>("open");
    QTest::addColumn<QList<int>>("loaded");
    // At the ends the range is cut off, so the first and last photo load three pictures instead of
    // five.
    QTest::newRow("photo 0 of 10") << 0 << QList<int>({ 0, 1, 2 });
    QTest::newRow("photo 5 of 10") << 5 << QList<int>({ 3, 4, 5, 6, 7 });
    QTest::newRow("last photo") << 9 << QList<int>({ 7, 8, 9 });
}

void TestPhotoAlbum::pagerLoadsTwoNeighboursEachSide()
{
    QFETCH(int, open);
    QFETCH(QList<int>, loaded);
    // Larger than the view on both sides, so fitting has to shrink the photo.
    const QStringList photos = makeFolder("Ten", 10, QSize(4000, 3000));
    QVPictureShareWidget *widget = makeWidget();
    QVPictureShareView3 *view = widget->view();
    emit view->photoListScene()->sigToSinglePhotoView(photos, photos.at(open));
    QCOMPARE(widget->GetPictureCurrentPageIndex(), 3);
    QVERIFY(widget->titleBar()->isHidden());
    QVERIFY(view->overlayTitleBar()->isVisible());
    // A page and its gap make a step of 1950, so photo 5 lies at 9750.
    QCOMPARE(view->horizontalScrollBar()->value(), (1920 + 30) * open);
    QVERIFY(settle(loadersOf(view)));
    const QList<QVPhotoThumbnailItem *> cells = view->singleViewScene()->panel()->getPhotoItems();
    QCOMPARE(loadedIndexes(cells), loaded);

    // Whole pictures, but never larger than the screen; shown fitted into
    // the view, which has the top bar's height too now.
    paintView(view);
    const int side = view->singleViewScene()->panel()->loadThread()->maxImageSide();
    QVERIFY(side > 0);
    // The loader bounds the longer side, so the expected size is 4:3 scaled into a square of that
    // side.
    QCOMPARE(cells.at(open)->pictureSize(), QSize(4000, 3000).scaled(side, side, Qt::KeepAspectRatio));
    // The title bar is hidden on this page, so the view is 1920 x 1080. A 4:3 photo is limited by
    // the height: 1080 * 4 / 3 = 1440 wide.
    QCOMPARE(cells.at(open)->scaledPixmap()->size(), QSize(1440, 1080));

    // After a page further on, the photos more than two away drop theirs.
    if (open == 0) {
        // From photo 0 to photo 4: pictures 0 and 1 fall out of range, 2 is kept, and 3 to 6 are
        // loaded.
        view->horizontalScrollBar()->setValue((1920 + 30) * 4);
        view->singleViewScene()->toShowItemsPixmap();
        QVERIFY(settle(loadersOf(view)));
        QCOMPARE(loadedIndexes(cells), QList<int>({ 2, 3, 4, 5, 6 }));
    }
}

void TestPhotoAlbum::pagerOpensOnLastEqualPath()
{
    QVPhotoSingleViewPanel panel;
    panel.setPhotosInfo({ "/a", "/b", "/a", "/c" }, "/a");
    // "/a" stands at 0 and 2, and the later match wins.
    QCOMPARE(panel.getFirstInIndex(), 2);
    // A path not in the list keeps the index.
    panel.setPhotosInfo({ "/x", "/y", "/z" }, "/q");
    // The index 2 comes from the call before and still fits the new list of three.
    QCOMPARE(panel.getFirstInIndex(), 2);
}

void TestPhotoAlbum::navigationAndScrollMemory()
{
    // Eight folders make the list higher than this low window, so it can scroll. The last has 120
    // photos, so that its grid can scroll to 400 as well.
    makeFolder("A", 10);
    makeFolder("B", 10);
    makeFolder("C", 10);
    makeFolder("D", 10);
    makeFolder("E", 10);
    makeFolder("F", 10);
    makeFolder("G", 10);
    makeFolder("H", 120);
    QVPictureShareWidget *widget = makeWidget(QSize(1920, 600));
    QVPictureShareView3 *view = widget->view();
    QCOMPARE(widget->GetPictureCurrentPageIndex(), 1);
    QScrollBar *vbar = view->verticalScrollBar();
    QVERIFY(vbar->maximum() > 0);
    vbar->setValue(vbar->maximum());
    // The position is kept to compare on the way back. Each page uses the same scroll bar, so the
    // view has to store a value per page.
    const int dirScroll = vbar->value();

    QVDirUiItem *tile = view->dirListScene()->panel()->dirItems().last();
    emit tile->sigCurDirImageList(tile->imageUrls());
    QCOMPARE(widget->GetPictureCurrentPageIndex(), 2);
    QVERIFY(widget->titleBar()->isVisible());
    vbar->setValue(400);
    // The strip sets the scroll bars for itself; only a remembered value can bring the grid back
    // to 400.
    emit view->photoListScene()->sigToSinglePhotoView(tile->imageUrls(), tile->imageUrls().at(3));
    QCOMPARE(widget->GetPictureCurrentPageIndex(), 3);
    QVERIFY(widget->titleBar()->isHidden());

    // Back from the overlay, then from the top bar.
    emit view->overlayTitleBar()->sigToBack();
    QCOMPARE(widget->GetPictureCurrentPageIndex(), 2);
    QCOMPARE(vbar->value(), 400);
    QVERIFY(view->overlayTitleBar()->isHidden());
    QVERIFY(widget->titleBar()->isVisible());
    emit widget->titleBar()->sigToBack();
    QCOMPARE(widget->GetPictureCurrentPageIndex(), 1);
    QCOMPARE(vbar->value(), dirScroll);
    // signalToReturn steps back too; on the folder list it leaves the album.
    QSignalSpy exits(widget, &QVPictureShareWidget::signalToExitPhotoMode);
    emit widget->signalToReturn();
    QCOMPARE(exits.count(), 1);
    QCOMPARE(widget->GetPictureCurrentPageIndex(), 1);
}

void TestPhotoAlbum::backOnFolderListExitsAndStopsShots()
{
    QVPictureShareWidget *widget = makeWidget();
    QSignalSpy exits(widget, &QVPictureShareWidget::signalToExitPhotoMode);
    widget->startEmitSceneShots();
    widget->onBackClicked();
    // The spy is never cleared, so the counts 1, 2 and 3 below stand for the three ways out. Each
    // must signal exactly once and stop the shots.
    QCOMPARE(exits.count(), 1);
    QVERIFY(!widget->isEmittingSceneShots());
    QCOMPARE(widget->GetPictureCurrentPageIndex(), 1);

    // The overlay's close button leaves the album as well.
    widget->startEmitSceneShots();
    emit widget->view()->overlayTitleBar()->sigToClose();
    QCOMPARE(exits.count(), 2);
    QVERIFY(!widget->isEmittingSceneShots());
    widget->startEmitSceneShots();
    widget->slotToExitPictureShareMode();
    QCOMPARE(exits.count(), 3);
    QVERIFY(!widget->isEmittingSceneShots());
}

void TestPhotoAlbum::tapTogglesOverlay()
{
    const QStringList photos = makeFolder("Tap", 3);
    QVPictureShareWidget *widget = makeWidget();
    QVPictureShareView3 *view = widget->view();
    emit view->photoListScene()->sigToSinglePhotoView(photos, photos.at(0));
    // A scroll area gets its mouse events through the viewport, so the events are sent there and
    // not to the view.
    QWidget *port = view->viewport();
    QVERIFY(view->overlayTitleBar()->isVisible());
    sendMouse(port, QEvent::MouseButtonPress, QPoint(500, 500));
    sendMouse(port, QEvent::MouseButtonRelease, QPoint(500, 500));
    // The overlay and the background change together: visible with white, hidden with black.
    QVERIFY(view->overlayTitleBar()->isHidden());
    QCOMPARE(view->backgroundBrush().color(), QColor(Qt::black));
    // One move between press and release still counts as a tap.
    sendMouse(port, QEvent::MouseButtonPress, QPoint(500, 500));
    sendMouse(port, QEvent::MouseMove, QPoint(502, 500));
    sendMouse(port, QEvent::MouseButtonRelease, QPoint(502, 500));
    QVERIFY(view->overlayTitleBar()->isVisible());
    QCOMPARE(view->backgroundBrush().color(), QColor(Qt::white));

    // Leaving a darkened photo gives the grid its white background back.
    sendMouse(port, QEvent::MouseButtonPress, QPoint(500, 500));
    sendMouse(port, QEvent::MouseButtonRelease, QPoint(500, 500));
    QCOMPARE(view->backgroundBrush().color(), QColor(Qt::black));
    view->onToBackPage();
    QCOMPARE(widget->GetPictureCurrentPageIndex(), 2);
    QVERIFY(view->overlayTitleBar()->isHidden());
    QCOMPARE(view->backgroundBrush().color(), QColor(Qt::white));
}

void TestPhotoAlbum::swipeSnaps_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("moves"); // x positions after the press at 1000
    QTest::addColumn<int>("page");
    QTest::newRow("swipe left: next photo") << 1 << QList<int>({ 950, 850, 700 }) << 2;
    QTest::newRow("swipe right: previous photo") << 1 << QList<int>({ 1050, 1150, 1300 }) << 0;
    // The trail (the last 21 points) runs right while the whole drag went left.
    QList<int> back({ 900, 800, 700 });
    // This adds 25 points, 710 to 950, after the first three. The last 21 are 750 to 950 and run
    // right, although 950 is still left of the press at 1000. The two directions disagree, so the
    // strip returns to photo 1.
    for (int x = 710; x <= 950; x += 10)
        back.append(x);
    QTest::newRow("last movement against the drag: back") << 1 << back << 1;
    // Photo 4 is the last of five, so there is no page to go on to.
    QTest::newRow("past the last photo: stays on it") << 4 << QList<int>({ 900, 700 }) << 4;
    QTest::newRow("before the first photo: stays on it") << 0 << QList<int>({ 1100, 1300 }) << 0;
}

void TestPhotoAlbum::swipeSnaps()
{
    QFETCH(int, start);
    QFETCH(QList<int>, moves);
    QFETCH(int, page);
    const QStringList photos = makeFolder("Swipe", 5);
    QVPictureShareWidget *widget = makeWidget();
    QVPictureShareView3 *view = widget->view();
    emit view->photoListScene()->sigToSinglePhotoView(photos, photos.at(start));
    // The opening pass ends first, so what is loaded after the snap is the
    // snap's own pass.
    QVERIFY(settle(loadersOf(view)));
    QWidget *port = view->viewport();
    sendMouse(port, QEvent::MouseButtonPress, QPoint(1000, 500));
    for (int x : moves) {
        // Time moves on before each point, so the points are 20 ms apart and the drag has a finite
        // speed.
        m_now += 20;
        sendMouse(port, QEvent::MouseMove, QPoint(x, 500));
    }
    sendMouse(port, QEvent::MouseButtonRelease, QPoint(moves.last(), 500));
    QPropertyAnimation *snap = view->horizontalAnimation();
    QCOMPARE(snap->state(), QAbstractAnimation::Running);
    QCOMPARE(snap->duration(), 500);
    // Jumping to the end finishes the animation at once and sets off what follows its end, without
    // half a second of waiting.
    snap->setCurrentTime(snap->duration());
    QCOMPARE(view->horizontalScrollBar()->value(), (1920 + 30) * page);
    // The pass after the snap (on a timer) keeps two photos on each side of
    // it: waited for, a busy machine may fire the timer late.
    QList<int> around;
    // The range is cut to the five photos: page 2 gives 0 to 4, page 4 gives 2 to 4.
    for (int i = qMax(0, page - 2); i <= qMin(4, page + 2); ++i)
        around.append(i);
    const QList<QVPhotoThumbnailItem *> cells = view->singleViewScene()->panel()->getPhotoItems();
    QTRY_COMPARE_WITH_TIMEOUT(loadedIndexes(cells), around, 60000);
    QVERIFY(settle(loadersOf(view)));
    // Compared once more after the loaders have ended, so that a picture arriving late outside the
    // range is noticed.
    QCOMPARE(loadedIndexes(cells), around);
}

void TestPhotoAlbum::swipeInNoTimeStaysInRange()
{
    const QStringList photos = makeFolder("Instant", 30);
    QVPictureShareWidget *widget = makeWidget();
    QVPictureShareView3 *view = widget->view();
    QVDirUiItem *tile = view->dirListScene()->panel()->dirItems().value(0);
    emit tile->sigCurDirImageList(tile->imageUrls());
    QWidget *port = view->viewport();
    // Every point in one millisecond: an endless speed upwards.
    sendMouse(port, QEvent::MouseButtonPress, QPoint(500, 900));
    sendMouse(port, QEvent::MouseMove, QPoint(500, 800));
    sendMouse(port, QEvent::MouseMove, QPoint(500, 100));
    sendMouse(port, QEvent::MouseButtonRelease, QPoint(500, 100));
    QPropertyAnimation *fling = view->verticalAnimation();
    QCOMPARE(fling->state(), QAbstractAnimation::Running);
    // The end value must already be limited to the bar's maximum; checking the bar alone would not
    // show it, since the bar limits what it is given.
    QCOMPARE(fling->endValue().toDouble(), double(view->verticalScrollBar()->maximum()));
    fling->setCurrentTime(fling->duration());
    QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());

    // The same sideways in the strip.
    emit view->photoListScene()->sigToSinglePhotoView(photos, photos.at(29));
    sendMouse(port, QEvent::MouseButtonPress, QPoint(1000, 500));
    sendMouse(port, QEvent::MouseMove, QPoint(900, 500));
    sendMouse(port, QEvent::MouseMove, QPoint(100, 500));
    sendMouse(port, QEvent::MouseButtonRelease, QPoint(100, 500));
    QPropertyAnimation *snap = view->horizontalAnimation();
    snap->setCurrentTime(snap->duration());
    QCOMPARE(view->horizontalScrollBar()->value(), view->horizontalScrollBar()->maximum());
}

void TestPhotoAlbum::flingOnGridAndPressStopsIt()
{
    makeFolder("Fling", 200);
    QVPictureShareWidget *widget = makeWidget();
    QVPictureShareView3 *view = widget->view();
    QVDirUiItem *tile = view->dirListScene()->panel()->dirItems().value(0);
    emit tile->sigCurDirImageList(tile->imageUrls());
    QWidget *port = view->viewport();
    QScrollBar *vbar = view->verticalScrollBar();
    sendMouse(port, QEvent::MouseButtonPress, QPoint(500, 900));
    // Five moves, from 880 to 800 in steps of 20, 10 ms apart. With the first 20 pixels from the
    // press the drag scrolls the grid by 100.
    for (int y = 880; y >= 800; y -= 20) {
        m_now += 10;
        sendMouse(port, QEvent::MouseMove, QPoint(500, y));
    }
    sendMouse(port, QEvent::MouseButtonRelease, QPoint(500, 800));
    QCOMPARE(vbar->value(), 100);
    // 100 pixels in 40 ms: 2500 px/s carried for half a second.
    QPropertyAnimation *fling = view->verticalAnimation();
    // The speed is taken between the first and the last move: 80 pixels in 40 ms, or 2000 px/s.
    // Half a second of that adds 1000 to the 100 already scrolled, so the end is 1100.
    QCOMPARE(fling->endValue().toDouble(), 100 + 80 * 1000.0 / 40 * 0.5);
    fling->setCurrentTime(500);
    const int halfway = vbar->value();
    // At 500 ms the animation is still under way, strictly between its start and its end; the
    // press below needs something to stop.
    QVERIFY(halfway > 100 && halfway < 1100);
    // A press stops it where it is.
    sendMouse(port, QEvent::MouseButtonPress, QPoint(500, 500));
    QCOMPARE(fling->state(), QAbstractAnimation::Stopped);
    QCOMPARE(vbar->value(), halfway);
    // Without a move that was a tap on a photo, which opens it.
    sendMouse(port, QEvent::MouseButtonRelease, QPoint(500, 500));
    QCOMPARE(widget->GetPictureCurrentPageIndex(), 3);
    view->onToBackPage();

    // When a fling ends the visible cells load.
    vbar->setValue(0);
    // The values are set by hand to run from the top to the very end, so that the first and last
    // cells show clearly which rows were loaded.
    fling->setStartValue(0.0);
    fling->setEndValue(double(vbar->maximum()));
    fling->start();
    fling->setCurrentTime(fling->duration());
    QVERIFY(settle(loadersOf(view)));
    const QList<int> loaded = loadedIndexes(view->photoListScene()->panel()->thumbnailItems());
    QVERIFY(loaded.contains(199));
    QVERIFY(!loaded.contains(0));
}

void TestPhotoAlbum::folderChangesWhileLoading()
{
    // The first photo is a pipe that holds the grid's loader, so that the
    // rest is still queued or on its way when the folder changes.
    const QString fifo = makeFifo(m_photos->filePath("first.png"));
    QStringList slow = makeFolder("Slow", 60, QSize(800, 600));
    slow.prepend(fifo);
    makeFolder("Quick", 5);
    QVPictureShareWidget *widget = makeWidget();
    QVPictureShareView3 *view = widget->view();
    QVERIFY(settle(loadersOf(view)));
    QVPhotoListPanel *grid = view->photoListScene()->panel();

    emit view->dirListScene()->sigImageUrlList(slow);
    // Of the 61 paths 45 are visible. The loader has taken the pipe, which leaves 44 in the queue;
    // waiting for that number makes sure it is really blocked.
    QVERIFY(waitFor([&] { return grid->loadThread()->queuedPaths().size() == 44; }));
    QVERIFY(grid->loadThread()->isRunning());
    // Into a photo and back, then another folder while the first one's
    // thumbnails are being read.
    emit view->photoListScene()->sigToSinglePhotoView(slow, slow.at(10));
    emit view->overlayTitleBar()->sigToBack();
    emit widget->titleBar()->sigToBack();
    QVDirUiItem *quick = nullptr;
    for (QVDirUiItem *tile : view->dirListScene()->panel()->dirItems()) {
        // The tile is found by name, because other folders stand in the list too.
        if (tile->dirInfo().dirName == "Quick")
            quick = tile;
    }
    QVERIFY(quick);
    // A copy is taken because the tile is deleted further down, while the paths are needed after
    // that.
    const QStringList quickUrls = quick->imageUrls();
    emit quick->sigCurDirImageList(quickUrls);
    // Path 30 was among the 44 waiting ones; opening another folder must take it out of the queue.
    QVERIFY(!grid->loadThread()->queuedPaths().contains(slow.at(30)));
    // The folder list is rebuilt too, its old tiles deleted.
    emit widget->titleBar()->sigToBack();
    widget->hide();
    widget->show();
    // The old tiles are really deleted here, before the loader goes on, so that a late picture
    // meets the rebuilt list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(releaseFifo(fifo));
    QVERIFY(settle(loadersOf(view)));

    emit view->dirListScene()->sigImageUrlList(quickUrls);
    QVERIFY(settle(loadersOf(view)));
    // The five photos of the new folder and nothing left of the old one, whose thumbnails could
    // have landed in cells with the same indexes.
    QCOMPARE(loadedIndexes(grid->thumbnailItems()), QList<int>({ 0, 1, 2, 3, 4 }));
}

void TestPhotoAlbum::widgetDiesWhileLoaderIsBlocked()
{
    const QString fifo = makeFifo(m_photos->filePath("pipe.png"));
    const QStringList photos = makeFolder("Blocked", 3);
    QVPictureShareWidget *widget = makeWidget();
    QVPictureShareView3 *view = widget->view();
    QVERIFY(settle(loadersOf(view)));
    // The QPointer turns null when the loader is deleted, which lets the test follow it beyond the
    // life of the widget.
    QPointer<QVLoadPhotoThread> loader = view->photoListScene()->panel()->loadThread();
    emit view->dirListScene()->sigImageUrlList(QStringList({ fifo }) + photos);
    // Four paths were asked for. With three left in the queue the loader has taken the pipe and is
    // blocked on it.
    QVERIFY(waitFor([&] { return loader->queuedPaths().size() == 3; }));
    // Bounded: the loader stays blocked on the FIFO until the test releases
    // it, so a widget that waited for it would never go; it is let go instead.
    delete m_widget;
    // Keeps cleanup() from deleting the widget again. The local pointers to widget and view must
    // not be used from here on.
    m_widget = nullptr;
    QVERIFY(!loader.isNull());
    // The thread outlives its panel: deleting a running QThread would abort the program.
    QVERIFY(loader->isRunning());
    QVERIFY(releaseFifo(fifo));
    // Once the pipe is closed the thread can end, and the loader then has to be deleted although
    // its owner is gone.
    QVERIFY(waitFor([&] { return loader.isNull(); }));
}

void TestPhotoAlbum::sceneShots()
{
    QVPictureShareWidget *widget = makeWidget(QSize(800, 600));
    QSignalSpy frames(widget, &QVPictureShareWidget::signalToEmitScreenShot);
    widget->startEmitSceneShots();
    QVERIFY(widget->isEmittingSceneShots());
    // Shots come by themselves after the start, so the test waits in an event loop, two seconds at
    // most, for the first one.
    QVERIFY(frames.wait(2000));
    const QImage frame = frames.first().at(0).value<QImage>();
    // The frame has the size of the whole widget, title bar included, not that of the view.
    QCOMPARE(frame.size(), QSize(800, 600));
    QCOMPARE(frame.format(), QImage::Format_RGBA8888);
    // The title bar's blue at the top, the list's white below.
    QCOMPARE(frame.pixelColor(400, 5), QColor(84, 188, 232));
    QCOMPARE(frame.pixelColor(400, 500), QColor(Qt::white));
    widget->stopEmitSceneShots();
    QVERIFY(!widget->isEmittingSceneShots());
    // After the stop no old frame may be handed out.
    QVERIFY(widget->getViewImage().isNull());
}

QTEST_MAIN(TestPhotoAlbum)
#include "tst_photoalbum.moc"
