#include "platform/childprocess.h"

#include "platform/descriptors.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// The children that ChildProcess objects wait for, held while one is made or
// reaped, and while anybody else reaps one.
std::mutex gWaitedForMutex;
std::vector<pid_t> gWaitedFor;
std::atomic<void (*)()> gReapedHook{nullptr};

// A line of the child's standard error longer than this is cut.
constexpr int kMaxErrorLine = 512;

// Runs in the new process, before the program replaces it: only calls that
// are safe after fork in a process with threads.
[[noreturn]] void becomeProgram(pid_t owner, const char *directory, char *const *argv, int errors)
{
    // A handler or a block copied from the owner must not keep the signal
    // below from ending this process, nor take a signal meant for the new
    // program. Every signal is blocked until here.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
        ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != owner) // the owner died before the line above
        ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    if (errors >= 0)
        ::dup2(errors, STDERR_FILENO);
    // Whatever the owner forgot to mark close-on-exec, and the null device's
    // own descriptor, stay here.
    closeDescriptorsFrom(3);
    if (directory[0] != '\0' && ::chdir(directory) != 0)
        ::_exit(127);
    ::execvp(argv[0], argv);
    ::_exit(127);
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (m_pid > 0) {
        kill();
        ::waitpid(m_pid, nullptr, 0);
        reaped();
    }
}

bool ChildProcess::start(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    if (isRunning())
        return false;
    // Everything the new process needs is made here: after fork it may not allocate.
    std::vector<QByteArray> strings;
    strings.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        strings.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &string : strings)
        argv.push_back(string.data());
    argv.push_back(nullptr);
    const QByteArray directory = QFile::encodeName(workingDirectory);

    // The child's standard error comes to us where somebody takes its lines
    // and an event loop can watch for them.
    int errors[2] = {-1, -1};
    if (m_errorLines && QThread::currentThread()->eventDispatcher() && ::pipe2(errors, O_CLOEXEC) == 0)
        ::fcntl(errors[0], F_SETFL, O_NONBLOCK);

    const pid_t owner = ::getpid();
    // No handler of ours may run in the new process: a signal that comes
    // before it has put every disposition back waits, and then ends it.
    sigset_t all, before;
    sigfillset(&all);
    std::unique_lock<std::mutex> hold(gWaitedForMutex);
    gWaitedFor.reserve(gWaitedFor.size() + 1);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeProgram(owner, directory.constData(), argv.data(), errors[1]);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (errors[1] >= 0)
        ::close(errors[1]);
    if (pid < 0) {
        if (errors[0] >= 0)
            ::close(errors[0]);
        return false;
    }
    // Known as ours before anybody else may look at an ended child.
    gWaitedFor.push_back(pid);
    hold.unlock();
    m_pid = pid;
    watch();
    if (errors[0] >= 0) {
        m_errors = new QSocketNotifier(errors[0], QSocketNotifier::Read);
        QObject::connect(m_errors, &QSocketNotifier::activated, [this] { readErrors(); });
    }
    return true;
}

// Takes what the child wrote to its standard error, a read at a time, so
// that a chatty child cannot hold up the loop.
void ChildProcess::readErrors()
{
    if (!m_errors)
        return;
    char data[4096];
    const ssize_t got = ::read(int(m_errors->socket()), data, sizeof(data));
    if (got > 0)
        m_errorLine.append(data, int(got));
    handErrorLines(false);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
        closeErrors();
}

// Hands over every whole line (and a line cut at its length cap); with
// `all`, what is left too.
void ChildProcess::handErrorLines(bool all)
{
    while (!m_errorLine.isEmpty()) {
        const int end = m_errorLine.indexOf('\n');
        if (end < 0 && m_errorLine.size() < kMaxErrorLine && !all)
            return;
        const int length = qMin(end < 0 ? m_errorLine.size() : end, kMaxErrorLine);
        const QByteArray line = m_errorLine.left(length);
        m_errorLine.remove(0, end >= 0 && end <= kMaxErrorLine ? end + 1 : length);
        if (m_errorLines)
            m_errorLines(line);
    }
}

// The child's last words come before its end: what the pipe still holds is
// read first (no more than it can hold, should anything still write to it).
void ChildProcess::closeErrors()
{
    if (!m_errors)
        return;
    const int fd = int(m_errors->socket());
    char data[4096];
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t got = ::read(fd, data, sizeof(data));
        if (got <= 0)
            break;
        m_errorLine.append(data, int(got));
        handErrorLines(false);
    }
    handErrorLines(true);
    m_errors->setEnabled(false);
    // Its own signal may be on the stack.
    m_errors->deleteLater();
    m_errors = nullptr;
    ::close(fd);
}

void ChildProcess::watch()
{
    // Only we reap this child, so its number cannot be taken by another
    // process before the descriptor is made: a zombie has a pidfd too, one
    // that is readable at once. It is close-on-exec by itself.
    m_pidfd = int(::syscall(SYS_pidfd_open, m_pid, 0));
    if (m_pidfd < 0 || !QThread::currentThread()->eventDispatcher()) {
        if (m_pidfd >= 0)
            ::close(m_pidfd);
        m_pidfd = -1;
        return;
    }
    m_watch = new QSocketNotifier(m_pidfd, QSocketNotifier::Read);
    QObject::connect(m_watch, &QSocketNotifier::activated, [this] { ended(); });
}

void ChildProcess::ended()
{
    if (m_pid <= 0 || ::waitpid(m_pid, nullptr, WNOHANG) == 0)
        return;
    m_inWatchSignal = true;
    reaped();
    m_inWatchSignal = false;
    // The last thing done here: the handler may start the next child.
    if (m_finished)
        m_finished();
}

// The child is gone: its number and its descriptor are no longer ours.
void ChildProcess::reaped()
{
    closeErrors();
    {
        const std::lock_guard<std::mutex> hold(gWaitedForMutex);
        gWaitedFor.erase(std::remove(gWaitedFor.begin(), gWaitedFor.end(), m_pid), gWaitedFor.end());
    }
    m_pid = 0;
    if (m_watch) {
        m_watch->setEnabled(false);
        // From its own signal it goes once that has returned.
        if (m_inWatchSignal)
            m_watch->deleteLater();
        else
            delete m_watch;
        m_watch = nullptr;
    }
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    m_pidfd = -1;
    // Whoever stopped at this child's end may look past it now.
    if (void (*hook)() = gReapedHook.load())
        hook();
}

bool ChildProcess::reapUnlessWaitedFor(pid_t pid)
{
    const std::lock_guard<std::mutex> hold(gWaitedForMutex);
    if (pid <= 0 || std::find(gWaitedFor.begin(), gWaitedFor.end(), pid) != gWaitedFor.end())
        return false;
    return ::waitpid(pid, nullptr, WNOHANG) == pid;
}

void ChildProcess::setReapedHook(void (*hook)())
{
    gReapedHook.store(hook);
}

bool ChildProcess::isRunning()
{
    if (m_pid <= 0)
        return false;
    const pid_t done = ::waitpid(m_pid, nullptr, WNOHANG);
    if (done == 0)
        return true;
    reaped();
    return false;
}

void ChildProcess::kill()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
}

bool ChildProcess::waitForFinished(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (isRunning()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}
