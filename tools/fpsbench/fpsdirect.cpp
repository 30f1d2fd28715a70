// fpsdirect: the direct path of the frame-rate benchmark. The project's RFB
// client, asking for what the viewer asks for, connected straight to the
// sender's screen server; reads the frame counter (framecounter.h) out of its
// framebuffer after every complete update. The window starts once the
// server answers and its first counter has arrived, however long a busy
// machine takes for that (bounded); it exits 1 when they never come.
//
//   fpsdirect HOST:PORT|SOCKET-PATH|handover:SOCKET-PATH CONTENT SECONDS LOG
//
// "handover:" asks the screen server's handover socket for a connection of
// its own to the scraper, as the program's relay does, and talks over that.
//
// Writes "<counter> <monotonic ns>" for each counter of CONTENT first seen, and as
// "# key value" lines the window, the updates, the thread CPU time spent in
// handling them (decode_ns) and the median time of one full-frame memcpy.

#include "framecounter.h"

#include "platform/descriptorpassing.h"
#include "rfb/rfbclient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// How long the server and its first counter may take to come.
constexpr double ReadySeconds = 60;

int64_t nowNs(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec t;
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::vector<std::pair<int, int64_t>> seen;
int lastSeen = -1;
int firstCounter = 0;
long updates = 0;

void updateFinished(rfbClient *client)
{
    ++updates;
    if (client->width < framecounter::Left + framecounter::Width
        || client->height < framecounter::Top + framecounter::Height)
        return;
    const uint8_t *frame = client->frameBuffer;
    const int stride = client->width * 4;
    const int value = framecounter::read([&](int x, int y) {
        const uint8_t *p = frame + size_t(framecounter::Top + y) * size_t(stride) + size_t(framecounter::Left + x) * 4;
        return (p[0] + p[1] + p[2]) / 3;
    });
    if (framecounter::ofContent(value, firstCounter) && value != lastSeen) {
        seen.emplace_back(value, nowNs());
        lastSeen = value;
    }
}

// A connection to the socket file, or -1 while nobody takes it.
int dialSocketFile(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Whether a server takes connections on the socket file yet.
bool answers(const std::string &path)
{
    const int fd = dialSocketFile(path);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// The connection the screen server hands over on its handover socket, -1
// when it hands none within `ms`.
int handedOver(const std::string &path, int ms)
{
    const int asker = dialSocketFile(path);
    if (asker < 0)
        return -1;
    pollfd ready{asker, POLLIN, 0};
    const int connection = ::poll(&ready, 1, ms) == 1 ? receiveDescriptor(asker) : -1;
    ::close(asker);
    return connection;
}

// What one copy of a full 32-bit frame costs here, the median of a few. The
// copies go round several frames' worth of memory, so that each starts out of
// the caches as a freshly decoded frame's copy would.

int64_t frameCopyNs(int width, int height)
{
    constexpr int Frames = 4;
    const size_t size = size_t(width) * size_t(height) * 4;
    std::vector<uint8_t> from(size * Frames, 1), to(size * Frames, 2);
    std::vector<int64_t> times;
    for (int i = 0; i < 16; ++i) {
        const size_t at = size * size_t(i % Frames);
        const int64_t start = nowNs(CLOCK_THREAD_CPUTIME_ID);
        std::memcpy(to.data() + at, from.data() + at, size);
        times.push_back(nowNs(CLOCK_THREAD_CPUTIME_ID) - start);
        from[size_t(i)] = to[at + size_t(i) + 1]; // keeps the copies from being folded away
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: fpsdirect HOST:PORT|SOCKET-PATH blocks|flat|photo SECONDS LOG\n");
        return 2;
    }
    const std::string given = argv[1];
    const std::string handoverPrefix = "handover:";
    const bool handover = given.rfind(handoverPrefix, 0) == 0;
    const std::string target = handover ? given.substr(handoverPrefix.size()) : given;
    // A socket file (the screen server's) has no port.
    const bool socketFile = !target.empty() && target[0] == '/';
    const size_t colon = socketFile ? target.size() : target.rfind(':');
    firstCounter = framecounter::first(argv[2]);
    const double seconds = std::atof(argv[3]);
    if (colon == std::string::npos || seconds <= 0)
        return 2;

    // Everything ends a little after the window, even in the middle of a message.
    std::atomic<bool> abort{false};
    std::thread([&abort, seconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(ReadySeconds + seconds + 20));
        abort = true;
    }).detach();

    const int64_t readyBy = nowNs() + int64_t(ReadySeconds * 1e9);
    while (socketFile && !answers(target)) {
        if (nowNs() > readyBy) {
            std::fprintf(stderr, "fpsdirect: nothing answers on %s\n", target.c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // The client's own account of a failed connection is kept for the failure message.
    static std::string connectLog;
    rfbSetClientLogSink([](const char *line) { connectLog += line; });
    const int64_t connectStart = nowNs();
    rfbClientPtr client(rfbGetClient(8, 3, 4));
    client->serverHost = target.substr(0, colon);
    client->serverPort = socketFile ? 0 : std::atoi(target.c_str() + colon + 1);
    client->abortFlag = &abort;
    // A server busy with the projection may take long over the handshake;
    // like the first counter, it is awaited, bounded, however busy the machine.
    client->ioTimeoutMs = int(ReadySeconds * 1000);
    client->clientOptions.connectTimeOut = int(ReadySeconds);
    // As the viewer asks.
    client->clientOptions.encodingsString = "tight";
    client->clientOptions.compressionLevel = 6;
    client->clientOptions.qualityLevel = 6;
    client->clientOptions.jpegEnabled = true;
    client->onUpdateFinished = updateFinished;
    if (handover) {
        const int fd = handedOver(target, int(ReadySeconds * 1000));
        if (fd < 0) {
            std::fprintf(stderr, "fpsdirect: no connection handed over on %s\n", target.c_str());
            return 1;
        }
        // The connection is made: the client only talks over it, as the relay does.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        client->sock = fd;
        client->listenRequested = true;
        if (!SetNonBlocking(fd))
            return 1;
    }
    int noArgs = 0;
    client = rfbInitClientOwned(std::move(client), &noArgs, nullptr);
    if (!client) {
        std::fprintf(stderr, "fpsdirect: cannot connect to %s (after %.1f s):\n%s", target.c_str(),
                     double(nowNs() - connectStart) / 1e9, connectLog.c_str());
        return 1;
    }
    rfbEnableClientLogging = false;

    int64_t decodeNs = 0;
    // Reads messages until `until` or `done`; false when the connection fails.
    const auto receive = [&](int64_t until, const auto &done) {
        while (nowNs() < until && !abort && !done()) {
            const int r = WaitForMessage(client.get(), 50000);
            if (r < 0)
                return false;
            if (r == 0)
                continue;
            const int64_t cpu = nowNs(CLOCK_THREAD_CPUTIME_ID);
            if (!HandleRFBServerMessage(client.get()))
                return false;
            decodeNs += nowNs(CLOCK_THREAD_CPUTIME_ID) - cpu;
        }
        return true;
    };
    // The first full frame is the connection's cost, not the path's rate.
    if (!receive(readyBy, [] { return !seen.empty(); })) {
        std::fprintf(stderr, "fpsdirect: the connection to %s ended before the first frame counter (after %ld updates)\n",
                     target.c_str(), updates);
        return 1;
    }
    if (seen.empty()) {
        std::fprintf(stderr, "fpsdirect: no frame counter from %s in %.0f s (%ld updates)\n", target.c_str(),
                     ReadySeconds, updates);
        return 1;
    }
    decodeNs = 0;
    const long updatesBefore = updates;
    const int64_t start = seen.back().second;
    const int64_t end = start + int64_t(seconds * 1e9);
    if (!receive(end, [] { return false; }))
        return 1;
    const int64_t copyNs = frameCopyNs(client->width, client->height);

    std::ofstream out(argv[4]);
    out << "# start " << start << "\n# end " << end << "\n# updates " << updates - updatesBefore << "\n# decode_ns "
        << decodeNs << "\n# memcpy_ns " << copyNs << '\n';
    for (const auto &e : seen)
        out << e.first << ' ' << e.second << '\n';
    return out ? 0 : 1;
}
