/*
 * Runs the sender panel in a scene of full page size and checks which receivers get a card, where
 * the cards lie, and how keys, clicks and the stop-all call turn into requests. Records go in
 * through addItem(), updateItem() and removeItem(). The list of cards follows an add or a removal
 * at once, but placing cards and applying updated records wait for the end of the event loop's
 * turn, so tests call endTurn() before they look at these. Which devices count as projected to is
 * shared state outside the panel, cleared before each test. The same tests can be built for
 * another device pixel ratio, which changes the expected figures.
 */
#include "sendertestsupport.h"

#include "ui/main/qvreceiveritem.h"
#include "ui/main/qvreceiverlabelitem.h"
#include "ui/main/qvreceiverscreenitem.h"
#include "ui/main/qvsenderpanelitem.h"

#include <QApplication>
#include <QEventLoop>
#include <QGraphicsTextItem>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#ifndef SENDER_TEST_DPR
// The build can set another ratio; the main() at the end then applies it, and the grid test works
// out its figures from it.
#define SENDER_TEST_DPR 1
#endif

using sendertest::keyRelease;

// The sender panel in a scene of the page view's size at 1920x1080.
struct Page
{
    QGraphicsScene scene { 0, 0, 1920, 1080 };
    // The scene takes ownership in the constructor below, so the panel and its cards go when the
    // scene does.
    QVSenderPanelItem *panel = new QVSenderPanelItem(1920, 1080);
    // The spies need the panel, so they stay declared after it. Pre and next tell that the focus
    // left the panel at its upper or lower end.
    QSignalSpy requests { panel, &QVPageItem::senderFuncActivate };
    QSignalSpy pre { panel, &QVPageItem::signalPreWidgetFocus };
    QSignalSpy next { panel, &QVPageItem::signalNextWidgetFocus };

    Page() { scene.addItem(panel); }
    void endTurn() { sendertest::endTurn(); }
    // Hands the key straight to the panel's handler, as a release, so the tests need no view or
    // active window.
    void key(int k)
    {
        QKeyEvent event = keyRelease(k);
        panel->myKeyReleaseEvent(&event);
    }
    // Index of the focused card in the panel's list, or -1 without focus: the null pointer passes
    // through both casts and is not found in the list. The static_cast holds only while the item
    // with the focus is a QGraphicsObject.
    int focusIndex() const
    {
        return panel->items().indexOf(qobject_cast<QVReceiverItem *>(
            static_cast<QGraphicsObject *>(panel->focusItem())));
    }
};

// Tests pass the DeviceInfo by pointer and then change it in place, as a card keeps pointing to
// its record; a change shows only after updateItem() and the end of the turn.
class tst_QVSenderPanelItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { QVUIDataManager::Release(); }
    void addRules_data();
    void addRules();
    void updateRules_data();
    void updateRules();
    void duplicateAndNull();
    void cardGoesWithItsRecord();
    void peerChecked();
    void grid();
    void burstLaidOutOnce();
    void cardsOnlyLaidOutWhenTheGridChanges();
    void recordsLaidOutOncePerTurnAndOnlyWhenChanged();
    void contestedIdHasNoCard();
    void heightRule_data();
    void heightRule();
    void keyWalk_data();
    void keyWalk();
    void keyScroll();
    void enterStartsOrStops();
    void removeFocusedThenDown();
    void removeWhileOwnModalBox();
    void stopAll_data();
    void stopAll();

private:
    toolkittest::AppDir *m_appDir = nullptr;
    sendertest::Devices m_devices;
};

void tst_QVSenderPanelItem::initTestCase()
{
    static toolkittest::AppDir appDir;
    m_appDir = &appDir;
    sendertest::writeSenderPictures(appDir);
    sendertest::registerTypes();
    QVUIDataManager::GetInstance()->initUIDataModule(1920, 1080);
    // Makes sure the scale factor really took effect, as the expected grid would otherwise belong
    // to another ratio.
    QCOMPARE(int(qApp->primaryScreen()->devicePixelRatio()), SENDER_TEST_DPR);
}

// Runs before each test and each data row, so no test sees the devices another one was projecting
// to.
void tst_QVSenderPanelItem::init()
{
    sendertest::setSharingTo({});
}

void tst_QVSenderPanelItem::addRules_data()
{
    QTest::addColumn<int>("shareState");
    QTest::addColumn<int>("foundout");
    QTest::addColumn<int>("cards");
    QTest::newRow("idle, discoverable") << 0 << 1 << 1;
    QTest::newRow("state 1, discoverable") << 1 << 1 << 1;
    // State 2 is the only one that keeps a discoverable receiver out; a hidden receiver gets no
    // card whatever its state.
    QTest::newRow("sending") << 2 << 1 << 0;
    QTest::newRow("receiving") << 3 << 1 << 1;
    QTest::newRow("idle, hidden") << 0 << 0 << 0;
    QTest::newRow("receiving, hidden") << 3 << 0 << 0;
}

void tst_QVSenderPanelItem::addRules()
{
    QFETCH(int, shareState);
    QFETCH(int, foundout);
    QFETCH(int, cards);
    Page page;
    page.panel->addItem(m_devices.make(QStringLiteral("R"), QStringLiteral("10.1.0.1"), 1, 0, shareState, foundout));
    QCOMPARE(page.panel->getReceiverItemNum(), cards);
    if (cards)
        QVERIFY(!page.panel->items().first()->isWorking());
}

// Builds all 16 combinations of listed or not, hidden or not, and states 0 to 3, with the expected
// result worked out next to each.
void tst_QVSenderPanelItem::updateRules_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("shareState");
    QTest::addColumn<int>("foundout");
    QTest::addColumn<int>("cards");
    QTest::addColumn<bool>("projecting");

    for (int listed = 1; listed >= 0; --listed) {
        for (int foundout = 0; foundout <= 1; ++foundout) {
            for (int state = 0; state <= 3; ++state) {
                int cards = 0;
                bool projecting = false;
                if (listed) {
                    // A listed card goes when hidden or sending; state 3 of a
                    // receiver this device projects to shows the cover.
                    cards = (foundout && state != 2) ? 1 : 0;
                    projecting = cards && state == 3;
                } else {
                    // State 1 is where the two cases part: it keeps a listed card but does not
                    // bring in a new one, although addItem() would accept it. A card made here in
                    // state 3 also starts without the cover, even though the device is projected
                    // to.
                    cards = (foundout && (state == 0 || state == 3)) ? 1 : 0;
                }
                QTest::addRow("%s, state %d, foundout %d", listed ? "listed" : "unlisted", state, foundout)
                    << bool(listed) << state << foundout << cards << projecting;
            }
        }
    }
}

void tst_QVSenderPanelItem::updateRules()
{
    QFETCH(bool, listed);
    QFETCH(int, shareState);
    QFETCH(int, foundout);
    QFETCH(int, cards);
    QFETCH(bool, projecting);

    Page page;
    DeviceInfo *device = m_devices.make(QStringLiteral("R"), QStringLiteral("10.1.0.2"), 1);
    // Set for every row, so that state 3 is the only thing that decides whether a listed card
    // shows the cover.
    sendertest::setSharingTo({ device });
    if (listed) {
        page.panel->addItem(device);
        QCOMPARE(page.panel->getReceiverItemNum(), 1);
    }
    // A QPointer turns null when the card is deleted, which lets the end of the test tell hidden
    // from freed.
    QPointer<QVReceiverItem> before = listed ? page.panel->items().first() : nullptr;

    device->shareState = shareState;
    device->foundout = quint8(foundout);
    // The new name shows whether the card read its record again.
    device->name = QStringLiteral("Renamed");
    page.panel->updateItem(device);
    page.endTurn();

    QCOMPARE(page.panel->getReceiverItemNum(), cards);
    if (cards) {
        QVReceiverItem *card = page.panel->items().first();
        QCOMPARE(card->isWorking(), projecting);
        // State 3 changes only the look; the other kept states show the record anew.
        const bool refreshed = !listed || shareState != 3;
        // A card made by this update has the new name from the start; a card that was listed keeps
        // the old one in state 3.
        QCOMPARE(card->titleLabel()->text() == QStringLiteral("Renamed"), refreshed);
    }
    if (listed && !cards) {
        QVERIFY(before);            // not freed under the caller ...
        QVERIFY(!before->isVisible());
        // Removal only schedules the deletion; this carries it out without waiting for the event
        // loop.
        sendertest::flushDeletes(); // ... but soon after
        QVERIFY(!before);
    }
}

// The shared state deletes a record whenever its device goes, and the page
// may not hear of it: the card must go with it, never keep a dangling record.
void tst_QVSenderPanelItem::cardGoesWithItsRecord()
{
    Page page;
    // Made by hand and not through m_devices, because the test deletes it itself.
    auto *going = new DeviceInfo;
    going->uid = QUuid::createUuid();
    going->ip = QHostAddress(QStringLiteral("10.1.0.5"));
    going->foundout = 1;
    const QUuid uid = going->uid;
    page.panel->addItem(going);
    page.panel->addItem(m_devices.make(QStringLiteral("Stays"), QStringLiteral("10.1.0.6"), 1));
    const QPointer<QVReceiverItem> card = page.panel->itemFor(uid);
    QVERIFY(card);
    // No call to the panel follows: the card has to leave the list by itself, and at once, while
    // the card object is freed a little later.
    delete going;
    QCOMPARE(page.panel->getReceiverItemNum(), 1);
    QVERIFY(!page.panel->itemFor(uid));
    QVERIFY(!page.panel->items().contains(card.data()));
    sendertest::flushDeletes();
    QVERIFY(!card);

    // Its record comes back as a new one: one card, for the new record.
    DeviceInfo *back = m_devices.make(QStringLiteral("Back"), QStringLiteral("10.1.0.5"), 1);
    // The old id on a new record. Cards are looked up by id, so this must give a fresh card and
    // not find a trace of the old one.
    back->uid = uid;
    page.panel->updateItem(back);
    page.endTurn();
    QCOMPARE(page.panel->getReceiverItemNum(), 2);
    QCOMPARE(page.panel->itemFor(uid)->deviceInfo(), back);
}

void tst_QVSenderPanelItem::duplicateAndNull()
{
    Page page;
    DeviceInfo *device = m_devices.make(QStringLiteral("D"), QStringLiteral("10.1.0.3"), 2);
    page.panel->addItem(device);
    // The same record again is ignored; a second card would share its id, and itemFor() could
    // return just one of them.
    page.panel->addItem(device);
    QCOMPARE(page.panel->getReceiverItemNum(), 1);
    page.panel->updateItem(nullptr);
    QCOMPARE(page.panel->getReceiverItemNum(), 1);
    // Removing a record that was never added must leave the listed card alone.
    page.panel->removeItem(m_devices.make(QStringLiteral("X"), QStringLiteral("10.1.0.4"), 1));
    QCOMPARE(page.panel->getReceiverItemNum(), 1);
    page.panel->removeItem(device);
    QCOMPARE(page.panel->getReceiverItemNum(), 0);
}

void tst_QVSenderPanelItem::peerChecked()
{
    Page page;
    DeviceInfo *peer = m_devices.make(QStringLiteral("Peer"), QStringLiteral("10.1.0.5"), 1);
    DeviceInfo *other = m_devices.make(QStringLiteral("Other"), QStringLiteral("10.1.0.6"), 1);
    sendertest::setSharingTo({ peer });
    page.panel->addItem(peer);
    page.panel->addItem(other);
    QVERIFY(page.panel->itemFor(peer->uid)->isChecked());
    QVERIFY(!page.panel->itemFor(other->uid)->isChecked());
    // The peer changes without a word to the panel; the cards pick it up from the updates that
    // follow.
    sendertest::setSharingTo({ other });
    page.panel->updateItem(peer);
    page.panel->updateItem(other);
    page.endTurn();
    QVERIFY(!page.panel->itemFor(peer->uid)->isChecked());
    QVERIFY(page.panel->itemFor(other->uid)->isChecked());
}

void tst_QVSenderPanelItem::grid()
{
    Page page;
    // Seven cards, so that the last one opens the second row of six columns.
    for (int i = 0; i < 7; ++i)
        page.panel->addItem(m_devices.make(QStringLiteral("G%1").arg(i), QStringLiteral("10.2.0.%1").arg(i + 1), 1));
    page.endTurn();

    const int r = SENDER_TEST_DPR;
    // Gap, top and hint font are divided by the ratio; the page size is not.
    const double gap = 30.0 / r;
    // Six columns have seven gaps around them. At ratio 1 that is (1920 - 210) / 6 = 285, at ratio
    // 2 (1920 - 105) / 6 = 302.5, cut to 302.
    const int side = int((1920 - 7 * gap) / 6);
    const QVSenderPanelItem::Grid g = page.panel->grid();
    QCOMPARE(g.columns, 6);
    QCOMPARE(g.side, side);
    QCOMPARE(g.left, int(gap));
    QCOMPARE(g.top, 60 / r);
    QCOMPARE(page.panel->items().at(0)->pos(), QPointF(int(gap), 60 / r));
    // At ratio 1 the second column starts at 285 + 30 + 30 = 345.
    QCOMPARE(page.panel->items().at(1)->pos(), QPointF(side + gap + int(gap), 60 / r));
    QCOMPARE(page.panel->items().at(6)->pos(), QPointF(int(gap), side + gap + 60 / r));
    QCOMPARE(page.panel->items().at(6)->boundingRect(), QRectF(0, 0, side, side));
    if (r == 1) {
        QCOMPARE(side, 285);
        // The second row starts at 285 + 30 + 60 = 375.
        QCOMPARE(page.panel->items().at(6)->pos(), QPointF(30, 375));
    }

    QGraphicsTextItem *hint = page.panel->hintItem();
    QCOMPARE(hint->font().pixelSize(), 20 / r);
    // Centred across the page by its own width, so the check holds whatever font the machine has.
    QCOMPARE(hint->pos(), QPointF(int((1920 - hint->boundingRect().width()) * 0.5), 5));
    QCOMPARE(hint->toPlainText(), QStringLiteral("Choose the device to be projected, click \"start projection\""));

    // A portrait scene takes the portrait column count.
    QGraphicsScene tall(0, 0, 1080, 1920);
    auto *portrait = new QVSenderPanelItem(1080, 1920);
    tall.addItem(portrait);
    portrait->addItem(m_devices.make(QStringLiteral("P"), QStringLiteral("10.2.1.1"), 1));
    // Asked for without ending the turn: the grid comes from the panel's size and does not wait
    // for the cards to be placed.
    QCOMPARE(portrait->grid().columns, QVUIDataManager::GetInstance()->portraitColumnCount);
}

void tst_QVSenderPanelItem::burstLaidOutOnce()
{
    // Devices found (or lost) together cost one layout of the cards, when the
    // turn that found them ends; none while it runs.
    Page page;
    const QVSenderPanelItem::Grid g = page.panel->grid();
    // Where card i belongs: the column is the remainder, the row the quotient. At ratio 1, card 7
    // is in column 1 and row 1, at (345, 375).
    const auto slot = [&](int i) {
        return QPointF((g.side + g.gap) * (i % g.columns) + g.left, (g.side + g.gap) * (i / g.columns) + g.top);
    };
    QList<DeviceInfo *> devices;
    for (int i = 0; i < 200; ++i) {
        // The index is split over the last two numbers to keep each address valid and distinct:
        // 199 becomes 10.6.1.100.
        devices.append(m_devices.make(QStringLiteral("B%1").arg(i),
                                      QStringLiteral("10.6.%1.%2").arg(i / 100).arg(i % 100 + 1), 1));
        page.panel->addItem(devices.last());
    }
    QCOMPARE(page.panel->getReceiverItemNum(), 200);
    QVERIFY(page.panel->layoutPending());
    for (QVReceiverItem *card : page.panel->items())
        QCOMPARE(card->pos(), QPointF(0, 0));

    page.endTurn();
    QVERIFY(!page.panel->layoutPending());
    QCOMPARE(page.panel->items().at(0)->pos(), slot(0));
    QCOMPARE(page.panel->items().at(199)->pos(), slot(199));
    QCOMPARE(page.panel->items().at(199)->boundingRect(), QRectF(0, 0, g.side, g.side));
    // At ratio 1 this is 315 * (33 + 1) + 300 = 11010. The 30 here stays the same at any ratio,
    // unlike the gap between the cards.
    QCOMPARE(int(page.panel->boundingRect().height()), int((g.side + 30) * (200 / g.columns + 1)) + 300);

    // Every other one lost at one check: the rest close up once the turn ends.
    for (int i = 0; i < 200; i += 2)
        page.panel->removeItem(devices.at(i));
    QCOMPARE(page.panel->getReceiverItemNum(), 100);
    // The first card left was the second before, and it keeps that place until the turn ends.
    QCOMPARE(page.panel->items().at(0)->pos(), slot(1));
    page.endTurn();
    for (int i = 0; i < 100; ++i)
        QCOMPARE(page.panel->items().at(i)->pos(), slot(i));
}

// Moving a card and laying out its parts are separate steps, and only a change of size calls for
// the second.
void tst_QVSenderPanelItem::cardsOnlyLaidOutWhenTheGridChanges()
{
    // A card that keeps its size keeps its parts: one leaving moves the others
    // along without laying each of them out again.
    Page page;
    QList<DeviceInfo *> devices;
    for (int i = 0; i < 8; ++i) {
        devices.append(m_devices.make(QStringLiteral("C%1").arg(i), QStringLiteral("10.7.0.%1").arg(i + 1), 1));
        page.panel->addItem(devices.last());
    }
    page.endTurn();
    QVReceiverItem *last = page.panel->items().last();
    // Where the last card has to end up once one before it has gone.
    const QPointF secondLast = page.panel->items().at(6)->pos();
    last->titleLabel()->resize(1.0, 1.0); // a mark that a layout of the card would undo

    page.panel->removeItem(devices.first());
    // Places the cards right away, so no endTurn() is needed before the checks.
    page.panel->updateAllItem();
    QCOMPARE(last->pos(), secondLast);
    QCOMPARE(last->titleLabel()->boundingRect().width(), 1.0);

    // A new grid lays every card out.
    page.panel->resize(1280, 1080);
    // The narrower page gives smaller cards, so each one is laid out again and the mark on the
    // title goes.
    page.panel->updateItemPos();
    QCOMPARE(last->boundingRect().width(), double(page.panel->grid().side));
    QVERIFY(last->titleLabel()->boundingRect().width() > 1.0);
}

// A listed device may send its record thousands of times a second. A record
// equal to the one shown lays nothing out, and however many come in one turn
// of the event loop, the card follows the last one once the turn ends.
void tst_QVSenderPanelItem::recordsLaidOutOncePerTurnAndOnlyWhenChanged()
{
    Page page;
    DeviceInfo *device = m_devices.make(QStringLiteral("Same"), QStringLiteral("10.8.0.1"), 2);
    page.panel->addItem(device);
    page.endTurn();
    QVReceiverItem *card = page.panel->items().first();
    // Kept from before the mark, to show at the end that a full layout put the title back.
    const QSizeF laidOut = card->titleLabel()->boundingRect().size();
    card->titleLabel()->resize(1.0, 1.0); // a mark that a layout of the card would undo

    // The record does not change at all here, so a thousand updates must leave both the mark and
    // the text as they are.
    for (int i = 0; i < 1000; ++i)
        page.panel->updateItem(device);
    page.endTurn();
    QCOMPARE(card->titleLabel()->boundingRect().width(), 1.0);
    QCOMPARE(card->titleLabel()->text(), QStringLiteral("Same"));
    // Updates that changed nothing must not stay queued either.
    QVERIFY(!page.panel->updatesPending());

    for (int i = 0; i < 1000; ++i) {
        device->name = QStringLiteral("Name %1").arg(i);
        page.panel->updateItem(device);
    }
    QCOMPARE(card->titleLabel()->boundingRect().width(), 1.0); // nothing within the turn
    QCOMPARE(card->titleLabel()->text(), QStringLiteral("Same"));
    page.endTurn();
    QCOMPARE(card->titleLabel()->text(), QStringLiteral("Name 999"));
    // The title has its full size back, so the last record did lay the card out, and not just
    // replace the text.
    QCOMPARE(card->titleLabel()->boundingRect().size(), laidOut);
}

// An id heard from two live addresses may belong to an impostor: no card for
// it until the contest ends, and then the card is back.
void tst_QVSenderPanelItem::contestedIdHasNoCard()
{
    Page page;
    DeviceInfo *device = m_devices.make(QStringLiteral("Twice"), QStringLiteral("10.8.0.2"), 1);
    // A second address on the record marks the contest. Both ways in, adding and updating, have to
    // respect it.
    device->rivalIp = QHostAddress(QStringLiteral("10.8.0.3"));
    page.panel->addItem(device);
    page.panel->updateItem(device);
    page.endTurn();
    QCOMPARE(page.panel->getReceiverItemNum(), 0);

    // A null address ends the contest, and one ordinary update brings the card in.
    device->rivalIp = QHostAddress();
    page.panel->updateItem(device);
    page.endTurn();
    QCOMPARE(page.panel->getReceiverItemNum(), 1);

    // Now the card is already listed, so the same mark has to take it away again.
    device->rivalIp = QHostAddress(QStringLiteral("10.8.0.3"));
    page.panel->updateItem(device);
    page.endTurn();
    QCOMPARE(page.panel->getReceiverItemNum(), 0);
}

void tst_QVSenderPanelItem::heightRule_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("height");
    // A skip in the data function skips the whole test. The heights assume cards of 285 and gaps
    // of 30.
    if (SENDER_TEST_DPR != 1)
        QSKIP("the figures are for ratio 1");
    QTest::newRow("none keeps the scene height") << 0 << 1080;
    QTest::newRow("one row") << 6 << 1080;
    QTest::newRow("second row") << 7 << 1080;
    // The panel counts cards / 6 + 1 rows, so two full rows count as three: 315 * 3 + 300 = 1245.
    // Six or seven cards count as two rows, 930, and the scene's 1080 is kept as the larger.
    QTest::newRow("two full rows add one") << 12 << 1245;
}

void tst_QVSenderPanelItem::heightRule()
{
    QFETCH(int, cards);
    QFETCH(int, height);
    Page page;
    for (int i = 0; i < cards; ++i)
        page.panel->addItem(m_devices.make(QStringLiteral("H"), QStringLiteral("10.3.0.%1").arg(i + 1), 1));
    page.endTurn();
    QCOMPARE(int(page.panel->boundingRect().height()), height);
}

// Focus is the index expected after the last key, with -1 for none; pre and next count how often
// the focus was passed on to a neighbour.
void tst_QVSenderPanelItem::keyWalk_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("pre");
    QTest::addColumn<int>("next");

    const int up = Qt::Key_Up, down = Qt::Key_Down, left = Qt::Key_Left, right = Qt::Key_Right;
    // Without cards the key goes straight on to the neighbour on that side.
    QTest::newRow("no cards, up") << 0 << QList<int>{ up } << -1 << 1 << 0;
    QTest::newRow("no cards, down") << 0 << QList<int>{ down } << -1 << 0 << 1;
    QTest::newRow("down takes the first") << 3 << QList<int>{ down } << 0 << 0 << 0;
    QTest::newRow("up takes the last") << 3 << QList<int>{ up } << 2 << 0 << 0;
    // Three downs reach index 2, the last card, without leaving it; the up then goes back to 1.
    QTest::newRow("list order") << 3 << QList<int>{ down, down, down, up } << 1 << 0 << 0;
    // Stepping past an end clears the focus and reports it, instead of wrapping round to the other
    // end.
    QTest::newRow("down past the last") << 3 << QList<int>{ up, down } << -1 << 0 << 1;
    QTest::newRow("up past the first") << 3 << QList<int>{ down, up } << -1 << 1 << 0;
    QTest::newRow("left and right do nothing") << 3 << QList<int>{ down, right, left } << 0 << 0 << 0;
}

void tst_QVSenderPanelItem::keyWalk()
{
    QFETCH(int, cards);
    QFETCH(QList<int>, keys);
    QFETCH(int, focus);
    QFETCH(int, pre);
    QFETCH(int, next);
    Page page;
    for (int i = 0; i < cards; ++i)
        page.panel->addItem(m_devices.make(QStringLiteral("K"), QStringLiteral("10.4.0.%1").arg(i + 1), 1));
    for (int key : keys)
        page.key(key);
    QCOMPARE(page.focusIndex(), focus);
    QCOMPARE(page.pre.size(), pre);
    QCOMPARE(page.next.size(), next);
    QCOMPARE(page.requests.size(), 0);
}

void tst_QVSenderPanelItem::keyScroll()
{
    if (SENDER_TEST_DPR != 1)
        QSKIP("the figures are for ratio 1");
    Page page;
    // Three full rows. No endTurn() follows, so the scrolling has to come out right although the
    // turn that added the cards has not ended.
    for (int i = 0; i < 18; ++i)
        page.panel->addItem(m_devices.make(QStringLiteral("S"), QStringLiteral("10.5.0.%1").arg(i + 1), 1));
    for (int i = 0; i < 12; ++i)
        page.key(Qt::Key_Down);
    QCOMPARE(page.focusIndex(), 11);
    QCOMPARE(page.panel->pos(), QPointF(0, 0)); // second row fits
    page.key(Qt::Key_Down);
    // Third row: its bottom goes 200 above the scene's bottom.
    QCOMPARE(page.focusIndex(), 12);
    // The third row starts at 2 * 315 + 60 = 690 and ends at 975. It may end at 880 at most, 200
    // above the bottom, so the panel moves up by 95. The second row ends at 660 and needed no
    // move.
    QCOMPARE(page.panel->pos(), QPointF(0, -(690 + 285 - 1080 + 200)));
    for (int i = 0; i < 12; ++i)
        page.key(Qt::Key_Up);
    // The first row lies above the top now: its top goes to the top.
    QCOMPARE(page.focusIndex(), 0);
    // With the panel at -95 the first row's top, at 60, shows at -35. Moving the panel to -60
    // brings it exactly to the edge of the scene.
    QCOMPARE(page.panel->pos(), QPointF(0, -60));
}

void tst_QVSenderPanelItem::enterStartsOrStops()
{
    Page page;
    DeviceInfo *device = m_devices.make(QStringLiteral("E"), QStringLiteral("10.6.0.1"), 1);
    page.panel->addItem(device);
    page.key(Qt::Key_Return);
    QCOMPARE(page.requests.size(), 0); // nothing focused

    page.key(Qt::Key_Down);
    page.key(Qt::Key_Return);
    QCOMPARE(page.requests.size(), 1);
    QCOMPARE(page.requests.at(0).at(1).toInt(), int(SenderFunc_Projection));

    // The look decides what Enter means: a card that is working is stopped, any other is started.
    // Both the main and the keypad key are tried.
    page.panel->items().first()->setStateStyle_Projection();
    page.key(Qt::Key_Enter);
    QCOMPARE(page.requests.size(), 2);
    QCOMPARE(page.requests.at(1).at(1).toInt(), int(SenderFunc_Stop));
    QCOMPARE(page.requests.at(1).at(0).value<DeviceInfo *>(), device);
}

void tst_QVSenderPanelItem::removeFocusedThenDown()
{
    Page page;
    QList<DeviceInfo *> devices;
    for (int i = 0; i < 3; ++i) {
        devices << m_devices.make(QStringLiteral("F"), QStringLiteral("10.7.0.%1").arg(i + 1), 1);
        page.panel->addItem(devices.last());
    }
    page.key(Qt::Key_Down);
    page.key(Qt::Key_Down);
    QCOMPARE(page.focusIndex(), 1);
    QPointer<QVReceiverItem> focused = page.panel->items().at(1);

    page.panel->removeItem(devices.at(1));
    // The focus has to go together with the card, or the next key would work on one that is about
    // to be deleted.
    QVERIFY(!page.panel->focusItem());
    sendertest::flushDeletes();
    QVERIFY(!focused);

    page.key(Qt::Key_Down);
    // With no focus left, Down begins again at the first card and does not go on from the place of
    // the removed one.
    QCOMPARE(page.focusIndex(), 0);
    page.key(Qt::Key_Return);
    QCOMPARE(page.requests.size(), 1);
    QCOMPARE(page.requests.at(0).at(0).value<DeviceInfo *>(), devices.at(0));
}

// The request is sent from within the card's own mouse handling, so the card must outlive the
// removal until that call has returned.
void tst_QVSenderPanelItem::removeWhileOwnModalBox()
{
    // The coordinator answers a start with a modal box (it runs the event
    // loop); the receiver leaves while it shows.
    Page page;
    DeviceInfo *device = m_devices.make(QStringLiteral("M"), QStringLiteral("10.8.0.1"), 1);
    page.panel->addItem(device);
    QPointer<QVReceiverItem> card = page.panel->items().first();
    bool aliveDuringBox = false;
    // Connected after the spy, so the request is recorded before the box starts its loop.
    connect(page.panel, &QVPageItem::senderFuncActivate, this, [&] {
        QEventLoop box;
        // A plain deleteLater() called here would be carried out by the box's own loop, while the
        // card's handler is still waiting for it to return. The panel has to hold the card longer
        // than that.
        QTimer::singleShot(0, [&] { page.panel->removeItem(device); });
        // Fires well after the removal, so a deletion that came too early would have happened by
        // now.
        QTimer::singleShot(20, [&] {
            aliveDuringBox = !card.isNull();
            box.quit();
        });
        box.exec();
    });

    sendertest::click(&page.scene, card->screenItem(0)->mapToScene(20, 20));
    QCOMPARE(page.requests.size(), 1);
    QVERIFY(aliveDuringBox);
    QCOMPARE(page.panel->getReceiverItemNum(), 0);
    // Runs the event loop until the card is gone: it is kept for the time of the click only, not
    // for good.
    QTRY_VERIFY(!card);
}

void tst_QVSenderPanelItem::stopAll_data()
{
    QTest::addColumn<bool>("panelHidden");
    QTest::newRow("panel on show") << false;
    // The window may be on another page (settings, offline) when the program quits.
    QTest::newRow("panel hidden") << true;
}

// Stops just the receivers this device projects to, each with its own request and in the order of
// the cards.
void tst_QVSenderPanelItem::stopAll()
{
    QFETCH(bool, panelHidden);
    Page page;
    QList<DeviceInfo *> devices;
    for (int i = 0; i < 3; ++i) {
        devices << m_devices.make(QStringLiteral("W"), QStringLiteral("10.9.0.%1").arg(i + 1), 1);
        page.panel->addItem(devices.last());
    }
    sendertest::setSharingTo({ devices.at(0), devices.at(2) });
    for (DeviceInfo *device : devices) {
        // All three report that they are receiving, but the middle one gets its picture from
        // another device and so must not be stopped.
        device->shareState = ShareStateReceiving;
        page.panel->updateItem(device);
    }
    page.endTurn();
    QVERIFY(!page.panel->items().at(1)->isWorking());
    // Hiding the panel hides its cards and their covers too, so whether a card is working cannot
    // be told from what is visible.
    page.panel->setVisible(!panelHidden);

    page.panel->slotStopAllProjection();
    QCOMPARE(page.requests.size(), 2);
    QCOMPARE(page.requests.at(0).at(0).value<DeviceInfo *>(), devices.at(0));
    QCOMPARE(page.requests.at(1).at(0).value<DeviceInfo *>(), devices.at(2));
    for (const QList<QVariant> &request : page.requests)
        QCOMPARE(request.at(1).toInt(), int(SenderFunc_Stop));
}

#if SENDER_TEST_DPR != 1
// Replaces QTEST_MAIN for other ratios, because that macro leaves no room for setting the
// environment before the application is created.
int main(int argc, char **argv)
{
    // Before the application reads it.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(SENDER_TEST_DPR));
    QApplication app(argc, argv);
    tst_QVSenderPanelItem test;
    // Does by hand what QTEST_MAIN would do as well: it records where the source lies, for looking
    // up test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#else
// At ratio 1 nothing has to be set up before the application, so the usual macro is enough.
QTEST_MAIN(tst_QVSenderPanelItem)
#endif
#include "tst_qvsenderpanelitem.moc"
