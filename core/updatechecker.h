#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches the XML update description from an address the caller gives and
// reports the newest build number and this platform's download address:
//   <updateinfo><buildnumber>35</buildnumber><url><macx>…</macx></url></updateinfo>
// It does not compare the number with the running version; the receiver does.
class UpdateChecker : public QObject
{
    Q_OBJECT
public:
    // A description is a few hundred bytes; anything longer than this is not
    // one, and is dropped before it can fill the memory.
    static constexpr qint64 maxDescriptionBytes = 64 * 1024;

    // A server that neither answers nor fails is given up after this long
    // without a byte, and the check ends as a failure.
    static constexpr int defaultTransferTimeout = 30000;

    explicit UpdateChecker(QObject *parent = nullptr);
    void setTransferTimeout(int msecs) { m_transferTimeout = msecs; }

    // Sends one GET; each answer ends in exactly one versionCheckFinished().
    // An empty address sends nothing.
    void checkIfNewVersion(QString url);
    void tip(QString);

    // The build number and address held by a description; (0, "") when the
    // text is not one.
    static void parseDescription(const QByteArray &body, int *webver, QString *dlurl);

signals:
    // (0, "") for any failure, (n, "") for n below 1, else (n, address).
    void versionCheckFinished(int webver, QString dlurl);

protected slots:
    void onPageLoaded(QNetworkReply *reply);

private:
    QNetworkAccessManager *m_netManager;
    int m_transferTimeout = defaultTransferTimeout;
};
