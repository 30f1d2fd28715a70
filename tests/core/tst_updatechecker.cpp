/*
 * Tests how an update description is fetched and read. The table behind description() hands raw
 * bytes straight to the parser, while the other tests point an UpdateChecker at an HttpStub,
 * record versionCheckFinished with a QSignalSpy and then look at the requests the stub noted. Both
 * paths expect a build number and an address, with 0 and an empty address standing for no usable
 * answer. The tests share only constant data; stub, checker and spy are made anew inside the test
 * functions that need them.
 */
#include "core/updatechecker.h"
#include "httpstub.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

// Lets a Response travel through a QVariant, which the "response" column and its QFETCH need. The
// macro has to stand at global scope, before that use.
Q_DECLARE_METATYPE(HttpStub::Response)

class tst_UpdateChecker : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this slot once, before the tests.
    void initTestCase();
    // Not a test itself: QtTest pairs a slot ending in _data with the slot of the same name and
    // runs that one once per row.
    void description_data();
    void description();
    void answers_data();
    void answers();
    void emptyAddressSendsNothing();
    void checksInFlightEachAnswered();
    void stalledServerGivenUp();
};

namespace {

// The address holds an entity and a trailing line feed on purpose: "get?os=mac&amp;v=35\n" must
// come out as "get?os=mac&v=35".
const QByteArray goodDescription =
    "<?xml version=\"1.0\"?>\n<updateinfo>\n <buildnumber>35</buildnumber>\n"
    " <url><macx>http://example.invalid/get?os=mac&amp;v=35\n</macx><win>http://example.invalid/w</win></url>\n"
    "</updateinfo>\n";

// Waits for the one signal of a check and returns its arguments.
QList<QVariant> result(QSignalSpy &spy)
{
    // The signal may already be recorded, and wait() only notices a new one, so the spy is looked
    // at first. After ten seconds without a signal the list is empty, which callers must allow
    // for.
    if (spy.isEmpty() && !spy.wait(10000))
        return {};
    // Taking the entry out leaves the spy counting only further answers, which callers compare
    // with 0.
    return spy.takeFirst();
}

} // namespace

void tst_UpdateChecker::initTestCase()
{
    // The environment's proxy settings must not send loopback requests elsewhere.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void tst_UpdateChecker::description_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("webver");
    QTest::addColumn<QString>("dlurl");

    QTest::newRow("number and address, entities decoded")
        << goodDescription << 35 << QStringLiteral("http://example.invalid/get?os=mac&v=35");
    // The line feed between the digits goes too, so "\n4\n2\n" reads as 42 and not as 4.
    QTest::newRow("line feeds inside the values")
        << QByteArray("<updateinfo><buildnumber>\n4\n2\n</buildnumber><url><macx>\nhttp://h/\nf.dmg\n</macx></url></updateinfo>")
        << 42 << QStringLiteral("http://h/f.dmg");
    QTest::newRow("spaces around the number")
        << QByteArray("<updateinfo><buildnumber> 7 </buildnumber><url><macx>u</macx></url></updateinfo>") << 7
        << QStringLiteral("u");
    // Only line feeds go; other white space around the address is the server's.
    QTest::newRow("blanks and tabs around the address kept")
        << QByteArray("<updateinfo><buildnumber>7</buildnumber><url><macx>\n \tu \n</macx></url></updateinfo>") << 7
        << QStringLiteral(" \tu ");
    // A missing address does not void the number: 35 is still reported.
    QTest::newRow("no address for this platform")
        << QByteArray("<updateinfo><buildnumber>35</buildnumber><url><win>w</win></url></updateinfo>") << 35 << QString();
    QTest::newRow("first of two addresses")
        << QByteArray("<updateinfo><buildnumber>3</buildnumber><url><macx>a</macx><macx>b</macx></url></updateinfo>")
        << 3 << QStringLiteral("a");
    QTest::newRow("number zero: address not read")
        << QByteArray("<updateinfo><buildnumber>0</buildnumber><url><macx>a</macx></url></updateinfo>") << 0 << QString();
    QTest::newRow("negative number reported, no address")
        << QByteArray("<updateinfo><buildnumber>-3</buildnumber><url><macx>a</macx></url></updateinfo>") << -3 << QString();
    // The whole text must be a number; the leading 35 is not taken.
    QTest::newRow("not a number")
        << QByteArray("<updateinfo><buildnumber>35b</buildnumber><url><macx>a</macx></url></updateinfo>") << 0 << QString();
    // 99999999999 is above 2147483647, the largest 32-bit int, and must give 0, not a wrapped
    // value.
    QTest::newRow("number past int")
        << QByteArray("<updateinfo><buildnumber>99999999999</buildnumber><url><macx>a</macx></url></updateinfo>") << 0
        << QString();
    QTest::newRow("no number") << QByteArray("<updateinfo><url><macx>a</macx></url></updateinfo>") << 0 << QString();
    QTest::newRow("other root") << QByteArray("<info><buildnumber>35</buildnumber></info>") << 0 << QString();
    // The root is never closed, so the number already read must be dropped.
    QTest::newRow("not XML") << QByteArray("<updateinfo><buildnumber>35</buildnumber>") << 0 << QString();
    QTest::newRow("empty") << QByteArray() << 0 << QString();
    // The length is given because the first byte is zero: without it the array would be empty and
    // repeat the row above.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe<\x01", 5) << 0 << QString();
    // Nesting that fits the size limit yet takes thousands of stack frames to
    // write out or query: not a description, and never handed on.
    const QByteArray number("<updateinfo><buildnumber>5</buildnumber><url><macx>a</macx></url>");
    // The text leaves the root open so that each row can add its own tail and close it. This one
    // is well formed, at about 63000 bytes, so depth alone must reject it.
    QTest::newRow("nested past any description")
        << QByteArray(number + QByteArray("<a>").repeated(9000) + QByteArray("</a>").repeated(9000) + "</updateinfo>")
        << 0 << QString();
    // Where the strict reader stops, the nesting behind is never measured: such a text is dropped too.
    QTest::newRow("undeclared entity before the nesting")
        << QByteArray("<updateinfo>&x;" + number.mid(12) + QByteArray("<a>").repeated(9000)
                      + QByteArray("</a>").repeated(9000) + "</updateinfo>")
        << 0 << QString();
    // Guards the other side of the depth limit: 30 levels inside the root must still be accepted.
    QTest::newRow("a few extra levels read")
        << QByteArray(number + QByteArray("<a>").repeated(30) + QByteArray("</a>").repeated(30) + "</updateinfo>") << 5
        << QStringLiteral("a");
}

void tst_UpdateChecker::description()
{
    QFETCH(QByteArray, body);
    QFETCH(int, webver);
    QFETCH(QString, dlurl);
    // No row expects -99 or "stale", so a parser that returns early without writing both results
    // fails here.
    int gotVer = -99;
    QString gotUrl = QStringLiteral("stale");
    UpdateChecker::parseDescription(body, &gotVer, &gotUrl);
    QCOMPARE(gotVer, webver);
    QCOMPARE(gotUrl, dlurl);
}

void tst_UpdateChecker::answers_data()
{
    QTest::addColumn<HttpStub::Response>("response");
    QTest::addColumn<int>("webver");
    QTest::addColumn<QString>("dlurl");

    const QString address = QStringLiteral("http://example.invalid/get?os=mac&v=35");
    QTest::newRow("200") << HttpStub::ok(goodDescription, "text/xml") << 35 << address;
    // The body would parse to 35, so only the status can lead to 0. The same holds for the 500
    // row.
    QTest::newRow("404 with a description body") << HttpStub::answer(404, "Not Found", goodDescription) << 0 << QString();
    QTest::newRow("500 with a description body") << HttpStub::answer(500, "Oops", goodDescription) << 0 << QString();
    QTest::newRow("204 no content") << HttpStub::answer(204, "No Content", QByteArray()) << 0 << QString();
    QTest::newRow("redirect not followed") << HttpStub::redirect(302, "/elsewhere") << 0 << QString();
    QTest::newRow("body cut short") << HttpStub::cutShort(goodDescription, goodDescription.size() + 100) << 0 << QString();
    QTest::newRow("unparsable 200") << HttpStub::ok("hello") << 0 << QString();
    // A server that never stops sending is cut off at the size limit.
    QTest::newRow("endless body") << HttpStub::stream(qint64(1) << 30) << 0 << QString();
    // The padding alone is as long as the limit, so the total exceeds it by the length of the
    // description. Spaces after the root are valid XML, which leaves size as the only reason to
    // refuse it.
    HttpStub::Response big = HttpStub::ok(goodDescription + QByteArray(UpdateChecker::maxDescriptionBytes, ' '));
    QTest::newRow("description padded past the limit") << big << 0 << QString();
}

void tst_UpdateChecker::answers()
{
    QFETCH(HttpStub::Response, response);
    QFETCH(int, webver);
    QFETCH(QString, dlurl);
    HttpStub stub;
    QVERIFY(stub.listening());
    stub.route("/update.xml", response);

    UpdateChecker checker;
    // Connected before the check starts, so that no answer can be missed.
    QSignalSpy spy(&checker, &UpdateChecker::versionCheckFinished);
    checker.checkIfNewVersion(stub.url("/update.xml"));
    const QList<QVariant> args = result(spy);
    // Stops here after a timeout, before at() would reach into an empty list.
    QCOMPARE(args.size(), 2);
    QCOMPARE(args.at(0).toInt(), webver);
    QCOMPARE(args.at(1).toString(), dlurl);

    // For the redirect row this shows that the second address was never asked for.
    QCOMPARE(stub.requests.size(), 1);
    QCOMPARE(stub.requests.at(0).method, QByteArray("GET"));
    // Left to itself, Qt asks for compressed bodies and unpacks them; identity keeps the bytes
    // received equal to the bytes of the body.
    QCOMPARE(stub.requests.at(0).headers.value("accept-encoding"), QByteArray("identity"));
    // Far less than the endless body was ever sent.
    QVERIFY(stub.fillerSent < 16 * 1024 * 1024);
    // Exactly one answer per check.
    QTest::qWait(20);
    QCOMPARE(spy.size(), 0);
}

void tst_UpdateChecker::emptyAddressSendsNothing()
{
    HttpStub stub;
    stub.route("/u", HttpStub::ok(goodDescription));
    UpdateChecker checker;
    QSignalSpy spy(&checker, &UpdateChecker::versionCheckFinished);
    checker.checkIfNewVersion(QString());
    checker.checkIfNewVersion(stub.url("/u"));
    // The second check marks the end of the wait: its 35 arriving first, with nothing after it,
    // shows that the empty address had given no answer by then. value(0) turns a timeout into 0, a
    // plain mismatch.
    QCOMPARE(result(spy).value(0).toInt(), 35);
    QCOMPARE(spy.size(), 0);
    QCOMPARE(stub.requests.size(), 1);
}

void tst_UpdateChecker::checksInFlightEachAnswered()
{
    HttpStub stub;
    stub.route("/a", HttpStub::ok("<updateinfo><buildnumber>1</buildnumber><url><macx>a</macx></url></updateinfo>"));
    stub.route("/b", HttpStub::ok("<updateinfo><buildnumber>2</buildnumber><url><macx>b</macx></url></updateinfo>"));
    UpdateChecker checker;
    QSignalSpy spy(&checker, &UpdateChecker::versionCheckFinished);
    checker.checkIfNewVersion(stub.url("/a"));
    checker.checkIfNewVersion(stub.url("/b"));
    // No route was set for this path; the failed check must still be answered, with 0.
    checker.checkIfNewVersion(stub.url("/missing"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 3, 10000);
    // The answers may come in any order, hence a set. Three signals and three different entries
    // together mean that each check was answered once.
    QSet<QString> seen;
    for (const QList<QVariant> &args : qAsConst(spy))
        seen.insert(QStringLiteral("%1 %2").arg(args.at(0).toInt()).arg(args.at(1).toString()));
    // The blank after 0 is the separator, followed by an empty address.
    QCOMPARE(seen, QSet<QString>({ QStringLiteral("1 a"), QStringLiteral("2 b"), QStringLiteral("0 ") }));
}

void tst_UpdateChecker::stalledServerGivenUp()
{
    // Part of a description, then silence with the connection open.
    HttpStub::Response stalled = HttpStub::cutShort(goodDescription.left(40), goodDescription.size());
    stalled.hold = true;
    HttpStub stub;
    stub.route("/update.xml", stalled);
    UpdateChecker checker;
    // Far below the ten seconds that result() waits, so the checker gives up first and its answer
    // is what the test sees.
    checker.setTransferTimeout(200);
    QSignalSpy spy(&checker, &UpdateChecker::versionCheckFinished);
    checker.checkIfNewVersion(stub.url("/update.xml"));
    const QList<QVariant> args = result(spy);
    QCOMPARE(args.size(), 2);
    QCOMPARE(args.at(0).toInt(), 0);
    QCOMPARE(args.at(1).toString(), QString());
    // Giving up must not lead to a second try.
    QCOMPARE(stub.requests.size(), 1);
}

// Creates a QCoreApplication, whose event loop the network code needs, without requiring a
// display.
QTEST_GUILESS_MAIN(tst_UpdateChecker)
#include "tst_updatechecker.moc"
