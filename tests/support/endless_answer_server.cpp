/*
 * Serves deliberately awkward HTTP answers on the loopback interface and counts connections,
 * requests and queued body bytes. Each accepted socket gathers its request until the blank line
 * after the headers, then answer() picks the response by mode. For the streaming modes, the
 * written-bytes signals call feed() or feedChunks() again to top up the queue. With unpacedChunked
 * this runs in the server's own thread while the test reads the counters from another, so they
 * must be atomic.
 */
#include "tests/support/endless_answer_server.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <functional>

#include "tests/support/stand_in_tls.h"

namespace hc::test {
namespace {

constexpr qint64 kPiece = 64 * 1024;
// What is kept queued for the client, so that the server sends only what the connection takes.
constexpr qint64 kQueued = 4 * kPiece;
constexpr qint64 kPageDocumentBytes = 100 * 1000;

QByteArray listingPage(const QByteArray& requestPath, qint64 documents, int page) {
    // "/v1/projects/p/databases/(default)/documents/users/u/records?pageSize=20&..." names the documents
    // "projects/p/databases/(default)/documents/users/u/records/<id>".
    auto prefix = requestPath.mid(requestPath.indexOf("/v1/") + 4);
    prefix = prefix.left(prefix.indexOf('?'));
    static const QByteArray filler(kPageDocumentBytes, 'a');
    QByteArray body = "{\"documents\":[";
    // The page number is part of each id, so pages do not repeat a document: page 2 starts at
    // p2d0. With 0 documents the array stays empty, but the token still offers another page.
    for (qint64 i = 0; i < documents; ++i) {
        body += (i ? "," : "");
        body += "{\"name\":\"" + prefix + "/p" + QByteArray::number(page) + "d" + QByteArray::number(i) +
                "\",\"fields\":{\"filler\":{\"stringValue\":\"" + filler + "\"}}}";
    }
    return body + "],\"nextPageToken\":\"token-" + QByteArray::number(page) + "\"}";
}

// What waits to go out on the connection: a TLS socket passes what it is given on, encrypted, at once.
qint64 queuedBytes(QTcpSocket* socket) {
    const auto* tls = qobject_cast<QSslSocket*>(socket);
    // Without the encrypted count a TLS queue would look empty, and the feed loops would keep
    // adding to it.
    return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

// Calls `more` whenever the connection took some of what waited.
void whenWritten(QTcpSocket* socket, const std::function<void()>& more) {
    // With the socket as context, the connection ends with it and `more` is not run on a deleted
    // socket.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, socket, more);
    }
}

} // namespace

EndlessAnswerServer::EndlessAnswerServer(qint64 announcedLength)
    : EndlessAnswerServer(announcedLength > 0 ? Mode::announcedLength : Mode::endless, announcedLength) {}

EndlessAnswerServer::EndlessAnswerServer(Mode mode, qint64 count) : m_mode(mode), m_count(count) {
    if (mode != Mode::unpacedChunked) {
        m_server = new LoopbackServer(this);
        connect(m_server, &LoopbackServer::connectionReady, this, &EndlessAnswerServer::onNewConnection);
        m_server->listenOnLoopback();
        m_port = m_server->serverPort();
        return;
    }
    // Its own thread writes whenever the connection takes more, however busy the client's loop is.
    m_thread = std::make_unique<QThread>();
    m_thread->start();
    // Has no parent, since an object with a parent cannot be moved to another thread.
    auto* context = new QObject;
    context->moveToThread(m_thread.get());
    // Blocks until the lambda has run, so m_port is set when the constructor returns. The server
    // is created in the thread that will handle its sockets.
    QMetaObject::invokeMethod(
        context,
        [this, context] {
            m_server = new LoopbackServer(context);
            connect(m_server, &LoopbackServer::connectionReady, context,
                    [this](QTcpSocket* socket) { onNewConnection(socket); });
            m_server->listenOnLoopback();
            m_port = m_server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    connect(m_thread.get(), &QThread::finished, context, &QObject::deleteLater);
}

EndlessAnswerServer::~EndlessAnswerServer() {
    if (m_thread) {
        // The server and its connections go in their own thread.
        QMetaObject::invokeMethod(
            m_server->parent(), [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        // Destroying a QThread that still runs aborts the program, so the thread must have ended
        // before m_thread goes.
        m_thread->quit();
        m_thread->wait();
    }
}

std::string EndlessAnswerServer::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

void EndlessAnswerServer::onNewConnection(QTcpSocket* socket) {
    ++m_connections;
    // Shared, because the lambda is copied into the signal connection and both copies must fill
    // one buffer.
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    const auto take = [this, socket, request] {
        // Taken before the new bytes are added, so just the read that completes the headers
        // triggers an answer; later bytes are stored but not answered.
        const bool started = request->contains("\r\n\r\n");
        *request += socket->readAll();
        if (started || !request->contains("\r\n\r\n")) {
            return;
        }
        ++m_requests;
        answer(socket, *request);
    };
    connect(socket, &QTcpSocket::readyRead, socket, take);
    // Bytes that arrived before readyRead was connected raise no new signal, so they are read
    // here.
    if (socket->bytesAvailable() > 0) {
        take();
    }
}

void EndlessAnswerServer::answer(QTcpSocket* socket, const QByteArray& request) {
    const auto requestLine = request.left(request.indexOf("\r\n"));
    const auto path = requestLine.mid(requestLine.indexOf(' ') + 1).split(' ').value(0);
    if (m_mode == Mode::raw) {
        socket->write(m_rawAnswer);
        if (m_count == 0) {
            socket->disconnectFromHost();
        }
        return;
    }
    if (m_mode == Mode::redirect) {
        // The scheme the request came with: Qt follows no redirect from https to plain http by itself.
        const QByteArray scheme = qobject_cast<QSslSocket*>(socket) ? "https" : "http";
        socket->write("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + scheme +
                      "://127.0.0.1:" + QByteArray::number(m_count) + path +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    switch (m_mode) {
    case Mode::announcedLength:
        socket->write(head + "Content-Length: " + QByteArray::number(m_count) + "\r\n\r\n");
        return;
    case Mode::pageChain: {
        // m_requests was raised before this call, so the first page is number 1.
        const auto body = listingPage(path, m_count, m_requests);
        socket->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        m_sent += body.size();
        return;
    }
    case Mode::unpacedChunked:
        // The 2-byte chunk opens a JSON string that the fed letters continue; it is not counted in
        // m_sent.
        socket->write(head + "Transfer-Encoding: chunked\r\n\r\n2\r\n{\"\r\n");
        whenWritten(socket, [this, socket] { feedChunks(socket); });
        feedChunks(socket);
        return;
    default:
        // No length is given, so the body lasts until the connection closes.
        socket->write(head + "\r\n{\"name\":\"");
        whenWritten(socket, [this, socket] { feed(socket); });
        feed(socket);
        return;
    }
}

void EndlessAnswerServer::feed(QTcpSocket* socket) {
    static const QByteArray piece(kPiece, 'a');
    while (socket->state() == QAbstractSocket::ConnectedState && queuedBytes(socket) < kQueued) {
        socket->write(piece);
        m_sent += kPiece;
    }
}

void EndlessAnswerServer::feedChunks(QTcpSocket* socket) {
    // The size line is hexadecimal: 65536 is written as 10000.
    static const QByteArray chunk =
        QByteArray::number(kPiece, 16) + "\r\n" + QByteArray(kPiece, 'a') + "\r\n";
    // The limit is tested before each chunk, and m_sent totals over all connections: a count of
    // 100000 lets two chunks out, 131072 bytes.
    while (socket->state() == QAbstractSocket::ConnectedState && queuedBytes(socket) < kQueued &&
           (m_count == 0 || m_sent < m_count)) {
        socket->write(chunk);
        m_sent += kPiece;
    }
}

} // namespace hc::test
