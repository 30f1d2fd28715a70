#include "core/updatechecker.h"

#include <QDomDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>
#include <QXmlQuery>
#include <QXmlStreamReader>

namespace {

// A description is three elements deep. Writing a document out and querying it
// take stack frames per level, and the size limit still lets thousands of
// levels through, enough to overflow the stack.
constexpr int maxDescriptionDepth = 64;

// True for well-formed XML no deeper than that, read without recursion. What
// this strict reader cannot follow to its end is not measured, so not taken.
bool wellFormedAndShallow(const QByteArray &body)
{
    QXmlStreamReader reader(body);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > maxDescriptionDepth)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return !reader.hasError();
}

// The first string the query yields, line feeds removed. Asked as string()
// so that the value comes back as text: a serialised text node would give
// "&amp;" for every "&" of an address.
bool evaluateText(const QString &document, const QString &query, QString *out)
{
    QXmlQuery xmlQuery;
    if (!xmlQuery.setFocus(document))
        return false;
    xmlQuery.setQuery(query);
    if (!xmlQuery.isValid())
        return false;
    QStringList values;
    if (!xmlQuery.evaluateTo(&values))
        return false;
    QString text = values.value(0);
    text.remove(QLatin1Char('\n'));
    *out = text;
    return true;
}

} // namespace

UpdateChecker::UpdateChecker(QObject *parent)
    : QObject(parent)
    , m_netManager(new QNetworkAccessManager(this))
{
    connect(m_netManager, SIGNAL(finished(QNetworkReply*)), this, SLOT(onPageLoaded(QNetworkReply*)));
}

void UpdateChecker::checkIfNewVersion(QString url)
{
    if (url.isEmpty())
        return;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // Plain bytes only: the size limit below counts what is held in memory,
    // which a compressed body could multiply.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(m_transferTimeout);
    QNetworkReply *reply = m_netManager->get(request);
    // Past the limit Qt stops reading from the socket, and the reply is ended.
    reply->setReadBufferSize(maxDescriptionBytes + 1);
    auto tooLarge = [reply] {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if ((known && announced > maxDescriptionBytes) || reply->bytesAvailable() > maxDescriptionBytes)
            reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, tooLarge);
    connect(reply, &QNetworkReply::readyRead, reply, tooLarge);
}

void UpdateChecker::tip(QString) {}

void UpdateChecker::parseDescription(const QByteArray &body, int *webver, QString *dlurl)
{
    *webver = 0;
    dlurl->clear();

    if (!wellFormedAndShallow(body))
        return;
    QDomDocument doc;
    if (!doc.setContent(body))
        return;
    const QString document = doc.toString(1);

    QString number;
    if (!evaluateText(document, QStringLiteral("updateinfo/buildnumber/string()"), &number))
        return;
    *webver = number.toInt(); // 0 when it is not a decimal number
    if (*webver < 1)
        return;

    QString address;
    if (evaluateText(document, QStringLiteral("updateinfo/url/%1/string()").arg(QStringLiteral("macx")), &address))
        *dlurl = address;
}

void UpdateChecker::onPageLoaded(QNetworkReply *reply)
{
    int webver = 0;
    QString dlurl;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A body cut short or aborted at the size limit still carries status 200.
    if (reply->error() == QNetworkReply::NoError && status.isValid() && status.toInt() == 200) {
        const QByteArray body = reply->read(maxDescriptionBytes + 1);
        if (body.size() <= maxDescriptionBytes)
            parseDescription(body, &webver, &dlurl);
    }
    reply->deleteLater();
    emit versionCheckFinished(webver, dlurl);
}
