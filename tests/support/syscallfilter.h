#pragma once
// Old kernels and forbidden calls, on one thread: a seccomp filter installed
// on the calling thread only makes one system call fail there (as a kernel
// without it does) or raise SIGSYS instead of running. Processes forked from
// that thread keep the filter across exec; the rest of the test process is
// untouched, and the filter ends with the thread.

#include <cerrno>
#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

namespace syscallfilter {

inline bool install(long call, unsigned action)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(call), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, action),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
    // No new privileges is what lets a process without CAP_SYS_ADMIN filter itself.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
           && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// `call` fails with `error` on this thread from now on.
inline bool fail(long call, int error)
{
    return install(call, SECCOMP_RET_ERRNO | (unsigned(error) & SECCOMP_RET_DATA));
}

// `call` raises SIGSYS on this thread from now on, and does not run.
inline bool trap(long call)
{
    return install(call, SECCOMP_RET_TRAP);
}

} // namespace syscallfilter
