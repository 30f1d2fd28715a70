/*
 * Accepts askers without blocking and passes each a descriptor, closing both local ends whether or
 * not the sending worked.
 */
#include "handover.h"

#include "platform/descriptorpassing.h"

#include <sys/socket.h>
#include <unistd.h>

int acceptAsker(int handover)
{
    return ::accept4(handover, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

void handOver(int asker, int connection)
{
    sendDescriptor(asker, connection);
    ::close(connection);
    ::close(asker);
}
