#pragma once

#include "core/datagramcopies.h"
#include "core/netpack.h"
#include "core/ports.h"
#include "core/sourceaddress.h"
#include "core/sourcebudget.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>

class DeviceInfo;
class QTimer;
class QUdpSocket;

// This device's endpoint of the LAN protocol: announces arrival, heartbeat and
// departure by broadcast, probes silent peers, answers probes with the local
// record and keeps the shared remote-device map up to date. Everything that
// needs a decision goes to the coordinator as a signal, connected directly.
//
// Every datagram on the port comes from a network we do not control: each is
// checked against the size of the record its type names before it is read.
class Messager : public QObject
{
    Q_OBJECT
public:
    // bindPort is a seam for tests (0 picks a free port); the program uses the default.
    explicit Messager(QObject *parent = nullptr, quint16 bindPort = port_udp_ctrl);
    // Sends one departure broadcast.
    ~Messager() override;

    // Binds the port again where it could not (another program held it) and
    // tells whether this endpoint holds it. The port is bound without address
    // reuse: nobody shares it with us, and nobody can bind it while we hold it.
    bool holdsPort();
    // While muted nothing goes out under our id and whatever comes in is
    // dropped: with a port of ours in another program's hands, that program
    // would hear our peers and answer them in our name. Unmuted after the
    // protocol started, the endpoint announces its arrival.
    void setMuted(bool muted);
    bool isMuted() const { return m_muted; }

    // Empties the remote-device map and starts the arrival broadcast, the
    // heartbeat and the liveness check: this is what starts the protocol.
    void broadcastNewComer(int count);
    void broadcastGone(int count);
    // Sends the local record to every known device (unicast, despite the name);
    // also drops an arrival broadcast that has not gone out yet.
    void broadcastUpdateDeviceInfo(int unused);
    void sendLocalDeviceInfo(DeviceInfo *info, QHostAddress to, int port);
    // Marks every known device stale and probes it.
    void sendRefreshRequest();
    void sendDeviceDetect(int kind, QHostAddress to, int port);
    void sendCutoffConnReason(CutoffConnReasonDef reason, QHostAddress to, int port);
    void sendShareProtocol(ShareProtocolDef command, int value, QHostAddress to, int port);
    // p3 may be null; at most 49 bytes of it travel.
    void sendCtrlViewer(int p1, int p2, const char *p3, QHostAddress to, int port);
    // One NPBroadcast of the given kind to every broadcast address.
    void broadcastCore(unsigned char kind);
    // Sends to the protocol's port whatever port the caller names.
    qint64 sendCore(const QByteArray &datagram, QHostAddress to, int port);
    // Every non-loopback IPv4 address of this machine, joined by "|".
    QString getIPAddr() const;

    // While a signal for a received datagram is being emitted: the id in its
    // header; null otherwise. The arrival signal names only an address, and
    // any host can send from another's address.
    QUuid handledUid() const { return m_handledUid; }

    // The IPv4 broadcast address of every interface address entry, loopback
    // excluded, or the list a test put in their place.
    QList<QHostAddress> broadcastAddresses() const;
    // Each broadcast address of these IPv4 entries, once, in their order.
    static QList<QHostAddress> broadcastAddressesOf(const QList<QNetworkAddressEntry> &entries);

    // Seams for tests.
    quint16 boundPort() const;
    void setDestinationPort(quint16 port) { m_destinationPort = port; }
    void setBroadcastAddresses(const QList<QHostAddress> &addresses) { m_broadcastOverride = addresses; }
    // The clock of the reply budgets and of the copies of datagrams; every
    // source starts afresh.
    void setBudgetClock(const SourceBudget::Clock &clock);
    // Datagrams the system has dropped on our socket for want of room, as
    // an ever-growing count (it may wrap); only its changes matter.
    using DropCounter = std::function<quint32()>;
    // A seam for tests; null restores the socket's own count.
    void setDropCounter(const DropCounter &counter);
    quint32 droppedDatagrams() const;
    // The pace of the arrival broadcast, the heartbeat and the liveness
    // check; taken at the next start of each timer. Tests that call the
    // timers' slots by hand make them too long to come.
    struct Intervals
    {
        int arrivalDelayMs = 1;
        int heartbeatMs = 600;
        int checkMs = 3000;
    };
    void setIntervals(const Intervals &intervals) { m_intervals = intervals; }

    // The most remote devices listed at once: past it new ids are ignored
    // until listed ones are lost or leave.
    static constexpr int maxRemoteDevices = 256;
    // New ids one source address may have listed per liveness window, and
    // replies of each kind (answers to its probes and update broadcasts,
    // probes back for ids we do not know) it may draw per check interval.
    static constexpr int newIdsPerSource = 8;
    static constexpr int livenessWindowMs = 15000;
    static constexpr int repliesPerSource = 10;
    static constexpr int replyWindowMs = 3000;
    // Replies to all sources together per check interval: the per-source
    // table forgets a source it evicts, and a spray from rotating forged
    // addresses must not be answered without end. 256 devices probing us
    // at every check need half of it.
    static constexpr int repliesInAll = 512;
    // Listed ids one source address may hold at once. A device speaks for one;
    // a reinstalled one briefly holds its old id beside the new.
    static constexpr int maxIdsPerAddress = 4;
    // A contest ends when the rival address has not been heard at this many
    // liveness checks in a row (no heartbeat for two checks, a probe
    // unanswered for a third).
    static constexpr int rivalSilentChecks = 3;

    // The most a device says under its id to us in one liveness check of
    // paceWindowMs: a heartbeat every 600 ms (5, with room for timers that
    // drift; copies that came by two links count once), its record when
    // asked or changed (an arrival, a share's steps, a setting), and other
    // words (arrival repeats, share messages, its own probes, viewer
    // controls); each probe of ours adds one record and one answer. A check
    // that came late allows in proportion.
    static constexpr int paceWindowMs = 3000;
    static constexpr int heartbeatsPerCheck = 8;
    static constexpr int recordsPerCheck = 8;
    static constexpr int otherWordsPerCheck = 12;
    // Checks during which an address that said more counts as out-talking
    // the device: while the listed address does, the id is contested; while
    // another one does, the id is contested, the listed address's silence
    // counts for nothing and no other address may take the id.
    static constexpr int outTalkHoldDownChecks = 10;

    // Whether a datagram from source that came in on an interface with these
    // address entries may be taken and answered: the source lies in a subnet
    // of that interface and is none of its broadcast, network or own
    // addresses, nor a multicast one. Whatever comes in on a loopback
    // interface was sent by this machine and is taken.
    static bool onLink(const QHostAddress &source, const QList<QNetworkAddressEntry> &entries, bool loopback);

signals:
    void broadcastNewComerSignal(QHostAddress dst);
    void broadcastUpdateSignal(QHostAddress dst);
    void broadcastGoneSignal(QUuid, QHostAddress dst);
    void newDeviceInfoSignal(QUuid, QHostAddress dst);
    void updatedDeviceInfoSignal(QUuid, QHostAddress dst);
    void shareProtocolSignal(QUuid, QHostAddress dst, ShareProtocolDef, int);
    void heartbeatConnLostSignal(QHostAddress dst);
    void ctrlViewerSignal(QUuid uid, QHostAddress dst, int p1, int p2, QString p3);

public slots:
    void timerBroadcastSlot();
    void timerBroadcastHeartbeatSlot();
    void timerCheckHeartbeatSlot();
    void processPendingDatagramsSlot();

private:
    void handleUdpDatagrams(const QHostAddress &from, const NetPackHeader &header, const QByteArray &datagram);
    void onBroadcastPackage(const QHostAddress &src, const NPBroadcast &pack);
    void onDeviceInfoPackage(const QHostAddress &src, const NPDeviceInfo &pack);
    void onShareProtocolPackage(const QHostAddress &src, const NPShareProcotol &pack);
    void onProxyCutoffConnPackage(const QHostAddress &src, const NPProxyCutoffConn &pack);
    void onDeviceDetectPackage(const QHostAddress &src, const NPDeviceDetect &pack);
    void onCtrlViewerPackage(const QHostAddress &src, const NPControlViewer &pack);

    bool bindLanPort();
    // Neither muted nor unbound: a first send would bind the socket to a port
    // of the system's choosing, from which we would speak without listening.
    bool maySend() const;

    // A new record for a device first heard from src, inserted in the map.
    DeviceInfo *addRemoteDevice(const QUuid &uid, const QHostAddress &src);
    bool roomForNewDevice() const;
    // The map has room, and src holds fewer than maxIdsPerAddress ids.
    bool roomForNewDeviceAt(const QHostAddress &src) const;
    // Takes one of src's new ids when the map has room for it.
    bool admitsNewDevice(const QHostAddress &src);
    // Another address than the listed one speaks under the device's id.
    void contest(DeviceInfo *device, const QHostAddress &rival);
    // Counts a datagram under a listed id towards what its address said this check.
    static void countSpeech(DeviceInfo *device, const QHostAddress &from, const NetPackHeader &header,
                            const QByteArray &datagram);
    // Judges what was said under the device's id since the last check
    // against a device's pace over span ms, and starts the next count.
    void judgeSpeech(DeviceInfo *device, qint64 span);
    // Takes one reply to src from its own budget and from the one of all replies.
    bool takeReply(SourceBudget &perSource, const QHostAddress &src);
    // Whether the datagram's source is on the link it came in by.
    bool fromOnLink(const QHostAddress &source, int interfaceIndex);
    void readInterfaces();

    QUdpSocket *udpSocket;
    int repeatCount = 1;
    quint8 pendingKind = BroadcastNewComer;
    QTimer *broadcastTimer;
    QTimer *heartbeatTimer;
    QTimer *checkTimer;

    Intervals m_intervals;
    quint16 m_bindPort;
    bool m_muted = false;
    quint16 m_destinationPort = port_udp_ctrl;
    std::optional<QList<QHostAddress>> m_broadcastOverride;
    QUuid m_handledUid;
    SourceBudget m_newIdBudget { newIdsPerSource, livenessWindowMs };
    SourceBudget m_answerBudget { repliesPerSource, replyWindowMs };
    // Separate, so that a host sending unknown ids still has its own probes answered.
    SourceBudget m_probeBackBudget { repliesPerSource, replyWindowMs };
    SourceBudget::Clock m_budgetClock = SourceBudget::monotonicMs;
    WindowBudget m_allReplies { repliesInAll, replyWindowMs };

    // When the last liveness check ran, on the budgets' clock.
    qint64 m_lastCheckAt = 0;

    DatagramCopies m_copies;

    DropCounter m_dropCounter;
    quint32 m_dropsAtLastCheck = 0;

    // This host's interfaces, for where datagrams came in and where ours
    // leave from; read again at each liveness check, and for an index not
    // seen yet at most once between two checks.
    QList<LocalLink> m_links;
    quint64 m_checks = 0;
    quint64 m_interfacesReadAt = 0;
};
