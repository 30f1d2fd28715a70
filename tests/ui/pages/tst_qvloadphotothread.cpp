#include "tests/ui/pages/phototestsupport.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace phototest;

// Collects what a loader hands back, and on which thread it arrived.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QStringList paths;
    QList<QImage> images;
    bool offGuiThread = false;
public slots:
    void take(QString url, QImage image)
    {
        offGuiThread = offGuiThread || QThread::currentThread() != qApp->thread();
        paths.append(url);
        images.append(image);
    }
};

class TestLoadPhotoThread : public QObject
{
    Q_OBJECT
private slots:
    void readPhoto_data();
    void readPhoto();
    void queueHoldsEachPathOnce();
    void picturesArriveQueuedOnGuiThread();
    void startWhileRunningPauseAndStop();
    void pathQueuedAsLoopEndsIsLoaded();
    void shutDownIsBoundedAndLetsGoOfABlockedThread();

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void TestLoadPhotoThread::readPhoto_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<int>("maxSide");
    QTest::addColumn<QSize>("expected"); // invalid: a null image

    writePhoto(path("small.png"), QSize(40, 30));
    writePhoto(path("wide.jpg"), QSize(600, 200));
    writePhoto(path("tall.png"), QSize(150, 450));
    writePhoto(path("big.jpg"), QSize(3000, 2000));
    writePhoto(path("png-named.jpg"), QSize(120, 80)); // content decides, not the name
    writeBytes(path("random.jpg"), QByteArray(4096, '\x5a'));
    writeBytes(path("empty.png"), QByteArray());
    QFile::copy(path("big.jpg"), path("truncated.jpg"));
    QFile::resize(path("truncated.jpg"), 300);
    writePngHeader(path("huge-header.png"), 100000, 100000);
    writePngHeader(path("over-pixel-cap.png"), 20000, 20000);
    writePngHeader(path("zero-size.png"), 0, 10);

    QTest::newRow("thumbnail of a small picture grows to 100") << "small.png" << true << 0 << QSize(133, 100);
    QTest::newRow("thumbnail of a wide picture") << "wide.jpg" << true << 0 << QSize(300, 100);
    QTest::newRow("thumbnail of a tall picture") << "tall.png" << true << 0 << QSize(100, 300);
    QTest::newRow("whole picture at its size") << "wide.jpg" << false << 0 << QSize(600, 200);
    QTest::newRow("whole picture within the screen") << "big.jpg" << false << 1500 << QSize(1500, 1000);
    QTest::newRow("whole picture smaller than the bound") << "small.png" << false << 1500 << QSize(40, 30);
    QTest::newRow("format from the content") << "png-named.jpg" << false << 0 << QSize(120, 80);
    QTest::newRow("random bytes") << "random.jpg" << true << 0 << QSize();
    QTest::newRow("empty file") << "empty.png" << false << 0 << QSize();
    QTest::newRow("missing file") << "missing.png" << false << 0 << QSize();
    QTest::newRow("header of 100000 x 100000") << "huge-header.png" << true << 0 << QSize();
    QTest::newRow("header past the pixel cap") << "over-pixel-cap.png" << false << 1920 << QSize();
    QTest::newRow("header of zero width") << "zero-size.png" << false << 0 << QSize();
}

void TestLoadPhotoThread::readPhoto()
{
    QFETCH(QString, file);
    QFETCH(bool, narrow);
    QFETCH(int, maxSide);
    QFETCH(QSize, expected);
    const QImage image = QVLoadPhotoThread::readPhoto(path(file), narrow, maxSide);
    if (!expected.isValid())
        QVERIFY(image.isNull());
    else
        QCOMPARE(image.size(), expected);
}

void TestLoadPhotoThread::queueHoldsEachPathOnce()
{
    const QString a = writePhoto(path("qa.png"), QSize(20, 20));
    const QString b = writePhoto(path("qb.png"), QSize(20, 20));
    QVLoadPhotoThread loader;
    Receiver receiver;
    connect(&loader, &QVLoadPhotoThread::sigUpdateImage, &receiver, &Receiver::take, Qt::QueuedConnection);
    loader.slotToAddImage(a);
    loader.slotToAddImage(b);
    loader.slotToAddImage(a);
    QCOMPARE(loader.queuedPaths(), QStringList({ a, b }));
    loader.slotStartLoadImage();
    QVERIFY(waitFor([&] { return receiver.paths.size() == 2; }));
    // Taken off the queue, the same path may come again and is read again.
    loader.slotToAddImage(a);
    loader.slotStartLoadImage();
    QVERIFY(waitFor([&] { return receiver.paths.size() == 3; }));
    QCOMPARE(receiver.paths, QStringList({ a, b, a }));
    QVERIFY(settle({ &loader }));
    QCOMPARE(receiver.paths.size(), 3);
}

void TestLoadPhotoThread::picturesArriveQueuedOnGuiThread()
{
    const QString good = writePhoto(path("g.png"), QSize(300, 200));
    const QString bad = writeBytes(path("bad.png"), "not a picture");
    QVLoadPhotoThread loader;
    loader.toNarrowImage(true);
    Receiver receiver;
    connect(&loader, &QVLoadPhotoThread::sigUpdateImage, &receiver, &Receiver::take, Qt::QueuedConnection);
    loader.slotToAddImage(bad);
    loader.slotToAddImage(good);
    loader.slotStartLoadImage();
    // Nothing arrives while the GUI thread does not run its events.
    QVERIFY(loader.wait(5000));
    QVERIFY(receiver.paths.isEmpty());
    QVERIFY(settle({ &loader }));
    QVERIFY(!receiver.offGuiThread);
    QCOMPARE(receiver.paths, QStringList({ bad, good }));
    // An unreadable file comes back as a null picture and the loop goes on.
    QVERIFY(receiver.images.at(0).isNull());
    QCOMPARE(receiver.images.at(1).size(), QSize(150, 100));
}

void TestLoadPhotoThread::startWhileRunningPauseAndStop()
{
    const QString fifo = makeFifo(path("start.fifo"));
    const QString a = writePhoto(path("sa.png"), QSize(20, 20));
    const QString b = writePhoto(path("sb.png"), QSize(20, 20));
    QVLoadPhotoThread loader;
    Receiver receiver;
    connect(&loader, &QVLoadPhotoThread::sigUpdateImage, &receiver, &Receiver::take, Qt::QueuedConnection);

    // The loop is held on the pipe; a path queued meanwhile is still read.
    loader.slotToAddImage(fifo);
    loader.slotStartLoadImage();
    QVERIFY(waitFor([&] { return loader.queuedPaths().isEmpty(); }));
    loader.slotToAddImage(a);
    loader.slotStartLoadImage();
    QVERIFY(loader.isRunning());
    // Pause: the loop ends after the file in hand, the queue stays.
    loader.slotPauseLoadImage();
    loader.slotToAddImage(b);
    QVERIFY(releaseFifo(fifo));
    QVERIFY(loader.wait(5000));
    QVERIFY(settle({}));
    QCOMPARE(receiver.paths, QStringList({ fifo }));
    QCOMPARE(loader.queuedPaths(), QStringList({ a, b }));
    // Start resumes with the kept queue.
    loader.slotStartLoadImage();
    QVERIFY(waitFor([&] { return receiver.paths.size() == 3; }));
    QCOMPARE(receiver.paths, QStringList({ fifo, a, b }));

    // Stop: returns with an empty queue and the thread ended.
    loader.slotToAddImage(a);
    loader.slotToAddImage(b);
    loader.slotStopLoadImage();
    QVERIFY(!loader.isRunning());
    QVERIFY(loader.queuedPaths().isEmpty());
}

void TestLoadPhotoThread::pathQueuedAsLoopEndsIsLoaded()
{
    // Many short rounds: each path queued right after a start must arrive,
    // even when it lands as the loop is ending.
    const QString a = writePhoto(path("ra.png"), QSize(8, 8));
    QVLoadPhotoThread loader;
    Receiver receiver;
    connect(&loader, &QVLoadPhotoThread::sigUpdateImage, &receiver, &Receiver::take, Qt::QueuedConnection);
    for (int i = 0; i < 50; ++i) {
        loader.slotToAddImage(a);
        loader.slotStartLoadImage();
        QThread::usleep(50 * (i % 7));
        loader.slotToAddImage(a + QStringLiteral("?%1").arg(i));
        loader.slotStartLoadImage();
        QVERIFY(waitFor([&] { return receiver.paths.size() == 2 * (i + 1); }, 5000));
    }
}

void TestLoadPhotoThread::shutDownIsBoundedAndLetsGoOfABlockedThread()
{
    const QString fifo = makeFifo(path("shutdown.fifo"));
    QObject owner;
    QPointer<QVLoadPhotoThread> loader = new QVLoadPhotoThread(&owner);
    loader->slotToAddImage(fifo);
    loader->slotToAddImage(writePhoto(path("after.png"), QSize(8, 8)));
    loader->slotStartLoadImage();
    QVERIFY(waitFor([&] { return loader->queuedPaths().size() == 1; }));

    // The thread stays blocked on the FIFO until the test releases it: a
    // shutDown() that waited for it would never return.
    QVERIFY(!loader->shutDown(200));
    QVERIFY(loader->isRunning());
    // Let go: no longer the owner's child, so the owner may die now.
    QCOMPARE(loader->parent(), nullptr);
    QVERIFY(loader->queuedPaths().isEmpty());

    QVERIFY(releaseFifo(fifo));
    QVERIFY(waitFor([&] { return loader.isNull(); }));
}

QTEST_MAIN(TestLoadPhotoThread)
#include "tst_qvloadphotothread.moc"
