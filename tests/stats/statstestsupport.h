/*
 * Shared scaffolding for the statistics tests: it swaps the real machine for one the test controls
 * and stands in for the upload server. TestHome puts a FakePlatform with a temporary home in
 * place, so it must exist before the objects under test and outlive them. The free functions read,
 * write, scramble and unscramble files in that home. HttpStub collects requests as they arrive,
 * and the test then answers them by index.
 */
#pragma once

#include "stats/cybehaviorfileloader.h"
#include "stats/cybehaviorlib.h"
#include "stats/cyplatform.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A machine whose home folder, interfaces and clock the test decides.
class FakePlatform : public CYPlatform
{
public:
    QString home;
    // The all-zero address comes first, so a test that keeps the defaults also checks that it is
    // passed over for the second one.
    QStringList addresses{QStringLiteral("00:00:00:00:00:00"), QStringLiteral("52:54:00:12:34:56")};
    qint64 now = 1000;

    QString homeDir() const override { return home; }
    QStringList hardwareAddresses() const override { return addresses; }
    qint64 monotonicMsecs() const override { return now; }
    // Widened before multiplying, because an int product would overflow above 35791 minutes. 90
    // minutes add 5400000 ms.
    void advanceMinutes(int minutes) { now += qint64(minutes) * 60000; }
};

// A fresh home folder for one test function, installed as the machine's.
class TestHome
{
public:
    TestHome()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The folder is set before the platform is installed, so nobody can ask the current
        // platform for a home that is still empty.
        platform.home = dir.path();
        CYPlatform::setCurrent(&platform);
        g_HomePath.clear();
        initHomePath();
    }
    ~TestHome()
    {
        // Runs before the members are destroyed, so the global pointer is withdrawn while the
        // platform still exists.
        CYPlatform::setCurrent(nullptr);
        g_HomePath.clear();
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString statsFolder() const { return dir.path() + QStringLiteral("/.uuid"); }

    QTemporaryDir dir;
    FakePlatform platform;
};

// Aborts the whole run when the file cannot be opened, so an empty result is never mistaken for a
// fixture.
inline QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(QUORVEL_TEST_DATA "/stats/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// A missing file and an empty one both give an empty array; tests that care check the file's
// existence separately.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray decrypted(const QByteArray& stored)
{
    QByteArray plain;
    CYBehaviorFileLoader::Decrypt(stored, plain);
    return plain;
}

inline QByteArray encrypted(const QByteArray& plain)
{
    QByteArray stored;
    CYBehaviorFileLoader::Encryption(plain, stored);
    return stored;
}

// A minimal HTTP/1.1 server on 127.0.0.1 that records each request and holds
// it until the test answers, drops or ignores it.
class HttpStub
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        // Becomes null once the socket is deleted, which answer() checks before writing.
        QPointer<QTcpSocket> socket;
    };

    HttpStub()
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // One buffer per connection, kept alive by the lambda that captures it, since a
                // request may arrive in several pieces.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, buffer] { readFrom(socket, *buffer); });
            }
        });
        // No port is given, so the system picks a free one and url() has to ask the server for it.
        if (!server.listen(QHostAddress::LocalHost))
            qFatal("stub cannot listen on loopback");
    }

    QString url(const QString& pathAndQuery = QStringLiteral("/index.php?a=index&m=Xml&g=Admin")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(pathAndQuery);
    }

    // The index must be valid; the -1 of indexOf() is not. Each line in extraHeaders needs its own
    // line end, because only the blank line that closes the headers is added here.
    void answer(int index, int status, const QByteArray& body = QByteArray(), const QByteArray& extraHeaders = QByteArray())
    {
        QTcpSocket* socket = requests.at(index).socket;
        if (!socket)
            return;
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Stub\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
        socket->disconnectFromHost();
    }

    int indexOf(const QByteArray& bodyPart) const
    {
        for (int i = 0; i < requests.size(); ++i) {
            if (requests.at(i).body.contains(bodyPart))
                return i;
        }
        return -1;
    }

    QTcpServer server;
    QVector<Request> requests;
    bool dropNew = false; // close every request as soon as it is read

private:
    // Called for each piece that arrives; returns without recording until the headers and the
    // announced body are complete. Without a content-length header the body counts as 0 bytes.
    void readFrom(QTcpSocket* socket, QByteArray& buffer)
    {
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length").toInt();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        request.socket = socket;
        // Cleared so that the next request on this connection starts from nothing.
        buffer.clear();
        requests.append(request);
        if (dropNew)
            socket->abort();
    }
};
