/*
 * One recvmsg() call fills the payload buffer, the sender's address and a control buffer; the
 * control messages are then searched for the sender's user id.
 */
#include "platform/credentialdatagram.h"

#include <cstring>

CredentialDatagram receiveWithCredentials(int fd, char *data, size_t capacity)
{
    CredentialDatagram datagram;
    iovec part{data, capacity};
    // The union aligns the bytes for cmsghdr, which the CMSG macros need.
    union {
        cmsghdr header;
        char space[CMSG_SPACE(sizeof(ucred))];
    } control{};
    msghdr message{};
    message.msg_name = &datagram.sender;
    message.msg_namelen = sizeof(datagram.sender);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.space;
    message.msg_controllen = sizeof(control.space);
    datagram.size = ::recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (datagram.size < 0)
        return datagram;
    // recvmsg() has replaced the room offered with the address's real length.
    datagram.senderLength = message.msg_namelen;
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials;
            // Copied out, since the payload carries no alignment promise for ucred.
            std::memcpy(&credentials, CMSG_DATA(c), sizeof(credentials));
            datagram.uid = credentials.uid;
        }
    }
    return datagram;
}
