/*
 * Finds processes by scanning /proc and ends them in two steps, first SIGTERM and then SIGKILL.
 * killByName() takes one list of pids from findProcesses() and uses it for both signals, the
 * waiting and the result, so a process started later under the same name is not touched. Waiting
 * is done by polling, which blocks the calling thread.
 */
#include "platform/processkiller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool sameNetworkNamespace(const struct stat &own, pid_t pid)
{
    struct stat other {};
    const QByteArray path = QByteArray("/proc/") + QByteArray::number(pid) + "/ns/net";
    // Device and inode together identify a namespace. One that cannot be read counts as another,
    // so its process is left alone.
    return ::stat(path.constData(), &other) == 0 && other.st_ino == own.st_ino && other.st_dev == own.st_dev;
}

// Gone, or a zombie waiting for its parent: either way it no longer runs.
bool hasEnded(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return true;
    const QByteArray status = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state letter follows the name in parentheses, and the name may itself hold spaces or
    // ")". In "42 (a) b) Z 1" the last ")" is the one before " Z", so the letter is two bytes on.
    const int close = status.lastIndexOf(')');
    return close < 0 || (close + 2 < status.size() && status.at(close + 2) == 'Z');
}

std::vector<pid_t> findProcesses(const QString &name)
{
    std::vector<pid_t> found;
    struct stat ownNamespace {};
    if (::stat("/proc/self/ns/net", &ownNamespace) != 0)
        return found;
    const QByteArray wanted = name.toLocal8Bit();
    const uid_t uid = ::geteuid();
    const pid_t self = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid || pid == self)
            continue;
        // The kernel keeps 15 bytes of the name, as killall compares.
        if (readProcFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() != wanted.left(15))
            continue;
        struct stat process {};
        if (::stat(QByteArray("/proc/" + entry.toLatin1()).constData(), &process) != 0 || process.st_uid != uid)
            continue;
        if (sameNetworkNamespace(ownNamespace, pid) && !hasEnded(pid))
            found.push_back(pid);
    }
    return found;
}

bool waitForEnd(const std::vector<pid_t> &pids, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        bool allEnded = true;
        for (pid_t pid : pids)
            allEnded = allEnded && hasEnded(pid);
        if (allEnded)
            return true;
        // Checked after the look at the processes, so even a timeout of 0 gets one look.
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(10);
    }
}

} // namespace

int ProcessKiller::killByName(const QString &name, int graceMs)
{
    if (name.isEmpty())
        return 0;
    const std::vector<pid_t> pids = findProcesses(name);
    for (pid_t pid : pids)
        ::kill(pid, SIGTERM);
    if (!waitForEnd(pids, graceMs)) {
        for (pid_t pid : pids) {
            if (!hasEnded(pid))
                ::kill(pid, SIGKILL);
        }
        // SIGKILL takes effect a little later too, so the whole call can last about twice graceMs.
        waitForEnd(pids, graceMs);
    }
    return int(pids.size());
}
