/*
 * Checks the settings row in its modes: plain, switch, icon, status text and line edit. Most tests
 * call btnClicked() directly, then read the signals, the checked state and an image of the row.
 * Time is driven by hand: the knob's slide is moved with setCurrentTime() and the status text is
 * scrolled with timer events sent by the test, so these tests need no real waiting. A scene is
 * used where repainting or an embedded text field matters, and the last test shows an active
 * window because real keyboard focus depends on one.
 */
#include "toolkittestsupport.h"

#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvscenelineedit.h"

#include <QFontMetrics>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTimerEvent>

namespace {

// Finds the knob by type among the row's child items, which may be of other kinds too. Returns
// null if there is none; the row keeps ownership.
ControlSettingBlueBtn *knobOf(ControlSettingBtn &row)
{
    for (QGraphicsItem *child : row.childItems()) {
        if (auto *knob = dynamic_cast<ControlSettingBlueBtn *>(child))
            return knob;
    }
    return nullptr;
}

// The animation is reached as a QObject child of the row, by type alone. A second property
// animation under the row would make the result ambiguous.
QPropertyAnimation *slideOf(ControlSettingBtn &row)
{
    return row.findChild<QPropertyAnimation *>();
}

// Performs one scroll step at once instead of waiting for the timer. The id is read anew on each
// call, since a restarted timer may have another one.
void scrollTick(ControlSettingBtn &row)
{
    QTimerEvent tick(row.scrollTimerId());
    QCoreApplication::sendEvent(&row, &tick);
}

} // namespace

class tst_ControlSettingBtn : public QObject
{
    Q_OBJECT

private slots:
    void plainRow();
    void switchRow();
    void slideEndsAreTruncated_data();
    void slideEndsAreTruncated();
    void clickWhileSlidingIsIgnored();
    void setCheckedStopsSlide();
    void iconRow();
    void redPointVeil();
    void scrollStops_data();
    void scrollStops();
    void longStatusScrollsBackAndForth();
    void resizeRestartsScroll();
    void setFontRepaints();
    void lineEditRow();
    void disableInputBlocksEditing();
    void focusInAView();

private:
    toolkittest::AppDir m_appDir;
};

void tst_ControlSettingBtn::plainRow()
{
    ControlSettingBtn row(400, 60, QStringLiteral("Title"));
    // QGraphicsItem::UserType + 1, one below the type of ControlClickBtn.
    QCOMPARE(row.type(), 65537);
    QCOMPARE(row.boundingRect(), QRectF(0, 0, 400, 60));
    QVERIFY(row.flags() & QGraphicsItem::ItemIsFocusable);
    QSignalSpy changed(&row, &ControlSettingBtn::statueChanged);
    // A plain row has a state as well: two clicks emit twice, and the second reports off.
    row.btnClicked();
    row.btnClicked();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);

    // White background, white border, black title starting at the left inset.
    const QImage image = toolkittest::renderItem(&row, QSize(400, 60));
    QCOMPARE(toolkittest::pixel(image, 200, 5), QColor(255, 255, 255));
    // With white as background the box holds just the title. The range of 22 to 27 leaves room for
    // the side bearing of the first letter, which depends on the font.
    const QRect title = toolkittest::paintedBox(image, qRgb(255, 255, 255));
    QVERIFY2(title.left() >= 22 && title.left() <= 27, qPrintable(QStringLiteral("%1").arg(title.left())));
}

void tst_ControlSettingBtn::switchRow()
{
    ControlSettingBtn row(400, 60, QStringLiteral("Switch"));
    row.setBtnMode(ControlSettingBtn::Mode_Switch, true);
    ControlSettingBlueBtn *knob = knobOf(row);
    QVERIFY(knob);
    // The knob is H/2 - 4 = 26 px square, which leaves a 2 px margin inside the 30 px high track.
    QCOMPARE(knob->boundingRect(), QRectF(0, 0, 26, 26));
    QCOMPARE(knob->pos(), QPointF(400 - 20 - 30 + 2, 15 + 2));
    QVERIFY(knob->shape().isEmpty()); // clicks pass through to the row
    QVERIFY(row.isChecked());

    // Track: a capsule 60 wide, 30 high, ending 20 px from the right edge.
    QImage image = toolkittest::renderItem(&row, QSize(400, 60));
    // The track spans x = 320 to 380. renderItem() paints the row without its children, so the
    // knob cannot cover the pixel tested.
    QCOMPARE(toolkittest::pixel(image, 350, 30), QColor(68, 169, 255));
    QCOMPARE(toolkittest::pixel(image, 381, 30), QColor(255, 255, 255));

    QSignalSpy order(&row, &ControlSettingBtn::statueChanged);
    // Both signals write into one list, because two separate spies could not show which signal
    // came first.
    QStringList sequence;
    connect(&row, &ControlSettingBtn::statueChanged, this, [&](bool on) { sequence << QString::number(on); });
    connect(&row, &ControlSettingBtn::checked, this, [&](ControlSettingBtn *btn) {
        QCOMPARE(btn, &row);
        sequence << QStringLiteral("checked");
    });
    row.btnClicked();
    // The new state is announced before checked, and both are sent during the click, while the
    // slide is still under way. Switching off sends checked too.
    QCOMPARE(sequence, (QStringList{ QStringLiteral("0"), QStringLiteral("checked") }));
    QPropertyAnimation *slide = slideOf(row);
    QVERIFY(slide);
    QCOMPARE(slide->state(), QAbstractAnimation::Running);
    QCOMPARE(slide->duration(), 300);
    // Jumps to the end of the slide, which places the knob at its final position and ends the
    // animation.
    slide->setCurrentTime(300);
    // The off end is x = 400 - 20 - 60 + 2 = 322, the left end of the track plus the 2 px margin.
    QCOMPARE(knob->pos(), QPointF(400 - 20 - 60 + 2, 17));
    image = toolkittest::renderItem(&row, QSize(400, 60));
    QCOMPARE(toolkittest::pixel(image, 350, 30), QColor(148, 148, 148));

    // A second switch mode keeps the knob it has.
    row.setBtnMode(ControlSettingBtn::Mode_Switch, true);
    QCOMPARE(knobOf(row), knob);
    // The state is kept as well: the row was switched off by the click, and the true passed above
    // does not turn it on again.
    QVERIFY(!row.isChecked());
}

// The off end is x = W - 20 - H + 2, the on end x = W - 20 - H/2 + 2. For height 46 that gives 336
// and 359, for height 45 it gives 337 and 359.5. QPointF::toPoint() would round 13.5 up to 14, so
// these rows tell truncating from rounding.
void tst_ControlSettingBtn::slideEndsAreTruncated_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("offEnd");
    QTest::addColumn<QPoint>("onEnd");
    // y = H/4 + 2 = 13.5 at the smallest setting row; the knob slides to 13, not 14.
    QTest::newRow("row height 46") << 400 << 46 << QPoint(336, 13) << QPoint(359, 13);
    // x = W - 20 - H/2 + 2 = 359.5 ends at 359.
    QTest::newRow("odd row height 45") << 400 << 45 << QPoint(337, 13) << QPoint(359, 13);
    // Both ends are whole numbers here, so truncating changes nothing.
    QTest::newRow("row height 60") << 400 << 60 << QPoint(322, 17) << QPoint(352, 17);
}

void tst_ControlSettingBtn::slideEndsAreTruncated()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QPoint, offEnd);
    QFETCH(QPoint, onEnd);
    ControlSettingBtn row(width, height, QString());
    row.setBtnMode(ControlSettingBtn::Mode_Switch, false);
    QPropertyAnimation *slide = slideOf(row);
    row.btnClicked();
    QCOMPARE(slide->startValue().toPoint(), offEnd);
    QCOMPARE(slide->endValue().toPoint(), onEnd);
    // The slide must be over before the next click, since a click during a slide is dropped.
    slide->setCurrentTime(300);
    QCOMPARE(knobOf(row)->pos(), QPointF(onEnd));
    // The way back uses the same two points swapped, so repeated clicks cannot make the knob
    // drift.
    row.btnClicked();
    QCOMPARE(slide->startValue().toPoint(), onEnd);
    QCOMPARE(slide->endValue().toPoint(), offEnd);
    slide->setCurrentTime(300);
    QCOMPARE(knobOf(row)->pos(), QPointF(offEnd));
}

// No event loop runs between the clicks, so the slide has barely begun at the second one. That
// click changes neither state nor signal count, and the row stays on.
void tst_ControlSettingBtn::clickWhileSlidingIsIgnored()
{
    ControlSettingBtn row(400, 60, QString());
    row.setBtnMode(ControlSettingBtn::Mode_Switch, false);
    QSignalSpy changed(&row, &ControlSettingBtn::statueChanged);
    row.btnClicked();
    row.btnClicked();
    QCOMPARE(changed.count(), 1);
    QVERIFY(row.isChecked());
}

void tst_ControlSettingBtn::setCheckedStopsSlide()
{
    ControlSettingBtn row(400, 60, QString());
    row.setBtnMode(ControlSettingBtn::Mode_Switch, false);
    QSignalSpy changed(&row, &ControlSettingBtn::statueChanged);
    row.btnClicked(); // sliding towards "on"
    QPropertyAnimation *slide = slideOf(row);
    // Half of the 300 ms, so the knob is between its ends when the state is set.
    slide->setCurrentTime(150);

    // Setting the state from code ends the slide and puts the knob at the off end at once. It
    // sends no statueChanged: the count stays at 1, from the click.
    row.setChecked(false);
    QCOMPARE(slide->state(), QAbstractAnimation::Stopped);
    QCOMPARE(knobOf(row)->pos(), QPointF(400 - 20 - 60 + 2, 17));
    QVERIFY(!row.isChecked());
    QCOMPARE(changed.count(), 1);
    row.btnClicked(); // no longer blocked by a slide
    QCOMPARE(changed.count(), 2);
}

void tst_ControlSettingBtn::iconRow()
{
    const QString path = toolkittest::writePicture(m_appDir.path("skin/icon_check.png"), QSize(64, 64), Qt::red);
    ControlSettingBtn row(400, 56, QStringLiteral("English"));
    // The value after the mode depends on the mode: a picture path here, a bool for a switch, a
    // text for status and line edit.
    row.setBtnMode(ControlSettingBtn::Mode_Icon, path);
    QImage image = toolkittest::renderItem(&row, QSize(400, 56));
    QCOMPARE(toolkittest::paintedBox(image, qRgb(255, 255, 255)).right() < 200, true); // only the title

    QSignalSpy changed(&row, &ControlSettingBtn::statueChanged);
    QSignalSpy checked(&row, &ControlSettingBtn::checked);
    row.btnClicked();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QCOMPARE(checked.count(), 1);
    // Unlike a switch, an icon row is not turned off by a second click.
    row.btnClicked(); // already selected: nothing
    QCOMPARE(changed.count(), 1);
    QCOMPARE(checked.count(), 1);

    // Icon square of H/2 at (W - 10 - H, H/4).
    image = toolkittest::renderItem(&row, QSize(400, 56));
    // Here x = 400 - 10 - 56 = 334, y = 56 / 4 = 14 and the side is 28. The copy leaves out the
    // title and starts at x = 200, so 200 is subtracted from x.
    QCOMPARE(toolkittest::paintedBox(image.copy(200, 0, 200, 56), qRgb(255, 255, 255)),
             QRect(334 - 200, 14, 28, 28));

    ControlSettingBtn missing(400, 56, QString());
    missing.setBtnMode(ControlSettingBtn::Mode_Icon, m_appDir.path("skin/no-such.png"));
    // The row is selected, so an icon would be painted if there were one; with no title either,
    // the image must stay white.
    missing.btnClicked();
    image = toolkittest::renderItem(&missing, QSize(400, 56));
    QCOMPARE(toolkittest::paintedBox(image, qRgb(255, 255, 255)), QRect());
}

void tst_ControlSettingBtn::redPointVeil()
{
    ControlSettingBtn row(400, 60, QStringLiteral("Update"));
    row.setBtnMode(ControlSettingBtn::Mode_Status, QStringLiteral("v2"));
    row.showRedPoint(true);
    QImage image = toolkittest::renderItem(&row, QSize(400, 60));
    QCOMPARE(toolkittest::pixel(image, 120, 15), QColor(Qt::red));
    QVERIFY(!row.getShowChecking());

    // With the red point shown, a click starts the checking state, which lays a grey veil over the
    // row.
    row.btnClicked();
    QVERIFY(row.getShowChecking());
    image = toolkittest::renderItem(&row, QSize(400, 60));
    const QColor veiled = toolkittest::pixel(image, 5, 5);
    // White (255) has to fall below 120, so the veil must cover more than half; equal red and blue
    // show that it adds no tint.
    QVERIFY(veiled.red() < 120 && veiled.red() == veiled.blue());

    // Hiding the red point also ends the checking state, and the corner is pure white again.
    row.showRedPoint(false);
    QVERIFY(!row.getShowChecking());
    image = toolkittest::renderItem(&row, QSize(400, 60));
    QCOMPARE(toolkittest::pixel(image, 5, 5), QColor(255, 255, 255));
}

void tst_ControlSettingBtn::scrollStops_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exactFit"); // row width chosen so the text is exactly half of it
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("short") << QStringLiteral("V 2.1.4") << false;
    QTest::newRow("exactly half") << QStringLiteral("Exactly half wide") << true;
}

void tst_ControlSettingBtn::scrollStops()
{
    QFETCH(QString, text);
    QFETCH(bool, exactFit);
    const QFont font;
    const int full = QFontMetrics(font).horizontalAdvance(text);
    // Tests the limit itself: if the text measures 110 px, the row is 220 wide and half of it is
    // exactly 110, which still counts as fitting.
    ControlSettingBtn row(exactFit ? 2 * full : 600, 60, QStringLiteral("Version"));
    row.setBtnMode(ControlSettingBtn::Mode_Status, text);
    // Scrolling starts with the mode, even for an empty text. The first tick finds that the text
    // fits and stops, with the offset still 0.
    QVERIFY(row.isScrolling());
    scrollTick(row);
    QVERIFY(!row.isScrolling());
    QCOMPARE(row.scrollOffset(), 0);

    if (!exactFit && !text.isEmpty()) {
        // Drawn whole, right-aligned, ending 20 px from the right edge.
        const QImage image = toolkittest::renderItem(&row, QSize(600, 60));
        // The copy starts at x = 300 to leave out the title, so 300 is added back below. The limit
        // is 600 - 20 = 580, with up to 8 px allowed for the last letter's bearing.
        const QRect status = toolkittest::paintedBox(image.copy(300, 0, 300, 60), qRgb(255, 255, 255));
        QVERIFY2(status.right() + 300 >= 572 && status.right() + 300 < 580, qPrintable(QString::number(status.right())));
    }
}

// Follows the scroll through a full cycle: direction -1 raises the offset, 1 lowers it again, and
// the next -1 starts over.
void tst_ControlSettingBtn::longStatusScrollsBackAndForth()
{
    const QString text = QStringLiteral("A rather long status text that never fits in half a row");
    ControlSettingBtn row(300, 60, QString());
    row.setBtnMode(ControlSettingBtn::Mode_Status, text);
    int maxOffset = 0;
    bool reversed = false;
    bool cameBack = false;
    // The text has 55 characters, so this makes 165 ticks, enough for the way out, the way back
    // and the second turn.
    for (int i = 0; i < 3 * text.size(); ++i) {
        const int before = row.scrollDirection();
        scrollTick(row);
        QVERIFY(row.isScrolling());
        // The offset may touch -1 at the turn on the way back, so code that uses it as a text
        // index has to allow for that.
        QVERIFY(row.scrollOffset() >= -1 && row.scrollOffset() <= text.size());
        maxOffset = qMax(maxOffset, row.scrollOffset());
        reversed |= before == -1 && row.scrollDirection() == 1;
        cameBack |= reversed && before == 1 && row.scrollDirection() == -1;
    }
    QVERIFY(reversed);
    QVERIFY(cameBack);
    // The text turns round before its last character has scrolled away.
    QVERIFY(maxOffset > 0 && maxOffset < text.size());
}

void tst_ControlSettingBtn::resizeRestartsScroll()
{
    ControlSettingBtn row(300, 60, QString());
    // Switch mode comes first to create the knob, which stays a child in status mode and has to
    // follow the resize too.
    row.setBtnMode(ControlSettingBtn::Mode_Switch, false);
    row.setBtnMode(ControlSettingBtn::Mode_Status, QStringLiteral("A rather long status text that never fits"));
    scrollTick(row);
    scrollTick(row);
    // Two ticks, two characters: the offset must differ from 0 here, or the reset below would
    // prove nothing.
    QCOMPARE(row.scrollOffset(), 2);
    row.resize(500, 46);
    QVERIFY(row.isScrolling());
    QCOMPARE(row.scrollOffset(), 0);
    QCOMPARE(row.boundingRect(), QRectF(0, 0, 500, 46));
    // The knob is sized anew from the new height: 46 / 2 - 4 = 19.
    QCOMPARE(knobOf(row)->boundingRect(), QRectF(0, 0, 19, 19));
}

void tst_ControlSettingBtn::setFontRepaints()
{
    QGraphicsScene scene(0, 0, 400, 60);
    auto *row = new ControlSettingBtn(400, 60, QStringLiteral("Title"));
    scene.addItem(row);
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    QTRY_VERIFY(!changed.isEmpty()); // the row's first paint
    // The first paint is dropped and the scene shown to be quiet, so that a change seen later can
    // come from setFont() alone.
    changed.clear();
    QCoreApplication::processEvents();
    QVERIFY(changed.isEmpty());

    QFont bigger = row->font();
    bigger.setPixelSize(30);
    row->setFont(bigger);
    QTRY_VERIFY(!changed.isEmpty());
    const QList<QRectF> region = changed.at(0).at(0).value<QList<QRectF>>();
    QVERIFY(!region.isEmpty());
    // The whole row must be repainted, not just the title; 1 px on each side is left open.
    QVERIFY(region.first().contains(QRectF(1, 1, 398, 58)));
}

void tst_ControlSettingBtn::lineEditRow()
{
    QGraphicsScene scene;
    auto *row = new ControlSettingBtn(600, 60, QStringLiteral("Device name"));
    scene.addItem(row);
    row->setBtnMode(ControlSettingBtn::Mode_LineEdit, QStringLiteral("my-mac"));
    QVSceneLineEdit *edit = row->lineEdit();
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("my-mac"));
    // The field takes half the row's width and its full height, and ends 10 px from the right
    // edge: x = 600 - 300 - 10 = 290.
    QCOMPARE(edit->size(), QSize(300, 60));
    auto *proxy = qobject_cast<QGraphicsProxyWidget *>(edit->graphicsProxyWidget());
    QVERIFY(proxy);
    QCOMPARE(proxy->parentItem(), row);
    QCOMPARE(proxy->pos(), QPointF(290, 0));

    QSignalSpy finished(row, &ControlSettingBtn::editFinished);
    QTest::keyClick(edit, Qt::Key_X); // the row's field keeps the case typed
    QCOMPARE(edit->text(), QStringLiteral("my-macx"));
    // Focus events are sent directly because this scene has no window to give focus. Losing focus
    // is what reports the edited text.
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(edit, &in);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(edit, &out);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("my-macx"));

    // The same rule after a resize: 400 / 2 = 200 wide, at x = 400 - 200 - 10 = 190.
    row->resize(400, 46);
    QCOMPARE(edit->size(), QSize(200, 46));
    QCOMPARE(proxy->pos(), QPointF(190, 0));
}

void tst_ControlSettingBtn::disableInputBlocksEditing()
{
    QGraphicsScene scene;
    auto *row = new ControlSettingBtn(600, 60, QStringLiteral("Device name"));
    scene.addItem(row);
    // The block has to be remembered by the row and applied when setBtnMode() creates the field.
    row->disableInput(true); // before the field exists
    row->setBtnMode(ControlSettingBtn::Mode_LineEdit, QStringLiteral("name"));
    QVSceneLineEdit *edit = row->lineEdit();
    QVERIFY(!row->isInputEnabled());
    QTest::keyClick(edit, Qt::Key_Z);
    QCOMPARE(edit->text(), QStringLiteral("name"));
    row->onFocused(true);
    QVERIFY(!edit->hasFocus());

    row->disableInput(false);
    QTest::keyClick(edit, Qt::Key_Z);
    QCOMPARE(edit->text(), QStringLiteral("namez"));
    // This time the block meets a field that exists already; Backspace must leave the text as it
    // is.
    row->disableInput(true);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("namez"));
}

void tst_ControlSettingBtn::focusInAView()
{
    QGraphicsScene scene(0, 0, 600, 60);
    auto *row = new ControlSettingBtn(600, 60, QStringLiteral("Device name"));
    scene.addItem(row);
    row->setBtnMode(ControlSettingBtn::Mode_LineEdit, QStringLiteral("name"));
    QGraphicsView view(&scene);
    view.resize(640, 100);
    view.show();
    view.activateWindow();
    // Without an active window the field cannot get keyboard focus, and the hasFocus() check below
    // would fail.
    QVERIFY(QTest::qWaitForWindowActive(&view));

    QSignalSpy finished(row, &ControlSettingBtn::editFinished);
    row->onFocused(true);
    QVERIFY(row->lineEdit()->hasFocus());
    // The key goes to whichever widget holds the application's focus, as from a real keyboard, not
    // straight to the field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2);
    QCOMPARE(row->lineEdit()->text(), QStringLiteral("name2"));

    // Leaving the settings page blocks the field; the edit so far is reported.
    row->disableInput(true);
    QVERIFY(!row->lineEdit()->hasFocus());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("name2"));
    // A blocked row refuses the focus even in an active window.
    row->onFocused(true);
    QVERIFY(!row->lineEdit()->hasFocus());
}

QTEST_MAIN(tst_ControlSettingBtn)
#include "tst_controlsettingbtn.moc"
