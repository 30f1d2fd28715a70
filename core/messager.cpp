#include "core/messager.h"

#include "core/appglobaldata.h"
#include "core/deviceinfo.h"
#include "core/sourceaddress.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <climits>
#include <cstring>
#include <sys/socket.h>
#include <linux/sock_diag.h>

Q_LOGGING_CATEGORY(lcLan, "quorvel.lan", QtCriticalMsg)

namespace {

constexpr unsigned long repeatGapMs = 10; // between repeated broadcasts; blocks the caller

// A silent device is probed while its count is in [lostBelow, 0] and reported
// lost once it has fallen below: three unanswered probes.
constexpr int lostBelow = -2;

// Datagrams handled per wake-up of the socket: under a flood the rest wait
// for the next one, and timers and the window get their turn in between.
constexpr int maxDatagramsPerRead = 128;

// Asked of the system for the LAN socket; it grants what its limit allows.
constexpr int receiveBufferBytes = 1 << 20;

QMap<QUuid, DeviceInfo *> &remoteDevices()
{
    return *AppGlobalData::d()->getRemoteDevices();
}

// Every IPv4 address entry of every interface but 127.0.0.1, in the order the
// system lists them. Interfaces are deliberately not filtered by their flags.
QList<QNetworkAddressEntry> ipv4Entries()
{
    QList<QNetworkAddressEntry> out;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol
                && entry.ip() != QHostAddress(QHostAddress::LocalHost))
                out.append(entry);
        }
    }
    return out;
}

DeviceInfo *listedDevice(const QUuid &uid)
{
    return AppGlobalData::d()->getDeviceInfoFromUID(uid);
}

// Decodes the record a handler takes; a datagram too short for it is dropped.
template <typename Pack>
void dispatch(Messager *self, void (Messager::*handler)(const QHostAddress &, const Pack &),
              const QHostAddress &src, const QByteArray &datagram)
{
    Pack pack;
    if (!decodeNetPack(datagram, &pack)) {
        qCDebug(lcLan) << "dropped a" << datagram.size() << "byte datagram of type" << int(Pack::Major)
                       << "from" << src;
        return;
    }
    (self->*handler)(src, pack);
}

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    return !a.isNull() && a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

// Silent where it is listed for as long as it takes to lose a device. Only
// then may another address take its id: anyone who hears a heartbeat can
// speak under it, and a link that someone floods loses a device's words
// long before it loses the device.
bool lostItsAddress(const DeviceInfo *device)
{
    return device->aliveCount < lostBelow && device->lostReported;
}

// Whether what was said exceeds what a device says over span ms, given the
// probes of ours it answered.
bool outTalks(const DeviceInfo::Speech &speech, int probes, qint64 span)
{
    const auto allowed = [span](qint64 perWindow) {
        return (perWindow * span + Messager::paceWindowMs - 1) / Messager::paceWindowMs;
    };
    return speech.heartbeats > allowed(Messager::heartbeatsPerCheck)
        || speech.records > allowed(Messager::recordsPerCheck) + probes
        || speech.others > allowed(Messager::otherWordsPerCheck) + probes;
}

// A share of ours runs with the device at this address.
bool sharesWith(const QHostAddress &address)
{
    const DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    if (sameAddress(local->peer->ip, address))
        return true;
    for (const SharingPointInfo &point : local->sharingPoints) {
        if (sameAddress(point.ip, address))
            return true;
    }
    return false;
}

} // namespace

Messager::Messager(QObject *parent, quint16 bindPort)
    : QObject(parent)
    , udpSocket(new QUdpSocket(this))
    , broadcastTimer(new QTimer(this))
    , heartbeatTimer(new QTimer(this))
    , checkTimer(new QTimer(this))
    , m_bindPort(bindPort)
{
    qRegisterMetaType<ShareProtocolDef>("ShareProtocolDef");

    if (!bindLanPort())
        qCWarning(lcLan) << "cannot bind UDP port" << bindPort << ":" << udpSocket->errorString();
    readInterfaces();
    connect(udpSocket, &QUdpSocket::readyRead, this, &Messager::processPendingDatagramsSlot);

    for (QTimer *timer : {broadcastTimer, heartbeatTimer, checkTimer})
        timer->setSingleShot(true);
    connect(broadcastTimer, &QTimer::timeout, this, &Messager::timerBroadcastSlot);
    connect(heartbeatTimer, &QTimer::timeout, this, &Messager::timerBroadcastHeartbeatSlot);
    connect(checkTimer, &QTimer::timeout, this, &Messager::timerCheckHeartbeatSlot);
    m_lastCheckAt = m_budgetClock();
}

Messager::~Messager()
{
    broadcastTimer->stop();
    repeatCount = 1;
    pendingKind = BroadcastGone;
    broadcastCore(BroadcastGone);
    QThread::msleep(repeatGapMs);
    heartbeatTimer->stop();
    checkTimer->stop();
}

bool Messager::bindLanPort()
{
    // Qt enables SO_BROADCAST on every UDP socket, so broadcasts need nothing
    // more. No SO_REUSEADDR: another user's socket on the port, on any of our
    // addresses, keeps us out rather than beside it, and ours keeps it out.
    if (!udpSocket->bind(QHostAddress::AnyIPv4, m_bindPort, QAbstractSocket::DontShareAddress))
        return false;
    // Room for bursts: what overflows is dropped, and then silence tells nothing.
    udpSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBufferBytes);
    m_dropsAtLastCheck = droppedDatagrams();
    return true;
}

bool Messager::holdsPort()
{
    if (udpSocket->state() == QAbstractSocket::BoundState)
        return true;
    if (bindLanPort())
        return true;
    qCDebug(lcLan) << "UDP port" << m_bindPort << "still taken:" << udpSocket->errorString();
    return false;
}

void Messager::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    // Nobody has heard from us while we were muted: arrive now, as at the start.
    if (!muted && heartbeatTimer->isActive()) {
        repeatCount = 1;
        pendingKind = BroadcastNewComer;
        broadcastTimer->start(m_intervals.arrivalDelayMs);
    }
}

bool Messager::maySend() const
{
    return !m_muted && udpSocket->state() == QAbstractSocket::BoundState;
}

quint16 Messager::boundPort() const
{
    return udpSocket->localPort();
}

void Messager::setBudgetClock(const SourceBudget::Clock &clock)
{
    m_newIdBudget.setClock(clock);
    m_answerBudget.setClock(clock);
    m_probeBackBudget.setClock(clock);
    m_budgetClock = clock ? clock : SourceBudget::Clock(SourceBudget::monotonicMs);
    m_allReplies.reset();
    m_copies.clear();
    m_lastCheckAt = m_budgetClock();
}

void Messager::setDropCounter(const DropCounter &counter)
{
    m_dropCounter = counter;
    m_dropsAtLastCheck = droppedDatagrams();
}

quint32 Messager::droppedDatagrams() const
{
    if (m_dropCounter)
        return m_dropCounter();
    // The system counts, per socket, the datagrams that found no room.
    quint32 meminfo[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof meminfo;
    const qintptr fd = udpSocket->socketDescriptor();
    if (fd < 0 || getsockopt(int(fd), SOL_SOCKET, SO_MEMINFO, meminfo, &length) != 0
        || length <= socklen_t(SK_MEMINFO_DROPS * sizeof(quint32)))
        return 0;
    return meminfo[SK_MEMINFO_DROPS];
}

bool Messager::takeReply(SourceBudget &perSource, const QHostAddress &src)
{
    // The source's own budget first: a source that has used its own must
    // not use up everyone's.
    return perSource.take(src) && m_allReplies.take(m_budgetClock());
}

bool Messager::onLink(const QHostAddress &source, const QList<QNetworkAddressEntry> &entries, bool loopback)
{
    bool isIPv4 = false;
    const QHostAddress src(source.toIPv4Address(&isIPv4));
    if (!isIPv4 || src.isMulticast() || src.isBroadcast() || src == QHostAddress(QHostAddress::AnyIPv4))
        return false;
    if (loopback)
        return true;
    if (src.isLoopback())
        return false;
    const quint32 address = src.toIPv4Address();
    for (const QNetworkAddressEntry &entry : entries) {
        const int prefix = entry.prefixLength();
        if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || prefix < 0 || prefix > 32
            || !src.isInSubnet(entry.ip(), prefix) || src == entry.ip())
            continue;
        // A /31 or /32 has no network or broadcast address.
        const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
        const quint32 network = entry.ip().toIPv4Address() & mask;
        if (prefix <= 30 && (address == network || address == (network | ~mask)))
            continue;
        return true;
    }
    return false;
}

void Messager::readInterfaces()
{
    m_links = localLinks();
    m_interfacesReadAt = m_checks;
}

bool Messager::fromOnLink(const QHostAddress &source, int interfaceIndex)
{
    if (interfaceIndex <= 0) {
        // The system did not say where it came in: on the link of any interface.
        return std::any_of(m_links.cbegin(), m_links.cend(), [&source](const LocalLink &link) {
            return link.loopback ? source.isLoopback() : onLink(source, link.entries, false);
        });
    }
    const auto cameIn = [interfaceIndex](const LocalLink &link) { return link.index == interfaceIndex; };
    auto found = std::find_if(m_links.cbegin(), m_links.cend(), cameIn);
    if (found == m_links.cend() && m_interfacesReadAt != m_checks) {
        readInterfaces();
        found = std::find_if(m_links.cbegin(), m_links.cend(), cameIn);
    }
    if (found == m_links.cend())
        return false;
    return onLink(source, found->entries, found->loopback);
}

void Messager::broadcastNewComer(int count)
{
    broadcastTimer->stop();
    repeatCount = count;
    pendingKind = BroadcastNewComer;
    // Only ever called at start, before any card shows a remote record.
    AppGlobalData::d()->clearRemoteDevices();
    m_lastCheckAt = m_budgetClock();
    broadcastTimer->start(m_intervals.arrivalDelayMs);
    heartbeatTimer->start(m_intervals.heartbeatMs);
    checkTimer->start(m_intervals.checkMs);
}

void Messager::broadcastGone(int count)
{
    broadcastTimer->stop();
    repeatCount = count;
    pendingKind = BroadcastGone;
    for (int i = 0; i < count; ++i) {
        broadcastCore(BroadcastGone);
        QThread::msleep(repeatGapMs);
    }
}

void Messager::broadcastUpdateDeviceInfo(int)
{
    broadcastTimer->stop();
    DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    const QList<DeviceInfo *> devices = remoteDevices().values();
    for (const DeviceInfo *device : devices)
        sendLocalDeviceInfo(local, device->ip, port_udp_ctrl);
}

void Messager::sendLocalDeviceInfo(DeviceInfo *info, QHostAddress to, int port)
{
    NPDeviceInfo pack = newNetPack<NPDeviceInfo>();
    deviceinfo2netpack(info, &pack);
    sendCore(encodeNetPack(pack), to, port);
}

void Messager::sendRefreshRequest()
{
    const QList<DeviceInfo *> devices = remoteDevices().values();
    for (DeviceInfo *device : devices) {
        device->stale = 1;
        sendDeviceDetect(DetectProbe, device->ip, port_udp_ctrl);
        ++device->probedListed;
    }
}

void Messager::sendDeviceDetect(int kind, QHostAddress to, int port)
{
    NPDeviceDetect pack = newNetPack<NPDeviceDetect>();
    pack.detectKind = static_cast<quint8>(kind);
    sendCore(encodeNetPack(pack), to, port);
}

void Messager::sendCutoffConnReason(CutoffConnReasonDef reason, QHostAddress to, int port)
{
    NPProxyCutoffConn pack = newNetPack<NPProxyCutoffConn>();
    pack.reason = reason;
    sendCore(encodeNetPack(pack), to, port);
}

void Messager::sendShareProtocol(ShareProtocolDef command, int value, QHostAddress to, int port)
{
    NPShareProcotol pack = newNetPack<NPShareProcotol>();
    pack.command = command;
    pack.value = value;
    sendCore(encodeNetPack(pack), to, port);
}

void Messager::sendCtrlViewer(int p1, int p2, const char *p3, QHostAddress to, int port)
{
    NPControlViewer pack = newNetPack<NPControlViewer>();
    pack.p1 = p1;
    pack.p2 = p2;
    if (p3) {
        // Looks one byte beyond what fits, to cut before a split character.
        const int length = int(strnlen(p3, NPControlViewer::TextSize));
        writeUtf8Field(pack.p3, NPControlViewer::TextSize, p3, length);
    }
    sendCore(encodeNetPack(pack), to, port);
}

void Messager::broadcastCore(unsigned char kind)
{
    NPBroadcast pack = newNetPack<NPBroadcast>();
    pack.broadcastKind = kind;
    const QByteArray datagram = encodeNetPack(pack);
    const QList<QHostAddress> destinations = broadcastAddresses();
    for (const QHostAddress &destination : destinations)
        sendCore(datagram, destination, port_udp_ctrl);
}

qint64 Messager::sendCore(const QByteArray &datagram, QHostAddress to, int port)
{
    Q_UNUSED(port); // every peer listens on the protocol's port
    if (!maySend())
        return -1;
    return writeDatagramFrom(*udpSocket, datagram, to, m_destinationPort, sourceAddressTowards(to, m_links));
}

QList<QHostAddress> Messager::broadcastAddresses() const
{
    if (m_broadcastOverride)
        return *m_broadcastOverride;
    return broadcastAddressesOf(ipv4Entries());
}

QList<QHostAddress> Messager::broadcastAddressesOf(const QList<QNetworkAddressEntry> &entries)
{
    // Two entries in one subnet (two links on one LAN, or two addresses on
    // one) share a broadcast address: one copy reaches everyone.
    QList<QHostAddress> out;
    for (const QNetworkAddressEntry &entry : entries) {
        if (!entry.broadcast().isNull() && !out.contains(entry.broadcast()))
            out.append(entry.broadcast());
    }
    return out;
}

QString Messager::getIPAddr() const
{
    QStringList texts;
    for (const QNetworkAddressEntry &entry : ipv4Entries())
        texts.append(entry.ip().toString());
    return texts.join(QLatin1Char('|'));
}

void Messager::timerBroadcastSlot()
{
    for (int i = 0; i < repeatCount; ++i) {
        broadcastCore(pendingKind);
        QThread::msleep(repeatGapMs);
    }
}

void Messager::timerBroadcastHeartbeatSlot()
{
    broadcastCore(BroadcastHeartbeat);
    heartbeatTimer->start(m_intervals.heartbeatMs);
}

void Messager::timerCheckHeartbeatSlot()
{
    // Silence is evidence only when nothing was dropped: while our socket
    // overflows, whoever floods it decides whose datagrams we hear. Such a
    // check probes, but counts no silence: it moves no id, settles no
    // contest and loses no device.
    ++m_checks;
    const quint32 drops = droppedDatagrams();
    const bool deaf = drops != m_dropsAtLastCheck;
    m_dropsAtLastCheck = drops;
    if (deaf)
        qCInfo(lcLan) << "datagrams dropped since the last check: silence not counted";
    const qint64 now = m_budgetClock();
    const qint64 span = qMax<qint64>(now - m_lastCheckAt, paceWindowMs);
    m_lastCheckAt = now;
    // Addresses come and go with the links.
    readInterfaces();

    // One walk settles every count and probe. The losses are reported after
    // it: a slot of heartbeatConnLostSignal may remove and delete any record.
    QList<QUuid> lost;
    QList<QUuid> changed;
    for (DeviceInfo *device : qAsConst(remoteDevices())) {
        const bool wasContested = device->contested();
        judgeSpeech(device, span);
        // Someone out-talks the device under its id: whatever the link loses
        // of the device's own words is then no sign that it has gone.
        const bool outTalked = device->othersOutTalkChecks > 0;
        const bool silenceCounts = !deaf && !outTalked;
        if (!device->rivalIp.isNull() && !deaf && ++device->rivalQuietChecks >= rivalSilentChecks && !outTalked) {
            // The rival fell silent: the id is the listed address's again.
            device->rivalIp = QHostAddress();
            device->rivalQuietChecks = 0;
        }
        device->lostReported = false;
        if (device->aliveCount >= 1) {
            device->aliveCount = 0;
        } else if (device->aliveCount >= lostBelow) {
            sendDeviceDetect(DetectProbe, device->ip, port_udp_ctrl);
            ++device->probedListed;
            if (silenceCounts)
                --device->aliveCount;
        } else if (silenceCounts) {
            lost.append(device->uid);
            device->lostReported = true;
        }
        if (device->contested() != wasContested)
            changed.append(device->uid); // its card goes or comes back
    }
    for (const QUuid &uid : qAsConst(changed)) {
        if (const DeviceInfo *device = listedDevice(uid))
            emit updatedDeviceInfoSignal(uid, device->ip);
    }
    for (const QUuid &uid : qAsConst(lost)) {
        // Repeats at every check until the coordinator removes the device.
        if (const DeviceInfo *device = listedDevice(uid))
            emit heartbeatConnLostSignal(device->ip);
    }
    checkTimer->start(m_intervals.checkMs);
}

void Messager::countSpeech(DeviceInfo *device, const QHostAddress &from, const NetPackHeader &header,
                           const QByteArray &datagram)
{
    DeviceInfo::Speech &speech = sameAddress(device->ip, from) ? device->heardListed : device->heardOthers;
    NPBroadcast broadcast;
    int *count = &speech.others;
    if (header.packMajor == NetPackDeviceInfo)
        count = &speech.records;
    else if (header.packMajor == NetPackBroadcast && decodeNetPack(datagram, &broadcast)
             && broadcast.broadcastKind == BroadcastHeartbeat)
        count = &speech.heartbeats;
    if (*count < INT_MAX)
        ++*count;
}

void Messager::judgeSpeech(DeviceInfo *device, qint64 span)
{
    qCDebug(lcLan).nospace() << "heard under the id of " << device->ip.toString() << " in " << span
                             << " ms: listed address " << device->heardListed.heartbeats << " heartbeats, "
                             << device->heardListed.records << " records, " << device->heardListed.others
                             << " others; other addresses " << device->heardOthers.heartbeats << ", "
                             << device->heardOthers.records << ", " << device->heardOthers.others;
    if (device->listedOutTalkChecks > 0)
        --device->listedOutTalkChecks;
    if (device->othersOutTalkChecks > 0)
        --device->othersOutTalkChecks;
    // The device we share with is never contested; what it says is its own
    // business. Others under its id still count: they must not make its
    // silence look like a loss.
    if (outTalks(device->heardListed, device->probedListed, span) && !sharesWith(device->ip)) {
        if (device->listedOutTalkChecks == 0)
            qCInfo(lcLan) << "out-talked a device under its own id:" << device->ip.toString();
        device->listedOutTalkChecks = outTalkHoldDownChecks;
    }
    if (outTalks(device->heardOthers, device->probedOthers, span)) {
        if (device->othersOutTalkChecks == 0)
            qCInfo(lcLan) << "out-talked the device at" << device->ip.toString() << "under its id:"
                          << device->rivalIp.toString();
        device->othersOutTalkChecks = outTalkHoldDownChecks;
    }
    device->heardListed = DeviceInfo::Speech();
    device->heardOthers = DeviceInfo::Speech();
    device->probedListed = 0;
    device->probedOthers = 0;
}

void Messager::processPendingDatagramsSlot()
{
    // Datagrams left unread wake the socket again on the next turn.
    for (int n = 0; n < maxDatagramsPerRead && udpSocket->hasPendingDatagrams(); ++n) {
        const QNetworkDatagram datagram = udpSocket->receiveDatagram();
        if (!datagram.isValid())
            break;
        if (m_muted)
            continue;
        const QByteArray data = datagram.data();
        NetPackHeader header;
        if (!decodeNetPack(data, &header))
            continue; // shorter than a header
        if (header.senderUid == appUID)
            continue; // our own broadcast, come back
        // Anything we take may draw an answer; off the link it would go to
        // whatever address the datagram names.
        if (!fromOnLink(datagram.senderAddress(), int(datagram.interfaceIndex()))) {
            qCDebug(lcLan) << "dropped a datagram from" << datagram.senderAddress() << ", not on its link";
            continue;
        }
        // A copy that came by another link, or to another of our addresses.
        if (m_copies.isCopy(datagram, m_budgetClock()))
            continue;
        handleUdpDatagrams(datagram.senderAddress(), header, data);
    }
}

void Messager::handleUdpDatagrams(const QHostAddress &from, const NetPackHeader &header, const QByteArray &datagram)
{
    // Whatever a slot does, the id goes with this datagram only.
    const QUuid outer = m_handledUid;
    m_handledUid = header.senderUid;
    const auto restore = qScopeGuard([this, outer] { m_handledUid = outer; });

    // Anyone on the LAN can write a listed device's id into a datagram from
    // its own address, and every heartbeat tells the id. When two addresses
    // that are both alive speak under one id, nothing tells which one is the
    // device, and whichever we heard first must not win: the id is contested
    // until one of them falls silent. Nor may the louder one win: whoever
    // floods the link loses the device's words for it. A device that really
    // moved leaves its old address silent until it counts as lost, and its
    // whole record then moves it, unless someone out-talks it. Never while
    // we share with it: the running share knows its address.
    if (DeviceInfo *device = listedDevice(header.senderUid)) {
        countSpeech(device, from, header, datagram);
        if (sameAddress(device->ip, from)) {
            // During a contest whatever the listed address sends shows it is
            // still there, as anything from the rival does.
            if (device->contested() && device->aliveCount < 1)
                device->aliveCount = 1;
        } else if (sharesWith(device->ip)) {
            qCDebug(lcLan) << "ignored a datagram under the id of" << device->ip << "from" << from;
            return;
        } else if (!lostItsAddress(device) || device->othersOutTalkChecks > 0) {
            contest(device, from);
            return;
        } else {
            // Lost where it is listed: the other address may take the id.
            if (!device->rivalIp.isNull()) {
                device->rivalIp = from;
                device->rivalQuietChecks = 0;
            }
            if (header.packMajor != NetPackDeviceInfo) {
                // The answer brings its record.
                if (takeReply(m_probeBackBudget, from)) {
                    sendDeviceDetect(DetectProbe, from, port_udp_ctrl);
                    ++device->probedOthers;
                }
                return;
            }
            if (!roomForNewDeviceAt(from))
                return;
        }
    }
    switch (header.packMajor) {
    case NetPackBroadcast:
        return dispatch(this, &Messager::onBroadcastPackage, from, datagram);
    case NetPackDeviceInfo:
        return dispatch(this, &Messager::onDeviceInfoPackage, from, datagram);
    case NetPackShareProtocol:
        return dispatch(this, &Messager::onShareProtocolPackage, from, datagram);
    case NetPackProxyCutoffConn:
        return dispatch(this, &Messager::onProxyCutoffConnPackage, from, datagram);
    case NetPackDeviceDetect:
        return dispatch(this, &Messager::onDeviceDetectPackage, from, datagram);
    case NetPackControlViewer:
        return dispatch(this, &Messager::onCtrlViewerPackage, from, datagram);
    default:
        return;
    }
}

void Messager::contest(DeviceInfo *device, const QHostAddress &rival)
{
    const bool wasContested = device->contested();
    const bool fresh = device->rivalIp.isNull();
    device->rivalIp = rival;
    device->rivalQuietChecks = 0;
    if (fresh)
        qCInfo(lcLan) << "contested id: heard from" << device->ip.toString() << "and" << rival.toString();
    // Its card goes until the contest ends.
    if (!wasContested)
        emit updatedDeviceInfoSignal(device->uid, device->ip);
}

DeviceInfo *Messager::addRemoteDevice(const QUuid &uid, const QHostAddress &src)
{
    auto *device = new DeviceInfo(nullptr);
    device->uid = uid;
    device->ip = src;
    device->infoState = 0;
    remoteDevices().insert(uid, device);
    return device;
}

bool Messager::roomForNewDevice() const
{
    return remoteDevices().size() < maxRemoteDevices;
}

bool Messager::roomForNewDeviceAt(const QHostAddress &src) const
{
    if (!roomForNewDevice())
        return false;
    // One host keeping a few ids alive must not fill the map.
    int held = 0;
    for (const DeviceInfo *device : qAsConst(remoteDevices())) {
        if (sameAddress(device->ip, src) && ++held >= maxIdsPerAddress)
            return false;
    }
    return true;
}

bool Messager::admitsNewDevice(const QHostAddress &src)
{
    // Each new id costs a card, our record sent back and three probes.
    if (!roomForNewDeviceAt(src) || !m_newIdBudget.take(src)) {
        qCDebug(lcLan) << "ignored a new device id from" << src;
        return false;
    }
    return true;
}

void Messager::onBroadcastPackage(const QHostAddress &src, const NPBroadcast &pack)
{
    const QUuid uid = pack.header.senderUid;
    DeviceInfo *device = listedDevice(uid);
    switch (pack.broadcastKind) {
    case BroadcastNewComer:
        if (!device && admitsNewDevice(src)) {
            addRemoteDevice(uid, src);
            emit broadcastNewComerSignal(src);
        }
        break;
    case BroadcastUpdate:
        // Each one draws our record from the coordinator.
        if (!device) {
            if (!admitsNewDevice(src))
                break;
            addRemoteDevice(uid, src);
        } else {
            if (!takeReply(m_answerBudget, src))
                break;
            device->infoState = 2;
        }
        emit broadcastUpdateSignal(src);
        break;
    case BroadcastGone:
        if (device) {
            emit broadcastGoneSignal(uid, src);
            // The slot may already have removed it; take whatever is still there.
            delete remoteDevices().take(uid);
        }
        break;
    case BroadcastHeartbeat:
        if (!device) {
            // Its answer brings the record.
            if (roomForNewDeviceAt(src) && takeReply(m_probeBackBudget, src))
                sendDeviceDetect(DetectProbe, src, port_udp_ctrl);
        } else if (device->aliveCount < INT_MAX) {
            ++device->aliveCount;
        }
        break;
    default:
        break;
    }
}

void Messager::onDeviceInfoPackage(const QHostAddress &src, const NPDeviceInfo &pack)
{
    const QUuid uid = pack.header.senderUid;
    DeviceInfo *device = listedDevice(uid);
    if (!device) {
        if (!admitsNewDevice(src))
            return;
        device = new DeviceInfo(nullptr);
        device->uid = uid;
        device->ip = src;
        netpack2deviceinfo(&pack, device);
        device->infoState = 1;
        remoteDevices().insert(uid, device);
        printDeviceInfo(device);
        emit newDeviceInfoSignal(uid, src);
    } else {
        if (!sameAddress(device->ip, src)) {
            qCInfo(lcLan) << "id moved from" << device->ip.toString() << "to" << src.toString();
            device->aliveCount = 1; // alive, at its new address
            device->rivalIp = QHostAddress();
            device->rivalQuietChecks = 0;
            // What it said from there so far is the listed address's now.
            device->heardListed = device->heardOthers;
            device->heardOthers = DeviceInfo::Speech();
            device->probedListed = device->probedOthers;
            device->probedOthers = 0;
            device->listedOutTalkChecks = 0;
        }
        device->ip = src;
        netpack2deviceinfo(&pack, device);
        device->infoState = 1;
        device->stale = 0;
        printDeviceInfo(device);
        emit updatedDeviceInfoSignal(uid, src);
    }
}

void Messager::onShareProtocolPackage(const QHostAddress &src, const NPShareProcotol &pack)
{
    const DeviceInfo *device = listedDevice(pack.header.senderUid);
    if (!device)
        return;
    emit shareProtocolSignal(device->uid, src, ShareProtocolDef(pack.command), pack.value);
}

void Messager::onProxyCutoffConnPackage(const QHostAddress &src, const NPProxyCutoffConn &pack)
{
    // Only the device at the other end of our share may tell us it was taken
    // over; a notice from anyone else would make a receiver reopen a viewer
    // for no sender. Told by id and address together: another host may send
    // from the peer's address under an id of its own.
    const QUuid uid = pack.header.senderUid;
    DeviceInfo *local = AppGlobalData::d()->getLocalDevice();
    const auto isFrom = [&](const SharingPointInfo &point) { return point.isSentBy(uid, src); };
    const bool fromPeer = isFrom(*local->peer);
    const bool fromSharingPoint = std::any_of(local->sharingPoints.cbegin(), local->sharingPoints.cend(), isFrom);
    if (!listedDevice(uid) || !(fromPeer || fromSharingPoint)) {
        qCDebug(lcLan) << "ignored a cut-off notice from" << src << ", not a device we share with";
        return;
    }
    qCInfo(lcLan) << "cut off by" << src.toString() << "for reason" << pack.reason;
    local->pendingReopen = pack.reason;
}

void Messager::onDeviceDetectPackage(const QHostAddress &src, const NPDeviceDetect &pack)
{
    switch (pack.detectKind) {
    case DetectProbe:
        // 38 bytes in draw 309 out: a source gets a few answers per interval.
        if (!takeReply(m_answerBudget, src))
            break;
        sendDeviceDetect(DetectAnswer, src, port_udp_ctrl);
        sendLocalDeviceInfo(AppGlobalData::d()->getLocalDevice(), src, port_udp_ctrl);
        break;
    case DetectAnswer:
        if (DeviceInfo *device = listedDevice(pack.header.senderUid)) {
            device->aliveCount = 1;
            device->stale = 0;
        } else if (roomForNewDeviceAt(src) && takeReply(m_probeBackBudget, src)) {
            sendDeviceDetect(DetectProbe, src, port_udp_ctrl);
        }
        break;
    default:
        break;
    }
}

void Messager::onCtrlViewerPackage(const QHostAddress &src, const NPControlViewer &pack)
{
    emit ctrlViewerSignal(pack.header.senderUid, src, pack.p1, pack.p2,
                          readUtf8Field(pack.p3, NPControlViewer::TextSize));
}
