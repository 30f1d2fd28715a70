/*
 * Runs the platform's file helpers on real files in temporary folders, then checks both the result
 * returned and what is left on disk. Reads are limited in size and accept a regular file or a link
 * to one. Preparing a path for reading goes further: it moves an unusable file to a free .bad name
 * and clears what interrupted writes left beside it. Writes must keep links and modes and leave no
 * copy behind. Several tests take their rows from hostilefiles, which also makes the bad files and
 * tells afterwards whether they are still what they were.
 */
#include "platform/files/safefiles.h"

#include "tests/support/hostilefiles.h"

#include <QLockFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using hostilefiles::Kind;

namespace {
// Permission bits with the set-id and sticky bits. stat() follows links, so a link gives the mode
// of its target. A failure gives 0, which no caller here expects, so a missing file fails the
// comparison.
unsigned mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}
} // namespace

class TestSafeFiles : public QObject
{
    Q_OBJECT
private slots:
    void readable_data();
    void readable();
    void hostileSetAsideOnce_data();
    void hostileSetAsideOnce();
    void setAsideNeverReplaces();
    void readerJudgesWhatItOpened_data();
    void readerJudgesWhatItOpened();
    void linkToRegularFileReadAndWrittenThrough();
    void atomicWrite_data();
    void atomicWrite();
    void leftoversOfInterruptedWrites_data();
    void leftoversOfInterruptedWrites();
    void lockHeldByAWriterStays();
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
    // Eleven bytes against a cap of ten are refused outright, not cut to the first ten: the test
    // expects an empty buffer.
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
    // The check and the reader must agree on the same file, or a caller told that a file is
    // readable could still fail to read it.
    QCOMPARE(platform::isReadableRegularFile(path, cap), readable);
    // Filled beforehand so that a refused read which leaves old bytes in the buffer is noticed.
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
    // exists() follows links and is false for one that leads nowhere, so only the second test
    // shows that the name itself is free.
    QVERIFY(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink());
    QVERIFY(hostilefiles::isKind(path + ".bad", kind));

    // A second damaged file goes beside the first one kept, which stays whole.
    QVERIFY(hostilefiles::make(path, Kind::Directory));
    QCOMPARE(platform::prepareFileForReading(path, platform::MaxSettingsFileBytes), platform::FileAtPath::Absent);
    QVERIFY(hostilefiles::isKind(path + ".bad", kind));
    QVERIFY(hostilefiles::isKind(path + ".bad.1", Kind::Directory));
    // QDir::System is needed to list pipes, sockets and broken links, which AllEntries alone
    // leaves out. The exact list then shows that nothing else was made.
    QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    QCOMPARE(entries, QStringList({"config.ini.bad", "config.ini.bad.1"}));

    // A usable file stays.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The file is empty: no bytes at all still counts as usable, and it is not set aside.
    QCOMPARE(platform::prepareFileForReading(path, platform::MaxSettingsFileBytes), platform::FileAtPath::Usable);
}

void TestSafeFiles::setAsideNeverReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    // Every name a damaged file may be set aside as is taken by the user's own
    // files: none is touched, and the damaged file stays where it is.
    QStringList taken{"config.ini.bad"};
    // Together with plain .bad this makes ten names, .bad and .bad.1 to .bad.9, and with all ten
    // taken the search has to give up.
    for (int i = 1; i <= 9; ++i)
        taken << QStringLiteral("config.ini.bad.%1").arg(i);
    for (const QString &name : taken) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each file holds its own name, so one that was overwritten or swapped with another shows
        // up when read back below.
        file.write(name.toUtf8());
    }
    QVERIFY(QDir(dir.path()).mkpath("config.ini.bad.5.d"));
    QVERIFY(hostilefiles::make(path, Kind::Directory));
    // InTheWay differs from Absent in that the path is still occupied, so a caller cannot take it
    // for a fresh start.
    QCOMPARE(platform::prepareFileForReading(path, platform::MaxSettingsFileBytes), platform::FileAtPath::InTheWay);
    QVERIFY(hostilefiles::isKind(path, Kind::Directory));
    for (const QString &name : taken) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), name.toUtf8());
    }

    // One freed name is used, and only that one.
    QVERIFY(QFile::remove(dir.filePath("config.ini.bad.7")));
    // Nine of the ten names are still taken, so the directory can only go to .bad.7. That frees
    // the path, and the result changes from InTheWay to Absent.
    QCOMPARE(platform::prepareFileForReading(path, platform::MaxSettingsFileBytes), platform::FileAtPath::Absent);
    QVERIFY(hostilefiles::isKind(path + ".bad.7", Kind::Directory));
}

void TestSafeFiles::readerJudgesWhatItOpened_data()
{
    hostilefiles::addRows();
}

void TestSafeFiles::readerJudgesWhatItOpened()
{
    // The path holds a good file when it is looked at, and something else by
    // the time it is opened.
    QFETCH(Kind, kind);
    hostilefiles::HangGuard guard(QTest::currentDataTag());
    QTemporaryDir dir;
    const QString path = dir.filePath("statistics.xml");
    // Removes what is at the path first, so that the new file is not written through something
    // left there. The result is true only if all four bytes were accepted.
    const auto putGoodFile = [&] {
        QFile::remove(path);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("good") == 4;
    };
    bool swapped = false;
    // Runs after the path was looked at and before it is opened, which makes the race happen every
    // time. A reader that trusted its first look would accept the swapped file.
    platform::testing::setBeforeOpenHook([&] {
        // QFile::remove() does not remove a directory, hence the second attempt. A failing QVERIFY
        // leaves only this lambda, not the test; swapped then stays false, and the checks below
        // catch it.
        QVERIFY(QFile::remove(path) || QDir(path).removeRecursively());
        swapped = hostilefiles::make(path, kind);
    });
    // The hook refers to locals of this function. It has to be cleared on every way out, including
    // a failed QVERIFY, or a later read would call it after they are gone.
    auto unhook = qScopeGuard([] { platform::testing::setBeforeOpenHook({}); });

    QVERIFY(putGoodFile());
    QByteArray read = "stale";
    QVERIFY(!platform::readRegularFile(path, platform::MaxStatisticsFileBytes, &read));
    QVERIFY(swapped);
    QVERIFY(read.isEmpty());
    // Reading only refuses: unlike prepareFileForReading, it moves nothing aside.
    QVERIFY(hostilefiles::isKind(path, kind));

    QVERIFY(QFile::remove(path) || QDir(path).removeRecursively());
    QVERIFY(putGoodFile());
    // Reset so that the last check proves the hook ran again, which means that
    // isReadableRegularFile opens the file too instead of judging by the path.
    swapped = false;
    QVERIFY(!platform::isReadableRegularFile(path, platform::MaxStatisticsFileBytes));
    QVERIFY(swapped);
}

void TestSafeFiles::linkToRegularFileReadAndWrittenThrough()
{
    // How dotfile managers keep settings: the file lives elsewhere and the
    // program's path is a link to it. Reading and writing go through the
    // link, which stays; nothing is left beside either.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("dotfiles"));
    QVERIFY(QDir(dir.path()).mkpath("data"));
    const QString target = dir.filePath("dotfiles/quorvel.ini");
    const QString path = dir.filePath("data/config.ini");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[default]\nname=kept\n");
    }
    // Differs from the 0600 a new file gets, so finding 0640 after the write shows that the mode
    // was carried over.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    QVERIFY(QFile::link(target, path));

    QCOMPARE(platform::prepareFileForReading(path, platform::MaxSettingsFileBytes), platform::FileAtPath::Usable);
    QByteArray read;
    QVERIFY(platform::readRegularFile(path, platform::MaxSettingsFileBytes, &read));
    QCOMPARE(read, QByteArray("[default]\nname=kept\n"));

    QVERIFY(platform::writeFileAtomically(path, "written"));
    QVERIFY(QFileInfo(path).isSymLink());
    // Read by its own path: had the write put a new file in place of the link, the target would
    // still hold the old text.
    QVERIFY(platform::readRegularFile(target, platform::MaxSettingsFileBytes, &read));
    QCOMPARE(read, QByteArray("written"));
    QCOMPARE(mode(target), 0640u);

    // QSettings, which writes the INI files, does the same.
    {
        // The inner block matters: QSettings writes pending changes when it is destroyed, so the
        // file is complete only after the brace.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("default/name", "changed");
    }
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(QSettings(target, QSettings::IniFormat).value("default/name").toString(), QStringLiteral("changed"));
    QCOMPARE(QDir(dir.filePath("dotfiles")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"quorvel.ini"});
    QCOMPARE(QDir(dir.filePath("data")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"config.ini"});
}

void TestSafeFiles::atomicWrite_data()
{
    hostilefiles::addRows();
}

void TestSafeFiles::atomicWrite()
{
    QFETCH(Kind, kind);
    hostilefiles::HangGuard guard(QTest::currentDataTag());
    QTemporaryDir dir;
    const QString path = dir.filePath("statistics.xml");
    QByteArray read;

    // A new file is private to the user; an existing one keeps its mode.
    QVERIFY(platform::writeFileAtomically(path, "first"));
    QCOMPARE(mode(path), 0600u);
    // Neither the 0600 of a new file nor a usual default, so it can only survive by being copied
    // from the file replaced.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0604) == 0);
    QVERIFY(platform::writeFileAtomically(path, "second"));
    QVERIFY(platform::readRegularFile(path, 100, &read));
    QCOMPARE(read, QByteArray("second"));
    QCOMPARE(mode(path), 0604u);

    // What is not a regular file is never written through or replaced.
    QVERIFY(QFile::remove(path));
    QVERIFY(hostilefiles::make(path, kind));
    const bool written = platform::writeFileAtomically(path, "third");
    // The huge file is the one kind that may be written: it is a regular file, only too large to
    // read, and the size limit binds readers and not writers. Its old content is gone afterwards,
    // so isKind is not asked of it.
    QCOMPARE(written, kind == Kind::Huge);
    QVERIFY(kind == Kind::Huge || hostilefiles::isKind(path, kind));
    QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // Does nothing where there is no such entry, so one expected list serves every row. What
    // remains shows that a refused write leaves no temporary copy either.
    entries.removeAll("hostile-zero-device");
    QCOMPARE(entries, QStringList{"statistics.xml"});
}

void TestSafeFiles::leftoversOfInterruptedWrites_data()
{
    // name beside "config.ini", what it is (file, dir, link), its content,
    // and whether a start removes it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("removed");
    // The form QLockFile writes: process id, program name and host name, one to a line. The rows
    // below accept these three lines or five with the two ids, but not six, not one, and not a
    // first line that is no number.
    const QByteArray qtLock = "4242\nquorvel\nstudio\n";
    // Our copies are the file's name, ".quorvel-tmp-" and exactly six letters or digits. The rows
    // with five and seven, and the one beginning with other.ini, each miss that by one detail and
    // stay.
    QTest::newRow("our copy") << "config.ini.quorvel-tmp-Ab12Cd" << "file" << QByteArray("x") << true;
    QTest::newRow("our copy, all letters") << "config.ini.quorvel-tmp-zzzzzz" << "file" << QByteArray() << true;
    QTest::newRow("lock nobody holds") << "config.ini.lock" << "file" << qtLock << true;
    QTest::newRow("lock with machine and boot ids")
        << "config.ini.lock" << "file" << qtLock + "3d1219c7\n588e5c16-5ee9\n" << true;
    QTest::newRow("lock of many lines") << "config.ini.lock" << "file" << qtLock + "a\nb\nc\n" << false;
    // "backup" and "sample" have six letters, just like a random ending, so six characters after
    // the file's name must not be enough to delete a file.
    QTest::newRow("user's backup") << "config.ini.backup" << "file" << QByteArray("[a]\nb=1\n") << false;
    QTest::newRow("user's sample") << "config.ini.sample" << "file" << QByteArray() << false;
    QTest::newRow("six letters or digits") << "config.ini.Ab12Cd" << "file" << QByteArray("x") << false;
    QTest::newRow("user's .lock") << "config.ini.lock" << "file" << QByteArray("keep me\n") << false;
    QTest::newRow("lock with a text id") << "config.ini.lock" << "file" << QByteArray("12a\nq\nh\n") << false;
    // The name fits in this row and the next two, but only a regular file may be removed.
    QTest::newRow("folder named like our copy") << "config.ini.quorvel-tmp-Ab12Cd" << "dir" << QByteArray() << false;
    QTest::newRow("link named like our copy") << "config.ini.quorvel-tmp-Ab12Cd" << "link" << QByteArray() << false;
    QTest::newRow("link named like the lock") << "config.ini.lock" << "link" << QByteArray() << false;
    QTest::newRow("our copy, five") << "config.ini.quorvel-tmp-Ab12C" << "file" << QByteArray() << false;
    QTest::newRow("our copy, seven") << "config.ini.quorvel-tmp-Ab12Cde" << "file" << QByteArray() << false;
    QTest::newRow("another file's copy") << "other.ini.quorvel-tmp-Ab12Cd" << "file" << QByteArray() << false;
    QTest::newRow("bad") << "config.ini.bad" << "file" << QByteArray() << false;
}

void TestSafeFiles::leftoversOfInterruptedWrites()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QByteArray, content);
    QFETCH(bool, removed);
    hostilefiles::HangGuard guard(QTest::currentDataTag());
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const QString elsewhere = dir.filePath("elsewhere");
    {
        QFile file(type == "link" ? elsewhere : path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // For a link the target gets the text of a removable lock, so a check that followed the
        // link would find nothing wrong. Only its being a link keeps it.
        file.write(type == "link" ? QByteArray("4242\nquorvel\nstudio\n") : content);
    }
    if (type == "dir") {
        QVERIFY(QFile::remove(path));
        QVERIFY(hostilefiles::make(path, Kind::Directory));
    } else if (type == "link") {
        QVERIFY(QFile::link(elsewhere, path));
    }
    {
        QFile file(dir.filePath("config.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(platform::prepareFileForReading(dir.filePath("config.ini"), 100), platform::FileAtPath::Usable);
    // Both tests are needed, since a link whose target was deleted would count as missing by
    // exists() alone.
    QCOMPARE(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink(), removed);
    QVERIFY(QFileInfo::exists(dir.filePath("config.ini")));
    if (type == "link")
        QVERIFY(QFileInfo::exists(elsewhere));
    if (type == "dir")
        QVERIFY(hostilefiles::isKind(path, Kind::Directory));

    // Beside the file a link leads to as well, where its copies are written.
    if (removed && type == "file") {
        QVERIFY(QDir(dir.path()).mkpath("data"));
        QVERIFY(QFile::link(dir.filePath("config.ini"), dir.filePath("data/config.ini")));
        // The first pass removed the leftover, so it is made again, this time beside the target.
        // The path prepared next lies in data, where nothing is left over.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(platform::prepareFileForReading(dir.filePath("data/config.ini"), 100), platform::FileAtPath::Usable);
        QVERIFY(!QFileInfo::exists(path));
    }
}

void TestSafeFiles::lockHeldByAWriterStays()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(path).open(QIODevice::WriteOnly);
    QLockFile writer(path + ".lock");
    // QLockFile writes the same form of lock that the rows above see removed, so it is being held
    // that must save this one.
    QVERIFY(writer.tryLock(0));
    QCOMPARE(platform::prepareFileForReading(path, 100), platform::FileAtPath::Usable);
    QVERIFY(QFileInfo::exists(path + ".lock"));
    writer.unlock();
}

void TestSafeFiles::safeFileNamePart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "Quorvel" << "Quorvel";
    QTest::newRow("CJK") << "投屏助手" << "投屏助手";
    // Each slash becomes an underscore, and so do the dots at the start: "../" turns into "___".
    // Later dots stay, because without slashes they are only part of a name.
    QTest::newRow("parent folders") << "../../../../escaped" << "___.._.._.._escaped";
    QTest::newRow("nested") << "a/b" << "a_b";
    QTest::newRow("dot") << "." << "_";
    QTest::newRow("dot dot") << ".." << "__";
    // An empty name stays empty, so a caller that needs a file name has to supply one itself.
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
