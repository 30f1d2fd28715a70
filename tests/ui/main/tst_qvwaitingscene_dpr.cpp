// Runs with QT_SCALE_FACTOR=2: a display of device pixel ratio 2.
#include "waitingtestsupport.h"

#include "ui/main/qvballanimationitem.h"
#include "ui/main/qvwaitinginfoitem.h"
#include "ui/main/qvwaitingscene.h"

#include <QApplication>
#include <QDesktopWidget>

class tst_QVWaitingSceneRatio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resolutionInDevicePixels_data();
    void resolutionInDevicePixels();
    void ballKeepsItsGapInDevicePixels();

private:
    waitingtest::Environment m_env;
};

void tst_QVWaitingSceneRatio::initTestCase()
{
    // Each expected number below assumes a factor of 2. When this check fails, Qt Test skips the
    // remaining tests, so a run without the scale setting stops here.
    QCOMPARE(QApplication::desktop()->devicePixelRatio(), 2);
}

void tst_QVWaitingSceneRatio::resolutionInDevicePixels_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QString>("resolution");
    QTest::newRow("1440x900") << QSize(1440, 900) << "2880x1800";
    QTest::newRow("portrait 900x1440") << QSize(900, 1440) << "1800x2880";
    QTest::newRow("odd window 1001x677") << QSize(1001, 677) << "2002x1354";
}

void tst_QVWaitingSceneRatio::resolutionInDevicePixels()
{
    QFETCH(QSize, page);
    QFETCH(QString, resolution);
    // The scene starts two units smaller each way, so the text has to follow resize(): a value
    // kept from construction would read 2876x1796 in the first row, not 2880x1800.
    QVWaitingScene scene(page.width() - 2, page.height() - 2);
    scene.resize(page.width(), page.height());
    QCOMPARE(scene.infoBlock()->infoResolution(), resolution);
    QCOMPARE(scene.infoBlock()->resolutionLine(), QStringLiteral("Resolution : ") + resolution);
}

void tst_QVWaitingSceneRatio::ballKeepsItsGapInDevicePixels()
{
    // At ratio 2 the ball sits one unit below the track's top and is H - 2 across.
    QVBallAnimationItem ball(480, 27);
    ball.stopAnimation();
    ball.setBallPosX(200);
    QImage image(480, 27, QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        ball.paint(&painter, nullptr, nullptr);
    }
    int first = -1, last = -1;
    for (int x = 100; x < 400; ++x) {
        // Row 13 is the middle of the 27 rows, where the ball is widest, so the first and last
        // bright pixels mark its full width.
        if (qGray(image.pixel(x, 13)) > 128) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    QCOMPARE(first, 200);
    // H is 27 here, so the ball spans 25 pixels; 24 passes too, for an edge pixel too dim to
    // count.
    QVERIFY2(last - first + 1 >= 24 && last - first + 1 <= 25, qPrintable(QString::number(last - first + 1)));
}

QTEST_MAIN(tst_QVWaitingSceneRatio)
#include "tst_qvwaitingscene_dpr.moc"
