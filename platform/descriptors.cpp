#include "platform/descriptors.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The descriptor an entry of /proc/self/fd names; -1 for "." and "..".
int descriptorNamed(const char *name)
{
    if (name[0] == '\0')
        return -1;
    int fd = 0;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9' || fd > (1 << 30) / 10)
            return -1;
        fd = fd * 10 + (*name - '0');
    }
    return fd;
}

// Walks this process's descriptor list, read straight from the kernel into a
// buffer on the stack. False when the list cannot be read to its end.
bool closeListed(int lowest)
{
    const int list = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list < 0)
        return false;
    alignas(dirent64) char buffer[4096];
    long read = 0;
    // Entries are ordered by descriptor, so closing one does not move the rest.
    while ((read = ::syscall(SYS_getdents64, list, buffer, sizeof(buffer))) > 0) {
        for (long offset = 0; offset < read;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            const int fd = descriptorNamed(entry->d_name);
            if (fd >= lowest && fd != list)
                ::close(fd);
        }
    }
    ::close(list);
    return read == 0;
}

} // namespace

void closeDescriptorsFrom(int lowest)
{
    if (::syscall(SYS_close_range, unsigned(lowest), ~0U, 0U) == 0)
        return;
    // Kernels before 5.9 have no close_range.
    if (closeListed(lowest))
        return;
    // No /proc either: every number the limit allows, up to a bound that a
    // limit set to "unlimited" cannot turn into minutes.
    rlimit limit {};
    rlim_t highest = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        highest = std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 20);
    for (rlim_t fd = rlim_t(lowest); fd < highest; ++fd)
        ::close(int(fd));
}
