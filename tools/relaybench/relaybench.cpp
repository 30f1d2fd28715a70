// relaybench: pushes a volume of bytes through a receiver-role relay chained to
// a sender-role relay (each on its own thread, like two relay processes), then
// the same through socat chained twice, with a socat buffer of 256 KiB
// (-b 262144: with its default of 8 KiB socat is slow, and the relay would
// only look fast), and prints the throughput of both. The last line is
// "ratio=<relay MB/s / socat MB/s>". Loopback only, and it refuses to run
// outside a private network namespace:
//   unshare --net bash -c 'ip link set lo up; build/bin/relaybench [--quick] [--rounds N] [MiB]'
// --quick pushes 16 MiB, to see that the benchmark still works; --rounds
// repeats both measurements and reports the median ratio.

#include "core/proxyer.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// Accepts one connection on `listener` and reads `total` bytes from it.
struct Sink
{
    std::thread thread;
    std::atomic<bool> accepted{false};
    std::atomic<qint64> received{0};
    Clock::time_point finished;

    void start(int listener, qint64 total)
    {
        thread = std::thread([this, listener, total] {
            const int fd = ::accept(listener, nullptr, nullptr);
            accepted = true;
            std::vector<char> buffer(kChunk);
            while (received < total) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                received += n;
            }
            finished = Clock::now();
            ::close(fd);
        });
    }
};

// Writes `total` bytes into `fd`, waits for the sink and returns MB/s.
double pushThrough(int fd, Sink &sink, qint64 total)
{
    std::vector<char> buffer(kChunk, 'q');
    const Clock::time_point started = Clock::now();
    for (qint64 sent = 0; sent < total;) {
        const ssize_t n = ::send(fd, buffer.data(), size_t(std::min<qint64>(kChunk, total - sent)), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    sink.thread.join();
    ::close(fd);
    if (sink.received != total) {
        std::fprintf(stderr, "relaybench: only %lld of %lld bytes arrived\n", qlonglong(sink.received.load()),
                     qlonglong(total));
        return 0;
    }
    const double seconds = std::chrono::duration<double>(sink.finished - started).count();
    return double(total) / 1e6 / seconds;
}

// A relay living on a thread of its own.
struct RelayThread
{
    QThread thread;
    QObject context;
    Proxyer *relay = nullptr;

    explicit RelayThread(const Proxyer::Ports &ports)
    {
        context.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(&context, [this, ports] { relay = new Proxyer(ports); },
                                  Qt::BlockingQueuedConnection);
    }
    ~RelayThread()
    {
        QMetaObject::invokeMethod(&context, [this] { delete relay; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

double benchRelay(qint64 total)
{
    QTemporaryDir dir;
    const QString screen = dir.filePath("screen");
    const int listener = listenUnix(screen);
    Sink sink;
    sink.start(listener, total);

    RelayThread receiver(Proxyer::Ports{0, 0, 0, dir.filePath("unused")});
    RelayThread sender(Proxyer::Ports{0, 0, receiver.relay->remoteListenPort(), screen});
    const int source = connectLoopback(receiver.relay->localListenPort());
    QMetaObject::invokeMethod(sender.relay, [&] { sender.relay->sendShareInitPackage(QHostAddress::LocalHost); });
    if (source < 0 || !waitUntil([&] { return sink.accepted.load(); })) {
        std::fprintf(stderr, "relaybench: the relays did not connect\n");
        std::_Exit(1);
    }
    const double rate = pushThrough(source, sink, total);
    ::close(listener);
    return rate;
}

double benchSocat(qint64 total)
{
    QTemporaryDir dir;
    const QString screen = dir.filePath("screen");
    const int listener = listenUnix(screen);
    Sink sink;
    sink.start(listener, total);

    const quint16 first = freePort();
    const quint16 second = freePort();
    auto socat = [](quint16 listen, const QString &target) {
        auto *process = new QProcess;
        process->start("socat", {QStringLiteral("-b"), QString::number(kChunk),
                                 QString("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(listen), target});
        return process;
    };
    // The same path as the relays': the second hop ends at the screen server's socket file.
    std::unique_ptr<QProcess> downstream(socat(second, QStringLiteral("UNIX-CONNECT:") + screen));
    std::unique_ptr<QProcess> upstream(socat(first, QString("TCP:127.0.0.1:%1").arg(second)));
    if (!waitUntil([&] { return listening(first) && listening(second); })) {
        std::fprintf(stderr, "relaybench: socat did not start\n");
        std::_Exit(1);
    }
    const int source = connectLoopback(first);
    const double rate = pushThrough(source, sink, total);
    upstream->waitForFinished(5000);
    downstream->waitForFinished(5000);
    ::close(listener);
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
    // touches both sides alike; the ratio reported is the median of the rounds'.
    std::vector<double> relays, socats, ratios;
    for (int round = 0; round < rounds; ++round) {
        const double relay = benchRelay(total);
        std::printf("relay: %lld MiB through two chained relays: %.0f MB/s\n", qlonglong(mebibytes), relay);
        std::fflush(stdout);
        const double socat = benchSocat(total);
        std::printf("socat: %lld MiB through two chained socat -b %zu: %.0f MB/s\n", qlonglong(mebibytes), kChunk,
                    socat);
        std::fflush(stdout);
        if (relay <= 0 || socat <= 0)
            return 1;
        relays.push_back(relay);
        socats.push_back(socat);
        ratios.push_back(relay / socat);
    }
    if (rounds > 1)
        std::printf("median of %d rounds: relay %.0f MB/s, socat %.0f MB/s\n", rounds, median(relays), median(socats));
    std::printf("ratio=%.2f\n", median(ratios));
    return 0;
}
