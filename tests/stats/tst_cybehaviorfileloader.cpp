/*
 * Checks the statistics file format and how the loader behaves when the disk or the content is
 * bad. The tests hand a record to CYBehaviorFileLoader, which keeps hold of it: later calls such
 * as fileWriteAll(), onPostByteArray() and onResetWriteFile() act on that same record without
 * being given it again. Fixtures pin the exact bytes of the plain and the scrambled form. The
 * damage tests pair a record in memory with a different one on disk, so the outcome shows which of
 * the two won.
 */
#include "statstestsupport.h"

#include "tests/support/hostilefiles.h"

#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The record behind golden.txt and golden.hex: change a value here and both fixtures must change
// with it. exp1002 is empty on purpose, to show that an item without a value is still written and
// read.
S_Info goldenRecord()
{
    S_Info info;
    info.uuid = QStringLiteral("6f1c2b9e-3d4a-4c5b-8e7f-0123456789ab");
    info.appName = QStringLiteral("投屏助手");
    info.version = QStringLiteral("2.1.4");
    info.os = QStringLiteral("mac");
    info.mac = QStringLiteral("52:54:00:12:34:56");
    info.moblie = QStringLiteral("hello world");
    info.OnlineTime = 1.5;
    info.expansions = {S_Expansion(QStringLiteral("exp1001"), QStringLiteral("100-200,300-400")),
                       S_Expansion(QStringLiteral("exp1002"), QString())};
    info.behaviors = {{5, 2}, {99, 1}};
    return info;
}

// What a start holds in memory before the file is read.
S_Info memoryRecord()
{
    // Name and system match goldenRecord(), so both records lead to the same file. The id,
    // expansions and counters differ, so a test can see whether a value came from disk or stayed
    // from memory.
    S_Info info;
    info.uuid = QStringLiteral("11111111-2222-3333-4444-555555555555");
    info.appName = QStringLiteral("投屏助手");
    info.os = QStringLiteral("mac");
    info.expansions = {S_Expansion(QStringLiteral("exp1001"), QStringLiteral("memory"))};
    info.behaviors = {{3, 7}};
    return info;
}

// Flattens the counters in stored order, so one comparison covers ids, counts, order and
// duplicates: {5, 2} and {99, 1} become "5:2 99:1".
QString behaviorsText(const S_Info& info)
{
    QStringList out;
    for (const S_InfoBehavior& behavior : info.behaviors)
        out << QStringLiteral("%1:%2").arg(behavior.id).arg(behavior.count);
    return out.join(QLatin1Char(' '));
}

// An empty value still shows its key, as in "exp1002=", so it can be told from a missing item.
QString expansionsText(const S_Info& info)
{
    QStringList out;
    for (const S_Expansion& expansion : info.expansions)
        out << expansion.key + QLatin1Char('=') + expansion.value();
    return out.join(QLatin1Char(' '));
}

} // namespace

// Slots ending in _data supply the rows for their namesakes. Tests that touch the disk make their
// own TestHome, so no file carries over from one row to the next.
class tst_CYBehaviorFileLoader : public QObject
{
    Q_OBJECT

private slots:
    void goldenFile();
    void scrambling_data();
    void scrambling();
    void onlineTimeFormat_data();
    void onlineTimeFormat();
    void valuesAreEscaped();
    void corruptFile_data();
    void corruptFile();
    void hostileFile_data();
    void hostileFile();
    void damagedFileStaysWithoutRoomAside_data();
    void damagedFileStaysWithoutRoomAside();
    void writeFailureKeepsRecord_data();
    void writeFailureKeepsRecord();
    void failedCommitKeepsOldFile();
    void fileNameStaysInFolder_data();
    void fileNameStaysInFolder();
    void uploadTextAndReset();
    void uploadCarriesRawValues_data();
    void uploadCarriesRawValues();
};

void tst_CYBehaviorFileLoader::goldenFile()
{
    TestHome home;
    S_Info info = goldenRecord();
    CYBehaviorFileLoader loader;
    loader.onWriteFile(&info);

    QCOMPARE(loader.text(), fixture(QStringLiteral("golden.txt")));
    const QString path = home.statsFolder() + QStringLiteral("/投屏助手_mac.xml");
    QCOMPARE(readFile(path), fixture(QStringLiteral("golden.hex")));

    S_Info back;
    // Name and system are all the reader needs to find the file.
    back.appName = info.appName;
    back.os = info.os;
    // This field is written to the file but not taken back from it, so the value set here has to
    // survive the read.
    back.moblie = QStringLiteral("not read from the file");
    CYBehaviorFileLoader reader;
    QSignalSpy finished(&reader, &CYBehaviorFileLoader::readFileFinish);
    reader.onReadFile(&back);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(back.uuid, info.uuid);
    QCOMPARE(back.version, info.version);
    QCOMPARE(back.mac, info.mac);
    QCOMPARE(back.moblie, QStringLiteral("not read from the file"));
    QCOMPARE(back.OnlineTime, 1.5);
    QCOMPARE(back.startpost, 1);
    QCOMPARE(back.post, 0);
    QCOMPARE(expansionsText(back), QStringLiteral("exp1001=100-200,300-400 exp1002="));
    QCOMPARE(behaviorsText(back), QStringLiteral("5:2 99:1"));

    // With the one unread field put back, writing must reproduce the file byte for byte: nothing
    // else was lost in reading.
    back.moblie = info.moblie;
    reader.onWriteFile(&back);
    QCOMPARE(readFile(path), fixture(QStringLiteral("golden.hex")));
}

// The rule the rows pin down: each byte goes up by 10, minus 255 if it passes 255, and is written
// as two hex digits. So "a", 97, becomes 107 or 6b. No byte turns into 00.
void tst_CYBehaviorFileLoader::scrambling_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("back");
    QTest::newRow("letters") << QByteArray("abc") << QByteArray("6b6c6d") << QByteArray("abc");
    QTest::newRow("line end") << QByteArray("\r\n") << QByteArray("1714") << QByteArray("\r\n");
    QTest::newRow("245 is the last shifted up") << QByteArray("\xf5") << QByteArray("ff") << QByteArray("\xf5");
    // 246 + 10 is 256, and 256 - 255 is 1.
    QTest::newRow("246 wraps to 1") << QByteArray("\xf6") << QByteArray("01") << QByteArray("\xf6");
    // 255 comes back as the end marker: the text ends there.
    QTest::newRow("255 wraps to 10") << QByteArray("a\xff") << QByteArray("6b0a") << QByteArray("a");
    // The length is given explicitly, because the literal alone would end at its zero byte before
    // the scrambling ever saw it.
    QTest::newRow("stops at a zero byte") << QByteArray("ab\0cd", 5) << QByteArray("6b6c") << QByteArray("ab");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
}

void tst_CYBehaviorFileLoader::scrambling()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, back);
    QCOMPARE(encrypted(plain), stored);
    QCOMPARE(decrypted(stored), back);
    // Hex digits are accepted in either case, although writing produces lower case.
    QCOMPARE(decrypted(stored.toUpper()), back);
}

void tst_CYBehaviorFileLoader::onlineTimeFormat_data()
{
    QTest::addColumn<double>("hours");
    QTest::addColumn<QByteArray>("item");
    // The number is padded to three characters, so zero gets two leading spaces while 1.5 already
    // fills the width.
    QTest::newRow("zero") << 0.0 << QByteArray("<OnlineTime>  0</OnlineTime>\r\n");
    QTest::newRow("one and a half") << 1.5 << QByteArray("<OnlineTime>1.5</OnlineTime>\r\n");
    // Six significant digits are kept, so a large value is rounded and written with an exponent.
    QTest::newRow("large") << 1234567.0 << QByteArray("<OnlineTime>1.23457e+06</OnlineTime>\r\n");
}

void tst_CYBehaviorFileLoader::onlineTimeFormat()
{
    QFETCH(double, hours);
    QFETCH(QByteArray, item);
    TestHome home;
    // A comma locale must not reach the file: the reader would take "1,5" as 0.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    S_Info info = goldenRecord();
    info.OnlineTime = hours;
    CYBehaviorFileLoader loader;
    loader.onWriteFile(&info);
    // Put back before the first check, because a failing check returns at once and would leave the
    // German locale to later tests.
    QLocale::setDefault(QLocale::c());
    QVERIFY2(loader.text().contains(item), loader.text().constData());

    S_Info back = memoryRecord();
    loader.onReadFile(&back);
    // The expected value takes the same rounding: 1234567 is written as 1.23457e+06 and reads back
    // as 1234570.
    QCOMPARE(back.OnlineTime, QString::asprintf("%g", hours).toDouble());
}

void tst_CYBehaviorFileLoader::valuesAreEscaped()
{
    TestHome home;
    S_Info info = goldenRecord();
    // The value contains its own closing tag, which unescaped would end the item early.
    info.version = QStringLiteral("2.1 <beta> & </version>");
    // Holds a complete fake item and a ready-made entity. The entity's ampersand must be escaped
    // again, or it would read back as a bare "&".
    info.expansions = {S_Expansion(QStringLiteral("exp1001"), QStringLiteral("1>2<exp9>3</exp9>&amp;")),
                       S_Expansion(QStringLiteral("exp1002"), QStringLiteral("5-6"))};
    CYBehaviorFileLoader loader;
    loader.onWriteFile(&info);
    QVERIFY(loader.text().contains("<version>2.1 &lt;beta&gt; &amp; &lt;/version&gt;</version>\r\n"));
    QVERIFY(loader.text().contains("<exp1001>1&gt;2&lt;exp9&gt;3&lt;/exp9&gt;&amp;amp;</exp1001>\r\n"));

    S_Info back = memoryRecord();
    loader.onReadFile(&back);
    QCOMPARE(back.version, info.version);
    QCOMPARE(back.uuid, info.uuid);
    QCOMPARE(expansionsText(back), QStringLiteral("exp1001=1>2<exp9>3</exp9>&amp; exp1002=5-6"));
    QCOMPARE(behaviorsText(back), QStringLiteral("5:2 99:1"));
}

void tst_CYBehaviorFileLoader::corruptFile_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("replaced");      // taken as holding nothing and rewritten from memory
    QTest::addColumn<QString>("expansions"); // what the record holds after reading
    QTest::addColumn<QString>("behaviors");
    QTest::addColumn<double>("onlineTime");

    const QByteArray golden = fixture(QStringLiteral("golden.txt"));
    // Swaps one piece of the golden text and scrambles the result, so the damage lies in the
    // content and not in the encoding.
    const auto edited = [&golden](const char* from, const char* to) {
        return encrypted(QByteArray(golden).replace(from, to));
    };
    // Rows whose file is read: only the named part differs from the golden record.
    const auto readRow = [](const char* name, const QByteArray& stored, const QString& behaviors = QStringLiteral("5:2 99:1"),
                            double onlineTime = 1.5,
                            const QString& expansions = QStringLiteral("exp1001=100-200,300-400 exp1002=")) {
        // The false marks a file that must be left on disk exactly as it was, even though part of
        // it is damaged.
        QTest::newRow(name) << stored << false << expansions << behaviors << onlineTime;
    };
    // Rows whose file holds nothing usable: the record in memory stays whole.
    const auto replacedRow = [](const char* name, const QByteArray& stored) {
        // The online time is 0 here because the record in memory has none and nothing may be taken
        // from the file.
        QTest::newRow(name) << stored << true << QStringLiteral("exp1001=memory") << QStringLiteral("3:7") << 0.0;
    };

    replacedRow("empty", QByteArray());
    replacedRow("garbage", encrypted("this is not a statistics file\r\n<uuid>"));
    replacedRow("not hex at all", "<?xml version=\"1.0\"?>\n<Behavior/>\n");
    // The rest of this file is intact, but without an id the whole record counts as unusable.
    replacedRow("empty uuid", edited("6f1c2b9e-3d4a-4c5b-8e7f-0123456789ab", ""));

    // A lone digit at the end is half a byte and must not spoil what comes before it.
    readRow("odd length", encrypted(golden) + "6");
    // Ten characters replace the ten digits of the version, so the pairs after it stay aligned and
    // only that value is damaged.
    readRow("non-hex digits", QByteArray(encrypted(golden)).replace(encrypted("2.1.4"), "zzxx!!..??"));
    readRow("unclosed counter block", edited("</SmallBehavior>\r\n", ""));
    readRow("unclosed expansion block", edited("</expansion>\r\n", ""));
    // Without its closing tag the item is lost, but the one after it is still found.
    readRow("unclosed counter item", edited("<id5>2</id5>", "<id5>2"), QStringLiteral("99:1"));
    readRow("counter without value tag", edited("<id5>2</id5>", "<id52</id5>"), QStringLiteral("99:1"));
    // Repeated ids are neither merged nor dropped: 5 appears twice, with 2 and with 3.
    readRow("duplicate ids kept apart", edited("<id5>2</id5>", "<id5>2</id5>\r\n<id5>3</id5>"),
            QStringLiteral("5:2 5:3 99:1"));
    // An id or count that is not a number becomes 0, and the item is kept.
    readRow("counts that are not numbers", edited("<id5>2</id5>", "<idx>y</idx>"), QStringLiteral("0:0 99:1"));
    readRow("raw brackets of an older file", fixture(QStringLiteral("raw-brackets.hex")), QStringLiteral("5:2 99:1"), 1.5,
            QStringLiteral("exp1001=a>b exp1002=x<y"));
    readRow("online time not a number", edited(">1.5<", ">1,5<"), QStringLiteral("5:2 99:1"), 0.0);
    // Text that parses as a number but is not finite falls back to 0 too, as does the overflowing
    // 1e999 below.
    readRow("online time nan", edited(">1.5<", ">nan<"), QStringLiteral("5:2 99:1"), 0.0);
    readRow("online time infinite", edited(">1.5<", ">1e999<"), QStringLiteral("5:2 99:1"), 0.0);

    QByteArray truncated = encrypted(golden);
    // The insertion point is the length of the scrambled text before the block, two digits per
    // byte. There 0a decodes to the end marker, so the fields ahead of it come from the file while
    // expansions and counters stay as they were in memory.
    truncated.insert(encrypted(golden.left(golden.indexOf("<expansion>"))).size(), "0a");
    readRow("end marker before the blocks", truncated, QStringLiteral("3:7"), 1.5, QStringLiteral("exp1001=memory"));
}

void tst_CYBehaviorFileLoader::corruptFile()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, replaced);
    QFETCH(QString, expansions);
    QFETCH(QString, behaviors);
    QFETCH(double, onlineTime);

    TestHome home;
    S_Info info = memoryRecord();
    const QString path = CYBehaviorFileLoader::filePath(info);
    QVERIFY(writeFile(path, stored));

    CYBehaviorFileLoader loader;
    QSignalSpy finished(&loader, &CYBehaviorFileLoader::readFileFinish);
    loader.onReadFile(&info);
    // The signal comes exactly once however bad the file is, so a caller waiting for it is not
    // left hanging.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(expansionsText(info), expansions);
    QCOMPARE(behaviorsText(info), behaviors);
    QCOMPARE(info.OnlineTime, onlineTime);
    if (replaced) {
        QCOMPARE(info.uuid, memoryRecord().uuid);
        // Rebuilds the plain text from the record now in memory, to compare with what the read put
        // on disk.
        loader.toByteArrayXML();
        QCOMPARE(decrypted(readFile(path)), loader.text());
        // What could not be read is kept aside, not thrown away.
        QCOMPARE(readFile(path + QStringLiteral(".bad")), stored);
    } else {
        QCOMPARE(info.uuid, QStringLiteral("6f1c2b9e-3d4a-4c5b-8e7f-0123456789ab"));
        // A file that could be used is not rewritten by reading it.
        QCOMPARE(readFile(path), stored);
    }
}

void tst_CYBehaviorFileLoader::hostileFile_data()
{
    hostilefiles::addRows();
}

void tst_CYBehaviorFileLoader::hostileFile()
{
    QFETCH(hostilefiles::Kind, kind);
    hostilefiles::HangGuard guard(QTest::currentDataTag());
    TestHome home;
    S_Info info = memoryRecord();
    const QString path = CYBehaviorFileLoader::filePath(info);
    QVERIFY(hostilefiles::make(path, kind));
    // Left by a write that was cut short, beside a backup of the user's own.
    QVERIFY(writeFile(path + QStringLiteral(".quorvel-tmp-Xy12Zw"), "partial"));
    QVERIFY(writeFile(path + QStringLiteral(".backup"), "the user's"));

    CYBehaviorFileLoader loader;
    QSignalSpy finished(&loader, &CYBehaviorFileLoader::readFileFinish);
    loader.onReadFile(&info);
    QCOMPARE(finished.count(), 1);
    // Nothing from the damaged file may leak into the record: id, expansions and counters are
    // still those from memory.
    QCOMPARE(info.uuid, memoryRecord().uuid);
    QCOMPARE(expansionsText(info), QStringLiteral("exp1001=memory"));
    QCOMPARE(behaviorsText(info), QStringLiteral("3:7"));

    // A fresh record in its place, the damaged thing kept aside as it was.
    QVERIFY(QFileInfo(path).isFile());
    loader.toByteArrayXML();
    QCOMPARE(decrypted(readFile(path)), loader.text());
    QVERIFY(hostilefiles::isKind(path + QStringLiteral(".bad"), kind));
    // Leftovers are told apart by name: the unfinished temporary file is removed, while the
    // backup, which merely shares the prefix, stays.
    QVERIFY(!QFile::exists(path + QStringLiteral(".quorvel-tmp-Xy12Zw")));
    QCOMPARE(readFile(path + QStringLiteral(".backup")), QByteArray("the user's"));
}

void tst_CYBehaviorFileLoader::damagedFileStaysWithoutRoomAside_data()
{
    QTest::addColumn<bool>("huge");
    QTest::newRow("unreadable text") << false;
    QTest::newRow("200 MB file") << true;
}

void tst_CYBehaviorFileLoader::damagedFileStaysWithoutRoomAside()
{
    QFETCH(bool, huge);
    TestHome home;
    S_Info info = memoryRecord();
    const QString path = CYBehaviorFileLoader::filePath(info);
    const QByteArray damaged = "not a statistics file";
    if (huge)
        QVERIFY(hostilefiles::make(path, hostilefiles::Kind::Huge));
    else
        QVERIFY(writeFile(path, damaged));
    // Every name it could be set aside as is the user's own.
    QStringList taken{path + QStringLiteral(".bad")};
    for (int i = 1; i <= 9; ++i)
        taken << path + QStringLiteral(".bad.%1").arg(i);
    // Each file holds its own path as content, so an overwritten or swapped one shows up in the
    // last check.
    for (const QString& name : taken)
        QVERIFY(writeFile(name, name.toUtf8()));

    CYBehaviorFileLoader loader;
    loader.onReadFile(&info);
    QCOMPARE(info.uuid, memoryRecord().uuid);
    QCOMPARE(behaviorsText(info), QStringLiteral("3:7"));
    // The record lives on in memory; the file it could not read stays as it is.
    info.behaviors.append({5, 1});
    // With no free name to move the damaged file to, the write has to give way too, not only the
    // read.
    loader.onWriteFile(&info);
    QCOMPARE(behaviorsText(info), QStringLiteral("3:7 5:1"));
    if (huge)
        QVERIFY(hostilefiles::isKind(path, hostilefiles::Kind::Huge));
    else
        QCOMPARE(readFile(path), damaged);
    for (const QString& name : taken)
        QCOMPARE(readFile(name), name.toUtf8());
}

void tst_CYBehaviorFileLoader::writeFailureKeepsRecord_data()
{
    QTest::addColumn<bool>("folderIsFile");
    QTest::newRow("file path is a directory") << false;
    QTest::newRow("statistics folder is a file") << true;
}

void tst_CYBehaviorFileLoader::writeFailureKeepsRecord()
{
    QFETCH(bool, folderIsFile);
    TestHome home;
    S_Info info = goldenRecord();
    const QString path = CYBehaviorFileLoader::filePath(info);
    if (folderIsFile) {
        // A plain file takes the folder's name, so the folder cannot be created.
        QVERIFY(writeFile(home.statsFolder(), "in the way"));
    } else {
        // Creates a directory under the very name the statistics file should have.
        QVERIFY(QDir().mkpath(path));
    }

    CYBehaviorFileLoader loader;
    QSignalSpy written(&loader, &CYBehaviorFileLoader::writeFileFinish);
    loader.onWriteFile(&info);
    // The signal means that the attempt is over, not that it succeeded: it comes although nothing
    // was written.
    QCOMPARE(written.count(), 1);
    QVERIFY(!QFileInfo(path).isFile());
    QCOMPARE(behaviorsText(info), QStringLiteral("5:2 99:1"));

    if (folderIsFile)
        QVERIFY(QFile::remove(home.statsFolder()));
    else
        QVERIFY(QDir().rmdir(path));
    // The same loader tries again with the record it kept, and once the obstacle is gone the
    // result is the complete golden file.
    QVERIFY(loader.fileWriteAll());
    QCOMPARE(readFile(path), fixture(QStringLiteral("golden.hex")));
}

void tst_CYBehaviorFileLoader::failedCommitKeepsOldFile()
{
    TestHome home;
    S_Info info = goldenRecord();
    CYBehaviorFileLoader loader;
    loader.onWriteFile(&info);
    const QString path = CYBehaviorFileLoader::filePath(info);
    QCOMPARE(readFile(path), fixture(QStringLiteral("golden.hex")));

    // A full disk, as far as this process can tell: writes beyond 64 bytes fail.
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write return an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, since an ordinary process could not raise a lowered hard
    // limit again.
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    info.behaviors.append({7, 1});
    // The result is stored and not checked here: a failing check would return with the limit still
    // in force, and the limit covers every file this process writes, a test log included.
    const bool ok = loader.fileWriteAll();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!ok);
    QCOMPARE(readFile(path), fixture(QStringLiteral("golden.hex")));
    // The old file is the only one in the folder, so the failed attempt has cleaned up its
    // temporary file.
    QCOMPARE(QDir(home.statsFolder()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    QVERIFY(loader.fileWriteAll());
    // The counter added before the failure is still in memory, and the retry above wrote it.
    QCOMPARE(behaviorsText(info), QStringLiteral("5:2 99:1 7:1"));
}

// Slashes, backslashes and zero characters become underscores, and so do dots at the start of the
// name; other dots stay.
void tst_CYBehaviorFileLoader::fileNameStaysInFolder_data()
{
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << QStringLiteral("Quorvel") << QStringLiteral("Quorvel_mac.xml");
    QTest::newRow("CJK") << QStringLiteral("投屏助手") << QStringLiteral("投屏助手_mac.xml");
    // The two leading dots and the slash give three underscores, the inner dots stay, and the
    // second slash gives one more: "___.._evil".
    QTest::newRow("parent folders") << QStringLiteral("../../evil") << QStringLiteral("___.._evil_mac.xml");
    QTest::newRow("absolute") << QStringLiteral("/etc/x") << QStringLiteral("_etc_x_mac.xml");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a_b_mac.xml");
    QTest::newRow("hidden") << QStringLiteral(".name") << QStringLiteral("_name_mac.xml");
    QTest::newRow("inner dots kept") << QStringLiteral("a..b") << QStringLiteral("a..b_mac.xml");
    // The explicit length of 3 keeps the zero character inside the string.
    QTest::newRow("nul") << QString::fromUtf16(u"a\0b", 3) << QStringLiteral("a_b_mac.xml");
}

void tst_CYBehaviorFileLoader::fileNameStaysInFolder()
{
    QFETCH(QString, appName);
    QFETCH(QString, fileName);
    TestHome home;
    S_Info info = goldenRecord();
    info.appName = appName;
    const QString path = CYBehaviorFileLoader::filePath(info);
    QCOMPARE(path, home.statsFolder() + QLatin1Char('/') + fileName);

    CYBehaviorFileLoader loader;
    loader.onWriteFile(&info);
    QVERIFY(QFileInfo(path).isFile());
    // Hidden entries are listed because .uuid starts with a dot. Anything else here would mean a
    // file was written outside the statistics folder.
    QCOMPARE(QDir(home.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral(".uuid")});
}

void tst_CYBehaviorFileLoader::uploadTextAndReset()
{
    TestHome home;
    S_Info info = goldenRecord();
    // A recognisable number, to follow the revision from the record into the signal and back into
    // the reset.
    info.revision = 4;
    CYBehaviorFileLoader loader;
    loader.onWriteFile(&info);
    QSignalSpy posted(&loader, &CYBehaviorFileLoader::postByteArray);
    loader.onPostByteArray();
    QCOMPARE(posted.count(), 1);

    const QByteArray golden = fixture(QStringLiteral("golden.txt"));
    // The upload is the file text from the <Behavior> tag on; the flag lines before it stay on
    // this machine.
    QCOMPARE(posted.at(0).at(0).toByteArray(), golden.mid(golden.indexOf("<Behavior>")));
    QCOMPARE(posted.at(0).at(1).value<quint64>(), quint64(4));
    // Not marked as sent before the server answers.
    QCOMPARE(info.post, 0);

    // Plays the server's confirmation for revision 4. The record is then marked as sent and its
    // expansions are emptied.
    loader.onResetWriteFile(4);
    QCOMPARE(info.post, 1);
    QCOMPARE(expansionsText(info), QString());
    QByteArray expected = golden;
    expected.replace("<post>0</post>", "<post>1</post>");
    // Only the items go: the expansion tags around them and the counters remain in the file.
    expected.replace("<exp1001>100-200,300-400</exp1001>\r\n<exp1002></exp1002>\r\n", "");
    QCOMPARE(decrypted(readFile(CYBehaviorFileLoader::filePath(info))), expected);
}

// The upload escapes only angle brackets and leaves ampersands raw; the file escapes both. Each
// row gives the two forms of one value side by side.
void tst_CYBehaviorFileLoader::uploadCarriesRawValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("inUpload");
    QTest::addColumn<QByteArray>("inFile");
    QTest::newRow("ampersand raw") << QStringLiteral("a & b") << QByteArray("a & b") << QByteArray("a &amp; b");
    QTest::newRow("entity text raw") << QStringLiteral("&lt;") << QByteArray("&lt;") << QByteArray("&amp;lt;");
    QTest::newRow("angle brackets escaped") << QStringLiteral("1<2>3") << QByteArray("1&lt;2&gt;3")
                                            << QByteArray("1&lt;2&gt;3");
    QTest::newRow("closing tag escaped") << QStringLiteral("</exp1001>") << QByteArray("&lt;/exp1001&gt;")
                                         << QByteArray("&lt;/exp1001&gt;");
    QTest::newRow("UTF-8 and quotes raw") << QStringLiteral("投屏 \"x\" 'y'")
                                          << QStringLiteral("投屏 \"x\" 'y'").toUtf8()
                                          << QStringLiteral("投屏 \"x\" 'y'").toUtf8();
}

void tst_CYBehaviorFileLoader::uploadCarriesRawValues()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, inUpload);
    QFETCH(QByteArray, inFile);
    TestHome home;
    S_Info info = goldenRecord();
    // The same value goes into a plain field and into an expansion, to show that both follow the
    // same rule in the upload.
    info.moblie = value;
    info.expansions = {S_Expansion(QStringLiteral("exp1001"), value)};
    CYBehaviorFileLoader loader;
    loader.onWriteFile(&info);
    QSignalSpy posted(&loader, &CYBehaviorFileLoader::postByteArray);
    loader.onPostByteArray();
    QCOMPARE(posted.count(), 1);
    const QByteArray upload = posted.at(0).at(0).toByteArray();
    QVERIFY(upload.contains("<moblie>" + inUpload + "</moblie>\r\n"));
    QVERIFY(upload.contains("<exp1001>" + inUpload + "</exp1001>\r\n"));
    // The file keeps its own escaping and reads back the same text.
    const QByteArray stored = decrypted(readFile(CYBehaviorFileLoader::filePath(info)));
    QVERIFY(stored.contains("<exp1001>" + inFile + "</exp1001>\r\n"));
    // Starts from a record with other expansions, so a match below can only have come from the
    // file.
    S_Info back = memoryRecord();
    loader.onReadFile(&back);
    QCOMPARE(expansionsText(back), QStringLiteral("exp1001=") + value);
}

// Starts a core application without a GUI. The moc output has to be included after the class,
// which is defined in this source file.
QTEST_GUILESS_MAIN(tst_CYBehaviorFileLoader)
#include "tst_cybehaviorfileloader.moc"
