#pragma once
// The RFB (VNC) client: one plain record per connection attempt and free
// functions that take it first and report success as a bool. No Qt here, so
// the whole client is tested on byte fixtures and fuzzed as plain C++.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

struct jpeg_source_mgr;
struct _rfbClient;
using rfbClient = _rfbClient;
class rfbTransport;

// Limits on what a server may announce; checked before anything is allocated.
constexpr int rfbMaxFramebufferSide = 16384;
constexpr uint64_t rfbMaxFramebufferPixels = uint64_t(1) << 26;
constexpr int rfbMaxCursorSide = 1024;
constexpr uint32_t rfbMaxDesktopNameLength = 64 * 1024;
constexpr uint32_t rfbMaxReasonLength = 64 * 1024;
constexpr uint32_t rfbMaxCutTextLength = 16 * 1024 * 1024;
constexpr size_t rfbDecodeBufferSize = 41943040;
constexpr size_t rfbReadBufferSize = 8192;
constexpr size_t rfbTightInputBufferSize = 30000;

// Security types.
enum : uint32_t {
    rfbConnFailed = 0,
    rfbNoAuth = 1,
    rfbVncAuth = 2,
    rfbTLS = 18,
    rfbVeNCrypt = 19,
    rfbARD = 30,
    rfbMSLogon = 0xFFFFFFFAu,
};

// Server-to-client message types.
enum : uint8_t {
    rfbFramebufferUpdate = 0,
    rfbSetColourMapEntries = 1,
    rfbBell = 2,
    rfbServerCutText = 3,
    rfbResizeFrameBuffer = 4,
    rfbTextChat = 11,
    rfbPalmVNCReSizeFrameBuffer = 15,
    rfbXvp = 250,
};

// Client-to-server message types.
enum : uint8_t {
    rfbSetPixelFormat = 0,
    rfbSetEncodings = 2,
    rfbFramebufferUpdateRequest = 3,
    rfbKeyEvent = 4,
    rfbPointerEvent = 5,
    rfbClientCutText = 6,
    rfbFileTransfer = 7,
    rfbSetScale = 8,
    rfbSetServerInput = 9,
    rfbSetSW = 10,
    rfbPalmVNCSetScaleFactor = 15,
};

// Rectangle encodings and pseudo-encodings (32-bit values of the rectangle header).
enum : int32_t {
    rfbEncodingRaw = 0,
    rfbEncodingCopyRect = 1,
    rfbEncodingRRE = 2,
    rfbEncodingCoRRE = 4,
    rfbEncodingHextile = 5,
    rfbEncodingZlib = 6,
    rfbEncodingTight = 7,
    rfbEncodingZlibHex = 8,
    rfbEncodingUltra = 9,
    rfbEncodingZRLE = 16,
    rfbEncodingZYWRLE = 17,
    rfbEncodingUltraZip = int32_t(0xFFFF0009),
    rfbEncodingCompressLevel0 = -256,
    rfbEncodingQualityLevel0 = -32,
    rfbEncodingXCursor = -240,
    rfbEncodingRichCursor = -239,
    rfbEncodingPointerPos = -232,
    rfbEncodingLastRect = -224,
    rfbEncodingNewFBSize = -223,
    rfbEncodingXvp = -309,
    rfbEncodingKeyboardLedState = int32_t(0xFFFE0000),
    rfbEncodingSupportedMessages = int32_t(0xFFFE0001),
    rfbEncodingSupportedEncodings = int32_t(0xFFFE0002),
    rfbEncodingServerIdentity = int32_t(0xFFFE0003),
};

struct rfbPixelFormat {
    uint8_t bitsPerPixel = 0;
    uint8_t depth = 0;
    uint8_t bigEndian = 0;
    uint8_t trueColour = 0;
    uint16_t redMax = 0;
    uint16_t greenMax = 0;
    uint16_t blueMax = 0;
    uint8_t redShift = 0;
    uint8_t greenShift = 0;
    uint8_t blueShift = 0;
};

struct rfbServerInitMsg {
    uint16_t framebufferWidth = 0;
    uint16_t framebufferHeight = 0;
    rfbPixelFormat format;
    uint32_t nameLength = 0;
};

// What GetCredential returns for a user credential, allocated with new; the
// client deletes it after use. The viewer installs no credential source.
struct rfbCredential {
    std::string username;
    std::string password;
};
enum { rfbCredentialTypeUser = 2 };

struct rfbClientData {
    void* tag;
    void* data;
};

// A registered extension (none is registered by this program).
struct rfbClientProtocolExtension {
    const int32_t* encodings = nullptr; // zero-terminated
    bool (*handleEncoding)(rfbClient*, int32_t encoding, int x, int y, int w, int h) = nullptr;
    bool (*handleMessage)(rfbClient*, uint8_t type) = nullptr;
    rfbClientProtocolExtension* next = nullptr;
};
extern rfbClientProtocolExtension* rfbClientExtensions;
void rfbClientRegisterExtension(rfbClientProtocolExtension* extension);

// Callbacks into the owner of the record.
using TextChatProc = void (*)(rfbClient*, int value, const char* text);
using HandleKeyboardLedStateProc = bool (*)(rfbClient*, int state, int mode);
using HandleCursorPosProc = bool (*)(rfbClient*, int x, int y);
using SoftCursorLockAreaProc = void (*)(rfbClient*, int x, int y, int w, int h);
using SoftCursorUnlockScreenProc = void (*)(rfbClient*);
using GotFrameBufferUpdateProc = void (*)(rfbClient*, int x, int y, int w, int h);
// The password for VNC authentication; an empty string means none.
using GetPasswordProc = std::string (*)(rfbClient*);
using MallocFrameBufferProc = bool (*)(rfbClient*);
using GotXCutTextProc = void (*)(rfbClient*, const char* text, int length);
using BellProc = void (*)(rfbClient*);
using GotCursorShapeProc = void (*)(rfbClient*, int xhot, int yhot, int width, int height, int bytesPerPixel);
using GotCopyRectProc = void (*)(rfbClient*, int srcX, int srcY, int w, int h, int destX, int destY);
// Credentials for MSLogon and VeNCrypt plain (null: none); the viewer installs none.
using GetCredentialProc = rfbCredential* (*)(rfbClient*, int credentialType);
using XvpMessageProc = void (*)(rfbClient*, uint8_t version, uint8_t code);
using FinishedFrameBufferUpdateProc = void (*)(rfbClient*);
// Diagnostics: the encoding of every rectangle header, before it is handled.
using RectEncodingProc = void (*)(rfbClient*, int32_t encoding);

struct rfbClientOptions {
    bool shareDesktop = true;
    bool viewOnly = false;
    std::string encodingsString = "tight zrle ultra copyrect hextile zlib corre rre raw";
    bool hasEncodingsString = true; // false: no list was given, use the built-in order
    bool useEightBitColour = false;
    int colourCount = 0;
    bool ownColourMap = false;
    bool askTrueColour = false;
    int requestedDepth = 0;
    int compressionLevel = 3;
    int qualityLevel = 7;
    bool jpegEnabled = true;
    bool cursorShapeUpdates = false;
    int scaleSetting = 0;
    int connectTimeOut = 2;
};

struct _rfbClient {
    uint8_t* frameBuffer = nullptr;
    size_t frameBufferCapacity = 0; // bytes behind frameBuffer, default allocator only
    int width = 0;
    int height = 0;
    int byteOrderProbe = 1;
    rfbClientOptions clientOptions;
    std::string programName;
    std::string serverHost;
    int serverPort = 5900;
    bool listenRequested = false;
    int listenPort = 0;
    struct { int x = -1, y = 0, w = 0, h = 0; } updateRect;

    // The shared decode buffer, allocated on first use (see rfbDecodeBuffer).
    std::unique_ptr<uint8_t[]> buffer;
    size_t bufferSize = rfbDecodeBufferSize;

    int sock = -1;
    std::string desktopName;
    rfbPixelFormat format;
    rfbServerInitMsg si;

    uint8_t readBuffer[rfbReadBufferSize];
    uint8_t* readPointer = readBuffer;
    size_t readBuffered = 0;

    // Work areas of the compressed decoders.
    std::vector<uint8_t> ultraBuffer;
    std::vector<uint8_t> rawBuffer;
    z_stream zlibRectStream{};
    bool zlibRectStreamReady = false;
    uint8_t tightInputBuffer[rfbTightInputBufferSize];
    z_stream tightStreams[4]{};
    bool tightStreamReady[4] = {false, false, false, false};
    bool tightPacked24 = false;
    int tightRectWidth = 0;
    int tightPaletteSize = 0;
    uint8_t tightPalette[256 * 4];
    std::vector<uint16_t> tightPreviousRow; // grows with the rectangle width
    bool jpegError = false;
    jpeg_source_mgr* jpegSource = nullptr;  // malloc'd by the Tight decoder
    const uint8_t* jpegData = nullptr;
    size_t jpegDataLength = 0;
    std::vector<uint8_t> jpegBuffer; // the compressed JPEG, reused

    std::vector<uint8_t> cursorPixels;
    std::vector<uint8_t> cursorMask;
    std::vector<rfbClientData> clientData; // newest first

    int keyboardLedEnabled = 0;
    int keyboardLedState = 0;
    int acceptsResize = 0;

    TextChatProc onTextChat = nullptr;
    HandleKeyboardLedStateProc onKeyboardLedState = nullptr;
    HandleCursorPosProc onCursorPosition = nullptr;
    SoftCursorLockAreaProc beforeDrawArea = nullptr;
    SoftCursorUnlockScreenProc afterDrawArea = nullptr;
    GotFrameBufferUpdateProc onRectUpdated = nullptr;
    GetPasswordProc askPassword = nullptr;
    MallocFrameBufferProc MallocFrameBuffer = nullptr;
    GotXCutTextProc onServerCutText = nullptr;
    BellProc onBell = nullptr;
    GotCursorShapeProc GotCursorShape = nullptr;
    GotCopyRectProc onCopyRect = nullptr;

    uint8_t client2server[32] = {};
    uint8_t server2client[32] = {};
    int protocolMajor = 0;
    int protocolMinor = 0;
    uint32_t securityType = 0;
    uint32_t subSecurityType = 0;
    void* tlsSession = nullptr;
    GetCredentialProc GetCredential = nullptr;
    std::vector<uint32_t> clientAuthSchemes; // empty: every type we can handle
    std::string destHost;
    int destPort = 5900;
    int dscpValue = 0;
    XvpMessageProc onXvpMessage = nullptr;
    int listenSock = -1;
    FinishedFrameBufferUpdateProc onUpdateFinished = nullptr;
    RectEncodingProc onRectEncoding = nullptr;
    std::string listenAddress;
    int listen6Sock = -1;
    std::string listen6Address;
    int listen6Port = 0;

    uint8_t tightEncodingSeen = 0;
    uint8_t forceRevserPixel = 0;
    uint8_t serverClosedConnection = 0;
    uint8_t cleanupDone = 0;

    // Where bytes come from and go to; null means the socket `sock`.
    std::unique_ptr<rfbTransport> transport;
    // Set by the owner (from any thread) to end the connection at its next
    // read, or in a write's wait; must outlive the record.
    const std::atomic<bool>* abortFlag = nullptr;
    // A read or write that makes no progress for this long fails.
    int ioTimeoutMs = 30000;
    bool errorMessageOnReadFailure = true;
};

// --- record, caller data, log ---------------------------------------------
rfbClient* rfbGetClient(int bitsPerSample, int samplesPerPixel, int bytesPerPixel);
void rfbClientSetClientData(rfbClient* client, void* tag, void* data);
void* rfbClientGetClientData(rfbClient* client, void* tag);

extern std::atomic<bool> rfbEnableClientLogging;
void rfbDefaultClientLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Tests and tools may take the log lines instead of stderr (null: stderr).
using rfbLogSink = void (*)(const char* line);
void rfbSetClientLogSink(rfbLogSink sink);
// A peer's string made safe for a log line: control and non-ASCII bytes escaped.
std::string rfbEscapeForLog(const char* text, size_t length);

// The default framebuffer allocator (malloc'd memory that the record owns):
// keeps the buffer when the new size fits; new memory is zero, not cleared.
bool rfbDefaultMallocFrameBuffer(rfbClient* client);

// Size policy for a framebuffer the server announces.
bool rfbFramebufferSizeAcceptable(int64_t w, int64_t h);
// Applies the size policy, sets width/height and calls MallocFrameBuffer
// unless the framebuffer already has this size; false (logged) fails the
// connection.
bool rfbResizeFramebuffer(rfbClient* client, int64_t w, int64_t h);
// The decode buffer, allocated on first use; null when that fails.
uint8_t* rfbDecodeBuffer(rfbClient* client);

// The one answer to "does this area lie inside that one": every rectangle,
// source and sub-rectangle goes through it, in 64-bit arithmetic.
inline bool RectInsideArea(int64_t x, int64_t y, int64_t w, int64_t h, int64_t areaW, int64_t areaH)
{
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= areaW && y + h <= areaH;
}
inline bool RectInsideFramebuffer(const rfbClient* client, int64_t x, int64_t y, int64_t w, int64_t h)
{
    return RectInsideArea(x, y, w, h, client->width, client->height);
}

// --- socket layer -----------------------------------------------------------
bool ReadFromRFBServer(rfbClient* client, char* out, unsigned int n);
bool WriteToRFBServer(rfbClient* client, const char* data, int n);
int WaitForMessage(rfbClient* client, unsigned int usecs);
int ConnectClientToTcpAddr(unsigned int host, int port, int timeoutSeconds);
int ConnectClientToTcpAddr6(const char* hostname, int port, int timeoutSeconds);
int ConnectClientToUnixSock(const char* sockFile);
bool StringToIPAddr(const char* str, unsigned int* addr);
bool SetNonBlocking(int sock);
bool SetDSCP(int sock, int dscp);
bool SameMachine(int sock);
int ListenAtTcpPort(int port);
int ListenAtTcpPortAndAddress(int port, const char* address);
int AcceptTcpConnection(int listenSock);
void listenForIncomingConnections(rfbClient* client);
int listenForIncomingConnectionsNoFork(rfbClient* client, int usecTimeout);
bool HandleAnonTLSAuth(rfbClient* client);
bool HandleVeNCryptAuth(rfbClient* client);
int ReadFromTLS(rfbClient* client, char* out, unsigned int n);
int WriteToTLS(rfbClient* client, const char* buf, unsigned int n);
void FreeTLS(rfbClient* client);

// --- handshake and security ---------------------------------------------------
bool ConnectToRFBServer(rfbClient* client, const char* hostname, int port);
bool ConnectToRFBRepeater(rfbClient* client, const char* repeaterHost, int repeaterPort,
                          const char* destHost, int destPort);
bool InitialiseRFBConnection(rfbClient* client);
bool rfbHandleAuthResult(rfbClient* client);
void SetClientAuthSchemes(rfbClient* client, const uint32_t* authSchemes, int size);

// --- client messages ----------------------------------------------------------
bool SupportsClient2Server(rfbClient* client, int messageType);
bool SupportsServer2Client(rfbClient* client, int messageType);
void SetClient2Server(rfbClient* client, int messageType);
void SetServer2Client(rfbClient* client, int messageType);
void ClearClient2Server(rfbClient* client, int messageType);
void ClearServer2Client(rfbClient* client, int messageType);
void DefaultSupportedMessages(rfbClient* client);
void DefaultSupportedMessagesUltraVNC(rfbClient* client);
void DefaultSupportedMessagesTightVNC(rfbClient* client);
bool SetFormatAndEncodings(rfbClient* client);
bool SendFramebufferUpdateRequest(rfbClient* client, int x, int y, int w, int h, bool incremental);
bool SendIncrementalFramebufferUpdateRequest(rfbClient* client);
bool SendScaleSetting(rfbClient* client, int scaleSetting);
bool TextChatSend(rfbClient* client, const char* text);
bool TextChatOpen(rfbClient* client);
bool TextChatClose(rfbClient* client);
bool TextChatFinish(rfbClient* client);
bool PermitServerInput(rfbClient* client, int enabled);
bool SendXvpMsg(rfbClient* client, uint8_t version, uint8_t code);
bool SendPointerEvent(rfbClient* client, int x, int y, int buttonMask);
bool SendKeyEvent(rfbClient* client, uint32_t key, bool down);
bool SendClientCutText(rfbClient* client, const char* str, int len);
void PrintPixelFormat(const rfbPixelFormat* format);

// --- server messages ----------------------------------------------------------
bool HandleRFBServerMessage(rfbClient* client);
bool HandleCursorShape(rfbClient* client, int xhot, int yhot, int width, int height, int32_t enc);
// Whether pixels of the client format have red and blue exchanged on their way
// into the framebuffer, which is shown as a B,G,R,X image: true for a 32-bit
// little-endian client format with red in the low byte (the viewer's), or when
// forceRevserPixel is set. It depends on nothing the server sends.
bool RevserPixel(rfbClient* client);
// The one pixel-store path of every decoder. Pixels of the client format, w*h
// packed rows, into the framebuffer at (x, y); 32-bit pixels are stored
// opaque (fourth byte 0xFF) with the colour rule above. An area outside the
// framebuffer is ignored; decoders check theirs first and fail the connection.
void copyPixelBlock(rfbClient* client, const uint8_t* pixels, int x, int y, int w, int h);
// colour: one pixel of the client format as rfbPixelFromBytes reads it.
void fillPixelBlock(rfbClient* client, int x, int y, int w, int h, uint32_t colour);

// --- start-up and clean-up ----------------------------------------------------
bool rfbInitClient(rfbClient* client, int* argc, char** argv);
void rfbClientCleanup(rfbClient* client);

// Owns a record: the deleter runs rfbClientCleanup. rfbInitClientOwned
// consumes the record, so a failed start cannot leave a dangling pointer.
struct rfbClientDeleter {
    void operator()(rfbClient* client) const { rfbClientCleanup(client); }
};
using rfbClientPtr = std::unique_ptr<rfbClient, rfbClientDeleter>;
rfbClientPtr rfbInitClientOwned(rfbClientPtr client, int* argc, char** argv);
