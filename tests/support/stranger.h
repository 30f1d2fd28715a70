#pragma once
// Another local user, for checks that this user's doors stay shut to others:
// a forked child that has become user and group 65534 runs a few system calls.
// The child runs nothing but the job (no allocation, no Qt), since it is a copy
// of a threaded process.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stranger {

constexpr uid_t kUid = 65534;
// The child's result when it could not become the other user (not root).
constexpr int kCannotSwitch = 126;

// Runs `job` (returning bool) as the other user: 0 when it returned true, 1
// when false, kCannotSwitch when the switch failed, -1 when the child died.
template <typename Job>
int run(Job job)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kUid) != 0 || ::setuid(kUid) != 0)
            ::_exit(kCannotSwitch);
        ::_exit(job() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace stranger
