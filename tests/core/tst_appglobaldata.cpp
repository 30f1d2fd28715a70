/*
 * Checks how AppGlobalData builds the local device's record, keeps settings in config.ini, and
 * handles remote device records and argument vectors. init() gives every test and data row an
 * empty temporary directory, and env() describes a fixed machine whose data path lies inside it. A
 * settings test prepares the file or alters that description, calls collectLocalDeviceInfo(), then
 * compares the record and the file. The id also lands in the global appUID, which carries over
 * from one test to the next and means something only after a collect.
 */
#include "core/appglobaldata.h"

#include "tests/support/hostilefiles.h"

#include <QtTest>
#include <cstring>

Q_DECLARE_METATYPE(QList<QHostAddress>)

namespace {

// Keeps the order of the texts, which matters because the address lists are compared element by
// element.
QList<QHostAddress> addresses(const QStringList &texts)
{
    QList<QHostAddress> out;
    for (const QString &t : texts)
        out.append(QHostAddress(t));
    return out;
}

// A file that cannot be opened reads as empty text, so the caller's contains() check fails and
// reports it.
QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

} // namespace

class TestAppGlobalData : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void firstCollectStoresIdAndDefaults();
    void storedIdForms_data();
    void storedIdForms();
    void hostileSettingsFile_data();
    void hostileSettingsFile();
    void privateAddressSelection_data();
    void privateAddressSelection();
    void deviceName_data();
    void deviceName();
    void screensScaledAndBounded();
    void settersWriteFileAndRecord();
    void argvIsOwnedAndTerminated();
    void hostLookupTakesLowestId();
    void randomStringsDiffer();
    void sharedInstanceOutlivesApplication();

private:
    LocalEnvironment env() const;
    std::unique_ptr<QTemporaryDir> dir;
};

void TestAppGlobalData::init()
{
    // Assigning also destroys the previous directory and its files, so no config.ini reaches the
    // next test or row.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

LocalEnvironment TestAppGlobalData::env() const
{
    LocalEnvironment e;
    e.hostName = QStringLiteral("studio");
    // This subdirectory does not exist yet, so collecting has to create it; tests that write
    // config.ini beforehand call mkpath() themselves.
    e.dataPath = dir->filePath(QStringLiteral("varnholt/Quorvel"));
    return e;
}

void TestAppGlobalData::firstCollectStoresIdAndDefaults()
{
    QUuid first;
    {
        // The inner scope ends this instance before a second one reads the same file.
        AppGlobalData data;
        data.collectLocalDeviceInfo(env());
        first = appUID;
        QVERIFY(!first.isNull());
        QCOMPARE(data.getLocalDevice()->uid, first);
        QCOMPARE(data.getLocalDevice()->infoState, 1);
        QCOMPARE(data.getLocalDevice()->deviceType, quint8(DeviceTypeMac));
        QCOMPARE(data.getLocalDevice()->foundout, quint8(1));
        QCOMPARE(data.getLocalDevice()->spare2, quint8(1));
        QCOMPARE(data.getLocalDevice()->shareIn, quint8(1));
        QCOMPARE(data.getLocalDevice()->operate, quint8(0));

        // The id is on disk before anything else happens, in its readable text form.
        const QString text = readFile(env().dataPath + "/config.ini");
        // Compared as raw text because QSettings objects on one file share their state within a
        // process, so reading through another one would not prove that the id reached the disk.
        QVERIFY2(text.contains("[default]\nguid=" + first.toString()), qPrintable(text));
    }
    // Read again once the first instance is gone; by then the defaults must be in the file as
    // well.
    const QString text = readFile(env().dataPath + "/config.ini");
    QVERIFY(text.contains("autorun=true"));
    QVERIFY(text.contains("appleairplay=true"));

    // A different id in the global makes sure that the match below comes from the file and not
    // from a value left over.
    appUID = QUuid::createUuid();
    AppGlobalData again;
    again.collectLocalDeviceInfo(env());
    QCOMPARE(appUID, first);
    QCOMPARE(again.getLocalDevice()->uid, first);
}

void TestAppGlobalData::storedIdForms_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("kept");
    const QUuid id = QUuid::createUuid();
    QTest::newRow("text form") << QVariant(id.toString()) << true;
    // The ini format stores a QUuid variant as serialized bytes, not as readable text; such an id
    // must still be recognised.
    QTest::newRow("binary variant form") << QVariant(id) << true;
    QTest::newRow("garbage") << QVariant(QStringLiteral("not-an-id")) << false;
}

void TestAppGlobalData::storedIdForms()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, kept);
    {
        QDir().mkpath(env().dataPath);
        // The block's end destroys this object, which writes the value out before AppGlobalData
        // looks at the file.
        QSettings s(env().dataPath + "/config.ini", QSettings::IniFormat);
        s.setValue("default/guid", stored);
    }
    AppGlobalData data;
    data.collectLocalDeviceInfo(env());
    QVERIFY(!appUID.isNull());
    // "not-an-id" converts to a null id, which cannot equal the non-null appUID, so that row
    // expects false.
    QCOMPARE(appUID == stored.toUuid(), kept);

    QSettings s(env().dataPath + "/config.ini", QSettings::IniFormat);
    // Whatever form was stored, the file ends up with the text form of the id in use.
    QCOMPARE(s.value("default/guid").toString(), appUID.toString());
}

void TestAppGlobalData::hostileSettingsFile_data()
{
    hostilefiles::addRows();
}

void TestAppGlobalData::hostileSettingsFile()
{
    QFETCH(hostilefiles::Kind, kind);
    hostilefiles::HangGuard guard(QTest::currentDataTag());
    const QString path = env().dataPath + "/config.ini";
    QVERIFY(hostilefiles::make(path, kind));
    // Left by a write that was cut short: a lock naming a live process
    // (ourselves) that QSettings would otherwise wait on, and a copy named the
    // way QSettings names them, which cannot be told from a user's
    // "config.ini.backup" and so stays.
    QFile partial(path + ".a1B2c3");
    QVERIFY(partial.open(QIODevice::WriteOnly));
    partial.close();
    QLockFile lock(path + ".lock");
    // A timeout of 0 makes a lock that is already taken fail at once instead of waiting.
    QVERIFY(lock.tryLock(0));
    // unlock() deletes the lock file, so it is copied while held and the copy is renamed into
    // place afterwards. The result names this running process although nobody holds the lock.
    QFile(path + ".lock").copy(path + ".lock.tmp");
    lock.unlock();
    QVERIFY(QFile::rename(path + ".lock.tmp", path + ".lock"));

    AppGlobalData data;
    data.collectLocalDeviceInfo(env());
    // The defaults, and a fresh file holding the id.
    QCOMPARE(data.getLocalDevice()->shareIn, quint8(1));
    QCOMPARE(data.getLocalDevice()->name, QStringLiteral("studio"));
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QSettings(path, QSettings::IniFormat).value("default/guid").toString(), appUID.toString());
    // The unusable entry is expected to be moved aside under the ".bad" name, still of the same
    // kind, and not deleted.
    QVERIFY(hostilefiles::isKind(path + ".bad", kind));
    QVERIFY(QFile::exists(path + ".a1B2c3"));
    // The lock has to go even though the process it names is alive.
    QVERIFY(!QFile::exists(path + ".lock"));
}

void TestAppGlobalData::privateAddressSelection_data()
{
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QStringList>("list");
    // Loopback is dropped, the other two keep the order they were found in, and the single address
    // ends up as the later one, 10.0.0.7.
    QTest::newRow("last private one wins")
        << QStringList{"127.0.0.1", "192.168.1.5", "10.0.0.7"} << "10.0.0.7"
        << QStringList{"192.168.1.5", "10.0.0.7"};
    QTest::newRow("ipv6 only") << QStringList{"::1", "fe80::1"} << QString() << QStringList();
    QTest::newRow("public skipped") << QStringList{"8.8.8.8", "172.16.3.4"} << "172.16.3.4"
                                    << QStringList{"172.16.3.4"};
    // The text test is loose; peers and pages have always seen these too.
    QTest::newRow("text prefix only") << QStringList{"100.64.0.1"} << "100.64.0.1"
                                      << QStringList{"100.64.0.1"};
    QTest::newRow("nothing") << QStringList() << QString() << QStringList();
}

void TestAppGlobalData::privateAddressSelection()
{
    QFETCH(QStringList, found);
    QFETCH(QString, ip);
    QFETCH(QStringList, list);
    LocalEnvironment e = env();
    e.addresses = addresses(found);
    AppGlobalData data;
    data.collectLocalDeviceInfo(e);
    // An empty text in the row stands for a null address: no IPv4 address qualified.
    QCOMPARE(data.getLocalDevice()->ip, ip.isEmpty() ? QHostAddress() : QHostAddress(ip));
    QCOMPARE(data.getLocalDevice()->ipList, addresses(list));
}

void TestAppGlobalData::deviceName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("pattern");
    // The pattern is anchored at both ends, so exactly four characters must follow the hyphen.
    QTest::newRow("localhost gets a suffix") << "localhost" << QString() << "^localhost-[a-zA-Z0-9]{4}$";
    QTest::newRow("stored name wins") << "localhost" << "Meeting room" << "^Meeting room$";
    // Only the exact lower-case "localhost" gets a suffix.
    QTest::newRow("case matters") << "LocalHost" << QString() << "^LocalHost$";
    QTest::newRow("host name") << "studio" << QString() << "^studio$";
}

void TestAppGlobalData::deviceName()
{
    QFETCH(QString, host);
    QFETCH(QString, stored);
    QFETCH(QString, pattern);
    // An empty text means that no name was stored, so the key is not written at all; the last
    // check relies on that.
    if (!stored.isEmpty()) {
        QDir().mkpath(env().dataPath);
        QSettings s(env().dataPath + "/config.ini", QSettings::IniFormat);
        s.setValue("devicename", stored);
    }
    LocalEnvironment e = env();
    e.hostName = host;
    AppGlobalData data;
    data.collectLocalDeviceInfo(e);
    const QString name = data.getLocalDevice()->name;
    QVERIFY2(QRegularExpression(pattern).match(name).hasMatch(), qPrintable(name));

    // The generated default is not stored: the user has not named the device.
    QSettings s(env().dataPath + "/config.ini", QSettings::IniFormat);
    QCOMPARE(s.contains("devicename"), !stored.isEmpty());
}

void TestAppGlobalData::screensScaledAndBounded()
{
    LocalEnvironment e = env();
    e.screenGeometries = {QRect(0, 0, 1440, 900), QRect(1440, -100, 1440, 900)};
    e.primaryScreen = 1;
    // Sizes are scaled and positions are not: 1440x900 becomes 2880x1800, while the second screen
    // stays at x 1440, y -100.
    e.devicePixelRatio = 2.0;
    AppGlobalData data;
    data.collectLocalDeviceInfo(e);
    const DeviceInfo *local = data.getLocalDevice();
    QCOMPARE(local->screenCount, 2);
    QCOMPARE(local->screens[1].width, quint16(2880));
    QCOMPARE(local->screens[1].height, quint16(1800));
    QCOMPARE(local->screens[1].x, qint16(1440));
    QCOMPARE(local->screens[1].y, qint16(-100));
    QCOMPARE(local->screens[1].index, quint8(1));
    QCOMPARE(local->screens[0].isPrimary, quint8(0));
    QCOMPARE(local->screens[1].isPrimary, quint8(1));
    // Entries past the last screen stay zero.
    QCOMPARE(local->screens[2].width, quint16(0));

    e.devicePixelRatio = 1.0;
    e.primaryScreen = 0;
    e.screenGeometries.clear();
    for (int i = 0; i < 10; ++i)
        e.screenGeometries.append(QRect(i * 800, 0, 800, 600));
    AppGlobalData many;
    many.collectLocalDeviceInfo(e);
    // screenCount keeps the real number, ten, while only eight screens are recorded. Code that
    // walks the records must stop at validScreenCount().
    QCOMPARE(many.getLocalDevice()->screenCount, 10);
    QCOMPARE(many.getLocalDevice()->validScreenCount(), 8);
    QCOMPARE(many.getLocalDevice()->screens[7].x, qint16(7 * 800));
    QCOMPARE(many.getLocalDevice()->screens[7].index, quint8(7));
}

void TestAppGlobalData::settersWriteFileAndRecord()
{
    AppGlobalData data;
    data.collectLocalDeviceInfo(env());
    // The setters change this same object in place, so the pointer taken here shows their effect.
    DeviceInfo *local = data.getLocalDevice();

    data.setOperate(true);
    data.setShareIn(false);
    data.setFoundout(true);
    data.setStartMini(true);
    data.setDeviceName(QStringLiteral("Lab"));
    QCOMPARE(local->operate, quint8(1));
    QCOMPARE(local->shareIn, quint8(0));
    QCOMPARE(local->foundout, quint8(1));
    QCOMPARE(local->name, QStringLiteral("Lab"));

    QSettings s(env().dataPath + "/config.ini", QSettings::IniFormat);
    QCOMPARE(s.value("operate").toBool(), true);
    QCOMPARE(s.value("sharein").toBool(), false);
    QCOMPARE(s.value("foundout").toBool(), true);
    QCOMPARE(s.value("startmini").toBool(), true);
    QCOMPARE(s.value("devicename").toString(), QStringLiteral("Lab"));
    // Getters read the file, not a cache.
    s.setValue("operate", false);
    // Writes the change out now instead of waiting for an event loop, which does not run here.
    s.sync();
    QCOMPARE(data.getOperate(), false);
}

void TestAppGlobalData::argvIsOwnedAndTerminated()
{
    AppGlobalData data;
    // With no arguments set there is no vector, so callers must expect null.
    QVERIFY(!data.getArgv());

    data.args = QStringList{"qvviewer", "-encodings", "tight", "-compress", "6", "-quality", "6"};
    auto argv = data.getArgv();
    QVERIFY(argv);
    QCOMPARE(argv->argc(), 7);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(QByteArray(argv->argv()[i]), data.args.at(i).toLocal8Bit());
    // The entry after the last argument is null, as C programs expect of argv.
    QCOMPARE(argv->argv()[7], nullptr);

    // Two vectors never share strings.
    auto other = data.getArgv();
    QVERIFY(other->argv()[1] != argv->argv()[1]);

    // A client that consumes "-encodings tight" moves the rest down and keeps
    // a pointer to "tight"; the string must outlive that and be freed once.
    char **v = argv->argv();
    const char *encodings = v[2];
    // Moves entries 3 to 7 down to 1 to 5: four strings and the null. argc drops from 7 to 5, and
    // entry 5 is the new null end.
    std::memmove(&v[1], &v[3], sizeof(char *) * 5); // rest plus the null entry
    argv->argc() -= 2;
    QCOMPARE(argv->argv()[argv->argc()], nullptr);
    QCOMPARE(QByteArray(encodings), QByteArray("tight"));
    // The array no longer lists "-encodings" and "tight", and its last "6" now appears twice.
    // Freeing by walking the array would leak two strings and free one twice, so the owner has to
    // remember its strings separately.
    argv.reset();
    other.reset();
}

void TestAppGlobalData::hostLookupTakesLowestId()
{
    AppGlobalData data;
    const QHostAddress shared(QStringLiteral("10.77.0.9"));
    const QUuid low("{00000000-0000-0000-0000-000000000001}");
    const QUuid high("{ffffffff-0000-0000-0000-000000000001}");
    // The higher id goes in first, so the lookup cannot pass by returning whichever record was
    // added first.
    for (const QUuid &id : {high, low}) {
        auto *info = new DeviceInfo;
        info->uid = id;
        info->ip = shared;
        // The map takes the record over; the test does not delete it.
        data.getRemoteDevices()->insert(id, info);
    }
    QCOMPARE(data.getDeviceInfoFromHostAddr(shared)->uid, low);
    QUuid found;
    QVERIFY(data.getUidFromHostAddr(shared, found));
    QCOMPARE(found, low);
    QVERIFY(!data.getDeviceInfoFromHostAddr(QHostAddress(QStringLiteral("10.77.0.8"))));
    // The record hidden behind the shared address can still be reached by its id.
    QCOMPARE(data.getDeviceInfoFromUID(high)->uid, high);

    data.clearRemoteDevices();
    QVERIFY(data.getRemoteDevices()->isEmpty());
    QVERIFY(!data.getDeviceInfoFromUID(high));
}

void TestAppGlobalData::randomStringsDiffer()
{
    // Reseeding from the clock would hand out the same text all second long.
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString s = AppGlobalData::getRandomString(8);
        QVERIFY(QRegularExpression("^[a-zA-Z0-9]{8}$").match(s).hasMatch());
        seen.insert(s);
    }
    // With 62 characters in 8 places a repeat is very unlikely, whereas text that changed once a
    // second would give only one or two values in 20 quick calls.
    QVERIFY(seen.size() > 15);
    QCOMPARE(AppGlobalData::getRandomString(0), QString());
}

void TestAppGlobalData::sharedInstanceOutlivesApplication()
{
    // The shared instance is made on first use and destroyed after main()
    // returns, when the application object is gone: its destructor must only
    // free its records (ASan watches this one).
    AppGlobalData *shared = AppGlobalData::d();
    QCOMPARE(AppGlobalData::d(), shared);
    QCOMPARE(shared->getHost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(shared->getPort(), 14131);
    QCOMPARE(shared->isRoot(), 1);
    auto *peer = new DeviceInfo;
    peer->uid = QUuid::createUuid();
    // Stays in the map, so the destructor has a record to free after main() has returned.
    shared->getRemoteDevices()->insert(peer->uid, peer);
    shared->setScreenSaver(false);
    shared->setScreenSaver(true);
}

// Creates a QCoreApplication, so no display is needed: screens and addresses come from env(). That
// object is local to main() and is gone before static objects are destroyed, which the last test
// depends on.
QTEST_GUILESS_MAIN(TestAppGlobalData)
#include "tst_appglobaldata.moc"
