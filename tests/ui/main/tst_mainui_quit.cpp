// Every way the program can end while a projection is being received: the
// main window and a live viewer widget (with a running worker thread) must go
// without a use after free, whichever the coordinator deletes first.

#include "mainuitestsupport.h"

#include "ui/main/qvmainui.h"
#include "ui/main/qvviewerscene.h"
#include "ui/main/qvviewerview.h"
#include "ui/main/traysupport.h"

#include <functional>
#include <QAction>
#include <QGraphicsProxyWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

using namespace mainuitest;

namespace {

// A viewer widget with a worker, as the real one has for its RFB client.
class LiveViewer : public StandInViewer
{
public:
    LiveViewer()
    {
        worker.start();
        ++alive;
    }
    ~LiveViewer() override
    {
        worker.quit();
        worker.wait();
        --alive;
    }
    static int alive;

private:
    QThread worker;
};
int LiveViewer::alive = 0;

QVViewerView *viewerView()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *view = qobject_cast<QVViewerView *>(w))
            return view;
    }
    return nullptr;
}

// Runs the application's event loop, as main() does, until `trigger` ends it;
// fails after five seconds.
bool loopEndsBy(const std::function<void()> &trigger)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    QTimer::singleShot(0, trigger);
    return QCoreApplication::exec() == 0;
}

} // namespace

class tst_MainUiQuit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exitPath();
    void altOneThenWindowFirst();
    void loopEndViewerFirst();
    void viewerDeletedWhileShown();

private:
    QVMainUI *showingViewer();

    Environment m_env;
    QVMainUI *m_window = nullptr;
    LiveViewer *m_viewer = nullptr;
    QPointer<QVViewerView> m_view;
    QPointer<QVViewerScene> m_scene;
};

void tst_MainUiQuit::init()
{
    Environment::reset();
    traysupport::setAvailableOverride(1);
}

void tst_MainUiQuit::cleanup()
{
    delete m_window;
    m_window = nullptr;
    delete m_viewer;
    m_viewer = nullptr;
    QCOMPARE(LiveViewer::alive, 0);
    QVERIFY(!m_view);
    QVERIFY(!m_scene);
}

QVMainUI *tst_MainUiQuit::showingViewer()
{
    m_window = new QVMainUI;
    m_viewer = new LiveViewer;
    m_window->onViewerSetWdiget(m_viewer);
    m_window->onViewerShow(QRect(0, 0, 1920, 1080));
    m_window->onControlViewRotation(-90);
    m_view = viewerView();
    m_scene = qobject_cast<QVViewerScene *>(m_view->scene());
    return m_window;
}

void tst_MainUiQuit::exitPath()
{
    // Exit from the tray: the coordinator closes and deletes its viewer widget,
    // quits the loop, and later deletes the main window.
    QVMainUI *w = showingViewer();
    connect(w, &QVMainUI::exitApp, this, [this] {
        m_viewer->close();
        delete m_viewer;
        m_viewer = nullptr;
        QCoreApplication::quit();
    });
    QVERIFY(loopEndsBy([w] { w->findChild<QSystemTrayIcon *>()->contextMenu()->actions().at(0)->trigger(); }));
    QCOMPARE(LiveViewer::alive, 0);
    QVERIFY(!m_scene->proxy());
    w->onViewerHide(); // late calls find nothing to touch
    w->onControlViewRotation(90);
}

void tst_MainUiQuit::altOneThenWindowFirst()
{
    // Alt+1 ends the loop at once; the main window is deleted while the viewer
    // widget is still embedded. The widget survives for its owner to free.
    QVMainUI *w = showingViewer();
    QVERIFY(loopEndsBy([w] { releaseKey(w, Qt::Key_1, Qt::AltModifier); }));
    QPointer<QWidget> viewer(m_viewer);
    delete m_window;
    m_window = nullptr;
    QVERIFY(viewer);
    QCOMPARE(LiveViewer::alive, 1);
    QVERIFY(!m_viewer->graphicsProxyWidget());
}

void tst_MainUiQuit::loopEndViewerFirst()
{
    // The loop ends some other way; the coordinator frees its viewer first.
    QVMainUI *w = showingViewer();
    QVERIFY(loopEndsBy([] { QCoreApplication::quit(); }));
    delete m_viewer;
    m_viewer = nullptr;
    QVERIFY(!m_scene->proxy());
    Q_UNUSED(w);
}

void tst_MainUiQuit::viewerDeletedWhileShown()
{
    QVMainUI *w = showingViewer();
    delete m_viewer;
    m_viewer = nullptr;
    w->onControlViewRotation(-90);
    w->onViewerShow(QRect(0, 0, 1280, 720));
    w->onViewerHide();
    m_viewer = new LiveViewer;
    w->onViewerSetWdiget(m_viewer);
    w->onViewerShow(QRect(0, 0, 1280, 720));
    QCOMPARE(m_viewer->size(), QSize(1282, 722));
}

QTEST_MAIN(tst_MainUiQuit)
#include "tst_mainui_quit.moc"
