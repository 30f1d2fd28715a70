/*
 * Checks a graphics item that shows pictures as a slideshow, each slowly zooming while it covers
 * the scene. An endless property animation drives the drawn rectangle, and each new loop brings
 * the next picture. Pictures are added first, then resetAnimation() works out the zoom from the
 * scene's size, and only then does a start have something to run. The tests set the animation's
 * time or call its loop slot directly, so that they need not wait for the 20 second loops.
 */
#include "toolkittestsupport.h"

#include "ui/toolkit/qvbackgroundanimationpage.h"

#include <QFile>
#include <QPropertyAnimation>

class tst_QVBackgroundAnimationPage : public QObject
{
    Q_OBJECT

private slots:
    void withoutPictures();
    void missingOrBrokenPicture();
    void zoomCoversScene();
    void boundsCoverWhatIsDrawn();
    void picturePerLoop();
    void loopsAdvanceWhileRunning();
    void pausedKeepsItsPlace();

private:
    toolkittest::AppDir m_appDir;
};

void tst_QVBackgroundAnimationPage::withoutPictures()
{
    QGraphicsScene scene(0, 0, 1920, 1080);
    auto *page = new QVBackgroundAnimationPage;
    // The scene owns the page once it is added, so nothing here deletes it.
    scene.addItem(page);
    QCOMPARE(page->drawAnimation()->parent(), page);
    QCOMPARE(page->drawAnimation()->duration(), 20000);
    page->resetAnimation();
    QCOMPARE(page->getCurDrawRect(), QRectF());
    // With no picture there is no shape to zoom, so the reset leaves the animation without key
    // values.
    QVERIFY(page->drawAnimation()->keyValues().isEmpty());
    QCOMPARE(page->boundingRect(), QRectF());
    QCOMPARE(toolkittest::paintedBox(toolkittest::renderItem(page, QSize(50, 50))), QRect());

    // Not yet on a scene: nothing to cover, nothing to do.
    QVBackgroundAnimationPage loose;
    // This page does have a picture; what it lacks is a scene to take the size from.
    loose.addPixmap(toolkittest::writePicture(m_appDir.path("skin/bg.png"), QSize(10, 10), Qt::red));
    loose.resetAnimation();
    QCOMPARE(loose.getCurDrawRect(), QRectF());
}

void tst_QVBackgroundAnimationPage::missingOrBrokenPicture()
{
    QVBackgroundAnimationPage page;
    page.addPixmap(m_appDir.path("skin/no-such.png"));
    QFile broken(m_appDir.path("skin/broken.png"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // The file exists but cannot be decoded; it must be skipped just like the missing one.
    page.addPixmap(broken.fileName());
    QCOMPARE(page.pixmapCount(), 0);
    QCOMPARE(page.boundingRect(), QRectF());
}

void tst_QVBackgroundAnimationPage::zoomCoversScene()
{
    QGraphicsScene scene(0, 0, 1920, 1080);
    auto *page = new QVBackgroundAnimationPage;
    scene.addItem(page);
    page->addPixmap(toolkittest::writePicture(m_appDir.path("skin/wide.png"), QSize(1000, 500), Qt::blue));
    page->resetAnimation();

    QPropertyAnimation *animation = page->drawAnimation();
    // The 2:1 picture has to cover a 16:9 scene: a height of 1080 makes it 2160 wide, and the 240
    // too many are split evenly, so it starts at -120.
    QCOMPARE(animation->keyValueAt(0).toRectF(), QRectF(-120, 0, 2160, 1080));
    // One and a half times the first size around the same centre: (1920 - 3240) / 2 = -660 and
    // (1080 - 1620) / 2 = -270.
    QCOMPARE(animation->keyValueAt(1).toRectF(), QRectF(-660, -270, 3240, 1620));
    QCOMPARE(animation->loopCount(), -1);
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
    // Until the animation runs, the drawn rectangle is the scene's own and not the first key
    // value.
    QCOMPARE(page->getCurDrawRect(), QRectF(0, 0, 1920, 1080));

    page->startAnimation();
    // Set after the start, because QAbstractAnimation goes back to 0 when started from Stopped.
    // Half of 20000 gives the mean of both key values: left (-120 - 660) / 2 = -390, width (2160 +
    // 3240) / 2 = 2700.
    animation->setCurrentTime(10000);
    QCOMPARE(page->getCurDrawRect(), QRectF(-390, -135, 2700, 1350));
    page->stopAnimation();
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
}

void tst_QVBackgroundAnimationPage::boundsCoverWhatIsDrawn()
{
    QGraphicsScene scene(0, 0, 1920, 1080);
    auto *page = new QVBackgroundAnimationPage;
    scene.addItem(page);
    page->addPixmap(toolkittest::writePicture(m_appDir.path("skin/wide.png"), QSize(1000, 500), Qt::blue));
    // Before any reset the bounds are the picture's own size.
    QCOMPARE(page->boundingRect(), QRectF(0, 0, 1000, 500));
    page->resetAnimation();
    page->startAnimation();
    // The last millisecond of the first loop, when the zoom is largest; at 20000 the next loop
    // would begin with the small rectangle.
    page->drawAnimation()->setCurrentTime(19999);
    const QRectF drawn = page->getCurDrawRect();
    QVERIFY(drawn.left() < -600 && drawn.bottom() > 1300);
    QVERIFY(page->boundingRect().contains(drawn));
    // The scene's index learns of the larger area too.
    QVERIFY(scene.items(QPointF(-600, -250)).contains(page));
    // At the start the picture ends at x 2040 and y 1080, at the end at about 2580 and 1350. This
    // point is inside only the larger area, so an index still holding the old bounds would miss
    // it.
    QVERIFY(scene.items(QPointF(2500, 1300)).contains(page));
}

void tst_QVBackgroundAnimationPage::picturePerLoop()
{
    // The scene has the pictures' 2:1 shape, so the first frame covers it with nothing hanging
    // over.
    QGraphicsScene scene(0, 0, 40, 20);
    auto *page = new QVBackgroundAnimationPage;
    scene.addItem(page);
    const QList<QColor> colours{ Qt::red, Qt::green, Qt::blue };
    for (int i = 0; i < colours.size(); ++i)
        page->addPixmap(toolkittest::writePicture(m_appDir.path(QStringLiteral("skin/p%1.png").arg(i)), QSize(20, 10),
                                                  colours.at(i)));
    page->resetAnimation();
    // Three pictures and four loops: loop 3 has to wrap round to the first one.
    const QList<QColor> expected{ Qt::red, Qt::green, Qt::blue, Qt::red };
    for (int loop = 0; loop < expected.size(); ++loop) {
        // Loop 0 is the state after the reset. Later ones are announced by calling the slot by
        // name, which fails if no such slot exists.
        if (loop > 0)
            QVERIFY(QMetaObject::invokeMethod(page, "slotCurrentLoopChanged", Q_ARG(int, loop)));
        QCOMPARE(page->currentLoop(), loop);
        const QImage image = toolkittest::renderItem(page, QSize(40, 20));
        QCOMPARE(toolkittest::pixel(image, 20, 10), expected.at(loop));
    }
}

void tst_QVBackgroundAnimationPage::loopsAdvanceWhileRunning()
{
    QGraphicsScene scene(0, 0, 40, 20);
    auto *page = new QVBackgroundAnimationPage;
    scene.addItem(page);
    page->addPixmap(toolkittest::writePicture(m_appDir.path("skin/p.png"), QSize(20, 10), Qt::red));
    page->resetAnimation();
    // Shortened from 20 seconds so that loops really pass while the test waits.
    page->drawAnimation()->setDuration(20);
    page->startAnimation();
    // Runs the event loop until the count is reached; "at least 2" allows for loops that pass
    // between two polls.
    QTRY_VERIFY_WITH_TIMEOUT(page->currentLoop() >= 2, 10000);
    delete page; // the running animation goes with its item
}

// Paused, the slideshow holds its picture and takes no frame ticks; a start
// meanwhile waits for the resume.
void tst_QVBackgroundAnimationPage::pausedKeepsItsPlace()
{
    QGraphicsScene scene(0, 0, 1920, 1080);
    auto *page = new QVBackgroundAnimationPage;
    scene.addItem(page);
    page->addPixmap(toolkittest::writePicture(m_appDir.path("skin/wide.png"), QSize(1000, 500), Qt::blue));
    page->resetAnimation();
    QPropertyAnimation *animation = page->drawAnimation();

    page->setPaused(true);
    page->startAnimation();
    // The start is remembered but held back: the animation is Paused, not Running.
    QCOMPARE(animation->state(), QAbstractAnimation::Paused);
    page->setPaused(false);
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    animation->setCurrentTime(10000);
    page->setPaused(true);
    QCOMPARE(animation->state(), QAbstractAnimation::Paused);
    QCOMPARE(animation->currentTime(), 10000);
    // The same halfway rectangle as in zoomCoversScene(), so pausing changed neither time nor
    // picture area.
    QCOMPARE(page->getCurDrawRect(), QRectF(-390, -135, 2700, 1350));
    page->setPaused(false);
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    // Not an exact match, because the clock may have moved on since the resume.
    QVERIFY(animation->currentTime() >= 10000);
    // A stopped slideshow stays stopped either way.
    page->stopAnimation();
    // Resuming must only continue what was running before, so this pair must not start a stopped
    // animation.
    page->setPaused(true);
    page->setPaused(false);
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
}

QTEST_MAIN(tst_QVBackgroundAnimationPage)
#include "tst_qvbackgroundanimationpage.moc"
