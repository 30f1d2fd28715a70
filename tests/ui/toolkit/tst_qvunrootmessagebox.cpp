/*
 * Checks a message box with two buttons and the overlay that carries it: geometry, texts,
 * centring, what a click does, and rendered pixels. Setup writes the icon picture, prepares the
 * shared data manager and routes web addresses to a catcher object; cleanup undoes the routing and
 * releases the manager. The catcher's list is shared by the tests, so one that opens an address
 * has to leave it empty for the next.
 */
#include "toolkittestsupport.h"

#include "ui/toolkit/qvunrootmessagebox.h"
#include "ui/toolkit/qvunrootmodalmessagebox.h"

#include <QDesktopServices>
#include <QGraphicsLineItem>
#include <QSignalSpy>
#include <QUrl>

// Stands in for the desktop's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class tst_QVUnRootMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void layoutAt300x200();
    void texts();
    void overlayCentresBox_data();
    void overlayCentresBox();
    void albumButton();
    void rootButton();
    void looks();

private:
    toolkittest::AppDir m_appDir;
    // A member, so it outlives the handlers that cleanupTestCase() removes; QDesktopServices keeps
    // a pointer to it meanwhile.
    UrlCatcher m_catcher;
};

void tst_QVUnRootMessageBox::initTestCase()
{
    // One flat colour stays the same when scaled, so looks() can compare a pixel of the 30x32 icon
    // exactly.
    toolkittest::writePicture(m_appDir.path("skin/icon_pass.png"), QSize(64, 64), QColor(41, 171, 226));
    QVUIDataManager::GetInstance()->initUIDataModule(1280, 720);
    // The slot is looked up by name at run time: renaming open() still compiles, but addresses
    // would no longer arrive.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_catcher, "open");
}

void tst_QVUnRootMessageBox::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // Done here because the application object made by QTEST_MAIN still exists at this point.
    QVUIDataManager::Release();
}

void tst_QVUnRootMessageBox::layoutAt300x200()
{
    QVUnRootModalMessageBox overlay;
    QVUnRootMessageBox *box = overlay.box;
    QCOMPARE(box->boundingRect(), QRectF(0, 0, 300, 200));

    QCOMPARE(box->icon->pos(), QPointF(6, 11));
    QCOMPARE(box->icon->boundingRect().size(), QSizeF(30, 32));
    QCOMPARE(box->titleLabel->pos(), QPointF(44, 16));
    QCOMPARE(box->titleLabel->boundingRect().size(), QSizeF(248, 20));
    QCOMPARE(box->textLabel->pos(), QPointF(12, 73));
    QCOMPARE(box->textLabel->boundingRect().size(), QSizeF(274, 57));

    // The two buttons meet at the middle line.
    QCOMPARE(box->rootButton->pos(), QPointF(0, 150));
    QCOMPARE(box->rootButton->boundingRect().size(), QSizeF(150, 42));
    // One pixel left of the middle line at 150, so the buttons overlap by a pixel: the left one
    // spans 0 to 150.
    QCOMPARE(box->albumButton->pos(), QPointF(149, 150));
    QCOMPARE(box->middleLine->line(), QLineF(150, 150, 150, 192));
    QCOMPARE(box->topLine->line(), QLineF(6, 46, 293, 46));
    QCOMPARE(box->bottomLine->line(), QLineF(0, 150, 299, 150));

    // Single-precision layout: 57 x 6/19 gives 18, where double gives 17.
    QCOMPARE(box->titleLabel->getFont().pixelSize(), 14);
    QCOMPARE(box->textLabel->getFont().pixelSize(), 18);
    QCOMPARE(box->rootButton->getFont().pixelSize(), 13);
    QCOMPARE(box->albumButton->getFont().pixelSize(), 13);
}

void tst_QVUnRootMessageBox::texts()
{
    QVUnRootMessageBox box;
    QCOMPARE(box.titleLabel->getText(), QStringLiteral("Information"));
    QVERIFY(box.textLabel->getText().startsWith(QStringLiteral("Your device does not get the root super authority")));
    QCOMPARE(box.textLabel->getTextAlignment(), 8197);
    QCOMPARE(box.titleLabel->getTextAlignment(), 129);
    QCOMPARE(box.rootButton->getText(), QStringLiteral("One-key root"));
    QCOMPARE(box.rootButton->getTextAlignment(), 132);
    QCOMPARE(box.albumButton->getText(), QStringLiteral("Projection album"));
}

void tst_QVUnRootMessageBox::overlayCentresBox_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPointF>("boxPos");
    // Half the spare room on each side: (1280 - 300) / 2 = 490 and (720 - 200) / 2 = 260.
    QTest::newRow("1280x720") << QSize(1280, 720) << QPointF(490, 260);
    // Odd spare room drops the half: 601 / 2 gives 300 and 201 / 2 gives 100, keeping the box on
    // whole pixels.
    QTest::newRow("odd size") << QSize(901, 401) << QPointF(300, 100);
    // Negative room is not clamped: (100 - 300) / 2 = -100, so the box sticks out equally on both
    // sides.
    QTest::newRow("smaller than the box") << QSize(100, 100) << QPointF(-100, -50);
}

void tst_QVUnRootMessageBox::overlayCentresBox()
{
    QFETCH(QSize, size);
    QVUnRootModalMessageBox overlay;
    overlay.resize(size.width(), size.height());
    QTEST(overlay.box->pos(), "boxPos");
    QCOMPARE(overlay.box->boundingRect(), QRectF(0, 0, 300, 200));
}

void tst_QVUnRootMessageBox::albumButton()
{
    QGraphicsScene scene;
    // On the heap because the scene takes ownership and deletes it.
    auto *overlay = new QVUnRootModalMessageBox;
    scene.addItem(overlay);
    QSignalSpy projection(overlay, &QVUnRootModalMessageBox::signalToProjection);
    // Emits the signal directly, so this test does not depend on geometry or mouse handling;
    // rootButton() covers that path.
    overlay->box->albumButton->clicked(false);
    QCOMPARE(projection.count(), 1);
    QVERIFY(!overlay->isVisible());
    QVERIFY(m_catcher.opened.isEmpty());
}

void tst_QVUnRootMessageBox::rootButton()
{
    QGraphicsScene scene(0, 0, 1280, 720);
    auto *overlay = new QVUnRootModalMessageBox;
    scene.addItem(overlay);
    // Puts the box at (490, 260) and the button at (490, 410), so the click lands at (530, 430) in
    // the scene.
    overlay->resize(1280, 720);
    QSignalSpy projection(overlay, &QVUnRootModalMessageBox::signalToProjection);
    // A real click on the button, through the scene.
    const QPointF at = overlay->box->rootButton->mapToScene(QPointF(40, 20));
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMousePress, at);
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMouseRelease, at);
    QCOMPARE(m_catcher.opened, QList<QUrl>{ QUrl(QVUIDataManager::GetInstance()->rootUrl) });
    QVERIFY(!overlay->isVisible());
    QCOMPARE(projection.count(), 0);
    m_catcher.opened.clear();
}

void tst_QVUnRootMessageBox::looks()
{
    QVUnRootModalMessageBox overlay;
    overlay.resize(400, 300);
    QImage image = toolkittest::renderItem(&overlay, QSize(400, 300));
    // At 400x300 the box starts at (50, 50), so this pixel shows the overlay's shade alone.
    QCOMPARE(toolkittest::pixel(image, 5, 5), QColor(0, 0, 0, 100));

    image = toolkittest::renderItem(overlay.box, QSize(300, 200));
    QCOMPARE(toolkittest::pixel(image, 150, 100), QColor(255, 255, 255));
    QCOMPARE(toolkittest::pixel(image, 0, 0).alpha(), 0); // rounded corner

    // The canvas is larger than the icon, so an icon drawn too big would show up in the painted
    // box.
    image = toolkittest::renderItem(overlay.box->icon, QSize(40, 40));
    QCOMPARE(toolkittest::paintedBox(image), QRect(0, 0, 30, 32));
    QCOMPARE(toolkittest::pixel(image, 15, 16), QColor(41, 171, 226));
}

QTEST_MAIN(tst_QVUnRootMessageBox)
#include "tst_qvunrootmessagebox.moc"
