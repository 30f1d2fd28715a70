#include "tests/ui/toolkit/toolkittestsupport.h"

#include "ui/pages/qvphotothumbnailitem.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

// The photo cell's painting, also run on a screen of pixel ratio 2, where the
// pictures are scaled in device pixels.
class TestPhotoThumbnailItem : public QObject
{
    Q_OBJECT
private slots:
    void paint();
};

void TestPhotoThumbnailItem::paint()
{
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int x = 0; x < 50; ++x)
        for (int y = 0; y < 100; ++y)
            picture.setPixel(x, y, qRgb(0, 0, 255));

    QVPhotoThumbnailItem cell;
    cell.resize(100, 100);
    // Without a picture: the outline.
    QImage outline = toolkittest::renderItem(&cell, QSize(110, 110));
    QVERIFY(toolkittest::pixel(outline, 0, 50).alpha() > 0);
    QCOMPARE(toolkittest::pixel(outline, 50, 50).alpha(), 0);

    // Centre mode: the middle of the expanded picture fills the cell, the
    // blue left quarter is cropped away.
    cell.setOnlyShowCenterImage(true);
    cell.setImage(picture);
    QImage centre = toolkittest::renderItem(&cell, QSize(100, 100));
    QCOMPARE(toolkittest::pixel(centre, 2, 50), QColor(Qt::red));
    QCOMPARE(toolkittest::pixel(centre, 50, 2), QColor(Qt::red));

    // Fit mode: the whole picture, centred, with empty bands above and below.
    cell.setOnlyShowCenterImage(false);
    QImage fit = toolkittest::renderItem(&cell, QSize(100, 100));
    // Scaled once for the screen's pixel ratio: 100 x 50 points.
    const qreal ratio = qGuiApp->devicePixelRatio();
    QCOMPARE(cell.scaledPixmap()->size(), QSize(qRound(100 * ratio), qRound(50 * ratio)));
    QCOMPARE(toolkittest::pixel(fit, 50, 10).alpha(), 0);
    QCOMPARE(toolkittest::pixel(fit, 2, 50), QColor(Qt::blue));
    QCOMPARE(toolkittest::pixel(fit, 98, 50), QColor(Qt::red));

    // Released: back to the outline, and it asks again.
    QSignalSpy asks(&cell, &QVPhotoThumbnailItem::sigToLoadImage);
    cell.releasePixmapMemory();
    QVERIFY(!cell.isLoadedImage());
    cell.toShowPixmap();
    QCOMPARE(asks.count(), 1);
}

QTEST_MAIN(TestPhotoThumbnailItem)
#include "tst_qvphotothumbnailitem.moc"
