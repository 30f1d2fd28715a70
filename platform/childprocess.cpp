#include "platform/childprocess.h"

#include "platform/descriptors.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// Runs in the new process, before the program replaces it: only calls that
// are safe after fork in a process with threads.
[[noreturn]] void becomeProgram(pid_t owner, const char *directory, char *const *argv)
{
    // A handler or a block copied from the owner must not keep the signal
    // below from ending this process, nor take a signal meant for the new
    // program. Every signal is blocked until here.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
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

    const pid_t owner = ::getpid();
    // No handler of ours may run in the new process: a signal that comes
    // before it has put every disposition back waits, and then ends it.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeProgram(owner, directory.constData(), argv.data());
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0)
        return false;
    m_pid = pid;
    watch();
    return true;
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
