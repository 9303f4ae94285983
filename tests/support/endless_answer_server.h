#pragma once
// A local HTTP server that misbehaves as the cloud stand-in cannot: it answers every request with
// status 200 and a body that does not end (sent as fast as the client takes it, until the client goes),
// or with headers that announce a body it never sends.
#include <QObject>
#include <QtGlobal>
#include <string>

class QTcpServer;
class QTcpSocket;

namespace hc::test {

class EndlessAnswerServer : public QObject {
    Q_OBJECT
public:
    // `announcedLength` > 0: the headers give that Content-Length and no body follows.
    explicit EndlessAnswerServer(qint64 announcedLength = 0);
    ~EndlessAnswerServer() override;

    // "127.0.0.1:<port>".
    std::string hostAndPort() const;
    // Body bytes the clients have taken so far.
    qint64 bodyBytesSent() const { return m_sent; }
    int requests() const { return m_requests; }

private:
    void onNewConnection();
    void feed(QTcpSocket* socket);

    QTcpServer* m_server;
    qint64 m_announcedLength;
    qint64 m_sent = 0;
    int m_requests = 0;
};

} // namespace hc::test
