/*
 * Carries bytes out of a signal handler through a non-blocking pipe, which open must have made
 * first.
 */
#include "platform/signalpipe.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool SignalPipe::open()
{
    if (m_writeEnd.load() >= 0)
        return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_readEnd = ends[0];
    m_writeEnd.store(ends[1]);
    return true;
}

void SignalPipe::write(unsigned char byte) const
{
    // The interrupted code may still need its errno.
    const int savedErrno = errno;
    (void)!::write(m_writeEnd.load(), &byte, 1);
    errno = savedErrno;
}
