/*
 * Checks how the statistics manager picks a device id and hardware address, measures online time,
 * and decides when to write and upload. Each test builds a TestHome, often plants an id or
 * statistics file in it, then starts a CYBaseInfoManager or a whole CYBehaviorLib. Results are
 * read from the unscrambled statistics file and from the loader's postByteArray signal. No event
 * loop is run, so the tests rely on writes and signals being finished when the call returns.
 */
#include "statstestsupport.h"

#include "tests/support/hostilefiles.h"

#include "stats/cybaseinfomanager.h"

#include <QSettings>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

namespace {
const QString kStoredId = QStringLiteral("6f1c2b9e-3d4a-4c5b-8e7f-0123456789ab");

QString uuidFile(const TestHome& home)
{
    return home.statsFolder() + QStringLiteral("/uuidconfig");
}

QString statsFile(const TestHome& home)
{
    return home.statsFolder() + QStringLiteral("/Quorvel_mac.xml");
}

// Unscrambles what is on disk at this moment, so a check made right after a call proves that the
// call itself wrote the file.
QByteArray storedText(const TestHome& home)
{
    return decrypted(readFile(statsFile(home)));
}

// The name and system passed here produce the file name that statsFile() expects, and the version
// is the one startReconcilesIdentity() looks for in the upload.
void initLib(CYBehaviorLib& lib)
{
    lib.initLib(QStringLiteral("Quorvel"), QStringLiteral("2.1.4"), QStringLiteral("mac"), QString(),
                QStringLiteral("hello world"));
}
} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for its namesake. Test functions declare their TestHome before the manager or library, so
// the fake machine is destroyed last.
class tst_CYBaseInfoManager : public QObject
{
    Q_OBJECT

private slots:
    void deviceId_data();
    void deviceId();
    void hostileDeviceIdFile_data();
    void hostileDeviceIdFile();
    void chooseMac_data();
    void chooseMac();
    void onlineTimeFollowsMonotonicClock();
    void startReconcilesIdentity();
    void startWithoutUploadWaitsForTimer();
    void danglingStatisticsLinkNotFollowed();
    void uploadTimerEveryHour();
    void countingRewritesFile();
    void countStopsAtLimit();
    void destructionWritesNothing();
};

void tst_CYBaseInfoManager::deviceId_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // empty: a new id is made and kept

    QTest::newRow("missing") << false << QByteArray() << QString();
    // A plain 0 counts as no id, while the row with 00 further down is kept: the match is on the
    // exact text, not on the number.
    QTest::newRow("new file") << true << QByteArray("uuid=0") << QString();
    QTest::newRow("empty id") << true << QByteArray("uuid=") << QString();
    // The quotes make the INI reader keep the blanks, so the value is not empty until it is
    // trimmed.
    QTest::newRow("blank id") << true << QByteArray("uuid=\"  \t \"") << QString();
    // QSettings splits an unquoted value at commas into a list, and a list of two has no single
    // string form, so a new id is made.
    QTest::newRow("list value") << true << QByteArray("uuid=a, b\n") << QString();
    // Whatever else is stored is this device's id, used as it stands.
    QTest::newRow("not a uuid kept") << true << QByteArray("[General]\nuuid=hello\n") << QStringLiteral("hello");
    QTest::newRow("null uuid kept") << true << QByteArray("uuid=00000000-0000-0000-0000-000000000000")
                                    << QStringLiteral("00000000-0000-0000-0000-000000000000");
    QTest::newRow("zero with more digits kept") << true << QByteArray("uuid=00") << QStringLiteral("00");
    QTest::newRow("unparsable") << true << QByteArray("[General\nuuid=\"\n\\") << QString();
    QTest::newRow("valid") << true << QByteArray("[General]\nuuid=" + kStoredId.toUtf8() + "\n") << kStoredId;
    QTest::newRow("valid without section") << true << QByteArray("uuid=" + kStoredId.toUtf8()) << kStoredId;
    // Braces and upper case survive: the text is neither parsed nor normalised.
    QTest::newRow("valid in braces") << true << QByteArray("uuid={6F1C2B9E-3D4A-4C5B-8E7F-0123456789AB}")
                                     << QStringLiteral("{6F1C2B9E-3D4A-4C5B-8E7F-0123456789AB}");
}

void tst_CYBaseInfoManager::deviceId()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    TestHome home;
    if (exists)
        QVERIFY(writeFile(uuidFile(home), content));

    QString id;
    {
        // The first manager is gone before the file is checked, so the id must have reached the
        // disk by then.
        CYBaseInfoManager manager;
        id = manager.getUUID();
    }
    if (expected.isEmpty()) {
        // 32 hex digits and 4 hyphens, without braces.
        QCOMPARE(id.size(), 36);
        // Parsing and printing again must give the same text, which a malformed or upper-case id
        // would not.
        QCOMPARE(QUuid(id).toString(QUuid::WithoutBraces), id);
        QVERIFY(!QUuid(id).isNull());
    } else {
        QCOMPARE(id, expected);
    }
    QCOMPARE(QSettings(uuidFile(home), QSettings::IniFormat).value(QStringLiteral("uuid")).toString(), id);

    // A second manager stands for the next start and must find the same id instead of making
    // another.
    CYBaseInfoManager again;
    QCOMPARE(again.getUUID(), id);
}

void tst_CYBaseInfoManager::hostileDeviceIdFile_data()
{
    hostilefiles::addRows();
}

void tst_CYBaseInfoManager::hostileDeviceIdFile()
{
    QFETCH(hostilefiles::Kind, kind);
    hostilefiles::HangGuard guard(QTest::currentDataTag());
    TestHome home;
    QVERIFY(hostilefiles::make(uuidFile(home), kind));
    // A lock left by another process lies beside the damaged file. It must not stop a new id from
    // being made, and it has to be gone afterwards.
    QVERIFY(writeFile(uuidFile(home) + QStringLiteral(".lock"), "99999\nquorvel\nhost\n"));

    QString id;
    {
        CYBaseInfoManager manager;
        id = manager.getUUID();
    }
    QVERIFY(!QUuid(id).isNull());
    QVERIFY(QFileInfo(uuidFile(home)).isFile());
    QCOMPARE(QSettings(uuidFile(home), QSettings::IniFormat).value(QStringLiteral("uuid")).toString(), id);
    // The damaged entry was moved aside unchanged, not deleted or overwritten.
    QVERIFY(hostilefiles::isKind(uuidFile(home) + QStringLiteral(".bad"), kind));
    QVERIFY(!QFile::exists(uuidFile(home) + QStringLiteral(".lock")));
    CYBaseInfoManager again;
    QCOMPARE(again.getUUID(), id);
}

// The rule behind the rows: take the first address that is neither empty nor all zeros, and give
// an empty string when there is none.
void tst_CYBaseInfoManager::chooseMac_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("mac");
    const QString zeros = QStringLiteral("00:00:00:00:00:00");
    QTest::newRow("loopback first") << QStringList{zeros, QStringLiteral("52:54:00:aa:bb:cc")}
                                    << QStringLiteral("52:54:00:aa:bb:cc");
    QTest::newRow("empty skipped") << QStringList{QString(), QStringLiteral("02:00:00:00:00:01")}
                                   << QStringLiteral("02:00:00:00:00:01");
    QTest::newRow("first valid wins") << QStringList{QStringLiteral("aa:00:00:00:00:00"), QStringLiteral("bb:00:00:00:00:00")}
                                      << QStringLiteral("aa:00:00:00:00:00");
    QTest::newRow("none") << QStringList{zeros, QString()} << QString();
    QTest::newRow("no interfaces") << QStringList() << QString();
    // Only the full all-zero form is refused; a short 00 is taken as it stands.
    QTest::newRow("short address") << QStringList{QStringLiteral("00")} << QStringLiteral("00");
}

void tst_CYBaseInfoManager::chooseMac()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, mac);
    TestHome home;
    // Set before the manager is constructed, so it cannot have seen the default addresses.
    home.platform.addresses = addresses;
    CYBaseInfoManager manager;
    QCOMPARE(manager.getMac(), mac);
    QCOMPARE(manager.getInfo()->mac, mac);
}

// Time counts from the manager's construction, not from the clock's own zero, which is why the
// fake clock's starting value of 1000 does not show. 90 minutes give 1.5 hours.
void tst_CYBaseInfoManager::onlineTimeFollowsMonotonicClock()
{
    TestHome home;
    CYBaseInfoManager manager;
    home.platform.advanceMinutes(90);
    manager.getOnlineTime();
    QCOMPARE(manager.getInfo()->OnlineTime, 1.5);
    home.platform.advanceMinutes(30);
    // getInfo() brings the time up to date by itself: 30 more minutes make 2.0.
    QCOMPARE(manager.getInfo()->OnlineTime, 2.0);
    // Asking again with the clock standing still adds nothing, so no interval is counted twice.
    QCOMPARE(manager.getInfo()->OnlineTime, 2.0);
}

void tst_CYBaseInfoManager::startReconcilesIdentity()
{
    TestHome home;
    QVERIFY(writeFile(uuidFile(home), "uuid=" + kStoredId.toUtf8()));
    // Left by an older version on another interface, already uploaded.
    QByteArray earlier = fixture(QStringLiteral("golden.txt"));
    // These flags are the ones that keep a start silent in startWithoutUploadWaitsForTimer(),
    // where the stored version is the current one. Here the version below is older, and an upload
    // is expected.
    earlier.replace("投屏助手", "Quorvel").replace("<post>0</post>", "<post>1</post>");
    earlier.replace("<startpost>1</startpost>", "<startpost>0</startpost>");
    earlier.replace("<version>2.1.4</version>", "<version>2.0.0</version>");
    QVERIFY(writeFile(statsFile(home), encrypted(earlier)));

    CYBehaviorLib lib;
    QSignalSpy posted(lib.fileLoader(), &CYBehaviorFileLoader::postByteArray);
    // Six minutes pass between construction and initLib. They are 0.1 hours, added to the stored
    // 1.5, hence the 1.6 in the upload.
    home.platform.advanceMinutes(6);
    initLib(lib);

    QCOMPARE(posted.count(), 1);
    const QByteArray upload = posted.at(0).at(0).toByteArray();
    QVERIFY(upload.contains("<version>2.1.4</version>"));
    QVERIFY(upload.contains("<mac>52:54:00:12:34:56</mac>"));
    QVERIFY(upload.contains("<exp1001>100-200,300-400</exp1001>"));
    // Counters from the file survive the start, in their stored order.
    QVERIFY(upload.contains("<id5>2</id5>\r\n<id99>1</id99>"));
    QVERIFY(upload.contains("<OnlineTime>1.6</OnlineTime>"));
    const QByteArray stored = storedText(home);
    // The post flag has gone back from 1 to 0: the new upload has not been confirmed yet.
    QVERIFY(stored.startsWith("<startpost>0</startpost>\r\n<endpost>0</endpost>\r\n<post>0</post>\r\n"));
    // The file is the flag lines followed by the very text that was uploaded.
    QVERIFY(stored.endsWith(upload));
}

void tst_CYBaseInfoManager::startWithoutUploadWaitsForTimer()
{
    TestHome home;
    {
        // A first start creates the file, so the text edited below has the current identity and
        // only its flags change.
        CYBehaviorLib lib;
        initLib(lib);
    }
    QByteArray text = storedText(home);
    text.replace("<startpost>1</startpost>", "<startpost>0</startpost>");
    text.replace("<post>0</post>", "<post>1</post>");
    QVERIFY(writeFile(statsFile(home), encrypted(text)));

    CYBehaviorLib lib;
    QSignalSpy posted(lib.fileLoader(), &CYBehaviorFileLoader::postByteArray);
    initLib(lib);
    QCOMPARE(posted.count(), 0);
    // The start left the stored text as it was, flags included.
    QCOMPARE(storedText(home), text);

    // The timer's slot posts even though the start had no reason to.
    lib.baseInfoManager()->onTimeOut();
    QCOMPARE(posted.count(), 1);
}

void tst_CYBaseInfoManager::danglingStatisticsLinkNotFollowed()
{
    TestHome home;
    const QString elsewhere = home.dir.filePath(QStringLiteral("elsewhere"));
    // The folder must exist before a link can be placed in it.
    QVERIFY(QDir().mkpath(home.statsFolder()));
    QVERIFY(QFile::link(elsewhere, statsFile(home)));
    CYBehaviorLib lib;
    initLib(lib);
    // Writing through the link would have created its target.
    QVERIFY(!QFileInfo::exists(elsewhere));
    // isFile() follows links, so the link test is needed as well.
    QVERIFY(QFileInfo(statsFile(home)).isFile() && !QFileInfo(statsFile(home)).isSymLink());
    QVERIFY(QFileInfo(statsFile(home) + QStringLiteral(".bad")).isSymLink());
    QVERIFY(storedText(home).contains("<appName>Quorvel</appName>"));
}

void tst_CYBaseInfoManager::uploadTimerEveryHour()
{
    TestHome home;
    CYBehaviorLib lib;
    const QTimer& timer = lib.baseInfoManager()->uploadTimer();
    // Running from construction, before initLib, and repeating.
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 3600000);
    QVERIFY(!timer.isSingleShot());
    initLib(lib);

    // Attached after initLib so that an upload made by the start is not counted.
    QSignalSpy posted(lib.fileLoader(), &CYBehaviorFileLoader::postByteArray);
    // The timeout signal is private to QTimer, so it is raised by name. The direct connection runs
    // the slots before this returns, which saves waiting an hour.
    QMetaObject::invokeMethod(const_cast<QTimer*>(&timer), "timeout", Qt::DirectConnection);
    QCOMPARE(posted.count(), 1);
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 3600000);
}

void tst_CYBaseInfoManager::countingRewritesFile()
{
    TestHome home;
    CYBehaviorLib lib;
    initLib(lib);
    lib.activateBehavior(Behavior_TitleUpdate);
    QVERIFY(storedText(home).contains("<SmallBehavior>\r\n<id5>1</id5>\r\n</SmallBehavior>"));
    lib.activateBehavior(Behavior_TitleUpdate);
    QVERIFY(storedText(home).contains("<SmallBehavior>\r\n<id5>2</id5>\r\n</SmallBehavior>"));
    // Unknown and negative ids are counted too, each in its own item, added in order of first use.
    lib.activateBehavior(99);
    lib.activateBehavior(-3);
    QVERIFY(storedText(home).contains("<id5>2</id5>\r\n<id99>1</id99>\r\n<id-3>1</id-3>\r\n</SmallBehavior>"));

    lib.addExpansion(Expansion_ProjectionTime, QStringLiteral("100-200"));
    QVERIFY(storedText(home).contains("<expansion>\r\n<exp1001>100-200</exp1001>\r\n</expansion>"));
    lib.addExpansion(Expansion_ProjectionTime, QStringLiteral("300-400"));
    // An empty value leaves no trace: the next one is stored as 500-600, without a leading comma.
    lib.addExpansion(Expansion_BeProjectionTime, QString());
    lib.addExpansion(Expansion_BeProjectionTime, QStringLiteral("500-600"));
    QVERIFY(storedText(home).contains(
        "<expansion>\r\n<exp1001>100-200,300-400</exp1001>\r\n<exp1002>500-600</exp1002>\r\n</expansion>"));
    QVERIFY(storedText(home).contains("<post>0</post>"));
}

void tst_CYBaseInfoManager::countStopsAtLimit()
{
    TestHome home;
    QByteArray text = fixture(QStringLiteral("golden.txt"));
    // 2147483647 is the largest int. One more activation must leave it there, since adding 1 would
    // overflow.
    text.replace("投屏助手", "Quorvel").replace("<id5>2</id5>", "<id5>2147483647</id5>");
    QVERIFY(writeFile(statsFile(home), encrypted(text)));
    CYBehaviorLib lib;
    initLib(lib);
    lib.activateBehavior(Behavior_TitleUpdate);
    QVERIFY(storedText(home).contains("<id5>2147483647</id5>"));
}

void tst_CYBaseInfoManager::destructionWritesNothing()
{
    TestHome home;
    // Held by pointer so that the library can be destroyed while the home folder is still there to
    // inspect.
    auto lib = std::make_unique<CYBehaviorLib>();
    initLib(*lib);
    lib->activateBehavior(Behavior_OpenSetting);
    const QByteArray before = readFile(statsFile(home));
    // Ten hours pass, so a write during destruction would store a different online time and change
    // the bytes.
    home.platform.advanceMinutes(600);
    lib.reset();
    QCOMPARE(readFile(statsFile(home)), before);
}

// Starts a core application without a GUI. The moc output is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(tst_CYBaseInfoManager)
#include "tst_cybaseinfomanager.moc"
