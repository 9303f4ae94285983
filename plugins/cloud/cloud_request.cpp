#include "plugins/cloud/cloud_request.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <algorithm>
#include <memory>
#include <optional>

#include "app/base/completion.h"
#include "plugins/cloud/cloud_error.h"

namespace hc {
namespace {

constexpr qint64 kReadAheadBytes = 1 << 20;

// At most `room` bytes of what has arrived. QIODevice::read(n) allocates all of n before reading.
QByteArray takeAvailable(QIODevice& device, qint64 room) {
    return device.read(std::min(room, device.bytesAvailable()));
}

// One exchange with a local stand-in over plain http, read through a socket of its own. The network
// layer's reader takes a chunked body for as long as the peer keeps sending, before anything reaches this
// thread; here the socket's read buffer holds at most kSocketReadBytes, so a peer sending without end fills
// no more than that and the connection's own buffers before the limit is seen.
// Its socket's handlers hold it while they run: completing resumes the caller, which lets it go.
class PlainExchange : public std::enable_shared_from_this<PlainExchange> {
public:
    PlainExchange(std::string plugin, qint64 maxReplyBytes)
        : m_plugin(std::move(plugin)), m_maxReplyBytes(maxReplyBytes), m_socket(new QTcpSocket) {
        m_socket->setReadBufferSize(kSocketReadBytes);
    }
    ~PlainExchange() {
        m_socket->disconnect();
        m_socket->abort();
        m_socket->deleteLater();
    }

    Completion<CloudReply> start(const QByteArray& verb, const QNetworkRequest& request,
                                 const QByteArray& body) {
        const QUrl url = request.url();
        QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty()) {
            target = "/";
        }
        QByteArray head = verb + " " + target + " HTTP/1.1\r\nHost: " + url.authority().toUtf8() +
                          "\r\nConnection: close\r\nAccept-Encoding: identity\r\n";
        for (const QByteArray& name : request.rawHeaderList()) {
            head += name + ": " + request.rawHeader(name) + "\r\n";
        }
        if (!body.isEmpty() || verb == "POST" || verb == "PATCH") {
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        }
        m_outgoing = head + "\r\n" + body;
        const std::weak_ptr<PlainExchange> weak = weak_from_this();
        QObject::connect(m_socket, &QTcpSocket::connected, m_socket, [weak] {
            if (const auto self = weak.lock()) {
                self->m_socket->write(self->m_outgoing);
            }
        });
        QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [weak] {
            if (const auto self = weak.lock()) {
                self->takeArrived();
            }
        });
        QObject::connect(m_socket, &QTcpSocket::disconnected, m_socket, [weak] {
            if (const auto self = weak.lock()) {
                self->ended();
            }
        });
        QObject::connect(m_socket, &QAbstractSocket::errorOccurred, m_socket,
                         [weak](QAbstractSocket::SocketError error) {
                             if (const auto self = weak.lock()) {
                                 if (error == QAbstractSocket::RemoteHostClosedError) {
                                     self->ended();
                                 } else {
                                     self->brokeOff();
                                 }
                             }
                         });
        m_socket->connectToHost(url.host(), quint16(url.port(80)));
        return m_done;
    }

private:
    static constexpr qint64 kSocketReadBytes = 64 * 1024;
    // A status line and headers, or a chunk's size line, longer than these is no service's answer.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    static constexpr qsizetype kMaxSizeLineBytes = 1024;

    enum class Stage { head, sized, chunkSize, chunkData, chunkEnd, trailers, untilClosed, done };

    void takeArrived() {
        while (m_stage != Stage::done && m_socket->bytesAvailable() > 0) {
            m_pending += m_socket->read(std::min(m_socket->bytesAvailable(), kSocketReadBytes));
            parse();
        }
    }

    void parse() {
        while (m_stage != Stage::done) {
            switch (m_stage) {
            case Stage::head: {
                const auto end = m_pending.indexOf("\r\n\r\n");
                if (end < 0) {
                    if (m_pending.size() > kMaxHeadBytes) {
                        return unexpected("The answer of the cloud service has no valid head");
                    }
                    return;
                }
                const QByteArray headText = m_pending.left(end);
                m_pending.remove(0, end + 4);
                if (!readHead(headText)) {
                    return;
                }
                break;
            }
            case Stage::sized: {
                const auto taken = std::min(qint64(m_pending.size()), m_remaining);
                if (!takeBody(m_pending.left(taken))) {
                    return;
                }
                m_pending.remove(0, taken);
                m_remaining -= taken;
                if (m_remaining == 0) {
                    return finish();
                }
                return;
            }
            case Stage::untilClosed:
                if (!takeBody(m_pending)) {
                    return;
                }
                m_pending.clear();
                return;
            case Stage::chunkSize:
            case Stage::chunkEnd:
            case Stage::trailers: {
                const auto end = m_pending.indexOf("\r\n");
                if (end < 0) {
                    if (m_pending.size() > kMaxSizeLineBytes) {
                        return unexpected("The answer of the cloud service has a malformed chunk");
                    }
                    return;
                }
                const QByteArray line = m_pending.left(end);
                m_pending.remove(0, end + 2);
                if (m_stage == Stage::chunkEnd) {
                    if (!line.isEmpty()) {
                        return unexpected("The answer of the cloud service has a malformed chunk");
                    }
                    m_stage = Stage::chunkSize;
                } else if (m_stage == Stage::trailers) {
                    if (line.isEmpty()) {
                        return finish();
                    }
                } else {
                    bool ok = false;
                    const auto extensions = line.indexOf(';');
                    const auto sizeText = (extensions < 0 ? line : line.left(extensions)).trimmed();
                    const qint64 size = sizeText.size() <= 15 ? sizeText.toLongLong(&ok, 16) : -1;
                    if (!ok || size < 0) {
                        return unexpected("The answer of the cloud service has a malformed chunk");
                    }
                    m_remaining = size;
                    m_stage = size == 0 ? Stage::trailers : Stage::chunkData;
                }
                break;
            }
            case Stage::chunkData: {
                const auto taken = std::min(qint64(m_pending.size()), m_remaining);
                if (!takeBody(m_pending.left(taken))) {
                    return;
                }
                m_pending.remove(0, taken);
                m_remaining -= taken;
                if (m_remaining > 0) {
                    return;
                }
                m_stage = Stage::chunkEnd;
                break;
            }
            case Stage::done:
                return;
            }
        }
    }

    bool readHead(const QByteArray& text) {
        const QList<QByteArray> lines = text.split('\n');
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool ok = false;
        m_status = statusLine.value(1).toInt(&ok);
        if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || m_status < 100 || m_status > 599) {
            unexpected("The answer of the cloud service has no valid head");
            return false;
        }
        if (m_status < 200) {
            // An interim answer ("100 Continue"); the real one follows.
            return true;
        }
        std::optional<qint64> length;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const auto colon = line.indexOf(':');
            if (colon < 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                length = value.toLongLong(&ok);
                if (!ok || *length < 0) {
                    unexpected("The answer of the cloud service has no valid head");
                    return false;
                }
            } else if (name == "transfer-encoding") {
                chunked = value.toLower().contains("chunked");
            }
        }
        if (m_status >= 300 && m_status < 400) {
            fail(std::make_exception_ptr(CloudRedirected(m_plugin, m_status)));
            return false;
        }
        if (m_status == 204 || m_status == 304) {
            // No body, whatever the headers say.
            finish();
            return false;
        }
        if (chunked) {
            m_stage = Stage::chunkSize;
        } else if (length) {
            if (*length > m_maxReplyBytes) {
                fail(std::make_exception_ptr(CloudReplyTooLarge(m_plugin, m_maxReplyBytes)));
                return false;
            }
            m_remaining = *length;
            m_stage = Stage::sized;
            if (m_remaining == 0) {
                finish();
                return false;
            }
        } else {
            m_stage = Stage::untilClosed;
        }
        return true;
    }

    bool takeBody(const QByteArray& data) {
        if (m_body.size() + data.size() > m_maxReplyBytes) {
            fail(std::make_exception_ptr(CloudReplyTooLarge(m_plugin, m_maxReplyBytes)));
            return false;
        }
        m_body += data;
        return true;
    }

    void ended() {
        if (m_stage == Stage::done) {
            return;
        }
        takeArrived();
        if (m_stage == Stage::untilClosed) {
            finish();
        } else if (m_stage != Stage::done) {
            brokeOff();
        }
    }

    void brokeOff() {
        if (m_stage == Stage::done) {
            return;
        }
        const std::string cause = m_socket->errorString().toStdString();
        fail(
            std::make_exception_ptr(m_stage == Stage::head && m_status == 0
                                        ? CloudError(m_plugin, kCloudNetworkFailedCode,
                                                     "The cloud service could not be reached: " + cause)
                                        : CloudError(m_plugin, kCloudNetworkFailedCode,
                                                     "The answer of the cloud service broke off: " + cause)));
    }

    void unexpected(const std::string& message) {
        fail(std::make_exception_ptr(CloudUnexpectedAnswer(m_plugin, "malformed-answer", message)));
    }

    void finish() {
        m_stage = Stage::done;
        m_socket->abort();
        m_done.succeed(CloudReply{m_status, m_body});
    }

    void fail(std::exception_ptr failure) {
        m_stage = Stage::done;
        m_body.clear();
        m_socket->abort();
        m_done.fail(std::move(failure));
    }

    std::string m_plugin;
    qint64 m_maxReplyBytes;
    QTcpSocket* m_socket;
    QByteArray m_outgoing;
    QByteArray m_pending;
    QByteArray m_body;
    Stage m_stage = Stage::head;
    int m_status = 0;
    qint64 m_remaining = 0;
    Completion<CloudReply> m_done;
};

QCoro::Task<CloudReply> sendPlainRequest(QByteArray verb, QNetworkRequest request, QByteArray body,
                                         Millis timeout, std::string plugin, qint64 maxReplyBytes) {
    const auto exchange = std::make_shared<PlainExchange>(plugin, maxReplyBytes);
    const Completion<CloudReply> done = exchange->start(verb, request, body);
    auto waiting = done.wait(
        timeout, Outcome<CloudReply>::failed(std::make_exception_ptr(CloudError(
                     plugin, kCloudNetworkFailedCode, "The cloud service did not answer in time"))));
    CloudReply reply = co_await std::move(waiting);
    co_return reply;
}

} // namespace

QCoro::Task<CloudReply> sendCloudRequest(QNetworkAccessManager& network, QByteArray verb,
                                         QNetworkRequest request, QByteArray body, Millis timeout,
                                         std::string plugin, qint64 maxReplyBytes) {
    // Plain http goes only to a stand-in on this computer (the clients refuse any other).
    if (request.url().scheme() == QLatin1String("http")) {
        auto sending = sendPlainRequest(std::move(verb), std::move(request), std::move(body), timeout,
                                        std::move(plugin), maxReplyBytes);
        CloudReply reply = co_await std::move(sending);
        co_return reply;
    }
    // Qt follows a redirect to another host of the same scheme by default.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = body.isEmpty() && verb != "POST"
                                        ? network.sendCustomRequest(request, verb)
                                        : network.sendCustomRequest(request, verb, body);
    // The answer is taken as it arrives, so that one longer than the limit stops where it passes it
    // rather than filling the memory first.
    struct Received {
        QByteArray body;
        bool tooLarge = false;
    };
    auto received = std::make_shared<Received>();
    QNetworkReply* const transfer = reply.data();
    // Without a bound the network layer reads ahead of us into a buffer of its own.
    transfer->setReadBufferSize(kReadAheadBytes);
    const auto refuse = [received, transfer] {
        received->tooLarge = true;
        received->body.clear();
        transfer->abort();
    };
    QObject::connect(transfer, &QNetworkReply::metaDataChanged, transfer, [=] {
        const auto length = transfer->header(QNetworkRequest::ContentLengthHeader);
        if (!received->tooLarge && length.isValid() && length.toLongLong() > maxReplyBytes) {
            refuse();
        }
    });
    QObject::connect(transfer, &QIODevice::readyRead, transfer, [=] {
        if (received->tooLarge) {
            return;
        }
        received->body += takeAvailable(*transfer, maxReplyBytes + 1 - received->body.size());
        if (received->body.size() > maxReplyBytes) {
            refuse();
        }
    });
    Completion<> answered;
    QObject::connect(reply.data(), &QNetworkReply::finished, reply.data(),
                     [answered] { answered.succeed(); });
    QObject::connect(reply.data(), &QObject::destroyed, [answered, plugin] {
        answered.fail(std::make_exception_ptr(
            CloudError(plugin, kCloudNetworkFailedCode, "The request was cancelled")));
    });
    auto waiting = awaitOutcome(answered.wait(
        timeout, Outcome<>::failed(std::make_exception_ptr(CloudError(
                     plugin, kCloudNetworkFailedCode, "The cloud service did not answer in time")))));
    const auto outcome = co_await std::move(waiting);
    // A request without an answer in time is abandoned; the reply goes when this call ends.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(), [](QNetworkReply* r) {
        if (!r->isFinished()) {
            r->abort();
        }
        r->deleteLater();
    });
    if (received->tooLarge) {
        throw CloudReplyTooLarge(plugin, maxReplyBytes);
    }
    outcome.rethrowFailure();
    const auto status = owned->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw CloudError(plugin, kCloudNetworkFailedCode,
                         "The cloud service could not be reached: " + owned->errorString().toStdString());
    }
    if (owned->error() != QNetworkReply::NoError && owned->error() < QNetworkReply::ContentAccessDenied) {
        // An answer began but the transfer broke off.
        throw CloudError(plugin, kCloudNetworkFailedCode,
                         "The answer of the cloud service broke off: " + owned->errorString().toStdString());
    }
    if (status.toInt() >= 300 && status.toInt() < 400) {
        throw CloudRedirected(plugin, status.toInt());
    }
    received->body += takeAvailable(*owned, maxReplyBytes + 1 - received->body.size());
    if (received->body.size() > maxReplyBytes) {
        throw CloudReplyTooLarge(plugin, maxReplyBytes);
    }
    co_return CloudReply{status.toInt(), received->body};
}

QCoro::Task<CloudReply> postCloudRequest(QNetworkAccessManager& network, QNetworkRequest request,
                                         QByteArray body, Millis timeout, std::string plugin,
                                         qint64 maxReplyBytes) {
    return sendCloudRequest(network, "POST", std::move(request), std::move(body), timeout, std::move(plugin),
                            maxReplyBytes);
}

} // namespace hc
