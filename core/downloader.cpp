/*
 * Runs one HTTP transfer at a time into a QSaveFile. downloadFile() opens the target and hands
 * over to startRequest(), httpReadyRead() appends the chunks, and httpFinished() decides the
 * outcome: commit, failure, cancellation, or another request after an accepted redirect. Failures
 * found here go through failTransfer(), which records the reason and aborts, so they too end in
 * httpFinished(). m_downloading stays set from the opened target to that end, including while the
 * redirect question is open, and keeps a second download from replacing m_reply and m_file.
 */
#include "core/downloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>

#include <climits>

Downloader::Downloader(QObject *parent)
    : QObject(parent)
{
    m_progressBar.setWindowTitle(QObject::tr("update"));
}

Downloader::~Downloader()
{
    if (m_reply) {
        // Ending it here must not run the finish handler of a half-destroyed object.
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
    }
    discardFile();
}

void Downloader::downloadFile(QString url, QString fileName)
{
    if (m_downloading) {
        showProgressBar();
        return;
    }
    m_url = QUrl(url);
    // The query is not part of the name: a path of /files/setup.bin followed by ?v=2 gives
    // setup.bin. A path ending in a slash gives an empty name, so the target is the directory
    // itself and openTarget() refuses it.
    m_fileName = fileName.isEmpty()
        ? QStringLiteral("%1/%2").arg(QCoreApplication::applicationDirPath(), QFileInfo(m_url.path()).fileName())
        : fileName;
    // An existing file of that name is replaced only once the new one is complete.
    if (!openTarget())
        return;
    // Set only once the target is open: a refused target leaves the object idle, and no signal
    // follows.
    m_aborted = false;
    m_downloading = true;
    startRequest(m_url);
}

void Downloader::showProgressBar()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QRect();
    // On a 1920 by 1080 screen this is (860, 490).
    m_progressBar.move(geometry.width() / 2 - 100, geometry.height() / 2 - 50);
    m_progressBar.show();
}

void Downloader::startRequest(QUrl url)
{
    // Runs again for every followed redirect, so the reason and the byte count start afresh along
    // with the emptied file.
    m_failure.clear();
    m_written = 0;
    QNetworkRequest request(url);
    // The bytes as sent: a compressed body would be inflated past every limit here.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(m_transferTimeout);
    m_reply = m_netManager.get(request);
    m_reply->setReadBufferSize(readBufferBytes);
    connect(m_reply, SIGNAL(finished()), this, SLOT(httpFinished()));
    connect(m_reply, SIGNAL(readyRead()), this, SLOT(httpReadyRead()));
    connect(m_reply, SIGNAL(downloadProgress(qint64,qint64)), this, SLOT(dlProgressSlot(qint64,qint64)));
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Downloader::checkAnnouncedSize);
}

void Downloader::cancelDownload()
{
    // Must be set before abort(), which emits finished() at once: httpFinished() then runs inside
    // this call and reads the flag. With the reply already finished and the redirect question
    // open, the flag alone ends the download after the answer.
    m_aborted = true;
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void Downloader::httpReadyRead()
{
    // Once a failure is recorded nothing more is written, even if data is still buffered.
    if (!m_file || !m_reply || !m_failure.isEmpty())
        return;
    const QByteArray data = m_reply->readAll();
    // Checked before writing, so the file never grows past the limit: with a limit of 1000 and 900
    // written, a chunk of 100 is taken and one of 101 fails. failTransfer() may finish the whole
    // download before it returns and delete m_file, hence the immediate return.
    if (m_written + data.size() > m_maxBytes) {
        failTransfer(tr("more than %1 bytes").arg(m_maxBytes));
        return;
    }
    if (m_file->write(data) != data.size()) {
        failTransfer(m_file->errorString());
        return;
    }
    m_written += data.size();
}

void Downloader::dlProgressSlot(qint64 bytesRead, qint64 totalBytes)
{
    // The bar counts in int: a size past its range is shown in coarser steps,
    // an unknown size (-1) as a busy bar.
    qint64 maximum = totalBytes;
    qint64 value = bytesRead;
    if (maximum < 0) {
        maximum = 0;
        value = 0;
    }
    // Both numbers are halved together to keep their ratio: 1,000,000,000 of 3,000,000,000 is
    // shown as 500,000,000 of 1,500,000,000. The signal below still carries the real sizes.
    while (maximum > INT_MAX) {
        maximum >>= 1;
        value >>= 1;
    }
    value = qBound<qint64>(0, value, maximum);
    // The maximum goes first, because QProgressBar ignores a value outside its current range.
    m_progressBar.setMaximum(int(maximum));
    m_progressBar.setValue(int(value));
    emit dlProgress(bytesRead, totalBytes);
}

void Downloader::httpFinished()
{
    QNetworkReply *reply = m_reply;
    // A reply left behind by a redirect that was followed has nothing to report.
    if (!reply || (sender() && sender() != reply))
        return;

    // Comes before the error checks, since an aborted reply also reports an error and a cancelled
    // download must end without a message box.
    if (m_aborted) {
        discardFile();
        releaseReply();
        m_downloading = false;
        m_progressBar.hide();
        return;
    }

    // Whatever is still buffered belongs to the file.
    if (reply->error() == QNetworkReply::NoError)
        httpReadyRead();

    // Read after the last chunk, whose write may have failed just now. It takes precedence over
    // the reply's error, which after our own abort would only say that the operation was
    // cancelled.
    QString failure = m_failure;
    int code = 0;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError) {
        failure = reply->errorString();
    } else if (failure.isEmpty() && !target.isEmpty()) {
        // A target may be relative: c.zip seen from /a/b.zip becomes /a/c.zip.
        const QUrl next = m_url.resolved(target);
        const QString scheme = next.scheme().toLower();
        // Only another web address is offered; a server does not get to point
        // the download at a local file.
        bool follow = false;
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            // The question runs its own event loop, in which this object may be deleted; after
            // that no member may be touched.
            QPointer<Downloader> self(this);
            follow = askQuestion(tr("Redirect to %1 ?").arg(next.toString()));
            if (!self)
                return;
            if (m_aborted) {
                // Cancelled while the question was open.
                discardFile();
                releaseReply();
                m_downloading = false;
                m_progressBar.hide();
                return;
            }
        }
        if (follow) {
            m_url = next;
            releaseReply();
            // Start again into an empty file.
            discardFile();
            // openTarget() has already shown its message box, so only the signal is left to send.
            if (!openTarget()) {
                m_downloading = false;
                m_progressBar.hide();
                emit dlError(m_fileName, -1);
                return;
            }
            startRequest(m_url);
            return;
        }
        // A declined redirect and a target with another scheme both end here, without a message
        // box.
        code = -2;
    } else if (failure.isEmpty() && status != 200) {
        // Not an error to Qt (a 204, a 3xx without a target, ...), yet no file.
        failure = QStringLiteral("HTTP %1 %2")
                      .arg(status)
                      .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                      .trimmed();
    } else if (failure.isEmpty()) {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // A connection can close early without an error: 600 bytes of an announced 1000 fail here.
        // Without a usable length header there is nothing to compare and the file is committed as
        // it is.
        if (known && announced != m_written)
            failure = tr("%1 of %2 bytes received").arg(m_written).arg(announced);
        else if (!m_file->commit())
            failure = m_file->errorString();
    }

    if (!failure.isEmpty())
        code = -1;
    if (code != 0)
        discardFile();
    // The state is cleared before the message box and the signals, so that a slot of dlFinished or
    // dlError can start the next download.
    releaseReply();
    delete m_file;
    m_file = nullptr;
    m_downloading = false;
    m_progressBar.hide();

    if (code == -1) {
        QPointer<Downloader> self(this);
        showInformation(tr("Download failed: %1.").arg(failure));
        if (!self)
            return;
    }
    if (code == 0)
        emit dlFinished(m_fileName);
    else
        emit dlError(m_fileName, code);
}

void Downloader::showInformation(const QString &text)
{
    QMessageBox::information(nullptr, tr("HTTP"), text, QMessageBox::Ok);
}

bool Downloader::askQuestion(const QString &text)
{
    return QMessageBox::question(nullptr, tr("HTTP"), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Expects m_file to be null, or the old object would leak. On success m_file is open for writing;
// on failure it is null again and the user has been told.
bool Downloader::openTarget()
{
    QString error;
    if (QFileInfo(m_fileName).isDir()) {
        // The address named no file; let the system say why it cannot be written.
        QFile probe(m_fileName);
        if (!probe.open(QIODevice::WriteOnly))
            error = probe.errorString();
        else
            probe.close();
        if (error.isEmpty())
            error = QStringLiteral("Is a directory");
    } else {
        m_file = new QSaveFile(m_fileName);
        if (m_file->open(QIODevice::WriteOnly))
            return true;
        error = m_file->errorString();
        delete m_file;
        m_file = nullptr;
    }
    showInformation(tr("Unable to save the file %1: %2.").arg(m_fileName, error));
    return false;
}

void Downloader::failTransfer(const QString &reason)
{
    // The reason is stored first because abort() runs httpFinished() before it returns.
    m_failure = reason;
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void Downloader::discardFile()
{
    if (!m_file)
        return;
    // Without a commit the temporary file is dropped and the target stays untouched.
    m_file->cancelWriting();
    delete m_file;
    m_file = nullptr;
}

void Downloader::releaseReply()
{
    if (!m_reply)
        return;
    m_reply->disconnect(this);
    // Not deleted directly: this runs inside a slot called by the reply itself.
    m_reply->deleteLater();
    m_reply = nullptr;
}

// Ends an oversized transfer as soon as the headers tell, before the body is fetched. A length
// equal to the limit passes, and an unannounced one is left to the check in httpReadyRead().
void Downloader::checkAnnouncedSize()
{
    if (!m_reply)
        return;
    bool known = false;
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > m_maxBytes)
        failTransfer(tr("more than %1 bytes").arg(m_maxBytes));
}
