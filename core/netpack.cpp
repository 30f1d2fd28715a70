#include "core/netpack.h"

#include "core/appglobaldata.h"
#include "core/bytecursor.h"
#include "core/deviceinfo.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>

namespace {

bool isUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void writeUuid(ByteWriter &w, const QUuid &uid)
{
    // QUuid as it lies in memory on the peers that defined this format:
    // data1..data3 little-endian, data4 as is.
    w.u32(uid.data1);
    w.u16(uid.data2);
    w.u16(uid.data3);
    w.bytes(uid.data4, 8);
}

QUuid readUuid(ByteReader &r)
{
    const quint32 d1 = r.u32();
    const quint16 d2 = r.u16();
    const quint16 d3 = r.u16();
    uchar d4[8];
    r.bytes(d4, 8);
    return QUuid(d1, d2, d3, d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
}

void writeHeader(ByteWriter &w, const NetPackHeader &h)
{
    w.u8(h.packetLength);
    w.u16(h.packMajor);
    w.u16(h.packMinor);
    w.i64(h.sendTimeMs);
    writeUuid(w, h.senderUid);
    w.u32(h.reserved1);
    w.u32(h.reserved2);
}

// Starts decoding a record of recordSize bytes: refuses a datagram that is too
// short for it before a single field is read.
bool readHeader(ByteReader &r, NetPackHeader *h, int recordSize)
{
    if (r.remaining() < recordSize)
        return false;
    h->packetLength = r.u8();
    h->packMajor = r.u16();
    h->packMinor = r.u16();
    h->sendTimeMs = r.i64();
    h->senderUid = readUuid(r);
    h->reserved1 = r.u32();
    h->reserved2 = r.u32();
    return r.ok();
}

void writeScreen(ByteWriter &w, const ScreenInfo &s)
{
    w.i16(s.x);
    w.i16(s.y);
    w.u16(s.width);
    w.u16(s.height);
    w.u8(s.index);
    w.u8(s.isPrimary);
    w.zeros(2);
    w.i32(s.spareValue1);
    w.i32(s.spareValue2);
}

ScreenInfo readScreen(ByteReader &r)
{
    ScreenInfo s;
    s.x = r.i16();
    s.y = r.i16();
    s.width = r.u16();
    s.height = r.u16();
    s.index = r.u8();
    s.isPrimary = r.u8();
    r.skip(2);
    s.spareValue1 = r.i32();
    s.spareValue2 = r.i32();
    return s;
}

QByteArray finished(const QByteArray &bytes, int size)
{
    Q_ASSERT(bytes.size() == size);
    Q_UNUSED(size);
    return bytes;
}

} // namespace

void fillNetPackHeader(NetPackHeader *header, NetPackMajor major, NetPackMinor minor, unsigned char length,
                       unsigned int reserved1, unsigned int reserved2)
{
    header->packetLength = length;
    header->packMajor = major;
    header->packMinor = minor;
    header->sendTimeMs = QDateTime::currentMSecsSinceEpoch();
    header->senderUid = appUID;
    header->reserved1 = reserved1;
    header->reserved2 = reserved2;
}

void writeUtf8Field(char *field, int fieldSize, const char *text, int textLength)
{
    std::memset(field, 0, size_t(fieldSize));
    const int room = fieldSize - 1;
    int length = std::max(textLength, 0);
    if (length > room) {
        // text[room] exists here; back up over the continuation bytes of the
        // character it belongs to. More than three in a row is not UTF-8: cut plainly.
        length = room;
        for (int back = 0; back < 3 && length > 0 && isUtf8Continuation(text[length]); ++back)
            --length;
        if (isUtf8Continuation(text[length]))
            length = room;
    }
    if (length > 0)
        std::memcpy(field, text, size_t(length));
}

QString readUtf8Field(const char *field, int fieldSize)
{
    const char *end = static_cast<const char *>(std::memchr(field, 0, size_t(fieldSize)));
    return QString::fromUtf8(field, end ? int(end - field) : fieldSize);
}

void deviceinfo2netpack(const DeviceInfo *from, NPDeviceInfo *to)
{
    if (!from || !to)
        return;
    to->screenCount = static_cast<quint8>(from->screenCount);
    to->selectedScreen = from->selectedScreen;
    const int screens = qBound(0, from->screenCount, int(NPDeviceInfo::ScreenEntries));
    for (int i = 0; i < screens; ++i)
        to->screens[i] = from->screens[i];
    const QByteArray name = from->name.toUtf8();
    writeUtf8Field(to->name, NPDeviceInfo::NameSize, name.constData(), name.size());
    to->deviceType = from->deviceType;
    to->shareState = static_cast<quint8>(from->shareState);
    to->spare1 = from->spare1;
    to->operate = from->operate;
    to->shareIn = from->shareIn;
    to->spare2 = from->spare2;
    to->spare3 = from->spare3;
    to->foundout = from->foundout;
}

void netpack2deviceinfo(const NPDeviceInfo *from, DeviceInfo *to)
{
    if (!from || !to)
        return;
    to->screenCount = from->screenCount;
    to->selectedScreen = from->selectedScreen;
    // A count of 0 leaves the screens as they were; the rest keep theirs too.
    const int screens = std::min(int(from->screenCount), int(NPDeviceInfo::ScreenEntries));
    for (int i = 0; i < screens; ++i)
        to->screens[i] = from->screens[i];
    to->name = readUtf8Field(from->name, NPDeviceInfo::NameSize);
    to->deviceType = from->deviceType;
    to->shareState = from->shareState;
    to->spare1 = from->spare1;
    to->operate = from->operate;
    to->shareIn = from->shareIn;
    to->spare2 = from->spare2;
    to->spare3 = from->spare3;
    to->foundout = from->foundout;
}

int netPackSize(int major)
{
    switch (major) {
    case NetPackBroadcast:
        return NPBroadcast::Size;
    case NetPackDeviceInfo:
        return NPDeviceInfo::Size;
    case NetPackShareProtocol:
        return NPShareProcotol::Size;
    case NetPackProxyCutoffConn:
        return NPProxyCutoffConn::Size;
    case NetPackDeviceDetect:
        return NPDeviceDetect::Size;
    case NetPackControlViewer:
        return NPControlViewer::Size;
    default:
        return -1;
    }
}

QByteArray encodeNetPack(const NPBroadcast &pack)
{
    QByteArray out;
    ByteWriter w(&out);
    writeHeader(w, pack.header);
    w.u8(pack.broadcastKind);
    return finished(out, NPBroadcast::Size);
}

QByteArray encodeNetPack(const NPDeviceInfo &pack)
{
    QByteArray out;
    ByteWriter w(&out);
    writeHeader(w, pack.header);
    w.u8(pack.screenCount);
    for (const ScreenInfo &screen : pack.screens)
        writeScreen(w, screen);
    w.u8(pack.selectedScreen);
    w.bytes(pack.name, NPDeviceInfo::NameSize);
    for (quint8 flag : {pack.deviceType, pack.shareState, pack.spare1, pack.operate, pack.shareIn, pack.spare2,
                        pack.spare3, pack.foundout})
        w.u8(flag);
    return finished(out, NPDeviceInfo::Size);
}

QByteArray encodeNetPack(const NPShareProcotol &pack)
{
    QByteArray out;
    ByteWriter w(&out);
    writeHeader(w, pack.header);
    w.i32(pack.command);
    w.i32(pack.value);
    return finished(out, NPShareProcotol::Size);
}

QByteArray encodeNetPack(const NPProxyCutoffConn &pack)
{
    QByteArray out;
    ByteWriter w(&out);
    writeHeader(w, pack.header);
    w.u8(pack.reason);
    return finished(out, NPProxyCutoffConn::Size);
}

QByteArray encodeNetPack(const NPDeviceDetect &pack)
{
    QByteArray out;
    ByteWriter w(&out);
    writeHeader(w, pack.header);
    w.u8(pack.detectKind);
    return finished(out, NPDeviceDetect::Size);
}

QByteArray encodeNetPack(const NPControlViewer &pack)
{
    QByteArray out;
    ByteWriter w(&out);
    writeHeader(w, pack.header);
    w.i32(pack.p1);
    w.i32(pack.p2);
    w.bytes(pack.p3, NPControlViewer::TextSize);
    return finished(out, NPControlViewer::Size);
}

bool decodeNetPack(const QByteArray &datagram, NetPackHeader *header)
{
    ByteReader r(datagram);
    return readHeader(r, header, NetPackHeader::Size);
}

bool decodeNetPack(const QByteArray &datagram, NPBroadcast *pack)
{
    ByteReader r(datagram);
    if (!readHeader(r, &pack->header, NPBroadcast::Size))
        return false;
    pack->broadcastKind = r.u8();
    return r.ok();
}

bool decodeNetPack(const QByteArray &datagram, NPDeviceInfo *pack)
{
    ByteReader r(datagram);
    if (!readHeader(r, &pack->header, NPDeviceInfo::Size))
        return false;
    pack->screenCount = r.u8();
    for (ScreenInfo &screen : pack->screens)
        screen = readScreen(r);
    pack->selectedScreen = r.u8();
    r.bytes(pack->name, NPDeviceInfo::NameSize);
    for (quint8 *flag : {&pack->deviceType, &pack->shareState, &pack->spare1, &pack->operate, &pack->shareIn,
                         &pack->spare2, &pack->spare3, &pack->foundout})
        *flag = r.u8();
    return r.ok();
}

bool decodeNetPack(const QByteArray &datagram, NPShareProcotol *pack)
{
    ByteReader r(datagram);
    if (!readHeader(r, &pack->header, NPShareProcotol::Size))
        return false;
    pack->command = r.i32();
    pack->value = r.i32();
    return r.ok();
}

bool decodeNetPack(const QByteArray &datagram, NPProxyCutoffConn *pack)
{
    ByteReader r(datagram);
    if (!readHeader(r, &pack->header, NPProxyCutoffConn::Size))
        return false;
    pack->reason = r.u8();
    return r.ok();
}

bool decodeNetPack(const QByteArray &datagram, NPDeviceDetect *pack)
{
    ByteReader r(datagram);
    if (!readHeader(r, &pack->header, NPDeviceDetect::Size))
        return false;
    pack->detectKind = r.u8();
    return r.ok();
}

bool decodeNetPack(const QByteArray &datagram, NPControlViewer *pack)
{
    ByteReader r(datagram);
    if (!readHeader(r, &pack->header, NPControlViewer::Size))
        return false;
    pack->p1 = r.i32();
    pack->p2 = r.i32();
    r.bytes(pack->p3, NPControlViewer::TextSize);
    return r.ok();
}
