#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

// One datagram read from a Unix socket that has SO_PASSCRED set, with the
// sender's address and the user id the kernel vouches for. Plain C++, so the
// screen server, which links no Qt, reads its control channel the same way
// as the program.
struct CredentialDatagram
{
    ssize_t size = -1;          // bytes read into the buffer; -1 when nothing could be read
    sockaddr_un sender{};       // valid for senderLength bytes
    socklen_t senderLength = 0;
    long long uid = -1;         // -1 when the kernel passed no credentials
};

// Reads without blocking; a datagram longer than `capacity` is cut.
CredentialDatagram receiveWithCredentials(int fd, char *data, size_t capacity);
