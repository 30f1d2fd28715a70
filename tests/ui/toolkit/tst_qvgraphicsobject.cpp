/*
 * Checks the mouse, hover and geometry behaviour of a graphics item base class that acts like a
 * button, with checkable and radio modes. Events are sent through a scene at chosen points, and
 * signal spies and the item's flags show what came of them. The click tests rely on the default
 * 100 x 100 size: (50, 50) is inside the item and (150, 50) is outside.
 */
#include "toolkittestsupport.h"

#include "ui/toolkit/qvgraphicsobject.h"

#include <QApplication>
#include <QtMath>
#include <QSignalSpy>

namespace {

class Item : public QVGraphicsObject
{
public:
    using QVGraphicsObject::QVGraphicsObject;
    // Painting is left empty because only events, flags and geometry are checked; QGraphicsItem
    // declares it pure virtual, so it has to exist.
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

} // namespace

class tst_QVGraphicsObject : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void clickModel_data();
    void clickModel();
    void setCheckedEmitsNothing();
    void hoverFlags();
    void hiddenWhilePressedOrHovered();
    void geometryProperty();
    void deletedByClickSlot();
};

void tst_QVGraphicsObject::defaults()
{
    Item item;
    QCOMPARE(item.boundingRect(), QRectF(0, 0, 100, 100));
    QVERIFY(!item.isHover() && !item.isPressed() && !item.isCheckable() && !item.isChecked() && !item.isRadio());
    item.setWidth(30);
    item.setHeight(40);
    QCOMPARE(item.boundingRect(), QRectF(0, 0, 30, 40));
}

void tst_QVGraphicsObject::clickModel_data()
{
    // The platform sets this distance, so the rows are worked out from it. The examples below take
    // it as 10.
    const qreal d = QApplication::startDragDistance();
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("radio");
    QTest::addColumn<QVariantList>("moves"); // scene points visited between press and release
    QTest::addColumn<QPointF>("release");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<QVariantList>("clicks"); // the argument of each clicked()
    QTest::addColumn<bool>("checked");

    const QPointF at(50, 50);
    // An item that is not checkable still reports its click, with false as the argument.
    QTest::newRow("plain click") << false << false << QVariantList() << at << 1 << QVariantList{ false } << false;
    QTest::newRow("checkable twice toggles") << true << false << QVariantList() << at << 2
                                             << QVariantList{ true, false } << false;
    // A second click on a radio item cannot uncheck it, yet it is still reported, with true.
    QTest::newRow("radio twice stays checked") << true << true << QVariantList() << at << 2
                                               << QVariantList{ true, true } << true;
    // Reaching the distance exactly is enough to cancel: neither a signal nor a toggle follows.
    QTest::newRow("drag to the distance cancels") << true << false << QVariantList{ QPointF(50 + d, 50) }
                                                  << QPointF(50 + d, 50) << 1 << QVariantList() << false;
    // Moves of 5 and 5 sum to 10 and cancel, although the straight line is only about 7. The
    // release is back at the press point, so only the move can have cancelled the click.
    QTest::newRow("diagonal drag sums both axes")
        << true << false << QVariantList{ QPointF(50 + qCeil(d / 2.0), 50 + qCeil(d / 2.0)) } << at << 1
        << QVariantList() << false;
    // A move of 9 is still taken for an unsteady click.
    QTest::newRow("just below the distance counts") << true << false << QVariantList{ QPointF(50 + d - 1, 50) }
                                                    << QPointF(50 + d - 1, 50) << 1 << QVariantList{ true } << true;
    // Going too far is not final: after a move of 30, the last move is 1 away from the press, and
    // the click counts again.
    QTest::newRow("away and back counts") << false << false
                                          << QVariantList{ QPointF(50 + 3 * d, 50), QPointF(51, 50) } << QPointF(51, 50)
                                          << 1 << QVariantList{ false } << false;
    // With no move in between, the release outside still changes the checked state, but clicked()
    // is not emitted.
    QTest::newRow("release outside toggles silently") << true << false << QVariantList() << QPointF(150, 50) << 1
                                                      << QVariantList() << true;
    // Here a move of 100 came first and cancelled the press, so unlike the row above even the
    // toggle does not happen.
    QTest::newRow("dragged out and released outside") << true << true << QVariantList{ QPointF(150, 50) }
                                                       << QPointF(150, 50) << 1 << QVariantList() << false;
}

void tst_QVGraphicsObject::clickModel()
{
    QFETCH(bool, checkable);
    QFETCH(bool, radio);
    QFETCH(QVariantList, moves);
    QFETCH(QPointF, release);
    QFETCH(int, cycles);
    QFETCH(QVariantList, clicks);
    QFETCH(bool, checked);

    QGraphicsScene scene(0, 0, 300, 300);
    auto *item = new Item;
    scene.addItem(item);
    item->setCheckable(checkable);
    item->setRadio(radio);
    QSignalSpy clickedSpy(item, &QVGraphicsObject::clicked);
    QSignalSpy pressedSpy(item, &QVGraphicsObject::pressed);

    for (int i = 0; i < cycles; ++i) {
        toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMousePress, QPointF(50, 50));
        QVERIFY(item->isPressed());
        for (const QVariant &move : qAsConst(moves))
            toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMouseMove, move.toPointF());
        toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMouseRelease, release);
        // The pressed flag goes with every release, also for a cancelled or outside one.
        QVERIFY(!item->isPressed());
    }

    // Each press is announced at once, whatever becomes of the click later.
    QCOMPARE(pressedSpy.count(), cycles);
    QVariantList got;
    for (const QList<QVariant> &args : qAsConst(clickedSpy))
        got << args.at(0);
    QCOMPARE(got, clicks);
    QCOMPARE(item->isChecked(), checked);
}

void tst_QVGraphicsObject::setCheckedEmitsNothing()
{
    Item item;
    QSignalSpy spy(&item, &QVGraphicsObject::clicked);
    // Setting the state from code must stay silent; clicked() is kept for the mouse.
    item.setChecked(true);
    QVERIFY(item.isChecked());
    QCOMPARE(spy.count(), 0);
}

void tst_QVGraphicsObject::hoverFlags()
{
    QGraphicsScene scene;
    auto *item = new Item;
    scene.addItem(item);
    toolkittest::sendHover(&scene, item, QEvent::GraphicsSceneHoverEnter);
    QVERIFY(item->isHover());
    toolkittest::sendHover(&scene, item, QEvent::GraphicsSceneHoverLeave);
    QVERIFY(!item->isHover());
}

// A button swapped for another under the pointer (start for stop on a card)
// must come back in its plain look.
void tst_QVGraphicsObject::hiddenWhilePressedOrHovered()
{
    QGraphicsScene scene(0, 0, 300, 300);
    auto *item = new Item;
    scene.addItem(item);
    item->setAcceptHoverEvents(true);
    toolkittest::sendHover(&scene, item, QEvent::GraphicsSceneHoverEnter);
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMousePress, QPointF(50, 50));
    QVERIFY(item->isPressed() && item->isHover());
    // Created after the press, so it can only catch a click caused by the hiding or by the late
    // release.
    QSignalSpy clickedSpy(item, &QVGraphicsObject::clicked);
    // A hidden item loses the scene's mouse grab, so the release below cannot be relied on to
    // clear the flags; hiding itself has to do it.
    item->hide();
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMouseRelease, QPointF(50, 50));
    item->show();
    QVERIFY(!item->isPressed());
    QVERIFY(!item->isHover());
    QCOMPARE(clickedSpy.count(), 0);
}

void tst_QVGraphicsObject::geometryProperty()
{
    Item item;
    // setProperty() returns true only for a property declared in the class, so this also checks
    // that "geometry" is one.
    QVERIFY(item.setProperty("geometry", QRectF(10, 20, 30, 40)));
    QCOMPARE(item.pos(), QPointF(10, 20));
    QCOMPARE(item.boundingRect(), QRectF(0, 0, 30, 40));
    // Reading does not give back what was written: the position went to pos(), and the rectangle
    // returned starts at (0, 0).
    QCOMPARE(item.property("geometry").toRectF(), QRectF(0, 0, 30, 40));
}

void tst_QVGraphicsObject::deletedByClickSlot()
{
    // A page that removes the item it was told about must not crash the item's handler.
    QGraphicsScene scene(0, 0, 300, 300);
    auto *item = new Item;
    scene.addItem(item);
    // The item dies inside its own signal, while its release handler is still on the stack, so
    // that handler must not touch the item after emitting.
    connect(item, &QVGraphicsObject::clicked, item, [item] { delete item; });
    QSignalSpy destroyed(item, &QObject::destroyed);
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMousePress, QPointF(50, 50));
    toolkittest::sendMouse(&scene, QEvent::GraphicsSceneMouseRelease, QPointF(50, 50));
    QCOMPARE(destroyed.count(), 1);
    // The destructor takes the item out of the scene, so no dangling entry may be left behind.
    QVERIFY(scene.items().isEmpty());
}

QTEST_MAIN(tst_QVGraphicsObject)
#include "tst_qvgraphicsobject.moc"
