/*
 * Sender and receiver build the same one-byte message with oneByte() and differ in the control
 * buffer: sendDescriptor() fills it with a single SCM_RIGHTS entry, while receiveDescriptor()
 * offers more room and walks what arrived, keeping the first descriptor.
 */
#include "platform/descriptorpassing.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

namespace {

// Room for a few: a sender that hands more than one gets them closed, not leaked.
constexpr size_t kMostReceived = 4;

// The returned header points into byte, data and control, so the caller must keep all three alive
// until its system call is done.
msghdr oneByte(char &byte, iovec &data, char *control, size_t controlSize)
{
    data = iovec{&byte, 1};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = controlSize;
    return message;
}

} // namespace

bool sendDescriptor(int socket, int fd)
{
    char byte = 0;
    iovec data;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message = oneByte(byte, data, control, sizeof(control));
    cmsghdr *descriptor = CMSG_FIRSTHDR(&message);
    descriptor->cmsg_level = SOL_SOCKET;
    descriptor->cmsg_type = SCM_RIGHTS;
    descriptor->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(descriptor), &fd, sizeof(fd));
    return ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
}

int receiveDescriptor(int socket)
{
    char byte = 0;
    iovec data;
    alignas(cmsghdr) char control[CMSG_SPACE(kMostReceived * sizeof(int))] = {};
    msghdr message = oneByte(byte, data, control, sizeof(control));
    // A peer that hung up gives 0 and an empty queue gives -1; both end here.
    if (::recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) != 1)
        return -1;
    int received = -1;
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        // cmsg_len counts the header too. With 12 bytes left after it, count is 3: the first
        // descriptor is returned and two are closed.
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(fd));
            if (received < 0)
                received = fd;
            else
                ::close(fd);
        }
    }
    return received;
}
