#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

// Makes sure one process per key runs. The first holds a lock file and listens
// on a local socket beside it; later ones find the lock taken and may pass the
// first a short text message. A lock left by a crashed process is taken over.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The key for this program and user: processes of other users, or with
    // another TMPDIR, never see each other.
    static QString defaultKey(const QString &programName);

    // True when another process holds the key.
    bool isRunning() const { return !primary; }
    // Delivers a message to the running process; false when it could not be
    // reached within the time-out.
    bool sendMessage(const QString &message, int timeoutMs);
    // Becomes the running process when the holder of the lock is gone but its
    // lock file looks alive (process ids repeat in a PID namespace, so a
    // crashed holder's id can be ours). Call after a message could not be
    // delivered; false while some process really holds the lock.
    bool takeOverStaleLock();

signals:
    void messageReceived(const QString &message);

private:
    void listenForOthers();
    void acceptConnections();

    QString socketPath;
    QLockFile lock;
    QLocalServer *server = nullptr;
    bool primary = false;
};
