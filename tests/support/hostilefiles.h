#pragma once
// For tests of the readers of the program's own files: what an unlucky machine
// or a hostile user may leave where a file is expected, and a guard that turns
// a reader blocked on such a thing into a failed test instead of a hung one.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

namespace hostilefiles {

enum class Kind { Fifo, LinkToDevZero, Directory, Huge };

// 200 MB, sparse: costs no disk, but a reader that reads it whole pays in full.
constexpr qint64 HugeBytes = 200 * 1000 * 1000;

inline const char *name(Kind kind)
{
    switch (kind) {
    case Kind::Fifo: return "FIFO";
    case Kind::LinkToDevZero: return "link to /dev/zero";
    case Kind::Directory: return "directory";
    case Kind::Huge: return "200 MB file";
    }
    return "?";
}

inline QList<Kind> all()
{
    return {Kind::Fifo, Kind::LinkToDevZero, Kind::Directory, Kind::Huge};
}

// What the link points to: a zero device of the test's own where it may make
// one (a regressed reader that writes through the link then replaces that node,
// not the machine's /dev/zero), else /dev/zero itself, which a process that
// cannot make devices cannot replace either.
inline QString zeroDevice()
{
    const QString own = QDir::temp().filePath(QStringLiteral("hostile-zero-device"));
    struct stat st {};
    if (::lstat(QFile::encodeName(own).constData(), &st) == 0 && S_ISCHR(st.st_mode))
        return own;
    QFile::remove(own);
    if (::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0)
        return own;
    return QStringLiteral("/dev/zero");
}

// Puts a thing of that kind at path (its folder is created).
inline bool make(const QString &path, Kind kind)
{
    QDir().mkpath(QFileInfo(path).path());
    switch (kind) {
    case Kind::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Kind::LinkToDevZero:
        return QFile::link(zeroDevice(), path);
    case Kind::Directory:
        return QDir().mkpath(path) && QFile(path + QStringLiteral("/inside")).open(QIODevice::WriteOnly);
    case Kind::Huge: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(HugeBytes);
    }
    }
    return false;
}

// True when what lies at path is still the thing make() put there.
inline bool isKind(const QString &path, Kind kind)
{
    const QFileInfo info(path);
    switch (kind) {
    case Kind::Fifo: {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }
    case Kind::LinkToDevZero: {
        struct stat st {};
        return info.isSymLink() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode)
               && st.st_rdev == makedev(1, 5);
    }
    case Kind::Directory: return info.isDir() && QFile::exists(path + QStringLiteral("/inside"));
    case Kind::Huge: return info.isFile() && info.size() == HugeBytes;
    }
    return false;
}

// Ends the whole test process with a message when it is still alive after the
// time given: a reader blocked in open() on a FIFO can be neither interrupted
// nor waited for, and must fail the test rather than hang it.
class HangGuard
{
public:
    HangGuard(const char *what, std::chrono::seconds limit = std::chrono::seconds(20))
        : thread([this, what, limit] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!condition.wait_for(lock, limit, [this] { return done; })) {
                  std::fprintf(stderr, "FAIL! hung for %lld s: %s\n", static_cast<long long>(limit.count()), what);
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        condition.notify_all();
        thread.join();
    }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    std::thread thread;
};

} // namespace hostilefiles

Q_DECLARE_METATYPE(hostilefiles::Kind)

namespace hostilefiles {

// A data table of one row per kind, in the column "kind".
inline void addRows()
{
    QTest::addColumn<Kind>("kind");
    for (Kind kind : all())
        QTest::newRow(name(kind)) << kind;
}

} // namespace hostilefiles
