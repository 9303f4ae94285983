// One exchange with a cloud service through the network stack the real services are reached with: the
// answers a service may give (with a length, chunked, until the connection closes, without a body) come
// back whole, and the ones it must not give (too long, announced or streamed; a redirect; broken off;
// none at all; none in time) are failures that say which.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QTcpServer>

#include "app/base/errors.h"
#include "plugins/cloud/cloud_request.h"
#include "tests/support/endless_answer_server.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using Mode = test::EndlessAnswerServer::Mode;

constexpr qint64 kLimit = 32;

std::string outcomeOf(const std::string& hostAndPort,
                      const std::function<QCoro::Task<CloudReply>(QNetworkRequest)>& send) {
    QNetworkRequest request(QUrl(QString::fromStdString(standInOrigin(hostAndPort) + "/v1/x?key=k")));
    try {
        const auto reply = test::runTask(send(request));
        return std::to_string(reply.status) + " " + reply.body.toStdString();
    } catch (const CloudError& e) {
        return e.plugin() + "/" + e.code() + " " + e.message();
    }
}

TEST(CloudRequestTest, WholeAnswersComeBackAndEveryOtherEndsAsItsOwnFailure) {
    test::VirtualTime time;
    QNetworkAccessManager network;
    const auto get = [&](QNetworkRequest request) {
        return sendCloudRequest(network, "GET", std::move(request), {}, Millis(1000), "cloud_test", kLimit);
    };
    struct Case {
        const char* what;
        QByteArray answer;
        bool keepOpen;
        // "<status> <body>", or the failure's start.
        std::string outcome;
    };
    const Case cases[] = {
        {"length", "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\n{\"e\":1}", true, "404 {\"e\":1}"},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;ext=1\r\n{\"a\r\n5\r\n\":1}\n\r\n0\r\nX-T: "
         "y\r\n\r\n",
         true, "200 {\"a\":1}\n"},
        {"until closed", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello", false, "200 hello"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", true, "204 "},
        {"exactly the limit", "HTTP/1.1 200 OK\r\nContent-Length: 32\r\n\r\n" + QByteArray(kLimit, 'a'), true,
         "200 " + std::string(kLimit, 'a')},
        {"broken off", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false,
         "cloud_test/network-request-failed The answer of the cloud service broke off: "},
        {"announced too long", "HTTP/1.1 200 OK\r\nContent-Length: 33\r\n\r\n", false,
         "cloud_test/reply-too-large The answer of the cloud service is longer than 32 bytes"},
        {"streamed too long",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + QByteArray(64, 'a') + "\r\n", false,
         "cloud_test/reply-too-large The answer of the cloud service is longer than 32 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::EndlessAnswerServer server(Mode::raw, c.keepOpen ? 1 : 0);
        server.setRawAnswer(c.answer);
        const auto outcome = outcomeOf(server.hostAndPort(), get);
        EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << outcome;
        EXPECT_EQ(server.requests(), 1);
    }

    // Nobody listens.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const auto closedAt = "127.0.0.1:" + std::to_string(closed.serverPort());
    closed.close();
    const std::string unreachable =
        "cloud_test/network-request-failed The cloud service could not be reached: ";
    EXPECT_EQ(outcomeOf(closedAt, get).substr(0, unreachable.size()), unreachable);
}

// A redirect to another server: nothing of the request, its key and body included, goes there.
TEST(CloudRequestTest, ARedirectToAnotherServerIsNotFollowed) {
    test::VirtualTime time;
    QNetworkAccessManager network;
    test::EndlessAnswerServer elsewhere;
    const auto elsewherePort =
        std::stoll(elsewhere.hostAndPort().substr(elsewhere.hostAndPort().find(':') + 1));
    test::EndlessAnswerServer hostile(Mode::redirect, elsewherePort);
    for (const QByteArray verb : {"GET", "POST"}) {
        SCOPED_TRACE(verb.toStdString());
        const auto outcome = outcomeOf(hostile.hostAndPort(), [&](QNetworkRequest request) {
            return sendCloudRequest(network, verb, std::move(request), "{\"password\":\"p\"}", Millis(1000),
                                    "cloud_test", kLimit);
        });
        EXPECT_EQ(outcome,
                  "cloud_test/redirected The cloud service answered with a redirect (HTTP status 307), "
                  "which is not followed");
    }
    EXPECT_EQ(hostile.requests(), 2);
    EXPECT_EQ(elsewhere.connections(), 0);
}

// A service that takes the request and says nothing: the exchange ends at its time-out on the
// application's clock, not before.
TEST(CloudRequestTest, ASilentServiceEndsAtTheTimeOut) {
    test::VirtualTime time;
    QNetworkAccessManager network;
    test::EndlessAnswerServer silent(Mode::raw, 1);
    std::string outcome;
    auto running = [](QNetworkAccessManager& network, std::string hostAndPort,
                      std::string& outcome) -> QCoro::Task<> {
        try {
            QNetworkRequest request(QUrl(QString::fromStdString(standInOrigin(hostAndPort) + "/v1/x")));
            auto sending = sendCloudRequest(network, "GET", request, {}, Millis(1000), "cloud_test", kLimit);
            co_await std::move(sending);
            outcome = "no failure";
        } catch (const CloudError& e) {
            outcome = e.code() + " " + e.message();
        }
    }(network, silent.hostAndPort(), outcome);
    ASSERT_TRUE(test::spinUntil([&] { return silent.requests() == 1; }));
    time.advance(Millis(999));
    EXPECT_FALSE(test::spinUntil([&] { return !outcome.empty(); }, Millis(50)));
    time.advance(Millis(1));
    ASSERT_TRUE(test::spinUntil([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, "network-request-failed The cloud service did not answer in time");
}

// The stand-ins are reached as the real services are, over TLS with the certificate checked: a client
// that does not trust the test's certificate does not get through.
TEST(CloudRequestTest, TheStandInsAreReachedOverTlsWithTheCertificateChecked) {
    test::VirtualTime time;
    QNetworkAccessManager network;
    test::EndlessAnswerServer server(Mode::raw, 1);
    server.setRawAnswer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    ASSERT_EQ(standInOrigin(server.hostAndPort()), "https://" + server.hostAndPort());
    const auto send = [&](QNetworkRequest request) {
        return sendCloudRequest(network, "GET", std::move(request), {}, Millis(1000), "cloud_test", kLimit);
    };
    EXPECT_EQ(outcomeOf(server.hostAndPort(), send), "200 ok");
    // A network object of its own: the first one keeps its connection to the server.
    QNetworkAccessManager untrustingNetwork;
    const auto untrusting = [&](QNetworkRequest request) {
        auto tls = request.sslConfiguration();
        tls.setCaCertificates(QSslConfiguration::systemCaCertificates());
        request.setSslConfiguration(tls);
        return sendCloudRequest(untrustingNetwork, "GET", std::move(request), {}, Millis(1000), "cloud_test",
                                kLimit);
    };
    const std::string refused = "cloud_test/network-request-failed The cloud service could not be reached: ";
    EXPECT_EQ(outcomeOf(server.hostAndPort(), untrusting).substr(0, refused.size()), refused);
}

} // namespace
} // namespace hc
