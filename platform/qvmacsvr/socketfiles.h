#pragma once

// The screen server's socket files: all of them live in this user's private
// runtime folder, mode 0600, and one left behind by a killed server is
// replaced rather than served around.

#include <string>
#include <sys/un.h>

// One line to stderr, "qvmacsvr: <what>".
void complain(const char *what);

// False when `path` does not fit a socket address.
bool socketAddress(const std::string &path, sockaddr_un &address);

// A socket file of this user's that nobody receives on any more (its server
// was killed).
bool staleSocket(const std::string &path, int type);

// Binds `listener` to `path` (0600, from the socket's own mode) and listens
// with `backlog`.
bool listenOn(int listener, const std::string &path, int backlog);

// Whether a stream socket of this network namespace listens on `path`. Asked
// of the kernel's table, not by dialling: the scraper would take a connection
// of ours for a viewer's.
bool listenedOn(const std::string &path);
