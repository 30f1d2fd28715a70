#include "core/localenvironment.h"

#include <QFile>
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

    // The offscreen platform has one 800 by 600 screen at ratio 1.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QCOMPARE(env.screenGeometries, QList<QRect>{QRect(0, 0, 800, 600)});
    QCOMPARE(env.primaryScreen, 0);
    QCOMPARE(env.devicePixelRatio, 1.0);

    // The test's network namespace has the loopback interface alone.
    QStringList addresses;
    for (const QHostAddress &address : env.addresses)
        addresses << address.toString();
    addresses.sort();
    QVERIFY2(addresses == QStringList{QStringLiteral("127.0.0.1")}
                 || addresses == (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("::1")}),
             qPrintable(addresses.join(QLatin1Char(' '))));

    // The kernel's name of the machine, read apart from Qt.
    QFile kernelName(QStringLiteral("/proc/sys/kernel/hostname"));
    QVERIFY(kernelName.open(QIODevice::ReadOnly));
    QCOMPARE(env.hostName, QString::fromLocal8Bit(kernelName.readAll().trimmed()));

    QCOMPARE(env.dataPath, qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/varnholt/Quorvel"));
}

QTEST_MAIN(TestLocalEnvironment)
#include "tst_localenvironment.moc"
