// Two devices on two hosts: each runs in a network namespace of its own,
// joined by a veth pair with private addresses that exist only here. The
// test itself runs in the isolated namespace of the test runner; it never
// touches the machine's own interfaces.

#include <climits>
#include <QProcess>
#include <QScopeGuard>
#include <QUuid>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>
#include <memory>
#include <unistd.h>

namespace {

const QString addressA = QStringLiteral("10.77.0.1");
const QString addressB = QStringLiteral("10.77.0.2");
// How long a case waits for an event it asked for before it fails.
constexpr int kWaitMs = 20000;

QString ipTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("ip"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                           QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

bool ip(const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(ipTool(), args);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "ip" << args << "failed";
        return false;
    }
    return true;
}

// Whether the veth end in the namespace is up and carries traffic: the
// system brings a link into use a moment after "link set up".
bool linkUp(const QString &netns)
{
    QProcess process;
    process.start(ipTool(), {QStringLiteral("-n"), netns, QStringLiteral("-o"), QStringLiteral("link"),
                             QStringLiteral("show"), netns});
    return process.waitForFinished(10000) && process.readAllStandardOutput().contains(" state UP ");
}

// A lanpeer process in one namespace, its timers driven by hand, and its
// stdout lines.
class Peer
{
public:
    Peer(const QString &netns, const QStringList &args)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine()) {
                lines.append(QString::fromUtf8(process.readLine()).trimmed());
            }
        });
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setReadChannel(QProcess::StandardOutput);
        process.start(ipTool(), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns,
                                            QStringLiteral(LANPEER)} + args);
    }

    ~Peer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        const QByteArray errors = process.readAllStandardError();
        if (!errors.isEmpty())
            qInfo("%s", errors.constData());
    }

    // Index of the first line from `from` on that matches, waiting up to timeoutMs; -1 if none.
    int waitFor(const QString &pattern, int timeoutMs, int from = 0)
    {
        const QRegularExpression re(QStringLiteral("^") + pattern + QStringLiteral("$"));
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            for (int i = from; i < lines.size(); ++i) {
                if (re.match(lines.at(i)).hasMatch())
                    return i;
            }
            if (deadline.hasExpired())
                return -1;
            QTest::qWait(10);
        }
    }

    QStringList matching(const QString &pattern, int from = 0, int to = INT_MAX) const
    {
        const QRegularExpression re(QStringLiteral("^") + pattern + QStringLiteral("$"));
        QStringList out;
        for (int i = from; i < qMin(to, lines.size()); ++i) {
            if (re.match(lines.at(i)).hasMatch())
                out.append(lines.at(i));
        }
        return out;
    }

    // Index of the n-th line (1 for the first) from `from` on that matches, waiting up to timeoutMs; -1 if none.
    int waitForNth(const QString &pattern, int n, int timeoutMs, int from = 0)
    {
        int at = from - 1;
        for (int i = 0; i < n && (at = waitFor(pattern, timeoutMs, at + 1)) >= 0; ++i) {
        }
        return at;
    }

    // The last liveness count reported for the device uid; INT_MIN before any.
    int lastAlive(const QString &uid) const
    {
        const QStringList counts = matching(QStringLiteral("alive %1 -?[0-9]+").arg(uid));
        return counts.isEmpty() ? INT_MIN : counts.last().section(QLatin1Char(' '), 2).toInt();
    }

    void command(const char *line) { process.write(QByteArray(line) + '\n'); }
    void kill()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    QProcess process;
    QStringList lines;
};

} // namespace

class TestMessagerTwoHosts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void discoveryWithinOneHeartbeat();
    void heartbeatsKeepPeersAlive();
    void silentPeerProbedThenLost();
    void answersOnlyOnTheLink();
    void rejoinAndDeparture();
    void hostOnTheLanTwice();

private:
    std::unique_ptr<Peer> startDevice(const QString &netns, const char *name, const QUuid &uid);

    QString nsA, nsB;
    bool nsAMade = false, nsBMade = false;
    const QUuid uidA = QUuid::createUuid();
    const QUuid uidB = QUuid::createUuid();
    std::unique_ptr<Peer> a, b, listener;
};

void TestMessagerTwoHosts::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("needs root to build network namespaces");
    QVERIFY2(!ipTool().isEmpty(), "no ip tool");

    // Interface names are at most 15 characters.
    const QString tag = QStringLiteral("qvl%1").arg(QCoreApplication::applicationPid() % 100000000);
    nsA = tag + QLatin1Char('a');
    nsB = tag + QLatin1Char('b');
    nsAMade = ip({"netns", "add", nsA});
    nsBMade = ip({"netns", "add", nsB});
    QVERIFY(nsAMade && nsBMade);
    QVERIFY(ip({"link", "add", nsA, "type", "veth", "peer", "name", nsB}));
    QVERIFY(ip({"link", "set", nsA, "netns", nsA}));
    QVERIFY(ip({"link", "set", nsB, "netns", nsB}));
    QVERIFY(ip({"-n", nsA, "addr", "add", addressA + "/24", "brd", "+", "dev", nsA}));
    QVERIFY(ip({"-n", nsB, "addr", "add", addressB + "/24", "brd", "+", "dev", nsB}));
    for (const QString &ns : {nsA, nsB}) {
        QVERIFY(ip({"-n", ns, "link", "set", "lo", "up"}));
        QVERIFY(ip({"-n", ns, "link", "set", ns, "up"}));
    }
    QTRY_VERIFY_WITH_TIMEOUT(linkUp(nsA) && linkUp(nsB), kWaitMs);
}

void TestMessagerTwoHosts::cleanupTestCase()
{
    a.reset();
    b.reset();
    listener.reset();
    // Deleting a namespace also deletes the veth end inside it, and so the pair.
    if (nsAMade)
        ip({"netns", "del", nsA});
    if (nsBMade)
        ip({"netns", "del", nsB});
}

std::unique_ptr<Peer> TestMessagerTwoHosts::startDevice(const QString &netns, const char *name, const QUuid &uid)
{
    auto peer = std::make_unique<Peer>(netns, QStringList{QString::fromLatin1(name), uid.toString(),
                                                          QStringLiteral("by-hand")});
    if (peer->waitFor(QStringLiteral("ready .*"), kWaitMs) < 0)
        qWarning() << name << "did not start:" << peer->lines;
    return peer;
}

// Every peer's timers are driven by hand: no heartbeat or liveness check
// happens but the ones a case asks for, so each case counts them instead of
// timing them.
void TestMessagerTwoHosts::discoveryWithinOneHeartbeat()
{
    a = startDevice(nsA, "A", uidA);
    QVERIFY(a->waitFor(QStringLiteral("ready .*"), 0) >= 0);

    // No heartbeat goes out: B's arrival alone brings the two together.
    b = startDevice(nsB, "B", uidB);
    const QString bHeardAt = QStringLiteral("(new|updated) %1 %2 B").arg(uidB.toString(QUuid::WithoutBraces), addressB);
    const QString aHeardAt = QStringLiteral("(new|updated) %1 %2 A").arg(uidA.toString(QUuid::WithoutBraces), addressA);
    QVERIFY2(a->waitFor(bHeardAt, kWaitMs) >= 0, qPrintable(a->lines.join('\n')));
    QVERIFY2(b->waitFor(aHeardAt, kWaitMs) >= 0, qPrintable(b->lines.join('\n')));
    QVERIFY(a->waitFor(QStringLiteral("arrival %1").arg(addressB), 0) >= 0); // B's arrival was broadcast
}

void TestMessagerTwoHosts::heartbeatsKeepPeersAlive()
{
    QVERIFY(a && b);
    const QString uidBText = uidB.toString(QUuid::WithoutBraces), uidAText = uidA.toString(QUuid::WithoutBraces);
    QVERIFY(a->waitFor(QStringLiteral("alive %1 .*").arg(uidBText), kWaitMs) >= 0);
    QVERIFY(b->waitFor(QStringLiteral("alive %1 .*").arg(uidAText), kWaitMs) >= 0);
    const int fromA = a->lines.size(), fromB = b->lines.size();
    // Two liveness checks on each side, three heartbeats before each.
    for (int check = 0; check < 2; ++check) {
        for (int beat = 0; beat < 3; ++beat) {
            const int countA = a->lastAlive(uidBText), countB = b->lastAlive(uidAText);
            const int lineA = a->lines.size(), lineB = b->lines.size();
            a->command("heartbeat");
            b->command("heartbeat");
            QVERIFY2(a->waitFor(QStringLiteral("alive %1 %2").arg(uidBText).arg(countA + 1), kWaitMs, lineA) >= 0,
                     qPrintable(a->lines.join('\n')));
            QVERIFY2(b->waitFor(QStringLiteral("alive %1 %2").arg(uidAText).arg(countB + 1), kWaitMs, lineB) >= 0,
                     qPrintable(b->lines.join('\n')));
        }
        const int lineA = a->lines.size(), lineB = b->lines.size();
        a->command("check");
        b->command("check");
        QVERIFY(a->waitFor(QStringLiteral("checked"), kWaitMs, lineA) >= 0);
        QVERIFY(b->waitFor(QStringLiteral("checked"), kWaitMs, lineB) >= 0);
        QVERIFY2(a->waitFor(QStringLiteral("alive %1 0").arg(uidBText), kWaitMs, lineA) >= 0, qPrintable(a->lines.join('\n')));
        QVERIFY2(b->waitFor(QStringLiteral("alive %1 0").arg(uidAText), kWaitMs, lineB) >= 0, qPrintable(b->lines.join('\n')));
    }
    for (auto [peer, from, other] : {std::make_tuple(a.get(), fromA, uidBText), std::make_tuple(b.get(), fromB, uidAText)}) {
        QVERIFY2(peer->matching(QStringLiteral("alive %1 -.*").arg(other), from).isEmpty(),
                 qPrintable(peer->lines.join('\n')));
        QVERIFY(peer->matching(QStringLiteral("lost .*"), from).isEmpty());
        // Heartbeats raise the counter, a check resets it.
        QList<int> counts;
        for (const QString &line : peer->matching(QStringLiteral("alive %1 .*").arg(other), from))
            counts.append(line.section(QLatin1Char(' '), 2).toInt());
        int resets = 0;
        for (int i = 1; i < counts.size(); ++i)
            resets += counts.at(i) < counts.at(i - 1) ? 1 : 0;
        QVERIFY2(resets >= 2 && *std::max_element(counts.cbegin(), counts.cend()) >= 3,
                 qPrintable(peer->lines.join('\n')));
    }
}

void TestMessagerTwoHosts::silentPeerProbedThenLost()
{
    QVERIFY(a && b);
    const QString uidBText = uidB.toString(QUuid::WithoutBraces);
    QCOMPARE(a->lastAlive(uidBText), 0); // the last check came after B's last heartbeat
    // B dies without a word; something else holds its port and watches what A sends it.
    b->kill();
    const int from = a->lines.size();
    listener = std::make_unique<Peer>(nsB, QStringList{QStringLiteral("--listen")});
    QVERIFY(listener->waitFor(QStringLiteral("listening"), kWaitMs) >= 0);

    // Each check with no heartbeat since probes once; the fourth reports B lost.
    const QString probe = QStringLiteral("datagram %1 38 5 0 %2").arg(addressA, uidA.toString(QUuid::WithoutBraces));
    for (int k = 1; k <= 3; ++k) {
        a->command("check");
        QVERIFY2(a->waitFor(QStringLiteral("alive %1 -%2").arg(uidBText).arg(k), kWaitMs, from) >= 0,
                 qPrintable(a->lines.join('\n')));
        QVERIFY2(listener->waitForNth(probe, k, kWaitMs) >= 0, qPrintable(listener->lines.join('\n')));
    }
    QVERIFY(a->matching(QStringLiteral("lost .*"), from).isEmpty());
    a->command("check");
    const int lostAt = a->waitFor(QStringLiteral("lost %1").arg(addressB), kWaitMs, from);
    QVERIFY2(lostAt >= 0, qPrintable(a->lines.join('\n')));

    QCOMPARE(a->matching(QStringLiteral("alive %1 -.*").arg(uidBText), from, lostAt),
             QStringList({"alive " + uidBText + " -1", "alive " + uidBText + " -2", "alive " + uidBText + " -3"}));
    QCOMPARE(listener->matching(probe).size(), 3);
    a->command("heartbeat");
    QVERIFY(listener->waitFor(QStringLiteral("datagram %1 38 0 4 .*").arg(addressA), kWaitMs) >= 0); // A's heartbeats

    a->command("list");
    QVERIFY(a->waitFor(QStringLiteral("devices 0"), kWaitMs, lostAt) >= 0);
}

// A probe from an address off the link, though routed to it, is not
// answered: anyone could write any address as a probe's source. Another
// from B's own address on the link is.
void TestMessagerTwoHosts::answersOnlyOnTheLink()
{
    QVERIFY(a && listener);
    const QString offLink = QStringLiteral("192.0.2.2");
    QVERIFY(ip({"-n", nsB, "addr", "add", offLink + "/32", "dev", nsB}));
    QVERIFY(ip({"-n", nsA, "route", "add", "192.0.2.0/24", "dev", nsA}));
    const auto cleanup = qScopeGuard([&] {
        ip({"-n", nsA, "route", "del", "192.0.2.0/24", "dev", nsA});
        ip({"-n", nsB, "addr", "del", offLink + "/32", "dev", nsB});
    });
    const auto probeFrom = [&](const QString &source) {
        // A probe under a fresh id: length 38, major 5, the id at 13, kind 0.
        QByteArray probe(38, '\0');
        probe[0] = 38;
        probe[1] = 5;
        probe.replace(13, 16, QUuid::createUuid().toRfc4122());
        QProcess socat;
        socat.start(ipTool(), {"netns", "exec", nsB, "socat", "-u", "-",
                               QStringLiteral("UDP4-SENDTO:%1:14130,bind=%2").arg(addressA, source)});
        return socat.waitForStarted(kWaitMs) && socat.write(probe) == probe.size()
            && (socat.closeWriteChannel(), socat.waitForFinished(kWaitMs)) && socat.exitCode() == 0;
    };
    const QString answer = QStringLiteral("datagram %1 38 5 1 .*").arg(addressA);
    const QString record = QStringLiteral("datagram %1 271 1 .*").arg(addressA);
    const int from = listener->lines.size();
    QVERIFY(probeFrom(offLink));
    QVERIFY(probeFrom(addressB));
    // Both are handled in turn: once the second is answered, the first was too, or not at all.
    QVERIFY2(listener->waitFor(record, kWaitMs, from) >= 0, qPrintable(listener->lines.join('\n')));
    QCOMPARE(listener->matching(answer, from).size(), 1);
}

void TestMessagerTwoHosts::rejoinAndDeparture()
{
    QVERIFY(a && listener);
    listener.reset();
    // B starts while its link is down, so A never hears its arrival; B's
    // first heartbeat after the link comes up brings them together.
    QVERIFY(ip({"-n", nsB, "link", "set", nsB, "down"}));
    const int from = a->lines.size();
    b = startDevice(nsB, "B", uidB); // its arrival has gone out, into the link that is down
    QVERIFY(b->waitFor(QStringLiteral("ready .*"), 0) >= 0);
    QVERIFY(ip({"-n", nsB, "link", "set", nsB, "up"}));
    QTRY_VERIFY_WITH_TIMEOUT(linkUp(nsA) && linkUp(nsB), kWaitMs);
    b->command("heartbeat");
    const QString uidBText = uidB.toString(QUuid::WithoutBraces);
    QVERIFY(a->waitFor(QStringLiteral("(new|updated) %1 %2 B").arg(uidBText, addressB), kWaitMs, from) >= 0);
    QVERIFY(b->waitFor(QStringLiteral("(new|updated) %1 %2 A").arg(uidA.toString(QUuid::WithoutBraces), addressA),
                       kWaitMs) >= 0);
    QVERIFY(a->matching(QStringLiteral("arrival .*"), from).isEmpty());
    QCOMPARE(b->matching(QStringLiteral("heartbeat sent")).size(), 1);

    const int beforeQuit = a->lines.size();
    b->command("quit");
    QVERIFY(b->waitFor(QStringLiteral("bye"), kWaitMs) >= 0);
    QVERIFY(a->waitFor(QStringLiteral("gone %1 %2").arg(uidBText, addressB), kWaitMs, beforeQuit) >= 0);
    QCOMPARE(a->matching(QStringLiteral("gone .*"), beforeQuit).size(), 1); // one departure
    a->command("list");
    QVERIFY(a->waitFor(QStringLiteral("devices 0"), kWaitMs, beforeQuit) >= 0);

    a->command("quit");
    QVERIFY(a->waitFor(QStringLiteral("bye"), kWaitMs) >= 0);
    QVERIFY(a->process.state() == QProcess::NotRunning || a->process.waitForFinished(kWaitMs));
    QCOMPARE(a->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(a->process.exitCode(), 0);
}

// B has a second address on its link, and its routes send to A's address
// from that one while its broadcasts leave from the first: everything B's
// endpoint sends A must still come from one address, or A hears B's id from
// two addresses, as from a device and an impostor, and hides it.
void TestMessagerTwoHosts::hostOnTheLanTwice()
{
    a.reset(); // both quit in the case before
    b.reset();
    const QString second = QStringLiteral("10.77.0.12");
    QVERIFY(ip({"-n", nsB, "addr", "add", second + "/24", "brd", "+", "dev", nsB}));
    QVERIFY(ip({"-n", nsB, "route", "replace", "10.77.0.0/24", "dev", nsB, "src", second}));
    a = startDevice(nsA, "A", uidA);
    b = startDevice(nsB, "B", uidB);
    const QString uidBText = uidB.toString(QUuid::WithoutBraces);
    QVERIFY2(a->waitFor(QStringLiteral("(new|updated) %1 .* B").arg(uidBText), kWaitMs) >= 0,
             qPrintable(a->lines.join('\n')));
    QVERIFY(b->waitFor(QStringLiteral("(new|updated) %1 %2 A").arg(uidA.toString(QUuid::WithoutBraces), addressA),
                       kWaitMs) >= 0);
    // Heartbeats, and probes that draw B's answer and record: two checks
    // without a heartbeat before them probe B.
    for (const char *command : {"heartbeat", "check", "check", "check", "heartbeat", "check"}) {
        Peer *who = QByteArray(command) == "heartbeat" ? b.get() : a.get();
        const int from = who->lines.size();
        who->command(command);
        QVERIFY(who->waitFor(QStringLiteral("heartbeat sent|checked"), kWaitMs, from) >= 0);
    }
    QVERIFY2(a->matching(QStringLiteral("contested %1 1").arg(uidBText)).isEmpty(), qPrintable(a->lines.join('\n')));
    // The probes' answers came, from B's one address.
    QVERIFY2(a->waitForNth(QStringLiteral("updated %1 .* B").arg(uidBText), 2, kWaitMs) >= 0,
             qPrintable(a->lines.join('\n')));
    QVERIFY(a->matching(QStringLiteral("contested %1 1").arg(uidBText)).isEmpty());
    QCOMPARE(a->matching(QStringLiteral("(new|updated) %1 .*").arg(uidBText)).filter(addressB + QLatin1Char(' ')).size(),
             a->matching(QStringLiteral("(new|updated) %1 .*").arg(uidBText)).size());
}

QTEST_GUILESS_MAIN(TestMessagerTwoHosts)
#include "tst_messager_twohosts.moc"
