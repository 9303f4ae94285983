// One exchange with a local stand-in, read through the exchange's own socket: the answers a service may
// give (with a length, chunked, until the connection closes, without a body) and the ones it must not.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include "app/base/errors.h"
#include "plugins/cloud/cloud_request.h"
#include "tests/support/endless_answer_server.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using Mode = test::EndlessAnswerServer::Mode;

TEST(CloudRequestTest, PlainAnswersAreReadWholeAndBrokenOnesAreFailures) {
    test::VirtualTime time;
    QNetworkAccessManager network;
    struct Case {
        const char* what;
        QByteArray answer;
        bool keepOpen;
        // The status and body, or the failure's code and message.
        int status;
        QByteArray body;
        std::string failure = {};
    };
    const Case cases[] = {
        {"length", "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\n{\"e\":1}", true, 404, "{\"e\":1}"},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;ext=1\r\n{\"a\r\n5\r\n\":1}\n\r\n0\r\nX-T: "
         "y\r\n\r\n",
         true, 200, "{\"a\":1}\n"},
        {"until closed", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello", false, 200, "hello"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", true, 204, ""},
        {"interim", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", true,
         201, "ok"},
        {"bad chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n",
         true,
         0,
         {},
         "malformed-answer The answer of the cloud service has a malformed chunk"},
        {"bad head",
         "SMTP ready\r\n\r\n",
         true,
         0,
         {},
         "malformed-answer The answer of the cloud service has no valid head"},
        {"broken",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
         false,
         0,
         {},
         "network-request-failed The answer of the cloud service broke off"},
        {"too long",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + QByteArray(64, 'a') + "\r\n",
         true,
         0,
         {},
         "reply-too-large The answer of the cloud service is longer than 32 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::EndlessAnswerServer server(Mode::raw, c.keepOpen ? 1 : 0);
        server.setRawAnswer(c.answer);
        QNetworkRequest request(
            QUrl(QString::fromStdString("http://" + server.hostAndPort() + "/v1/x?key=k")));
        try {
            const auto reply =
                test::runTask(sendCloudRequest(network, "GET", request, {}, Millis(1000), "cloud_test", 32));
            EXPECT_EQ(c.failure, "") << "status " << reply.status;
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.body, c.body);
        } catch (const CloudError& e) {
            EXPECT_FALSE(c.failure.empty()) << describe(e);
            EXPECT_EQ(c.failure, (e.code() + " " + e.message()).substr(0, c.failure.size()));
        }
    }
}

} // namespace
} // namespace hc
