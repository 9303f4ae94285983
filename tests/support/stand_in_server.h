#pragma once
// The cloud stand-in: a small HTTP/1.1 server on 127.0.0.1 and a free port, for the REST clients'
// tests, over https (which the clients of the test process take) and plain http (a program a test starts)
// on the same port. Services (the account service, the document store) join it by adding routes; the server
// itself parses requests, keeps a request log and injects faults: an error status, a malformed body, an
// answer broken off, or no answer at all (the request is held until the server stops).
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QTcpSocket;

namespace hc::test {

class LoopbackServer;

struct StandInRequest {
    QByteArray method;
    QString path;       // decoded, without the query
    QByteArray rawPath; // as sent, percent-encoded, without the query
    QUrlQuery query;
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
};

struct StandInResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    // Sent in chunks without a length, as a streaming server does.
    bool chunked = false;
    // Sends the headers (with the body's full length) and only this many bytes of the body, then nothing.
    std::optional<qsizetype> sentBytes;
    std::vector<std::pair<QByteArray, QByteArray>> extraHeaders;

    static StandInResponse json(int status, const nlohmann::json& body);
};

class StandInServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<StandInResponse(const StandInRequest&)>;

    struct Fault {
        // `deferred`: answered as usual, but only when `releaseDeferred` is called. `brokenOff`: the head
        // of an answer with its length and the first bytes of its body, then the connection closes.
        enum Kind { status, malformedBody, noAnswer, deferred, brokenOff };
        Kind kind = status;
        int statusCode = 500;
        QByteArray body; // for `status`; empty gives a plain-text body
        // Only for requests of this method (any when empty) whose decoded path contains this text.
        QByteArray method;
        QString pathContains;
    };

    StandInServer();
    ~StandInServer() override;

    quint16 port() const;
    // "127.0.0.1:<port>", the form the clients' emulator options take.
    std::string hostAndPort() const;

    // Routes a method and an exact path, or every path that starts with `prefix`.
    void route(const QByteArray& method, const QString& path, Handler handler);
    void routePrefix(const QByteArray& method, const QString& prefix, Handler handler);

    // The next `count` requests (that the fault's filter lets through) get the fault instead of their
    // answer.
    void injectFault(Fault fault, int count = 1);

    // Every request received, in order (faulted ones too).
    const std::vector<StandInRequest>& requests() const { return m_requests; }
    int heldRequests() const { return m_held; }
    int deferredRequests() const { return static_cast<int>(m_deferred.size()); }
    // Answers the deferred requests, in the order they came, as their routes answer them now.
    void releaseDeferred();

    // Closes every connection and stops listening: later requests find nobody.
    void stop();
    // Listens again, on the port it had, after stop().
    void resume();
    bool isListening() const;

private:
    void onNewConnection(QTcpSocket* socket);
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const StandInRequest& request);
    void answerFromRoutes(QTcpSocket* socket, const StandInRequest& request);
    static void send(QTcpSocket* socket, const StandInResponse& response);

    struct Route {
        QByteArray method;
        QString path;
        bool prefix;
        Handler handler;
    };

    LoopbackServer* m_server;
    quint16 m_port = 0;
    std::vector<Route> m_routes;
    std::deque<Fault> m_faults;
    std::vector<StandInRequest> m_requests;
    std::map<QTcpSocket*, QByteArray> m_buffers;
    int m_held = 0;
    std::vector<std::pair<QPointer<QTcpSocket>, StandInRequest>> m_deferred;
};

} // namespace hc::test
