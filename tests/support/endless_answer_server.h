#pragma once
// A local HTTP server (https and plain http on one port, as the cloud stand-in) that misbehaves as the
// cloud stand-in cannot. By its mode it answers every request
// with status 200 and
// - endless: a body that does not end, sent as fast as the client takes it, until the client goes;
// - announcedLength: headers that announce a body it never sends;
// - unpacedChunked: a chunked body written from a thread of its own as fast as the connection takes it,
//   whatever the client's event loop is doing, without end or up to `count` bytes, after which it falls
//   silent with the connection open;
// - pageChain: a page of a document listing that always offers a further page (a new page token), with
//   `documentsPerPage` documents of some 100 kB each (none: an empty page);
// or with
// - redirect: status 307 and a Location with the same path on `redirectHostAndPort`;
// or with
// - raw: the bytes given by setRawAnswer, after which it closes the connection (count 0) or keeps it
//   open (count 1).
#include <QByteArray>
#include <QObject>
#include <QtGlobal>
#include <atomic>
#include <memory>
#include <string>

class QTcpSocket;
class QThread;

namespace hc::test {

class LoopbackServer;

class EndlessAnswerServer : public QObject {
    Q_OBJECT
public:
    enum class Mode { endless, announcedLength, unpacedChunked, pageChain, redirect, raw };

    // `announcedLength` > 0: the headers give that Content-Length and no body follows.
    explicit EndlessAnswerServer(qint64 announcedLength = 0);
    // unpacedChunked up to `count` body bytes (0: without end); pageChain with `count` documents per page;
    // redirect to the listener "127.0.0.1:<count>".
    EndlessAnswerServer(Mode mode, qint64 count = 0);
    ~EndlessAnswerServer() override;

    void setRawAnswer(QByteArray answer) { m_rawAnswer = std::move(answer); }

    // "127.0.0.1:<port>".
    std::string hostAndPort() const;
    // Body bytes the clients have taken so far.
    qint64 bodyBytesSent() const { return m_sent; }
    // Requests whose headers arrived, and connections accepted.
    int requests() const { return m_requests; }
    int connections() const { return m_connections; }

private:
    void onNewConnection(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& request);
    void feed(QTcpSocket* socket);
    void feedChunks(QTcpSocket* socket);

    Mode m_mode;
    qint64 m_count;
    QByteArray m_rawAnswer;
    std::unique_ptr<QThread> m_thread;
    LoopbackServer* m_server;
    quint16 m_port = 0;
    std::atomic<qint64> m_sent = 0;
    std::atomic<int> m_requests = 0;
    std::atomic<int> m_connections = 0;
};

} // namespace hc::test
