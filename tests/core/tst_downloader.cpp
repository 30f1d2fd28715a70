/*
 * Runs a downloader against a local HTTP stub and checks what it writes, signals and says when a
 * download succeeds, fails, is redirected or is cancelled. init gives each test a fresh folder and
 * stub; the test then routes answers by path, attaches signal spies, calls downloadFile and lets
 * the event loop run until a signal or condition arrives. ScriptedDownloader answers in place of
 * the modal boxes, which would block the run, and logs their text. Where a target exists
 * beforehand, a failure or cancel must leave its bytes alone, and strayFiles shows whether a
 * partial file stayed behind.
 */
#include "core/downloader.h"
#include "httpstub.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Lets a response travel in a QVariant, which the data column in failures_data and its QFETCH rely
// on.
Q_DECLARE_METATYPE(HttpStub::Response)

// Answers the modal boxes from a script and records what they said.
class ScriptedDownloader : public Downloader
{
public:
    QStringList informations;
    QStringList questions;
    bool followRedirects = true;
    // Runs while the question is open, to act on the downloader in the middle of its own call.
    std::function<void()> duringQuestion;

protected:
    void showInformation(const QString &text) override { informations.append(text); }
    bool askQuestion(const QString &text) override
    {
        questions.append(text);
        if (duringQuestion)
            duringQuestion();
        // The scripted answer is returned even if the hook has just cancelled the download, so the
        // caller gets a yes for a download that is over.
        return followRedirects;
    }
};

class tst_Downloader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void downloadsAndReplacesAtomically();
    void defaultTargetInApplicationDirectory();
    void addressWithoutFileName();
    void unwritableTarget();
    void failures_data();
    void failures();
    void redirectFollowed();
    void redirectDeclined();
    void redirectToLocalFileNotOffered();
    void secondDownloadOnlyShowsBar();
    void cancel();
    void cancelWhileAskingAboutRedirect();
    void destroyedMidDownload();
    void stalledServerFails();
    void progressBarRange_data();
    void progressBarRange();
    void realMessageBox();

private:
    QStringList strayFiles() const;
    // strayFiles leaves out this same file name; change both together.
    QString target() const { return dir->filePath(QStringLiteral("installer.dmg")); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<HttpStub> stub;
};

namespace {

// 300000 bytes of binary data. Since 7 is odd, i * 7 runs through all 256 byte values before
// repeating, so zero bytes and line ends occur too.
const QByteArray payload = [] {
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i)
        bytes.append(char(i * 7));
    return bytes;
}();

// An unreadable file yields a marker text, so a failed comparison shows that the file was missing
// and not merely empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The file is closed when the helper returns, so the bytes are written out before a download
// starts.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

void tst_Downloader::initTestCase()
{
    // The stub is on this machine, and a proxy from the system settings could divert requests
    // meant for it.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void tst_Downloader::init()
{
    // Runs before each test and each data row, so files, routes and recorded requests of the last
    // one are gone.
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    stub.reset(new HttpStub);
    QVERIFY(stub->listening());
}

// Anything in the folder but the target: a half-written or temporary file.
QStringList tst_Downloader::strayFiles() const
{
    // Hidden and system entries are listed too, because a temporary file may be a hidden one.
    QStringList names = QDir(dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral("installer.dmg"));
    return names;
}

void tst_Downloader::downloadsAndReplacesAtomically()
{
    writeFile(target(), "old version");
    stub->route("/installer.dmg", HttpStub::ok(payload));
    ScriptedDownloader dl;
    // The spies are attached before the download starts, so that no signal can be missed.
    QSignalSpy finished(&dl, &Downloader::dlFinished);
    QSignalSpy errors(&dl, &Downloader::dlError);
    QSignalSpy progress(&dl, &Downloader::dlProgress);
    dl.downloadFile(stub->url("/installer.dmg"), target());
    QVERIFY(dl.isDownloading());
    // Until the body is complete the old file stays as it was.
    QCOMPARE(contents(target()), QByteArray("old version"));

    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toString(), target());
    QCOMPARE(errors.size(), 0);
    QVERIFY(!dl.isDownloading());
    QCOMPARE(contents(target()), payload);
    QCOMPARE(strayFiles(), QStringList());
    QVERIFY(!progress.isEmpty());
    // The last report has to give 300000 of 300000: both the bytes read and the total equal the
    // payload's size.
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(payload.size()));
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(payload.size()));
    QCOMPARE(dl.progressBar()->value(), dl.progressBar()->maximum());
    QVERIFY(dl.informations.isEmpty());
    // Qt would otherwise offer compression and unpack the body itself, and the bytes counted would
    // no longer match the announced length.
    QCOMPARE(stub->requests.value(0).headers.value("accept-encoding"), QByteArray("identity"));
}

void tst_Downloader::defaultTargetInApplicationDirectory()
{
    // The process id in the name keeps test processes running side by side from sharing a file in
    // the application folder.
    const QString name = QStringLiteral("tst_downloader_%1.bin").arg(QCoreApplication::applicationPid());
    const QString expected = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    writeFile(expected, "existing");
    stub->route("/files/" + name.toLatin1(), HttpStub::ok("fresh"));
    ScriptedDownloader dl;
    QSignalSpy finished(&dl, &Downloader::dlFinished);
    // With no target given, the last part of the address's path names the file and the query is
    // dropped: /files/a.bin?x=1 would be saved as a.bin beside the program.
    dl.downloadFile(stub->url("/files/" + name.toLatin1()) + QStringLiteral("?x=1"), QString());
    QCOMPARE(dl.targetPath(), expected);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toString(), expected);
    QCOMPARE(contents(expected), QByteArray("fresh"));
    // This file lies outside the temporary folder, so nothing else removes it.
    QFile::remove(expected);
}

void tst_Downloader::addressWithoutFileName()
{
    // The target is the application directory itself, which is no file.
    ScriptedDownloader dl;
    QSignalSpy finished(&dl, &Downloader::dlFinished);
    QSignalSpy errors(&dl, &Downloader::dlError);
    dl.downloadFile(stub->url("/files/"), QString());
    const QString appDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QCOMPARE(dl.targetPath(), appDir);
    QCOMPARE(dl.informations.size(), 1);
    // The reason in between comes from outside the test, so only the fixed start and the closing
    // full stop are compared.
    QVERIFY2(dl.informations.at(0).startsWith(QStringLiteral("Unable to save the file %1: ").arg(appDir)),
             qPrintable(dl.informations.at(0)));
    QVERIFY(dl.informations.at(0).endsWith(QLatin1Char('.')));
    QVERIFY(!dl.isDownloading());
    // Gives a late signal or request time to show up. The box alone reports this error; neither
    // signal is sent.
    QTest::qWait(50);
    QCOMPARE(finished.size() + errors.size(), 0);
    QCOMPARE(stub->requests.size(), 0);
}

void tst_Downloader::unwritableTarget()
{
    ScriptedDownloader dl;
    QSignalSpy errors(&dl, &Downloader::dlError);
    // The parent folders do not exist and are not created. The refusal comes within downloadFile
    // itself, before any request goes out, so no waiting is needed.
    const QString path = dir->filePath(QStringLiteral("no/such/folder/file.bin"));
    dl.downloadFile(stub->url("/x"), path);
    QCOMPARE(dl.informations.size(), 1);
    QVERIFY(dl.informations.at(0).startsWith(QStringLiteral("Unable to save the file %1: ").arg(path)));
    QVERIFY(!dl.isDownloading());
    QCOMPARE(errors.size(), 0);
    QCOMPARE(stub->requests.size(), 0);
}

void tst_Downloader::failures_data()
{
    QTest::addColumn<HttpStub::Response>("response");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("why");

    // This is the downloader's default limit, which these small bodies stay under, and not the
    // absence of one.
    const qint64 noLimit = Downloader::defaultMaxBytes;
    QTest::newRow("404") << HttpStub::answer(404, "Not Found", "missing page") << noLimit << QStringLiteral("Not Found");
    QTest::newRow("500") << HttpStub::answer(500, "Internal Server Error", "boom") << noLimit << QString();
    // A 2xx status is not enough: an answer without content must not replace the target.
    QTest::newRow("204 no content") << HttpStub::answer(204, "No Content", QByteArray()) << noLimit
                                    << QStringLiteral("HTTP 204");
    // A 3xx status with no address to go to counts as a plain failure, with no question asked.
    QTest::newRow("300 without a target") << HttpStub::answer(300, "Multiple Choices", "pick one") << noLimit
                                          << QStringLiteral("HTTP 300");
    // 1000 bytes arrive where 300000 were announced, so the closed connection must not pass for a
    // complete file.
    QTest::newRow("body cut short") << HttpStub::cutShort(payload.left(1000), payload.size()) << noLimit << QString();
    // The limit is 299999 against an announced 300000, so a single byte too many is refused.
    QTest::newRow("announced size over the limit") << HttpStub::ok(payload) << qint64(payload.size() - 1)
                                                   << QStringLiteral("more than");
    // No length announced: counted as it arrives, and the connection is dropped.
    QTest::newRow("endless body") << HttpStub::stream(qint64(1) << 32) << qint64(4 * 1024 * 1024)
                                  << QStringLiteral("more than");
}

void tst_Downloader::failures()
{
    QFETCH(HttpStub::Response, response);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, why);
    writeFile(target(), "previous");
    stub->route("/installer.dmg", response);

    ScriptedDownloader dl;
    dl.setMaxBytes(maxBytes);
    QSignalSpy finished(&dl, &Downloader::dlFinished);
    QSignalSpy errors(&dl, &Downloader::dlError);
    dl.downloadFile(stub->url("/installer.dmg"), target());
    QVERIFY(errors.wait(20000));
    QCOMPARE(errors.at(0).at(0).toString(), target());
    // -1 marks a failed transfer; a redirect that is not followed gives -2 in the tests below.
    QCOMPARE(errors.at(0).at(1).toInt(), -1);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(dl.informations.size(), 1);
    QVERIFY2(dl.informations.at(0).startsWith(QStringLiteral("Download failed: ")), qPrintable(dl.informations.at(0)));
    QVERIFY2(dl.informations.at(0).contains(why), qPrintable(dl.informations.at(0)));
    QVERIFY(!dl.isDownloading());
    // The file that was there is untouched and nothing half-written is left.
    QCOMPARE(contents(target()), QByteArray("previous"));
    QCOMPARE(strayFiles(), QStringList());
    // The stub may have sent more than the 4 MiB limit into socket buffers before the connection
    // dropped, so the bound is loose, yet far below the 4 GiB on offer.
    QVERIFY(stub->fillerSent < 64 * 1024 * 1024);
}

void tst_Downloader::redirectFollowed()
{
    // The relative address is resolved against /old/installer.dmg, which gives /new/installer.dmg.
    // The question has to show the full result.
    stub->route("/old/installer.dmg", HttpStub::redirect(302, "../new/installer.dmg"));
    stub->route("/new/installer.dmg", HttpStub::ok(payload));
    ScriptedDownloader dl;
    QSignalSpy finished(&dl, &Downloader::dlFinished);
    QSignalSpy errors(&dl, &Downloader::dlError);
    dl.downloadFile(stub->url("/old/installer.dmg"), target());
    QVERIFY(finished.wait(10000));
    QCOMPARE(dl.questions, QStringList(QStringLiteral("Redirect to %1 ?").arg(stub->url("/new/installer.dmg"))));
    QCOMPARE(dl.currentUrl().toString(), stub->url("/new/installer.dmg"));
    // The redirect answer also ends a reply, but only the end of the second one may be reported as
    // finished.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(errors.size(), 0);
    QCOMPARE(contents(target()), payload);
    QCOMPARE(strayFiles(), QStringList());
    QCOMPARE(stub->requests.size(), 2);
}

void tst_Downloader::redirectDeclined()
{
    writeFile(target(), "previous");
    stub->route("/installer.dmg", HttpStub::redirect(301, "http://127.0.0.1:1/elsewhere.dmg"));
    ScriptedDownloader dl;
    dl.followRedirects = false;
    QSignalSpy errors(&dl, &Downloader::dlError);
    dl.downloadFile(stub->url("/installer.dmg"), target());
    QVERIFY(errors.wait(10000));
    // The user has just said no, so the signal carries -2 and no box follows.
    QCOMPARE(errors.at(0).at(1).toInt(), -2);
    QCOMPARE(dl.questions, QStringList(QStringLiteral("Redirect to http://127.0.0.1:1/elsewhere.dmg ?")));
    QVERIFY(dl.informations.isEmpty());
    QCOMPARE(contents(target()), QByteArray("previous"));
    QCOMPARE(strayFiles(), QStringList());
    QCOMPARE(stub->requests.size(), 1);
}

void tst_Downloader::redirectToLocalFileNotOffered()
{
    const QString secret = dir->filePath(QStringLiteral("secret.txt"));
    writeFile(secret, "do not copy");
    // Qt's network access can also read file addresses, so following this one would copy a local
    // file to the target.
    stub->route("/installer.dmg", HttpStub::redirect(302, QUrl::fromLocalFile(secret).toEncoded()));
    ScriptedDownloader dl;
    QSignalSpy errors(&dl, &Downloader::dlError);
    dl.downloadFile(stub->url("/installer.dmg"), target());
    QVERIFY(errors.wait(10000));
    QCOMPARE(errors.at(0).at(1).toInt(), -2);
    // The script would have said yes, so the missing question shows that the address was turned
    // down before anyone was asked.
    QVERIFY(dl.questions.isEmpty());
    QVERIFY(!QFile::exists(target()));
}

void tst_Downloader::secondDownloadOnlyShowsBar()
{
    // Seven of 100 announced bytes are sent, then the connection is held open until release is
    // called. That keeps the download in mid-body for as long as the test needs.
    HttpStub::Response slow = HttpStub::cutShort("partial", 100);
    slow.hold = true;
    stub->route("/installer.dmg", slow);
    stub->route("/other.dmg", HttpStub::ok("other"));
    ScriptedDownloader dl;
    dl.downloadFile(stub->url("/installer.dmg"), target());
    QTRY_COMPARE_WITH_TIMEOUT(dl.bytesReceived(), qint64(7), 10000);
    QVERIFY(!dl.progressBar()->isVisible());

    // While one download runs, a second call only brings up the bar; its address and target are
    // dropped, not queued.
    dl.downloadFile(stub->url("/other.dmg"), dir->filePath(QStringLiteral("other.dmg")));
    QVERIFY(dl.progressBar()->isVisible());
    QScreen *screen = QGuiApplication::primaryScreen();
    // The offsets are fixed: on a screen of 800 by 600 the bar sits at (300, 250).
    QCOMPARE(dl.progressBar()->pos(),
             QPoint(screen->geometry().width() / 2 - 100, screen->geometry().height() / 2 - 50));
    QCOMPARE(dl.targetPath(), target());
    QCOMPARE(dl.currentUrl().toString(), stub->url("/installer.dmg"));
    QTest::qWait(50);
    QCOMPARE(stub->requests.size(), 1);
    QVERIFY(!QFile::exists(dir->filePath(QStringLiteral("other.dmg"))));

    // The held body ends short of its announced length: a failure, and the bar goes.
    QSignalSpy errors(&dl, &Downloader::dlError);
    stub->release();
    QVERIFY(errors.wait(10000));
    QVERIFY(!dl.progressBar()->isVisible());
    QVERIFY(!QFile::exists(target()));
}

void tst_Downloader::cancel()
{
    writeFile(target(), "previous");
    HttpStub::Response slow = HttpStub::cutShort(payload.left(5000), payload.size());
    slow.hold = true;
    stub->route("/installer.dmg", slow);
    ScriptedDownloader dl;
    QSignalSpy progress(&dl, &Downloader::dlProgress);
    QSignalSpy finished(&dl, &Downloader::dlFinished);
    QSignalSpy errors(&dl, &Downloader::dlError);
    dl.downloadFile(stub->url("/installer.dmg"), target());
    QTRY_COMPARE_WITH_TIMEOUT(dl.bytesReceived(), qint64(5000), 10000);
    // The bar starts out hidden, so it is shown first; otherwise the check that cancelling hides
    // it would prove nothing.
    dl.showProgressBar();
    dl.cancelDownload();
    // An aborted reply may still have events queued, and none of them may surface as a signal or a
    // box.
    QTest::qWait(50);
    QCOMPARE(finished.size() + errors.size(), 0);
    QVERIFY(dl.informations.isEmpty());
    QVERIFY(!dl.isDownloading());
    QVERIFY(!dl.progressBar()->isVisible());
    QCOMPARE(contents(target()), QByteArray("previous"));
    QCOMPARE(strayFiles(), QStringList());

    // It can download again afterwards.
    stub->route("/again.dmg", HttpStub::ok("again"));
    dl.downloadFile(stub->url("/again.dmg"), target());
    // The spy was still empty after the cancel, so this signal can only come from the new
    // download.
    QVERIFY(finished.wait(10000));
    QCOMPARE(contents(target()), QByteArray("again"));
}

void tst_Downloader::cancelWhileAskingAboutRedirect()
{
    stub->route("/installer.dmg", HttpStub::redirect(302, "/next.dmg"));
    stub->route("/next.dmg", HttpStub::ok("next"));
    ScriptedDownloader dl;
    // Cancels from inside the question, and the script then answers yes. The downloader has to
    // notice on return that its download has ended and must not request /next.dmg.
    dl.duringQuestion = [&dl] { dl.cancelDownload(); };
    QSignalSpy finished(&dl, &Downloader::dlFinished);
    QSignalSpy errors(&dl, &Downloader::dlError);
    dl.downloadFile(stub->url("/installer.dmg"), target());
    // A cancel sends no signal to wait for, so the recorded question shows that the redirect was
    // reached.
    QTRY_COMPARE_WITH_TIMEOUT(dl.questions.size(), 1, 10000);
    QTest::qWait(50);
    QVERIFY(!dl.isDownloading());
    QCOMPARE(finished.size() + errors.size(), 0);
    QCOMPARE(stub->requests.size(), 1);
    QVERIFY(!QFile::exists(target()));
    QCOMPARE(strayFiles(), QStringList());
}

void tst_Downloader::destroyedMidDownload()
{
    HttpStub::Response slow = HttpStub::cutShort("some bytes", 1000);
    slow.hold = true;
    stub->route("/installer.dmg", slow);
    // Created on the heap so that the test picks the moment of destruction, once ten bytes have
    // arrived.
    auto *dl = new ScriptedDownloader;
    dl->downloadFile(stub->url("/installer.dmg"), target());
    QTRY_COMPARE_WITH_TIMEOUT(dl->bytesReceived(), qint64(10), 10000);
    delete dl;
    // Runs whatever is still queued, none of which may reach the deleted object.
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(target()));
    QCOMPARE(strayFiles(), QStringList());
}

void tst_Downloader::stalledServerFails()
{
    writeFile(target(), "previous");
    HttpStub::Response stalled = HttpStub::cutShort("some bytes", 1000);
    stalled.hold = true;
    stub->route("/installer.dmg", stalled);
    ScriptedDownloader dl;
    // The held answer is never released here, so the 200 ms limit on silence has to end the
    // transfer. The 10 s wait below is only a margin.
    dl.setTransferTimeout(200);
    QSignalSpy errors(&dl, &Downloader::dlError);
    dl.downloadFile(stub->url("/installer.dmg"), target());
    // A server gone silent ends the download as a failure, and another may start.
    QVERIFY(errors.wait(10000));
    QCOMPARE(errors.at(0).at(1).toInt(), -1);
    QCOMPARE(dl.informations.size(), 1);
    QVERIFY(!dl.isDownloading());
    QCOMPARE(contents(target()), QByteArray("previous"));
    QCOMPARE(strayFiles(), QStringList());
}

void tst_Downloader::progressBarRange_data()
{
    QTest::addColumn<qint64>("read");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("fraction"); // -1: busy bar

    QTest::newRow("small") << qint64(50) << qint64(200) << 0.25;
    // 3 GiB is 3221225472, beyond the int range a progress bar takes, so the values have to be
    // scaled down before they reach it.
    QTest::newRow("past 2 GiB") << (qint64(3) << 30) << (qint64(6) << 30) << 0.5;
    // Cut to 32 bits, 5 GiB would turn into 1 GiB.
    QTest::newRow("past 4 GiB, done") << (qint64(5) << 30) << (qint64(5) << 30) << 1.0;
    QTest::newRow("unknown size") << qint64(12345) << qint64(-1) << -1.0;
}

void tst_Downloader::progressBarRange()
{
    QFETCH(qint64, read);
    QFETCH(qint64, total);
    QFETCH(double, fraction);
    Downloader dl;
    // The signal is named as text on purpose: the spy is valid only while the signature is exactly
    // this one.
    QSignalSpy progress(&dl, SIGNAL(dlProgress(qlonglong,qlonglong)));
    QVERIFY(progress.isValid());
    // Calling the slot directly tests sizes of several GiB without transferring anything.
    dl.dlProgressSlot(read, total);
    QCOMPARE(progress.size(), 1);
    QCOMPARE(progress.at(0).at(0).toLongLong(), read);
    QCOMPARE(progress.at(0).at(1).toLongLong(), total);
    QProgressBar *bar = dl.progressBar();
    if (fraction < 0) {
        // With minimum and maximum both 0, Qt draws a busy indicator instead of a percentage.
        QCOMPARE(bar->maximum(), 0);
    } else {
        QVERIFY(bar->maximum() > 0);
        // Only the ratio is compared, which leaves the bar's scale free: 50 of 200 has to show as
        // a quarter, whatever the maximum is.
        QCOMPARE(double(bar->value()) / bar->maximum(), fraction);
    }
}

void tst_Downloader::realMessageBox()
{
    // Without a script the boxes are real, modal and titled "HTTP".
    Downloader dl;
    QString seenTitle, seenText;
    QTimer closer;
    // The modal box blocks inside downloadFile but runs an event loop of its own, in which this
    // timer goes on firing. Ticks before the box is up find no message box and do nothing.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seenTitle = box->windowTitle();
            seenText = box->text();
            // Closing the box is what lets downloadFile return, so the checks below run only
            // afterwards.
            box->button(QMessageBox::Ok)->click();
        }
    });
    closer.start(10);
    const QString path = dir->filePath(QStringLiteral("missing/x.bin"));
    dl.downloadFile(stub->url("/x.bin"), path);
    QCOMPARE(seenTitle, QStringLiteral("HTTP"));
    QVERIFY(seenText.startsWith(QStringLiteral("Unable to save the file %1: ").arg(path)));
    QCOMPARE(dl.progressBar()->windowTitle(), QStringLiteral("update"));
}

// The progress bar and the message boxes are widgets, so the tests need a full QApplication.
QTEST_MAIN(tst_Downloader)
#include "tst_downloader.moc"
