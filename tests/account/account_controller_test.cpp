// Password and e-mail changes and the account deletion through the account controller, against the
// cloud stand-in on 127.0.0.1 (the real account and document-store clients).
#include <gtest/gtest.h>

#include <QObject>

#include "app/account/account_controller.h"
#include "app/account/login_controller.h"
#include "app/cloud/auth_status_repository.h"
#include "app/l10n/localization_scope.h"
#include "tests/account/cloud_account_fixture.h"
#include "tests/support/endless_answer_server.h"

namespace hc {
namespace {

using nlohmann::json;
using namespace test;

const std::string kNewPassword = "second-Secret-8";

// The controller under test runs on the base fixture's real clients. The helpers below turn a
// dialog's typing and its button into the events that the controller takes.
class AccountTest : public CloudAccountTest {
protected:
    // The base set-up goes first, since it starts the cloud core and creates the two accounts. The
    // scope then gives screen the German locale that the e-mail change is expected to pick up.
    void SetUp() override {
        CloudAccountTest::SetUp();
        new LocalizationScope(&screen, AppLocale("de"));
    }

    // Sends the request and runs until the status it drives has ended.
    template <class Request> ProcessStatus request(Request event, ProcessStatus AccountState::*status) {
        // The member pointer picks the status to wait for. The wait counts on add having set that
        // status to loading before it returns: a leftover failure or initial would end it at once.
        // If time runs out, the expectation fails and loading is returned.
        controller.add(event);
        EXPECT_TRUE(spinUntil([&] { return controller.state().*status != ProcessStatus::loading; }));
        return controller.state().*status;
    }
    // The new password is sent as its own confirmation, so a failure here cannot come from the two
    // differing. Typing the current password also clears an old result.
    ProcessStatus changePassword(const std::string& current, const std::string& next) {
        controller.add(CurrentPasswordChanged{current});
        controller.add(NewPasswordChanged{next});
        controller.add(ConfirmNewPasswordChanged{next});
        return request(ChangePasswordRequested{}, &AccountState::changePasswordStatus);
    }
    ProcessStatus changeEmail(const std::string& current, const std::string& address) {
        controller.add(CurrentPasswordChanged{current});
        controller.add(NewEmailChanged{address});
        return request(ChangeEmailRequested{&screen}, &AccountState::changeEmailStatus);
    }
    ProcessStatus deleteAccount(const std::string& current) {
        controller.add(CurrentPasswordChanged{current});
        return request(DeleteAccountRequested{}, &AccountState::deleteAccountStatus);
    }

    // Everything the application keeps for a user, written by that user through the real client.
    void writeUserTree(const std::string& email, const std::string& user) {
        signIn(email);
        const std::string root = "users/" + user;
        // createUserDocument takes the signed-in user, and dereferencing currentUser needs one, so
        // the sign-in has to come first.
        runTask(users.createUserDocument(*auth->currentUser()));
        runTask(users.writeLoginStatus(true));
        runTask(client->setDocument(root + "/data saving/data saving", {{"saveDataToCloud", true}}, false));
        for (const char* name : {"user profile data", "company profile data", "profile settings"}) {
            runTask(client->setDocument(root + "/user profile/" + name, {{"name", "x"}}, false));
        }
        runTask(client->setDocument(root + "/settings/data privacy settings", {{"analytics", true}}, false));
        // Two records with two chunks each give 2 + 4 = 6 documents. The interrupted upload below
        // adds two more, so 8 lie under records.
        for (const char* record : {"record-1", "record-2"}) {
            const std::string path = root + "/records/" + record;
            runTask(client->setDocument(path, {{"versionForDataParsing", 2}}, false));
            for (int batch = 1; batch <= 2; ++batch) {
                runTask(client->addDocument(path + "/RecordData", {{"batchNumber", batch}}));
            }
        }
        // An upload that ended before its record document: the chunks lie under a missing record.
        for (const char* batch : {"1", "2"}) {
            // No document is written at records/interrupted itself. A clean-up that walks only the
            // record documents that exist would leave these two chunks behind.
            runTask(client->setDocument(root + "/records/interrupted/RecordData/" + batch,
                                        {{"batchNumber", std::int64_t(std::stoi(batch))}}, false));
        }
        runTask(client->setDocument(root + "/measurements/measure-1", {{"uuid", "measure-1"}}, false));
        // Callers are left signed out: a test that needs a user signs in again, and the signed-out
        // test relies on this.
        runTask(auth->signOut());
    }

    // The controller is built on the repository, so it is declared after it. Both use members of
    // the base fixture, which exist before these and outlive them.
    QObject screen;
    AuthStatusRepository repository{auth, users};
    AccountController controller{repository, users};
};

TEST_F(AccountTest, APasswordChangeNeedsTheCurrentPasswordAndAnAcceptableNewOne) {
    signIn();
    // The two refusals have different causes: first the current password is wrong, then it is
    // right and the new one too weak. The log lines checked below tell them apart, which the
    // shared failure status cannot.
    EXPECT_EQ(changePassword("wrong-Secret-1", kNewPassword), ProcessStatus::failure);
    EXPECT_EQ(changePassword(kPassword, "abc"), ProcessStatus::failure) << "too weak";
    EXPECT_TRUE(accounts.passwordMatches(kEmail, kPassword));
    const auto log = logText();
    EXPECT_NE(log.find("DEBUG: Changing password failed: [cloud_auth/wrong-password]"), std::string::npos)
        << log;
    EXPECT_NE(log.find("DEBUG: Changing password failed: [cloud_auth/weak-password]"), std::string::npos)
        << log;

    EXPECT_EQ(changePassword(kPassword, kNewPassword), ProcessStatus::success);
    EXPECT_TRUE(accounts.passwordMatches(kEmail, kNewPassword));
    EXPECT_EQ(auth->currentUser()->uid, uid) << "still signed in";
    const auto finalLog = logText();
    // The rejected attempt must stay out of the log as well. It is wrapped in std::string because
    // the elements of the braced list must share one type.
    for (const auto& secret : {kPassword, kNewPassword, std::string("wrong-Secret-1")}) {
        EXPECT_EQ(finalLog.find(secret), std::string::npos) << finalLog;
    }
    for (const auto& token : accounts.issuedTokens()) {
        EXPECT_EQ(finalLog.find(token), std::string::npos) << finalLog;
    }
}

TEST_F(AccountTest, TheEmailChangeMailIsInTheScreensLanguageAndLaterMailsFollowIt) {
    signIn();
    // A wrong password and a taken address both have to fail before a mail goes out, so the first
    // mail of the successful change is at index 0.
    EXPECT_EQ(changeEmail("wrong-Secret-1", "ada.new@example.com"), ProcessStatus::failure);
    EXPECT_EQ(changeEmail(kPassword, kOtherEmail), ProcessStatus::failure) << "address in use";
    EXPECT_TRUE(accounts.mailbox().empty());

    EXPECT_EQ(changeEmail(kPassword, "ada.new@example.com"), ProcessStatus::success);
    ASSERT_EQ(accounts.mailbox().size(), 1u);
    const auto mail = accounts.mailbox()[0];
    EXPECT_EQ(mail.requestType, "VERIFY_AND_CHANGE_EMAIL");
    EXPECT_EQ(mail.to, "ada.new@example.com");
    EXPECT_EQ(mail.language, "de");
    EXPECT_TRUE(accounts.hasAccount(kEmail)) << "the address changes only when the link is followed";

    // The reset goes straight to the repository and hands over no screen, so its language can only
    // be the one the e-mail change left behind.
    runTask(repository.sendPasswordReset(kEmail));
    ASSERT_EQ(accounts.mailbox().size(), 2u);
    EXPECT_EQ(accounts.mailbox()[1].language, "de") << "the service's mails keep the language set";
}

TEST_F(AccountTest, TypingResetsTheStatusesOfTheDialogsItBelongsTo) {
    signIn();
    // The fields are filled before the first request, because typing between the requests would
    // reset results that have to stand at the same time.
    controller.add(NewEmailChanged{"ada.new@example.com"});
    controller.add(NewPasswordChanged{kNewPassword});
    controller.add(CurrentPasswordChanged{"wrong-Secret-1"});
    request(ChangePasswordRequested{}, &AccountState::changePasswordStatus);
    request(ChangeEmailRequested{&screen}, &AccountState::changeEmailStatus);
    request(DeleteAccountRequested{}, &AccountState::deleteAccountStatus);
    const AccountState failed = controller.state();
    ASSERT_EQ(failed.changePasswordStatus, ProcessStatus::failure);
    ASSERT_EQ(failed.changeEmailStatus, ProcessStatus::failure);
    ASSERT_EQ(failed.deleteAccountStatus, ProcessStatus::failure);

    controller.add(NewEmailChanged{"other@example.com"});
    EXPECT_EQ(controller.state().changeEmailStatus, ProcessStatus::initial);
    EXPECT_EQ(controller.state().changePasswordStatus, ProcessStatus::failure);
    EXPECT_EQ(controller.state().deleteAccountStatus, ProcessStatus::failure);

    // The toggle clears the password change's result and leaves the deletion's. The e-mail status
    // is already initial here, so it is not checked.
    controller.add(CurrentPasswordVisibilityToggled{});
    EXPECT_FALSE(controller.state().hideCurrentPassword);
    EXPECT_EQ(controller.state().changePasswordStatus, ProcessStatus::initial) << "from any dialog";
    EXPECT_EQ(controller.state().deleteAccountStatus, ProcessStatus::failure);

    // Both statuses are initial by now. Failing them again gives the next event three failures to
    // clear, as the deletion's has stood since the start.
    request(ChangeEmailRequested{&screen}, &AccountState::changeEmailStatus);
    request(ChangePasswordRequested{}, &AccountState::changePasswordStatus);
    // The three dialogs share the current password, so typing it resets all three statuses.
    controller.add(CurrentPasswordChanged{"x"});
    EXPECT_EQ(controller.state().changePasswordStatus, ProcessStatus::initial);
    EXPECT_EQ(controller.state().changeEmailStatus, ProcessStatus::initial);
    EXPECT_EQ(controller.state().deleteAccountStatus, ProcessStatus::initial);
    EXPECT_EQ(controller.state().currentPassword, "x");
}

TEST_F(AccountTest, SignedOutEveryRequestFailsAndNothingChanges) {
    // The helper signs out at its end, so the requests below run without a user although the
    // account and its documents exist.
    writeUserTree(kEmail, uid);
    const auto before = store.documentPathsUnder("users/" + uid);
    EXPECT_EQ(changePassword(kPassword, kNewPassword), ProcessStatus::failure);
    EXPECT_EQ(changeEmail(kPassword, "ada.new@example.com"), ProcessStatus::failure);
    EXPECT_EQ(deleteAccount(kPassword), ProcessStatus::failure);
    EXPECT_TRUE(accounts.passwordMatches(kEmail, kPassword));
    EXPECT_TRUE(accounts.mailbox().empty());
    EXPECT_EQ(store.documentPathsUnder("users/" + uid), before);
    EXPECT_NE(logText().find("DEBUG: Failed to delete user account: [cloud_auth/permission-denied]"),
              std::string::npos)
        << logText();
}

TEST_F(AccountTest, ADeletionRemovesEverythingUnderTheUserThenTheAccount) {
    writeUserTree(kEmail, uid);
    writeUserTree(kOtherEmail, otherUid);
    const auto others = store.documentPathsUnder("users/" + otherUid);
    ASSERT_EQ(store.documentPathsUnder("users/" + uid).size(), others.size());
    // The 16 are the user document, login status, data saving, 3 profile documents, privacy
    // settings, 8 under records and 1 measurement. Adding a write to writeUserTree changes this
    // number here and below.
    ASSERT_EQ(others.size(), 16u);

    signIn();
    EXPECT_EQ(deleteAccount("wrong-Secret-1"), ProcessStatus::failure);
    EXPECT_EQ(store.documentPathsUnder("users/" + uid).size(), 16u) << "a wrong password deletes nothing";
    EXPECT_TRUE(accounts.hasAccount(kEmail));

    EXPECT_EQ(deleteAccount(kPassword), ProcessStatus::success);
    EXPECT_EQ(store.documentPathsUnder("users/" + uid), std::vector<std::string>{});
    EXPECT_FALSE(accounts.hasAccount(kEmail));
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(store.documentPathsUnder("users/" + otherUid), others);
}

TEST_F(AccountTest, AFailedCleanUpKeepsTheAccountAndWithExportOffTheDocumentsStay) {
    writeUserTree(kEmail, uid);
    signIn();
    // The first chunk's deletion is refused: the clean-up stops there.
    server.injectFault({StandInServer::Fault::status, 503, {}, "DELETE", "/RecordData/"});
    // The fault matches the method and a fragment of the path, so deletions before the first chunk
    // go through. The 503 is what the log reports as unavailable.
    EXPECT_EQ(deleteAccount(kPassword), ProcessStatus::failure);
    EXPECT_TRUE(accounts.hasAccount(kEmail)) << "the account stays when its data could not go";
    EXPECT_EQ(auth->currentUser()->uid, uid);
    // What remains shows the order: the login status went before the records, while the records
    // and the measurement are still whole.
    EXPECT_FALSE(store.documentFields(loginStatusPath())) << "deleted before the refusal";
    EXPECT_EQ(store.documentPathsUnder("users/" + uid + "/records").size(), 8u) << "nothing after it";
    EXPECT_TRUE(store.documentFields("users/" + uid + "/measurements/measure-1"));
    EXPECT_NE(logText().find("DEBUG: Failed to delete user information: [cloud_store/unavailable]"),
              std::string::npos)
        << logText();

    // The failed attempt left the session open, so the second deletion needs no new sign-in. The
    // list of kept documents is read only now, because the first attempt has already removed some.
    useEdition(false);
    const auto kept = store.documentPathsUnder("users/" + uid);
    EXPECT_EQ(deleteAccount(kPassword), ProcessStatus::success);
    EXPECT_FALSE(accounts.hasAccount(kEmail));
    EXPECT_EQ(store.documentPathsUnder("users/" + uid), kept);
}

// A store whose listing of the user's documents never ends: the deletion ends with its failure (the
// dialog's failure text) and keeps the account, rather than listing for ever.
TEST_F(AccountTest, AListingThatNeverEndsEndsTheDeletionWithItsFailure) {
    EndlessAnswerServer hostile(EndlessAnswerServer::Mode::pageChain, kListPageSize);
    CloudOptions options;
    options.apiKey = kApiKey;
    options.projectId = kProject;
    options.authEmulatorHost = server.hostAndPort();
    options.firestoreEmulatorHost = hostile.hostAndPort();
    auto hostileCore = createCloudCorePlugin();
    runTask(hostileCore->initializeApp(kDefaultCloudAppName, options));
    auto hostileClient =
        std::make_shared<DocStore>([hostileCore] { return hostileCore; }, [auth = auth] { return auth; });
    // Bounds smaller than the client's own, which take hundreds of megabytes to reach.
    constexpr qint64 kBytes = qint64(16) << 20;
    // The byte bound is 16 * 1,048,576 = 16,777,216 bytes, and it is the one that the request
    // count below is worked out from.
    hostileClient->setListingLimits(kMaxListPages, kBytes);
    CloudUserRepository hostileUsers{[auth = auth] { return auth; },
                                     [hostileClient] { return hostileClient; }};
    AuthStatusRepository hostileRepository{auth, hostileUsers};
    AccountController deleting{hostileRepository, hostileUsers};
    signIn();

    deleting.add(CurrentPasswordChanged{kPassword});
    deleting.add(DeleteAccountRequested{});
    ASSERT_TRUE(spinUntil([&] { return deleting.state().deleteAccountStatus != ProcessStatus::loading; }));
    EXPECT_EQ(deleting.state().deleteAccountStatus, ProcessStatus::failure);
    EXPECT_TRUE(accounts.hasAccount(kEmail));
    EXPECT_EQ(auth->currentUser()->uid, uid);
    // This counts 100,000 bytes a document. With a page size of 100, for example, a page has
    // 10,000,000 bytes, the integer division gives 1, and the added request is the one whose
    // answer crosses the bound: 2 at most.
    EXPECT_LE(hostile.requests(), kBytes / (kListPageSize * 100'000) + 1);
    // The text ties the failure to the list bound. Another failure, such as a lost connection,
    // would give the same status.
    EXPECT_NE(
        logText().find("DEBUG: Failed to delete user information: [cloud_store/internal] Malformed answer "
                       "from the cloud store: a list longer than"),
        std::string::npos)
        << logText();
}

} // namespace
} // namespace hc
