#include "platform/useractivity.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

// Stands in for the desktop's screen saver service.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    int calls = 0;
public slots:
    void SimulateUserActivity() { ++calls; }
};

namespace {

// Qt's D-Bus connections live on a thread of their own, started by the first
// use of any bus; its presence shows whether a bus was tried at all.
bool dbusThreadStarted()
{
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QDBus"))
            return true;
    }
    return false;
}

// A report that waited for the desktop would return only at the bus's 25 s
// reply time-out; half of it tells the two apart however loaded the machine.
constexpr qint64 kReturnsWithoutWaiting = 12500;

} // namespace

class TestUserActivity : public QObject
{
    Q_OBJECT
private slots:
    void silentWithoutSessionBus();
    void reportsToSessionBus();
    void cleanupTestCase();

private:
    QProcess bus;
};

void TestUserActivity::silentWithoutSessionBus()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8() + "/no-runtime");
    QVERIFY(!dbusThreadStarted());
    const quint64 before = platform::userActivityReportCount();
    QElapsedTimer clock;
    clock.start();
    platform::reportUserActivity();
    QVERIFY(clock.elapsed() < kReturnsWithoutWaiting);
    QCOMPARE(platform::userActivityReportCount(), before + 1);
    // No bus was tried: libdbus would otherwise autolaunch a daemon of its own.
    QTest::qWait(50);
    QVERIFY(!dbusThreadStarted());
}

void TestUserActivity::reportsToSessionBus()
{
    const QString socket = QDir::temp().filePath("bus");
    bus.start("dbus-daemon", {"--config-file=/usr/share/dbus-1/session.conf",
                              "--address=unix:path=" + socket, "--nofork", "--print-address"});
    if (!bus.waitForStarted(5000))
        QSKIP("dbus-daemon not available");
    QVERIFY(bus.waitForReadyRead(5000));
    const QByteArray address = bus.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QDBusConnection desktop = QDBusConnection::connectToBus(QString::fromUtf8(address), "desktop");
    QVERIFY(desktop.isConnected());
    FakeScreenSaver saver;
    QVERIFY(desktop.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots));
    QVERIFY(desktop.registerService("org.freedesktop.ScreenSaver"));

    QElapsedTimer clock;
    clock.start();
    platform::reportUserActivity();
    platform::reportUserActivity();
    QVERIFY(clock.elapsed() < kReturnsWithoutWaiting); // never waits for the desktop's answer
    QTRY_COMPARE(saver.calls, 2);
    QVERIFY(dbusThreadStarted()); // the probe above sees a bus in use

    // A desktop without the service costs nothing either.
    desktop.unregisterService("org.freedesktop.ScreenSaver");
    clock.restart();
    platform::reportUserActivity();
    QVERIFY(clock.elapsed() < kReturnsWithoutWaiting);
}

void TestUserActivity::cleanupTestCase()
{
    if (bus.state() != QProcess::NotRunning) {
        bus.terminate();
        bus.waitForFinished(3000);
    }
}

QTEST_GUILESS_MAIN(TestUserActivity)
#include "tst_useractivity.moc"
