#include "platform/singleinstance.h"

#include "platform/runtimefolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "quorvel.instance", QtCriticalMsg)

namespace {
// A message is a short command; anything longer is not ours.
constexpr qint64 MaxMessageBytes = 4096;
} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent)
{
    const QString folder = QString::fromStdString(RuntimeFolder::path());
    if (folder.isEmpty()) {
        // Not even the home folder holds one of this user's own: run, but
        // reachable by no one.
        qCWarning(lcInstance) << "no private runtime folder; not checking for another instance";
        primary = true;
        return;
    }
    socketPath = QDir(folder).filePath(key + QStringLiteral(".sock"));
    const QByteArray lockPath = QFile::encodeName(QDir(folder).filePath(key + QStringLiteral(".lock")));
    // Never removed: a start that opened the old file and one that made a new
    // one would each hold "the" lock.
    lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        qCWarning(lcInstance) << "cannot open the instance lock:" << lockPath << std::strerror(errno);
    primary = tryLock();
    if (primary)
        listenForOthers();
}

bool SingleInstance::tryLock()
{
    // The kernel lets exactly one open file hold it, and drops it when the
    // holder ends.
    return lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0;
}

bool SingleInstance::takeOverStaleLock()
{
    if (primary)
        return true;
    if (!tryLock())
        return false;
    qCInfo(lcInstance) << "took over from an instance that has ended";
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
    if (lockFd >= 0)
        ::close(lockFd);
}

QString SingleInstance::defaultKey(const QString &programName)
{
    return QStringLiteral("%1-%2").arg(programName).arg(::getuid());
}

bool SingleInstance::sendMessage(const QString &message, int timeoutMs)
{
    if (primary || socketPath.isEmpty())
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
