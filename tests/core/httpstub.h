/*
 * Plays back canned HTTP answers so that a client can be driven against exact heads, lengths and
 * ways of closing. The static builders make a Response, route() files it under a path, and
 * accept() ties each new socket to readRequest(), which gathers input up to the blank line, logs
 * the request and writes the answer. After the body comes filler, an open connection that waits
 * for release(), or a close. All of this runs from socket signals, so the owning thread's event
 * loop must be turning.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

// A scripted HTTP/1.1 server on 127.0.0.1 (port chosen by the system), one
// answer per path, every connection closed after its answer.
class HttpStub : public QObject
{
    Q_OBJECT
public:
    struct Response
    {
        // The blank line that ends the headers is left out here; readRequest() adds it, which lets
        // a builder append further header lines.
        QByteArray head;          // status line and header lines, each ending in CRLF
        QByteArray body;
        bool hold = false;        // send head and body, then keep the connection open
        // Above zero this wins over `hold`: the connection closes once the filler is out.
        qint64 fillerBytes = 0;   // after the body, stream this many filler bytes
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        // A header sent twice keeps its last value.
        QHash<QByteArray, QByteArray> headers; // lower-case names
    };

    static Response ok(const QByteArray &body, const QByteArray &type = "application/octet-stream")
    {
        return answer(200, "OK", body, type);
    }
    static Response answer(int status, const QByteArray &reason, const QByteArray &body,
                           const QByteArray &type = "text/plain")
    {
        Response r;
        r.head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
        r.body = body;
        return r;
    }
    static Response redirect(int status, const QByteArray &location)
    {
        Response r = answer(status, "Moved", QByteArray());
        r.head += "Location: " + location + "\r\n";
        return r;
    }
    // Announces `announced` bytes, sends `body`, then closes.
    static Response cutShort(const QByteArray &body, qint64 announced)
    {
        // cutShort("abc", 10) sends three bytes under a length of ten, so the client sees the
        // close seven bytes early.
        Response r;
        r.head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(announced) + "\r\nConnection: close\r\n";
        r.body = body;
        return r;
    }
    // No length: the body ends when the connection closes, after `bytes` bytes.
    static Response stream(qint64 bytes)
    {
        Response r;
        r.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        r.fillerBytes = bytes;
        return r;
    }

    HttpStub()
    {
        connect(&server, &QTcpServer::newConnection, this, &HttpStub::accept);
        // A failure to listen shows only in listening(); url() needs the port, so ask that first.
        server.listen(QHostAddress::LocalHost, 0);
    }

    bool listening() const { return server.isListening(); }
    QString url(const QByteArray &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(QString::fromLatin1(path));
    }
    // A second call for the same path replaces the first. Give the path without a query, since
    // lookup strips it.
    void route(const QByteArray &path, const Response &response) { routes.insert(path, response); }

    // Ends every held connection.
    void release()
    {
        // A client may have hung up already and its socket been deleted, which leaves the QPointer
        // null.
        for (const QPointer<QTcpSocket> &socket : qAsConst(held)) {
            if (socket)
                socket->disconnectFromHost();
        }
        held.clear();
    }

    QList<Request> requests;
    // Counts bytes handed to the sockets over all connections, not bytes the clients have read.
    qint64 fillerSent = 0;

private:
    void accept()
    {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        }
    }

    void readRequest(QTcpSocket *socket)
    {
        QByteArray &buffer = pending[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // This ends the life of the reference `buffer`; `lines` holds copies.
        pending.remove(socket);
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        requests.append(request);
        // One answer per connection: whatever the client sends after its headers is ignored.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

        // Routed by path alone; a query does not matter.
        const QByteArray path = request.path.left(request.path.indexOf('?'));
        const Response response = routes.value(path.isEmpty() ? request.path : path, answer(404, "Not Found", "no such page"));
        socket->write(response.head + "\r\n" + response.body);
        if (response.fillerBytes > 0) {
            // Shared because connect() stores a copy of `feed`, and that copy and the direct call
            // below must count down together.
            auto left = std::make_shared<qint64>(response.fillerBytes);
            auto feed = [this, socket, left] {
                // Keep a little ahead of the reader; stop when it goes away or all is sent.
                while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState
                       && socket->bytesToWrite() < 256 * 1024) {
                    const qint64 chunk = qMin<qint64>(*left, 64 * 1024);
                    socket->write(QByteArray(int(chunk), 'x'));
                    *left -= chunk;
                    fillerSent += chunk;
                }
                // Waits for the socket's buffer to drain; the last bytesWritten signal brings
                // control back here to close.
                if (*left == 0 && socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, feed);
            feed();
        } else if (response.hold) {
            held.append(socket);
        } else {
            // Qt sends what is still buffered before it closes, so the body is not lost.
            socket->disconnectFromHost();
        }
    }

    QTcpServer server;
    QHash<QByteArray, Response> routes;
    QHash<QTcpSocket *, QByteArray> pending;
    QList<QPointer<QTcpSocket>> held;
};
