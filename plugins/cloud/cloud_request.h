#pragma once
// One HTTP exchange with a cloud service, awaited on the event loop and bounded in time and size.
// Whatever status the service answers with comes back with its body; a failure to get an answer (no
// connection, a broken transfer, the time-out) is a CloudError "network-request-failed" of the calling
// plug-in. An answer no real service gives these calls is a CloudUnexpectedAnswer: one longer than the
// caller's limit (raised as soon as it passes the limit), or a redirect, which is never followed (the
// services do not redirect these calls, and following one would take the request, its password or token
// included, to an address nobody checked). Nothing of the request or the answer is logged. The vendor's
// hosts (https) and a local stand-in (plain http) take the same path, through the QNetworkAccessManager.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <string>

#include "app/base/scheduler.h"
#include "plugins/cloud/cloud_error.h"

class QNetworkAccessManager;

namespace hc {

struct CloudReply {
    int status = 0;
    QByteArray body;
};

inline constexpr Millis kCloudRequestTimeout{30000};

// An answer the services never give; the callers report it as a malformed answer.
class CloudUnexpectedAnswer : public CloudError {
public:
    using CloudError::CloudError;
};

// The answer was longer than the caller's limit; the transfer has been stopped.
class CloudReplyTooLarge : public CloudUnexpectedAnswer {
public:
    CloudReplyTooLarge(const std::string& plugin, qint64 limit)
        : CloudUnexpectedAnswer(plugin, "reply-too-large",
                                "The answer of the cloud service is longer than " + std::to_string(limit) +
                                    " bytes") {}
};

// The service answered with a redirect (HTTP status 3xx), which was not followed.
class CloudRedirected : public CloudUnexpectedAnswer {
public:
    CloudRedirected(const std::string& plugin, int status)
        : CloudUnexpectedAnswer(plugin, "redirected",
                                "The cloud service answered with a redirect (HTTP status " +
                                    std::to_string(status) + "), which is not followed") {}
};

// Sends the request with the verb ("GET", "POST", "PATCH", "DELETE") and `body` (none when empty), and
// waits at most `timeout` (on the application's scheduler) for the whole answer, of at most
// `maxReplyBytes`.
QCoro::Task<CloudReply> sendCloudRequest(QNetworkAccessManager& network, QByteArray verb,
                                         QNetworkRequest request, QByteArray body, Millis timeout,
                                         std::string plugin, qint64 maxReplyBytes);
// "<scheme>://<hostAndPort>" of a local stand-in the options name. The stand-ins speak plain http; the
// tests' stand-ins also speak https, with a certificate only the tests trust, and the tests set "https" so
// that their clients reach them as the real services are reached.
std::string standInOrigin(const std::string& hostAndPort);
void setStandInScheme(std::string scheme);

QCoro::Task<CloudReply> postCloudRequest(QNetworkAccessManager& network, QNetworkRequest request,
                                         QByteArray body, Millis timeout, std::string plugin,
                                         qint64 maxReplyBytes);

} // namespace hc
