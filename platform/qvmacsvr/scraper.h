#pragma once

// TigerVNC's scraping server, run as a child: on the loopback of a private
// network behind the forwarder where it can be, else on the socket file
// itself. It gets the null device as 0-2 and no other descriptor, no
// capability and no way to gain one, and it dies with whoever started it.

#include <csignal>
#include <string>
#include <sys/types.h>

// The scraper's TCP port inside its private network namespace; nothing
// outside that namespace can reach it.
constexpr int kScraperPort = 5900;

struct ScraperStart {
    const char *display = nullptr;
    std::string socketPath;   // the RFB socket file
    std::string handoverPath; // where the forwarder hands over connections
    bool operate = false;     // viewers' keys, pointer and desktop size are taken
    bool privateNetwork = true;
    sigset_t originalMask;    // the signal mask this process started with
};

// Starts the scraper, in a network namespace of its own behind a forwarder
// when the display is reachable from there and `privateNetwork` allows, else
// on the socket file itself. The process returned (the forwarder or the
// scraper) gets SIGKILL when this process dies, however it dies, and takes
// the scraper along. -1 when no process could be made.
pid_t startScraper(const ScraperStart &start);

// Reaps `child` if it has ended; true then, or when it is not ours any more.
bool reaped(pid_t child);

// The scraper's time to end on its own when asked to stop.
constexpr int kScraperStopGraceMs = 1000;

// SIGTERM, and SIGKILL once it has not ended within `graceMs`.
void stopScraper(pid_t child, int graceMs);

// Whether something listens on the scraper's port in this network namespace.
// Asked of the kernel, not by dialling: a connection closed before its
// handshake would count against us with the scraper.
bool scraperListens();

// Starts a connection to the scraper without blocking (close-on-exec,
// non-blocking, low delay); -1 when it failed at once.
int dialScraper();
