// relaybench: pushes a volume of bytes through a receiver-role relay chained to
// a sender-role relay (each on its own thread, like two relay processes), then
// the same through socat chained twice, with a socat buffer of 256 KiB
// (-b 262144: with its default of 8 KiB socat is slow, and the relay would
// only look fast), and prints the throughput of both, each way: from the
// viewer to the screen server, and from the screen server to the viewer, the
// way a projection's pictures go. Two roads to the screen server: first the
// one projections take, a TCP connection to the scraper that the screen
// server hands over on its handover socket (socat dials the scraper's port),
// then the fallback, the screen server's socket file. The last two lines are
// "ratio_socket_file=<...>" and "ratio=<relay MB/s / socat MB/s>" on the
// handover road, each of the slower direction. Beside each rate, the CPU time
// both relays (or both socats) spent per MiB, which a busy machine changes
// far less than it changes the rates. Loopback only, and it refuses
// to run outside a private network namespace:
//   unshare --net bash -c 'ip link set lo up; build/bin/relaybench [--quick] [--rounds N] [MiB]'
// --quick pushes 16 MiB, to see that the benchmark still works; --rounds
// repeats the measurements and reports the median ratios.

#include "core/ports.h"
#include "core/proxyer.h"
#include "platform/descriptorpassing.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kChunk = 256 * 1024;

int listenLoopback(quint16 port = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The screen server's side: a socket file, as the sender's relay dials it.
int listenUnix(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (size_t(name.size()) >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

quint16 portOf(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

quint16 freePort()
{
    const int fd = listenLoopback();
    const quint16 port = portOf(fd);
    ::close(fd);
    return port;
}

int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether something listens on 127.0.0.1:port (state 0A in /proc/net/tcp).
bool listening(quint16 port)
{
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(1) == wanted && fields.at(3) == "0A")
            return true;
    }
    return false;
}

// Whether this network namespace has no interface but lo (/proc/net/dev).
bool onlyLoopback()
{
    QFile devices("/proc/net/dev");
    if (!devices.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = devices.readAll().split('\n');
    for (int i = 2; i < lines.size(); ++i) {
        const QByteArray name = lines.at(i).trimmed().split(':').first();
        if (!name.isEmpty() && name != "lo")
            return false;
    }
    return true;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Screen updates travel from the screen server to the viewer; the viewer's
// requests, keys and pointer the other way.
enum class Direction { ToScreen, FromScreen };

// The road to the screen server: the scraper's own TCP connection handed over
// (as projections take it), or the screen server's socket file.
enum class Road { Handover, SocketFile };

// Accepts one connection on a listening socket, as the sender's relay (or
// socat) dials it; -1 when none comes in time.
int acceptScreen(int listener)
{
    pollfd ready{listener, POLLIN, 0};
    if (::poll(&ready, 1, 5000) != 1)
        return -1;
    return ::accept(listener, nullptr, nullptr);
}

// The screen server's side of one road: where the relay or socat dials, and
// the scraper's end of the connection once made.
struct Screen
{
    QTemporaryDir dir;
    Road road;
    int listener = -1; // the socket file, or the scraper's port
    int handover = -1; // the handover socket beside the socket file

    explicit Screen(Road road)
        : road(road)
    {
        if (road == Road::SocketFile) {
            listener = listenUnix(socketFile());
        } else {
            listener = listenLoopback();
            handover = listenUnix(dir.filePath(QLatin1String(screen_server_handover)));
        }
    }
    ~Screen()
    {
        if (listener >= 0)
            ::close(listener);
        if (handover >= 0)
            ::close(handover);
    }
    QString socketFile() const { return dir.filePath(QLatin1String(screen_server_socket)); }
    // What socat dials to reach the screen server on this road.
    QString socatTarget() const
    {
        return road == Road::SocketFile ? QStringLiteral("UNIX-CONNECT:") + socketFile()
                                        : QString("TCP:127.0.0.1:%1").arg(portOf(listener));
    }
    // The relay asks on the handover socket: it gets a connection to the
    // scraper, dialled and handed over as the screen server's forwarder does.
    bool handOver() const
    {
        const int asker = acceptScreen(handover);
        if (asker < 0)
            return false;
        const int connection = connectLoopback(portOf(listener));
        const int on = 1;
        const bool sent = connection >= 0 && ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) == 0
                          && sendDescriptor(asker, connection);
        if (connection >= 0)
            ::close(connection);
        ::close(asker);
        return sent;
    }
    // The scraper's end, once the relay or socat has dialled.
    int accept() const { return acceptScreen(listener); }
};

// Writes `total` bytes into `from` while a thread reads them from `to`;
// returns MB/s from the first write to the last byte read.
double pushThrough(int from, int to, qint64 total)
{
    std::atomic<qint64> received{0};
    Clock::time_point finished;
    std::thread reader([&] {
        std::vector<char> buffer(kChunk);
        while (received < total) {
            const ssize_t n = ::recv(to, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            received += n;
        }
        finished = Clock::now();
    });
    std::vector<char> buffer(kChunk, 'q');
    const Clock::time_point started = Clock::now();
    for (qint64 sent = 0; sent < total;) {
        const ssize_t n = ::send(from, buffer.data(), size_t(std::min<qint64>(kChunk, total - sent)), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    reader.join();
    if (received != total) {
        std::fprintf(stderr, "relaybench: only %lld of %lld bytes arrived\n", qlonglong(received.load()),
                     qlonglong(total));
        return 0;
    }
    const double seconds = std::chrono::duration<double>(finished - started).count();
    return double(total) / 1e6 / seconds;
}

// The viewer's connection and the screen server's accepted one, joined by
// the chain under test.
struct Ends
{
    int viewer = -1;
    int screen = -1;

    double push(Direction direction, qint64 total) const
    {
        return direction == Direction::ToScreen ? pushThrough(viewer, screen, total)
                                                : pushThrough(screen, viewer, total);
    }
    ~Ends()
    {
        if (viewer >= 0)
            ::close(viewer);
        if (screen >= 0)
            ::close(screen);
    }
};

// A relay living on a thread of its own.
// The run time a task (a process, or a thread as "self/task/<tid>") has had,
// in ns; 0 when it is gone.
double runNs(const QString &task)
{
    QFile stat(QStringLiteral("/proc/%1/schedstat").arg(task));
    return stat.open(QIODevice::ReadOnly) ? stat.readAll().split(' ').value(0).toDouble() : 0;
}

struct RelayThread
{
    QThread thread;
    QObject context;
    Proxyer *relay = nullptr;
    QString task;

    explicit RelayThread(const Proxyer::Ports &ports)
    {
        context.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(&context, [this, ports] {
            relay = new Proxyer(ports);
            task = QStringLiteral("self/task/%1").arg(::gettid());
        }, Qt::BlockingQueuedConnection);
    }
    ~RelayThread()
    {
        QMetaObject::invokeMethod(&context, [this] { delete relay; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

// Throughput, and the CPU time the chain (both relays, or both socats) spent
// per MiB it carried: a figure a busy machine leaves nearly as it is.
struct Rate
{
    double mbps = 0;
    double cpuMsPerMiB = 0;
};

Rate benchRelay(Road road, Direction direction, qint64 total)
{
    const Screen screen(road);
    QTemporaryDir unused;
    RelayThread receiver(Proxyer::Ports{0, 0, 0, unused.filePath("unused")});
    RelayThread sender(Proxyer::Ports{0, 0, receiver.relay->remoteListenPort(), screen.socketFile()});
    Ends ends;
    ends.viewer = connectLoopback(receiver.relay->localListenPort());
    QMetaObject::invokeMethod(sender.relay, [&] { sender.relay->sendShareInitPackage(QHostAddress::LocalHost); });
    if (road == Road::Handover && !screen.handOver()) {
        std::fprintf(stderr, "relaybench: the relay did not ask for the handover\n");
        std::_Exit(1);
    }
    ends.screen = screen.accept();
    if (ends.viewer < 0 || ends.screen < 0) {
        std::fprintf(stderr, "relaybench: the relays did not connect\n");
        std::_Exit(1);
    }
    const double cpu = runNs(receiver.task) + runNs(sender.task);
    Rate rate;
    rate.mbps = ends.push(direction, total);
    rate.cpuMsPerMiB = (runNs(receiver.task) + runNs(sender.task) - cpu) / 1e6 / (double(total) / (1 << 20));
    return rate;
}

Rate benchSocat(Road road, Direction direction, qint64 total)
{
    const Screen screen(road);
    const quint16 first = freePort();
    const quint16 second = freePort();
    auto socat = [](quint16 listen, const QString &target) {
        auto *process = new QProcess;
        process->start("socat", {QStringLiteral("-b"), QString::number(kChunk),
                                 QString("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(listen), target});
        return process;
    };
    // The same path as the relays': the second hop ends at the screen server.
    std::unique_ptr<QProcess> downstream(socat(second, screen.socatTarget()));
    std::unique_ptr<QProcess> upstream(socat(first, QString("TCP:127.0.0.1:%1").arg(second)));
    if (!waitUntil([&] { return listening(first) && listening(second); })) {
        std::fprintf(stderr, "relaybench: socat did not start\n");
        std::_Exit(1);
    }
    Rate rate;
    {
        Ends ends;
        ends.viewer = connectLoopback(first);
        ends.screen = screen.accept();
        if (ends.viewer < 0 || ends.screen < 0) {
            std::fprintf(stderr, "relaybench: socat did not connect\n");
            std::_Exit(1);
        }
        const auto cpuNs = [&] {
            return runNs(QString::number(upstream->processId())) + runNs(QString::number(downstream->processId()));
        };
        const double cpu = cpuNs();
        rate.mbps = ends.push(direction, total);
        rate.cpuMsPerMiB = (cpuNs() - cpu) / 1e6 / (double(total) / (1 << 20));
    }
    // Both ends closed: each socat sees its side end and quits.
    upstream->waitForFinished(5000);
    downstream->waitForFinished(5000);
    return rate;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quorvel.*=false")); // the ratio stays the last line
    bool quick = false;
    int rounds = 1;
    qint64 mebibytes = 1024;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--quick")
            quick = true;
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = QByteArray(argv[++i]).toInt();
        else
            mebibytes = arg.toLongLong();
    }
    if (quick)
        mebibytes = 16;
    const bool usable = mebibytes > 0 && rounds > 0 && rounds <= 99;
    if (!usable) {
        std::fprintf(stderr, "usage: relaybench [--quick] [--rounds N, at most 99] [MiB, default 1024]\n");
        return 2;
    }
    if (!onlyLoopback()) {
        std::fprintf(stderr, "relaybench: refusing to run outside a private network namespace\n");
        return 1;
    }
    const qint64 total = mebibytes * 1024 * 1024;
    // Rounds alternate relay and socat, so a change in the machine's load
    // touches both sides alike; the ratio reported per direction is the
    // median of the rounds'.
    struct Path
    {
        Direction direction;
        const char *name;
        std::vector<double> relays, socats, ratios, relayCpu, socatCpu;
    };
    struct Measured
    {
        Road road;
        const char *name;
        const char *key;
        Path paths[2];
    };
    Measured roads[] = {
        {Road::Handover, "handed-over connection", "ratio",
         {{Direction::ToScreen, "viewer to screen", {}, {}, {}, {}, {}}, {Direction::FromScreen, "screen to viewer", {}, {}, {}, {}, {}}}},
        {Road::SocketFile, "socket file", "ratio_socket_file",
         {{Direction::ToScreen, "viewer to screen", {}, {}, {}, {}, {}}, {Direction::FromScreen, "screen to viewer", {}, {}, {}, {}, {}}}},
    };
    for (int round = 0; round < rounds; ++round) {
        for (Measured &road : roads) {
            for (Path &path : road.paths) {
                const Rate relay = benchRelay(road.road, path.direction, total);
                const Rate socat = benchSocat(road.road, path.direction, total);
                std::printf("%s, %s, %lld MiB: two chained relays %.0f MB/s (%.2f CPU ms/MiB), two chained socat -b "
                            "%zu %.0f MB/s (%.2f CPU ms/MiB)\n",
                            road.name, path.name, qlonglong(mebibytes), relay.mbps, relay.cpuMsPerMiB, kChunk,
                            socat.mbps, socat.cpuMsPerMiB);
                std::fflush(stdout);
                if (relay.mbps <= 0 || socat.mbps <= 0)
                    return 1;
                path.relays.push_back(relay.mbps);
                path.socats.push_back(socat.mbps);
                path.ratios.push_back(relay.mbps / socat.mbps);
                path.relayCpu.push_back(relay.cpuMsPerMiB);
                path.socatCpu.push_back(socat.cpuMsPerMiB);
            }
        }
    }
    // The relay is as good as its slower direction; the road projections take
    // comes last.
    for (int i = int(std::size(roads)) - 1; i >= 0; --i) {
        double ratio = 0;
        for (const Path &path : roads[i].paths) {
            std::printf("%s, %s, median of %d rounds: relay %.0f MB/s, socat %.0f MB/s, ratio %.2f; CPU ms/MiB relay "
                        "%.2f, socat %.2f\n",
                        roads[i].name, path.name, rounds, median(path.relays), median(path.socats),
                        median(path.ratios), median(path.relayCpu), median(path.socatCpu));
            ratio = ratio == 0 ? median(path.ratios) : std::min(ratio, median(path.ratios));
        }
        std::printf("%s=%.2f\n", roads[i].key, ratio);
    }
    return 0;
}
