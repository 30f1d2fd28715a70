// Client-to-server messages and the sets of message types the server takes.
// Each message is built whole and handed to the socket layer in one write, so
// messages from two callers never interleave on the wire.

#include "rfb/rfbinternal.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// One bit per message type, 8 to a byte, so set must hold 32 bytes. Type 15 is bit 7 of byte 1. A
// type outside 0 to 255 counts as not supported, and setBit and clearBit ignore it, so no index
// leaves the array.
bool testBit(const uint8_t* set, int type)
{
    return type >= 0 && type < 256 && (set[type / 8] & (1 << (type % 8)));
}

void setBit(uint8_t* set, int type)
{
    if (type >= 0 && type < 256)
        set[type / 8] |= uint8_t(1 << (type % 8));
}

void clearBit(uint8_t* set, int type)
{
    if (type >= 0 && type < 256)
        set[type / 8] &= uint8_t(~(1 << (type % 8)));
}

// Replaces both sets instead of adding to them: bits set one by one before this call are lost. The
// sizeof works only while both members are true arrays, not pointers.
void setTypes(rfbClient* client, std::initializer_list<int> c2s, std::initializer_list<int> s2c)
{
    memset(client->client2server, 0, sizeof client->client2server);
    memset(client->server2client, 0, sizeof client->server2client);
    for (int t : c2s)
        SetClient2Server(client, t);
    for (int t : s2c)
        SetServer2Client(client, t);
}

// One name of the encodings string and what it asks for: one or two encoding numbers, and whether
// choosing it also calls for the last-rect, compression-level and quality-level entries that
// encodingList adds later.
struct EncodingName {
    const char* name;
    int32_t first;
    int32_t second; // 0: none
    bool lastRect, compress, quality;
};

// Compared in this order; a token matches the first name it is a prefix of.
const EncodingName encodingNames[] = {
    {"raw", rfbEncodingRaw, 0, false, false, false},
    {"copyrect", rfbEncodingCopyRect, 0, false, false, false},
    {"tight", rfbEncodingTight, 0, true, true, true},
    {"hextile", rfbEncodingHextile, 0, false, false, false},
    {"zlib", rfbEncodingZlib, 0, false, true, false},
    {"zlibhex", rfbEncodingZlibHex, 0, false, true, false},
    {"zrle", rfbEncodingZRLE, 0, false, false, false},
    {"zywrle", rfbEncodingZYWRLE, 0, false, false, true},
    {"ultra", rfbEncodingUltra, rfbEncodingUltraZip, false, false, false},
    {"ultrazip", rfbEncodingUltra, rfbEncodingUltraZip, false, false, false},
    {"corre", rfbEncodingCoRRE, 0, false, false, false},
    {"rre", rfbEncodingRRE, 0, false, false, false},
};

// Bounds the list before extension encodings are added. With every option on and a server on the
// same machine, the built-in entries come to 23, so the last two are dropped.
constexpr size_t maxEncodings = 21;

// Sends client->format as a fixed 20-byte message. Bytes 1 to 3 and 17 to 19 are padding and stay
// zero from the initialiser.
bool sendPixelFormat(rfbClient* client)
{
    const rfbPixelFormat& f = client->format;
    uint8_t m[20] = {rfbSetPixelFormat};
    m[4] = f.bitsPerPixel;
    m[5] = f.depth;
    m[6] = f.bigEndian ? 1 : 0;
    m[7] = f.trueColour ? 1 : 0;
    rfbPutU16(m + 8, f.redMax);
    rfbPutU16(m + 10, f.greenMax);
    rfbPutU16(m + 12, f.blueMax);
    m[14] = f.redShift;
    m[15] = f.greenShift;
    m[16] = f.blueShift;
    rfbDefaultClientLog("SetFormatAndEncodings.want: bigEndian = %s, redShift = %d\n",
                        f.bigEndian ? "true" : "false", f.redShift);
    return WriteBytes(client, m, sizeof m);
}

int32_t qualityEntry(rfbClient* client)
{
    // A reference, so a level out of range is also corrected in the options: 12 becomes 5 here and
    // stays 5 for later calls.
    int& q = client->clientOptions.qualityLevel;
    if (q < 0 || q > 9)
        q = 5;
    return rfbEncodingQualityLevel0 + q;
}

// Builds the SetEncodings list, most preferred first, either from the user's string or from a
// built-in order. Entries for optional features follow, and those of registered extensions come
// last.
std::vector<int32_t> encodingList(rfbClient* client)
{
    rfbClientOptions& o = client->clientOptions;
    std::vector<int32_t> list;
    bool lastRect = false;
    if (o.hasEncodingsString) {
        bool compress = false, quality = false;
        rfbDefaultClientLog("SetFormatAndEncodings.encodingsString: %s\n", o.encodingsString.c_str());
        const std::string& s = o.encodingsString;
        size_t pos = 0;
        while (list.size() < maxEncodings) {
            const size_t end = s.find(' ', pos);
            const size_t len = (end == std::string::npos ? s.size() : end) - pos;
            // The token is not terminated at its end, since the rest of the string follows it;
            // each use below has to be limited by len.
            const char* token = s.c_str() + pos;
            const EncodingName* match = nullptr;
            for (const EncodingName& e : encodingNames) {
                // The length test keeps a longer token from matching a shorter name. "zlibhex" has
                // 7 letters, so it passes over "zlib" with 4 and reaches its own entry, while "z"
                // stops at "zlib", the first name it begins. Case does not matter.
                if (len <= strlen(e.name) && strncasecmp(token, e.name, len) == 0) {
                    match = &e;
                    break;
                }
            }
            if (match) {
                list.push_back(match->first);
                if (match->second)
                    list.push_back(match->second);
                lastRect |= match->lastRect;
                // A level outside 0 to 9 leaves the compression entry out altogether, whereas the
                // built-in list below falls back to level 1.
                compress |= match->compress && o.compressionLevel >= 0 && o.compressionLevel <= 9;
                // Tight asks for a quality level only when JPEG is enabled; the other encodings
                // with the quality flag ask for it regardless.
                quality |= match->quality && (match->first != rfbEncodingTight || o.jpegEnabled);
            } else {
                rfbDefaultClientLog("Unknown encoding '%.*s'\n", int(len), token);
            }
            if (end == std::string::npos)
                break;
            pos = end + 1;
        }
        // Level entries wait until the whole string has been read, so each is added at most once
        // however many names call for it.
        if (list.size() < maxEncodings) {
            if (compress)
                list.push_back(rfbEncodingCompressLevel0 + o.compressionLevel);
            if (quality && list.size() < maxEncodings)
                list.push_back(qualityEntry(client));
        }
    } else {
        rfbDefaultClientLog("SetFormatAndEncodings has not encodingsString.\n");
        // Raw goes to the front only for a server on this machine, where bandwidth costs little
        // and compressing would waste time. The socket has to be connected already for this test
        // to count.
        if (client->sock >= 0 && SameMachine(client->sock)) {
            rfbDefaultClientLog("Same machine: preferring raw encoding\n");
            list.push_back(rfbEncodingRaw);
        }
        for (int32_t e : {rfbEncodingCopyRect, rfbEncodingTight, rfbEncodingHextile, rfbEncodingZlib,
                          rfbEncodingZRLE, rfbEncodingZYWRLE, rfbEncodingUltra, rfbEncodingUltraZip,
                          rfbEncodingCoRRE, rfbEncodingRRE})
            list.push_back(e);
        const int level = o.compressionLevel >= 0 && o.compressionLevel <= 9 ? o.compressionLevel : 1;
        list.push_back(rfbEncodingCompressLevel0 + level);
        if (o.jpegEnabled)
            list.push_back(qualityEntry(client));
        // Tight is in the built-in list, and its table entry calls for last-rect too.
        lastRect = true;
    }

    // Drops an entry silently once the list is full, so the order of the calls below is also their
    // priority: what is added last is lost first.
    const auto add = [&list](int32_t e) {
        if (list.size() < maxEncodings)
            list.push_back(e);
    };
    if (o.cursorShapeUpdates) {
        add(rfbEncodingXCursor);
        add(rfbEncodingRichCursor);
        add(rfbEncodingPointerPos);
    }
    add(rfbEncodingKeyboardLedState);
    // NewFBSize is offered only when the client can follow a resize; the server may then change
    // the framebuffer size during the session.
    if (client->acceptsResize)
        add(rfbEncodingNewFBSize);
    if (lastRect)
        add(rfbEncodingLastRect);
    add(rfbEncodingSupportedMessages);
    add(rfbEncodingSupportedEncodings);
    add(rfbEncodingServerIdentity);
    add(rfbEncodingXvp);

    // Each extension's list ends with a zero, and a null list is skipped. These entries are not
    // held to maxEncodings; the caller sizes its buffer from the finished list.
    for (auto* e = rfbClientExtensions; e; e = e->next)
        for (const int32_t* enc = e->encodings; enc && *enc; ++enc)
            list.push_back(*enc);
    return list;
}

// The length field doubles as a command: open, close and finish pass a special value near 2^32
// with a null text. The value then goes out in the 8-byte header and no text follows, which is why
// the buffer is sized from textBytes and not from length.
bool sendTextChat(rfbClient* client, uint32_t length, const char* text)
{
    // As in the other senders here, a message the server does not take is skipped and reported as
    // success; false is kept for messages that could not be sent.
    if (!SupportsClient2Server(client, rfbTextChat))
        return true;
    const size_t textBytes = text ? length : 0;
    std::vector<uint8_t> m(8 + textBytes, 0);
    m[0] = rfbTextChat;
    rfbPutU32(m.data() + 4, length);
    if (textBytes)
        memcpy(m.data() + 8, text, textBytes);
    return WriteBytes(client, m.data(), m.size());
}

} // namespace

bool SupportsClient2Server(rfbClient* client, int messageType) { return testBit(client->client2server, messageType); }
bool SupportsServer2Client(rfbClient* client, int messageType) { return testBit(client->server2client, messageType); }
void SetClient2Server(rfbClient* client, int messageType) { setBit(client->client2server, messageType); }
void SetServer2Client(rfbClient* client, int messageType) { setBit(client->server2client, messageType); }
void ClearClient2Server(rfbClient* client, int messageType) { clearBit(client->client2server, messageType); }
void ClearServer2Client(rfbClient* client, int messageType) { clearBit(client->server2client, messageType); }

// The starting sets for any server. InitialiseRFBConnection calls this first and then, for server
// kinds it recognises by version number, one of the two functions below, which replace these sets
// entirely.
void DefaultSupportedMessages(rfbClient* client)
{
    setTypes(client, {0, 2, 3, 4, 5, 6}, {0, 1, 2, 3});
}

void DefaultSupportedMessagesUltraVNC(rfbClient* client)
{
    setTypes(client, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15}, {0, 1, 2, 3, 4, 7, 11, 15});
}

void DefaultSupportedMessagesTightVNC(rfbClient* client)
{
    setTypes(client, {0, 2, 3, 4, 5, 6, 7, 9, 10}, {0, 1, 2, 3, 7, 11});
}

// Sends the pixel format and then the encodings. If the server does not take SetPixelFormat, the
// encodings are not sent either, and the result is still true.
bool SetFormatAndEncodings(rfbClient* client)
{
    if (!SupportsClient2Server(client, rfbSetPixelFormat))
        return true;
    if (!sendPixelFormat(client))
        return false;
    if (!SupportsClient2Server(client, rfbSetEncodings))
        return true;
    const std::vector<int32_t> list = encodingList(client);
    // A 4-byte header, then 4 bytes per entry: 21 encodings make 88 bytes. The count at offset 2
    // has 16 bits.
    std::vector<uint8_t> m(4 + list.size() * 4, 0);
    m[0] = rfbSetEncodings;
    rfbPutU16(m.data() + 2, uint32_t(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
        rfbPutU32(m.data() + 4 + i * 4, uint32_t(list[i]));
    return WriteBytes(client, m.data(), m.size());
}

// Asks for the given area. With incremental set, the server need send only what has changed since
// its last update; without it, the whole area is sent again. Coordinates and sizes travel as
// 16-bit values.
bool SendFramebufferUpdateRequest(rfbClient* client, int x, int y, int w, int h, bool incremental)
{
    if (!SupportsClient2Server(client, rfbFramebufferUpdateRequest))
        return true;
    uint8_t m[10] = {rfbFramebufferUpdateRequest, uint8_t(incremental ? 1 : 0)};
    rfbPutU16(m + 2, uint32_t(x));
    rfbPutU16(m + 4, uint32_t(y));
    rfbPutU16(m + 6, uint32_t(w));
    rfbPutU16(m + 8, uint32_t(h));
    return WriteBytes(client, m, sizeof m);
}

// Repeats the request for client->updateRect, so that rectangle has to be set before the call.
bool SendIncrementalFramebufferUpdateRequest(rfbClient* client)
{
    return SendFramebufferUpdateRequest(client, client->updateRect.x, client->updateRect.y,
                                        client->updateRect.w, client->updateRect.h, true);
}

bool SendScaleSetting(rfbClient* client, int scaleSetting)
{
    if (!SupportsClient2Server(client, rfbSetScale))
        return true;
    uint8_t m[4] = {rfbSetScale, uint8_t(scaleSetting), 0, 0};
    if (!WriteBytes(client, m, sizeof m))
        return false;
    // PalmVNC's form goes along with SetScale, never in its place.
    if (!SupportsClient2Server(client, rfbPalmVNCSetScaleFactor))
        return true;
    // Only the type byte changes; the scale in m[1] is reused from the message just sent.
    m[0] = rfbPalmVNCSetScaleFactor;
    return WriteBytes(client, m, sizeof m);
}

// Needs a non-null, terminated string. The terminator itself is not sent.
bool TextChatSend(rfbClient* client, const char* text)
{
    return sendTextChat(client, uint32_t(strlen(text)), text);
}

bool TextChatOpen(rfbClient* client) { return sendTextChat(client, 0xFFFFFFFFu, nullptr); }
bool TextChatClose(rfbClient* client) { return sendTextChat(client, 0xFFFFFFFEu, nullptr); }
bool TextChatFinish(rfbClient* client) { return sendTextChat(client, 0xFFFFFFFDu, nullptr); }

bool PermitServerInput(rfbClient* client, int enabled)
{
    if (!SupportsClient2Server(client, rfbSetServerInput))
        return true;
    const uint8_t m[4] = {rfbSetServerInput, uint8_t(enabled ? 1 : 0), 0, 0};
    return WriteBytes(client, m, sizeof m);
}

bool SendXvpMsg(rfbClient* client, uint8_t version, uint8_t code)
{
    if (!SupportsClient2Server(client, rfbXvp))
        return true;
    const uint8_t m[4] = {rfbXvp, 0, version, code};
    return WriteBytes(client, m, sizeof m);
}

// False means no client or a failed write. In view-only mode the event is dropped and true is
// returned, so callers need not test the mode themselves.
bool SendPointerEvent(rfbClient* client, int x, int y, int buttonMask)
{
    if (!client)
        return false;
    if (client->clientOptions.viewOnly || !SupportsClient2Server(client, rfbPointerEvent))
        return true;
    uint8_t m[6] = {rfbPointerEvent, uint8_t(buttonMask)};
    // Negative positions, as when a drag leaves the window on the left or top, are held at 0; cast
    // to unsigned they would become huge. There is no matching limit at the right and bottom. Only
    // the low 8 bits of the button mask are sent.
    rfbPutU16(m + 2, uint32_t(x < 0 ? 0 : x));
    rfbPutU16(m + 4, uint32_t(y < 0 ? 0 : y));
    return WriteBytes(client, m, sizeof m);
}

// Follows the same rules as SendPointerEvent for a null client and for view-only mode. The key
// fills the last 4 bytes; bytes 2 and 3 are padding.
bool SendKeyEvent(rfbClient* client, uint32_t key, bool down)
{
    if (!client)
        return false;
    if (client->clientOptions.viewOnly || !SupportsClient2Server(client, rfbKeyEvent))
        return true;
    uint8_t m[8] = {rfbKeyEvent, uint8_t(down ? 1 : 0)};
    rfbPutU32(m + 4, key);
    return WriteBytes(client, m, sizeof m);
}

bool SendClientCutText(rfbClient* client, const char* str, int len)
{
    if (client->clientOptions.viewOnly || !SupportsClient2Server(client, rfbClientCutText))
        return true;
    // A negative len counts as 0. The message is then the bare 8-byte header, and str is not read.
    const size_t length = len > 0 ? size_t(len) : 0;
    std::vector<uint8_t> m(8 + length, 0);
    m[0] = rfbClientCutText;
    rfbPutU32(m.data() + 4, uint32_t(length));
    if (length)
        memcpy(m.data() + 8, str, length);
    return WriteBytes(client, m.data(), m.size());
}

// Logs a format in readable form. A format with 1 bit per pixel has no colour fields worth
// printing, and one without true colour has no meaningful maxima or shifts, so both return early.
void PrintPixelFormat(const rfbPixelFormat* format)
{
    const char* order = format->bigEndian ? "Most" : "Least";
    if (format->bitsPerPixel == 1) {
        rfbDefaultClientLog("  Single bit per pixel.\n");
        rfbDefaultClientLog("  %s significant bit in each byte is leftmost on the screen.\n", order);
        return;
    }
    rfbDefaultClientLog("  %d bits per pixel.\n", format->bitsPerPixel);
    // With 8 bits a pixel is a single byte and has no byte order to report.
    if (format->bitsPerPixel != 8)
        rfbDefaultClientLog("  %s significant byte first in each pixel.\n", order);
    if (!format->trueColour) {
        rfbDefaultClientLog("  Colour map (not true colour).\n");
        return;
    }
    rfbDefaultClientLog("  TRUE colour: max red %d green %d blue %d, shift red %d green %d blue %d\n",
                        format->redMax, format->greenMax, format->blueMax, format->redShift,
                        format->greenShift, format->blueShift);
}
