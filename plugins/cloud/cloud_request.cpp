#include "plugins/cloud/cloud_request.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <memory>

#include "app/base/completion.h"
#include "plugins/cloud/cloud_error.h"

namespace hc {

QCoro::Task<CloudReply> sendCloudRequest(QNetworkAccessManager& network, QByteArray verb,
                                         QNetworkRequest request, QByteArray body, Millis timeout,
                                         std::string plugin) {
    QPointer<QNetworkReply> reply = body.isEmpty() && verb != "POST"
                                        ? network.sendCustomRequest(request, verb)
                                        : network.sendCustomRequest(request, verb, body);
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
    co_return CloudReply{status.toInt(), owned->readAll()};
}

QCoro::Task<CloudReply> postCloudRequest(QNetworkAccessManager& network, QNetworkRequest request,
                                         QByteArray body, Millis timeout, std::string plugin) {
    return sendCloudRequest(network, "POST", std::move(request), std::move(body), timeout, std::move(plugin));
}

} // namespace hc
