#include "forwarder.h"

#include "handover.h"
#include "scraper.h"
#include "socketfiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Viewers the forwarder serves at once, those still being connected
// included (the relay opens one per projection); as many askers may wait for
// their connection besides.
constexpr int kMaxForwarded = 8;
// Bytes held per direction of a forwarded connection; a full buffer stops
// reading the side that fills it.
constexpr size_t kForwardBuffer = 256 * 1024;
// How long the forwarder waits for the scraper to listen before it gives up.
constexpr int kScraperStartMs = 60 * 1000;

// One viewer's connection: the viewer's side, the scraper's side, and what
// is on its way to each.
struct Forward {
    int fd[2] = {-1, -1};
    std::unique_ptr<char[]> buffer[2]; // buffer[i] goes out on fd[i], from head[i] to tail[i]
    size_t head[2] = {0, 0};
    size_t tail[2] = {0, 0};
    bool ended = false;                // a side has ended: flush, then close both

    size_t queued(int side) const { return tail[side] - head[side]; }
};

// A connection to the scraper on its way, for a viewer of the socket file or
// for an asker on the handover socket. The kernel bounds how long it tries.
struct Dial {
    int scraper = -1;
    int client = -1;
    bool handover = false;
};

// Reads what side `from` has into the buffer for the other side; false when
// that side has ended.
bool pull(Forward &f, int from)
{
    const int to = 1 - from;
    if (f.head[to] > 0) {
        std::memmove(f.buffer[to].get(), f.buffer[to].get() + f.head[to], f.queued(to));
        f.tail[to] -= f.head[to];
        f.head[to] = 0;
    }
    if (f.tail[to] == kForwardBuffer)
        return true;
    const ssize_t got = ::read(f.fd[from], f.buffer[to].get() + f.tail[to], kForwardBuffer - f.tail[to]);
    if (got > 0)
        f.tail[to] += size_t(got);
    return got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN));
}

bool push(Forward &f, int to)
{
    const ssize_t put = ::send(f.fd[to], f.buffer[to].get() + f.head[to], f.queued(to), MSG_NOSIGNAL);
    if (put < 0)
        return errno == EINTR || errno == EAGAIN;
    f.head[to] += size_t(put);
    if (f.head[to] == f.tail[to])
        f.head[to] = f.tail[to] = 0;
    return true;
}

Forward forwardBetween(int viewer, int scraper)
{
    Forward f;
    f.fd[0] = viewer;
    f.fd[1] = scraper;
    f.buffer[0].reset(new char[kForwardBuffer]);
    f.buffer[1].reset(new char[kForwardBuffer]);
    return f;
}

bool connected(int fd)
{
    int error = 0;
    socklen_t length = sizeof(error);
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

void pause(int ms)
{
    const timespec pause{ms / 1000, (ms % 1000) * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
}

} // namespace

void forward(pid_t scraper, int listener, int handover, const std::string &socketPath, const std::string &handoverPath)
{
    sigset_t watched;
    sigemptyset(&watched);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&watched, signal);
    const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
    auto end = [scraper](int code) {
        stopScraper(scraper, kScraperStopGraceMs);
        ::_exit(code);
    };
    if (signals < 0)
        end(127);

    // The socket files appear once the scraper listens, as they did when the
    // scraper made its own.
    for (int waited = 0; !scraperListens(); waited += 20) {
        if (waited >= kScraperStartMs || reaped(scraper))
            end(127);
        pause(20);
    }
    // The handover first: a relay that finds the socket file finds it too.
    if (!listenOn(handover, handoverPath, kMaxForwarded) || !listenOn(listener, socketPath, kMaxForwarded))
        end(127);

    std::vector<Forward> forwards;
    std::vector<Dial> dials;
    std::vector<pollfd> fds;
    constexpr size_t kWatchedBefore = 3; // the signals, the socket file and the handover, before the rest
    const auto viewersDialled = [&] {
        return std::count_if(dials.begin(), dials.end(), [](const Dial &d) { return !d.handover; });
    };
    for (;;) {
        fds.assign({{signals, POLLIN, 0}, {listener, POLLIN, 0}, {handover, POLLIN, 0}});
        for (const Forward &f : forwards) {
            for (int side = 0; side < 2; ++side) {
                short events = 0;
                if (!f.ended && f.queued(1 - side) < kForwardBuffer)
                    events |= POLLIN;
                if (f.queued(side) > 0)
                    events |= POLLOUT;
                // A side with nothing to do is not watched: its hang-up would wake us for nothing.
                fds.push_back({events ? f.fd[side] : -1, events, 0});
            }
        }
        const size_t dialsFrom = fds.size();
        for (const Dial &d : dials) {
            fds.push_back({d.scraper, POLLOUT, 0});
            // An asker says nothing, so anything from it is its end; a viewer
            // may have spoken already, and only its hang-up counts.
            fds.push_back({d.client, short(d.handover ? POLLIN : 0), 0});
        }
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            end(1);
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof(info)) == ssize_t(sizeof(info))) {
                if (info.ssi_signo != SIGCHLD)
                    end(0);
                if (reaped(scraper))
                    ::_exit(1);
            }
        }
        for (size_t i = 0; i < forwards.size(); ++i) {
            Forward &f = forwards[i];
            bool alive = true;
            for (int side = 0; side < 2 && alive; ++side) {
                const pollfd &watched = fds[kWatchedBefore + 2 * i + side];
                if ((watched.revents & POLLOUT) && !push(f, side))
                    alive = false;
                else if ((watched.revents & (POLLIN | POLLHUP | POLLERR)) && !f.ended
                         && (!(watched.events & POLLIN) || !pull(f, side)))
                    f.ended = true;
            }
            if (alive && f.ended && (f.queued(0) > 0 || f.queued(1) > 0)) {
                // Flushes what is left; a side that cannot take it any more ends it.
                for (int side = 0; side < 2 && alive; ++side)
                    if (f.queued(side) > 0 && (fds[kWatchedBefore + 2 * i + side].revents & (POLLHUP | POLLERR)))
                        alive = false;
            }
            if (!alive || (f.ended && f.queued(0) == 0 && f.queued(1) == 0)) {
                ::close(f.fd[0]);
                ::close(f.fd[1]);
                f.fd[0] = -1;
            }
        }
        forwards.erase(std::remove_if(forwards.begin(), forwards.end(), [](const Forward &f) { return f.fd[0] < 0; }),
                       forwards.end());

        for (size_t i = 0; i < dials.size(); ++i) {
            Dial &d = dials[i];
            const short dialled = fds[dialsFrom + 2 * i].revents;
            const short client = fds[dialsFrom + 2 * i + 1].revents;
            if ((client & (POLLIN | POLLHUP | POLLERR)) || ((dialled & (POLLOUT | POLLHUP | POLLERR)) && !connected(d.scraper))) {
                // The asker then dials the socket file; a viewer is hung up on.
                ::close(d.scraper);
                ::close(d.client);
            } else if (dialled & POLLOUT) {
                if (d.handover)
                    handOver(d.client, d.scraper);
                else
                    forwards.push_back(forwardBetween(d.client, d.scraper));
            } else {
                continue;
            }
            d.scraper = -1;
        }
        dials.erase(std::remove_if(dials.begin(), dials.end(), [](const Dial &d) { return d.scraper < 0; }),
                    dials.end());

        const auto admit = [&](int client, bool forHandover, bool room) {
            const int dial = room ? dialScraper() : -1;
            if (dial < 0)
                ::close(client);
            else
                dials.push_back({dial, client, forHandover});
        };
        if (fds[2].revents & POLLIN) {
            const int asker = acceptAsker(handover);
            if (asker >= 0)
                admit(asker, true, int(dials.size() - viewersDialled()) < kMaxForwarded);
        }
        if (fds[1].revents & POLLIN) {
            const int viewer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (viewer >= 0)
                admit(viewer, false, int(forwards.size() + viewersDialled()) < kMaxForwarded);
        }
    }
}
