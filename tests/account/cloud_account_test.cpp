// The authentication state and the cloud user repository against the cloud stand-in on 127.0.0.1 (the
// real account and document-store clients), with the edition's cloud export on.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>

#include "app/account/auth_status_controller.h"
#include "app/base/company_config.h"
#include "app/base/log.h"
#include "app/cloud/auth_status_repository.h"
#include "app/cloud/cloud_user_repository.h"
#include "app/shell/cloud_privacy_settings_store.h"
#include "plugins/cloud/cloud_auth.h"
#include "plugins/cloud/cloud_error.h"
#include "plugins/cloud/doc_store.h"
#include "tests/account/cloud_account_fixture.h"
#include "tests/support/memory_cloud_store.h"
#include "tests/support/scripted_cloud_auth.h"
#include "tests/support/stand_in_store.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using nlohmann::json;
using namespace test;

// ---- The authentication state at start and later on

class AuthStatusStateTest : public CloudAccountTest {
protected:
    // Starts the repository and the controller as the application does, with whatever session the
    // service holds, and runs until the controller has settled.
    std::vector<AuthStatusState> start() {
        // The controller works on the repository, so the repository is made first. A test that
        // starts twice has to reset the controller before this line, or the old one would outlive
        // the repository it was built on.
        repository = std::make_unique<AuthStatusRepository>(auth);
        controller = std::make_unique<AuthStatusController>(*repository, users);
        // The signal reports later changes only, so the first state is entered by hand.
        states = {controller->state()};
        QObject::connect(controller.get(), &StateControllerBase::stateChanged,
                         [this] { states.push_back(controller->state()); });
        // The end of checking is not enough: the controller may show signed out while the service
        // is still signing out. The second part waits until both have a user or both have none.
        EXPECT_TRUE(test::spinUntil([this] {
            return !controller->state().checking && !auth->currentUser() == !controller->state().user;
        }));
        return states;
    }

    AuthStatusState signedIn() const {
        return {AuthUser{uid, std::nullopt, kEmail}, AuthenticationStatus::authenticated, false};
    }

    std::unique_ptr<AuthStatusRepository> repository;
    std::unique_ptr<AuthStatusController> controller;
    std::vector<AuthStatusState> states;
};

// The cases fall into three groups. A stored true keeps the session. A stored false or null is a
// clear no: the session ends and its files go. A missing document, a missing field, a wrong type
// or a refused read is no answer: this run starts signed out with an error in the log, but the
// files stay.
TEST_F(AuthStatusStateTest, ARestoredSessionStaysOpenOnlyWhenTheUserChoseSo) {
    struct Case {
        const char* what;
        std::optional<CloudFields> loginStatus; // none: no document
        std::optional<int> failingStatus;       // the store's answer to the read
        bool staysSignedIn;
        bool errorLine;
    };
    const Case cases[] = {
        {"stayLoggedIn true", CloudFields{{"stayLoggedIn", true}}, std::nullopt, true, false},
        {"stayLoggedIn false", CloudFields{{"stayLoggedIn", false}}, std::nullopt, false, false},
        {"stayLoggedIn null", CloudFields{{"stayLoggedIn", nullptr}}, std::nullopt, false, false},
        {"no document", std::nullopt, std::nullopt, false, true},
        {"no field", CloudFields{{"other", true}}, std::nullopt, false, true},
        {"a text", CloudFields{{"stayLoggedIn", "yes"}}, std::nullopt, false, true},
        {"read refused", CloudFields{{"stayLoggedIn", true}}, 403, false, true},
    };
    for (const auto& c : cases) {
        // The log starts empty for each case, so an error line found later belongs to this case.
        resetLogForTests();
        createLogFile(logFolder.path());
        test::writeFile(logFolder.path() / kLogFileName, "");
        signIn();
        if (c.loginStatus) {
            test::runTask(client->setDocument(loginStatusPath(), *c.loginStatus, false));
        } else {
            test::runTask(client->deleteDocument(loginStatusPath()));
        }
        // The fault is set after the case's own writes, so it meets the start's requests instead
        // of them.
        if (c.failingStatus) {
            server.injectFault({test::StandInServer::Fault::status, *c.failingStatus, {}});
        }
        const auto sequence = start();
        const auto expected = c.staysSignedIn ? signedIn() : AuthStatusState::signedOut();
        // The whole sequence is compared, so a brief signed-in state shown before the choice was
        // read would fail the case.
        EXPECT_EQ(sequence, (std::vector<AuthStatusState>{AuthStatusState::starting(), expected})) << c.what;
        EXPECT_EQ(auth->currentUser().has_value(), c.staysSignedIn)
            << c.what << ": the account service agrees with the screens";
        // An unreadable choice leaves the sign-in unused for this run, but kept for the next start.
        const bool kept = c.staysSignedIn || c.errorLine;
        // For example, stayLoggedIn false gives false || false, so both files must be gone, while
        // no document gives false || true, so both must remain.
        EXPECT_EQ(std::filesystem::exists(config.path() / kCloudSessionFileName), kept) << c.what;
        EXPECT_EQ(std::filesystem::exists(config.path() / kRefreshTokenFileName), kept) << c.what;
        const auto log = logText();
        EXPECT_EQ(
            log.find(
                "ERROR: Error while fetching user during authentication: Exception: Failed to read login "
                "settings: ") != std::string::npos,
            c.errorLine)
            << c.what << "\n"
            << log;
        // The controller goes first because it was built on the repository. With both gone,
        // neither can react to the next case's sign-in.
        controller.reset();
        repository.reset();
    }
}

TEST_F(AuthStatusStateTest, AStartWithTheStoreUnreachableKeepsTheSignInForTheNextStart) {
    signIn();
    test::runTask(client->setDocument(loginStatusPath(), {{"stayLoggedIn", true}}, false));
    // The text is kept for a comparison after the outage, so a rewritten session file would be
    // noticed, not just a missing one.
    const auto sessionFile = test::readFile(config.path() / kCloudSessionFileName);

    // The next start finds nobody listening where the cloud was.
    quint16 closedPort = 0;
    {
        // Listening on a port picked by the system and then closing it gives a port where nobody
        // answers.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    auto unreachable = createCloudCorePlugin();
    CloudOptions options = *core->appOptions(kDefaultCloudAppName);
    options.authEmulatorHost = options.firestoreEmulatorHost = "127.0.0.1:" + std::to_string(closedPort);
    test::runTask(unreachable->initializeApp(kDefaultCloudAppName, options));
    auto offlineAuth = std::make_shared<CloudAuth>(
        [unreachable] { return unreachable; }, [folder = config.path()] { return std::optional(folder); },
        [](const std::filesystem::path& folder) {
            return std::make_unique<FileRefreshTokenStore>(folder / kRefreshTokenFileName);
        });
    auto offlineClient = std::make_shared<DocStore>([unreachable] { return unreachable; },
                                                    [offlineAuth] { return offlineAuth; });
    CloudUserRepository offlineUsers{[offlineAuth] { return offlineAuth; },
                                     [offlineClient] { return offlineClient; }};
    {
        // Repository and controller live in this block so that they are gone before the files are
        // checked and the next start begins.
        AuthStatusRepository offlineRepository(offlineAuth);
        AuthStatusController offline(offlineRepository, offlineUsers);
        ASSERT_TRUE(test::spinUntil([&] { return !offline.state().checking; }));
        EXPECT_EQ(offline.state(), AuthStatusState::signedOut());
        EXPECT_FALSE(offlineAuth->currentUser()) << "the session is not used during this run";
        EXPECT_THROW(test::runTask(offlineClient->getDocument(loginStatusPath())), CloudError);
        const auto log = logText();
        EXPECT_NE(log.find("ERROR: Error while fetching user during authentication: Exception: Failed to "
                           "read login settings: [cloud_store/unavailable]"),
                  std::string::npos)
            << log;
    }
    EXPECT_EQ(test::readFile(config.path() / kCloudSessionFileName), sessionFile);
    EXPECT_TRUE(std::filesystem::exists(config.path() / kRefreshTokenFileName));

    // The start after that reaches the cloud again: the kept sign-in opens.
    auth = std::make_shared<CloudAuth>(
        [core = core] { return core; }, [folder = config.path()] { return std::optional(folder); },
        [](const std::filesystem::path& folder) {
            return std::make_unique<FileRefreshTokenStore>(folder / kRefreshTokenFileName);
        });
    // The fixture's users still holds the first auth and client, so the new pair needs the
    // repository built below.
    client = std::make_shared<DocStore>([core = core] { return core; }, [a = auth] { return a; });
    CloudUserRepository nextUsers{[a = auth] { return a; }, [c = client] { return c; }};
    repository = std::make_unique<AuthStatusRepository>(auth);
    controller = std::make_unique<AuthStatusController>(*repository, nextUsers);
    ASSERT_TRUE(test::spinUntil([&] { return !controller->state().checking; }));
    EXPECT_EQ(controller->state(), signedIn());
    // Reset before nextUsers leaves scope, since the controller was built on that local
    // repository.
    controller.reset();
    repository.reset();
}

TEST_F(AuthStatusStateTest, NobodyStoredSignsOutAtOnceAndALaterSignInReadsNoLoginStatus) {
    EXPECT_EQ(start(),
              (std::vector<AuthStatusState>{AuthStatusState::starting(), AuthStatusState::signedOut()}));
    signIn(); // no login-status document exists: reading it would end the session
    ASSERT_TRUE(test::spinUntil([this] { return states.back() == signedIn(); }));
    // The sign-in adds exactly one state to the two of the start, with no return to checking in
    // between.
    EXPECT_EQ(states.size(), 3u);
    // The choice to stay signed in concerns a restored session, not a fresh sign-in, so its
    // document is not requested.
    EXPECT_TRUE(userRequests().empty()) << joined(userRequests());

    controller->add(AuthStatusChanged{AuthenticationStatus::unknown});
    EXPECT_EQ(controller->state(), AuthStatusState::starting()) << "back to checking";
}

TEST_F(AuthStatusStateTest, LogoutShowsTheSignedOutStateAtOnceAndSignsOut) {
    signIn();
    test::runTask(client->setDocument(loginStatusPath(), {{"stayLoggedIn", true}}, false));
    ASSERT_EQ(start().back(), signedIn());
    std::vector<AuthenticationStatus> published;
    // A new subscriber hears a status without anything having changed. It is awaited and dropped,
    // so that the two entries counted below come from the logout.
    auto subscription = repository->subscribe([&](AuthenticationStatus s) { published.push_back(s); });
    test::spinUntil([&] { return !published.empty(); });
    published.clear();

    controller->add(LogoutRequested{});
    // Checked without running the event loop: the screen must not wait for the service's answer.
    EXPECT_EQ(controller->state(), AuthStatusState::signedOut());
    ASSERT_TRUE(test::spinUntil([&] { return published.size() == 2; }));
    EXPECT_EQ(published, (std::vector<AuthenticationStatus>(2, AuthenticationStatus::unauthenticated)))
        << "the service's notification and the logout's own";
    EXPECT_FALSE(auth->currentUser());
    EXPECT_NE(logText().find("INFO: User logged out successfully"), std::string::npos);
    EXPECT_EQ(controller->state(), AuthStatusState::signedOut());
}

// The shared fakes: the sign-out fails when asked.
TEST(AuthStatusLogout, AFailedSignOutShowsOnlyInTheLog) {
    test::TempDir logFolder;
    resetLogForTests();
    createLogFile(logFolder.path());
    auto auth = std::make_shared<test::ScriptedCloudAuth>();
    auto documents = std::make_shared<test::MemoryCloudStore>();
    auth->user = CloudUser{"u1", std::nullopt, std::string("a@b.c")};
    // The path has to carry the id of the fake user, or the start would find no choice and the
    // controller would not reach authenticated.
    documents->putJson("users/u1/login setting/login status", {{"stayLoggedIn", true}});
    CloudUserRepository users{[auth] { return auth; }, [documents] { return documents; }};
    AuthStatusRepository repository(auth);
    AuthStatusController controller(repository, users);
    ASSERT_TRUE(
        test::spinUntil([&] { return controller.state().status == AuthenticationStatus::authenticated; }));

    // Armed after the start has settled, so that the sign-out is the call that fails.
    auth->failNext("network-request-failed");
    controller.add(LogoutRequested{});
    EXPECT_EQ(controller.state(), AuthStatusState::signedOut());
    // The condition is never true, so this runs the loop for the full 50 ms and gives the failed
    // sign-out time to arrive. The state must not flip back to signed in.
    test::spinUntil([] { return false; }, Millis(50));
    EXPECT_EQ(controller.state(), AuthStatusState::signedOut());
    EXPECT_TRUE(auth->user) << "the service still holds the session";
    const auto log = test::readFile(logFolder.path() / kLogFileName);
    EXPECT_NE(log.find("ERROR: Failed to log out: [cloud_auth/network-request-failed]"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Logout failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("User logged out successfully"), std::string::npos) << log;
    // This test has no fixture to reset the log, which has to happen before logFolder is
    // destroyed.
    resetLogForTests();
}

// ---- The data-saving flag

TEST_F(CloudAccountTest, WithTheEditionsExportOffTheFlagIsNeitherPublishedNorWrittenNorRead) {
    // The repository already exists at this point, so it has to look up the edition when it is
    // called.
    useEdition(false);
    signIn();
    std::vector<bool> published;
    QObject::connect(&users, &CloudUserRepository::saveDataToCloudChanged,
                     [&](bool v) { published.push_back(v); });
    test::runTask(users.setSaveDataToCloud(true));
    EXPECT_FALSE(test::runTask(users.readSaveDataToCloud()));
    // Publishing happens on a later turn, so the loop has to run for a while before an empty list
    // means anything.
    test::spinUntil([] { return false; }, Millis(20));
    EXPECT_FALSE(users.saveDataToCloud());
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(userRequests().empty()) << joined(userRequests());
}

TEST_F(CloudAccountTest, WithoutAUserTheValueIsPublishedAndKeptThenPermissionIsDenied) {
    std::vector<bool> published;
    QObject::connect(&users, &CloudUserRepository::saveDataToCloudChanged, [&](bool v) {
        published.push_back(v);
        EXPECT_TRUE(users.saveDataToCloud()) << "a listener sees the new flag";
    });
    // The flag is set and published although the call fails for want of a user. The caller gets
    // the error, yet the new value stays.
    try {
        test::runTask(users.setSaveDataToCloud(true));
        ADD_FAILURE() << "nobody is signed in";
    } catch (const CloudError& e) {
        // The plugin name sets a missing user apart from a refusal by the store, which uses the
        // same code.
        EXPECT_EQ(e.plugin(), kCloudAuthPluginName);
        EXPECT_EQ(e.code(), "permission-denied");
    }
    EXPECT_TRUE(users.saveDataToCloud());
    ASSERT_TRUE(test::spinUntil([&] { return !published.empty(); }));
    EXPECT_EQ(published, std::vector<bool>{true});
    // Reading without a user throws, unlike an unreadable document, which gives false.
    EXPECT_THROW(test::runTask(users.readSaveDataToCloud()), CloudError);
    EXPECT_THROW(test::runTask(users.readStayLoggedIn()), CloudError);
    EXPECT_TRUE(userRequests().empty()) << joined(userRequests());
}

TEST_F(CloudAccountTest, TheFlagIsStoredPublishedInOrderOnALaterTurnAndReadBack) {
    signIn();
    std::vector<bool> published;
    QObject::connect(&users, &CloudUserRepository::saveDataToCloudChanged,
                     [&](bool v) { published.push_back(v); });
    // Both calls are started before either is awaited, which puts the order of the two values to
    // the test. Nothing may arrive inside the calls themselves.
    auto first = users.setSaveDataToCloud(true);
    auto second = users.setSaveDataToCloud(false);
    EXPECT_TRUE(published.empty()) << "delivered on a later turn of the event loop";
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    ASSERT_TRUE(test::spinUntil([&] { return published.size() == 2; }));
    EXPECT_EQ(published, (std::vector<bool>{true, false}));

    users.closeDataSavingStream(); // the root's shutdown: its listeners hear nothing more
    test::runTask(users.setSaveDataToCloud(true));
    test::spinUntil([] { return false; }, Millis(20));
    EXPECT_EQ(published.size(), 2u);
    // Closing silences the listeners, not the storage: the third write still reaches the document.
    EXPECT_EQ(store.documentFields(dataSavingPath(uid)),
              (json{{"saveDataToCloud", {{"booleanValue", true}}}}));
    // Written past the repository, so the document says false while the flag is still true. The
    // read has to bring the flag into line.
    test::runTask(client->setDocument(dataSavingPath(uid), {{"saveDataToCloud", false}}, false));
    published.clear();
    QObject::connect(&users, &CloudUserRepository::saveDataToCloudChanged,
                     [&](bool v) { published.push_back(v); });
    EXPECT_FALSE(test::runTask(users.readSaveDataToCloud()));
    EXPECT_FALSE(users.saveDataToCloud());
    test::spinUntil([] { return false; }, Millis(20));
    EXPECT_TRUE(published.empty()) << "a read is not published";

    // A null reads as false and becomes the flag.
    test::runTask(users.setSaveDataToCloud(true));
    // The flag is true here, so its change to false can come only from the null.
    test::runTask(client->setDocument(dataSavingPath(uid), {{"saveDataToCloud", nullptr}}, false));
    EXPECT_FALSE(test::runTask(users.readSaveDataToCloud()));
    EXPECT_FALSE(users.saveDataToCloud());
    // Both connections fill the same list, so a single true also shows that the closed one stayed
    // silent and that the read published nothing.
    EXPECT_EQ(published, std::vector<bool>{true}) << "a listener that came after the close is served";
}

TEST_F(CloudAccountTest, AnUnreadableChoiceReadsFalseAndKeepsTheFlagAFailedWriteNamesItsCause) {
    signIn();
    // A flag of true makes the rest visible: a failed read answers false, so the answer and the
    // kept flag differ.
    test::runTask(users.setSaveDataToCloud(true));
    test::runTask(auth->signOut());
    EXPECT_TRUE(users.saveDataToCloud()) << "signing out keeps the flag";
    signIn(kOtherEmail); // without a data-saving document
    EXPECT_FALSE(test::runTask(users.readSaveDataToCloud()));
    EXPECT_TRUE(users.saveDataToCloud());
    EXPECT_NE(
        logText().find("DEBUG: Failed to read saving settings: Bad state: The document users/" + otherUid),
        std::string::npos)
        << logText();
    // The number 1 is not taken for true: a wrong type counts as unreadable, just as a missing
    // document does.
    test::runTask(client->setDocument(dataSavingPath(otherUid), {{"saveDataToCloud", 1}}, false));
    EXPECT_FALSE(test::runTask(users.readSaveDataToCloud()));
    EXPECT_TRUE(users.saveDataToCloud());

    server.injectFault({test::StandInServer::Fault::status, 403, {}});
    try {
        test::runTask(users.setSaveDataToCloud(false));
        ADD_FAILURE() << "the write was refused";
    } catch (const AppException& e) {
        // The 403 arrives as permission-denied, with the repository's own text in front. Searching
        // backwards from position 0 can match only there, so this is a starts-with test.
        EXPECT_EQ(e.message().rfind("Failed to change saving settings: [cloud_store/permission-denied]", 0),
                  0u)
            << e.what();
    }
    // Unlike a failed read, a failed write leaves the flag changed, so flag and document can
    // differ afterwards.
    EXPECT_FALSE(users.saveDataToCloud()) << "the flag keeps the new value";
}

// ---- The privacy consents through the repository's store handle

TEST_F(CloudAccountTest, PrivacyConsentsAreStoredAndReadThroughTheDocumentStore) {
    CloudPrivacySettingsStore privacy(users);
    // Without a user the load throws; it does not fall back to the defaults that a missing
    // document gives.
    EXPECT_THROW(test::runTask(loadPrivacySettingsFromCloud(privacy)), CloudError);
    signIn();
    EXPECT_EQ(test::runTask(loadPrivacySettingsFromCloud(privacy)), DataPrivacySettings{})
        << "no document yet";
    // Neighbouring values differ, so a mapping that swaps two adjacent fields would not compare
    // equal.
    const DataPrivacySettings consents{true, false, true, false, true};
    test::runTask(savePrivacySettingsToCloud(privacy, consents));
    EXPECT_TRUE(store.documentFields("users/" + uid + "/settings/data privacy settings"));
    EXPECT_EQ(test::runTask(loadPrivacySettingsFromCloud(privacy)), consents);

    test::runTask(auth->signOut());
    signIn(kOtherEmail);
    // The second account has stored nothing, so the defaults show that the same store object did
    // not carry over the first user's consents.
    EXPECT_EQ(test::runTask(loadPrivacySettingsFromCloud(privacy)), DataPrivacySettings{})
        << "each user reads their own document";
}

} // namespace
} // namespace hc
