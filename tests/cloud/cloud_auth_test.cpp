// The account client against the stand-in account service on 127.0.0.1, with the sign-in kept in files
// of a temporary configuration folder and time on the virtual scheduler (the service has a clock of its
// own that the cases move alongside).
#include <gtest/gtest.h>

#include <functional>

#include "app/base/errors.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "app/cloud/cloud_services.h"
#include "plugins/cloud/cloud_auth.h"
#include "plugins/cloud/cloud_error.h"
#include "plugins/cloud/cloud_request.h"
#include "plugins/plugin_registry.h"
#include "tests/cloud/test_accounts.h"
#include "tests/support/endless_answer_server.h"
#include "tests/support/fixed_known_folders.h"
#include "tests/support/scripted_cloud_auth.h"
#include "tests/support/stand_in_accounts.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using namespace test_accounts;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// TearDown lists each of these by name and searches the log for it, so a password added here is
// only covered once it is added there as well.
const std::string kNewPassword = "second-Secret-7";
const std::string kOtherPassword = "third-Secret-5";
const std::string kWrongPassword = "wrong-Secret-3";

// The code of the CloudError the task fails with; "no failure" when it succeeds.
template <class T> std::string failureCode(QCoro::Task<T> task) {
    try {
        // The task's value is dropped. Only a CloudError is turned into a code; any other
        // exception leaves this helper and fails the test that called it.
        test::runTask(std::move(task));
    } catch (const CloudError& e) {
        // Checked here once for every failing call of the cases, the scripted service's included.
        // As an expectation and not an assertion it lets the code be returned even when the name
        // is wrong.
        EXPECT_EQ(e.plugin(), kCloudAuthPluginName);
        return e.code();
    }
    return "no failure";
}

// Signs in against a real client and a local service. Everything a client keeps between runs lies
// in `config`, so destroying one client and making another over the same folder stands for a
// restart of the application.
class CloudAuthTest : public ::testing::Test {
protected:
    // Runs before any client exists: the log file has to be open before the first operation is
    // logged, and the core needs its options before a client asks it for them.
    void SetUp() override {
        resetLogForTests();
        createLogFile(downloads.path());
        CloudOptions options;
        options.apiKey = kApiKey;
        options.projectId = "stand-in";
        options.authEmulatorHost = server.hostAndPort();
        test::runTask(core->initializeApp(kDefaultCloudAppName, options));
    }

    // Nothing secret reached the log, whatever the case did.
    void TearDown() override {
        const auto log = test::readFile(downloads.path() / kLogFileName);
        // The searches below pass trivially on an empty log. This line rules that out, and it also
        // means that each case of this fixture must perform at least one logged account operation.
        EXPECT_NE(log.find("Cloud auth "), std::string::npos) << "the operations were not logged";
        // The list is read at the end of the case, so it covers renewed and replaced tokens as
        // well as the first ones.
        for (const auto& secret : accounts.issuedTokens()) {
            EXPECT_EQ(log.find(secret), std::string::npos) << "a token is in the log";
        }
        for (const auto& password : {kPassword, kNewPassword, kOtherPassword, kWrongPassword}) {
            EXPECT_EQ(log.find(password), std::string::npos) << "a password is in the log";
        }
        // The log lets go of its file here, while the temporary folder still exists; the fixture's
        // members are destroyed only after TearDown.
        resetLogForTests();
    }

    // Each call gives an independent client over the same core and configuration folder. The
    // connection is made after construction, so restoring a kept user in the constructor would not
    // show up in `notifications`.
    std::unique_ptr<CloudAuth> client() {
        auto auth = std::make_unique<CloudAuth>(
            [core = core] { return core; }, [folder = config.path()] { return std::optional(folder); },
            [](const fs::path& folder) {
                return std::make_unique<FileRefreshTokenStore>(folder / kRefreshTokenFileName);
            });
        // All clients made here append to the one list. A case that uses several of them, or that
        // cares about a single step, clears the list before that step.
        QObject::connect(auth.get(), &CloudAuthPlugin::authStateChanged,
                         [this](const std::optional<CloudUser>& user) { notifications.push_back(user); });
        return auth;
    }

    // For sign-ins that are expected to work: a failure comes out as an exception. Expected
    // failures go through failureCode with the task itself.
    std::optional<CloudUser> signIn(CloudAuth& auth, const std::string& email, const std::string& password) {
        return test::runTask(auth.signIn(email, password));
    }

    // Matches a part of the path and counts over the server's whole life, so the numbers in a case
    // add up from step to step and are not counts since the last check.
    int requestsTo(const QString& pathPart) const {
        int count = 0;
        for (const auto& request : server.requests()) {
            count += request.path.contains(pathPart) ? 1 : 0;
        }
        return count;
    }

    // Both clocks: the client's scheduler and the service's.
    void advance(std::chrono::seconds by) {
        // The service's clock moves first, so whatever the client's scheduler starts while `time`
        // advances already meets a service at the new time.
        accounts.advanceClock(by);
        time.advance(std::chrono::duration_cast<Millis>(by));
    }

    fs::path tokenFile() const { return config.path() / kRefreshTokenFileName; }
    fs::path sessionFile() const { return config.path() / kCloudSessionFileName; }

    // Declared first so that virtual time is in force before the server, the core and the clients
    // are created, and ends after they are gone.
    test::VirtualTime time;
    test::TempDir config;
    test::TempDir downloads;
    test::StandInServer server;
    // Takes the server by name in its initializer, so it has to stay below `server`; it is then
    // also destroyed before it.
    test::StandInAccounts accounts{server, kApiKey};
    std::shared_ptr<CloudCorePlugin> core = createCloudCorePlugin();
    std::vector<std::optional<CloudUser>> notifications;
};

TEST_F(CloudAuthTest, SignUpSignOutAndSignInKeepTheSignInInFilesOnlyTheUserCanRead) {
    auto auth = client();
    EXPECT_EQ(auth->currentUser(), std::nullopt);

    const auto user = test::runTask(auth->signUp(kEmail, kPassword));
    ASSERT_TRUE(user);
    // The service picks the uid, so it is taken from the answer itself; the comparison pins down
    // the remaining values, the e-mail among them.
    EXPECT_EQ(*user, (CloudUser{user->uid, std::nullopt, kEmail}));
    EXPECT_TRUE(accounts.passwordMatches(kEmail, kPassword));
    EXPECT_EQ(auth->currentUser(), user);
    // Exactly one notification for the sign-up. With one more for the sign-out and one for the
    // later sign-in the list reaches the 3 checked at the end.
    EXPECT_EQ(notifications, (std::vector<std::optional<CloudUser>>{user}));

    // The refresh token is in its own file, of mode 0600; the user file holds no token.
    ASSERT_TRUE(fs::exists(tokenFile()));
    // The mask keeps the nine read, write and execute bits for owner, group and others, so the
    // comparison is with 0600 exactly and an extra group bit would fail it.
    EXPECT_EQ(fs::status(tokenFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(sessionFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const auto token = test::readFile(tokenFile());
    // Shows that a real token was read, which gives the search of the user file on the next line
    // its meaning.
    EXPECT_TRUE(token.starts_with("rt.")) << "not a refresh token the service issued";
    EXPECT_EQ(test::readFile(sessionFile()).find(token), std::string::npos);

    test::runTask(auth->signOut());
    EXPECT_EQ(auth->currentUser(), std::nullopt);
    EXPECT_EQ(notifications.back(), std::nullopt);
    // Both files have to go: either one left behind would be found by the next client made over
    // this folder.
    EXPECT_FALSE(fs::exists(tokenFile()));
    EXPECT_FALSE(fs::exists(sessionFile()));

    // Equality with the user of the sign-up includes the uid, so the sign-in reached the same
    // account and did not create another.
    EXPECT_EQ(signIn(*auth, kEmail, kPassword), user);
    EXPECT_EQ(notifications.size(), 3u);
    EXPECT_EQ(notifications.back(), user);
}

TEST_F(CloudAuthTest, ARestartRestoresTheUserWithoutAPasswordAndRenewsItsIdToken) {
    accounts.addAccount(kEmail, kPassword);
    std::optional<CloudUser> user;
    {
        // The inner block ends this client's life, leaving only the files in the configuration
        // folder to the next one.
        auto first = client();
        user = signIn(*first, kEmail, kPassword);
    }
    // Changed while no client is running, so the new name can only reach the restored user through
    // a fresh read of the account.
    accounts.setDisplayName(kEmail, "Ada");
    notifications.clear();
    const auto requestsBefore = server.requests().size();

    // The user is there at once, read from the configuration folder.
    auto auth = client();
    EXPECT_EQ(auth->currentUser(), user);
    // Restoring the user costs no request, so it also works without a connection.
    EXPECT_EQ(server.requests().size(), requestsBefore);

    // The first id token comes from the kept refresh token; the user's details are read again with it.
    const auto first = test::runTask(auth->idToken(false));
    EXPECT_EQ(accounts.uidOfIdToken(first), user->uid);
    // This one request is the first client's. A second would mean that the restart had sent a
    // password again.
    EXPECT_EQ(requestsTo("accounts:signInWithPassword"), 1);
    EXPECT_EQ(requestsTo("securetoken"), 1);
    EXPECT_EQ(auth->currentUser()->displayName, "Ada");
    // The list was cleared before the restart, and restoring the user is not recorded, so the one
    // entry comes from the display name that changed.
    EXPECT_EQ(notifications.size(), 1u);

    // Valid tokens are reused; close to their end they are renewed.
    advance(40min);
    EXPECT_EQ(test::runTask(auth->idToken(false)), first);
    EXPECT_EQ(requestsTo("securetoken"), 1);
    // 40 and 20 minutes make a full hour since the token was issued. At 40 the client still handed
    // out the same token; now the service no longer accepts it, so the client has to notice by its
    // own clock.
    advance(20min);
    EXPECT_EQ(accounts.uidOfIdToken(first), std::nullopt) << "the service's token has run out";
    const auto renewed = test::runTask(auth->idToken(false));
    EXPECT_NE(renewed, first);
    EXPECT_EQ(accounts.uidOfIdToken(renewed), user->uid);
    EXPECT_EQ(requestsTo("securetoken"), 2);
    // Still 1 after two renewals: the account's details are read with the first id token after a
    // restart, not with each renewal.
    EXPECT_EQ(requestsTo("accounts:lookup"), 1);

    // A store that rejects a token gets a fresh one.
    const auto forced = test::runTask(auth->idToken(true));
    // The token from the step before had not run out, so only the `true` argument explains the new
    // one and the third renewal request.
    EXPECT_NE(forced, renewed);
    EXPECT_EQ(requestsTo("securetoken"), 3);
}

TEST_F(CloudAuthTest, ARenewalRefusedAsInvalidSignsOutAndAFailedOneDoesNot) {
    // `refuse` changes the account on the service after the client has signed in; `code` is what
    // the next forced renewal then has to fail with.
    struct Case {
        const char* name;
        std::function<void()> refuse;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"sessions revoked", [&] { accounts.revokeSessions(kEmail); }, "user-token-expired"},
        {"account disabled", [&] { accounts.setDisabled(kEmail, true); }, "user-disabled"},
        {"account removed", [&] { accounts.removeAccount(kEmail); }, "user-not-found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first round finds no account and creates it; the second reuses it. The removal comes
        // last in the table, so no later round has to recreate it, though this check would allow
        // for that.
        if (!accounts.hasAccount(kEmail)) {
            accounts.addAccount(kEmail, kPassword);
        }
        // Undoes the disabling of an earlier round, without which the sign-in below would be
        // refused.
        accounts.setDisabled(kEmail, false);
        auto auth = client();
        const auto user = signIn(*auth, kEmail, kPassword);

        // Faults of the service or the connection keep the user signed in.
        server.injectFault({test::StandInServer::Fault::status, 503});
        EXPECT_EQ(failureCode(auth->idToken(true)), "internal-error");
        server.injectFault({test::StandInServer::Fault::malformedBody});
        EXPECT_EQ(failureCode(auth->idToken(true)), "internal-error");
        EXPECT_EQ(auth->currentUser(), user);
        EXPECT_TRUE(fs::exists(tokenFile()));

        c.refuse();
        // Drops the notification of the sign-in, so that the list compared below holds the
        // sign-out alone.
        notifications.clear();
        EXPECT_EQ(failureCode(auth->idToken(true)), c.code);
        EXPECT_EQ(auth->currentUser(), std::nullopt);
        EXPECT_EQ(notifications, (std::vector<std::optional<CloudUser>>{std::nullopt}));
        EXPECT_FALSE(fs::exists(tokenFile()));
        EXPECT_FALSE(fs::exists(sessionFile()));
        // With the refresh token gone there is nothing to renew from, so even an unforced request
        // fails, with the code for a call that needs a signed-in user.
        EXPECT_EQ(failureCode(auth->idToken(false)), "permission-denied");
    }

    // With the service gone, the user stays signed in.
    auto auth = client();
    accounts.addAccount(kOtherEmail, kOtherPassword);
    const auto user = signIn(*auth, kOtherEmail, kOtherPassword);
    server.stop();
    EXPECT_EQ(failureCode(auth->idToken(true)), "network-request-failed");
    EXPECT_EQ(auth->currentUser(), user);
    // A new client reads only the folder, so this shows that the failed renewal left the kept
    // files in place and not just the user in memory.
    EXPECT_EQ(client()->currentUser(), user);
}

TEST_F(CloudAuthTest, ResetAndEmailChangeMailsArriveInTheirLanguage) {
    accounts.addAccount(kEmail, kPassword);
    auto auth = client();
    // Called with nobody signed in: a reset is for a user who cannot sign in.
    test::runTask(auth->sendPasswordResetEmail(kEmail, "de"));
    ASSERT_EQ(accounts.mailbox().size(), 1u);
    EXPECT_EQ(accounts.mailbox()[0].requestType, "PASSWORD_RESET");
    EXPECT_EQ(accounts.mailbox()[0].to, kEmail);
    EXPECT_EQ(accounts.mailbox()[0].language, "de");

    // Changing the address needs a signed-in user. The refused call also sends no mail, otherwise
    // the mailbox would hold 3 and not 2 mails further down.
    EXPECT_EQ(failureCode(auth->verifyBeforeUpdateEmail(kOtherEmail, "fr")), "permission-denied");
    const auto user = signIn(*auth, kEmail, kPassword);
    test::runTask(auth->verifyBeforeUpdateEmail(kOtherEmail, "fr"));
    ASSERT_EQ(accounts.mailbox().size(), 2u);
    const auto mail = accounts.mailbox()[1];
    EXPECT_EQ(mail.requestType, "VERIFY_AND_CHANGE_EMAIL");
    EXPECT_EQ(mail.to, kOtherEmail);
    EXPECT_EQ(mail.language, "fr");
    // Nothing changes until the link in the mail is followed.
    EXPECT_TRUE(accounts.hasAccount(kEmail));
    accounts.followLink(mail.oobCode);
    test::runTask(auth->signOut());
    // The new address works with the old password and leads to the same uid, so following the link
    // renamed the account and did not make a new one.
    EXPECT_EQ(signIn(*auth, kOtherEmail, kPassword)->uid, user->uid);
}

TEST_F(CloudAuthTest, PasswordChangeReauthenticationAndAccountDeletion) {
    accounts.addAccount(kEmail, kPassword);
    accounts.addAccount(kOtherEmail, kOtherPassword);
    auto auth = client();
    // Without a user this is an empty result and not a failure, unlike the other calls that need a
    // sign-in.
    EXPECT_EQ(test::runTask(auth->reauthenticate(kEmail, kPassword)), std::nullopt) << "nobody signed in";
    const auto user = signIn(*auth, kEmail, kPassword);

    EXPECT_EQ(failureCode(auth->reauthenticate(kEmail, kWrongPassword)), "wrong-password");
    // These credentials are valid, only for another account. The answer therefore has to be
    // compared with the current user, and the other user must not take the place of the first.
    EXPECT_EQ(failureCode(auth->reauthenticate(kOtherEmail, kOtherPassword)), "user-mismatch");
    EXPECT_EQ(auth->currentUser(), user);
    EXPECT_EQ(test::runTask(auth->reauthenticate(kEmail, kPassword)), user);

    EXPECT_EQ(failureCode(auth->updatePassword("abc")), "weak-password");
    test::runTask(auth->updatePassword(kNewPassword));
    // The new tokens replace the revoked ones: the kept sign-in still works after a restart.
    EXPECT_EQ(accounts.uidOfIdToken(test::runTask(client()->idToken(false))), user->uid);
    test::runTask(auth->signOut());
    // Proves the change on the service itself: the old password is refused and the new one, on the
    // next line, gives the same user.
    EXPECT_EQ(failureCode(auth->signIn(kEmail, kPassword)), "wrong-password");
    EXPECT_EQ(signIn(*auth, kEmail, kNewPassword), user);

    notifications.clear();
    test::runTask(auth->deleteUser());
    EXPECT_EQ(auth->currentUser(), std::nullopt);
    EXPECT_EQ(notifications, (std::vector<std::optional<CloudUser>>{std::nullopt}));
    EXPECT_FALSE(accounts.hasAccount(kEmail));
    EXPECT_FALSE(fs::exists(sessionFile()));
    EXPECT_EQ(failureCode(auth->signIn(kEmail, kNewPassword)), "user-not-found");
    // Deletion signed the user out, so a second one fails for want of a user and does not reach
    // for the deleted account.
    EXPECT_EQ(failureCode(auth->deleteUser()), "permission-denied");
}

TEST_F(CloudAuthTest, EveryMessageOfTheServiceHasItsCode) {
    using Operation = std::function<QCoro::Task<std::optional<CloudUser>>(CloudAuth&)>;
    // `arrange` prepares the service before the client is created, and `operation` is kept as a
    // function because the client it runs on is made only in the loop.
    struct Case {
        const char* message;
        std::function<void()> arrange;
        Operation operation;
        const char* code;
    };
    const auto signIn = [](std::string email, std::string password) -> Operation {
        // The strings are captured by value, since the function runs long after the arguments of
        // the table's entry are gone. Inside this test the name hides the fixture's helper, which
        // would run the sign-in at once.
        return [=](CloudAuth& auth) { return auth.signIn(email, password); };
    };
    const auto signUp = [](std::string email, std::string password) -> Operation {
        return [=](CloudAuth& auth) { return auth.signUp(email, password); };
    };
    const std::vector<Case> cases = {
        {"EMAIL_EXISTS", [] {}, signUp(kEmail, kNewPassword), "email-already-in-use"},
        {"EMAIL_NOT_FOUND", [] {}, signIn(kOtherEmail, kPassword), "user-not-found"},
        {"INVALID_PASSWORD", [] {}, signIn(kEmail, kWrongPassword), "wrong-password"},
        {"INVALID_LOGIN_CREDENTIALS", [&] { accounts.setEmailEnumerationProtection(true); },
         signIn(kOtherEmail, kPassword), "invalid-credential"},
        {"USER_DISABLED", [&] { accounts.setDisabled(kEmail, true); }, signIn(kEmail, kPassword),
         "user-disabled"},
        {"WEAK_PASSWORD : Password should be ...", [] {}, signUp(kOtherEmail, "abc"), "weak-password"},
        {"INVALID_EMAIL", [] {}, signIn("ada.example.com", kPassword), "invalid-email"},
        {"TOO_MANY_ATTEMPTS_TRY_LATER : ...",
         [&] {
             // With a limit of 1 the single wrong password uses it up, so the right password in
             // the case's own operation is refused too. The failed attempt comes from a different
             // client, so it is the service that counts.
             accounts.setFailedSignInLimit(1);
             EXPECT_EQ(failureCode(client()->signIn(kEmail, kWrongPassword)), "wrong-password");
         },
         signIn(kEmail, kPassword), "too-many-requests"},
        {"OPERATION_NOT_ALLOWED", [&] { accounts.setPasswordSignInEnabled(false); },
         signUp(kOtherEmail, kPassword), "operation-not-allowed"},
        {"a message outside the table",
         [&] {
             server.injectFault({test::StandInServer::Fault::status, 400,
                                 R"({"error":{"code":400,"message":"QUOTA_EXCEEDED : Try tomorrow"}})"});
         },
         signIn(kEmail, kPassword), "internal-error"},
    };
    accounts.addAccount(kEmail, kPassword);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        c.arrange();
        auto auth = client();
        EXPECT_EQ(failureCode(c.operation(*auth)), c.code);
        // The clients share a folder, so a sign-in that wrongly succeeded in one case would be
        // restored by the client of the next and fail here.
        EXPECT_EQ(auth->currentUser(), std::nullopt);
        // Resets every setting a case can have changed, whichever case it was, so that the cases
        // do not depend on their order.
        accounts.setEmailEnumerationProtection(false);
        accounts.setDisabled(kEmail, false);
        accounts.setFailedSignInLimit(0);
        accounts.setPasswordSignInEnabled(true);
    }
    // The service's own words are the message of a code outside the table.
    server.injectFault({test::StandInServer::Fault::status, 400,
                        R"({"error":{"code":400,"message":"QUOTA_EXCEEDED : Try tomorrow"}})"});
    // Written out because failureCode returns only the code, and here the message matters. Without
    // the ADD_FAILURE a call that succeeds would pass unnoticed.
    try {
        test::runTask(client()->sendPasswordResetEmail(kEmail, "en"));
        ADD_FAILURE() << "no failure";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.message(), "QUOTA_EXCEEDED : Try tomorrow");
    }
}

TEST_F(CloudAuthTest, ServerFaultsAndTimeOutsAreFailures) {
    accounts.addAccount(kEmail, kPassword);
    auto auth = client();

    server.injectFault({test::StandInServer::Fault::status, 500});
    EXPECT_EQ(failureCode(auth->signIn(kEmail, kPassword)), "internal-error");
    server.injectFault({test::StandInServer::Fault::malformedBody});
    EXPECT_EQ(failureCode(auth->signIn(kEmail, kPassword)), "internal-error");
    server.injectFault({test::StandInServer::Fault::brokenOff});
    EXPECT_EQ(failureCode(auth->signIn(kEmail, kPassword)), "network-request-failed");
    // A lifetime whose milliseconds, or their sum with the present, would not fit.
    for (const char* lifetime : {"9223372036854775807", "4611686018427387904", "99999999999999999999"}) {
        // Status and all other fields are in order, so only the lifetime can cause the failure.
        // The first value times 1000 leaves the 64-bit range; the second is 2^62, whose product
        // with 1000 would wrap round to 0 and look harmless; the third, about 10^20, does not fit
        // 64 bits even as seconds.
        server.injectFault({test::StandInServer::Fault::status, 200,
                            QByteArray(R"({"localId":"u1","idToken":"i","refreshToken":"r","expiresIn":")") +
                                lifetime + "\"}"});
        EXPECT_EQ(failureCode(auth->signIn(kEmail, kPassword)), "internal-error") << lifetime;
        EXPECT_EQ(auth->currentUser(), std::nullopt) << lifetime;
    }

    // A held request ends at the client's time-out.
    server.injectFault({test::StandInServer::Fault::noAnswer});
    std::string code;
    bool done = false;
    // The coroutine gets everything through parameters and captures nothing: the lambda object is
    // gone at the end of this statement, while the parameters are kept in the coroutine's frame
    // until it finishes.
    auto running = [](CloudAuth& auth, std::string& code, bool& done) -> QCoro::Task<> {
        try {
            auto signingIn = auth.signIn(kEmail, kPassword);
            co_await std::move(signingIn);
            code = "no failure";
        } catch (const CloudError& e) {
            code = e.code();
        }
        done = true;
    }(*auth, code, done);
    // The clock may move only once the server holds the request; advanced earlier, the virtual
    // time would pass before there was an exchange to time out.
    ASSERT_TRUE(test::spinUntil([&] { return server.heldRequests() == 1; }));
    time.advance(kCloudRequestTimeout - Millis(1));
    // Spins the event loop for 50 ms to give a time-out that came too early the chance to show;
    // one millisecond of virtual time is still missing.
    EXPECT_FALSE(test::spinUntil([&] { return done; }, Millis(50)));
    time.advance(Millis(1));
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(code, "network-request-failed");
    EXPECT_EQ(auth->currentUser(), std::nullopt);
    EXPECT_EQ(notifications.size(), 0u);

    // A wrong API key is refused by the service.
    CloudOptions wrongKey;
    wrongKey.apiKey = "another-key";
    wrongKey.authEmulatorHost = server.hostAndPort();
    // A core of its own, because the fixture's is already initialized with the right key.
    auto otherCore = createCloudCorePlugin();
    test::runTask(otherCore->initializeApp(kDefaultCloudAppName, wrongKey));
    // Without a configuration folder this client has nothing to restore and nowhere to keep a
    // sign-in, so it cannot touch the files of the case's other client.
    CloudAuth wrong([otherCore] { return otherCore; }, [] { return std::nullopt; },
                    [](const fs::path&) { return nullptr; });
    EXPECT_EQ(failureCode(wrong.signIn(kEmail, kPassword)), "internal-error");

    // Comes last, since every step before it needs the service running.
    server.stop();
    EXPECT_EQ(failureCode(auth->signIn(kEmail, kPassword)), "network-request-failed");
}

// A hostile account service: an answer that does not end stops at the client's limit, also when it is
// chunked and sent from a thread of the server's own as fast as the connection takes it. Qt's reader takes
// such a chunked answer ahead of the client for as long as the peer keeps sending (see the README): this
// server falls silent after 64 MiB, and only the answer paced by the server's loop shows that the transfer
// stops.
TEST_F(CloudAuthTest, AnAnswerLongerThanAnyRealOneIsAMalformedAnswer) {
    for (const auto mode :
         {test::EndlessAnswerServer::Mode::endless, test::EndlessAnswerServer::Mode::unpacedChunked}) {
        // Decides two things: whether the server gets a byte count at which it falls silent (64
        // shifted by 20 bits, 67108864), and whether the bytes it sent can be judged below.
        const bool paced = mode == test::EndlessAnswerServer::Mode::endless;
        test::EndlessAnswerServer hostile(mode, paced ? 0 : qint64(64) << 20);
        CloudOptions options;
        options.apiKey = kApiKey;
        options.authEmulatorHost = hostile.hostAndPort();
        auto hostileCore = createCloudCorePlugin();
        test::runTask(hostileCore->initializeApp(kDefaultCloudAppName, options));
        CloudAuth auth([hostileCore] { return hostileCore; }, [] { return std::nullopt; },
                       [](const fs::path&) { return nullptr; });
        try {
            test::runTask(auth.signIn(kEmail, kPassword));
            ADD_FAILURE() << "no failure";
        } catch (const CloudError& e) {
            EXPECT_EQ(e.code(), "internal-error");
            // The request layer's own code for an overlong answer is reply-too-large; callers of
            // the account client see it as the general failure for an answer that makes no sense.
            EXPECT_EQ(e.message(), "Malformed answer from the cloud service");
        }
        // One request only: the client does not try again after such an answer.
        EXPECT_EQ(hostile.requests(), 1);
        if (paced) {
            EXPECT_LT(hostile.bodyBytesSent(), qint64(64) << 20) << "the transfer stopped";
        }
        EXPECT_EQ(auth.currentUser(), std::nullopt);
    }
}

// A hostile account service that redirects: neither the e-mail and password nor anything else goes to
// the other address, whose listener gets no connection; the redirect is a malformed answer.
TEST_F(CloudAuthTest, ARedirectIsNotFollowed) {
    test::EndlessAnswerServer elsewhere;
    // Takes what follows the colon: for "host:4321" the colon is at index 4, and the text from
    // index 5 on becomes the number 4321.
    const auto elsewherePort =
        std::stoll(elsewhere.hostAndPort().substr(elsewhere.hostAndPort().find(':') + 1));
    // In this mode the second argument is the port to redirect to, where the endless modes take a
    // number of bytes.
    test::EndlessAnswerServer hostile(test::EndlessAnswerServer::Mode::redirect, elsewherePort);
    CloudOptions options;
    options.apiKey = kApiKey;
    options.authEmulatorHost = hostile.hostAndPort();
    auto hostileCore = createCloudCorePlugin();
    test::runTask(hostileCore->initializeApp(kDefaultCloudAppName, options));
    CloudAuth auth([hostileCore] { return hostileCore; }, [] { return std::nullopt; },
                   [](const fs::path&) { return nullptr; });
    // Wraps calls with different results into tasks of one type. The lambdas are coroutines that
    // use their captures while running, so the closures must outlive them; this vector does.
    const std::vector<std::pair<std::string, std::function<QCoro::Task<>()>>> calls = {
        {"signIn",
         [&]() -> QCoro::Task<> {
             auto signing = auth.signIn(kEmail, kPassword);
             co_await std::move(signing);
         }},
        {"signUp",
         [&]() -> QCoro::Task<> {
             auto signing = auth.signUp(kEmail, kPassword);
             co_await std::move(signing);
         }},
        {"sendPasswordResetEmail",
         [&]() -> QCoro::Task<> {
             auto sending = auth.sendPasswordResetEmail(kEmail, "de");
             co_await std::move(sending);
         }},
    };
    for (const auto& [what, call] : calls) {
        try {
            test::runTask(call());
            ADD_FAILURE() << what << ": no failure";
        } catch (const CloudError& e) {
            EXPECT_EQ(e.code(), "internal-error") << what;
            EXPECT_EQ(e.message(), "Malformed answer from the cloud service") << what;
        }
    }
    // One request for each call, so a redirect leads neither to a retry nor to a second request at
    // the same server.
    EXPECT_EQ(hostile.requests(), int(calls.size()));
    // Connections are counted and not requests, so even one that was opened and left unused would
    // fail the test.
    EXPECT_EQ(elsewhere.connections(), 0);
    EXPECT_EQ(auth.currentUser(), std::nullopt);
}

// The scripted service of the controller tests answers as the real one.
TEST_F(CloudAuthTest, TheScriptedServiceAnswersAsTheRealOne) {
    // Works on the plug-in's interface, so the same script drives both implementations. Its steps
    // depend on each other: each starts from the user, password and accounts the ones before it
    // left.
    auto run = [](CloudAuthPlugin& auth, const std::string& otherUid) {
        std::vector<std::string> outcomes;
        auto outcome = [&](auto task) {
            const auto code = failureCode(std::move(task));
            outcomes.push_back(code + (auth.currentUser() ? " signed in" : " signed out"));
        };
        outcome(auth.signUp(kEmail, "short"));
        outcome(auth.signUp(kEmail, kPassword));
        outcome(auth.signUp(kEmail, kPassword));
        outcome(auth.idToken(false));
        outcome(auth.signOut());
        outcome(auth.idToken(false));
        outcome(auth.reauthenticate(kEmail, kPassword));
        outcome(auth.signIn(kEmail, kWrongPassword));
        outcome(auth.signIn("nobody@example.com", kPassword));
        // An unknown address must not produce a mail: the two mails counted at the end are those
        // of the address change and of the reset for the known account.
        outcome(auth.sendPasswordResetEmail("nobody@example.com", "de"));
        outcome(auth.signIn(kEmail, kPassword));
        outcome(auth.reauthenticate(kOtherEmail, kOtherPassword));
        outcome(auth.reauthenticate(kEmail, kWrongPassword));
        outcome(auth.updatePassword("short"));
        outcome(auth.updatePassword(kNewPassword));
        outcome(auth.reauthenticate(kEmail, kNewPassword));
        outcome(auth.verifyBeforeUpdateEmail("ada.new@example.com", "fr"));
        outcome(auth.sendPasswordResetEmail(kEmail, "de"));
        outcome(auth.deleteUser());
        outcome(auth.signIn(kEmail, kNewPassword));
        outcome(auth.signIn(kOtherEmail, kOtherPassword));
        // The two services give out different uids, so this is checked against the caller's value
        // here and stays out of the outcomes that are compared.
        EXPECT_EQ(auth.currentUser()->uid, otherUid);
        return outcomes;
    };
    test::ScriptedCloudAuth scripted;
    // The script never signs this account up, so it has to exist in both services before the runs.
    const auto scriptedOther = scripted.addAccount(kOtherEmail, kOtherPassword);
    const auto otherUid = accounts.addAccount(kOtherEmail, kOtherPassword);
    auto real = client();
    EXPECT_EQ(run(scripted, scriptedOther), run(*real, otherUid));
    ASSERT_EQ(scripted.mails.size(), 2u);
    EXPECT_EQ(scripted.mails[0].to, "ada.new@example.com");
    EXPECT_EQ(scripted.mails[1].languageCode, "de");
    EXPECT_EQ(accounts.mailbox().size(), 2u);
}

TEST_F(CloudAuthTest, WithoutOptionsNobodyIsSignedInAndEveryCallFails) {
    // A kept sign-in from a configured run is not restored without a project.
    accounts.addAccount(kEmail, kPassword);
    signIn(*client(), kEmail, kPassword);
    // Without a kept sign-in the empty user checked below would prove nothing.
    ASSERT_TRUE(fs::exists(sessionFile()));
    const auto requestsBefore = server.requests().size();

    // A stand-in that is not on this computer would get passwords and tokens in clear.
    CloudOptions remote;
    remote.apiKey = kApiKey;
    // The port is the running server's and only the host is foreign, from a range reserved for
    // documentation. The refusal therefore has to come from looking at the host.
    remote.authEmulatorHost = "192.0.2.7:" + std::to_string(server.port());
    for (const auto& options :
         {std::optional(CloudOptions{}), std::optional(remote), std::optional<CloudOptions>()}) {
        // Stays null in the third round, so the client also meets a core function that returns no
        // core at all; the first two rounds give it a core with unusable options.
        std::shared_ptr<CloudCorePlugin> unconfigured;
        if (options) {
            unconfigured = createCloudCorePlugin();
            test::runTask(unconfigured->initializeApp(kDefaultCloudAppName, *options));
        }
        CloudAuth auth([unconfigured] { return unconfigured; },
                       [folder = config.path()] { return std::optional(folder); },
                       [](const fs::path& folder) {
                           return std::make_unique<FileRefreshTokenStore>(folder / kRefreshTokenFileName);
                       });
        EXPECT_EQ(auth.currentUser(), std::nullopt);
        // The calls in the braces run from left to right and are all finished before the first
        // code is compared. Signing out is among them: it fails too, rather than quietly
        // succeeding.
        for (auto code :
             {failureCode(auth.signUp(kEmail, kPassword)), failureCode(auth.signIn(kEmail, kPassword)),
              failureCode(auth.sendPasswordResetEmail(kEmail, "en")), failureCode(auth.signOut()),
              failureCode(auth.reauthenticate(kEmail, kPassword)),
              failureCode(auth.updatePassword(kNewPassword)),
              failureCode(auth.verifyBeforeUpdateEmail(kOtherEmail, "en")), failureCode(auth.deleteUser()),
              failureCode(auth.idToken(false))}) {
            EXPECT_EQ(code, kCloudNotConfiguredCode);
        }
    }
    // Covers all three rounds together: each call was refused before anything was sent.
    EXPECT_EQ(server.requests().size(), requestsBefore);
    // The registry's plug-in is the client, unconfigured while the registry holds no core.
    EXPECT_EQ(createCloudAuthPlugin()->currentUser(), std::nullopt);
}

TEST_F(CloudAuthTest, TheRegisteredClientUsesTheOptionsFileAndKeepsItsSignInWithoutAKeyring) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/hc-no-bus", 1);
    // The registered plug-ins find their folder through this process-wide object, so it is
    // replaced before they are created and put back at the end for the tests that follow.
    KnownFolders::setInstance(std::make_shared<test::FixedKnownFolders>(config.path()));
    test::writeFile(config.path() / kCloudOptionsFileName, R"({"apiKey":")" + std::string(kApiKey) +
                                                               R"(","authEmulatorHost":")" +
                                                               server.hostAndPort() + R"("})");
    accounts.addAccount(kEmail, kPassword);
    auto& registry = PluginRegistry::instance();
    // The registry is shared by the whole process and may still hold plug-ins of another test.
    registry.clear();
    // As the host does: the plug-ins first, the options after.
    auto auth = createCloudAuthPlugin();
    registry.add(auth);
    registry.add(createCloudCorePlugin());
    // The client exists before the core has options and must take this as nobody signed in; it
    // looks the options up later and does not fix them at its creation.
    EXPECT_EQ(auth->currentUser(), std::nullopt);
    test::runTask(initCloudServices());

    const auto user = test::runTask(auth->signIn(kEmail, kPassword));
    // The file appears under the same name as with the plain file store, which shows that the
    // client fell back to it when the keyring could not be reached.
    EXPECT_EQ(fs::status(tokenFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Has to come before the registry is cleared: this second client needs the configured core to
    // restore the user.
    EXPECT_EQ(createCloudAuthPlugin()->currentUser(), user);

    registry.clear();
    KnownFolders::setInstance(std::make_shared<StandardKnownFolders>());
}

// The system store under a session without a keyring: no D-Bus session bus answers, so the token goes
// to the file, within the time bound.
TEST(RefreshTokenStoreTest, WithoutAKeyringTheTokenIsKeptInAFileOfMode0600) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/hc-no-bus", 1);
    test::TempDir config;
    test::TempDir downloads;
    // This test has no fixture, so it opens and closes the log itself; the last checks read it.
    resetLogForTests();
    createLogFile(downloads.path());
    const auto file = config.path() / kRefreshTokenFileName;
    SystemRefreshTokenStore store(file);

    test::runTask(store.write("rt.kept-token-1"));
    EXPECT_TRUE(store.usesFile());
    EXPECT_EQ(test::readFile(file), "rt.kept-token-1");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::runTask(store.read()), "rt.kept-token-1");

    // A later run reads it back the same way; removal leaves nothing.
    SystemRefreshTokenStore again(file);
    EXPECT_EQ(test::runTask(again.read()), "rt.kept-token-1");
    test::runTask(again.remove());
    EXPECT_FALSE(fs::exists(file));
    // A missing file is an empty result and not a failure, so a first start and a start after a
    // sign-out look the same to the caller.
    EXPECT_EQ(test::runTask(again.read()), std::nullopt);

    const auto log = test::readFile(downloads.path() / kLogFileName);
    // The fallback is announced to the user's log. The line also shows that logging worked, which
    // the next check relies on.
    EXPECT_NE(log.find("The system keyring is not available"), std::string::npos) << log;
    // Searches for the middle of the token, so a log line with a shortened token would be caught
    // as well.
    EXPECT_EQ(log.find("kept-token"), std::string::npos);
    resetLogForTests();
}

} // namespace
} // namespace hc
