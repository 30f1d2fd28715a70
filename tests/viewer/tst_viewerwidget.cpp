// The viewer widget with a stand-in session: status texts, scaled and
// letter-boxed drawing by pixel probes, pointer, wheel and key forwarding,
// and the close sequences the coordinator relies on.

#include "viewer/viewerwidget.h"

#include <QPainter>
#include <QPointer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPaintEvent>
#include <QBackingStore>
#include <QScopeGuard>
#include <QtTest>

namespace {

// One record for three kinds of call, so that a single list keeps their order. A key fills a, b, c
// with key, down and shift, a pointer event with x, y and button mask, and a cursor switch uses
// only a.
struct Sent {
    char kind; // 'k' key, 'p' pointer, 'c' remote cursor
    int a, b, c;
    bool operator==(const Sent &o) const { return kind == o.kind && a == o.a && b == o.b && c == o.c; }
};

// Comparing texts instead of lists makes a failed QCOMPARE print both sequences, such as
// "p(959,539,1) c(1,0,0)".
QString describe(const QList<Sent> &list)
{
    QStringList out;
    for (const Sent &s : list)
        out << QString("%1(%2,%3,%4)").arg(s.kind).arg(s.a).arg(s.b).arg(s.c);
    return out.join(' ');
}

// run() and stop() only count. Neither changes the status or emits viewerEnd, so each test decides
// when the session connects, fails or ends.
class FakeAdapter : public ViewerAdapter
{
public:
    void run() override { ++runs; }
    void stop() override { ++stops; }
    ViewerStatus getStatus() const override { return status; }
    void sendServerKeyEvent(uint key, uchar down, bool shift) override { sent << Sent{'k', int(key), down, shift}; }
    void sendServerPointerEvent(int x, int y, uchar mask) override { sent << Sent{'p', x, y, mask}; }
    void useRemoteCursorRplLocal(bool on) override { sent << Sent{'c', on, 0, 0}; }
    QImage getViewerContent() override { return image; }

    // Plays the worker's part.
    void showFrame(const QImage &frame)
    {
        // Picture and status are in place before the signals go out, because a directly connected
        // slot may read them at once.
        image = frame;
        status = ViewerConnected;
        emit changedScreenRect(frame.rect());
        emit updatedRect(frame.rect());
    }
    void end() { emit viewerEnd(); }

    ViewerStatus status = ViewerConnecting;
    QImage image;
    QList<Sent> sent;
    int runs = 0;
    int stops = 0;
};

class TestableViewerWidget : public ViewerWidget
{
public:
    // The cast holds because newViewerAdapter() below makes nothing but FakeAdapters. Without a
    // session the result is null.
    FakeAdapter *fake() const { return static_cast<FakeAdapter *>(viewerAdapter()); }

protected:
    ViewerAdapter *newViewerAdapter() override { return new FakeAdapter; }
};

// The paint regions a widget receives.
struct PaintRecorder : QObject
{
    // The union of all regions since the filter was installed, in the coordinates of the watched
    // widget. One recorder should therefore watch one widget only.
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        // Returning false passes the event on; true would swallow the paint and leave the widget
        // undrawn.
        return false;
    }
};

// The right and bottom parts take the remainder, so odd sizes leave no unpainted strip. At 1920 x
// 1080 the colours meet at x = 960 and y = 540.
QImage quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::white);
    return image;
}

// What the status text should look like, drawn the same way on the same ground.
QImage expectedText(const QWidget &w, const QString &text)
{
    QImage image(w.size(), QImage::Format_RGB32);
    // Fonts are sized for the widget's resolution, not the image's default.
    image.setDotsPerMeterX(qRound(w.logicalDpiX() / 0.0254));
    // Dots per inch become dots per metre: 96 / 0.0254 rounds to 3780. With another resolution the
    // same font would come out at a different size and no glyph would match.
    image.setDotsPerMeterY(qRound(w.logicalDpiY() / 0.0254));
    image.fill(w.palette().window().color());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(w.font());
    p.setPen(Qt::red);
    // The rectangle starts 50 pixels above the bottom edge and is 100 high, so its lower half lies
    // outside the widget. textArea() cuts out just the visible half.
    p.drawText(QRectF(50, w.height() - 50, 200, 100), text, QTextOption());
    return image;
}

QImage textArea(const QImage &image, int height)
{
    return image.copy(50, height - 50, 200, 50);
}

// The text areas of two pictures match, give or take a few glyph-edge
// pixels of the antialiasing.
bool sameText(const QImage &a, const QImage &b)
{
    // 768 is the height init() gives the widget. A test that compares texts must not resize it, or
    // the wrong strip is compared.
    const QImage x = textArea(a, 768), y = textArea(b, 768);
    int differing = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            // The three channel differences are summed, so a pixel counts from 97 levels in total.
            // Eight such pixels are allowed among the 200 x 50 compared.
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 96)
                ++differing;
        }
    if (differing > 8)
        qWarning("%d pixels differ", differing);
    return differing <= 8;
}

} // namespace

class TestViewerWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statusTexts_data();
    void statusTexts();
    void retryCountdown();
    void frameDrawing_data();
    void frameDrawing();
    void pointerMapping_data();
    void pointerMapping();
    void wheelMasks_data();
    void wheelMasks();
    void keys();
    void operateOffSendsNothing();
    void frameRateTitle();
    void closeWhileConnecting_data();
    void closeWhileConnecting();
    void secondCloseOnlyReportsClose();
    void staleSessionEndIsIgnored();
    void connectTimeout_data();
    void connectTimeout();
    void hideShareEndsThroughSession();
    void closingNeverQuitsTheProgram();
    void smallChangeRepaintsSmallArea_data();
    void smallChangeRepaintsSmallArea();
    void partialUpdateLeavesNoStalePixels_data();
    void partialUpdateLeavesNoStalePixels();
    void heldInputReleasedWhenWindowDeactivates_data();
    void heldInputReleasedWhenWindowDeactivates();

private:
    // Made anew by init() for each data row, so no status, size or session carries over from one
    // row to the next.
    TestableViewerWidget *widget = nullptr;
};

void TestViewerWidget::init()
{
    widget = new TestableViewerWidget;
    // The probes and the expected pointer positions below are worked out for exactly this size.
    widget->resize(1024, 768);
}

void TestViewerWidget::cleanup()
{
    delete widget;
    widget = nullptr;
    // Objects released with deleteLater() would otherwise wait for an event loop. Flushing them
    // here keeps one test's leftovers from being destroyed in the middle of the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestViewerWidget::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("connecting") << int(ViewerConnecting) << "Connecting...";
    QTest::newRow("failed") << int(ViewerConnFailed) << "Conn Failed!";
    QTest::newRow("closed") << int(ViewerConnClosed) << "Conn Closed!";
    // Waiting to reconnect without a countdown must look just like the first connection attempt.
    QTest::newRow("reconnect wait without countdown") << int(ViewerReConnWait) << "Connecting...";
}

void TestViewerWidget::statusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    widget->showShare(0);
    // The status can be set only after showShare(), which creates the adapter, and must be set
    // before grab(), which paints from it.
    widget->fake()->status = ViewerStatus(status);
    widget->fake()->image = quadrants(64, 48); // never drawn under a text
    const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY2(sameText(shot, expectedText(*widget, text)), qPrintable(text));
    // Two blank areas would match as well. Looking for strongly red pixels proves that some text
    // was drawn at all.
    const bool anyRed = [&] {
        const QImage area = textArea(shot, 768);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                if (qRed(area.pixel(x, y)) > 200 && qGreen(area.pixel(x, y)) < 80)
                    return true;
        return false;
    }();
    QVERIFY(anyRed);
    // The failure's outline: a 5-pixel red frame at (10, 10) of 450 x 900.
    const bool outline = status == ViewerConnFailed;
    // The probes hit the left side (x = 10), the right side (x = 10 + 450) and the top (y = 10).
    // The bottom side lies below the 768 rows of the widget, and the last probe shows that the
    // inside is not filled.
    QCOMPARE(shot.pixel(10, 300) == qRgb(255, 0, 0), outline);
    QCOMPARE(shot.pixel(460, 300) == qRgb(255, 0, 0), outline);
    QCOMPARE(shot.pixel(200, 10) == qRgb(255, 0, 0), outline);
    QVERIFY(shot.pixel(200, 300) != qRgb(255, 0, 0));
}

// The second argument of retryConn is the number of seconds to count down. Calling the timer's
// slot by hand after each picture replaces waiting for real seconds.
void TestViewerWidget::retryCountdown()
{
    widget->showShare(0);
    widget->fake()->status = ViewerReConnWait;
    emit widget->fake()->retryConn(1, 3);
    for (const char *text : {"ReConn after 3 second...", "ReConn after 2 second...", "ReConn after 1 second...",
                             "Connecting..."}) {
        const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(sameText(shot, expectedText(*widget, text)), text);
        // The call after "1 second" takes the text back to "Connecting...". One more follows that
        // last text, so the slot also runs with the countdown already finished.
        widget->retryTimerSlot();
    }
}

// A 1920 x 1080 frame fills the 1024 x 768 widget when stretched, and its colours meet at (512,
// 384). Letter-boxed it is 1024 * 1080 / 1920 = 576 rows high, which leaves (768 - 576) / 2 = 96
// black rows above and below, with the picture in rows 96 to 671.
void TestViewerWidget::frameDrawing_data()
{
    QTest::addColumn<bool>("keepAspect");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("stretched: top left") << false << QPoint(256, 192) << QColor(Qt::red);
    QTest::newRow("stretched: top right") << false << QPoint(768, 192) << QColor(Qt::green);
    QTest::newRow("stretched: bottom left") << false << QPoint(256, 576) << QColor(Qt::blue);
    QTest::newRow("stretched: bottom right") << false << QPoint(768, 576) << QColor(Qt::white);
    QTest::newRow("stretched: top edge") << false << QPoint(100, 1) << QColor(Qt::red);
    QTest::newRow("stretched: bottom edge") << false << QPoint(1000, 766) << QColor(Qt::white);
    QTest::newRow("letter-boxed: band above") << true << QPoint(512, 40) << QColor(Qt::black);
    QTest::newRow("letter-boxed: last band row above") << true << QPoint(100, 94) << QColor(Qt::black);
    QTest::newRow("letter-boxed: first picture row") << true << QPoint(100, 97) << QColor(Qt::red);
    QTest::newRow("letter-boxed: top left") << true << QPoint(256, 240) << QColor(Qt::red);
    QTest::newRow("letter-boxed: top right") << true << QPoint(768, 240) << QColor(Qt::green);
    QTest::newRow("letter-boxed: bottom left") << true << QPoint(256, 528) << QColor(Qt::blue);
    QTest::newRow("letter-boxed: bottom right") << true << QPoint(768, 528) << QColor(Qt::white);
    QTest::newRow("letter-boxed: last picture row") << true << QPoint(1000, 670) << QColor(Qt::white);
    QTest::newRow("letter-boxed: band below") << true << QPoint(512, 730) << QColor(Qt::black);
}

void TestViewerWidget::frameDrawing()
{
    QFETCH(bool, keepAspect);
    QFETCH(QPoint, probe);
    QFETCH(QColor, colour);
    widget->setKeepAspectRatio(keepAspect);
    widget->showShare(0);
    widget->fake()->showFrame(quadrants(1920, 1080));
    // The larger frame must not resize the widget; it is scaled to fit instead.
    QCOMPARE(widget->size(), QSize(1024, 768));
    if (keepAspect)
        QCOMPARE(widget->frameTargetRect(QSize(1920, 1080)), QRect(0, 96, 1024, 576));
    const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(QColor(shot.pixel(probe)), colour);
}

void TestViewerWidget::pointerMapping_data()
{
    QTest::addColumn<bool>("keepAspect");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QString>("expected");
    // Truncated division by single-precision factors: (959, 539), not (960, 540).
    QTest::newRow("stretched") << false << QPoint(512, 384) << QPoint(600, 400)
                               << "p(959,539,1) c(1,0,0) p(1124,562,1) p(1124,562,0)";
    // Positions outside the widget are clamped to the frame: negative ones to 0, those past the
    // far corner to (1919, 1079). The release is still sent, so the remote button does not stay
    // down.
    QTest::newRow("stretched, drag past the top-left edge") << false << QPoint(5, 5) << QPoint(-40, -30)
                                                            << "p(9,7,1) c(1,0,0) p(0,0,1) p(0,0,0)";
    QTest::newRow("stretched, drag past the bottom-right edge") << false << QPoint(1000, 700) << QPoint(1500, 1200)
                                                                << "p(1874,984,1) c(1,0,0) p(1919,1079,1) p(1919,1079,0)";
    // The band is subtracted before scaling: y = 384 becomes (384 - 96) * 1.875 = 540, and y = 96
    // is row 0 of the frame.
    QTest::newRow("letter-boxed") << true << QPoint(512, 384) << QPoint(512, 96)
                                  << "p(960,540,1) c(1,0,0) p(960,0,1) p(960,0,0)";
    QTest::newRow("letter-boxed, press in a band") << true << QPoint(512, 50) << QPoint(512, 60)
                                                   << "c(1,0,0)";
    // A press in a band is not reported, so the button must not appear as held when the pointer
    // reaches the picture: the mask there is 0.
    QTest::newRow("letter-boxed, drag from a band into the picture") << true << QPoint(512, 50) << QPoint(512, 384)
                                                                    << "c(1,0,0) p(960,540,0)";
}

void TestViewerWidget::pointerMapping()
{
    QFETCH(bool, keepAspect);
    QFETCH(QPoint, press);
    QFETCH(QPoint, drag);
    QFETCH(QString, expected);
    widget->operate = true;
    widget->setKeepAspectRatio(keepAspect);
    widget->showShare(0);
    FakeAdapter *fake = widget->fake();
    fake->showFrame(quadrants(1920, 1080));
    fake->sent.clear();
    QTest::mouseMove(widget, press);
    // Whatever the simulated move to the press position sent is dropped, so the list starts with
    // the events sent by hand below.
    fake->sent.clear();
    // As in real Qt events, `buttons` is the state after the event: it includes the left button on
    // the press and no longer on the release. sendEvent() delivers at once, so the list is
    // complete when the call returns.
    const auto send = [this](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &e);
    };
    send(QEvent::MouseMove, press, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, drag, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, drag, Qt::LeftButton, Qt::NoButton);
    // The first move (no button) is sent too; drop it to keep rows short.
    QList<Sent> sent = fake->sent;
    // At most one leading cursor entry goes, then at most one leading pointer entry with no
    // button. Later entries stay, so a c(1,0,0) in the expected text belongs to the press or what
    // follows it.
    if (!sent.isEmpty() && sent.at(0).kind == 'c')
        sent.removeFirst();
    if (!sent.isEmpty() && sent.at(0).kind == 'p' && sent.at(0).c == 0)
        sent.removeFirst();
    QCOMPARE(describe(sent), expected);
}

// The wheel travels as buttons in the pointer mask, 8 for up and 16 for down, and each notch is a
// press followed by a release. There is no mask for sideways turning, so that row expects nothing.
void TestViewerWidget::wheelMasks_data()
{
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<QString>("expected");
    QTest::newRow("away from the user") << QPoint(0, 120) << "p(959,539,8) p(959,539,0)";
    QTest::newRow("towards the user") << QPoint(0, -120) << "p(959,539,16) p(959,539,0)";
    QTest::newRow("horizontal only") << QPoint(120, 0) << "";
}

void TestViewerWidget::wheelMasks()
{
    QFETCH(QPoint, angle);
    QFETCH(QString, expected);
    widget->operate = true;
    widget->showShare(0);
    widget->fake()->showFrame(quadrants(1920, 1080));
    widget->fake()->sent.clear();
    // The fractions must be cut off before scaling. 512.7 * 1.875 would give 961, but the expected
    // 959 is what x = 512 maps to.
    QWheelEvent e(QPointF(512.7, 384.9), widget->mapToGlobal(QPoint(512, 384)), QPoint(), angle, Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &e);
    // Holds for the horizontal row too: the event is consumed although nothing is sent.
    QVERIFY(e.isAccepted());
    QCOMPARE(describe(widget->fake()->sent), expected);
}

void TestViewerWidget::keys()
{
    widget->operate = true;
    widget->showShare(0);
    widget->fake()->showFrame(quadrants(64, 48));
    widget->fake()->sent.clear();
    // For a modifier, QTest first presses the modifier key itself, which is why Shift comes before
    // the 65 of A. The release below names no modifier, so only A is released.
    QTest::keyPress(widget, Qt::Key_A, Qt::ShiftModifier);
    QTest::keyRelease(widget, Qt::Key_A, Qt::NoModifier);
    // Control is not shift: Ctrl+C stays a lower-case c on the sender.
    QTest::keyPress(widget, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(describe(widget->fake()->sent),
             QString("k(%1,1,1) k(65,1,1) k(65,0,0) k(%2,1,0) k(67,1,0)").arg(Qt::Key_Shift).arg(Qt::Key_Control));
}

// `operate` is left at its default here, unlike in the input tests. The events must come back
// unaccepted as well as unsent, so that they are not consumed by a widget that only watches.
void TestViewerWidget::operateOffSendsNothing()
{
    widget->showShare(0);
    widget->fake()->showFrame(quadrants(1920, 1080));
    widget->fake()->sent.clear();
    // Qt creates these events as accepted, so a false isAccepted() afterwards shows that they
    // really were refused.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(widget, &key);
    QVERIFY(!key.isAccepted());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QVERIFY(!press.isAccepted());
    QTest::mouseMove(widget, QPoint(30, 30));
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    QVERIFY(!wheel.isAccepted());
    QTest::keyRelease(widget, Qt::Key_A);
    QCOMPARE(describe(widget->fake()->sent), QString());
}

void TestViewerWidget::frameRateTitle()
{
    widget->showShare(0);
    widget->fpsTickSlot(25);
    QCOMPARE(widget->windowTitle(), QString("FPS: 25"));
    widget->fpsTickSlot(29.5);
    QCOMPARE(widget->windowTitle(), QString("FPS: 29.5"));
    // Painted frames are what is counted.
    widget->fake()->showFrame(quadrants(64, 48));
    // repaint() does nothing on a window that is not visible, so the count below needs the window
    // on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    SimplePerformance *performance = widget->findChild<SimplePerformance *>();
    QVERIFY(performance);
    // Ends the running count, so paints caused by showing the window are not added to the three
    // that follow.
    performance->onTimeOut();
    // repaint() paints at once. Three update() calls could be merged into a single paint and
    // counted as one.
    for (int i = 0; i < 3; ++i)
        widget->repaint();
    performance->onTimeOut();
    QCOMPARE(widget->windowTitle(), QString("FPS: 3"));
}

// conningClosing announces only a close that interrupts a connection attempt, and it must come
// before closedSignal.
void TestViewerWidget::closeWhileConnecting_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("connecting") << int(ViewerConnecting) << QStringList{"conningClosing", "closedSignal"};
    QTest::newRow("connected") << int(ViewerConnected) << QStringList{"closedSignal"};
    QTest::newRow("failed") << int(ViewerConnFailed) << QStringList{"closedSignal"};
}

void TestViewerWidget::closeWhileConnecting()
{
    QFETCH(int, status);
    QFETCH(QStringList, expected);
    // One shared list keeps the order between the two signals, which two separate spies would
    // lose.
    QStringList order;
    connect(widget, &ViewerWidget::conningClosing, [&order] { order << "conningClosing"; });
    connect(widget, &ViewerWidget::closedSignal, [&order] { order << "closedSignal"; });
    widget->showShare(0);
    QPointer<FakeAdapter> fake = widget->fake();
    fake->status = ViewerStatus(status);
    widget->close();
    QCOMPARE(order, expected);
    QVERIFY(!widget->viewerAdapter());
    QVERIFY(!widget->isVisible());
    // The adapter must survive close() itself, since it is still read here. Its deletion follows
    // once events are processed.
    QCOMPARE(fake->stops, 1);
    QTRY_VERIFY(fake.isNull()); // no worker ran: released at once
}

void TestViewerWidget::secondCloseOnlyReportsClose()
{
    QSignalSpy connClosing(widget, &ViewerWidget::conningClosing);
    QSignalSpy closed(widget, &ViewerWidget::closedSignal);
    widget->showShare(0);
    widget->close();
    widget->close(); // hidden, no session: must not touch a missing adapter
    // The attempt is interrupted once, but each close() reports closedSignal, even with no session
    // left to end.
    QCOMPARE(connClosing.count(), 1);
    QCOMPARE(closed.count(), 2);
    QVERIFY(widget->hideShare());
}

void TestViewerWidget::staleSessionEndIsIgnored()
{
    QSignalSpy closed(widget, &ViewerWidget::closedSignal);
    widget->showShare(0);
    QPointer<FakeAdapter> old = widget->fake();
    old->status = ViewerConnected;
    widget->close();
    QCOMPARE(closed.count(), 1);
    // No events run between the close and this call, so the old adapter can still exist beside the
    // new one. That overlap is what the test needs.
    widget->showShare(0); // a new projection at once
    FakeAdapter *current = widget->fake();
    QVERIFY(current != old.data());
    if (old) {
        old->end(); // the old session's late end
        // If the old session's signals were still heard, this 10 x 10 rectangle could resize the
        // widget and the end above could close the new session. The checks below rule out both.
        emit old->changedScreenRect(QRect(0, 0, 10, 10));
    }
    QCoreApplication::processEvents();
    QVERIFY(widget->isVisible());
    QCOMPARE(widget->viewerAdapter(), current);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(widget->size(), QSize(1024, 768));
    // The current session's end does close it.
    current->status = ViewerConnClosed;
    current->end();
    QVERIFY(!widget->isVisible());
    QCOMPARE(closed.count(), 2);
    QVERIFY(!widget->viewerAdapter());
}

void TestViewerWidget::connectTimeout_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("closes");
    QTest::newRow("still connecting") << int(ViewerConnecting) << true;
    QTest::newRow("connected in time") << int(ViewerConnected) << false;
}

void TestViewerWidget::connectTimeout()
{
    QFETCH(int, status);
    QFETCH(bool, closes);
    QSignalSpy connClosing(widget, &ViewerWidget::conningClosing);
    QSignalSpy closed(widget, &ViewerWidget::closedSignal);
    // In milliseconds, and set before showShare(). The status is then set before any events run,
    // so the timeout cannot fire on the wrong one.
    widget->setConnectTimeout(50);
    widget->showShare(0);
    widget->fake()->status = ViewerStatus(status);
    QVERIFY(!widget->isInited());
    // isInited() turns true when the time is up, whether or not the session connected. Waiting for
    // it makes sure the decision to close has been made before the counts are read.
    QTRY_VERIFY(widget->isInited());
    QCOMPARE(closed.count(), closes ? 1 : 0);
    QCOMPARE(connClosing.count(), closes ? 1 : 0);
    QCOMPARE(widget->isVisible(), !closes);
}

// hideShare() returns true when there is nothing to wait for. With a session running it asks that
// session to stop and returns false; the widget stays up until viewerEnd arrives, while close()
// hides it at once.
void TestViewerWidget::hideShareEndsThroughSession()
{
    QVERIFY(widget->hideShare()); // nothing runs yet
    QSignalSpy closed(widget, &ViewerWidget::closedSignal);
    widget->showShare(0);
    FakeAdapter *fake = widget->fake();
    fake->status = ViewerConnected;
    QCOMPARE(fake->runs, 1);
    QVERIFY(!widget->hideShare());
    QCOMPARE(fake->stops, 1);
    QVERIFY(widget->isVisible()); // it closes when the session has ended
    fake->status = ViewerConnClosed;
    fake->end();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!widget->isVisible());
}

void TestViewerWidget::closingNeverQuitsTheProgram()
{
    QVERIFY(!widget->testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(widget->windowFlags() & Qt::FramelessWindowHint);
    QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
    widget->showShare(0);
    widget->close();
    // Gives a quit request waiting in the event queue the time to show itself before the count is
    // checked.
    QTest::qWait(20);
    QCOMPARE(quit.count(), 0);
}

void TestViewerWidget::smallChangeRepaintsSmallArea_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::newRow("own window") << false;
    QTest::newRow("in a scene, resized there") << true;
}

void TestViewerWidget::smallChangeRepaintsSmallArea()
{
    QFETCH(bool, embedded);
    QGraphicsScene scene(0, 0, 1024, 768);
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(1024, 768);
    // Embedded, the widget has no window of its own and its changes reach the screen through the
    // view, so the viewport's paint events are the ones to record.
    QWidget *painted = widget;
    // In the order the program goes: the session starts, then the widget is
    // embedded and sized to the viewer window.
    widget->showShare(0);
    if (embedded) {
        scene.addWidget(widget);
        // Two pixels more each way than the session started with, so the repainted area must
        // follow the current size, not the one at showShare().
        widget->resize(1026, 770);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        painted = view.viewport();
    }
    PaintRecorder first;
    painted->installEventFilter(&first);
    widget->fake()->showFrame(quadrants(1920, 1080));
    if (!embedded)
        QVERIFY(QTest::qWaitForWindowExposed(widget));
    // The frame painted whole, then whatever repaint was still asked for.
    QVERIFY(QTest::qWaitFor([&] { return (QRegion(painted->rect()) - first.painted).isEmpty(); }, 10000));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    painted->removeEventFilter(&first);
    PaintRecorder recorder;
    painted->installEventFilter(&recorder);

    // 16 x 16 frame pixels are about 9 x 11 widget pixels.
    emit widget->fake()->updatedRect(QRect(960, 540, 16, 16));
    QVERIFY(QTest::qWaitFor([&] { return recorder.paints > 0; }, 10000));
    // Collects repaints that arrive late; a second, larger one would otherwise go unnoticed.
    QTest::qWait(50);
    const QRect box = recorder.painted.boundingRect();
    // 16 * 1024 / 1920 is about 8.5 and 16 * 768 / 1080 about 11.4. The limit of 24 leaves room
    // for a smoothing margin but fails a full repaint.
    QVERIFY2(box.width() <= 24 && box.height() <= 24,
             qPrintable(QString("repainted %1 x %2").arg(box.width()).arg(box.height())));
    painted->removeEventFilter(&recorder);
    if (embedded)
        widget->graphicsProxyWidget()->setWidget(nullptr); // the widget stays the test's
}

// The larger the scale, the further one changed frame pixel spreads: at 64 x 48 it covers 16 x 16
// widget pixels, plus the blend into its neighbours. The letter-boxed row scales by 12 and shifts
// the picture right by (1024 - 576) / 2 = 224.
void TestViewerWidget::partialUpdateLeavesNoStalePixels_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<bool>("keepAspect");
    QTest::addColumn<QRect>("changed");
    QTest::newRow("larger frame") << QSize(1920, 1080) << false << QRect(700, 400, 9, 7);
    QTest::newRow("same size") << QSize(1024, 768) << false << QRect(300, 200, 9, 7);
    QTest::newRow("1.5 times") << QSize(683, 512) << false << QRect(300, 200, 3, 2);
    QTest::newRow("4 times") << QSize(256, 192) << false << QRect(100, 100, 3, 2);
    QTest::newRow("tiny frame") << QSize(64, 48) << false << QRect(30, 20, 2, 3);
    QTest::newRow("tiny frame, one pixel") << QSize(64, 48) << false << QRect(31, 21, 1, 1);
    QTest::newRow("tiny frame letter-boxed") << QSize(48, 64) << true << QRect(20, 30, 2, 3);
}

// After a partial update the window shows what a whole repaint would: the
// area repainted reaches as far as the smoothly scaled change does.
void TestViewerWidget::partialUpdateLeavesNoStalePixels()
{
    QFETCH(QSize, frameSize);
    QFETCH(bool, keepAspect);
    QFETCH(QRect, changed);
    widget->setKeepAspectRatio(keepAspect);
    widget->showShare(0);
    // Neighbouring pixels differ, so any pixel left from the old picture shows.
    QImage before(frameSize, QImage::Format_RGB32);
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            before.setPixel(x, y, qRgb((x * 37) & 255, (y * 53) & 255, ((x + y) * 11) & 255));
    PaintRecorder first;
    widget->installEventFilter(&first);
    widget->fake()->showFrame(before);
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    // The old picture must cover the whole window first, or pixels never painted would later be
    // taken for stale ones.
    QVERIFY(QTest::qWaitFor([&] { return (QRegion(widget->rect()) - first.painted).isEmpty(); }, 10000));
    QCoreApplication::sendPostedEvents();
    widget->removeEventFilter(&first);
    QCOMPARE(widget->size(), QSize(1024, 768));

    QImage after = before.copy();
    // The temporary painter is destroyed at the end of this statement, so the image is finished
    // before it is handed over.
    QPainter(&after).fillRect(changed, QColor(250, 250, 250));
    PaintRecorder recorder;
    widget->installEventFilter(&recorder);
    // Set directly instead of through showFrame(), which would report the whole frame as updated
    // and hide a repaint area that is too small.
    widget->fake()->image = after;
    emit widget->fake()->updatedRect(changed);
    QVERIFY(QTest::qWaitFor([&] { return recorder.paints > 0; }, 10000));
    widget->removeEventFilter(&recorder);

    // The window's own pixels, in device pixels, against a whole repaint.
    QPaintDevice *store = widget->backingStore() ? widget->backingStore()->paintDevice() : nullptr;
    // Reading the pixels back needs a backing store that is a plain QImage. Any other paint device
    // fails here, before the cast below.
    QVERIFY(store && store->devType() == QInternal::Image);
    const QImage shown = static_cast<QImage *>(store)->convertToFormat(QImage::Format_RGB32);
    // grab() draws the whole widget again into its own pixmap, so it shows the new picture
    // everywhere, and any difference is something the partial update left behind.
    const QImage whole = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), whole.size());
    int stale = 0;
    QRect where;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb p = shown.pixel(x, y), q = whole.pixel(x, y);
            // A clipped paint may round a blend differently by a few levels.
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 24) {
                ++stale;
                where |= QRect(x, y, 1, 1);
            }
        }
    QVERIFY2(stale == 0, qPrintable(QString("%1 stale pixels within %2,%3 %4 x %5")
                                        .arg(stale)
                                        .arg(where.x())
                                        .arg(where.y())
                                        .arg(where.width())
                                        .arg(where.height())));
}

void TestViewerWidget::heldInputReleasedWhenWindowDeactivates_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::newRow("own window") << false;
    QTest::newRow("in a scene, as the viewer window holds it") << true;
}

// Alt+Tab: the press reaches the sender, the release another window. The
// sender must not keep Alt (or a button) down.
void TestViewerWidget::heldInputReleasedWhenWindowDeactivates()
{
    QFETCH(bool, embedded);
    QGraphicsScene scene(0, 0, 1024, 768);
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(1024, 768);
    widget->operate = true;
    widget->showShare(0);
    QWidget *window = widget;
    // The widget stays the test's, whatever the verdict.
    const auto detach = qScopeGuard([this] {
        if (QGraphicsProxyWidget *proxy = widget->graphicsProxyWidget())
            proxy->setWidget(nullptr);
    });
    if (embedded) {
        QGraphicsProxyWidget *proxy = scene.addWidget(widget);
        view.show();
        // Keys sent to the view go to the scene's focus item, so without this the Alt press would
        // not reach the embedded widget.
        scene.setFocusItem(proxy, Qt::OtherFocusReason);
        window = &view;
    }
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    FakeAdapter *fake = widget->fake();
    fake->showFrame(quadrants(1920, 1080));
    fake->sent.clear();
    // A graphics view takes mouse events through its viewport and keys through itself, hence the
    // different targets here and in the key press below.
    QWidget *input = embedded ? view.viewport() : widget;
    QTest::keyPress(embedded ? static_cast<QWidget *>(&view) : widget, Qt::Key_Alt);
    QTest::mousePress(input, Qt::LeftButton, Qt::AltModifier, QPoint(512, 384));
    QVERIFY2(fake->sent.contains(Sent{'k', Qt::Key_Alt, 1, 0}), qPrintable(describe(fake->sent)));
    QVERIFY2(fake->sent.contains(Sent{'p', 959, 539, 1}), qPrintable(describe(fake->sent)));
    // Only what is sent from here on counts as the reaction to losing the window.
    const int before = fake->sent.size();

    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // The button is released first, at the last known position, then Alt. Exactly these two
    // entries may follow.
    QCOMPARE(describe(fake->sent.mid(before)), QString("p(959,539,0) k(%1,0,0)").arg(Qt::Key_Alt));

    // Released once: closing afterwards sends nothing more.
    widget->close();
    QCOMPARE(fake->sent.size(), before + 2);
}

QTEST_MAIN(TestViewerWidget)
#include "tst_viewerwidget.moc"
