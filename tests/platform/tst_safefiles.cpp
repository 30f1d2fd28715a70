#include "platform/files/safefiles.h"

#include "tests/support/hostilefiles.h"

#include <QTemporaryDir>
#include <QtTest>

using hostilefiles::Kind;

class TestSafeFiles : public QObject
{
    Q_OBJECT
private slots:
    void readable_data();
    void readable();
    void hostileSetAsideOnce_data();
    void hostileSetAsideOnce();
    void leftoversOfInterruptedWrites();
    void safeFileNamePart_data();
    void safeFileNamePart();
};

void TestSafeFiles::readable_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("readable");
    QTest::newRow("empty") << QByteArray() << qint64(10) << true;
    QTest::newRow("at the cap") << QByteArray(10, 'x') << qint64(10) << true;
    QTest::newRow("one byte over") << QByteArray(11, 'x') << qint64(10) << false;
}

void TestSafeFiles::readable()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, cap);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(platform::isReadableRegularFile(path, cap), readable);
    QByteArray read = "stale";
    QCOMPARE(platform::readRegularFile(path, cap, &read), readable);
    QCOMPARE(read, readable ? content : QByteArray());
    // A link to a usable file is the file.
    QVERIFY(QFile::link(path, dir.filePath("link")));
    QCOMPARE(platform::isReadableRegularFile(dir.filePath("link"), cap), readable);
}

void TestSafeFiles::hostileSetAsideOnce_data()
{
    hostilefiles::addRows();
}

void TestSafeFiles::hostileSetAsideOnce()
{
    QFETCH(Kind, kind);
    hostilefiles::HangGuard guard(QTest::currentDataTag());
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    QVERIFY(hostilefiles::make(path, kind));
    QByteArray read = "stale";
    QVERIFY(!platform::readRegularFile(path, platform::MaxSettingsFileBytes, &read));
    QVERIFY(read.isEmpty());
    QVERIFY(!platform::isReadableRegularFile(path, platform::MaxSettingsFileBytes));

    // Set aside whole, leaving the path free.
    QCOMPARE(platform::prepareFileForReading(path, platform::MaxSettingsFileBytes), platform::FileAtPath::Absent);
    QVERIFY(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink());
    QVERIFY(hostilefiles::isKind(path + ".bad", kind));

    // A second damaged file replaces the first one kept, whatever that was.
    QVERIFY(hostilefiles::make(path, Kind::Directory));
    QCOMPARE(platform::prepareFileForReading(path, platform::MaxSettingsFileBytes), platform::FileAtPath::Absent);
    QVERIFY(hostilefiles::isKind(path + ".bad", Kind::Directory));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"config.ini.bad"});

    // A usable file stays.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(platform::prepareFileForReading(path, platform::MaxSettingsFileBytes), platform::FileAtPath::Usable);
}

void TestSafeFiles::leftoversOfInterruptedWrites()
{
    QTemporaryDir dir;
    const QStringList names{"config.ini",        "config.ini.lock",  "config.ini.Ab12Cd", "config.ini.zzzzzz",
                            "config.ini.bad",    "config.ini.Ab12C", "config.ini.Ab12Cde", "other.ini.Ab12Cd",
                            "config.inix.Ab12Cd", "config.ini.Ab-2Cd"};
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(platform::prepareFileForReading(dir.filePath("config.ini"), 100), platform::FileAtPath::Usable);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    QCOMPARE(left, QStringList({"config.ini", "config.ini.Ab-2Cd", "config.ini.Ab12C", "config.ini.Ab12Cde",
                                "config.ini.bad", "config.inix.Ab12Cd", "other.ini.Ab12Cd"}));
}

void TestSafeFiles::safeFileNamePart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "Quorvel" << "Quorvel";
    QTest::newRow("CJK") << "投屏助手" << "投屏助手";
    QTest::newRow("parent folders") << "../../../../escaped" << "___.._.._.._escaped";
    QTest::newRow("nested") << "a/b" << "a_b";
    QTest::newRow("dot") << "." << "_";
    QTest::newRow("dot dot") << ".." << "__";
    QTest::newRow("empty") << "" << "";
}

void TestSafeFiles::safeFileNamePart()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(platform::safeFileNamePart(name), safe);
}

QTEST_GUILESS_MAIN(TestSafeFiles)
#include "tst_safefiles.moc"
