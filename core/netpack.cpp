/*
 * Turns the LAN records into wire bytes and back, and copies device state between a DeviceInfo and
 * its record. Encoding and decoding both go through walkRecord, which takes the header and then
 * the body and hands each field to a cursor that appends or consumes it. The order of the calls in
 * the walks is therefore the wire format itself. A receiver can decode the header alone, look up
 * the record's length with netPackSize, and then decode the full record with the type that matches
 * the major.
 */
#include "core/netpack.h"

#include "core/appglobaldata.h"
#include "core/bytecursor.h"
#include "core/deviceinfo.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

bool isUtf8Continuation(char c)
{
    // The top two bits of a continuation byte are 10: for the bytes C3 A9, 0xA9 & 0xC0 gives 0x80
    // and matches, while the lead byte 0xC3 gives 0xC0 and does not.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Each layout is written down once, as a walk over its fields in wire order;
// the same walk encodes with a ByteWriter and decodes with a ByteReader.

// The one-byte members a device and its record share by name. The share
// state travels as its low byte.
template <typename From, typename To>
void copyFlags(const From &from, To &to)
{
    to.deviceType = from.deviceType;
    // The cast takes its type from the target, so the same line serves both directions.
    to.shareState = static_cast<decltype(to.shareState)>(from.shareState);
    to.spare1 = from.spare1;
    to.operate = from.operate;
    to.shareIn = from.shareIn;
    to.spare2 = from.spare2;
    to.spare3 = from.spare3;
    to.foundout = from.foundout;
}

template <typename Cursor, typename Uuid>
void walkUuid(Cursor &c, Uuid &uid)
{
    // QUuid as it lies in memory on the peers that defined this format:
    // data1..data3 little-endian, data4 as is.
    c.field(uid.data1);
    c.field(uid.data2);
    c.field(uid.data3);
    c.raw(uid.data4, 8);
}

template <typename Cursor, typename Header>
void walkHeader(Cursor &c, Header &h)
{
    c.field(h.packetLength);
    c.field(h.packMajor);
    c.field(h.packMinor);
    c.field(h.sendTimeMs);
    walkUuid(c, h.senderUid);
    c.field(h.reserved1);
    c.field(h.reserved2);
}

template <typename Cursor, typename Screen>
void walkScreen(Cursor &c, Screen &s)
{
    c.field(s.x);
    c.field(s.y);
    c.field(s.width);
    c.field(s.height);
    c.field(s.index);
    c.field(s.isPrimary);
    // These two bytes have no member but count towards the 20 each screen takes; without them
    // every later field would shift.
    c.padding(2);
    c.field(s.spareValue1);
    c.field(s.spareValue2);
}

template <typename Cursor, typename Pack>
void walkBody(Cursor &c, Pack &p, NPBroadcast *)
{
    c.field(p.broadcastKind);
}

template <typename Cursor, typename Pack>
void walkBody(Cursor &c, Pack &p, NPDeviceInfo *)
{
    c.field(p.screenCount);
    // All eight entries travel whatever screenCount says, which keeps the record fixed: 37 + 1 + 8
    // * 20 + 1 + 64 + 8 = 271 bytes.
    for (auto &screen : p.screens)
        walkScreen(c, screen);
    c.field(p.selectedScreen);
    c.raw(p.name, NPDeviceInfo::NameSize);
    c.field(p.deviceType);
    c.field(p.shareState);
    c.field(p.spare1);
    c.field(p.operate);
    c.field(p.shareIn);
    c.field(p.spare2);
    c.field(p.spare3);
    c.field(p.foundout);
}

template <typename Cursor, typename Pack>
void walkBody(Cursor &c, Pack &p, NPShareProcotol *)
{
    c.field(p.command);
    c.field(p.value);
}

template <typename Cursor, typename Pack>
void walkBody(Cursor &c, Pack &p, NPProxyCutoffConn *)
{
    c.field(p.reason);
}

template <typename Cursor, typename Pack>
void walkBody(Cursor &c, Pack &p, NPDeviceDetect *)
{
    c.field(p.detectKind);
}

template <typename Cursor, typename Pack>
void walkBody(Cursor &c, Pack &p, NPControlViewer *)
{
    c.field(p.p1);
    c.field(p.p2);
    c.raw(p.p3, NPControlViewer::TextSize);
}

template <typename Cursor, typename Pack>
void walkRecord(Cursor &c, Pack &p)
{
    walkHeader(c, p.header);
    // The null pointer is never read; its type alone picks the walkBody overload. When encoding,
    // Pack is const, and without remove_const_t the pointer would match no overload.
    walkBody(c, p, static_cast<std::remove_const_t<Pack> *>(nullptr));
}

} // namespace

void fillNetPackHeader(NetPackHeader *header, NetPackMajor major, NetPackMinor minor, unsigned char length,
                       unsigned int reserved1, unsigned int reserved2)
{
    // Only the low byte fits: for the 271-byte device record newNetPack passes 15.
    header->packetLength = length;
    header->packMajor = major;
    header->packMinor = minor;
    // The time is taken when the header is filled, not when the record is encoded.
    header->sendTimeMs = QDateTime::currentMSecsSinceEpoch();
    header->senderUid = appUID;
    header->reserved1 = reserved1;
    header->reserved2 = reserved2;
}

void writeUtf8Field(char *field, int fieldSize, const char *text, int textLength)
{
    // Clearing first also supplies the closing NUL, since at most fieldSize - 1 bytes are copied
    // over it.
    std::memset(field, 0, size_t(fieldSize));
    const int room = fieldSize - 1;
    int length = std::max(textLength, 0);
    if (length > room) {
        // text[room] exists here; back up over the continuation bytes of the
        // character it belongs to. More than three in a row is not UTF-8: cut plainly.
        length = room;
        // With a 64-byte field, room is 63. If a three-byte character starts at byte 62, text[63]
        // is a continuation byte, so length steps back to 62 and the whole character is left out.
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
    // A peer may fill the field without a NUL; memchr then finds nothing and all fieldSize bytes
    // are decoded.
    const char *end = static_cast<const char *>(std::memchr(field, 0, size_t(fieldSize)));
    return QString::fromUtf8(field, end ? int(end - field) : fieldSize);
}

void deviceinfo2netpack(const DeviceInfo *from, NPDeviceInfo *to)
{
    if (!from || !to)
        return;
    to->screenCount = static_cast<quint8>(from->screenCount);
    to->selectedScreen = from->selectedScreen;
    // The copy loops here and in netpack2deviceinfo use one index for both tables, so the tables
    // must be equally long.
    static_assert(int(NPDeviceInfo::ScreenEntries) == int(DeviceInfo::MaxScreens), "one screen table");
    const int screens = from->validScreenCount();
    for (int i = 0; i < screens; ++i)
        to->screens[i] = from->screens[i];
    const QByteArray name = from->name.toUtf8();
    writeUtf8Field(to->name, NPDeviceInfo::NameSize, name.constData(), name.size());
    copyFlags(*from, *to);
}

void netpack2deviceinfo(const NPDeviceInfo *from, DeviceInfo *to)
{
    if (!from || !to)
        return;
    // The count is kept as sent and may exceed the table: 200 is stored as 200, while the loop
    // below copies 8 entries.
    to->screenCount = from->screenCount;
    to->selectedScreen = from->selectedScreen;
    // A count of 0 leaves the screens as they were; the rest keep theirs too.
    const int screens = std::min(int(from->screenCount), int(NPDeviceInfo::ScreenEntries));
    for (int i = 0; i < screens; ++i)
        to->screens[i] = from->screens[i];
    to->name = readUtf8Field(from->name, NPDeviceInfo::NameSize);
    copyFlags(*from, *to);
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
    // Major 4 ends up here too. Test for -1 before comparing lengths, as no datagram is shorter
    // than that.
    default:
        return -1;
    }
}

template <typename Pack>
QByteArray encodeNetPack(const Pack &pack)
{
    QByteArray out;
    out.reserve(Pack::Size);
    ByteWriter writer(&out);
    walkRecord(writer, pack);
    // Catches a walk that no longer agrees with its Size, such as 37 + 4 + 4 = 45 for
    // NPShareProcotol; release builds normally leave the check out.
    Q_ASSERT(out.size() == Pack::Size);
    return out;
}

// The caller chooses Pack and passes a non-null pointer; packMajor is decoded but not compared
// with Pack::Major.
template <typename Pack>
bool decodeNetPack(const QByteArray &datagram, Pack *pack)
{
    // Too short for the record: refused before a single field is read.
    if (datagram.size() < Pack::Size)
        return false;
    ByteReader reader(datagram);
    walkRecord(reader, *pack);
    return reader.ok();
}

// The header only declares these templates, so other sources link against the instances listed
// here. A new record type needs a line in both groups, besides its walkBody and its case in
// netPackSize.
template QByteArray encodeNetPack(const NPBroadcast &);
template QByteArray encodeNetPack(const NPDeviceInfo &);
template QByteArray encodeNetPack(const NPShareProcotol &);
template QByteArray encodeNetPack(const NPProxyCutoffConn &);
template QByteArray encodeNetPack(const NPDeviceDetect &);
template QByteArray encodeNetPack(const NPControlViewer &);
template bool decodeNetPack(const QByteArray &, NPBroadcast *);
template bool decodeNetPack(const QByteArray &, NPDeviceInfo *);
template bool decodeNetPack(const QByteArray &, NPShareProcotol *);
template bool decodeNetPack(const QByteArray &, NPProxyCutoffConn *);
template bool decodeNetPack(const QByteArray &, NPDeviceDetect *);
template bool decodeNetPack(const QByteArray &, NPControlViewer *);

// Being no template, this overload wins for a NetPackHeader pointer. It needs just the first 37
// bytes, so it works before the record's type is known.
bool decodeNetPack(const QByteArray &datagram, NetPackHeader *header)
{
    if (datagram.size() < NetPackHeader::Size)
        return false;
    ByteReader reader(datagram);
    walkHeader(reader, *header);
    return reader.ok();
}
