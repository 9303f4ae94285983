#pragma once
// The listener of the local test servers: it takes https and plain http on one port, so that the cloud
// clients of the test process reach the stand-ins as they reach the real services (over TLS, through the
// same network stack) while a program started by a test reaches them as its options say (plain http).
// The certificate (for 127.0.0.1 and localhost) is made for the run by openssl's command line; the test
// process trusts it through Qt's default TLS configuration, which the program itself never changes, and
// its certificate checks stay on.
#include <QTcpServer>

class QTcpSocket;

namespace hc::test {

class LoopbackServer : public QTcpServer {
    Q_OBJECT
public:
    // Makes the run's certificate when there is none yet (throwing when it cannot), has this process
    // trust it and its cloud clients reach the stand-ins their options name over https from then on.
    explicit LoopbackServer(QObject* parent = nullptr);
    ~LoopbackServer() override;

    // Listens on 127.0.0.1 and `port` (0: a free one).
    bool listenOnLoopback(quint16 port = 0);
    // Ends the connections not yet handed out (their first bytes or handshake still awaited).
    void dropUnready();

Q_SIGNALS:
    // A connection whose first bytes arrived: a TLS one once its handshake is done. The socket is the
    // server's child until the receiver takes it.
    void connectionReady(QTcpSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;
};

} // namespace hc::test
