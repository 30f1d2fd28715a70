// fpsdirect: the direct path of the frame-rate benchmark. The project's RFB
// client, asking for what the viewer asks for, connected straight to the
// sender's screen server; reads the frame counter (framecounter.h) out of its
// framebuffer after every complete update.
//
//   fpsdirect HOST:PORT|SOCKET-PATH SECONDS LOG
//
// Writes "<counter> <monotonic ns>" for each counter first seen, and as
// "# key value" lines the window, the updates, the thread CPU time spent in
// handling them (decode_ns) and the median time of one full-frame memcpy.

#include "framecounter.h"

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
#include <string>
#include <thread>
#include <vector>

namespace {

int64_t nowNs(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec t;
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::vector<std::pair<int, int64_t>> seen;
int lastSeen = -1;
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
    if (value >= 0 && value != lastSeen) {
        seen.emplace_back(value, nowNs());
        lastSeen = value;
    }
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
    if (argc != 4) {
        std::fprintf(stderr, "usage: fpsdirect HOST:PORT|SOCKET-PATH SECONDS LOG\n");
        return 2;
    }
    const std::string target = argv[1];
    // A socket file (the screen server's) has no port.
    const bool socketFile = !target.empty() && target[0] == '/';
    const size_t colon = socketFile ? target.size() : target.rfind(':');
    const double seconds = std::atof(argv[2]);
    if (colon == std::string::npos || seconds <= 0)
        return 2;

    // Everything ends a little after the window, even in the middle of a message.
    std::atomic<bool> abort{false};
    std::thread([&abort, seconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 20));
        abort = true;
    }).detach();

    rfbEnableClientLogging = false;
    rfbClientPtr client(rfbGetClient(8, 3, 4));
    client->serverHost = target.substr(0, colon);
    client->serverPort = socketFile ? 0 : std::atoi(target.c_str() + colon + 1);
    client->abortFlag = &abort;
    client->ioTimeoutMs = 10000;
    client->clientOptions.connectTimeOut = 10;
    // As the viewer asks.
    client->clientOptions.encodingsString = "tight";
    client->clientOptions.compressionLevel = 6;
    client->clientOptions.qualityLevel = 6;
    client->clientOptions.jpegEnabled = true;
    client->onUpdateFinished = updateFinished;
    int noArgs = 0;
    client = rfbInitClientOwned(std::move(client), &noArgs, nullptr);
    if (!client) {
        std::fprintf(stderr, "fpsdirect: cannot connect to %s\n", target.c_str());
        return 1;
    }

    int64_t decodeNs = 0;
    const long updatesBefore = updates;
    const int64_t start = nowNs();
    const int64_t end = start + int64_t(seconds * 1e9);
    while (nowNs() < end && !abort) {
        const int r = WaitForMessage(client.get(), 50000);
        if (r < 0)
            return 1;
        if (r == 0)
            continue;
        const int64_t cpu = nowNs(CLOCK_THREAD_CPUTIME_ID);
        if (!HandleRFBServerMessage(client.get()))
            return 1;
        decodeNs += nowNs(CLOCK_THREAD_CPUTIME_ID) - cpu;
    }
    const int64_t copyNs = frameCopyNs(client->width, client->height);

    std::ofstream out(argv[3]);
    out << "# start " << start << "\n# end " << end << "\n# updates " << updates - updatesBefore << "\n# decode_ns "
        << decodeNs << "\n# memcpy_ns " << copyNs << '\n';
    for (const auto &e : seen)
        out << e.first << ' ' << e.second << '\n';
    return out ? 0 : 1;
}
