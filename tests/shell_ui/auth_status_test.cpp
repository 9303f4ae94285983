/*
 * Exercises the path from the authentication service through the repository to its subscribers and
 * to the controller built on it. Delivery is deferred: notifications arrive while settle() runs,
 * so each test signs in or out first and settles before it checks. What a subscriber receives
 * depends on when it joined relative to those settles, and that timing is what the cases vary.
 */
#include "app/account/auth_status_controller.h"
#include "app/cloud/auth_status_repository.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace hc {
namespace {

using Statuses = std::vector<AuthenticationStatus>;

class AuthStatusTest : public test::ShellUiTest {};

TEST_F(AuthStatusTest, ALateSubscriberGetsTheLatestStatusAfterSubscribingThenEveryNewOne) {
    AuthStatusRepository repository(auth);
    settle(); // the service's first notification: nobody signed in
    auth->signIn(CloudUser{"u1", std::nullopt, std::string("a@b.c")});
    settle();

    Statuses received;
    auto subscription = repository.subscribe([&](AuthenticationStatus s) { received.push_back(s); });
    EXPECT_TRUE(received.empty()) << "nothing is delivered inside subscribe";
    auth->signOut();
    settle();
    // The first unauthenticated status, settled before the subscription, is missing from the list:
    // a late subscriber is given the latest status, not the history.
    EXPECT_EQ(received,
              (Statuses{AuthenticationStatus::authenticated, AuthenticationStatus::unauthenticated}));
}

TEST_F(AuthStatusTest, EarlySubscribersGetEachStatusOnceInOrder) {
    AuthStatusRepository repository(auth);
    Statuses early;
    auto subscription = repository.subscribe([&](AuthenticationStatus s) { early.push_back(s); });
    settle();
    auth->signIn(CloudUser{"u1", std::nullopt, std::string("a@b.c")});
    settle();
    // Subscribing ahead of the first settle must not yield the opening status twice, once as the
    // latest and once as news.
    EXPECT_EQ(early, (Statuses{AuthenticationStatus::unauthenticated, AuthenticationStatus::authenticated}));
}

TEST_F(AuthStatusTest, CancelledAndClosedStreamsDeliverNothing) {
    AuthStatusRepository repository(auth);
    Statuses cancelled;
    auto subscription = repository.subscribe([&](AuthenticationStatus s) { cancelled.push_back(s); });
    // Cancelled before any settle, so even the service's first notification must not get through.
    subscription.cancel();
    Statuses afterClose;
    auto kept = repository.subscribe([&](AuthenticationStatus s) { afterClose.push_back(s); });
    // The second subscription is still held here, so its silence comes from close() and not from a
    // cancellation.
    repository.close();
    auth->signIn(CloudUser{"u1", std::nullopt, std::string("a@b.c")});
    settle();
    EXPECT_TRUE(cancelled.empty());
    EXPECT_TRUE(afterClose.empty());
}

TEST_F(AuthStatusTest, TheRepositoryLogsEachNotification) {
    logToFile();
    AuthStatusRepository repository(auth);
    settle();
    auth->signIn(CloudUser{"u1", std::nullopt, std::string("a@b.c")});
    settle();
    EXPECT_NE(logText().find("INFO: User unauthenticated"), std::string::npos);
    EXPECT_NE(logText().find("INFO: User authenticated: a@b.c"), std::string::npos);
}

TEST_F(AuthStatusTest, AControllerCreatedAfterThePublicationStillLearnsTheStatus) {
    AuthStatusRepository repository(auth);
    settle();
    AuthStatusController controller(repository);
    EXPECT_EQ(controller.state(), AuthStatusState::starting());
    int published = 0;
    // Connected before settling; otherwise the one change out of the starting state would go
    // uncounted.
    QObject::connect(&controller, &StateControllerBase::stateChanged, [&] { ++published; });
    settle();
    EXPECT_EQ(published, 1);
    EXPECT_EQ(controller.state(), AuthStatusState::signedOut());

    auth->signIn(CloudUser{"u1", std::nullopt, std::string("a@b.c")});
    settle();
    ASSERT_TRUE(controller.state().user.has_value());
    EXPECT_EQ(controller.state().user->uid, "u1");
    EXPECT_EQ(controller.state().status, AuthenticationStatus::authenticated);
    EXPECT_FALSE(controller.state().checking);
}

} // namespace
} // namespace hc
