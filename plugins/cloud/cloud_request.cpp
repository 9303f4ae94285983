#include "plugins/cloud/cloud_request.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <algorithm>
#include <memory>

#include "app/base/completion.h"
#include "plugins/cloud/cloud_error.h"

namespace hc {
namespace {

// What the network layer may read ahead of the limit check (Qt's reader takes a chunked answer into a
// buffer of its own regardless; see the README).
constexpr qint64 kReadAheadBytes = 1 << 20;

// At most `room` bytes of what has arrived. QIODevice::read(n) allocates all of n before reading.
QByteArray takeAvailable(QIODevice& device, qint64 room) {
    return device.read(std::min(room, device.bytesAvailable()));
}

// The transfer failed (as opposed to an answer whose HTTP status Qt reports as an error too).
bool transferFailed(QNetworkReply::NetworkError error) {
    return (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

std::string& standInScheme() {
    static std::string scheme = "http";
    return scheme;
}

} // namespace

std::string standInOrigin(const std::string& hostAndPort) {
    return standInScheme() + "://" + hostAndPort;
}

void setStandInScheme(std::string scheme) {
    standInScheme() = std::move(scheme);
}

QCoro::Task<CloudReply> sendCloudRequest(QNetworkAccessManager& network, QByteArray verb,
                                         QNetworkRequest request, QByteArray body, Millis timeout,
                                         std::string plugin, qint64 maxReplyBytes) {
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
    if (transferFailed(owned->error())) {
        // An answer began but the transfer broke off, or went on in a form HTTP does not have.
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
