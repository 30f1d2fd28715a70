#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// A Unix datagram socket on the event loop, for talking to local programs
// through a socket file rather than a port that every user can reach. Every
// datagram received carries its sender's user id, as the kernel reports it.
class LocalDatagramSocket : public QObject
{
    Q_OBJECT
public:
    struct Datagram
    {
        QByteArray data;
        QByteArray sender; // the sender's address, for reply(); empty when it has none
        qint64 uid = -1;   // the sender's user id; -1 when unknown
    };

    explicit LocalDatagramSocket(QObject *parent = nullptr);
    ~LocalDatagramSocket() override;

    // Binds to the socket file `path` (mode 0600; the file must not exist), or
    // with an empty path to an address of the system's choosing, so that
    // answers can come back. False, with the reason in errorString(), on failure.
    bool bind(const QString &path = QString());
    bool sendTo(const QByteArray &data, const QString &path);
    // Sends to the socket bound at `path` and from then on takes datagrams
    // from that socket only: the system refuses every other sender, so nobody
    // can fill the queue and crowd its answers out. The path is looked up on
    // each call, so a socket bound there anew is followed.
    bool exchangeWith(const QByteArray &data, const QString &path);
    bool reply(const QByteArray &data, const Datagram &to);

    bool hasPendingDatagrams() const;
    Datagram receive();
    // True when the datagram comes from a process of the user running this one.
    static bool fromThisUser(const Datagram &datagram);

    QString errorString() const { return m_error; }

signals:
    void readyRead();

private:
    bool sendToAddress(const QByteArray &data, const void *address, unsigned length);

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QString m_boundPath;
    quint64 m_boundInode = 0;
    QString m_error;
};
