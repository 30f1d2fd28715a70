#include "platform/childprocess.h"

#include "platform/descriptors.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// Runs in the new process, before the program replaces it: only calls that
// are safe after fork in a process with threads.
[[noreturn]] void becomeProgram(pid_t owner, const char *directory, char *const *argv)
{
    // A handler or a block copied from the owner must not keep the signal
    // below from ending this process.
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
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
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0)
        becomeProgram(owner, directory.constData(), argv.data());
    m_pid = pid;
    return true;
}

bool ChildProcess::isRunning()
{
    if (m_pid <= 0)
        return false;
    const pid_t done = ::waitpid(m_pid, nullptr, WNOHANG);
    if (done == 0)
        return true;
    m_pid = 0;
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
