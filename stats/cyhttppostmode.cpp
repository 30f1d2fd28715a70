#include "stats/cyhttppostmode.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {
const char kRevisionProperty[] = "cyRevision";

QString textUpToFirstZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}
} // namespace

CYHttpPostMode::CYHttpPostMode(QObject* parent)
    : QObject(parent)
    , postManager(new QNetworkAccessManager(this))
    , uuidManager(new QNetworkAccessManager(this))
{
    postManager->setObjectName(QStringLiteral("postManager"));
    uuidManager->setObjectName(QStringLiteral("uuidManager"));
    connect(postManager, &QNetworkAccessManager::finished, this, &CYHttpPostMode::replyFinished);
    connect(uuidManager, &QNetworkAccessManager::finished, this, &CYHttpPostMode::replyUUIDFinished);
}

CYHttpPostMode::~CYHttpPostMode()
{
    // Deleted at once, not later: at exit no event loop would run a deleteLater.
    // Uploads still in flight are abandoned without reaching this object.
    postManager->disconnect(this);
    uuidManager->disconnect(this);
    delete postManager;
    delete uuidManager;
}

void CYHttpPostMode::setPostAdress(QString address)
{
    postAddress = address;
    uuidAddress = address;
}

QNetworkReply* CYHttpPostMode::send(QNetworkAccessManager* manager, const QString& address, const QByteArray& body)
{
    // Without an address nothing is sent: the upload stays unacknowledged, as any failed one.
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative())
        return nullptr;
    QNetworkRequest request(url);
    // The server expects this content type with the raw body below.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setTransferTimeout(transferTimeout);
    // The bytes as sent: Qt would inflate a compressed answer past any limit.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = manager->post(request, body);
    // Past the limit Qt stops reading from the socket, and the reply is ended.
    reply->setReadBufferSize(MaxAnswerBytes + 1);
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > MaxAnswerBytes)
            reply->abort();
    });
    return reply;
}

void CYHttpPostMode::onPostByteArray(QByteArray src, quint64 revision)
{
    const QByteArray body = QByteArrayLiteral("++++++++++") + src + QByteArrayLiteral("----------");
    if (QNetworkReply* reply = send(postManager, postAddress, body))
        reply->setProperty(kRevisionProperty, revision);
}

void CYHttpPostMode::onPostUUID(QByteArray src)
{
    send(uuidManager, uuidAddress, src);
}

void CYHttpPostMode::replyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    // Qt reports a redirect or any other non-2xx answer without an error when
    // it carries no error status; only a 2xx means the server stored the data.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        return;
    emit replyStr(textUpToFirstZero(reply->readAll()));
    emit sigToResetData(reply->property(kRevisionProperty).toULongLong());
}

void CYHttpPostMode::replyUUIDFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    emit replyUUIDStr(textUpToFirstZero(reply->readAll()));
}
