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

// Creates an rfbClient whose pixel format matches the host's byte order and installs the default
// callbacks, among them the framebuffer allocator. Later size changes go through
// rfbResizeFramebuffer, which checks the limits, stores the size in the record and then calls the
// installed allocator, which reads it from there. The remaining functions keep per-tag caller
// pointers, allocate the decode buffer on demand and format log lines. The log switch, the log
// sink and the extension list are process-wide, shared by all records.
std::atomic<bool> rfbEnableClientLogging{true};
rfbClientProtocolExtension* rfbClientExtensions = nullptr;

namespace {

std::atomic<rfbLogSink> logSink{nullptr};

// A 16-bit 1 is stored as bytes 01 00 on a little-endian host and 00 01 on a big-endian one, so a
// zero first byte means big-endian.
bool hostIsBigEndian()
{
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 0;
}

// Returns an empty string when stdin is not a terminal or echo can't be turned off, so a password
// is never typed visibly.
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
        // VNC authentication uses eight bytes of the password at most; further characters are
        // still read up to the line end, then dropped.
        if (password.size() < 8)
            password.push_back(char(c));
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return password;
}

} // namespace

// The buffer is kept when the new size fits in it, and new memory is not
// written here: a size change is followed by a full update that draws every
// pixel, and clearing a large frame costs a tenth of a second or more per
// desktop-size message a server sends.
bool rfbDefaultMallocFrameBuffer(rfbClient* client)
{
    const size_t pixels = size_t(client->width) * size_t(client->height);
    const size_t size = pixels * (client->format.bitsPerPixel / 8);
    rfbDefaultClientLog("MallocFrameBuffer: %zu\n", size);
    // The capacity is not lowered when a smaller frame reuses the buffer, so growing back to the
    // earlier size needs no allocation either.
    if (client->frameBuffer && size <= client->frameBufferCapacity)
        return true;
    // Freed before the new request, so two large frames are never held at once; if calloc then
    // fails, the record is left with a null buffer and zero capacity.
    free(client->frameBuffer);
    client->frameBufferCapacity = 0;
    // calloc takes zeroed pages from the system without touching them.
    client->frameBuffer = static_cast<uint8_t*>(calloc(size ? size : 1, 1));
    if (!client->frameBuffer)
        return false;
    client->frameBufferCapacity = size;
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

// Formats into a small stack array first and repeats into the string only when the text did not
// fit.
void rfbDefaultClientLog(const char* format, ...)
{
    if (!rfbEnableClientLogging)
        return;
    char stamp[256];
    const time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%d/%m/%Y %X ", &local);

    // Formatted whole, however long: a line is never cut.
    std::string line(stamp);
    const size_t messageStart = line.size();
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    char small[512];
    const int length = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    // A length of 511 still fits beside the terminator; 512 or more takes the second pass, which
    // needs one extra byte for the terminator, trimmed afterwards.
    if (size_t(length) < sizeof small) {
        line.append(small, size_t(length));
    } else {
        line.resize(messageStart + size_t(length) + 1);
        vsnprintf(&line[messageStart], size_t(length) + 1, format, again);
        line.resize(messageStart + size_t(length));
    }
    va_end(again);

    // Loaded once, so a sink cleared by another thread between test and call can't become a null
    // call. The sink gets the message without the time stamp.
    if (rfbLogSink sink = logSink.load()) {
        sink(line.c_str() + messageStart);
        return;
    }
    // One write per line, so lines of two threads do not interleave.
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
}

std::string rfbEscapeForLog(const char* text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The backslash is escaped too, so a literal "\x0A" in the text can't be mistaken for an
        // escaped newline.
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
    // The parentheses zero the record's plain arrays, such as readBuffer, which have no
    // initialisers of their own.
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
    // Eight-bit pixels are packed 3-3-2 with red lowest, whatever bitsPerSample says.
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
        // The shifts put red in the first byte in memory for 8-bit samples. With arguments 8, 3, 4
        // they are 0, 8, 16 on a little-endian host and 24, 16, 8 on a big-endian one.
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

// Null means either an unknown tag or a tag stored with null data.
void* rfbClientGetClientData(rfbClient* client, void* tag)
{
    for (const rfbClientData& entry : client->clientData) {
        if (entry.tag == tag)
            return entry.data;
    }
    return nullptr;
}

// Links the caller's node itself into the list, so it must outlive its use there and be registered
// only once.
void rfbClientRegisterExtension(rfbClientProtocolExtension* extension)
{
    extension->next = rfbClientExtensions;
    rfbClientExtensions = extension;
}

// The side limits alone would admit 2^28 pixels, so the area is capped at 2^26: 16384x4096 passes,
// 16384x4097 does not.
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
    // The same size again (a server may repeat it at will) keeps the buffer
    // and its picture; the owner's allocator hears of size changes only.
    if (client->frameBuffer && client->width == w && client->height == h)
        return true;
    // Set before the call because the allocator takes the new size from the record.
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

// bufferSize counts only at the first successful call. The contents start uninitialised, the
// record keeps ownership, and a failed allocation is tried again next time.
uint8_t* rfbDecodeBuffer(rfbClient* client)
{
    if (!client->buffer) {
        client->buffer.reset(new (std::nothrow) uint8_t[client->bufferSize]);
        if (!client->buffer)
            rfbDefaultClientLog("Couldn't allocate the decode buffer\n");
    }
    return client->buffer.get();
}
