#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Posts the statistics to the statistics server and reports an acknowledged upload.
class CYHttpPostMode : public QObject
{
    Q_OBJECT
public:
    explicit CYHttpPostMode(QObject* parent = nullptr);
    ~CYHttpPostMode() override;

    void setPostAdress(QString address);
    // A server that neither answers nor fails is given up after this long.
    void setTransferTimeout(int msecs) { transferTimeout = msecs; }
    static constexpr int DefaultTransferTimeout = 30000;
    // An answer is a few words; one longer than this is cut off unread and the
    // upload counts as failed, so a server cannot fill the memory.
    static constexpr qint64 MaxAnswerBytes = 64 * 1024;

signals:
    void replyStr(QString);
    void replyUUIDStr(QString);
    // The upload built at revision was stored.
    void sigToResetData(quint64 revision);

public slots:
    void replyFinished(QNetworkReply* reply);
    void replyUUIDFinished(QNetworkReply* reply);
    void onPostByteArray(QByteArray src, quint64 revision = 0);
    void onPostUUID(QByteArray src);

private:
    QNetworkReply* send(QNetworkAccessManager* manager, const QString& address, const QByteArray& body);

    QNetworkAccessManager* postManager;
    QNetworkAccessManager* uuidManager;
    QString postAddress;
    QString uuidAddress;
    int transferTimeout = DefaultTransferTimeout;
};
