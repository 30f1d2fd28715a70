/*
 * Checks the defaults, INI reading, INI writing and instance handling of QVOEMConfig. Most tests
 * put a file in a temporary directory, load it through a fresh object and compare the public
 * fields with literals or with another object. A default-constructed object serves as the
 * reference for the built-in values, and one test pins many of those to literals. The
 * single-instance test relies on a pointer that main() takes before it creates the application
 * object, so the order of statements there matters.
 */
#include "core/qvoemconfig.h"

#include "tests/support/hostilefiles.h"

#include <QtTest>

namespace {
QVOEMConfig *earlyInstance = nullptr;

QVOEMConfig read(const QString &path)
{
    // The object starts with its built-in values and the file is applied on top. A local object
    // keeps each test apart from the shared instance.
    QVOEMConfig c;
    c.readConfigFile(path);
    return c;
}

// Fields are compared one by one, so a field added to the configuration is covered by these tests
// only once it has a line here. A failing QCOMPARE returns from this helper, not from the calling
// test, but the failure still counts against that test.
void compareAll(const QVOEMConfig &a, const QVOEMConfig &b)
{
    QCOMPARE(a.m_AppName, b.m_AppName);
    QCOMPARE(a.m_AppVersionNumber, b.m_AppVersionNumber);
    QCOMPARE(a.m_AppInnerVersionNumber, b.m_AppInnerVersionNumber);
    QCOMPARE(a.m_IsOEM, b.m_IsOEM);
    QCOMPARE(a.m_UpgradeEnable, b.m_UpgradeEnable);
    QCOMPARE(a.m_UpgradeNetAddress_win_china, b.m_UpgradeNetAddress_win_china);
    QCOMPARE(a.m_UpgradeNetAddress_win_foreign, b.m_UpgradeNetAddress_win_foreign);
    QCOMPARE(a.m_PassageType, b.m_PassageType);
    QCOMPARE(a.m_UpgradeNewAddress_android, b.m_UpgradeNewAddress_android);
    QCOMPARE(a.m_TitleIcon, b.m_TitleIcon);
    QCOMPARE(a.m_BehaviorAddress_china, b.m_BehaviorAddress_china);
    QCOMPARE(a.m_BehaviorAddress_foreign, b.m_BehaviorAddress_foreign);
    QCOMPARE(a.m_2DCodePic, b.m_2DCodePic);
    QCOMPARE(a.m_DownLoadShowedAddress, b.m_DownLoadShowedAddress);
    QCOMPARE(a.m_OfficialWebsitAddress, b.m_OfficialWebsitAddress);
    QCOMPARE(a.m_CopyrightOwner, b.m_CopyrightOwner);
}
} // namespace

class TestOemConfig : public QObject
{
    Q_OBJECT
private slots:
    void missingFileGivesDefaults();
    void shippedFileMatchesDefaults();
    void presentEmptyKeyIsEmpty();
    void hostileFileGivesDefaults_data();
    void hostileFileGivesDefaults();
    void conversions_data();
    void conversions();
    void saveAndReadBack();
    void saveTargets_data();
    void saveTargets();
    void singleInstance();
};

void TestOemConfig::missingFileGivesDefaults()
{
    QTemporaryDir dir;
    // The temporary directory is new and empty, so this path names no file.
    const QVOEMConfig c = read(dir.filePath("oemConfig_osx.ini"));
    QCOMPARE(c.m_AppName, QStringLiteral("Quorvel"));
    QCOMPARE(c.m_AppVersionNumber, QStringLiteral("2.1.4"));
    QCOMPARE(c.m_AppInnerVersionNumber, 34);
    QCOMPARE(c.m_IsOEM, false);
    QCOMPARE(c.m_UpgradeEnable, true);
    QCOMPARE(c.m_PassageType, 0);
    QCOMPARE(c.m_TitleIcon, QStringLiteral("icon_title.png"));
    QCOMPARE(c.m_2DCodePic, QStringLiteral("qrcode.png"));
    QCOMPARE(c.m_CopyrightOwner, QStringLiteral("Torvik"));

    // Server addresses: fixed paths on hosts that can never be reached by accident.
    const QString china = QStringLiteral("cn.quorvel.example");
    const QString foreign = QStringLiteral("www.quorvel.example");
    QCOMPARE(QUrl(c.m_UpgradeNetAddress_win_china).host(), china);
    QCOMPARE(QUrl(c.m_UpgradeNetAddress_win_china).path(), QStringLiteral("/updater/updater.xml"));
    QCOMPARE(QUrl(c.m_UpgradeNetAddress_win_foreign).host(), foreign);
    QCOMPARE(QUrl(c.m_UpgradeNetAddress_win_foreign).path(), QStringLiteral("/updater/updater.xml"));
    QCOMPARE(QUrl(c.m_UpgradeNewAddress_android).host(), china);
    QCOMPARE(QUrl(c.m_UpgradeNewAddress_android).path(), QStringLiteral("/updater/"));
    const QUrl behaviourChina(c.m_BehaviorAddress_china);
    QCOMPARE(behaviourChina.host(), china);
    QCOMPARE(behaviourChina.path(), QStringLiteral("/index.php"));
    QCOMPARE(behaviourChina.query(), QStringLiteral("a=index&m=Xml&g=Admin"));
    QCOMPARE(QUrl(c.m_BehaviorAddress_foreign).host(), foreign);
    QCOMPARE(QUrl(c.m_BehaviorAddress_foreign).path(), QStringLiteral("/xml/index"));
    // This default is a bare host name without a scheme, so it is compared as text instead of
    // being parsed by QUrl.
    QCOMPARE(c.m_DownLoadShowedAddress, china);
    QCOMPARE(c.m_OfficialWebsitAddress, QStringLiteral("http://cn.quorvel.example/"));
}

void TestOemConfig::shippedFileMatchesDefaults()
{
    const QString shipped = QStringLiteral(QUORVEL_APP_DIR "/oemConfig_osx.ini");
    // Without this check a wrong path would be read like a missing file, give the defaults, and
    // let the comparison pass without testing the shipped file.
    QVERIFY(QFile::exists(shipped));
    compareAll(read(shipped), QVOEMConfig());
}

void TestOemConfig::hostileFileGivesDefaults_data()
{
    // The shared helper has to provide the "kind" column that the test fetches.
    hostilefiles::addRows();
}

void TestOemConfig::hostileFileGivesDefaults()
{
    QFETCH(hostilefiles::Kind, kind);
    hostilefiles::HangGuard guard(QTest::currentDataTag());
    QTemporaryDir dir;
    const QString path = dir.filePath("oemConfig_osx.ini");
    QVERIFY(hostilefiles::make(path, kind));
    if (kind == hostilefiles::Kind::Huge) {
        // Keys at the start of an oversized file are not taken either.
        QFile file(path);
        // ReadWrite does not truncate: the 23 bytes written below replace the start of the file
        // and leave its size as it was.
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write("[General]\nAppName=Huge\n");
    }
    const QVOEMConfig c = read(path);
    // missing.ini is never created, so this read yields the defaults.
    compareAll(c, read(dir.filePath("missing.ini")));
    // Shipped beside the program: left where it is.
    QVERIFY(hostilefiles::isKind(path, kind));
}

void TestOemConfig::presentEmptyKeyIsEmpty()
{
    const QVOEMConfig c = read(QStringLiteral(QUORVEL_TEST_DATA "/oem/oem-only.ini"));
    QCOMPARE(c.m_IsOEM, true);
    QCOMPARE(c.m_AppName, QString());
    // Start from the defaults and change just two fields: a key that is present but empty must
    // give an empty name, not fall back to "Quorvel", while the remaining fields keep their
    // defaults.
    QVOEMConfig expected;
    expected.m_IsOEM = true;
    expected.m_AppName.clear();
    compareAll(c, expected);
}

void TestOemConfig::conversions_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("isOem");
    QTest::addColumn<int>("passage");
    QTest::addColumn<QString>("owner");
    const QString owner = QStringLiteral("Torvik");
    // For the flag, empty, "0" and "false" in either case read as false; other text, even "x",
    // reads as true.
    QTest::newRow("flag empty") << QByteArray("IsOEM=") << false << 0 << owner;
    QTest::newRow("flag 0") << QByteArray("IsOEM=0") << false << 0 << owner;
    QTest::newRow("flag false") << QByteArray("IsOEM=false") << false << 0 << owner;
    QTest::newRow("flag FALSE") << QByteArray("IsOEM=FALSE") << false << 0 << owner;
    QTest::newRow("flag 1") << QByteArray("IsOEM=1") << true << 0 << owner;
    QTest::newRow("flag yes") << QByteArray("IsOEM=yes") << true << 0 << owner;
    QTest::newRow("flag x") << QByteArray("IsOEM=x") << true << 0 << owner;
    QTest::newRow("integer 1") << QByteArray("PassageType=1") << false << 1 << owner;
    // Text that is not a number gives 0 and leaves the other checked fields at their defaults.
    QTest::newRow("integer abc") << QByteArray("PassageType=abc") << false << 0 << owner;
    QTest::newRow("integer empty") << QByteArray("PassageType=") << false << 0 << owner;
    // An unquoted comma must not split or cut the value; the quoted row below has to give the same
    // text.
    QTest::newRow("text with comma") << QByteArray("CopyrightOwner=Torvik, Inc.") << false << 0
                                     << QStringLiteral("Torvik, Inc.");
    QTest::newRow("text quoted") << QByteArray("CopyrightOwner=\"Torvik, Inc.\"") << false << 0
                                 << QStringLiteral("Torvik, Inc.");
}

void TestOemConfig::conversions()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, isOem);
    QFETCH(int, passage);
    QFETCH(QString, owner);
    QTemporaryDir dir;
    QFile f(dir.filePath("oem.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[General]\n" + line + "\n");
    // Closing flushes the buffered line to disk before the file is read back by name.
    f.close();
    const QVOEMConfig c = read(f.fileName());
    QCOMPARE(c.m_IsOEM, isOem);
    QCOMPARE(c.m_PassageType, passage);
    QCOMPARE(c.m_CopyrightOwner, owner);
}

void TestOemConfig::saveAndReadBack()
{
    QVOEMConfig c;
    // The numbers and flags differ from the defaults (101 against 34, false against true), so a
    // key lost in writing or reading shows up. The texts contain a comma, URL separators and
    // non-Latin characters, which an INI file could mangle.
    c.m_AppName = QStringLiteral("Brand, Ltd.");
    c.m_AppInnerVersionNumber = 101;
    c.m_IsOEM = true;
    c.m_UpgradeEnable = false;
    c.m_PassageType = 1;
    c.m_BehaviorAddress_china = QStringLiteral("http://stats.brand.example/a?b=1&c=2");
    c.m_CopyrightOwner = QStringLiteral("品牌");

    QTemporaryDir dir;
    const QString path = dir.filePath("oemConfig_osx.ini");
    c.writeConfigFile(path);
    compareAll(read(path), c);

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The round trip only shows that writer and reader agree; this fixes the section header in the
    // file itself.
    QVERIFY(f.readLine().startsWith("[General]"));
}

void TestOemConfig::saveTargets_data()
{
    QTest::addColumn<int>("os");
    QTest::addColumn<QString>("name");
    // The rows pin the numeric enum values as well as the names, since the test casts the integer:
    // 3 must give "/oemConfig_osx.ini", leading slash included.
    QTest::newRow("windows") << 0 << "/oemConfig_win.ini";
    QTest::newRow("android") << 1 << "/oemConfig_android.ini";
    QTest::newRow("ios") << 2 << "/oemConfig_ios.ini";
    QTest::newRow("macos") << 3 << "/oemConfig_osx.ini";
}

void TestOemConfig::saveTargets()
{
    QFETCH(int, os);
    QFETCH(QString, name);
    QCOMPARE(QVOEMConfig::fileName(QVOEMConfig::OEM_OSType(os)), name);
}

void TestOemConfig::singleInstance()
{
    // Asked for before the application existed: defaults, and not the instance
    // that reads the file.
    QVERIFY(earlyInstance);
    compareAll(*earlyInstance, QVOEMConfig());

    QVOEMConfig *first = QVOEMConfig::GetInstance();
    QVERIFY(first != earlyInstance);
    // Once the application exists, repeated calls return the same object.
    QCOMPARE(QVOEMConfig::GetInstance(), first);
}

int main(int argc, char **argv)
{
    // Must stay ahead of the QCoreApplication below: taken after it, this would be the same
    // pointer that singleInstance() gets later, and its inequality check would fail.
    earlyInstance = QVOEMConfig::GetInstance();
    QCoreApplication app(argc, argv);
    TestOemConfig test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qvoemconfig.moc"
