/*
 * Checks a graphics panel: its geometry, column limit, hit testing, key dispatch, background and
 * the overlay it owns. A small subclass opens the protected members, logs each key operation and
 * hands Enter on to the selected row, so the tests can follow a key from the release event to the
 * row's signal. The UI data manager is set up once for 1920 x 1080 before the first test and
 * released after the last, and the expected limits rest on that size.
 */
#include "toolkittestsupport.h"

#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvpageitem.h"
#include "ui/toolkit/qvunrootmessagebox.h"
#include "ui/toolkit/qvunrootmodalmessagebox.h"

#include <QKeyEvent>
#include <QSignalSpy>

namespace {

// A panel that records which key operation ran and acts on its selection.
class Panel : public QVPageItem
{
public:
    using QVPageItem::QVPageItem;
    // Names of the operations in the order they ran; an ignored key adds nothing.
    QStringList calls;
    void select(QGraphicsObject *item) { m_currentItem = item; }
    QGraphicsObject *selection() const { return m_currentItem; }
    int layoutLimit() const { return m_layoutLimitCount; }
    QVUnRootModalMessageBox *unRootBox() const { return m_unRootBox; }

protected:
    void doLeft(QKeyEvent *) override { calls << QStringLiteral("left"); }
    void doRight(QKeyEvent *) override { calls << QStringLiteral("right"); }
    void doUp(QKeyEvent *) override { calls << QStringLiteral("up"); }
    void doDown(QKeyEvent *) override { calls << QStringLiteral("down"); }
    void doEnter(QKeyEvent *) override
    {
        calls << QStringLiteral("enter");
        // The cast gives null for an empty selection and for an item of another class, so Enter
        // then does no more than log itself.
        if (auto *row = qobject_cast<ControlSettingBtn *>(m_currentItem.data()))
            row->btnClicked();
    }
};

} // namespace

class tst_QVPageItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QVUIDataManager::Release(); }
    void construction();
    void layoutLimit_data();
    void layoutLimit();
    void hitShape();
    void keyRouting_data();
    void keyRouting();
    void deletedSelectionThenEnter();
    void background();
    void unRootBox();

private:
    // Points at the static folder in initTestCase() and does not own it.
    toolkittest::AppDir *m_appDir = nullptr;
};

void tst_QVPageItem::initTestCase()
{
    // Static, so the folder outlasts initTestCase() and stays for the later slots. It has to stand
    // before the manager is first asked for, because that reads its settings from the application
    // folder.
    static toolkittest::AppDir appDir;
    m_appDir = &appDir;
    QVUIDataManager::GetInstance()->initUIDataModule(1920, 1080);
}

void tst_QVPageItem::construction()
{
    Panel panel(400, 300);
    // QGraphicsItem::UserType is 65536, so the value lies in the range Qt leaves to custom items.
    QCOMPARE(panel.type(), 65539);
    QCOMPARE(panel.boundingRect(), QRectF(0, 0, 400, 300));
    QVERIFY(!panel.m_bDragging);
    QVERIFY(!panel.selection());
    QVERIFY(panel.unRootBox());
    QVERIFY(!panel.unRootBox()->isVisible());
    QCOMPARE(panel.unRootBox()->zValue(), 10.0);
    QCOMPARE(panel.unRootBox()->parentItem(), &panel);

    // setProperty() returns true only for a declared property, so this also proves that "geometry"
    // is one. Its corner goes to pos() and its size to a rectangle starting at 0,0, with fractions
    // cut: 70.9 x 80.2 becomes 70 x 80.
    QVERIFY(panel.setProperty("geometry", QRectF(5, 6, 70.9, 80.2)));
    QCOMPARE(panel.pos(), QPointF(5, 6));
    QCOMPARE(panel.boundingRect(), QRectF(0, 0, 70, 80));
}

void tst_QVPageItem::layoutLimit_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("heightLast"); // set through setBoundingRectHeight
    QTest::addColumn<int>("limit");
    // 1920 x 1080: landscape 6, portrait 4.
    QTest::newRow("landscape") << QSize(1920, 1080) << false << 6;
    QTest::newRow("portrait") << QSize(1080, 1920) << false << 4;
    // Equal sides count as portrait; landscape needs a width greater than the height.
    QTest::newRow("square") << QSize(800, 800) << false << 4;
    // The test first sets 1000 x 900, which is landscape, so the limit can only reach 4 if
    // setBoundingRectHeight() works it out again.
    QTest::newRow("height makes it portrait") << QSize(1000, 1200) << true << 4;
    QTest::newRow("height makes it landscape") << QSize(1000, 500) << true << 6;
}

void tst_QVPageItem::layoutLimit()
{
    QFETCH(QSize, size);
    QFETCH(bool, heightLast);
    Panel panel(10, 10);
    if (heightLast) {
        panel.resize(size.width(), 900);
        panel.setBoundingRectHeight(size.height());
    } else {
        panel.resize(size.width(), size.height());
    }
    QCOMPARE(panel.boundingRect().size(), QSizeF(size));
    QTEST(panel.layoutLimit(), "limit");
}

void tst_QVPageItem::hitShape()
{
    QGraphicsScene scene(0, 0, 500, 500);
    // The scene takes ownership of both panels and deletes them, hence the plain new.
    auto *under = new Panel(500, 500);
    under->setEnableHit(true);
    scene.addItem(under);
    auto *panel = new Panel(200, 200);
    scene.addItem(panel);
    // With hits off the shape is empty, so the scene's lookup falls through to the panel beneath.
    // Switching them on makes the upper panel, added later, the one found at the same point.
    QVERIFY(panel->shape().isEmpty());
    QCOMPARE(scene.itemAt(QPointF(50, 50), QTransform()), under);
    panel->setEnableHit(true);
    QCOMPARE(scene.itemAt(QPointF(50, 50), QTransform()), panel);
}

void tst_QVPageItem::keyRouting_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("call");
    QTest::newRow("Return") << int(Qt::Key_Return) << "enter";
    QTest::newRow("Enter") << int(Qt::Key_Enter) << "enter";
    QTest::newRow("Left") << int(Qt::Key_Left) << "left";
    QTest::newRow("Right") << int(Qt::Key_Right) << "right";
    QTest::newRow("Up") << int(Qt::Key_Up) << "up";
    QTest::newRow("Down") << int(Qt::Key_Down) << "down";
    // An empty call stands for a key that must run no operation.
    QTest::newRow("Escape") << int(Qt::Key_Escape) << "";
    QTest::newRow("letter") << int(Qt::Key_A) << "";
}

void tst_QVPageItem::keyRouting()
{
    QFETCH(int, key);
    QFETCH(QString, call);
    Panel panel(100, 100);
    // The handler is called directly with a release event, so no scene, view or keyboard focus is
    // needed.
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
    panel.myKeyReleaseEvent(&event);
    QCOMPARE(panel.calls, call.isEmpty() ? QStringList() : QStringList{ call });
}

void tst_QVPageItem::deletedSelectionThenEnter()
{
    Panel panel(400, 300);
    auto *row = new ControlSettingBtn(300, 50, QStringLiteral("row"), &panel);
    panel.select(row);
    QSignalSpy spy(row, &ControlSettingBtn::statueChanged);
    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    panel.myKeyReleaseEvent(&enter);
    QCOMPARE(spy.count(), 1);

    delete row; // panels drop rows, e.g. when a receiver leaves
    QVERIFY(!panel.selection());
    // The second Enter still reaches doEnter() and is logged, but the selection has turned null
    // with the row's deletion and nothing is clicked.
    panel.myKeyReleaseEvent(&enter);
    QCOMPARE(panel.calls, (QStringList{ QStringLiteral("enter"), QStringLiteral("enter") }));
}

void tst_QVPageItem::background()
{
    Panel panel(40, 30);
    // The image is 10 pixels larger each way than the panel, so the pixel at 45,35 shows whether
    // paint runs over the edge.
    QImage image = toolkittest::renderItem(&panel, QSize(50, 40));
    QCOMPARE(toolkittest::pixel(image, 20, 15), QColor(255, 255, 255));
    QCOMPARE(toolkittest::pixel(image, 45, 35).alpha(), 0);
    panel.setBGColor(QColor(10, 20, 30));
    image = toolkittest::renderItem(&panel, QSize(50, 40));
    QCOMPARE(toolkittest::pixel(image, 0, 0), QColor(10, 20, 30));
    QCOMPARE(toolkittest::paintedBox(image), QRect(0, 0, 40, 30));

    panel.setBGImage(m_appDir->path("skin/missing.png")); // kept, never drawn by the base
    // A second call replaces an image already set, again with a file that does not exist.
    panel.setBGImage(m_appDir->path("skin/missing-too.png"));
}

void tst_QVPageItem::unRootBox()
{
    QGraphicsScene scene;
    auto *panel = new Panel(1280, 720);
    scene.addItem(panel);
    QSignalSpy projection(panel, &QVPageItem::signalToPhotoViewProjection);

    panel->slotShowUnrootMessageBox();
    QVUnRootModalMessageBox *overlay = panel->unRootBox();
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->pos(), QPointF(0, 0));
    QCOMPARE(overlay->boundingRect(), QRectF(0, 0, 1280, 720));
    // Centred in the panel: a box of 300 x 200 leaves (1280 - 300) / 2 = 490 and (720 - 200) / 2 =
    // 260.
    QCOMPARE(overlay->box->pos(), QPointF(490, 260));

    overlay->box->albumButton->clicked(false);
    // One click in the box has to arrive as one signal of the panel itself and close the overlay.
    QCOMPARE(projection.count(), 1);
    QVERIFY(!overlay->isVisible());

    panel->setHide();
    QVERIFY(!panel->isVisible());
    panel->setShow();
    QVERIFY(panel->isVisible());
}

QTEST_MAIN(tst_QVPageItem)
#include "tst_qvpageitem.moc"
