#include "platform/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "quorvel.instance")

namespace {
// A message is a short command; anything longer is not ours.
constexpr qint64 MaxMessageBytes = 4096;
} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent),
      socketPath(QDir::temp().filePath(key + QStringLiteral(".sock"))),
      lock(QDir::temp().filePath(key + QStringLiteral(".lock")))
{
    primary = lock.tryLock(0);
    if (primary)
        listenForOthers();
}

bool SingleInstance::takeOverStaleLock()
{
    if (primary)
        return true;
    // Removing fails while the holder keeps its lock on the file, so a live
    // instance that has not started listening yet keeps its place.
    if (!lock.removeStaleLockFile() || !lock.tryLock(0))
        return false;
    qCInfo(lcInstance) << "took over a lock left by an instance that is gone";
    primary = true;
    listenForOthers();
    return true;
}

void SingleInstance::listenForOthers()
{
    // Holding the lock makes any socket file left behind ours to replace.
    QLocalServer::removeServer(socketPath);
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath))
        qCWarning(lcInstance) << "cannot listen for other instances:" << server->errorString();
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance()
{
    if (server)
        server->close();
}

QString SingleInstance::defaultKey(const QString &programName)
{
    return QStringLiteral("%1-%2").arg(programName).arg(::getuid());
}

bool SingleInstance::sendMessage(const QString &message, int timeoutMs)
{
    if (primary)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(message.toUtf8());
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        // The sender writes one message and closes; what arrives until then is it.
        auto buffer = QSharedPointer<QByteArray>::create();
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > MaxMessageBytes)
                socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->isEmpty() && buffer->size() <= MaxMessageBytes)
                emit messageReceived(QString::fromUtf8(*buffer));
            socket->deleteLater();
        });
    }
}
