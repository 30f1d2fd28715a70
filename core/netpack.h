#pragma once

#include "core/screeninfo.h"

#include <QByteArray>
#include <QMetaType>
#include <QUuid>

class DeviceInfo;

// The LAN records. Each is one UDP datagram of fixed size: a 37-byte header and
// a small body, packed, every multi-byte field little-endian. The structs below
// hold the decoded fields; their memory layout has nothing to do with the wire,
// which is only ever read and written through encodeNetPack/decodeNetPack.

enum NetPackMajor : quint16 {
    NetPackBroadcast = 0,
    NetPackDeviceInfo = 1,
    NetPackShareProtocol = 2,
    NetPackProxyCutoffConn = 3,
    // 4 is never sent
    NetPackDeviceDetect = 5,
    NetPackControlViewer = 6,
};

enum NetPackMinor : quint16 {
    NetPackMinorNone = 0,
};

enum BroadcastKind : quint8 {
    BroadcastNewComer = 1,
    BroadcastUpdate = 2,
    BroadcastGone = 3,
    BroadcastHeartbeat = 4,
};

// Fixed underlying types: any value a peer sends is a valid value of the type.
enum ShareProtocolDef : qint32 {
    ShareProtocolRequest = 0,
    ShareProtocolReady = 1,
    ShareProtocolRefused = 2,
    ShareProtocolStop = 3,
};

enum CutoffConnReasonDef : quint8 {
    CutoffReplacedBySender = 1,
};

enum DetectKind : quint8 {
    DetectProbe = 0,
    DetectAnswer = 1,
};

struct NetPackHeader
{
    static constexpr int Size = 37;

    quint8 packetLength = 0; // record length modulo 256, never examined
    quint16 packMajor = 0;
    quint16 packMinor = 0;
    qint64 sendTimeMs = 0;
    QUuid senderUid;
    quint32 reserved1 = 0;
    quint32 reserved2 = 0;
};

struct NPBroadcast
{
    static constexpr int Size = 38;
    static constexpr NetPackMajor Major = NetPackBroadcast;

    NetPackHeader header;
    quint8 broadcastKind = 0;
};

struct NPDeviceInfo
{
    static constexpr int Size = 271;
    static constexpr NetPackMajor Major = NetPackDeviceInfo;
    static constexpr int ScreenEntries = 8;
    static constexpr int NameSize = 64; // UTF-8, at most 63 bytes and a NUL

    NetPackHeader header;
    quint8 screenCount = 0;
    ScreenInfo screens[ScreenEntries];
    quint8 selectedScreen = 0;
    char name[NameSize] = {};
    quint8 deviceType = 0;
    quint8 shareState = 0;
    quint8 spare1 = 0;
    quint8 operate = 0;
    quint8 shareIn = 0;
    quint8 spare2 = 0;
    quint8 spare3 = 0;
    quint8 foundout = 0;
};

struct NPShareProcotol
{
    static constexpr int Size = 45;
    static constexpr NetPackMajor Major = NetPackShareProtocol;

    NetPackHeader header;
    qint32 command = 0; // ShareProtocolDef
    qint32 value = 0;
};

struct NPProxyCutoffConn
{
    static constexpr int Size = 38;
    static constexpr NetPackMajor Major = NetPackProxyCutoffConn;

    NetPackHeader header;
    quint8 reason = 0; // CutoffConnReasonDef
};

struct NPDeviceDetect
{
    static constexpr int Size = 38;
    static constexpr NetPackMajor Major = NetPackDeviceDetect;

    NetPackHeader header;
    quint8 detectKind = 0; // DetectKind
};

struct NPControlViewer
{
    static constexpr int Size = 95;
    static constexpr NetPackMajor Major = NetPackControlViewer;
    static constexpr int TextSize = 50; // at most 49 bytes and a NUL

    NetPackHeader header;
    qint32 p1 = 0;
    qint32 p2 = 0;
    char p3[TextSize] = {};
};

// Writes the header: the given length and type, the current time and appUID.
void fillNetPackHeader(NetPackHeader *header, NetPackMajor major, NetPackMinor minor, unsigned char length,
                       unsigned int reserved1, unsigned int reserved2);

// A record of the given type with its header filled for sending now.
template <typename Pack>
Pack newNetPack()
{
    Pack pack;
    fillNetPackHeader(&pack.header, Pack::Major, NetPackMinorNone, static_cast<unsigned char>(Pack::Size), 0, 0);
    return pack;
}

// Fills the body of a device record from a device; the header stays as it is.
void deviceinfo2netpack(const DeviceInfo *from, NPDeviceInfo *to);
// Applies a received device record to a device; uid and ip are the caller's.
void netpack2deviceinfo(const NPDeviceInfo *from, DeviceInfo *to);

// The wire size of the record a major names, or -1 when no record has it.
int netPackSize(int major);

// Encodes any of the six records to its exact wire bytes.
template <typename Pack>
QByteArray encodeNetPack(const Pack &pack);
// Decodes any of the six records; fails, leaving nothing to trust in *pack,
// when the datagram is shorter than the record. Bytes past it are ignored.
template <typename Pack>
bool decodeNetPack(const QByteArray &datagram, Pack *pack);
bool decodeNetPack(const QByteArray &datagram, NetPackHeader *header);

// Copies text into a fixed NUL-terminated field of fieldSize bytes: at most
// fieldSize - 1 bytes, cut before a UTF-8 character that would not fit whole,
// the rest of the field zero.
void writeUtf8Field(char *field, int fieldSize, const char *text, int textLength);
// Reads such a field up to its first NUL, never past fieldSize bytes.
QString readUtf8Field(const char *field, int fieldSize);

Q_DECLARE_METATYPE(ShareProtocolDef)
