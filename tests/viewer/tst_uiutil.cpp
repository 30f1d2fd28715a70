// Screen measurement and the centring helper, and the widget base's
// debounced orientation handling.

#include "viewer/uibasewidget.h"
#include "viewer/uiutil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

namespace {

// Lets a test decide what currentOrientation() answers, so the orientation cases don't depend on
// how the real screen is turned.
class OrientedWidget : public UIBaseWidget
{
public:
    Qt::ScreenOrientation orientation = Qt::LandscapeOrientation;
    int resizes = 0;

protected:
    Qt::ScreenOrientation currentOrientation() const override { return orientation; }
    void resizeEvent(QResizeEvent *e) override
    {
        ++resizes;
        UIBaseWidget::resizeEvent(e);
    }
};

} // namespace

// Qt Test runs the slots in the order declared here and feeds each _data() table to the slot of
// the same name. swapSizeNeedsNoInstance() must stay ahead of screenInDevicePixels(), which
// constructs a UIUtil.
class TestUIUtil : public QObject
{
    Q_OBJECT

private slots:
    void centerRect_data();
    void centerRect();
    void swapSizeNeedsNoInstance();
    void screenInDevicePixels();
    void orientation_data();
    void orientation();
    void quickReportsResizeOnce();
    void keyPressesAreConsumed();
    void customData();
};

void TestUIUtil::centerRect_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QRect>("expected");
    // Half the spare room on each axis: (2880 - 1024) / 2 = 928 and (1800 - 768) / 2 = 516.
    QTest::newRow("retina screen, relative") << QRect(0, 0, 2880, 1800) << true << QRect(928, 516, 1024, 768);
    QTest::newRow("offset area, relative") << QRect(100, 50, 2880, 1800) << true << QRect(928, 516, 1024, 768);
    // Absolute results add the area's corner: 928 + 100 = 1028 and 516 + 50 = 566. The relative
    // row above ignores it.
    QTest::newRow("offset area, absolute") << QRect(100, 50, 2880, 1800) << false << QRect(1028, 566, 1024, 768);
    QTest::newRow("odd difference truncates") << QRect(0, 0, 1025, 769) << true << QRect(0, 0, 1024, 768);
    // A negative difference isn't clamped: (800 - 1024) / 2 = -112, so the rectangle overhangs
    // equally on both sides.
    QTest::newRow("area smaller than the rectangle") << QRect(0, 0, 800, 600) << true << QRect(-112, -84, 1024, 768);
    QTest::newRow("empty area") << QRect() << true << QRect(-512, -384, 1024, 768);
}

void TestUIUtil::centerRect()
{
    QFETCH(QRect, area);
    QFETCH(bool, relative);
    QFETCH(QRect, expected);
    QCOMPARE(UIUtil::getCenterRect(area, 1024, 768, relative), expected);
}

void TestUIUtil::swapSizeNeedsNoInstance()
{
    // Without this precondition the comparison below wouldn't show that swapSize() works with no
    // instance.
    QVERIFY(!uu);
    QSize s(1024, 768);
    QCOMPARE(UIUtil::swapSize(s), QSize(768, 1024));
}

// Under Xvfb at 1920x1080 with QT_SCALE_FACTOR=2 the desktop reports
// 960x540 at ratio 2; the measurement is in device pixels.
void TestUIUtil::screenInDevicePixels()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // Multiplying as QSizeF keeps a fractional ratio exact until the final rounding.
    const QSize device = (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
    UIUtil util;
    QCOMPARE(util.screenRect.size(), device);
    // Only the size is scaled; the corner stays as the desktop reports it.
    QCOMPARE(util.screenRect.topLeft(), screen->geometry().topLeft());
    QCOMPARE(util.scaleX, device.width() / designWidth);
    QCOMPARE(util.scaleY, device.height() / designHeight);
    // Fixed numbers hold only in this setup; elsewhere just the relations above are checked.
    if (qgetenv("QT_SCALE_FACTOR") == "2" && QGuiApplication::platformName() == "xcb") {
        QCOMPARE(screen->geometry().size(), QSize(960, 540));
        QCOMPARE(util.screenRect, QRect(0, 0, 1920, 1080));
        QCOMPARE(UIUtil::getCenterRect(util.screenRect, 1024, 768, true), QRect(448, 156, 1024, 768));
        QCOMPARE(util.cuttedScale, 1.0);
        QCOMPARE(util.noCutScale, 1.0);
    }
    QCOMPARE(UIUtil::getScreenRect(-1), util.screenRect);
    // An index past the last screen yields a null rectangle instead of falling back to the primary
    // screen, as -1 does above.
    QVERIFY(UIUtil::getScreenRect(99).isNull());
}

void TestUIUtil::orientation_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("landscape widget turned portrait") << QSize(1024, 768) << int(Qt::PortraitOrientation) << QSize(768, 1024);
    QTest::newRow("inverted portrait") << QSize(1024, 768) << int(Qt::InvertedPortraitOrientation) << QSize(768, 1024);
    QTest::newRow("portrait widget turned landscape") << QSize(768, 1024) << int(Qt::LandscapeOrientation) << QSize(1024, 768);
    QTest::newRow("already landscape") << QSize(1024, 768) << int(Qt::LandscapeOrientation) << QSize(1024, 768);
    QTest::newRow("square stays") << QSize(500, 500) << int(Qt::PortraitOrientation) << QSize(500, 500);
    QTest::newRow("primary orientation leaves it") << QSize(1024, 768) << int(Qt::PrimaryOrientation) << QSize(1024, 768);
}

void TestUIUtil::orientation()
{
    QFETCH(QSize, size);
    QFETCH(int, orientation);
    QFETCH(QSize, expected);
    OrientedWidget w;
    w.resize(size);
    w.orientation = Qt::ScreenOrientation(orientation);
    QSignalSpy reported(&w, &UIBaseWidget::orientationChanged);
    w.orientationChangedSlot(w.orientation);
    // No event loop has run since the slot was called, so the signal must come from the call
    // itself and not after the pause.
    QCOMPARE(reported.count(), 1);
    QCOMPARE(w.size(), size); // not before the pause
    QTRY_COMPARE_WITH_TIMEOUT(w.size(), expected, 10000);
    // Rows whose size shouldn't change pass the line above at once, so this outlasts the 500 ms
    // pause to catch a late, unwanted resize.
    QTest::qWait(600);
    QCOMPARE(w.size(), expected);
    // A second report of the same orientation changes nothing.
    w.orientationChangedSlot(w.orientation);
    // If each report merely swapped the sides, the second would turn 768x1024 back to 1024x768 by
    // now.
    QTest::qWait(700);
    QCOMPARE(w.size(), expected);
}

void TestUIUtil::quickReportsResizeOnce()
{
    OrientedWidget w;
    w.resize(1024, 768);
    w.orientation = Qt::PortraitOrientation;
    QSignalSpy reported(&w, &UIBaseWidget::orientationChanged);
    // Timers of one thread fire in the order they fall due. Each next report
    // comes from a 100 ms timer started just before the one before it, so
    // inside the 500 ms pause that one restarted; a 400 ms timer started
    // just before the last report falls due before its pause ends.
    QTimer next, early;
    for (QTimer *timer : {&next, &early}) {
        timer->setSingleShot(true);
        // Coarse timers, the default, may drift by 5%, which could upset the order of due times
        // relied on here.
        timer->setTimerType(Qt::PreciseTimer);
    }
    QList<QSize> sizes; // at each report, and once the last pause is nearly over
    auto report = [&] {
        sizes.append(w.size());
        // The count is read before the slot below emits, so it is 0, 1 and 2 on the three calls:
        // the first two schedule another report, the third starts the final probe.
        if (reported.count() < 2)
            next.start(100);
        else
            early.start(400);
        w.orientationChangedSlot(Qt::PortraitOrientation);
    };
    connect(&next, &QTimer::timeout, report);
    connect(&early, &QTimer::timeout, [&] { sizes.append(w.size()); });
    report();
    QTRY_COMPARE_WITH_TIMEOUT(w.size(), QSize(768, 1024), 10000);
    QCOMPARE(reported.count(), 3);
    // Three reports and the probe, all before any resize. The probe falls due at about 100 + 100 +
    // 400 = 600 ms, so a first pause that wasn't restarted would have resized at 500 ms and shown
    // up in the last entry.
    QCOMPARE(sizes, QList<QSize>({QSize(1024, 768), QSize(1024, 768), QSize(1024, 768), QSize(1024, 768)}));
}

void TestUIUtil::keyPressesAreConsumed()
{
    UIBaseWidget w;
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Key events are created accepted; clearing the flag means only the widget's handler can set
    // it again.
    e.ignore();
    QApplication::sendEvent(&w, &e);
    QVERIFY(e.isAccepted());
}

void TestUIUtil::customData()
{
    UIBaseWidget w;
    QVERIFY(!w.getCustomData());
    int value = 3;
    w.setCustomData(&value);
    QCOMPARE(w.getCustomData(), static_cast<void *>(&value));
}

int main(int argc, char **argv)
{
    // Device pixels differ from the desktop's only with a scale factor.
    if (qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    // Qt reads the scale factor while the application object is constructed, so the variable must
    // be set before this line. A value already in the environment is kept.
    QApplication app(argc, argv);
    TestUIUtil test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_uiutil.moc"
