/*
 * Runs the statistics recorder against a local HTTP stub and compares what goes over the wire with
 * what stays in the encrypted file on disk. A Session starts the recorder, whose start upload
 * becomes request 0; tests then add data, call post() and choose how and when the stub answers.
 * The verdict is mostly read from the decrypted file: an acknowledged upload removes the expansion
 * entries it carried, and a failed one leaves the file as it was. Since the network runs on the
 * test's own event loop, nothing is sent or answered until a test waits, and several checks rely
 * on that order.
 */
#include "statstestsupport.h"

#include "stats/cybaseinfomanager.h"
#include "stats/cyhttppostmode.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Opens an upload body; ten dashes close it, which gives the 20 extra bytes that requestShape
// counts.
const QByteArray kFraming = QByteArrayLiteral("++++++++++");

// A recorder started against the stub, its start upload answered and counted.
struct Session
{
    // An empty address selects the session's own stub, so a test cannot hand an empty address to
    // initLib this way.
    explicit Session(const QString& address = QString())
    {
        lib = std::make_unique<CYBehaviorLib>();
        // The spy has to exist before initLib, because the start upload goes out from there and
        // its end must be counted too.
        finished = std::make_unique<QSignalSpy>(
            lib->httpPoster()->findChild<QNetworkAccessManager*>(QStringLiteral("postManager")),
            &QNetworkAccessManager::finished);
        lib->initLib(QStringLiteral("Quorvel"), QStringLiteral("2.1.4"), QStringLiteral("mac"),
                     address.isEmpty() ? stub.url() : address, QStringLiteral("hello world"));
    }

    // Reads the file afresh on each call and needs only the home folder, so it still works after
    // the recorder has been destroyed.
    QByteArray stored() const { return decrypted(readFile(home.statsFolder() + QStringLiteral("/Quorvel_mac.xml"))); }

    // Answers request index and waits until the recorder has handled the answer.
    bool answer(int index, int status, const QByteArray& body = QByteArray(), const QByteArray& headers = QByteArray())
    {
        // The count is taken before answering, so that an end signalled while the stub is still
        // writing is not missed and then waited for in vain.
        const int before = finished->count();
        stub.answer(index, status, body, headers);
        return finished->count() > before || finished->wait(5000);
    }

    // Members are destroyed in reverse order: the spy and the recorder go first, while the stub
    // and the home folder they depend on still exist.
    TestHome home;
    HttpStub stub;
    std::unique_ptr<CYBehaviorLib> lib;
    std::unique_ptr<QSignalSpy> finished;
};
} // namespace

// Qt Test runs the private slots as tests, initTestCase once before the others; a slot ending in
// _data fills the table for the slot of the same name.
class tst_CYHttpPostMode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestShape_data();
    void requestShape();
    void acknowledgement_data();
    void acknowledgement();
    void expansionAddedInFlightSurvives();
    void acksInEitherOrder_data();
    void acksInEitherOrder();
    void answerBodyBounded_data();
    void answerBodyBounded();
    void destruction();
    void emptyAddressSendsNothing();
};

void tst_CYHttpPostMode::initTestCase()
{
    // QSignalSpy can record the signal's reply pointer only if its type is known to the
    // meta-object system.
    qRegisterMetaType<QNetworkReply*>();
    // A proxy configured on the machine would otherwise come between the recorder and the loopback
    // stub.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void tst_CYHttpPostMode::requestShape_data()
{
    QTest::addColumn<QString>("pathAndQuery");
    QTest::newRow("china") << QStringLiteral("/index.php?a=index&m=Xml&g=Admin");
    QTest::newRow("foreign") << QStringLiteral("/xml/index");
}

void tst_CYHttpPostMode::requestShape()
{
    QFETCH(QString, pathAndQuery);
    HttpStub stub;
    // The address leads to the outer stub, so the requests are counted there and the session's own
    // stub stays idle.
    Session session(stub.url(pathAndQuery));
    QTRY_COMPARE(stub.requests.size(), 1);

    const HttpStub::Request& request = stub.requests.at(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, pathAndQuery.toUtf8());
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(request.headers.value("content-length"), QByteArray::number(request.body.size()));

    const QByteArray stored = session.stored();
    // The file holds more than is sent: the upload starts at the Behavior element, and whatever
    // precedes it stays local.
    const QByteArray text = stored.mid(stored.indexOf("<Behavior>\r\n"));
    QVERIFY(text.endsWith("</Behavior>\r\n"));
    QCOMPARE(request.body, kFraming + text + "----------");
    QCOMPARE(request.body.size(), text.size() + 20);
    // The post mark is local bookkeeping in the file and must not travel with the upload.
    QVERIFY(!request.body.contains("post>"));
}

void tst_CYHttpPostMode::acknowledgement_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("acknowledged");
    // The first column is either a status code, which the test converts to a number, or a word
    // naming a way for the connection to fail.
    QTest::newRow("200 with text") << QStringLiteral("200") << true;
    QTest::newRow("204 empty") << QStringLiteral("204") << true;
    QTest::newRow("404") << QStringLiteral("404") << false;
    QTest::newRow("500") << QStringLiteral("500") << false;
    QTest::newRow("302 redirect") << QStringLiteral("302") << false;
    QTest::newRow("closed without answer") << QStringLiteral("close") << false;
    QTest::newRow("no answer until time-out") << QStringLiteral("hang") << false;
    QTest::newRow("connection refused") << QStringLiteral("refused") << false;
}

void tst_CYHttpPostMode::acknowledgement()
{
    QFETCH(QString, answer);
    QFETCH(bool, acknowledged);

    Session session;
    QTRY_COMPARE(session.stub.requests.size(), 1);
    // With the start upload settled, the next request is index 1 and its answer alone can change
    // the file.
    QVERIFY(session.answer(0, 200));
    session.lib->activateBehavior(Behavior_StartProjection);
    session.lib->addExpansion(Expansion_ProjectionTime, QStringLiteral("100-200"));
    session.lib->addExpansion(Expansion_BeProjectionTime, QStringLiteral("300-400"));
    // 90 minutes are 1.5 hours, the OnlineTime expected below.
    session.home.platform.advanceMinutes(90);

    if (answer == QLatin1String("refused")) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The port must be read before close(), after which serverPort() gives 0. Once closed,
        // nobody listens there and a connection is refused.
        const quint16 port = closed.serverPort();
        closed.close();
        session.lib->httpPoster()->setPostAdress(QStringLiteral("http://127.0.0.1:%1/xml/index").arg(port));
    }
    // Lets the row without an answer end after 300 ms, well within the 5 s wait below.
    session.lib->httpPoster()->setTransferTimeout(300);
    session.lib->post();
    // Taken before the event loop runs again, so no answer can have touched this snapshot yet.
    const QByteArray sent = session.stored();
    QVERIFY(sent.contains("<OnlineTime>1.5</OnlineTime>"));

    const int handled = session.finished->count();
    if (answer == QLatin1String("close")) {
        // Qt sends a request once more when the connection closes unanswered.
        session.stub.dropNew = true;
    } else if (answer == QLatin1String("hang")) {
        QTRY_COMPARE(session.stub.requests.size(), 2);
    } else if (answer == QLatin1String("302")) {
        QTRY_COMPARE(session.stub.requests.size(), 2);
        session.stub.answer(1, 302, QByteArray(), "Location: " + session.stub.url("/moved").toUtf8() + "\r\n");
    } else if (answer != QLatin1String("refused")) {
        QTRY_COMPARE(session.stub.requests.size(), 2);
        session.stub.answer(1, answer.toInt(), answer == QLatin1String("200") ? "stored" : "");
    }
    QTRY_COMPARE_WITH_TIMEOUT(session.finished->count(), handled + 1, 5000);
    if (answer == QLatin1String("refused"))
        QCOMPARE(session.stub.requests.size(), 1);

    QByteArray expected = sent;
    if (acknowledged) {
        // An acknowledgement may change just two things: the sent expansions vanish and the mark
        // turns from 0 to 1. In the failing rows the file must match the snapshot byte for byte.
        expected.replace("<exp1001>100-200</exp1001>\r\n<exp1002>300-400</exp1002>\r\n", "");
        expected.replace("<post>0</post>", "<post>1</post>");
    }
    QCOMPARE(session.stored(), expected);
    // Behavior counts, unlike expansions, remain after an acknowledgement.
    QVERIFY(expected.contains("<id20>1</id20>"));
}

void tst_CYHttpPostMode::expansionAddedInFlightSurvives()
{
    Session session;
    session.lib->addExpansion(Expansion_ProjectionTime, QStringLiteral("100-200"));
    QTRY_COMPARE(session.stub.requests.size(), 1);
    // The start upload's body was fixed during initLib, so an entry added before the loop ran is
    // still absent from it.
    QVERIFY(!session.stub.requests.at(0).body.contains("100-200"));

    session.lib->post();
    QTRY_COMPARE(session.stub.requests.size(), 2);
    QVERIFY(session.stub.requests.at(1).body.contains("<exp1001>100-200</exp1001>"));
    session.lib->addExpansion(Expansion_ProjectionTime, QStringLiteral("300-400"));
    session.lib->addExpansion(Expansion_BeProjectionTime, QStringLiteral("500-600"));

    // The start upload carried no expansion: its answer removes none.
    QVERIFY(session.answer(0, 200));
    QVERIFY(session.stored().contains("<exp1001>100-200,300-400</exp1001>\r\n<exp1002>500-600</exp1002>"));
    QVERIFY(session.answer(1, 200));
    // Only the part that was sent goes: 100-200,300-400 minus the sent 100-200 leaves 300-400, and
    // exp1002, added after the upload, stays whole.
    QVERIFY(session.stored().contains("<expansion>\r\n<exp1001>300-400</exp1001>\r\n<exp1002>500-600</exp1002>\r\n</expansion>"));
    // The mark stays 0 because entries that were never uploaded remain.
    QVERIFY(session.stored().contains("<post>0</post>"));
}

void tst_CYHttpPostMode::acksInEitherOrder_data()
{
    QTest::addColumn<bool>("laterFirst");
    QTest::newRow("in order") << false;
    QTest::newRow("later upload answered first") << true;
}

void tst_CYHttpPostMode::acksInEitherOrder()
{
    QFETCH(bool, laterFirst);
    Session session;
    QTRY_COMPARE(session.stub.requests.size(), 1);
    QVERIFY(session.answer(0, 200));

    session.lib->addExpansion(Expansion_ProjectionTime, QStringLiteral("a"));
    session.lib->post();
    session.lib->addExpansion(Expansion_ProjectionTime, QStringLiteral("b"));
    session.lib->post();
    session.lib->addExpansion(Expansion_ProjectionTime, QStringLiteral("c"));
    QTRY_COMPARE(session.stub.requests.size(), 3);
    // The two uploads travel on connections of their own and may arrive in either order.
    const int first = session.stub.indexOf("<exp1001>a</exp1001>");
    const int second = session.stub.indexOf("<exp1001>a,b</exp1001>");
    // Index 0 is the start upload, so a valid match lies above it.
    QVERIFY(first > 0 && second > 0);

    // The uploads carry "a" and "a,b", while the file holds "a,b,c". In order, the first answer
    // leaves "b,c" and the second removes just "b". In reverse, "a,b" goes at once and the late
    // answer for "a" must remove nothing more. Both ways end with "c".
    QVERIFY(session.answer(laterFirst ? second : first, 200));
    QVERIFY(session.stored().contains(laterFirst ? "<exp1001>c</exp1001>" : "<exp1001>b,c</exp1001>"));
    QVERIFY(session.answer(laterFirst ? first : second, 200));
    QVERIFY(session.stored().contains("<expansion>\r\n<exp1001>c</exp1001>\r\n</expansion>"));
}

void tst_CYHttpPostMode::answerBodyBounded_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("acknowledged");

    // Far more than any answer to an upload, then the server stalls with the
    // connection open: nothing but the size can end the reply.
    const QByteArray flood(1024 * 1024, 'x');
    // Announces 1 GiB but sends 1 MiB, so the reply can never complete by its length; in the next
    // row only a closing connection would mark the end.
    QTest::newRow("announced and sent") << QByteArray("Content-Length: 1073741824\r\n") << flood << false;
    QTest::newRow("no length") << QByteArray() << flood << false;
    // Sent small but inflating to the flood: taken as the bytes sent, never inflated.
    const QByteArray gzip = fixture(QStringLiteral("answer-1mib.gz"));
    // The announced length equals the bytes sent, so this reply completes normally and counts as
    // an acknowledgement.
    QTest::newRow("compressed") << QByteArray("Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(gzip.size())
                                              + "\r\n")
                                << gzip << true;
}

void tst_CYHttpPostMode::answerBodyBounded()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(bool, acknowledged);

    Session session;
    QTRY_COMPARE(session.stub.requests.size(), 1);
    QVERIFY(session.answer(0, 200));
    session.lib->addExpansion(Expansion_ProjectionTime, QStringLiteral("100-200"));
    // Only the answer's size may end it.
    session.lib->httpPoster()->setTransferTimeout(24 * 3600 * 1000);
    session.lib->post();
    QTRY_COMPARE(session.stub.requests.size(), 2);

    const int handled = session.finished->count();
    QTcpSocket* socket = session.stub.requests.at(1).socket;
    QVERIFY(socket);
    // Written straight to the socket so that the row controls the length headers. The status is
    // 200 in each row, which leaves the body as the only ground for refusing the answer.
    socket->write("HTTP/1.1 200 OK\r\n" + head + "\r\n" + body);
    QVERIFY(session.finished->count() > handled || session.finished->wait(60000));
    // The entry leaves the file exactly when the upload was acknowledged.
    QCOMPARE(session.stored().contains("<exp1001>100-200</exp1001>"), !acknowledged);
}

void tst_CYHttpPostMode::destruction()
{
    Session session;
    QTRY_COMPARE(session.stub.requests.size(), 1);
    session.lib->addExpansion(Expansion_ProjectionTime, QStringLiteral("100-200"));
    const QByteArray before = session.stored();

    // The start upload is still unanswered: it is abandoned, nothing reaches the file.
    session.finished.reset();
    // Destroyed with its request still open; the answer below then comes too late for anyone to
    // handle.
    session.lib.reset();
    session.stub.answer(0, 200);
    QTest::qWait(50);
    // Still one request: shutting down sends no upload of its own.
    QCOMPARE(session.stub.requests.size(), 1);
    QCOMPARE(session.stored(), before);
}

void tst_CYHttpPostMode::emptyAddressSendsNothing()
{
    // A blank passes Session's isEmpty() check, where an empty string would be replaced by the
    // stub's address. The start upload thus meets a blank address and post() an empty one.
    Session session(QStringLiteral(" "));
    session.lib->httpPoster()->setPostAdress(QString());
    session.lib->post();
    QTest::qWait(50);
    // The spy was in place before initLib, so zero covers both attempts; a request that failed
    // would have been counted as well.
    QCOMPARE(session.finished->count(), 0);
}

// Supplies a main() with an event loop but no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(tst_CYHttpPostMode)
#include "tst_cyhttppostmode.moc"
