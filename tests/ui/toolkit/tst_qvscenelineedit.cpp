/*
 * Drives a single-line editor with made-up key, mouse, focus and clipboard events and compares its
 * text, caret and signals. Text is typed on key release but pasted on key press, so some tests
 * send one half of a key stroke alone. The drawing tests render the editor into an image, or into
 * a recorder that keeps the text runs. Each row builds its own editor; only the clipboard outlives
 * a test, and each test that pastes fills it first.
 */
#include "toolkittestsupport.h"

#include "tools/textfit/textrecorder.h"
#include "ui/toolkit/qvscenelineedit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>

class tst_QVSceneLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void composedTextMovesCaretByLength();
    void paste_data();
    void paste();
    void releaseAfterPasteTypesNothing();
    void caretByClick();
    void focusOutFinishes();
    void placeholderAndText();
    void longNameShownWhole_data();
    void longNameShownWhole();
};

void tst_QVSceneLineEdit::keys_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("lefts"); // Left presses before the key, from the end
    QTest::addColumn<bool>("upper");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("enters");

    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    // The key click carries a lower-case "a"; the editor raises it when upper-casing is on, and
    // the next row shows it left alone.
    QTest::newRow("letter upper-cased") << "" << 0 << true << 999 << int(Qt::Key_A) << none << "A" << 1 << 0;
    QTest::newRow("letter as typed") << "" << 0 << false << 999 << int(Qt::Key_A) << none << "a" << 1 << 0;
    // One Left from the end of "ab" puts the caret at 1, so the 7 lands between the letters and
    // the caret moves to 2.
    QTest::newRow("digit") << "ab" << 1 << true << 999 << int(Qt::Key_7) << none << "a7b" << 2 << 0;
    QTest::newRow("minus") << "x" << 0 << true << 999 << int(Qt::Key_Minus) << none << "x-" << 2 << 0;
    // A space is accepted only together with Shift.
    QTest::newRow("space without shift") << "x" << 0 << true << 999 << int(Qt::Key_Space) << none << "x" << 1 << 0;
    QTest::newRow("shift+space") << "x" << 0 << true << 999 << int(Qt::Key_Space) << shift << "x " << 2 << 0;
    QTest::newRow("return") << "x" << 0 << true << 999 << int(Qt::Key_Return) << none << "x" << 1 << 1;
    QTest::newRow("enter") << "x" << 0 << true << 999 << int(Qt::Key_Enter) << none << "x" << 1 << 1;
    QTest::newRow("shift+return inserts no CR") << "x" << 0 << true << 999 << int(Qt::Key_Return) << shift << "x" << 1 << 1;
    QTest::newRow("shift+tab inserts no TAB") << "x" << 0 << true << 999 << int(Qt::Key_Backtab) << shift << "x" << 1 << 0;
    QTest::newRow("shift+left stays in text") << "" << 0 << true << 999 << int(Qt::Key_Left) << shift << "" << 0 << 0;
    QTest::newRow("shift+right stays in text") << "ab" << 0 << true << 999 << int(Qt::Key_Right) << shift << "ab" << 2 << 0;
    QTest::newRow("ctrl+letter types nothing") << "x" << 0 << true << 999 << int(Qt::Key_B) << int(Qt::ControlModifier) << "x" << 1 << 0;
    QTest::newRow("alt+letter types nothing") << "x" << 0 << true << 999 << int(Qt::Key_B) << int(Qt::AltModifier) << "x" << 1 << 0;
    QTest::newRow("at the limit") << "abc" << 0 << true << 3 << int(Qt::Key_D) << none << "abc" << 3 << 0;
    // At the limit Shift+Return emits no sigEnterPressed, though with room left it does; plain
    // Return, in the next row, emits it either way.
    QTest::newRow("shift+return at the limit") << "abc" << 0 << true << 3 << int(Qt::Key_Return) << shift << "abc" << 3 << 0;
    QTest::newRow("return at the limit") << "abc" << 0 << true << 3 << int(Qt::Key_Return) << none << "abc" << 3 << 1;
    // One Left puts the caret at 2, so "b" goes and the caret drops to 1.
    QTest::newRow("backspace") << "abc" << 1 << true << 999 << int(Qt::Key_Backspace) << none << "ac" << 1 << 0;
    // Delete takes the character before the caret, like Backspace: with the caret at 3 the "c"
    // goes.
    QTest::newRow("delete works backwards") << "abc" << 0 << true << 999 << int(Qt::Key_Delete) << none << "ab" << 2 << 0;
    // Two Lefts bring the caret to 0, where nothing stands before it; text and caret must both
    // stay.
    QTest::newRow("backspace at 0") << "ab" << 2 << true << 999 << int(Qt::Key_Backspace) << none << "ab" << 0 << 0;
    QTest::newRow("delete at 0") << "ab" << 2 << true << 999 << int(Qt::Key_Delete) << none << "ab" << 0 << 0;
    QTest::newRow("left at 0") << "ab" << 2 << true << 999 << int(Qt::Key_Left) << none << "ab" << 0 << 0;
    QTest::newRow("right at end") << "ab" << 0 << true << 999 << int(Qt::Key_Right) << none << "ab" << 2 << 0;
}

void tst_QVSceneLineEdit::keys()
{
    QFETCH(QString, initial);
    QFETCH(int, lefts);
    QFETCH(bool, upper);
    QFETCH(int, maxLength);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    QVSceneLineEdit edit;
    edit.resize(200, 40);
    edit.setBeUpper(upper);
    edit.setMaxLength(maxLength);
    // setText() puts the caret at the end and does not upper-case: "ab" stays lower-case in rows
    // with upper set.
    edit.setText(initial);
    for (int i = 0; i < lefts; ++i)
        QTest::keyClick(&edit, Qt::Key_Left);
    // Created after the Left presses, so it counts only what the tested key emits.
    QSignalSpy enters(&edit, &QVSceneLineEdit::sigEnterPressed);
    QTest::keyClick(&edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTEST(edit.text(), "text");
    QTEST(edit.cursorPosition(), "cursor");
    QTEST(int(enters.count()), "enters");
}

void tst_QVSceneLineEdit::composedTextMovesCaretByLength()
{
    QVSceneLineEdit edit;
    edit.setText(QStringLiteral("xy"));
    QTest::keyClick(&edit, Qt::Key_Left);
    // One event carries three characters. The control character is dropped and the other two are
    // upper-cased, so the caret goes from 1 to 3; a caret moved by one per event would stop at 2.
    QKeyEvent composed(QEvent::KeyRelease, Qt::Key_E, Qt::ShiftModifier, QStringLiteral("é\x01ë"));
    QCoreApplication::sendEvent(&edit, &composed);
    QCOMPARE(edit.text(), QStringLiteral("xÉËy"));
    QCOMPARE(edit.cursorPosition(), 3);
}

void tst_QVSceneLineEdit::paste_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");

    QTest::newRow("plain") << "ab" << 999 << "cd" << "abcd" << 4;
    // A limit of 5 less 3 characters leaves 2 free, so only "xy" goes in.
    QTest::newRow("cut to the free length") << "abc" << 5 << "xyz12" << "abcxy" << 5;
    QTest::newRow("nothing free") << "abc" << 3 << "xyz" << "abc" << 3;
    // The free length is 3 - 6 = -3 here and must count as none. The text already there is not cut
    // back to the limit.
    QTest::newRow("already over the limit") << "abcdef" << 3 << "xyz" << "abcdef" << 6;
    // Tab, carriage return and line feed are removed, which leaves 5 of the 8 characters.
    QTest::newRow("control characters dropped") << "" << 999 << "my\tmac\r\n" << "mymac" << 5;
    // Upper-casing is on unless switched off, but it applies to typed letters and not to pasted
    // text.
    QTest::newRow("not upper-cased") << "" << 999 << "Mac" << "Mac" << 3;
}

void tst_QVSceneLineEdit::paste()
{
    QFETCH(QString, initial);
    QFETCH(int, maxLength);
    QFETCH(QString, clipboard);
    QVSceneLineEdit edit;
    edit.setMaxLength(maxLength);
    edit.setText(initial);
    QGuiApplication::clipboard()->setText(clipboard);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QTEST(edit.text(), "text");
    QTEST(edit.cursorPosition(), "cursor");
}

void tst_QVSceneLineEdit::releaseAfterPasteTypesNothing()
{
    QVSceneLineEdit edit;
    QGuiApplication::clipboard()->setText(QStringLiteral("name"));
    // Ctrl is let go before V: V's release must not type a letter.
    QTest::keyPress(&edit, Qt::Key_V, Qt::ControlModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::NoModifier, QStringLiteral("v"));
    QCoreApplication::sendEvent(&edit, &release);
    QCOMPARE(edit.text(), QStringLiteral("name"));
    // ...and Ctrl still held sends the control character 0x16.
    QTest::keyPress(&edit, Qt::Key_V, Qt::ControlModifier);
    QKeyEvent held(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QCoreApplication::sendEvent(&edit, &held);
    QCOMPARE(edit.text(), QStringLiteral("namename"));
    // After both pastes a plain V types again, so the block on the release does not outlast its
    // own key stroke.
    QTest::keyClick(&edit, Qt::Key_V);
    QCOMPARE(edit.text(), QStringLiteral("namenameV"));
}

void tst_QVSceneLineEdit::caretByClick()
{
    QVSceneLineEdit edit;
    edit.resize(300, 40);
    edit.setAlignment(Qt::AlignLeft);
    edit.setText(QStringLiteral("ABCDEF"));
    // Click positions are worked out from the editor's own font, so the test does not depend on
    // which font is installed.
    const QFontMetrics metrics = edit.fontMetrics();

    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(1, 20));
    QCOMPARE(edit.cursorPosition(), 0);
    // One pixel past the width of "ABC" is closest to the gap after the C, hence caret 3.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(metrics.horizontalAdvance(QStringLiteral("ABC")) + 1, 20));
    QCOMPARE(edit.cursorPosition(), 3);
    // Far right of the last letter, the caret stops at the text length.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(290, 20));
    QCOMPARE(edit.cursorPosition(), 6);

    edit.setAlignment(Qt::AlignRight);
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(2, 20)); // left of the text start
    QCOMPARE(edit.cursorPosition(), 0);
}

void tst_QVSceneLineEdit::focusOutFinishes()
{
    QVSceneLineEdit edit;
    QSignalSpy finished(&edit, &QVSceneLineEdit::editingFinished);
    // Focus events are sent by hand, so the editor needs no active window. The focus-in must come
    // first, since a focus-out counts only while the editor holds the focus.
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(&edit, &in);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&edit, &out);
    QCOMPARE(finished.count(), 1);
    QCoreApplication::sendEvent(&edit, &out); // no focus left to lose
    QCOMPARE(finished.count(), 1);
}

void tst_QVSceneLineEdit::placeholderAndText()
{
    QVSceneLineEdit edit;
    edit.resize(200, 40);
    // With the background see-through, the text is what gets painted, so the painted box can be
    // read as the bounds of the text.
    edit.setAttribute(Qt::WA_TranslucentBackground);
    edit.setStyleSheet(QStringLiteral("background: transparent;border:0px"));
    edit.setAlignment(Qt::AlignRight);
    edit.setDefaultText(QStringLiteral("Name"));

    QImage image = toolkittest::renderWidget(&edit);
    QRect box = toolkittest::paintedBox(image);
    QVERIFY(!box.isEmpty());
    QVERIFY(box.right() >= 195); // placed by the placeholder's own width
    bool grey = false;
    // Scans the middle row of the box for one fully opaque pixel with red and green at 160.
    // Smoothed glyph edges are partly transparent and do not count.
    for (int x = box.left(); x <= box.right(); ++x) {
        const QColor c = toolkittest::pixel(image, x, box.center().y());
        grey |= c.alpha() == 255 && c.red() == 160 && c.green() == 160;
    }
    QVERIFY(grey);

    edit.setText(QStringLiteral("MAC"));
    image = toolkittest::renderWidget(&edit);
    box = toolkittest::paintedBox(image);
    bool black = false;
    // The whole box is searched this time; one pure black pixel proves that the real text took the
    // place of the grey one.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            black |= image.pixel(x, y) == qRgb(0, 0, 0);
    }
    QVERIFY(black);
}

void tst_QVSceneLineEdit::longNameShownWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("alignment");
    // The longest names a device record carries, 63 UTF-8 bytes.
    const QString capitals = QStringLiteral("MEETING ROOM BIG SCREEN EAST WING FLOOR 7 PROJECTOR NUMBER 12 W");
    // 21 characters of three UTF-8 bytes each make the 63; the capitals above are 63 one-byte
    // characters.
    const QString chinese = QStringLiteral("东翼七楼会议室投影大屏幕设备一号机主控终端");
    QTest::newRow("capitals, right") << capitals << int(Qt::AlignRight);
    QTest::newRow("capitals, centred") << capitals << int(Qt::AlignHCenter);
    QTest::newRow("capitals, left") << capitals << int(Qt::AlignLeft);
    QTest::newRow("Chinese, right") << chinese << int(Qt::AlignRight);
}

// The settings row's name field, as wide as at 1920 x 1080: a name longer
// than the field loses no glyph while nobody edits it.
void tst_QVSceneLineEdit::longNameShownWhole()
{
    QFETCH(QString, name);
    QFETCH(int, alignment);
    QVSceneLineEdit edit;
    QFont font = edit.font();
    // A pixel size keeps the text width independent of the screen's resolution.
    font.setPixelSize(19);
    edit.setFont(font);
    edit.resize(450, 60);
    edit.setAlignment(Qt::Alignment(alignment));
    edit.setText(name);

    textcheck::TextRecorder recorder(edit.size());
    textcheck::paintWidget(&edit, recorder);
    // The name may be drawn in several runs; joined in order they must give it back in full, so an
    // ellipsis or a skipped part shows up.
    QString shown;
    for (const textcheck::TextRun &run : recorder.runs())
        shown += run.text;
    QCOMPARE(shown, name);
    // A run may hold the right text and still be cut when drawn, so lost runs are checked
    // separately. QFAIL leaves the test at the first one.
    for (const textcheck::TextRun &run : recorder.losses())
        QFAIL(qPrintable(textcheck::describe(run)));
}

QTEST_MAIN(tst_QVSceneLineEdit)
#include "tst_qvscenelineedit.moc"
