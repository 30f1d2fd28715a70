// Two devices on two hosts: each runs in a network namespace of its own,
// joined by a veth pair with private addresses that exist only here. The
// test itself runs in the isolated namespace of the test runner; it never
// touches the machine's own interfaces.

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>
#include <memory>
#include <unistd.h>

namespace {

const QString addressA = QStringLiteral("10.77.0.1");
const QString addressB = QStringLiteral("10.77.0.2");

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

// A lanpeer process in one namespace; its stdout lines, kept with the time
// each arrived.
class Peer
{
public:
    Peer(const QString &netns, const QStringList &args)
    {
        clock.start();
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine()) {
                lines.append(QString::fromUtf8(process.readLine()).trimmed());
                times.append(clock.elapsed());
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

    void command(const char *line) { process.write(QByteArray(line) + '\n'); }
    void kill()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    QProcess process;
    QStringList lines;
    QList<qint64> times;
    QElapsedTimer clock;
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
    void rejoinAndDeparture();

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
    auto peer = std::make_unique<Peer>(netns, QStringList{QString::fromLatin1(name), uid.toString()});
    if (peer->waitFor(QStringLiteral("ready .*"), 5000) < 0)
        qWarning() << name << "did not start:" << peer->lines;
    return peer;
}

void TestMessagerTwoHosts::discoveryWithinOneHeartbeat()
{
    a = startDevice(nsA, "A", uidA);
    QVERIFY(a->waitFor(QStringLiteral("ready .*"), 0) >= 0);
    QTest::qWait(100);

    QElapsedTimer sinceB;
    b = startDevice(nsB, "B", uidB);
    sinceB.start();
    const QString bHeardAt = QStringLiteral("(new|updated) %1 %2 B").arg(uidB.toString(QUuid::WithoutBraces), addressB);
    const QString aHeardAt = QStringLiteral("(new|updated) %1 %2 A").arg(uidA.toString(QUuid::WithoutBraces), addressA);
    QVERIFY2(a->waitFor(bHeardAt, 3000) >= 0, qPrintable(a->lines.join('\n')));
    QVERIFY2(b->waitFor(aHeardAt, 3000) >= 0, qPrintable(b->lines.join('\n')));
    qInfo("each knows the other's record %lld ms after B started", sinceB.elapsed());
    QVERIFY(sinceB.elapsed() < 600);
    QVERIFY(a->waitFor(QStringLiteral("arrival %1").arg(addressB), 0) >= 0); // B's arrival was broadcast
}

void TestMessagerTwoHosts::heartbeatsKeepPeersAlive()
{
    QVERIFY(a && b);
    // Two liveness checks on each side, at least.
    const int fromA = a->lines.size(), fromB = b->lines.size();
    QTest::qWait(6600);
    const QString uidBText = uidB.toString(QUuid::WithoutBraces), uidAText = uidA.toString(QUuid::WithoutBraces);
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
    // B dies without a word; something else holds its port and watches what A sends it.
    b->kill();
    QElapsedTimer sinceSilent;
    sinceSilent.start();
    const int from = a->lines.size();
    listener = std::make_unique<Peer>(nsB, QStringList{QStringLiteral("--listen")});
    QVERIFY(listener->waitFor(QStringLiteral("listening"), 5000) >= 0);

    const int lostAt = a->waitFor(QStringLiteral("lost %1").arg(addressB), 20000, from);
    QVERIFY2(lostAt >= 0, qPrintable(a->lines.join('\n')));
    const qint64 silentFor = sinceSilent.elapsed();
    qInfo("A reported B lost %lld ms after B fell silent", silentFor);
    QVERIFY(silentFor > 11500 && silentFor < 16000); // three probes 3 s apart, lost at the fourth check

    const QString uidBText = uidB.toString(QUuid::WithoutBraces);
    QCOMPARE(a->matching(QStringLiteral("alive %1 -.*").arg(uidBText), from, lostAt),
             QStringList({"alive " + uidBText + " -1", "alive " + uidBText + " -2", "alive " + uidBText + " -3"}));
    const QStringList probes = listener->matching(
        QStringLiteral("datagram %1 38 5 0 %2").arg(addressA, uidA.toString(QUuid::WithoutBraces)));
    QCOMPARE(probes.size(), 3);
    QVERIFY(!listener->matching(QStringLiteral("datagram %1 38 0 4 .*").arg(addressA)).isEmpty()); // A's heartbeats

    a->command("list");
    QVERIFY(a->waitFor(QStringLiteral("devices 0"), 2000, lostAt) >= 0);
}

void TestMessagerTwoHosts::rejoinAndDeparture()
{
    QVERIFY(a && listener);
    listener.reset();
    // B starts while its link is down, so A never hears its arrival; the
    // first heartbeat after the link comes up brings them together.
    QVERIFY(ip({"-n", nsB, "link", "set", nsB, "down"}));
    const int from = a->lines.size();
    b = startDevice(nsB, "B", uidB);
    QTest::qWait(50);
    QVERIFY(ip({"-n", nsB, "link", "set", nsB, "up"}));
    QElapsedTimer sinceUp;
    sinceUp.start();
    const QString uidBText = uidB.toString(QUuid::WithoutBraces);
    QVERIFY(a->waitFor(QStringLiteral("(new|updated) %1 %2 B").arg(uidBText, addressB), 3000, from) >= 0);
    QVERIFY(b->waitFor(QStringLiteral("(new|updated) %1 %2 A").arg(uidA.toString(QUuid::WithoutBraces), addressA),
                       3000) >= 0);
    qInfo("met by heartbeat %lld ms after the link came up", sinceUp.elapsed());
    QVERIFY(a->matching(QStringLiteral("arrival .*"), from).isEmpty());
    QVERIFY(sinceUp.elapsed() < 1500);

    const int beforeQuit = a->lines.size();
    b->command("quit");
    QVERIFY(b->waitFor(QStringLiteral("bye"), 3000) >= 0);
    QVERIFY(a->waitFor(QStringLiteral("gone %1 %2").arg(uidBText, addressB), 3000, beforeQuit) >= 0);
    QCOMPARE(a->matching(QStringLiteral("gone .*"), beforeQuit).size(), 1); // one departure
    a->command("list");
    QVERIFY(a->waitFor(QStringLiteral("devices 0"), 2000, beforeQuit) >= 0);

    a->command("quit");
    QVERIFY(a->waitFor(QStringLiteral("bye"), 3000) >= 0);
    QVERIFY(a->process.state() == QProcess::NotRunning || a->process.waitForFinished(3000));
    QCOMPARE(a->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(a->process.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestMessagerTwoHosts)
#include "tst_messager_twohosts.moc"
