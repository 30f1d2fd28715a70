/*
 * Checks an information window that fades out after it is shown, and a shortcut object that also
 * filters native events. The slots move the fade by setting the animation's clock instead of
 * waiting for it, and read the result from the window's visibility, its destroyed signal or the
 * pixels of a rendered image. They share one application folder, and the picture in it is written
 * only by the painting test.
 */
#include "toolkittestsupport.h"

#include "ui/toolkit/qvinfowidget.h"
#include "ui/toolkit/qvshortcuts.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSignalSpy>

class tst_QVInfoWidget : public QObject
{
    Q_OBJECT

private slots:
    void shortcutsPassEverything();
    void construction();
    void fadeRestartsOnShow();
    void clickDeletes();
    void paintsIntoContentArea();

private:
    toolkittest::AppDir m_appDir;
};

void tst_QVInfoWidget::shortcutsPassEverything()
{
    QVShortCuts shortcuts(0x4a00007ULL);
    QCOMPARE(shortcuts.windowId, 0x4a00007ULL);
    QVERIFY(!shortcuts.parent());
    QSignalSpy pressed(&shortcuts, &QVShortCuts::signaleKeysPressed);
    long result = 0;
    QByteArray bytes(32, '\x02'); // looks like an xcb key press
    QVERIFY(!shortcuts.nativeEventFilter("xcb_generic_event_t", bytes.data(), &result));
    // An empty event type with null message and result pointers must also come back as not
    // handled.
    QVERIFY(!shortcuts.nativeEventFilter(QByteArray(), nullptr, nullptr));
    shortcuts.registerShortCut();
    shortcuts.unRegisterShortCut();

    // From here real events can pass through the filter too; the count of 0 below covers this
    // stretch, the direct calls and the register and unregister pair.
    qApp->installNativeEventFilter(&shortcuts);
    QWidget window;
    window.show();
    QCoreApplication::processEvents();
    qApp->removeNativeEventFilter(&shortcuts);
    QCOMPARE(pressed.count(), 0);
}

void tst_QVInfoWidget::construction()
{
    QVInfoWidget info(m_appDir.path("skin/quorvel_on.png"));
    QVERIFY(info.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(info.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(info.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(info.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!info.isVisible());
    QPropertyAnimation *fade = info.fade();
    QCOMPARE(fade->parent(), &info);
    QCOMPARE(fade->propertyName(), QByteArray("windowOpacity"));
    QCOMPARE(fade->duration(), 2000);
    QCOMPARE(fade->startValue().toDouble(), 1.0);
    QCOMPARE(fade->endValue().toDouble(), 0.0);
}

void tst_QVInfoWidget::fadeRestartsOnShow()
{
    QVInfoWidget info{QString()};
    // This widget lives on the stack, so Qt must not delete it on a close.
    info.setAttribute(Qt::WA_DeleteOnClose, false);
    QPropertyAnimation *fade = info.fade();
    info.showInfo();
    QVERIFY(info.isVisible());
    QCOMPARE(fade->state(), QAbstractAnimation::Running);
    fade->setCurrentTime(1000);
    QCOMPARE(fade->currentTime(), 1000);

    info.showInfo(); // a second call within the fade starts it over
    QCOMPARE(fade->state(), QAbstractAnimation::Running);
    // The clock runs on between the call and this check, so a small value is accepted instead of
    // exactly 0.
    QVERIFY(fade->currentTime() < 100);
    fade->setCurrentTime(1999);
    QVERIFY(info.isVisible());
    // 2000 is the full duration: the animation ends here and the window hides, while 1999 still
    // left it visible.
    fade->setCurrentTime(2000);
    QVERIFY(!info.isVisible()); // hidden, not deleted
}

void tst_QVInfoWidget::clickDeletes()
{
    QPointer<QVInfoWidget> info = new QVInfoWidget(QString());
    info->resize(100, 80);
    info->showInfo();
    QSignalSpy destroyed(info.data(), &QObject::destroyed);
    QTest::mouseClick(info.data(), Qt::LeftButton, {}, QPoint(10, 10));
    // A destroyed signal sent during the click is already counted, and wait() would not see it
    // again.
    QVERIFY(destroyed.count() == 1 || destroyed.wait(2000));
    QVERIFY(!info);
}

void tst_QVInfoWidget::paintsIntoContentArea()
{
    const QString path = toolkittest::writePicture(m_appDir.path("skin/quorvel_on.png"), QSize(60, 40), Qt::red);
    QVInfoWidget info(path);
    info.resize(100, 80);
    info.setContentSize(30, 20);
    // The picture is 60 x 40 and the widget 100 x 80, yet just the 30 x 20 content area may carry
    // paint.
    QCOMPARE(toolkittest::paintedBox(toolkittest::renderWidget(&info)), QRect(0, 0, 30, 20));
    info.setPixmap(QPixmap());
    QCOMPARE(toolkittest::paintedBox(toolkittest::renderWidget(&info)), QRect());

    QVInfoWidget missing(m_appDir.path("skin/no-such.png"));
    missing.resize(100, 80);
    missing.setContentSize(30, 20);
    QCOMPARE(toolkittest::paintedBox(toolkittest::renderWidget(&missing)), QRect());
}

QTEST_MAIN(tst_QVInfoWidget)
#include "tst_qvinfowidget.moc"
