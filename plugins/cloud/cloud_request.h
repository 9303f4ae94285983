#pragma once
// One HTTP exchange with a cloud service, awaited on the event loop and bounded in time. Whatever status
// the service answers with comes back with its body; only a failure to get an answer (no connection,
// a broken transfer, the time-out) is an error: a CloudError "network-request-failed" of the calling
// plug-in. Nothing of the request or the answer is logged.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <string>

#include "app/base/scheduler.h"

class QNetworkAccessManager;

namespace hc {

struct CloudReply {
    int status = 0;
    QByteArray body;
};

inline constexpr Millis kCloudRequestTimeout{30000};

// Sends the request with the verb ("GET", "POST", "PATCH", "DELETE") and `body` (none when empty), and
// waits at most `timeout` (on the application's scheduler) for the whole answer.
QCoro::Task<CloudReply> sendCloudRequest(QNetworkAccessManager& network, QByteArray verb,
                                         QNetworkRequest request, QByteArray body, Millis timeout,
                                         std::string plugin);
QCoro::Task<CloudReply> postCloudRequest(QNetworkAccessManager& network, QNetworkRequest request,
                                         QByteArray body, Millis timeout, std::string plugin);

} // namespace hc
