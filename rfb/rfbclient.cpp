// The client record: allocation with defaults, caller data, the log function
// and the framebuffer size policy.

#include "rfb/rfbinternal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <termios.h>
#include <unistd.h>

std::atomic<bool> rfbEnableClientLogging{true};
rfbClientProtocolExtension* rfbClientExtensions = nullptr;

namespace {

std::atomic<rfbLogSink> logSink{nullptr};

bool hostIsBigEndian()
{
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 0;
}

std::string defaultAskPassword(rfbClient*)
{
    std::string password;
    termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return password;
    termios noEcho = saved;
    noEcho.c_lflag &= ~tcflag_t(ECHO);
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho) != 0)
        return password;
    fputs("Password: ", stderr);
    fflush(stderr);
    for (int c; (c = fgetc(stdin)) != EOF && c != '\n' && c != '\r';) {
        if (password.size() < 8)
            password.push_back(char(c));
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return password;
}

// 32-bit pixels start opaque: the frame is shown as an RGB32 image whose
// fourth byte must be 0xFF.
void fillOpaque(uint8_t* pixels, size_t count, const rfbPixelFormat& format)
{
    if (format.bitsPerPixel != 32)
        return;
    const uint32_t opaque = format.bigEndian ? 0x000000FFu : 0xFF000000u;
    auto* p = reinterpret_cast<uint32_t*>(pixels);
    for (size_t i = 0; i < count; ++i)
        p[i] = opaque;
}

} // namespace

bool rfbDefaultMallocFrameBuffer(rfbClient* client)
{
    free(client->frameBuffer);
    client->frameBuffer = nullptr;
    const size_t pixels = size_t(client->width) * size_t(client->height);
    const size_t size = pixels * (client->format.bitsPerPixel / 8);
    rfbDefaultClientLog("MallocFrameBuffer: %zu\n", size);
    client->frameBuffer = static_cast<uint8_t*>(calloc(size ? size : 1, 1));
    if (!client->frameBuffer)
        return false;
    fillOpaque(client->frameBuffer, pixels, client->format);
    return true;
}

namespace {

bool defaultHandleCursorPos(rfbClient*, int, int) { return true; }
bool defaultKeyboardLedState(rfbClient*, int, int) { return true; }

} // namespace

void rfbSetClientLogSink(rfbLogSink sink)
{
    logSink = sink;
}

void rfbDefaultClientLog(const char* format, ...)
{
    if (!rfbEnableClientLogging)
        return;
    char stamp[256];
    const time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%d/%m/%Y %X ", &local);

    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);

    if (rfbLogSink sink = logSink.load()) {
        sink(message);
        return;
    }
    // One write per line, so lines of two threads do not interleave.
    std::string line = std::string(stamp) + message;
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
}

std::string rfbEscapeForLog(const char* text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(char(c));
        } else {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

rfbClient* rfbGetClient(int bitsPerSample, int samplesPerPixel, int bytesPerPixel)
{
    auto* client = new (std::nothrow) rfbClient();
    if (!client) {
        rfbDefaultClientLog("ERROR: cant alloc memory in rfbClientAlloc...");
        rfbDefaultClientLog("Couldn't allocate client structure!\n");
        return nullptr;
    }
    rfbPixelFormat& f = client->format;
    const bool bigEndian = hostIsBigEndian();
    f.bitsPerPixel = uint8_t(bytesPerPixel * 8);
    f.depth = uint8_t(bitsPerSample * samplesPerPixel);
    f.bigEndian = bigEndian ? 1 : 0;
    f.trueColour = 1;
    if (f.bitsPerPixel == 8) {
        f.redMax = 7;
        f.greenMax = 7;
        f.blueMax = 3;
        f.redShift = 0;
        f.greenShift = 3;
        f.blueShift = 6;
    } else {
        const uint16_t max = uint16_t((1u << bitsPerSample) - 1);
        f.redMax = f.greenMax = f.blueMax = max;
        if (!bigEndian) {
            f.redShift = 0;
            f.greenShift = uint8_t(bitsPerSample);
            f.blueShift = uint8_t(bitsPerSample * 2);
        } else if (f.bitsPerPixel == 24) {
            f.redShift = uint8_t(bitsPerSample * 2);
            f.greenShift = uint8_t(bitsPerSample);
            f.blueShift = 0;
        } else {
            f.redShift = uint8_t(bitsPerSample * 3);
            f.greenShift = uint8_t(bitsPerSample * 2);
            f.blueShift = uint8_t(bitsPerSample);
        }
    }
    client->clientOptions.requestedDepth = f.depth;
    client->onKeyboardLedState = defaultKeyboardLedState;
    client->onCursorPosition = defaultHandleCursorPos;
    client->askPassword = defaultAskPassword;
    client->MallocFrameBuffer = rfbDefaultMallocFrameBuffer;
    return client;
}

void rfbClientSetClientData(rfbClient* client, void* tag, void* data)
{
    for (rfbClientData& entry : client->clientData) {
        if (entry.tag == tag) {
            entry.data = data;
            return;
        }
    }
    client->clientData.insert(client->clientData.begin(), rfbClientData{tag, data});
}

void* rfbClientGetClientData(rfbClient* client, void* tag)
{
    for (const rfbClientData& entry : client->clientData) {
        if (entry.tag == tag)
            return entry.data;
    }
    return nullptr;
}

void rfbClientRegisterExtension(rfbClientProtocolExtension* extension)
{
    extension->next = rfbClientExtensions;
    rfbClientExtensions = extension;
}

bool rfbFramebufferSizeAcceptable(int64_t w, int64_t h)
{
    return w >= 1 && h >= 1 && w <= rfbMaxFramebufferSide && h <= rfbMaxFramebufferSide
           && uint64_t(w) * uint64_t(h) <= rfbMaxFramebufferPixels;
}

bool rfbResizeFramebuffer(rfbClient* client, int64_t w, int64_t h)
{
    if (!rfbFramebufferSizeAcceptable(w, h)) {
        rfbDefaultClientLog("Framebuffer size %dx%d rejected\n", int(w), int(h));
        return false;
    }
    client->width = int(w);
    client->height = int(h);
    if (!client->MallocFrameBuffer || !client->MallocFrameBuffer(client) || !client->frameBuffer) {
        // Nothing may be drawn into a framebuffer that is not there.
        client->width = 0;
        client->height = 0;
        rfbDefaultClientLog("Framebuffer allocation of %dx%d failed\n", int(w), int(h));
        return false;
    }
    return true;
}

uint8_t* rfbDecodeBuffer(rfbClient* client)
{
    if (!client->buffer) {
        client->buffer.reset(new (std::nothrow) uint8_t[client->bufferSize]);
        if (!client->buffer)
            rfbDefaultClientLog("Couldn't allocate the decode buffer\n");
    }
    return client->buffer.get();
}
