#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QProgressBar>
#include <QString>
#include <QUrl>

class QNetworkReply;
class QSaveFile;

// Downloads one file over HTTP, into the application directory unless the
// caller names the target, with a progress bar it can show, a question before
// following a redirect and a message box for each failure.
//
// The file is written beside the target and only put in its place once the
// whole body has arrived with status 200: a failed, cut-short or cancelled
// download leaves whatever was there before, and no partial file.
class Downloader : public QObject
{
    Q_OBJECT
public:
    // Nothing this program fetches comes near; a server that sends more (or
    // announces more) is cut off rather than allowed to fill the disk.
    static constexpr qint64 defaultMaxBytes = qint64(2) * 1024 * 1024 * 1024;
    // What Qt may hold in memory between two reads of the reply.
    static constexpr qint64 readBufferBytes = 256 * 1024;
    // A server that sends nothing for this long fails the download.
    static constexpr int defaultTransferTimeout = 30000;

    explicit Downloader(QObject *parent = nullptr);
    ~Downloader() override;

    // Starts a download into `fileName`, or into the application directory
    // under the last segment of the address's path when it is empty. While a
    // download runs the call only shows the progress bar.
    void downloadFile(QString url, QString fileName);
    // Centres the progress bar on the default screen and shows it.
    void showProgressBar();
    void startRequest(QUrl url);
    // Stops the running download; it ends without a signal.
    void cancelDownload();

    bool isDownloading() const { return m_downloading; }
    QString targetPath() const { return m_fileName; }
    QUrl currentUrl() const { return m_url; }
    QProgressBar *progressBar() { return &m_progressBar; }
    // Bytes of the running request's body written so far.
    qint64 bytesReceived() const { return m_written; }
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    void setTransferTimeout(int msecs) { m_transferTimeout = msecs; }

signals:
    void dlProgress(qint64 bytesRead, qint64 totalBytes);
    void dlFinished(QString fileName);
    // t: -1 the transfer failed, -2 a redirect was not followed.
    void dlError(QString fileName, int t);

public slots:
    void httpFinished();
    void httpReadyRead();
    void dlProgressSlot(qint64 bytesRead, qint64 totalBytes);

protected:
    // The modal boxes, one place each so that a test can answer them.
    virtual void showInformation(const QString &text);
    virtual bool askQuestion(const QString &text);

private:
    bool openTarget();
    void failTransfer(const QString &reason);
    void discardFile();
    void releaseReply();
    void checkAnnouncedSize();

    QUrl m_url;
    QNetworkAccessManager m_netManager;
    QNetworkReply *m_reply = nullptr;
    QSaveFile *m_file = nullptr;
    bool m_aborted = false;
    QString m_fileName;
    QProgressBar m_progressBar;
    bool m_downloading = false;

    // Set when this object ended the transfer itself (too large, write error).
    QString m_failure;
    qint64 m_written = 0;
    qint64 m_maxBytes = defaultMaxBytes;
    int m_transferTimeout = defaultTransferTimeout;
};
