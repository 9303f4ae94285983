#include "tests/support/endless_answer_server.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace hc::test {
namespace {

constexpr qint64 kPiece = 64 * 1024;
// What is kept queued for the client, so that the server sends only what the client reads.
constexpr qint64 kQueued = 4 * kPiece;

} // namespace

EndlessAnswerServer::EndlessAnswerServer(qint64 announcedLength)
    : m_server(new QTcpServer(this)), m_announcedLength(announcedLength) {
    connect(m_server, &QTcpServer::newConnection, this, &EndlessAnswerServer::onNewConnection);
    m_server->listen(QHostAddress::LocalHost);
}

EndlessAnswerServer::~EndlessAnswerServer() = default;

std::string EndlessAnswerServer::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(m_server->serverPort());
}

void EndlessAnswerServer::onNewConnection() {
    while (auto* socket = m_server->nextPendingConnection()) {
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            const bool started = request->contains("\r\n\r\n");
            *request += socket->readAll();
            if (started || !request->contains("\r\n\r\n")) {
                return;
            }
            ++m_requests;
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
            if (m_announcedLength > 0) {
                head += "Content-Length: " + QByteArray::number(m_announcedLength) + "\r\n\r\n";
                socket->write(head);
                return;
            }
            socket->write(head + "\r\n{\"name\":\"");
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
            feed(socket);
        });
    }
}

void EndlessAnswerServer::feed(QTcpSocket* socket) {
    static const QByteArray piece(kPiece, 'a');
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kQueued) {
        socket->write(piece);
        m_sent += kPiece;
    }
}

} // namespace hc::test
