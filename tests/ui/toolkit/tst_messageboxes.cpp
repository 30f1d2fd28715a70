/*
 * Checks three kinds of message box: an overlay with a progress bar and clickable result columns,
 * a full-screen dialog with a row of buttons, and a quit dialog built from a form. Layout and
 * painting are checked by rendering a widget to an image and reading single pixels. The modal
 * dialogs are driven through execWith(), which queues the user's steps before the event loop
 * starts and hands back the result of exec(). The data module is set up once before the tests and
 * released after the last one.
 */
#include "toolkittestsupport.h"

#include "ui/toolkit/controlmessagebox.h"
#include "ui/toolkit/qvcontrolexmessagebox.h"
#include "ui/toolkit/qvquitmessageboxdialog.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

namespace {

// Runs `steps` once the dialog's own event loop is going, then exec()s it.
int execWith(QDialog &dialog, std::function<void()> steps)
{
    // The zero timer cannot fire before exec() spins the loop, so the steps find the dialog open.
    // They have to close it themselves, or exec() does not return.
    QTimer::singleShot(0, &dialog, std::move(steps));
    return dialog.exec();
}

QStringList threeLabels()
{
    // A label's position is the number the dialog returns for it, so "Cancel" is 2.
    return { QStringLiteral("Screen"), QStringLiteral("Photos"), QStringLiteral("Cancel") };
}

} // namespace

class tst_MessageBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QVUIDataManager::Release(); }

    void progress_data();
    void progress();
    void progressBar();
    void resultHitTest_data();
    void resultHitTest();
    void hideTimeOut();

    void exBoxLayout();
    void exBoxExec_data();
    void exBoxExec();
    void exBoxEnterBeforeArrowsDoesNothing();
    void exBoxDivider();
    void exBoxWithoutButtons();

    void quitDialog();
    void quitDialogResult_data();
    void quitDialogResult();

private:
    toolkittest::AppDir m_appDir;
};

void tst_MessageBoxes::initTestCase()
{
    // This size reaches the tests below: a ControlMessageBox is expected to measure 1280 x 720,
    // whatever box size it is given.
    QVUIDataManager::GetInstance()->initUIDataModule(1280, 720);
}

void tst_MessageBoxes::progress_data()
{
    QTest::addColumn<QList<int>>("values");
    // The value progress() must return afterwards; -1 means that no value has been accepted yet.
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("visible");
    QTest::newRow("none") << QList<int>() << -1 << true;
    QTest::newRow("0") << QList<int>{ 0 } << 0 << true;
    // A value outside 0..100 is dropped, not clamped: 50 stays stored and the box stays open.
    QTest::newRow("101 ignored") << QList<int>{ 50, 101 } << 50 << true;
    QTest::newRow("-5 ignored") << QList<int>{ 50, -5 } << 50 << true;
    QTest::newRow("-5 before any value") << QList<int>{ -5 } << -1 << true;
    // 100 is still stored, but it also hides the box.
    QTest::newRow("100 hides") << QList<int>{ 96, 100 } << 100 << false;
    QTest::newRow("steps of 4") << QList<int>{ 0, 4, 8, 12 } << 12 << true;
}

void tst_MessageBoxes::progress()
{
    QFETCH(QList<int>, values);
    ControlMessageBox box(450, 250);
    // The 450 x 250 passed above is the inner box; the widget itself is the overlay around it.
    QCOMPARE(box.size(), QSize(1280, 720));
    box.show();
    for (int value : qAsConst(values))
        box.setProgress(value);
    QTEST(box.progress(), "stored");
    QTEST(box.isVisible(), "visible");
}

void tst_MessageBoxes::progressBar()
{
    ControlMessageBox box(450, 250);
    box.setTitleText(QStringLiteral("Please Waiting..."));
    // Bar: a third of the width, centred, at half the height: x 427, length 426.
    QImage image = toolkittest::renderWidget(&box);
    // No value has been set, so the place of the bar still shows the plain overlay colour.
    QCOMPARE(toolkittest::pixel(image, 437, 360), QColor(0, 0, 0, 128));
    QCOMPARE(toolkittest::pixel(image, 5, 5), QColor(0, 0, 0, 128));

    box.setProgress(50);
    image = toolkittest::renderWidget(&box);
    QCOMPARE(toolkittest::pixel(image, 437, 360), QColor(41, 171, 226));
    // Half of 426 is 213, so offsets 0 to 212 are filled and offset 213 is the first white one.
    QCOMPARE(toolkittest::pixel(image, 427 + 212, 361), QColor(41, 171, 226));
    QCOMPARE(toolkittest::pixel(image, 427 + 213, 360), QColor(255, 255, 255));
    QCOMPARE(toolkittest::pixel(image, 427 + 425, 360), QColor(255, 255, 255));
    // Offset 425 is the bar's last pixel; one further right the overlay shows again.
    QCOMPARE(toolkittest::pixel(image, 427 + 426, 360), QColor(0, 0, 0, 128));
    // Rows 360 and 361 belong to the bar, row 362 no longer does.
    QCOMPARE(toolkittest::pixel(image, 437, 362), QColor(0, 0, 0, 128));

    box.m_transparent = true;
    image = toolkittest::renderWidget(&box);
    // The overlay keeps an alpha of 1 in this mode; it does not drop to 0.
    QCOMPARE(toolkittest::pixel(image, 5, 5).alpha(), 1);
}

void tst_MessageBoxes::resultHitTest_data()
{
    // 1280 x 720 overlay, 450 x 250 box: left 415, top 235, bottom fifth y 435..485, columns of 225.
    QTest::addColumn<int>("labels");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("index"); // -1: nothing
    QTest::newRow("1 px into the first column") << 2 << QPoint(416, 450) << 0;
    // 415 + 225 = 640 is the first pixel of the second column, so a boundary belongs to the column
    // on its right.
    QTest::newRow("column boundary goes right") << 2 << QPoint(640, 450) << 1;
    QTest::newRow("last pixel of the last column") << 2 << QPoint(864, 450) << 1;
    // The left edge itself does not count: x has to be greater than 415.
    QTest::newRow("on the left edge") << 2 << QPoint(415, 450) << -1;
    // 415 + 450 = 865 is already outside, so the accepted x values run from 416 to 864.
    QTest::newRow("past the last column") << 2 << QPoint(865, 450) << -1;
    // A fifth of 250 is 50, and 485 - 50 = 435 is the first row that counts.
    QTest::newRow("top of the bottom fifth") << 2 << QPoint(500, 435) << 0;
    QTest::newRow("above the bottom fifth") << 2 << QPoint(500, 434) << -1;
    // Unlike the right edge, the bottom edge at 235 + 250 = 485 is included.
    QTest::newRow("bottom edge of the box") << 2 << QPoint(500, 485) << 0;
    QTest::newRow("below the box") << 2 << QPoint(500, 486) << -1;
    // Without labels there is no column to hit, even inside the bottom fifth.
    QTest::newRow("no labels") << 0 << QPoint(500, 450) << -1;
    // Three labels make columns of 150, so an offset of 300 is where index 2 starts.
    QTest::newRow("three labels") << 3 << QPoint(415 + 300, 450) << 2;
}

void tst_MessageBoxes::resultHitTest()
{
    QFETCH(int, labels);
    QFETCH(QPoint, at);
    QFETCH(int, index);
    ControlMessageBox box(450, 250);
    QStringList list;
    for (int i = 0; i < labels; ++i)
        list << QString::number(i);
    // The label texts do not matter here; their number sets the column width.
    box.setResultList(list);
    box.show();
    QSignalSpy clicked(&box, &ControlMessageBox::Clicked);
    // The release alone makes the choice; no press is sent before it.
    QTest::mouseRelease(&box, Qt::LeftButton, {}, at);
    QCOMPARE(clicked.count(), index < 0 ? 0 : 1);
    if (index >= 0)
        QCOMPARE(clicked.at(0).at(0).toInt(), index);
    // A hit closes the box as well as reporting the index; a miss leaves it open.
    QCOMPARE(box.isVisible(), index < 0);
}

void tst_MessageBoxes::hideTimeOut()
{
    ControlMessageBox box(450, 250);
    box.show();
    QSignalSpy hidden(&box, &ControlMessageBox::hideWindow);
    // Called directly, so the test does not have to wait for a timeout.
    box.hideTimeOut();
    QCOMPARE(hidden.count(), 1);
    QVERIFY(!box.isVisible());
}

void tst_MessageBoxes::exBoxLayout()
{
    // The offscreen screen is 800 x 600: a 450 x 250 box sits at (175, 175).
    QVControlEXMessageBox dialog(450, 250);
    // The dialog fills the screen and draws the box inside itself, so clicks beside the box still
    // reach it.
    QCOMPARE(dialog.size(), QSize(800, 600));
    QCOMPARE(dialog.boxRect(), QRect(175, 175, 450, 250));
    dialog.setBtn({ QStringLiteral("Yes"), QStringLiteral("No") });
    QCOMPARE(dialog.buttons().size(), 2);
    // Two buttons share the width, 225 each. A sixth of 250 is 41.67, cut to 41 for the height,
    // and five sixths give 208 for the top.
    QCOMPARE(dialog.buttons().at(1)->pos(), QPoint(175 + 225, 175 + 208));
    QCOMPARE(dialog.buttons().at(1)->size(), QSize(225, 41));
    QCOMPARE(dialog.buttons().at(1)->signalID(), 1);

    // The existing buttons must follow the new size without another setBtn(). The box moves to
    // (800 - 300) / 2 = 250 and (600 - 120) / 2 = 240, and the buttons start 100 below its top and
    // are 20 high.
    dialog.reSizeWindow(300, 120);
    QCOMPARE(dialog.buttons().at(1)->pos(), QPoint(250 + 150, 240 + 100));
    QCOMPARE(dialog.buttons().at(1)->size(), QSize(150, 20));
}

void tst_MessageBoxes::exBoxExec_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("result");
    // The number of btnClicked signals, which tells a chosen button from a dialog that was merely
    // closed.
    QTest::addColumn<int>("signals");
    QTest::newRow("click outside") << "outside" << -1 << 0;
    // No button has the focus at first, so the first Right goes to 0 and the second to 1.
    QTest::newRow("right right return") << "R R Ret" << 1 << 1;
    // Left with no focus wraps to the end, index 2 of three.
    QTest::newRow("left from nothing is the last") << "L Ret" << 2 << 1;
    // The focus goes 0, 1, 2 and back to 0.
    QTest::newRow("right wraps to the first") << "R R R R Enter" << 0 << 1;
    // Down moves like Right and Up like Left: 0, 1, then 0 again.
    QTest::newRow("up and down") << "D D U Ret" << 0 << 1;
    // Escape returns 0, just as the first button does; only the missing signal tells the two
    // apart.
    QTest::newRow("escape") << "Esc" << 0 << 0;
    QTest::newRow("button click") << "click1" << 1 << 1;
    // The inside click leaves the dialog open, so Escape is needed to end exec().
    QTest::newRow("click inside the box") << "inside Esc" << 0 << 0;
}

void tst_MessageBoxes::exBoxExec()
{
    QFETCH(QString, steps);
    QVControlEXMessageBox dialog(450, 250);
    dialog.setTitleText(QStringLiteral("Title"));
    dialog.setConText(QStringLiteral("Content"));
    dialog.setBtn(threeLabels());
    QSignalSpy chosen(&dialog, &QVControlEXMessageBox::btnClicked);

    // Capturing by reference works because execWith() blocks until the dialog is closed, while the
    // locals are still alive.
    const int result = execWith(dialog, [&] {
        const QStringList list = steps.split(QLatin1Char(' '));
        for (const QString &step : list) {
            // The box covers x 175 to 624, so x 20 is beside it and (400, 300) is in its content
            // area.
            if (step == QLatin1String("outside"))
                QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(20, 300));
            else if (step == QLatin1String("inside"))
                QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(400, 300));
            else if (step == QLatin1String("click1"))
                QTest::mouseRelease(dialog.buttons().at(1), Qt::LeftButton);
            else if (step == QLatin1String("R"))
                QTest::keyClick(&dialog, Qt::Key_Right);
            else if (step == QLatin1String("L"))
                QTest::keyClick(&dialog, Qt::Key_Left);
            else if (step == QLatin1String("U"))
                QTest::keyClick(&dialog, Qt::Key_Up);
            else if (step == QLatin1String("D"))
                QTest::keyClick(&dialog, Qt::Key_Down);
            else if (step == QLatin1String("Ret"))
                QTest::keyClick(&dialog, Qt::Key_Return);
            else if (step == QLatin1String("Enter"))
                QTest::keyClick(&dialog, Qt::Key_Enter);
            else if (step == QLatin1String("Esc"))
                QTest::keyClick(&dialog, Qt::Key_Escape);
        }
    });
    QTEST(result, "result");
    QTEST(int(chosen.count()), "signals");
}

void tst_MessageBoxes::exBoxEnterBeforeArrowsDoesNothing()
{
    QVControlEXMessageBox dialog(450, 250);
    dialog.setBtn(threeLabels());
    bool stillOpen = false;
    const int result = execWith(dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Return);
        // Read between the keys, because the second Return closes the dialog and the state would
        // be gone after exec().
        stillOpen = dialog.isVisible() && dialog.focusIndex() == -1;
        QTest::keyClick(&dialog, Qt::Key_Left);
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    QVERIFY(stillOpen);
    // Left from no focus lands on the last of three, index 2; a first Return that chose something
    // would have given another result.
    QCOMPARE(result, 2);
}

void tst_MessageBoxes::exBoxDivider()
{
    QVControlEXMessageBox dialog(450, 250);
    dialog.setBtn(threeLabels());
    const QImage image = toolkittest::renderWidget(&dialog);
    // 383, the top of the button row for a box 250 high.
    const int buttonTop = 175 + 208;
    const QColor divider(200, 200, 200);
    // The line stands at 175 + 225 = 400, which with three buttons is the middle of button 1 and
    // not a gap between two.
    QCOMPARE(toolkittest::pixel(image, 400, buttonTop + 3), divider);   // the screen's centre
    // Each button is 450 / 3 = 150 wide, so the gaps are at 325 and 475.
    QVERIFY(toolkittest::pixel(image, 325, buttonTop + 3) != divider);  // none between buttons 0 and 1
    QVERIFY(toolkittest::pixel(image, 475, buttonTop + 3) != divider);  // nor 1 and 2
    QCOMPARE(toolkittest::pixel(image, 300, 175 + 41), divider);        // under the title band
    // Row 250 lies between the title line at 216 and the button row at 383.
    QCOMPARE(toolkittest::pixel(image, 300, 250), QColor(255, 255, 255)); // content band
    QCOMPARE(toolkittest::pixel(image, 300, 180), QColor(240, 240, 240)); // title band
}

void tst_MessageBoxes::exBoxWithoutButtons()
{
    QVControlEXMessageBox dialog(450, 250);
    // With an empty list there is no column width to work out and no index to move to, so each
    // call below must return without touching a button.
    dialog.setBtn({});
    dialog.reSizeWindow(200, 100);
    dialog.doKeyLeft();
    dialog.doKeyRight();
    dialog.doKeyEnter();
    QVERIFY(dialog.buttons().isEmpty());
    // The keys must leave the dialog open and do nothing; the click at (1, 1), outside the box, is
    // what ends it with -1.
    const int result = execWith(dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Right);
        QTest::keyClick(&dialog, Qt::Key_Return);
        QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(1, 1));
    });
    QCOMPARE(result, -1);
}

void tst_MessageBoxes::quitDialog()
{
    QWidget window;
    window.resize(1280, 720);
    QVQuitMessageBoxDialog dialog(&window);
    Ui_QVQuitMessageBoxDialog *ui = dialog.form();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isWindow()); // frameless with a parent: a child of the main window
    QCOMPARE(dialog.objectName(), QStringLiteral("QVQuitMessageBoxDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(ui->label_title->text(), QStringLiteral("TextLabel"));
    QCOMPARE(ui->pushButton_ok->text(), QStringLiteral("Ok"));
    QCOMPARE(ui->pushButton_cancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(ui->bgWidget->size(), QSize(600, 256));
    // The cast gives null for a missing effect or one of another type, hence the check before it
    // is used.
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(ui->bgWidget->graphicsEffect());
    QVERIFY(shadow);
    QCOMPARE(shadow->blurRadius(), 20.0);

    dialog.setTitle(QStringLiteral("Quit"));
    dialog.setText(QStringLiteral("Really?"));
    QCOMPARE(ui->label_contents->text(), QStringLiteral("Really?"));
    // Replaces the form's first texts: the button that said "Ok" now says "Yes".
    dialog.retranslateUi();
    QCOMPARE(ui->pushButton_ok->text(), QStringLiteral("Yes"));

    window.show();
    dialog.show();
    QCOMPARE(dialog.size(), QSize(1024, 720));
    // Relative to the parent, since the dialog is a child widget and not a window of its own.
    QCOMPARE(dialog.pos(), QPoint(0, 0));
    const QImage image = toolkittest::renderWidget(&dialog);
    QCOMPARE(toolkittest::pixel(image, 3, 3), QColor(0, 0, 0, 128));
    // A 600 x 256 panel centred on (512, 360) spans rows 232 to 487, so row 260 is inside it, near
    // the top.
    QCOMPARE(toolkittest::pixel(image, 512, 360 - 100), QColor(255, 255, 255)); // the panel
    QCOMPARE(dialog.size(), QSize(1024, 720)); // painting does not resize
}

void tst_MessageBoxes::quitDialogResult_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("result");
    // The two results are QDialog's Accepted (1) and Rejected (0).
    QTest::newRow("ok") << true << 1;
    QTest::newRow("cancel") << false << 0;
}

void tst_MessageBoxes::quitDialogResult()
{
    QFETCH(bool, ok);
    QVQuitMessageBoxDialog dialog;
    Ui_QVQuitMessageBoxDialog *ui = dialog.form();
    const int result = execWith(dialog, [&] {
        // Either button has to close the dialog, or exec() would go on waiting.
        QTest::mouseClick(ok ? ui->pushButton_ok : ui->pushButton_cancel, Qt::LeftButton);
    });
    QTEST(result, "result");
}

QTEST_MAIN(tst_MessageBoxes)
#include "tst_messageboxes.moc"
