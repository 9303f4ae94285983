/*
 * Turns bytes from loopback sockets into requests and writes back answers. Each live connection
 * has an entry in m_buffers; onReadyRead() collects bytes there, cuts off complete requests, logs
 * them and passes them to answer(). That method lets the first matching injected fault take the
 * request, and otherwise the first matching route produces the response. Held and deferred
 * requests leave their connection open without an answer. All of this runs in socket signals, so
 * the thread's event loop must be running for requests to be served.
 */
#include "tests/support/stand_in_server.h"

#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <stdexcept>

#include "tests/support/stand_in_tls.h"

namespace hc::test {
namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// The parser stores names in lower case, so the lookup ignores case. A missing header and one with
// an empty value both give an empty result.
QByteArray StandInRequest::header(const QByteArray& name) const {
    auto it = headers.find(name.toLower());
    return it == headers.end() ? QByteArray() : it->second;
}

StandInResponse StandInResponse::json(int status, const nlohmann::json& body) {
    return StandInResponse{status, "application/json", QByteArray::fromStdString(body.dump())};
}

StandInServer::StandInServer() : m_server(new LoopbackServer(this)) {
    if (!m_server->listenOnLoopback()) {
        throw std::runtime_error("stand-in server cannot listen: " + m_server->errorString().toStdString());
    }
    // The port is remembered because resume() must listen on the same one: clients keep the
    // address they were given.
    m_port = m_server->serverPort();
    connect(m_server, &LoopbackServer::connectionReady, this, &StandInServer::onNewConnection);
}

StandInServer::~StandInServer() {
    stop();
}

quint16 StandInServer::port() const {
    return m_port;
}

std::string StandInServer::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(port());
}

void StandInServer::route(const QByteArray& method, const QString& path, Handler handler) {
    m_routes.push_back(Route{method, path, false, std::move(handler)});
}

void StandInServer::routePrefix(const QByteArray& method, const QString& prefix, Handler handler) {
    m_routes.push_back(Route{method, prefix, true, std::move(handler)});
}

void StandInServer::injectFault(Fault fault, int count) {
    for (int i = 0; i < count; ++i) {
        m_faults.push_back(fault);
    }
}

void StandInServer::resume() {
    if (!m_server->isListening() && !m_server->listenOnLoopback(m_port)) {
        throw std::runtime_error("stand-in server cannot listen again: " +
                                 m_server->errorString().toStdString());
    }
}

bool StandInServer::isListening() const {
    return m_server->isListening();
}

void StandInServer::stop() {
    m_server->close();
    m_server->dropUnready();
    for (auto& [socket, buffer] : m_buffers) {
        // The signals are cut before abort(), which can emit disconnected: its handler would erase
        // the entry from m_buffers while this loop walks over the map.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_buffers.clear();
    m_held = 0;
}

void StandInServer::onNewConnection(QTcpSocket* socket) {
    socket->setParent(this);
    // Creates the empty buffer. An entry here marks the connection as live, and onReadyRead()
    // ignores a socket without one.
    m_buffers[socket];
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.erase(socket);
        socket->deleteLater();
    });
    // Bytes that came in before readyRead was connected may give no further signal, so they are
    // read now.
    if (socket->bytesAvailable() > 0) {
        onReadyRead(socket);
    }
}

void StandInServer::onReadyRead(QTcpSocket* socket) {
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end()) {
        return;
    }
    auto& buffer = it->second;
    buffer += socket->readAll();
    // Several requests may wait on one kept-alive connection.
    for (;;) {
        // An incomplete head or body stays in the buffer and is parsed again from its start at the
        // next readyRead.
        const auto headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        const auto lines = buffer.left(headerEnd).split('\n');
        const auto requestLine = lines.front().trimmed().split(' ');
        if (requestLine.size() != 3) {
            socket->abort();
            return;
        }
        StandInRequest request;
        request.method = requestLine[0];
        // The request target is a bare path, so a made-up host completes it into a URL that QUrl
        // can split.
        const QUrl target(QString::fromLatin1("http://stand-in") + QString::fromLatin1(requestLine[1]));
        request.path = target.path(QUrl::FullyDecoded);
        const auto query = requestLine[1].indexOf('?');
        request.rawPath = query < 0 ? requestLine[1] : requestLine[1].left(query);
        request.query = QUrlQuery(target.query(QUrl::FullyEncoded));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const auto colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
        }
        // Without a content-length the conversion gives 0, meaning no body. With the blank line at
        // 100 and a length of 20, the request ends at 124.
        const auto length = request.header("content-length").toLongLong();
        const auto total = headerEnd + 4 + length;
        if (buffer.size() < total) {
            return;
        }
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, total);
        m_requests.push_back(request);
        answer(socket, request);
        // Answering may have dropped the connection, for instance when a handler calls stop(). The
        // reference to the buffer would then dangle, so the loop must not go on.
        if (!m_buffers.contains(socket)) {
            return;
        }
    }
}

void StandInServer::answer(QTcpSocket* socket, const StandInRequest& request) {
    const auto faulted = std::find_if(m_faults.begin(), m_faults.end(), [&](const Fault& fault) {
        return (fault.method.isEmpty() || fault.method == request.method) &&
               request.path.contains(fault.pathContains);
    });
    if (faulted != m_faults.end()) {
        // Copied before the erase, which invalidates the iterator. Each queued entry serves one
        // request, and entries that do not match stay queued for later ones.
        const auto fault = *faulted;
        m_faults.erase(faulted);
        switch (fault.kind) {
        case Fault::noAnswer:
            ++m_held;
            return;
        case Fault::deferred:
            m_deferred.emplace_back(socket, request);
            return;
        case Fault::brokenOff: {
            // Announces 23 bytes and sends 8. disconnectFromHost() still writes out what is
            // pending before it closes, which abort() would throw away.
            StandInResponse partial{200, "application/json", "{\"idToken\": \"abcdefgh\"}"};
            partial.sentBytes = 8;
            send(socket, partial);
            socket->disconnectFromHost();
            return;
        }
        case Fault::malformedBody:
            send(socket, StandInResponse{200, "application/json", "{\"idToken\": \"tru"});
            return;
        case Fault::status:
            send(socket,
                 StandInResponse{fault.statusCode, fault.body.isEmpty() ? "text/plain" : "application/json",
                                 fault.body.isEmpty() ? reasonPhrase(fault.statusCode) : fault.body});
            return;
        }
    }
    answerFromRoutes(socket, request);
}

void StandInServer::releaseDeferred() {
    // The queue is emptied first, so the loop works on its own list. A client that has gone away
    // leaves a null QPointer and is skipped.
    auto deferred = std::exchange(m_deferred, {});
    for (auto& [socket, request] : deferred) {
        if (socket) {
            answerFromRoutes(socket, request);
        }
    }
}

void StandInServer::answerFromRoutes(QTcpSocket* socket, const StandInRequest& request) {
    // Routes are tried in the order they were added and the first match wins, so an exact route
    // must be added before a prefix route that covers it.
    for (const auto& route : m_routes) {
        if (route.method == request.method &&
            (route.prefix ? request.path.startsWith(route.path) : request.path == route.path)) {
            send(socket, route.handler(request));
            return;
        }
    }
    send(socket, StandInResponse::json(404, {{"error", {{"code", 404}, {"message", "Not Found"}}}}));
}

void StandInServer::send(QTcpSocket* socket, const StandInResponse& response) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " +
                      reasonPhrase(response.status) + "\r\nContent-Type: " + response.contentType;
    for (const auto& [name, value] : response.extraHeaders) {
        head += "\r\n" + name + ": " + value;
    }
    if (!response.chunked) {
        head += "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                "\r\nConnection: keep-alive\r\n\r\n";
        // A server that stalls: the whole length announced, only the first bytes sent.
        socket->write(head + (response.sentBytes ? response.body.left(*response.sentBytes) : response.body));
        return;
    }
    head += "\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n";
    QByteArray chunks;
    constexpr qsizetype kChunk = 4096;
    // Each chunk is preceded by its size in hexadecimal: 5000 bytes go out as chunks of "1000"
    // (4096) and "388" (904). An empty body leaves just the closing zero chunk.
    for (qsizetype at = 0; at < response.body.size(); at += kChunk) {
        const auto part = response.body.mid(at, kChunk);
        chunks += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    socket->write(head + chunks + "0\r\n\r\n");
}

} // namespace hc::test
