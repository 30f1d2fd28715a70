// The socket layer: exact reads through the record's receive buffer, exact
// writes, the wait for the next message and the connects. Every wait runs in
// slices of at most 100 ms, and every read and receive checks the owner's
// abort flag first, so the flag ends a stalled read and an endless message alike.

#include "rfb/rfbinternal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Moves bytes between an rfbClient record and its transport, which is either a socket or an
// in-memory stream, and opens the sockets. A read first uses up what the record has buffered, then
// asks the transport for more. When the transport has nothing yet, it waits in short slices until
// data comes, the time limit passes or the owner stops the connection. Connects return a bare
// descriptor that the caller owns, while the listening path stores the accepted socket in the
// record and replaces its transport. Failures are logged here and reach the caller as false or a
// negative number.
constexpr long abortSliceUs = 100000;

using Clock = std::chrono::steady_clock;

// The abort flag of the record being connected on this thread (the connect
// functions take no record).
thread_local const std::atomic<bool>* connectAbortFlag = nullptr;

// Tests the flag without logging, so a loop can call it on each pass. A record without a flag
// can't be aborted.
bool aborted(const rfbClient* client)
{
    return client->abortFlag && client->abortFlag->load();
}

// Waits until the transport is ready, checking the abort flag between slices.
// False (logged) on abort, error or ioTimeoutMs without readiness.
bool waitReady(rfbClient* client, bool forWrite)
{
    // The limit counts from this call, not from the start of the message, so a slow peer that
    // keeps sending gets a fresh ioTimeoutMs for each wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(client->ioTimeoutMs);
    for (;;) {
        if (rfbStopRequested(client))
            return false;
        // The deadline is looked at only after a slice ends, so the limit rounds up: with
        // ioTimeoutMs at 250, slices end near 100, 200 and 300 ms, and the time-out is reported at
        // about 300.
        const int r = rfbClientTransport(client)->wait(forWrite, abortSliceUs);
        if (r > 0)
            return true;
        // An interrupted wait is no failure. It falls through to the deadline check, so repeated
        // signals can't stretch the wait beyond the limit.
        if (r < 0 && errno != EINTR) {
            rfbDefaultClientLog("Waiting for message failed: %d (%s)\n", errno, strerror(errno));
            return false;
        }
        if (Clock::now() >= deadline) {
            rfbDefaultClientLog(forWrite ? "write timed out\n" : "read timed out\n");
            return false;
        }
    }
}

// One successful receive of up to n bytes; -1 (logged) at the end of the stream or on error.
long receiveSome(rfbClient* client, uint8_t* out, size_t n, bool buffered)
{
    // Loops until one receive delivers something or fails for good. EINTR and a completed wait
    // both lead back to the top, where the stop is checked again before the next receive.
    for (;;) {
        // A server that never lets the data run short never makes us wait:
        // the owner's stop must end the connection here too.
        if (rfbStopRequested(client))
            return -1;
        const long r = rfbClientTransport(client)->receive(out, n);
        if (r > 0)
            return r;
        // Zero means the stream has ended. errorMessageOnReadFailure governs both the log line and
        // serverClosedConnection, so with it off the caller learns of the end only through the -1.
        if (r == 0) {
            if (client->errorMessageOnReadFailure) {
                rfbDefaultClientLog("VNC server closed connection\n");
                client->serverClosedConnection = 1;
            }
            return -1;
        }
        if (errno == EINTR)
            continue;
        // A non-blocking socket reports an empty queue this way. Readiness is only a hint, so the
        // receive is tried again and may land here once more.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitReady(client, false))
                return -1;
            continue;
        }
        // The flag changes only the wording of the log: reads into the record's buffer also print
        // the errno number.
        if (buffered)
            rfbDefaultClientLog("read (%d: %s)\n", errno, strerror(errno));
        else
            rfbDefaultClientLog("read (%s)\n", strerror(errno));
        return -1;
    }
}

// Positive when the descriptor is ready, 0 on time-out, negative with errno set on failure.
// Hang-ups and errors count as ready too, and the receive or send that follows then reports them.
int pollOne(int fd, short events, long timeoutUs)
{
    pollfd p{fd, events, 0};
    // Splits microseconds into seconds and nanoseconds: 2500000 becomes 2 s and 500000000 ns. A
    // negative time-out passes a null pointer instead, which makes ppoll wait without limit.
    timespec ts{timeoutUs / 1000000, (timeoutUs % 1000000) * 1000};
    return ppoll(&p, 1, timeoutUs < 0 ? nullptr : &ts, nullptr);
}

// Reads the flags first and changes only O_NONBLOCK, so the descriptor's other status flags
// survive.
bool setBlocking(int sock, bool blocking)
{
    const int flags = fcntl(sock, F_GETFL);
    if (flags < 0)
        return false;
    return fcntl(sock, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// Non-blocking connect with a time-out; the socket is blocking again afterwards.
// Returns 0 when connected, else the failure's errno.
int connectWithTimeout(int sock, const sockaddr* addr, socklen_t len, int seconds, const char* who)
{
    setBlocking(sock, false);
    int error = 0;
    // A connect may succeed or fail at once, for example to a local address. Only EINPROGRESS
    // means that the attempt is still running and has to be waited for.
    if (connect(sock, addr, len) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            // In slices, so that the owner's abort flag ends a connect promptly.
            const auto deadline = Clock::now() + std::chrono::seconds(seconds);
            int r = 0;
            // A slice that times out leaves r at 0 and goes round again. Readiness or a real poll
            // error ends the loop, and so do the deadline and the abort flag, both with r still 0.
            while (r == 0 && Clock::now() < deadline && !(connectAbortFlag && connectAbortFlag->load())) {
                r = pollOne(sock, POLLOUT, abortSliceUs);
                if (r < 0 && errno == EINTR)
                    r = 0;
            }
            if (r > 0) {
                // Writable only means that the attempt is over, not that it succeeded. SO_ERROR
                // holds the outcome and overwrites the EINPROGRESS in error: 0 when connected, or
                // a code such as ECONNREFUSED.
                socklen_t errLen = sizeof error;
                const int q = getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &errLen);
                if (q != 0) {
                    rfbDefaultClientLog("%s: getsockopt=%d, %s\n", who, q, strerror(errno));
                    error = errno;
                }
            } else {
                // An abort also leaves r at 0, so it's reported as ETIMEDOUT just like an expired
                // deadline.
                error = r == 0 ? ETIMEDOUT : errno;
            }
        }
    }
    // Runs on failure as well, so the mode is restored on each way out. A caller that wants
    // non-blocking reads has to switch the mode after the connect.
    setBlocking(sock, true);
    return error;
}

// Small messages (keys, pointer) go out at once; the socket, or -1 (closed) on failure.
int withNoDelay(int sock, const char* who)
{
    // TCP_NODELAY turns off Nagle's algorithm, which would hold back a small packet while earlier
    // data is still unacknowledged.
    const int one = 1;
    if (setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0)
        return sock;
    rfbDefaultClientLog("%s: setsockopt failed! %s\n", who, strerror(errno));
    close(sock);
    return -1;
}

} // namespace

// --- transports ---------------------------------------------------------------

long rfbSocketTransport::receive(void* out, size_t n)
{
    return long(::recv(m_fd, out, n, 0));
}

long rfbSocketTransport::send(const void* data, size_t n)
{
    // A peer that has gone must not kill the process with SIGPIPE.
    return long(::send(m_fd, data, n, MSG_NOSIGNAL));
}

int rfbSocketTransport::wait(bool forWrite, long timeoutUs)
{
    return pollOne(m_fd, forWrite ? POLLOUT : POLLIN, timeoutUs);
}

// Adds to the end of the input and leaves the read position alone, so more data can be supplied
// after some has been read.
void rfbMemoryTransport::append(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    m_input.insert(m_input.end(), p, p + size);
}

long rfbMemoryTransport::receive(void* out, size_t n)
{
    // A nonzero m_chunk caps each receive, which makes data arrive in pieces as it may on a
    // socket. With n at 16, 10 bytes remaining and m_chunk at 4, the call returns 4; with m_chunk
    // at 0 it returns 10.
    size_t count = std::min(n, remaining());
    if (m_chunk)
        count = std::min(count, m_chunk);
    // Used-up input looks like a closed socket: receiveSome takes the 0 as the end of the stream
    // and doesn't wait for a later append.
    if (count == 0)
        return 0;
    memcpy(out, m_input.data() + m_pos, count);
    m_pos += count;
    return long(count);
}

// Collects the written bytes in m_output and accepts the full length each time, so a write never
// comes up short here.
long rfbMemoryTransport::send(const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    m_output.insert(m_output.end(), p, p + n);
    return long(n);
}

int rfbMemoryTransport::wait(bool, long)
{
    return 1; // data or the end of the stream is always at hand
}

// Makes the record's flag visible to connectWithTimeout for the life of this object. The variable
// is per thread, so the connect must run on the thread that created the scope, and the flag must
// outlive it.
rfbConnectAbortScope::rfbConnectAbortScope(const rfbClient* client)
{
    connectAbortFlag = client->abortFlag;
}

// Resets to null rather than to an earlier value, so scopes don't nest: once an inner one ends,
// the outer one no longer has an effect.
rfbConnectAbortScope::~rfbConnectAbortScope()
{
    connectAbortFlag = nullptr;
}

// Creates a socket transport on first use and keeps it. It captures client->sock at that moment,
// so code that changes the socket later must replace the transport too. A transport set beforehand
// is used as it is.
rfbTransport* rfbClientTransport(rfbClient* client)
{
    if (!client->transport)
        client->transport = std::make_unique<rfbSocketTransport>(client->sock);
    return client->transport.get();
}

// --- reads and writes -----------------------------------------------------------

bool rfbStopRequested(const rfbClient* client)
{
    if (!aborted(client))
        return false;
    rfbDefaultClientLog("Connection aborted\n");
    return true;
}

// Delivers exactly n bytes or returns false. On failure, arrived tells how many bytes at the front
// of dst are valid; bytes that were received but are still in the read buffer aren't counted.
bool rfbReadCounted(rfbClient* client, uint8_t* dst, size_t n, size_t* arrived)
{
    *arrived = 0;
    // Bytes read ahead are not worked on after the stop either: sixteen of
    // them can ask for a fill of the whole framebuffer.
    if (rfbStopRequested(client))
        return false;
    // The whole request is already buffered, so no system call is needed. A request for 0 bytes
    // also ends here.
    if (n <= client->readBuffered) {
        memcpy(dst, client->readPointer, n);
        client->readPointer += n;
        client->readBuffered -= n;
        *arrived = n;
        return true;
    }
    // Hands over the buffered rest first to keep the stream in order. With 10 bytes buffered and n
    // at 16, these 10 are copied and missing becomes 6.
    memcpy(dst, client->readPointer, client->readBuffered);
    dst += client->readBuffered;
    *arrived = client->readBuffered;
    size_t missing = n - client->readBuffered;
    // The buffer is empty now, so filling starts again at its beginning. Both fields must be reset
    // together, because the loop below appends at readBuffer + readBuffered.
    client->readPointer = client->readBuffer;
    client->readBuffered = 0;

    // A small remainder goes through the buffer, asking for as much as fits, so that later short
    // reads need no call of their own. If 6 bytes are missing and 100 arrive, 6 are copied and 94
    // stay buffered.
    if (missing <= rfbReadBufferSize) {
        while (client->readBuffered < missing) {
            const long r = receiveSome(client, client->readBuffer + client->readBuffered,
                                       rfbReadBufferSize - client->readBuffered, true);
            if (r < 0)
                return false;
            client->readBuffered += size_t(r);
        }
        memcpy(dst, client->readPointer, missing);
        client->readPointer += missing;
        client->readBuffered -= missing;
        *arrived = n;
        return true;
    }
    // A remainder larger than the buffer is received straight into dst, which saves a copy. Each
    // receive asks for no more than is missing, so nothing of the next message is taken and the
    // buffer stays empty.
    while (missing > 0) {
        const long r = receiveSome(client, dst, missing, false);
        if (r < 0)
            return false;
        dst += r;
        missing -= size_t(r);
        *arrived += size_t(r);
    }
    return true;
}

bool ReadFromRFBServer(rfbClient* client, char* out, unsigned int n)
{
    size_t arrived;
    return rfbReadCounted(client, reinterpret_cast<uint8_t*>(out), n, &arrived);
}

// Reads and drops n bytes to keep the stream aligned past data that isn't wanted. 10000 bytes go
// in chunks of 4096, 4096 and 1808.
bool rfbDiscardBytes(rfbClient* client, uint64_t n)
{
    char scratch[4096];
    while (n > 0) {
        // The minimum is taken in 64 bits before narrowing, so a length beyond 32 bits isn't cut
        // off.
        const unsigned chunk = unsigned(std::min<uint64_t>(n, sizeof scratch));
        if (!ReadFromRFBServer(client, scratch, chunk))
            return false;
        n -= chunk;
    }
    return true;
}

bool WriteToRFBServer(rfbClient* client, const char* data, int n)
{
    // With serverPort at -1 nothing is sent, yet the write counts as a success, so callers need no
    // special case.
    if (client->serverPort == -1)
        return true;
    if (client->tlsSession)
        return WriteToTLS(client, data, unsigned(n)) > 0;
    size_t done = 0;
    while (done < size_t(n)) {
        // A send may take only part of the data. The loop goes on from done until all of it is
        // handed over; after a failure, part of the message may already be out.
        const long r = rfbClientTransport(client)->send(data + done, size_t(n) - done);
        if (r > 0) {
            done += size_t(r);
            continue;
        }
        if (r == 0) {
            rfbDefaultClientLog("write failed\n");
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitReady(client, true))
                return false;
            continue;
        }
        rfbDefaultClientLog("write\n");
        return false;
    }
    return true;
}

// Returns a positive number when there is something to read, 0 on a time-out or an interrupting
// signal, and a negative number on an error. Nothing is consumed.
int WaitForMessage(rfbClient* client, unsigned int usecs)
{
    // A message already read ahead is waiting even if the socket is quiet.
    if (client->readBuffered > 0)
        return 1;
    const int r = rfbClientTransport(client)->wait(false, long(usecs));
    if (r < 0) {
        if (errno == EINTR)
            return 0;
        rfbDefaultClientLog("Waiting for message failed: %d (%s)\n", errno, strerror(errno));
    }
    return r;
}

// --- connects -------------------------------------------------------------------

int ConnectClientToTcpAddr(unsigned int host, int port, int timeoutSeconds)
{
    rfbDefaultClientLog("ConnectClientToTcpAddr start\n");
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        rfbDefaultClientLog("ConnectToTcpAddr: socket (%s)\n", strerror(errno));
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port comes in host byte order and is converted here, while host must already be in
    // network order, the form StringToIPAddr delivers.
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = host;
    const int error = connectWithTimeout(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr,
                                         timeoutSeconds, "ConnectClientToTcpAddr");
    if (error != 0) {
        close(sock);
        rfbDefaultClientLog("ConnectClientToTcpAddr: connect failed!. %s\n", strerror(error));
        return -1;
    }
    return withNoDelay(sock, "ConnectClientToTcpAddr");
}

int ConnectClientToTcpAddr6(const char* hostname, int port, int timeoutSeconds)
{
    rfbDefaultClientLog("ConnectClientToTcpAddr6 start\n");
    char portText[16];
    snprintf(portText, sizeof portText, "%d", port);
    addrinfo hints{};
    // Accepts IPv4 and IPv6 results alike, so one name may yield several addresses to try.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(hostname, portText, &hints, &list);
    if (rc != 0) {
        rfbDefaultClientLog("ConnectClientToTcpAddr6: getaddrinfo (%s)\n", gai_strerror(rc));
        return -1;
    }
    int sock = -1;
    // Tries the addresses in the resolver's order and stops at the first that connects. The
    // time-out applies to each one: three silent addresses at 10 seconds can take 30.
    for (addrinfo* a = list; a && sock < 0; a = a->ai_next) {
        sock = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (sock < 0)
            continue;
        if (connectWithTimeout(sock, a->ai_addr, a->ai_addrlen, timeoutSeconds,
                               "ConnectClientToTcpAddr6") != 0) {
            close(sock);
            sock = -1;
        }
    }
    freeaddrinfo(list);
    if (sock < 0) {
        rfbDefaultClientLog("ConnectClientToTcpAddr6: connect failed!\n");
        return -1;
    }
    return withNoDelay(sock, "ConnectClientToTcpAddr6");
}

int ConnectClientToUnixSock(const char* sockFile)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path that doesn't fit with its terminating zero is refused, since a shortened one would
    // name a different socket. The zero itself comes from the cleared struct, as strncpy copies at
    // most one byte less than the array.
    if (strlen(sockFile) >= sizeof addr.sun_path) {
        rfbDefaultClientLog("ConnectToUnixSock: connect\n");
        return -1;
    }
    strncpy(addr.sun_path, sockFile, sizeof addr.sun_path - 1);
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        rfbDefaultClientLog("ConnectToUnixSock: socket (%s)\n", strerror(errno));
        return -1;
    }
    if (connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        rfbDefaultClientLog("ConnectToUnixSock: connect\n");
        close(sock);
        return -1;
    }
    return sock;
}

// Gives an IPv4 address in network byte order. Null or empty text means the loopback address,
// dotted text is parsed without a lookup, and anything else goes to the resolver, whose first
// result counts. On failure addr is left untouched.
bool StringToIPAddr(const char* str, unsigned int* addr)
{
    if (!str || !*str) {
        *addr = htonl(INADDR_LOOPBACK);
        return true;
    }
    in_addr parsed;
    if (inet_pton(AF_INET, str, &parsed) == 1) {
        *addr = parsed.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(str, nullptr, &hints, &list) != 0 || !list)
        return false;
    *addr = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return true;
}

bool SetNonBlocking(int sock)
{
    if (!setBlocking(sock, false)) {
        rfbDefaultClientLog("Setting socket to non-blocking failed: %s\n", strerror(errno));
        return false;
    }
    return true;
}

bool SetDSCP(int sock, int dscp)
{
    // The option to set depends on the address family, so the socket's own address is read first.
    // Other families, such as Unix sockets, are refused.
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        rfbDefaultClientLog("Setting socket QoS failed while getting socket address: %s\n", strerror(errno));
        return false;
    }
    int rc;
    if (addr.ss_family == AF_INET6)
        rc = setsockopt(sock, IPPROTO_IPV6, IPV6_TCLASS, &dscp, sizeof dscp);
    else if (addr.ss_family == AF_INET)
        rc = setsockopt(sock, IPPROTO_IP, IP_TOS, &dscp, sizeof dscp);
    else {
        rfbDefaultClientLog("Setting socket QoS failed: Not bound to IP address");
        return false;
    }
    if (rc != 0) {
        rfbDefaultClientLog("Setting socket QoS failed: %s\n", strerror(errno));
        return false;
    }
    return true;
}

bool SameMachine(int sock)
{
    sockaddr_storage peer{}, local{};
    socklen_t peerLen = sizeof peer, localLen = sizeof local;
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0
        || getsockname(sock, reinterpret_cast<sockaddr*>(&local), &localLen) != 0)
        return false;
    if (peer.ss_family != AF_INET || local.ss_family != AF_INET)
        return false;
    return reinterpret_cast<sockaddr_in*>(&peer)->sin_addr.s_addr
           == reinterpret_cast<sockaddr_in*>(&local)->sin_addr.s_addr;
}

int ListenAtTcpPort(int port)
{
    return ListenAtTcpPortAndAddress(port, nullptr);
}

int ListenAtTcpPortAndAddress(int port, const char* address)
{
    char portText[16];
    snprintf(portText, sizeof portText, "%d", port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With a null address, AI_PASSIVE yields the wildcard address, so the socket listens on all
    // interfaces. Without the flag it would be the loopback address.
    hints.ai_flags = AI_PASSIVE;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(address && *address ? address : nullptr, portText, &hints, &list);
    if (rc != 0) {
        rfbDefaultClientLog("ListenAtTcpPortAndAddress: error in getaddrinfo: %s\n", gai_strerror(rc));
        return -1;
    }
    const int one = 1;
    // Opens one socket, on the first address that binds. A failed socket or bind moves on to the
    // next address, while a failed option or listen ends the attempt.
    for (addrinfo* a = list; a; a = a->ai_next) {
        const int sock = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (sock < 0)
            continue;
        // An IPv6 socket takes IPv6 only: IPv4 has a socket of its own.
        const char* failedOption = nullptr;
        // When IPV6_V6ONLY is set successfully the condition is false, so the chain goes on to
        // SO_REUSEADDR. That option lets a restarted listener bind while old connections on the
        // port are still in TIME_WAIT.
        if (a->ai_family == AF_INET6 && setsockopt(sock, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0)
            failedOption = "IPV6_V6ONLY";
        else if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
            failedOption = "SO_REUSEADDR";
        if (failedOption) {
            rfbDefaultClientLog("ListenAtTcpPortAndAddress: error in setsockopt %s: %s\n", failedOption,
                                strerror(errno));
            close(sock);
            freeaddrinfo(list);
            return -1;
        }
        if (bind(sock, a->ai_addr, a->ai_addrlen) != 0) {
            close(sock);
            continue;
        }
        freeaddrinfo(list);
        if (listen(sock, 5) != 0) {
            rfbDefaultClientLog("ListenAtTcpPort: listen\n");
            close(sock);
            return -1;
        }
        return sock;
    }
    rfbDefaultClientLog("ListenAtTcpPortAndAddress: error in bind: %s\n", strerror(errno));
    freeaddrinfo(list);
    return -1;
}

// Waits for a connection if none is pending and the listening socket is blocking. The new
// descriptor belongs to the caller.
int AcceptTcpConnection(int listenSock)
{
    const int sock = accept4(listenSock, nullptr, nullptr, SOCK_CLOEXEC);
    if (sock < 0) {
        rfbDefaultClientLog("AcceptTcpConnection: accept\n");
        return -1;
    }
    const int one = 1;
    if (setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
        rfbDefaultClientLog("AcceptTcpConnection: setsockopt\n");
        close(sock);
        return -1;
    }
    return sock;
}

// Forking inside a threaded process (the viewer's) is unsafe: the child
// would inherit locks held by other threads. This mode only reports that.
void listenForIncomingConnections(rfbClient* client)
{
    rfbDefaultClientLog("%s -listen: Listening for connections is not supported.\n", client->programName.c_str());
}

// Returns a positive number once a connection is in client->sock, 0 when none came in time or the
// owner aborted, and a negative number on failure. A negative usecTimeout waits without a
// deadline; 0 just looks once.
int listenForIncomingConnectionsNoFork(rfbClient* client, int usecTimeout)
{
    const char* name = client->programName.c_str();
    client->listenRequested = true;
    // Sockets left open by an earlier call are used again, so repeated short waits don't close the
    // port in between.
    if (client->listenSock < 0) {
        client->listenSock = ListenAtTcpPortAndAddress(client->listenPort,
                                                       client->listenAddress.empty() ? nullptr
                                                                                     : client->listenAddress.c_str());
        if (client->listenSock < 0)
            return -1;
        rfbDefaultClientLog("%s -listennofork: Listening on port %d\n", name, client->listenPort);
        rfbDefaultClientLog("%s -listennofork: Command line errors are not reported until a connection comes in.\n",
                            name);
    }
    if (client->listen6Port > 0 && client->listen6Sock < 0) {
        client->listen6Sock = ListenAtTcpPortAndAddress(client->listen6Port,
                                                        client->listen6Address.empty()
                                                            ? nullptr
                                                            : client->listen6Address.c_str());
        if (client->listen6Sock < 0)
            return -1;
        rfbDefaultClientLog("%s -listennofork: Listening on IPV6 port %d\n", name, client->listen6Port);
    }

    // One wait, in slices so that the owner's abort flag ends it.
    pollfd fds[2] = {{client->listenSock, POLLIN, 0}, {client->listen6Sock, POLLIN, 0}};
    // The second entry is passed to ppoll only when an IPv6 listener exists.
    const nfds_t count = client->listen6Sock >= 0 ? 2 : 1;
    const auto deadline = Clock::now() + std::chrono::microseconds(usecTimeout);
    int r = 0;
    for (;;) {
        long slice = abortSliceUs;
        if (usecTimeout >= 0) {
            // The last slice shrinks to the time left: 250000 microseconds run as 100000, 100000
            // and about 50000. The lower bound of 0 matters once the deadline has passed, because
            // ppoll rejects a negative time.
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            slice = std::max<long>(0, std::min<long>(slice, long(left)));
        }
        const timespec ts{slice / 1000000, (slice % 1000000) * 1000};
        r = ppoll(fds, count, &ts, nullptr);
        // An interrupted slice counts as an empty one, so the deadline and the abort flag are
        // still checked before the next.
        if (r < 0 && errno == EINTR)
            r = 0;
        if (r != 0 || aborted(client) || (usecTimeout >= 0 && Clock::now() >= deadline))
            break;
    }
    if (r < 0) {
        rfbDefaultClientLog("%s -listennofork: select: %s\n", name, strerror(errno));
        return r;
    }
    if (r == 0)
        return 0; // nothing came in; the listening sockets stay open for the next wait
    // If both listeners are ready, the first one wins. An empty revents there means that the
    // second caused the wake-up.
    const int ready = fds[0].revents ? client->listenSock : client->listen6Sock;
    const int sock = AcceptTcpConnection(ready);
    if (sock < 0)
        return -1;
    // On Linux an accepted socket doesn't inherit the listener's O_NONBLOCK, so the mode is set
    // here. Without it a receive would block in the kernel instead of returning to the sliced
    // wait.
    if (!SetNonBlocking(sock)) {
        close(sock);
        return -1;
    }
    if (client->sock >= 0)
        close(client->sock);
    client->sock = sock;
    // An existing transport would still refer to the previous descriptor, so it's replaced
    // together with client->sock.
    client->transport = std::make_unique<rfbSocketTransport>(sock);
    // One connection ends the listening. The -1 marks the listener as closed, so a later call
    // opens a new one.
    close(client->listenSock);
    client->listenSock = -1;
    if (client->listen6Sock >= 0) {
        close(client->listen6Sock);
        client->listen6Sock = -1;
    }
    return r;
}

bool HandleAnonTLSAuth(rfbClient*)
{
    rfbDefaultClientLog("TLS is not supported.\n");
    return false;
}

bool HandleVeNCryptAuth(rfbClient*)
{
    rfbDefaultClientLog("TLS is not supported.\n");
    return false;
}

int ReadFromTLS(rfbClient*, char*, unsigned int)
{
    rfbDefaultClientLog("TLS is not supported.\n");
    errno = EINTR;
    return -1;
}

// The -1 makes WriteToRFBServer return false for a record with tlsSession set, rather than falling
// back to a plain send.
int WriteToTLS(rfbClient*, const char*, unsigned int)
{
    rfbDefaultClientLog("TLS is not supported.\n");
    errno = EINTR;
    return -1;
}

void FreeTLS(rfbClient*) {}
