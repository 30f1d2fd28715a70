#include "core/localenvironment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

// What the system reports, on the offscreen platform inside the test's own
// network namespace (loopback only).
class TestLocalEnvironment : public QObject
{
    Q_OBJECT
private slots:
    void readsScreensAddressesAndDataFolder();
};

void TestLocalEnvironment::readsScreensAddressesAndDataFolder()
{
    QCoreApplication::setOrganizationName(QStringLiteral("varnholt"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    const LocalEnvironment env = LocalEnvironment::current();

    const QList<QScreen *> screens = QGuiApplication::screens();
    QVERIFY(!screens.isEmpty());
    QCOMPARE(env.screenGeometries.size(), screens.size());
    QCOMPARE(env.screenGeometries.at(env.primaryScreen), QGuiApplication::primaryScreen()->geometry());
    QCOMPARE(env.devicePixelRatio, QGuiApplication::primaryScreen()->devicePixelRatio());

    QVERIFY(env.addresses.contains(QHostAddress(QHostAddress::LocalHost)));
    QVERIFY(!env.hostName.isEmpty());
    QVERIFY2(env.dataPath.endsWith(QLatin1String("/varnholt/Quorvel")), qPrintable(env.dataPath));
    QVERIFY(env.dataPath.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

QTEST_MAIN(TestLocalEnvironment)
#include "tst_localenvironment.moc"
