// rfbsnap: connects to an RFB server with the project's client, waits for N
// complete framebuffer updates and writes the framebuffer as a PNG. The
// interop and debugging tool of the RFB client. With --until-encoding or
// --until-picture it keeps asking for the whole screen until a rectangle of
// that encoding has come, or the framebuffer holds more than one colour (a
// scraping server's picture starts blank), so a test waits for the picture
// itself rather than for time to pass.

#include "rfb/rfbclient.h"
#include "rfb/transport.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {

// Command-line options steer one connection: the main thread pumps server messages until the
// awaited updates and picture state have come, then saves the framebuffer and prints a summary
// line. The client reports progress through plain callbacks, which fill the file-level counters
// and the encoding set that the loop reads. A watchdog thread raises an abort flag when the time
// is up, and the client and the loop both see that flag. Once that thread runs, main must return
// through its finish lambda, which joins it. Client log text is held back and reaches stderr on
// failure.
struct Options {
    std::string encodings = "tight copyrect hextile zlib raw";
    // A negative level means the option was not given, and main then leaves the client's own
    // setting alone.
    int compress = -1;
    int quality = -1;
    bool jpeg = true;
    std::string passwordFile;
    int updates = 1;
    int timeoutSeconds = 10;
    std::string host;
    int port = 5900;
    std::string out;
    std::string record;
    int untilEncoding = 0;
    // Encoding 0 is raw, a valid thing to wait for, so a separate flag tells whether the option
    // was given.
    bool hasUntilEncoding = false;
    bool untilPicture = false;
};

// Keeps a copy of what the server sends after the handshake, as a seed for
// the server-message fuzz target (which starts with the framebuffer size).
class RecordingTransport : public rfbTransport
{
public:
    // The recording opens with width-1 and height-1, high byte first, the width's high byte cut to
    // six bits. 1920x1080 gives 1919 and 1079, so the bytes are 07 7F 04 37.
    RecordingTransport(std::unique_ptr<rfbTransport> inner, int w, int h) : m_inner(std::move(inner))
    {
        m_bytes = {uint8_t((w - 1) >> 8 & 0x3F), uint8_t(w - 1), uint8_t((h - 1) >> 8), uint8_t(h - 1)};
    }
    // Appends the r bytes that really arrived, not the n asked for. A result of zero or below adds
    // nothing and is passed on unchanged.
    long receive(void* out, size_t n) override
    {
        const long r = m_inner->receive(out, n);
        if (r > 0)
            m_bytes.insert(m_bytes.end(), static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + r);
        return r;
    }
    long send(const void* data, size_t n) override { return m_inner->send(data, n); }
    int wait(bool forWrite, long timeoutUs) override { return m_inner->wait(forWrite, timeoutUs); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    // Owned here, because this object takes the place of the transport it wraps inside the client.
    std::unique_ptr<rfbTransport> m_inner;
    std::vector<uint8_t> m_bytes;
};

std::string password;
int updatesDone = 0;
// A sorted set, so repeated encodings collapse and the summary lists them in ascending order.
std::set<int32_t> encodingsSeen;
std::string logLines;
// Guards logLines, which collectLog appends to and fail prints.
std::mutex logMutex;

void collectLog(const char* line)
{
    std::lock_guard<std::mutex> lock(logMutex);
    // No separator is added, so a line has to bring its own newline.
    logLines += line;
}

std::string readPassword(rfbClient*)
{
    return password;
}

void updateFinished(rfbClient*)
{
    ++updatesDone;
}

void rectEncoding(rfbClient*, int32_t encoding)
{
    encodingsSeen.insert(encoding);
}

int usage()
{
    fprintf(stderr,
            "usage: rfbsnap [--encodings LIST] [--compress N] [--quality N] [--no-jpeg]\n"
            "               [--password-file F] [--updates N] [--timeout SECONDS] [--record SEED]\n"
            "               [--until-encoding N] [--until-picture]\n"
            "               HOST:PORT|SOCKET-PATH OUT.png\n");
    return 2;
}

// An option that lacks its value falls through to the test for a leading dash and is refused: a
// final "--updates" fails rather than becoming a host name.
bool parse(int argc, char** argv, Options* o)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--encodings" && hasValue)
            o->encodings = argv[++i];
        else if (arg == "--compress" && hasValue)
            o->compress = atoi(argv[++i]);
        else if (arg == "--quality" && hasValue)
            o->quality = atoi(argv[++i]);
        else if (arg == "--no-jpeg")
            o->jpeg = false;
        else if (arg == "--password-file" && hasValue)
            o->passwordFile = argv[++i];
        else if (arg == "--updates" && hasValue)
            o->updates = atoi(argv[++i]);
        else if (arg == "--timeout" && hasValue)
            o->timeoutSeconds = atoi(argv[++i]);
        else if (arg == "--until-encoding" && hasValue) {
            o->untilEncoding = atoi(argv[++i]);
            o->hasUntilEncoding = true;
        } else if (arg == "--until-picture")
            o->untilPicture = true;
        else if (arg == "--record" && hasValue)
            o->record = argv[++i];
        else if (!arg.empty() && arg[0] == '-')
            return false;
        else
            positional.push_back(arg);
    }
    // atoi turns text that is no number into 0, so "--updates abc" ends here as well.
    if (positional.size() != 2 || o->updates < 1 || o->timeoutSeconds < 1)
        return false;
    const std::string& target = positional[0];
    o->out = positional[1];
    if (!target.empty() && target[0] == '/') { // a server's socket file, as the screen server's
        o->host = target;
        return true;
    }
    // The last colon splits host from port, so "::1:5901" gives host "::1" and port 5901.
    const size_t colon = target.rfind(':');
    if (colon == std::string::npos)
        return false;
    o->host = target.substr(0, colon);
    o->port = atoi(target.c_str() + colon + 1);
    return o->port > 0 && o->port < 65536;
}

// More than one colour in the framebuffer: something was painted.
bool holdsPicture(const rfbClient& client)
{
    // Pixels are read as 32-bit words, and the mask drops the top byte, which carries no colour. A
    // null or empty buffer counts as no picture.
    const auto* pixels = reinterpret_cast<const uint32_t*>(client.frameBuffer);
    const size_t count = size_t(client.width) * size_t(client.height);
    for (size_t i = 1; pixels && i < count; ++i) {
        if ((pixels[i] & 0xFFFFFF) != (pixels[0] & 0xFFFFFF))
            return true;
    }
    return false;
}

// Asks the kernel for the bytes received on the TCP connection, handshake included. A Unix socket
// has no such figure, so the result is 0 there.
uint64_t bytesReceived(int sock)
{
    // Zeroed first, since an older kernel fills in just the leading part of the structure it
    // knows.
    tcp_info info{};
    socklen_t len = sizeof info;
    if (sock < 0 || getsockopt(sock, IPPROTO_TCP, TCP_INFO, &info, &len) != 0)
        return 0;
    return info.tcpi_bytes_received;
}

int fail()
{
    std::lock_guard<std::mutex> lock(logMutex);
    fputs(logLines.c_str(), stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, &o))
        return usage();
    if (!o.passwordFile.empty()) {
        std::ifstream in(o.passwordFile);
        // Takes the first line without its newline. An empty file fails here, before the watchdog
        // starts, so a plain return is enough.
        if (!in || !std::getline(in, password)) {
            fprintf(stderr, "rfbsnap: cannot read %s\n", o.passwordFile.c_str());
            return 1;
        }
    }
    rfbSetClientLogSink(collectLog);
    const auto start = std::chrono::steady_clock::now();

    // The whole run ends at the time-out, even in the middle of a message.
    std::atomic<bool> abort{false};
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    // The predicate covers spurious wake-ups and a finish that comes before the wait begins. The
    // abort flag is raised when the time passes with done still false.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(doneMutex);
        if (!doneCv.wait_for(lock, std::chrono::seconds(o.timeoutSeconds), [&] { return done; }))
            abort = true;
    });
    // Destroying a thread that is still joinable ends the process, so each return below goes
    // through here. Setting done under the mutex keeps the wake-up from being lost, and a quick
    // run need not sit out the time-out.
    const auto finish = [&](int code) {
        {
            std::lock_guard<std::mutex> lock(doneMutex);
            done = true;
        }
        doneCv.notify_all();
        watchdog.join();
        return code;
    };

    rfbClientPtr client(rfbGetClient(8, 3, 4));
    if (!client)
        return finish(fail());
    client->serverHost = o.host;
    client->serverPort = o.port;
    // The client keeps a pointer to this local. It is declared after the flag and so is destroyed
    // before it.
    client->abortFlag = &abort;
    client->ioTimeoutMs = o.timeoutSeconds * 1000;
    client->clientOptions.connectTimeOut = o.timeoutSeconds;
    client->clientOptions.encodingsString = o.encodings;
    client->clientOptions.jpegEnabled = o.jpeg;
    if (o.compress >= 0)
        client->clientOptions.compressionLevel = o.compress;
    if (o.quality >= 0)
        client->clientOptions.qualityLevel = o.quality;
    client->askPassword = readPassword;
    client->onUpdateFinished = updateFinished;
    client->onRectEncoding = rectEncoding;
    // Cursor shapes come separately, so the framebuffer holds only the screen.
    client->clientOptions.cursorShapeUpdates = true;

    int noArgs = 0;
    // Ownership goes in and comes back on success. A null result means there is no client left to
    // use.
    client = rfbInitClientOwned(std::move(client), &noArgs, nullptr);
    if (!client)
        return finish(fail());
    RecordingTransport* recording = nullptr;
    if (!o.record.empty()) {
        // Wrapped after the handshake, when the width and height for the header are known. The raw
        // pointer stays good while the client holds this transport.
        auto tap = std::make_unique<RecordingTransport>(std::move(client->transport), client->width, client->height);
        recording = tap.get();
        client->transport = std::move(tap);
    }
    // Options that were not given count as met. With both given, both must hold.
    const auto waited = [&] {
        return (!o.hasUntilEncoding || encodingsSeen.count(o.untilEncoding))
               && (!o.untilPicture || holdsPicture(*client));
    };
    while (updatesDone < o.updates || !waited()) {
        if (abort) {
            rfbDefaultClientLog("rfbsnap: timed out after %d updates\n", updatesDone);
            return finish(fail());
        }
        // The bounded wait brings the loop back to the abort test even when the server is silent;
        // a result of 0 just goes round again.
        const int r = WaitForMessage(client.get(), 100000);
        // Comparing the count before and after shows whether this message finished an update. A
        // full request then follows if the update count is reached but the awaited encoding or
        // picture is not.
        const int before = updatesDone;
        if (r < 0 || (r > 0 && !HandleRFBServerMessage(client.get())))
            return finish(fail());
        // An unchanged screen answers an incremental request with nothing.
        if (updatesDone > before && updatesDone >= o.updates && !waited()
            && !SendFramebufferUpdateRequest(client.get(), 0, 0, client->width, client->height, false))
            return finish(fail());
    }

    // QImage wraps the client's buffer without copying it, so the client must stay alive until the
    // save is done. Rows are width * 4 bytes, without padding.
    const QImage image(client->frameBuffer, client->width, client->height, client->width * 4, QImage::Format_RGB32);
    if (!image.save(QString::fromStdString(o.out), "PNG")) {
        rfbDefaultClientLog("rfbsnap: cannot write %s\n", o.out.c_str());
        return finish(fail());
    }
    // Reached after the PNG was written, so a failed run leaves no new seed file.
    if (recording) {
        std::ofstream file(o.record, std::ios::binary);
        file.write(reinterpret_cast<const char*>(recording->bytes().data()), std::streamsize(recording->bytes().size()));
    }
    std::string seen;
    for (int32_t e : encodingsSeen)
        seen += (seen.empty() ? "" : ",") + std::to_string(e);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    printf("%dx%d encodings=%s bytes=%llu ms=%lld\n", client->width, client->height, seen.c_str(),
           static_cast<unsigned long long>(bytesReceived(client->sock)), static_cast<long long>(ms.count()));
    return finish(0);
}
