#include "tests/support/stand_in_tls.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "plugins/cloud/cloud_request.h"

namespace hc::test {
namespace {

QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

// Runs openssl with the arguments in the folder; throws when it fails.
void runOpenssl(const QString& folder, const QStringList& arguments) {
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", arguments);
    // A limit that only catches a hang.
    if (!openssl.waitForFinished(120000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        throw std::runtime_error("openssl could not make the test certificate (scripts/setup installs it): " +
                                 openssl.errorString().toStdString() + " " + openssl.readAll().toStdString());
    }
}

void writeWhole(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// A self-signed certificate valid from 2000 to 2099, so that no clock a test runs on (faketime's too, in
// this process or in openssl's) finds it not yet or no longer valid.
constexpr const char* kSigningConfiguration = R"([ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
[server]
basicConstraints = critical,CA:true
subjectAltName = IP:127.0.0.1,DNS:localhost
)";

QSslConfiguration makeServerConfiguration() {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        throw std::runtime_error("no temporary folder for the test certificate");
    }
    writeWhole(dir.filePath("signing.cnf"), kSigningConfiguration);
    writeWhole(dir.filePath("index.txt"), "");
    writeWhole(dir.filePath("serial"), "01\n");
    runOpenssl(dir.path(), {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "key.pem", "-out", "request.pem"});
    runOpenssl(dir.path(), {"ca", "-batch", "-notext", "-selfsign", "-config", "signing.cnf", "-keyfile",
                            "key.pem", "-in", "request.pem", "-out", "certificate.pem", "-startdate",
                            "20000101000000Z", "-enddate", "20991231235959Z", "-extensions", "server"});
    const QSslCertificate certificate(readWhole(dir.filePath("certificate.pem")), QSsl::Pem);
    const QSslKey key(readWhole(dir.filePath("key.pem")), QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) {
        throw std::runtime_error("the test certificate cannot be read");
    }
    QSslConfiguration server = QSslConfiguration::defaultConfiguration();
    server.setLocalCertificate(certificate);
    server.setPrivateKey(key);
    // The clients' side: the run's certificate is one more authority, for this process only.
    QSslConfiguration clients = QSslConfiguration::defaultConfiguration();
    clients.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(clients);
    setStandInScheme("https");
    return server;
}

const QSslConfiguration& serverConfiguration() {
    static const QSslConfiguration configuration = makeServerConfiguration();
    return configuration;
}

constexpr char kTlsHandshakeRecord = 0x16;

} // namespace

LoopbackServer::LoopbackServer(QObject* parent) : QTcpServer(parent) {
    serverConfiguration();
}

LoopbackServer::~LoopbackServer() {
    for (auto* waiting : findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly)) {
        ::close(int(waiting->socket()));
    }
}

bool LoopbackServer::listenOnLoopback(quint16 port) {
    return listen(QHostAddress::LocalHost, port);
}

void LoopbackServer::dropUnready() {
    for (auto* waiting : findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly)) {
        ::close(int(waiting->socket()));
        delete waiting;
    }
    for (auto* handshaking : findChildren<QSslSocket*>(Qt::FindDirectChildrenOnly)) {
        if (!handshaking->isEncrypted()) {
            handshaking->abort();
            handshaking->deleteLater();
        }
    }
}

void LoopbackServer::incomingConnection(qintptr descriptor) {
    // The first byte tells a TLS handshake from an HTTP request; it is only peeked at, so the socket
    // that takes the connection reads it again.
    auto* firstBytes = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(firstBytes, &QSocketNotifier::activated, this, [this, firstBytes, descriptor] {
        firstBytes->setEnabled(false);
        firstBytes->deleteLater();
        char first = 0;
        const auto peeked = ::recv(int(descriptor), &first, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked <= 0) {
            // Closed before it said anything.
            ::close(int(descriptor));
            return;
        }
        if (first != kTlsHandshakeRecord) {
            auto* socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
            Q_EMIT connectionReady(socket);
            return;
        }
        auto* socket = new QSslSocket(this);
        socket->setSslConfiguration(serverConfiguration());
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QSslSocket::encrypted, this, [this, socket] { Q_EMIT connectionReady(socket); });
        // A client that refuses the certificate goes; the server's log is the test's failure.
        connect(socket, &QAbstractSocket::errorOccurred, socket, [socket] {
            if (!socket->isEncrypted()) {
                socket->deleteLater();
            }
        });
        socket->startServerEncryption();
    });
}

} // namespace hc::test
