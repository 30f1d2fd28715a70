#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Makes sure one process per key runs. The first holds a lock on a file in
// this user's private runtime folder and listens on a local socket beside it;
// later ones find the lock taken and may pass the first a short text message.
// The lock is the system's own on an open file: it ends with its holder,
// whatever way that ends, so nothing is ever left to take over by name.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The key for this program and user.
    static QString defaultKey(const QString &programName);

    // True when another process holds the key.
    bool isRunning() const { return !primary; }
    // Delivers a message to the running process; false when it could not be
    // reached within the time-out.
    bool sendMessage(const QString &message, int timeoutMs);
    // Becomes the running process when the holder has ended since this one
    // looked (call after a message could not be delivered); false while some
    // process holds the lock, listening or not yet.
    bool takeOverStaleLock();

signals:
    void messageReceived(const QString &message);

private:
    bool tryLock();
    void listenForOthers();
    void acceptConnections();

    QString socketPath;
    int lockFd = -1;
    QLocalServer *server = nullptr;
    bool primary = false;
};
