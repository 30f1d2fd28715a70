#pragma once

// Hands a descriptor over a connected Unix stream socket: one byte, with the
// descriptor beside it. Plain C++, so the screen server, which links no Qt,
// hands over the same way the program and its tests take.

// Sends without blocking; true when the byte and the descriptor went.
bool sendDescriptor(int socket, int fd);

// The descriptor handed with the next byte (close-on-exec), or -1 when none
// came: nothing to read yet, the peer hung up, or a byte alone. Any further
// descriptors handed with it are closed. Does not block.
int receiveDescriptor(int socket);
