// Connecting and the initialisation phase: version, security, ClientInit and
// ServerInit. Peer strings are bounded before they are read and escaped
// before they are logged.

#include "rfb/des.h"
#include "rfb/rfbinternal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a 32-bit length and the text (at most rfbMaxReasonLength of it: the
// connection fails anyway) and logs it as the server's reason.
bool ReadFailureReason(rfbClient* client)
{
    uint8_t len[4];
    if (!ReadBytes(client, len, sizeof len))
        return false;
    const uint32_t length = rfbGetU32(len);
    // The length comes from the peer and could claim up to 4 GB, so it is cut before any memory is
    // reserved. The text beyond the limit stays unread in the stream.
    std::string reason(std::min(length, rfbMaxReasonLength), '\0');
    if (!ReadBytes(client, reinterpret_cast<uint8_t*>(&reason[0]), reason.size()))
        return false;
    rfbDefaultClientLog("VNC connection failed: %s\n", rfbEscapeForLog(reason.data(), reason.size()).c_str());
    // False even when the reason was read in full, so callers can return this result directly as
    // their own failure.
    return false;
}

// Tells whether the server sends a result after "no authentication" and a reason after a failure,
// both of which came with 3.8. It relies on the version already settled by
// InitialiseRFBConnection.
bool isVersion38(const rfbClient* client)
{
    return (client->protocolMajor == 3 && client->protocolMinor > 7) || client->protocolMajor > 3;
}

// "RFB xxx.yyy\n" exactly; anything else is not an RFB peer.
bool parseVersion(const char text[13], int* major, int* minor)
{
    if (memcmp(text, "RFB ", 4) != 0 || text[7] != '.' || text[11] != '\n')
        return false;
    int values[2] = {0, 0};
    for (int part = 0; part < 2; ++part) {
        for (int i = 0; i < 3; ++i) {
            // The two numbers start at offsets 4 and 8, with the dot at 7 between them. "RFB
            // 003.008\n" gives 3 and 8. The outputs are written only once all six digits have
            // passed.
            const char c = text[4 + part * 4 + i];
            if (c < '0' || c > '9')
                return false;
            values[part] = values[part] * 10 + (c - '0');
        }
    }
    *major = values[0];
    *minor = values[1];
    return true;
}

// A password must not linger in memory.
void wipe(std::string* secret)
{
    // Writes through a volatile pointer have to be carried out; a plain fill just before the
    // string goes away could be optimised out.
    volatile char* p = secret->empty() ? nullptr : &(*secret)[0];
    for (size_t i = 0; i < secret->size(); ++i)
        p[i] = 0;
}

// Decides whether a type from the server's list may be chosen. Types that need a user name count
// only when GetCredential is set. With subAuth, TLS and VeNCrypt are refused, so one tunnel is
// never chosen inside another, and the caller's own list of schemes is not applied.
bool acceptableType(rfbClient* client, uint32_t type, bool subAuth)
{
    bool ok = type == rfbNoAuth || type == rfbVncAuth || (type == rfbARD && client->GetCredential);
    if (!subAuth)
        ok = ok || type == rfbTLS || (type == rfbVeNCrypt && client->GetCredential);
    if (!ok || subAuth || client->clientAuthSchemes.empty())
        return ok;
    for (uint32_t allowed : client->clientAuthSchemes)
        if (allowed == type)
            return true;
    return false;
}

// Reads the server's list, picks a type and sends the choice back. The server's order decides: the
// first acceptable entry wins, not the first in clientAuthSchemes. *result is set only on success.
bool ReadSecurityTypeList(rfbClient* client, uint32_t* result, bool subAuth)
{
    uint8_t count;
    if (!ReadBytes(client, &count, 1))
        return false;
    // An empty list is how the server refuses the connection; a reason text follows in place of
    // types.
    if (count == 0) {
        rfbDefaultClientLog("List of security types is ZERO, expecting an error to follow\n");
        ReadFailureReason(client);
        return false;
    }
    rfbDefaultClientLog("We have %d security types to read\n", count);
    // The count is a single byte, so 255 entries hold the longest possible list.
    uint8_t types[255];
    if (!ReadBytes(client, types, count))
        return false;
    int chosen = -1;
    for (int i = 0; i < count; ++i) {
        rfbDefaultClientLog("%d) Received security type %d\n", i, types[i]);
        // The loop goes on after a choice so that every offered type reaches the log; the test on
        // chosen keeps the first one.
        if (chosen < 0 && acceptableType(client, types[i], subAuth)) {
            chosen = i;
            rfbDefaultClientLog("Selecting security type %d (%d/%d in the list)\n", types[i], i, count);
        }
    }
    if (chosen < 0) {
        std::string offered;
        for (int i = 0; i < count && offered.size() < 499; ++i) {
            char piece[10];
            snprintf(piece, sizeof piece, i ? ", %d" : "%d", types[i]);
            offered += piece;
        }
        rfbDefaultClientLog("Unknown authentication scheme from VNC server: %s\n", offered.c_str());
        return false;
    }
    if (!WriteBytes(client, &types[chosen], 1))
        return false;
    *result = types[chosen];
    return true;
}

// Encrypts the server's 16 random bytes with the password as key and sends them back; the password
// itself never goes over the wire. An empty password, also the outcome of having no askPassword
// callback, ends the attempt without an answer.
bool AnswerVncChallenge(rfbClient* client)
{
    uint8_t challenge[16];
    if (!ReadBytes(client, challenge, sizeof challenge))
        return false;
    std::string password = client->askPassword ? client->askPassword(client) : std::string();
    if (password.empty()) {
        rfbDefaultClientLog("Reading password failed\n");
        return false;
    }
    // Only 8 bytes take part in the key, so longer passwords that agree in their first 8 give the
    // same response.
    if (password.size() > 8)
        password.resize(8);
    rfbClientEncryptBytes(challenge, password.c_str());
    wipe(&password);
    if (!WriteBytes(client, challenge, sizeof challenge))
        return false;
    return rfbHandleAuthResult(client);
}

// UltraVNC's MSLogon: a Diffie-Hellman exchange on 64-bit numbers whose key
// encrypts the user name and the password.
bool AnswerMsLogon(rfbClient* client)
{
    uint8_t values[24]; // generator, modulus, server's public value
    if (!ReadBytes(client, values, sizeof values))
        return false;
    const uint64_t generator = rfbGetU64(values);
    const uint64_t modulus = rfbGetU64(values + 8);
    const uint64_t serverPublic = rfbGetU64(values + 16);
    if (!client->GetCredential) {
        rfbDefaultClientLog("GetCredential callback is not set.\n");
        return false;
    }
    rfbDefaultClientLog("WARNING! MSLogon security type has very low password encryption! "
                        "Use it only with SSH tunnel or trusted network.\n");
    // The callback hands over ownership: the credential is deleted on every way out of this
    // function.
    const std::unique_ptr<rfbCredential> credential(client->GetCredential(client, rfbCredentialTypeUser));
    if (!credential) {
        rfbDefaultClientLog("Reading credential failed\n");
        return false;
    }
    // The answer: our public value, then the two fields, zero-padded and not
    // necessarily terminated.
    uint8_t answer[8 + 256 + 64] = {};
    // The answer has 328 bytes: the public value at 0, the user name at 8 and the password at 264.
    // Longer input is cut to its field, and the zero fill pads shorter input.
    uint8_t* user = answer + 8;
    uint8_t* password = user + 256;
    memcpy(user, credential->username.data(), std::min<size_t>(credential->username.size(), 256));
    memcpy(password, credential->password.data(), std::min<size_t>(credential->password.size(), 64));
    wipe(&credential->password);

    // A modulus of 0 leaves nothing to compute with: the values are sent as 0.
    srand(unsigned(time(nullptr)));
    const uint64_t privateValue = uint64_t(unsigned(rand())) << 32 | unsigned(rand());
    // Both sides reach the same key: the server raises our public value to its own secret, as we
    // raise the server's value to ours.
    const uint64_t publicValue = modulus != 0 ? PowMod64(generator, privateValue, modulus) : 0;
    const uint64_t key = modulus != 0 ? PowMod64(serverPublic, privateValue, modulus) : 0;
    uint8_t keyBytes[8];
    rfbPutU64(answer, publicValue);
    rfbPutU64(keyBytes, key);
    // Each field is encrypted by a call of its own, so the chaining starts afresh for the
    // password. Both lengths are multiples of 8, as the cipher needs.
    rfbClientEncryptBytes2(user, 256, keyBytes);
    rfbClientEncryptBytes2(password, 64, keyBytes);
    const bool sent = WriteBytes(client, answer, sizeof answer);
    memset(keyBytes, 0, sizeof keyBytes);
    return sent && rfbHandleAuthResult(client);
}

// Before 3.8 the server sends no result when no authentication was chosen; waiting for one would
// take the first bytes of ServerInit for it.
bool handleNoAuthResult(rfbClient* client)
{
    return !isVersion38(client) || rfbHandleAuthResult(client);
}

// Runs the exchange for client->securityType, which has to be set before. True means the stream
// now stands where ClientInit is due.
bool authenticate(rfbClient* client)
{
    switch (client->securityType) {
    case rfbConnFailed:
        return ReadFailureReason(client);
    case rfbNoAuth:
        rfbDefaultClientLog("No authentication needed\n");
        return handleNoAuthResult(client);
    case rfbVncAuth:
        return AnswerVncChallenge(client);
    // Not among the types acceptableType allows, so it comes up only when a server older than 3.7
    // names it in its 32-bit type.
    case rfbMSLogon:
        return AnswerMsLogon(client);
    case rfbTLS:
        return HandleAnonTLSAuth(client); // TLS is not available: always fails
    case rfbVeNCrypt:
        return HandleVeNCryptAuth(client);
    case rfbARD:
        rfbDefaultClientLog("GCrypt support was not compiled in\n");
        return false;
    default:
        rfbDefaultClientLog("Unknown authentication scheme from VNC server: %d\n", int(client->securityType));
        return false;
    }
}

// Sends ClientInit, whose one byte tells the server whether other viewers may stay connected, and
// then reads the size, pixel format and desktop name into the client.
bool readServerInit(rfbClient* client)
{
    const uint8_t shared = client->clientOptions.shareDesktop ? 1 : 0;
    if (!WriteBytes(client, &shared, 1))
        return false;
    // Size in bytes 0 to 3, pixel format in 4 to 19, name length in 20 to 23. The last 3 bytes of
    // the format are padding and are not read out.
    uint8_t m[24];
    if (!ReadBytes(client, m, sizeof m))
        return false;
    rfbServerInitMsg& si = client->si;
    si.framebufferWidth = rfbGetU16(m);
    si.framebufferHeight = rfbGetU16(m + 2);
    si.format.bitsPerPixel = m[4];
    si.format.depth = m[5];
    si.format.bigEndian = m[6];
    si.format.trueColour = m[7];
    si.format.redMax = rfbGetU16(m + 8);
    si.format.greenMax = rfbGetU16(m + 10);
    si.format.blueMax = rfbGetU16(m + 12);
    si.format.redShift = m[14];
    si.format.greenShift = m[15];
    si.format.blueShift = m[16];
    si.nameLength = rfbGetU32(m + 20);
    // Tested before the string is sized, since the length is whatever the peer claims.
    if (si.nameLength > rfbMaxDesktopNameLength) {
        rfbDefaultClientLog("Desktop name too long (%u bytes)\n", si.nameLength);
        return false;
    }
    client->desktopName.assign(si.nameLength, '\0');
    if (!ReadBytes(client, reinterpret_cast<uint8_t*>(&client->desktopName[0]), si.nameLength))
        return false;
    rfbDefaultClientLog("Desktop name \"%s\"\n",
                        rfbEscapeForLog(client->desktopName.data(), client->desktopName.size()).c_str());
    rfbDefaultClientLog("Connected to VNC server, using protocol version %d.%d\n", client->protocolMajor,
                        client->protocolMinor);
    rfbDefaultClientLog("VNC server default format:\n");
    PrintPixelFormat(&si.format);
    return true;
}

} // namespace

uint64_t AddMod(uint64_t x, uint64_t y, uint64_t m)
{
    // Unsigned addition wraps, so a sum smaller than one of its terms shows that 2^64 was lost. m
    // must not be 0.
    const uint64_t sum = x + y;
    uint64_t r = sum % m;
    if (sum < x) // the 64-bit sum overflowed: add 2^64 mod m back
        r += ((UINT64_MAX % m) + 1) % m;
    return r;
}

// Doubles and adds, because the product of two 64-bit numbers may not fit in 64 bits. For 5 * 3
// mod 7, the bits of 5 add y = 3 and later y = 5 (12 mod 7), and 8 mod 7 gives 1, as 15 mod 7
// does.
uint64_t MulMod(uint64_t x, uint64_t y, uint64_t m)
{
    uint64_t r = 0;
    for (; x > 0; x >>= 1) {
        if (x & 1)
            r = AddMod(r, y, m);
        y = AddMod(y, y, m);
    }
    return r;
}

// Squares b for each bit of e and multiplies it in where the bit is set. For 3^5 mod 7, b runs
// through 3, 2 and 4; bits 0 and 2 are set, so r becomes 3 and then 12 mod 7 = 5. m must not be 0;
// an exponent of 0 gives 1.
uint64_t PowMod64(uint64_t b, uint64_t e, uint64_t m)
{
    uint64_t r = 1;
    for (; e > 0; e >>= 1) {
        if (e & 1)
            r = MulMod(r, b, m);
        b = MulMod(b, b, m);
    }
    return r;
}

namespace {

// A local socket file, else by name (every address the resolver gives), else
// as a numeric IPv4 address; the socket or -1.
int connectToHost(rfbClient* client, const char* hostname, int port)
{
    // A named object, so it stays in place until every attempt below has returned.
    const rfbConnectAbortScope abortable(client);
    struct stat st;
    if (stat(hostname, &st) == 0 && S_ISSOCK(st.st_mode))
        return ConnectClientToUnixSock(hostname);
    const int timeout = client->clientOptions.connectTimeOut;
    const int sock = ConnectClientToTcpAddr6(hostname, port, timeout);
    if (sock >= 0)
        return sock;
    unsigned int address;
    if (!StringToIPAddr(hostname, &address)) {
        rfbDefaultClientLog("Couldn't convert '%s' to host address\n", hostname);
        return -1;
    }
    return ConnectClientToTcpAddr(address, port, timeout);
}

void adoptSocket(rfbClient* client, int sock)
{
    client->sock = sock;
    client->transport = std::make_unique<rfbSocketTransport>(sock);
}

} // namespace

// Opens the connection only; InitialiseRFBConnection does the handshake afterwards.
bool ConnectToRFBServer(rfbClient* client, const char* hostname, int port)
{
    if (port == -1) {
        // Playing back a recorded session is not built.
        rfbDefaultClientLog("Could not open %s.\n", hostname);
        return false;
    }
    const int sock = connectToHost(client, hostname, port);
    if (sock < 0) {
        rfbDefaultClientLog("Unable to connect to VNC server\n");
        return false;
    }
    // Done before the socket options, so that if one of them fails the descriptor is already
    // recorded in the client and not lost. A DSCP value of 0 leaves the socket's marking alone.
    adoptSocket(client, sock);
    if (client->dscpValue && !SetDSCP(sock, client->dscpValue))
        return false;
    return SetNonBlocking(sock);
}

bool ConnectToRFBRepeater(rfbClient* client, const char* repeaterHost, int repeaterPort, const char* destHost,
                          int destPort)
{
    const int sock = connectToHost(client, repeaterHost, repeaterPort);
    if (sock < 0) {
        rfbDefaultClientLog("Unable to connect to VNC repeater\n");
        return false;
    }
    adoptSocket(client, sock);
    if (!SetNonBlocking(sock))
        return false;
    char text[13] = {};
    if (!ReadFromRFBServer(client, text, 12))
        return false;
    int major, minor;
    // A repeater announces itself as version 0.0, "RFB 000.000\n". An ordinary server sends its
    // real version and is turned down here.
    if (!parseVersion(text, &major, &minor) || major != 0 || minor != 0) {
        rfbDefaultClientLog("Not a valid VNC repeater (%s)\n", rfbEscapeForLog(text, 12).c_str());
        return false;
    }
    rfbDefaultClientLog("Connected to VNC repeater, using protocol version %d.%d\n", major, minor);
    // The destination as "host:port", terminated; the rest of the block is padding.
    char block[250] = {};
    // The block always has 250 bytes, whatever the length of the name. After it is sent, the
    // stream is ready for the destination's own version text, which InitialiseRFBConnection reads.
    snprintf(block, sizeof block, "%s:%d", destHost, destPort);
    return WriteToRFBServer(client, block, sizeof block);
}

// Runs the whole handshake on a connected socket: version, security type, authentication,
// ClientInit and ServerInit. Each step reads exactly its own bytes, so the order is fixed, and the
// first failure ends it.
bool InitialiseRFBConnection(rfbClient* client)
{
    char text[13] = {};
    // When waiting for an incoming connection, a peer that leaves before sending its version is
    // not reported as an error. The flag is set again right after this one read, whether it
    // succeeded or not.
    if (client->listenRequested)
        client->errorMessageOnReadFailure = false;
    const bool read = ReadFromRFBServer(client, text, 12);
    client->errorMessageOnReadFailure = true;
    if (!read)
        return false;
    int major, minor;
    if (!parseVersion(text, &major, &minor)) {
        rfbDefaultClientLog("Not a valid VNC server (%s)\n", rfbEscapeForLog(text, 12).c_str());
        return false;
    }

    DefaultSupportedMessages(client);
    client->protocolMajor = major;
    client->protocolMinor = major == 3 && minor > 8 ? 8 : minor;
    if (major == 3 && (minor == 4 || minor == 6)) {
        rfbDefaultClientLog("UltraVNC server detected, enabling UltraVNC specific messages\n");
        DefaultSupportedMessagesUltraVNC(client);
    }
    if (major == 3 && (minor == 14 || minor == 16)) {
        // Single Click servers add 10 to the minor version: 3.14 is handled and answered as 3.4,
        // and 3.16 as 3.6. The local minor is lowered too, or the test for versions above 3.8
        // below would turn the answer into 3.8.
        minor -= 10;
        client->protocolMinor = minor;
        rfbDefaultClientLog("UltraVNC Single Click server detected, enabling UltraVNC specific messages\n");
        DefaultSupportedMessagesUltraVNC(client);
    }
    if (major == 3 && minor == 5) {
        rfbDefaultClientLog("TightVNC server detected, enabling TightVNC specific messages\n");
        DefaultSupportedMessagesTightVNC(client);
    }
    // Newer versions are answered with 3.8, the highest spoken here; 3.889 and 4.1 both end up as
    // 3.8.
    if ((major == 3 && minor > 8) || major >= 4) {
        client->protocolMajor = 3;
        client->protocolMinor = 8;
    } else if (major < 3 || (major == 3 && minor < 3)) {
        // Versions before 3.3 do not exist; the oldest real protocol is the answer.
        client->protocolMajor = 3;
        client->protocolMinor = 3;
    }
    rfbDefaultClientLog("VNC server supports protocol version %d.%d (viewer %d.%d)\n", major, minor, 3, 8);

    char answer[13];
    snprintf(answer, sizeof answer, "RFB %03d.%03d\n", client->protocolMajor, client->protocolMinor);
    if (!WriteToRFBServer(client, answer, 12))
        return false;

    uint32_t type = 0;
    // From 3.7 on the server offers a list and the client chooses. Before that the server alone
    // decides and sends one 32-bit type, where rfbConnFailed means a refusal with a reason to
    // follow.
    if (client->protocolMajor == 3 && client->protocolMinor >= 7) {
        if (!ReadSecurityTypeList(client, &type, false))
            return false;
    } else {
        uint8_t t[4];
        if (!ReadBytes(client, t, sizeof t))
            return false;
        type = rfbGetU32(t);
    }
    rfbDefaultClientLog("Selected Security Scheme %d\n", int(type));
    client->securityType = type;
    if (!authenticate(client))
        return false;
    return readServerInit(client);
}

// Reads the 32-bit outcome that ends an authentication. Only 0 is success; values not known here
// count as failure.
bool rfbHandleAuthResult(rfbClient* client)
{
    uint8_t r[4];
    if (!ReadBytes(client, r, sizeof r))
        return false;
    const uint32_t result = rfbGetU32(r);
    switch (result) {
    case 0:
        rfbDefaultClientLog("VNC authentication succeeded\n");
        return true;
    case 1:
        // A reason text follows only from 3.8 on. Trying to read one from an older server would
        // wait for bytes that never come.
        if (client->protocolMajor == 3 && client->protocolMinor >= 8)
            return ReadFailureReason(client);
        rfbDefaultClientLog("VNC authentication failed\n");
        return false;
    case 2:
        rfbDefaultClientLog("VNC authentication failed - too many tries\n");
        return false;
    default:
        rfbDefaultClientLog("Unknown VNC authentication result: %d\n", int(result));
        return false;
    }
}

// Limits the security types acceptableType may choose at the top level. A null list clears the
// limit, as does an empty one, and every supported type is allowed again.
void SetClientAuthSchemes(rfbClient* client, const uint32_t* authSchemes, int size)
{
    client->clientAuthSchemes.clear();
    if (!authSchemes)
        return;
    // A negative size means the list ends with a zero: {2, 1, 0} with size -1 gives two entries.
    // The zero itself is not stored.
    if (size < 0)
        for (size = 0; authSchemes[size]; ++size) {
        }
    client->clientAuthSchemes.assign(authSchemes, authSchemes + size);
}
