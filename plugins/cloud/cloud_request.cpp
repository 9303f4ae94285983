#include "plugins/cloud/cloud_request.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <memory>

#include "plugins/cloud/cloud_error.h"

namespace hc {

QCoro::Task<CloudReply> sendCloudRequest(QNetworkAccessManager& network, QByteArray verb,
                                         QNetworkRequest request, QByteArray body, Millis timeout,
                                         std::string plugin) {
    QPointer<QNetworkReply> reply = body.isEmpty() && verb != "POST"
                                        ? network.sendCustomRequest(request, verb)
                                        : network.sendCustomRequest(request, verb, body);
    auto timedOut = std::make_shared<bool>(false);
    // Aborting from the timer's own callback would resume this coroutine inside it; queue the abort.
    auto timer = Scheduler::instance().singleShot(timeout, [reply, timedOut] {
        if (reply) {
            *timedOut = true;
            QMetaObject::invokeMethod(
                reply.data(), [reply] { reply->abort(); }, Qt::QueuedConnection);
        }
    });
    QNetworkReply* pending = reply.data();
    co_await pending;
    timer.reset();
    if (!reply) {
        throw CloudError(plugin, kCloudNetworkFailedCode, "The request was cancelled");
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
    const auto status = owned->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*timedOut) {
        throw CloudError(plugin, kCloudNetworkFailedCode, "The cloud service did not answer in time");
    }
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
