/*
 * Builds one receiver card at a time in a small scene, clicks its parts and checks what it asks
 * for and how it looks. A click goes through the scene to whatever part lies on top at that point,
 * and a request comes back as the card's senderFuncActivate signal, which a spy records. The card
 * does not switch to its projecting look by itself, so tests that need the cover set that state by
 * hand. Some tests leave the card out and check a label, screen slot or button alone. The pictures
 * and the data module are set up once before the tests and shared by them.
 */
#include "sendertestsupport.h"

#include "ui/main/qvreceiverconveritem.h"
#include "ui/main/qvreceiveritem.h"
#include "ui/main/qvreceiverlabelitem.h"
#include "ui/main/qvreceiverprojectionitem.h"
#include "ui/main/qvreceiverrotatescreenitem.h"
#include "ui/main/qvreceiverscreenitem.h"

#include <QDateTime>
#include <QDir>
#include <QGraphicsLineItem>
#include <QSignalSpy>

using sendertest::behaviourCount;

// One card of 285 px, as the sender page draws it at 1920x1080, in a scene
// of its own so that clicks reach its parts.
struct Card
{
    // Declared first and so destroyed last: the scene owns the card after addItem() and deletes
    // it, by which time the spy is already gone.
    QGraphicsScene scene { 0, 0, 400, 400 };
    QVReceiverItem *item = new QVReceiverItem(0);
    // Needs item to be built already, so it must stay declared below it.
    QSignalSpy requests { item, &QVReceiverItem::senderFuncActivate };

    // The card joins the scene first, then gets its record, and is sized last, so the final layout
    // is made with the record's texts in place.
    explicit Card(DeviceInfo *device)
    {
        scene.addItem(item);
        item->setDeviceInfo(device);
        // 285 is the side that six columns leave on a page 1920 wide: (1920 - 7 * 30) / 6.
        item->resize(285, 285);
    }
    // Goes through the part's own coordinates, so it also holds for parts nested deeper, such as
    // the rotate button on the cover.
    QPointF centreOf(QGraphicsItem *part) const { return part->mapToScene(part->boundingRect().center()); }
    // Aims at the part's centre but does not hand it the event: a part covered by another one will
    // not get the click, which the tests of the cover rely on.
    void click(QGraphicsItem *part) { sendertest::click(&scene, centreOf(part)); }
};

// Tests that count behaviours compare with a figure read just before the click, so they do not
// depend on the order of the tests.
class tst_QVReceiverItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QVUIDataManager::Release(); }
    void listedScreens_data();
    void listedScreens();
    void addressLine();
    void onlyScreenClickStarts();
    void secondScreenSelectedThenStart();
    void stopAndRotate();
    void labelsTakeThePress_data();
    void labelsTakeThePress();
    void projectingLook();
    void unknownDeviceType();
    void layoutAndFonts();
    void tinyCardFonts();
    void labelElidesWithPrefix();
    void screenMark_data();
    void screenMark();
    void pictureDrawnSquare();
    void buttonLook();
    void rotateButtonHidden();
    void picturesReadOnce();

private:
    // Points to the static directory in initTestCase(); tests that write pictures of their own put
    // them there.
    toolkittest::AppDir *m_appDir = nullptr;
    sendertest::Devices m_devices;
};

void tst_QVReceiverItem::initTestCase()
{
    // Static, because m_appDir is used long after this function returns.
    static toolkittest::AppDir appDir;
    m_appDir = &appDir;
    // The pictures must be on disk before the first card is built, or the cards would find none to
    // load.
    sendertest::writeSenderPictures(appDir);
    sendertest::registerTypes();
    QVUIDataManager::GetInstance()->initUIDataModule(1920, 1080);
}

// The first text tells whether the slot was filled: the placeholder is written with an asterisk, a
// listed resolution with an x.
void tst_QVReceiverItem::listedScreens_data()
{
    QTest::addColumn<int>("screenCount");
    QTest::addColumn<int>("listed");
    QTest::addColumn<QString>("firstText");

    // With nothing listed the first slot keeps its placeholder.
    QTest::newRow("negative") << -1 << 0 << "1920*1080";
    QTest::newRow("none") << 0 << 0 << "1920*1080";
    QTest::newRow("one") << 1 << 1 << "1920x1080";
    QTest::newRow("two") << 2 << 2 << "1920x1080";
    // Up to seven screens the card shows the first two; from the next row on, a count of eight or
    // more lists nothing at all rather than being cut to two.
    QTest::newRow("seven, first two") << 7 << 2 << "1920x1080";
    QTest::newRow("eight, none") << 8 << 0 << "1920*1080";
    QTest::newRow("ten, none") << 10 << 0 << "1920*1080";
}

void tst_QVReceiverItem::listedScreens()
{
    QFETCH(int, screenCount);
    QFETCH(int, listed);
    QFETCH(QString, firstText);

    Card card(m_devices.make(QStringLiteral("Room"), QStringLiteral("192.168.1.20"), screenCount));
    QCOMPARE(card.item->screenInfoList().size(), listed);
    QCOMPARE(card.item->resolutionLabel(0)->text(), firstText);
    QCOMPARE(card.item->screenItem(1)->isVisible(), listed == 2);
    QCOMPARE(card.item->resolutionLabel(1)->isVisible(), listed == 2);
    // A card with no listed screen counts as single too, so its slot shows no mark.
    QCOMPARE(card.item->screenItem(0)->isSingle(), listed < 2);
    // The second screen has a size of its own, so a card that showed the first screen twice would
    // fail here.
    if (listed == 2)
        QCOMPARE(card.item->resolutionLabel(1)->text(), QStringLiteral("1281x721"));

    // A screen slot that lists nothing selects but never starts.
    card.click(card.item->screenItem(0));
    // With two listed screens the click only selects, and with none there is nothing to start, so
    // exactly one listed screen gives a request.
    QCOMPARE(card.requests.size(), listed == 1 ? 1 : 0);
}

void tst_QVReceiverItem::addressLine()
{
    Card card(m_devices.make(QStringLiteral("Room"), QStringLiteral("192.168.1.20"), 1));
    QCOMPARE(card.item->titleLabel()->text(), QStringLiteral("Room"));
    // The prefix belongs to the displayed text, so this checks displayedText() and not text().
    QCOMPARE(card.item->ipLabel()->displayedText(), QStringLiteral("IP:192.168.1.20"));
    QCOMPARE(card.item->getItemId(), card.item->deviceInfo()->uid);

    // A card that never got a record: its id is null, and an update must leave the built-in title
    // alone.
    QVReceiverItem empty(0);
    QVERIFY(empty.getItemId().isNull());
    empty.updateInfo(); // nothing to show, nothing happens
    QCOMPARE(empty.titleLabel()->text(), QStringLiteral("Test Title"));
}

void tst_QVReceiverItem::onlyScreenClickStarts()
{
    DeviceInfo *device = m_devices.make(QStringLiteral("One"), QStringLiteral("10.0.0.5"), 1);
    Card card(device);
    const int started = behaviourCount(Behavior_StartProjection);
    // Whole seconds, so the check below is "not earlier than": the click may well fall in the same
    // second.
    const qint64 before = QDateTime::currentSecsSinceEpoch();

    card.click(card.item->screenItem(0));

    QCOMPARE(card.requests.size(), 1);
    // Taking the request out empties the spy, so the count of one after the second click again
    // means one new request.
    const QList<QVariant> request = card.requests.takeFirst();
    // A request carries the record, the function asked for, the screen's index and the angle of
    // rotation, in that order.
    QCOMPARE(request.at(0).value<DeviceInfo *>(), device);
    QCOMPARE(request.at(1).toInt(), 0);
    QCOMPARE(request.at(2).toInt(), 0);
    QCOMPARE(request.at(3).toInt(), 0);
    QCOMPARE(behaviourCount(Behavior_StartProjection), started + 1);
    QVERIFY(QVUIDataManager::GetInstance()->projectionStartTime >= before);
    QVERIFY(!card.item->isWorking()); // only the panel changes the look

    // With a single screen the start button asks for the same as a click on the screen.
    card.click(card.item->startItem());
    QCOMPARE(card.requests.size(), 1);
    QCOMPARE(card.requests.first().at(1).toInt(), 0);
}

void tst_QVReceiverItem::secondScreenSelectedThenStart()
{
    Card card(m_devices.make(QStringLiteral("Two"), QStringLiteral("10.0.0.6"), 2));
    QVReceiverScreenItem *first = card.item->screenItem(0);
    QVReceiverScreenItem *second = card.item->screenItem(1);
    // The first screen is chosen from the start, so the start button has a screen to send before
    // anything is clicked.
    QVERIFY(first->showsMark());
    QVERIFY(!second->showsMark());

    // With two screens a click only moves the choice; the request waits for the start button and
    // then carries index 1.
    card.click(second);
    QVERIFY(!first->showsMark());
    QVERIFY(second->showsMark());
    QCOMPARE(card.item->selectedScreen(), 1);
    QCOMPARE(card.requests.size(), 0);

    card.click(card.item->startItem());
    QCOMPARE(card.requests.size(), 1);
    QCOMPARE(card.requests.first().at(1).toInt(), int(SenderFunc_Projection));
    QCOMPARE(card.requests.first().at(2).toInt(), 1);

    // An update of the record keeps the choice.
    card.item->updateInfo();
    QCOMPARE(card.item->selectedScreen(), 1);
    QVERIFY(second->isChecked());
}

void tst_QVReceiverItem::stopAndRotate()
{
    Card card(m_devices.make(QStringLiteral("Two"), QStringLiteral("10.0.0.7"), 2));
    card.click(card.item->screenItem(1));
    // Set by hand, since the click on start would not bring up the cover that holds the stop and
    // rotate buttons.
    card.item->setStateStyle_Projection();
    const int stopped = behaviourCount(Behavior_StopProjection);
    const int rotated = behaviourCount(Behavior_RotateScreen);

    card.click(card.item->stopItem());
    QCOMPARE(card.requests.size(), 1);
    QCOMPARE(card.requests.at(0).at(1).toInt(), int(SenderFunc_Stop));
    // Stop names the chosen screen, here the second, with no angle; the rotate request below has
    // it the other way round, screen 0 and an angle of -90.
    QCOMPARE(card.requests.at(0).at(2).toInt(), 1);
    QCOMPARE(card.requests.at(0).at(3).toInt(), 0);
    QCOMPARE(behaviourCount(Behavior_StopProjection), stopped + 1);

    card.click(card.item->converItem()->rotateItem());
    QCOMPARE(card.requests.size(), 2);
    QCOMPARE(card.requests.at(1).at(1).toInt(), int(SenderFunc_Rotate));
    QCOMPARE(card.requests.at(1).at(2).toInt(), 0);
    QCOMPARE(card.requests.at(1).at(3).toInt(), -90);
    QCOMPARE(behaviourCount(Behavior_RotateScreen), rotated + 1);
    QCOMPARE(behaviourCount(Behavior_StopProjection), stopped + 1); // the rotate did not stop

    // Anywhere else on the dark cover, even over a screen picture, stops.
    sendertest::click(&card.scene, card.item->mapToScene(20, 150));
    // The point (20, 150) lies in the first screen slot, which takes x 0 to 140 and y 80 to 179 on
    // a card of this size. The cover lies over it, so the click stops and does not select.
    QCOMPARE(card.requests.size(), 3);
    QCOMPARE(card.requests.at(2).at(1).toInt(), int(SenderFunc_Stop));
}

// A label keeps a press to itself: clicking it must neither select a screen nor start or stop
// anything, although the parts around it would.
void tst_QVReceiverItem::labelsTakeThePress_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("projecting");
    QTest::newRow("name") << "title" << false;
    QTest::newRow("address") << "ip" << false;
    QTest::newRow("resolution") << "resolution" << false;
    QTest::newRow("Receiving... on the cover") << "cover" << true;
}

void tst_QVReceiverItem::labelsTakeThePress()
{
    QFETCH(QString, label);
    QFETCH(bool, projecting);
    Card card(m_devices.make(QStringLiteral("Two"), QStringLiteral("10.0.0.7"), 2));
    // The cover and its label are visible only in the projecting state, and an invisible item gets
    // no clicks.
    if (projecting)
        card.item->setStateStyle_Projection();
    QVReceiverLabelItem *item = label == QLatin1String("title") ? card.item->titleLabel()
        : label == QLatin1String("ip")                          ? card.item->ipLabel()
        : label == QLatin1String("resolution")                  ? card.item->resolutionLabel(0)
                                                                : card.item->converItem()->labelItem();
    QVERIFY(item->isVisible());
    const int selected = card.item->selectedScreen();
    // Listens to the label itself. Without this, a click that missed everything would pass the
    // checks below as well.
    QSignalSpy clicked(item, &QVGraphicsObject::clicked);
    card.click(item);
    QCOMPARE(clicked.size(), 1); // the label had the press
    QCOMPARE(card.requests.size(), 0);
    QCOMPARE(card.item->selectedScreen(), selected);
    QCOMPARE(card.item->isWorking(), projecting);
}

void tst_QVReceiverItem::projectingLook()
{
    Card card(m_devices.make(QStringLiteral("P"), QStringLiteral("10.0.0.8"), 1));
    QVERIFY(!card.item->isWorking());
    QVERIFY(!card.item->converItem()->isVisible());
    // The click only sends the request; the look changes with the setStateStyle calls below, which
    // swap the start button and the cover.
    card.click(card.item->startItem());
    QVERIFY(!card.item->isWorking());

    card.item->setStateStyle_Projection();
    QVERIFY(card.item->isWorking());
    QVERIFY(card.item->converItem()->isVisible());
    QVERIFY(!card.item->startItem()->isVisible());
    QCOMPARE(card.item->converItem()->labelItem()->text(), QStringLiteral("Receiving..."));

    card.item->setStateStyle_Normal();
    QVERIFY(!card.item->isWorking());
    QVERIFY(card.item->startItem()->isVisible());
    QVERIFY(!card.item->converItem()->isVisible());
}

void tst_QVReceiverItem::unknownDeviceType()
{
    // Types 0 and 4 still have a picture and 5 has none, so the edge is tested from both sides;
    // 200 and 255 stand for values far out of range.
    for (int type : { 0, 4 }) {
        Card card(m_devices.make(QStringLiteral("K"), QStringLiteral("10.0.0.9"), 2, type));
        QVERIFY2(!card.item->screenItem(0)->devPixmap().isNull(), qPrintable(QString::number(type)));
    }
    for (int type : { 5, 200, 255 }) {
        Card card(m_devices.make(QStringLiteral("U"), QStringLiteral("10.0.0.9"), 2, type));
        QVERIFY2(card.item->screenItem(0)->devPixmap().isNull(), qPrintable(QString::number(type)));
        QVERIFY(card.item->screenItem(1)->devPixmap().isNull());
        // Left uninitialised, since the result is never looked at; the painting only has to get
        // through with null pixmaps.
        QImage image(400, 400, QImage::Format_ARGB32);
        QPainter painter(&image);
        card.scene.render(&painter); // nothing to paint, nothing breaks
    }
}

void tst_QVReceiverItem::layoutAndFonts()
{
    Card card(m_devices.make(QStringLiteral("Two"), QStringLiteral("10.0.0.6"), 2));
    QVReceiverItem *c = card.item;
    // Gives a part's rectangle in card coordinates, rounded to whole pixels, so the fractions in
    // the layout do not matter here.
    auto geometry = [c](QGraphicsItem *part) { return part->mapRectToItem(c, part->boundingRect()).toRect(); };
    QCOMPARE(geometry(c->titleLabel()), QRect(13, 6, 259, 36));
    QCOMPARE(c->lineItem()->pos(), QPointF(0, 0.175 * 285));
    // The rows follow on from each other: the screens end at 80 + 99 = 179, where the address
    // starts, and that ends at 179 + 54 = 233, where the button starts.
    QCOMPARE(geometry(c->screenItem(0)), QRect(0, 80, 140, 99));
    QCOMPARE(geometry(c->ipLabel()), QRect(0, 179, 285, 54));
    QCOMPARE(geometry(c->startItem()), QRect(0, 233, 285, 53));
    QCOMPARE(c->titleLabel()->font().pixelSize(), 29);
    QCOMPARE(c->resolutionLabel(0)->font().pixelSize(), 14);
    QCOMPARE(c->ipLabel()->font().pixelSize(), 23);
    QCOMPARE(c->startItem()->font().pixelSize(), 16);
    QCOMPARE(c->converItem()->boundingRect(), QRectF(0, 0, 285, 285));
}

void tst_QVReceiverItem::tinyCardFonts()
{
    Card card(m_devices.make(QStringLiteral("Tiny"), QStringLiteral("10.0.0.1"), 2));
    // The title's 29 px on a card of 285 would shrink to about 0.8 here. QFont refuses a pixel
    // size of zero or less, so the fonts have to be held at one.
    card.item->resize(8, 8);
    for (const QFont &font : { card.item->titleLabel()->font(), card.item->resolutionLabel(0)->font(),
                               card.item->ipLabel()->font(), card.item->startItem()->font(),
                               card.item->converItem()->labelItem()->font() })
        QVERIFY(font.pixelSize() >= 1);

    QVReceiverProjectionItem button;
    button.resize(100, 3);
    // A height of 45 gives 14, a little under a third; the same share of 3 is less than a pixel,
    // so the lower limit of one applies.
    QCOMPARE(button.font().pixelSize(), 1);
    button.resize(100, 45);
    QCOMPARE(button.font().pixelSize(), 14);
    // An empty width leaves the whole size as it was, the height included.
    button.resize(0, 45); // ignored
    QCOMPARE(button.boundingRect(), QRectF(0, 0, 100, 45));
}

void tst_QVReceiverItem::labelElidesWithPrefix()
{
    QVReceiverLabelItem label;
    label.setStringPrefix(QStringLiteral("IP:"));
    label.setText(QStringLiteral("192.168.100.200"));
    label.resize(40, 20);
    const QString shown = label.displayedText();
    // The prefix is cut together with the text and from the right, so the start of it survives and
    // the ellipsis (U+2026) comes last.
    QVERIFY(shown.startsWith(QStringLiteral("IP")));
    QVERIFY(shown.endsWith(QChar(0x2026)));
}

// The mark needs both conditions: the screen is checked and it is not the only one.
void tst_QVReceiverItem::screenMark_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("single");
    QTest::addColumn<bool>("mark");
    QTest::newRow("checked, one of two") << true << false << true;
    QTest::newRow("checked, single") << true << true << false;
    QTest::newRow("unchecked, one of two") << false << false << false;
    QTest::newRow("unchecked, single") << false << true << false;
}

void tst_QVReceiverItem::screenMark()
{
    QFETCH(bool, checked);
    QFETCH(bool, single);
    QFETCH(bool, mark);
    QVReceiverScreenItem screen;
    screen.resize(110, 80);
    screen.setDevSelectedMarkPixmap(QPixmap(toolkittest::writePicture(
        m_appDir->path(QStringLiteral("mark.png")), QSize(8, 8), Qt::blue)));
    screen.setChecked(checked);
    screen.setSingle(single);
    QCOMPARE(screen.showsMark(), mark);
    // The rectangle is the same whether or not the mark is painted, so it is checked in each row.
    QCOMPARE(screen.markRect(), QRect(89, 0, 14, 14));
    const QImage image = toolkittest::renderItem(&screen, QSize(110, 80));
    // (95, 7) lies inside the mark's rectangle, x 89 to 102 and y 0 to 13, and must be blue
    // exactly when the mark is due.
    QCOMPARE(toolkittest::pixel(image, 95, 7) == QColor(Qt::blue), mark);
}

void tst_QVReceiverItem::pictureDrawnSquare()
{
    QVReceiverScreenItem screen;
    screen.resize(300, 100);
    screen.setDevPixmap(QPixmap(toolkittest::writePicture(
        m_appDir->path(QStringLiteral("wide.png")), QSize(300, 100), Qt::green)));
    const QImage image = toolkittest::renderItem(&screen, QSize(300, 100));
    // Starts null and grows by each pure green pixel, so it ends as the bounds of what was
    // painted.
    QRect green;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            if (image.pixel(x, y) == QColor(Qt::green).rgba())
                green |= QRect(x, y, 1, 1);
    // A picture of 300 x 100 comes out as a centred square of 80: (300 - 80) / 2 = 110 from the
    // left and (100 - 80) / 2 = 10 from the top.
    QCOMPARE(green, QRect(110, 10, 80, 80));
}

void tst_QVReceiverItem::buttonLook()
{
    QGraphicsScene scene(0, 0, 300, 100);
    auto *button = new QVReceiverProjectionItem;
    scene.addItem(button);
    button->resize(200, 50);
    // Rest and hover differ only in alpha, 204 against 255, so the comparisons below have to
    // include it.
    button->setBackgroundColor(QColor(112, 190, 72, 204));
    button->setBackgroundHoverColor(QColor(112, 190, 72, 255));
    button->setBackgroundPressedColor(QColor(41, 172, 226, 255));
    const QPainterPath shape = button->shapePath();
    // The points are the centres of the corner pixels, half a pixel in from each edge.
    QVERIFY(shape.contains(QPointF(0.5, 0.5)));    // top corners square
    QVERIFY(shape.contains(QPointF(199.5, 0.5)));
    QVERIFY(!shape.contains(QPointF(0.5, 49.5))); // bottom corners rounded
    QVERIFY(!shape.contains(QPointF(199.5, 49.5)));

    QCOMPARE(button->currentColor(), QColor(112, 190, 72, 204));
    toolkittest::sendHover(&scene, button, QEvent::GraphicsSceneHoverEnter);
    QCOMPARE(button->currentColor(), QColor(112, 190, 72, 255));
    sendertest::mouse(&scene, QEvent::GraphicsSceneMousePress, { 10, 10 }, { 10, 10 }, { 10, 10 });
    toolkittest::sendHover(&scene, button, QEvent::GraphicsSceneHoverLeave);
    QCOMPARE(button->currentColor(), QColor(41, 172, 226, 255)); // pressed wins until release
    // Released at (250, 90), outside the 200 x 50 button. The button took the press and so still
    // gets the release, and with no hover left it falls back to the rest colour.
    sendertest::mouse(&scene, QEvent::GraphicsSceneMouseRelease, { 250, 90 }, { 250, 90 }, { 10, 10 });
    QCOMPARE(button->currentColor(), QColor(112, 190, 72, 204));
}

void tst_QVReceiverItem::rotateButtonHidden()
{
    QGraphicsScene scene(0, 0, 200, 200);
    auto *rotate = new QVReceiverRotateScreenItem;
    scene.addItem(rotate);
    rotate->resize(100, 100);
    // Invisible at rest but still there for the mouse: the hover below is what brings it out.
    QCOMPARE(rotate->currentColor().alpha(), 0);
    toolkittest::sendHover(&scene, rotate, QEvent::GraphicsSceneHoverEnter);
    QCOMPARE(rotate->currentColor(), QColor(255, 255, 255, 100));
    // An icon of 32 x 40 in the middle of 100 x 100: 34 from the left and 30 from the top.
    QCOMPARE(rotate->iconRect(), QRect(34, 30, 32, 40));
}

void tst_QVReceiverItem::picturesReadOnce()
{
    // Cards are laid out at every resize and record update, and a page may
    // hold hundreds: their pictures are read from disk once, not each time.
    Card first(m_devices.make(QStringLiteral("Two"), QStringLiteral("10.0.0.9"), 2, DeviceTypeMac));
    // Makes sure the pictures were loaded while the folder was still there; the rest of the test
    // would prove nothing otherwise.
    QVERIFY(!first.item->screenItem(1)->devPixmap().isNull());

    QDir appDir(m_appDir->path());
    // With the folder renamed, any further read from disk would give a null pixmap.
    QVERIFY(appDir.rename(QStringLiteral("skin"), QStringLiteral("skin.away")));
    first.item->resize(300, 300);
    first.item->updateInfo();
    Card second(m_devices.make(QStringLiteral("More"), QStringLiteral("10.0.0.10"), 2, DeviceTypeMac));
    // Put back before the checks, because a failing QVERIFY leaves the function at once and later
    // code would be left without pictures.
    QVERIFY(appDir.rename(QStringLiteral("skin.away"), QStringLiteral("skin")));

    for (QVReceiverItem *card : { first.item, second.item }) {
        QVERIFY(!card->screenItem(0)->devPixmap().isNull());
        QVERIFY(!card->screenItem(1)->devPixmap().isNull());
    }
}

QTEST_MAIN(tst_QVReceiverItem)
#include "tst_qvreceiveritem.moc"
