#pragma once

#include <string>
#include <sys/types.h>

// The forwarder: the scraper serves on the loopback of this process's own
// network namespace. This process hands a connection to it to whoever asks
// on the handover socket (the program's relay), and carries each other
// viewer of the socket file to it and back, in large pieces, so the
// scraper's corked updates stay whole. It dials the scraper without ever
// blocking, so a scraper that does not accept for a while holds up nobody
// who is already connected. It ends when the scraper ends or it is asked to
// (SIGTERM, SIGINT, SIGHUP), and the scraper ends with it.
[[noreturn]] void forward(pid_t scraper, int listener, int handover, const std::string &socketPath,
                          const std::string &handoverPath);
