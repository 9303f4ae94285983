// Sign-in, registration and password reset through the login controller, against the cloud stand-in on
// 127.0.0.1 (the real account and document-store clients); the failure messages in the screen's
// language; the sign-in pages' e-mail pattern.
#include <gtest/gtest.h>

#include <QObject>

#include "app/account/login_controller.h"
#include "app/cloud/auth_status_repository.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/localizations.h"
#include "tests/account/cloud_account_fixture.h"
#include "tests/support/memory_cloud_store.h"
#include "tests/support/scripted_cloud_auth.h"

namespace hc {
namespace {

using nlohmann::json;
using namespace test;

// Drives the login controller with the events its screen would send and checks what comes of them
// in its state, the account service, the document store and the log. The fixture builds a
// repository and a controller on the account client and user repository of its base class. An
// event is handed over with add, the event loop is run with spinUntil until the status leaves
// loading, and the results are compared after that. The tests at the end do without the fixture:
// they use fakes for the failures, a hand-made error for the language and a table for the address
// check.
class LoginTest : public CloudAccountTest {
protected:
    // The base is set up first. The scope is attached to the same screen object that shownMessage
    // passes on, so the messages come out in English, the language of the expected texts.
    void SetUp() override {
        CloudAccountTest::SetUp();
        new LocalizationScope(&screen, AppLocale("en"));
    }

    // Sends the request and runs until it has ended.
    template <class Request> void request(Request event) {
        controller.add(event);
        // The handler runs inside add up to its first wait, so loading must show before the event
        // loop has turned.
        EXPECT_EQ(controller.state().status, ProcessStatus::loading);
        // A fatal assertion leaves this helper alone: after a timeout the calling test goes on to
        // its own checks.
        ASSERT_TRUE(spinUntil([this] { return controller.state().status != ProcessStatus::loading; }));
    }
    // Both fields are sent together because the tests reuse one controller, which keeps what was
    // typed before. Typing also takes the status of a finished request back to initial.
    void type(const std::string& email, const std::string& password) {
        controller.add(EmailChanged{email});
        controller.add(PasswordChanged{password});
    }
    // The page's message for the state's error.
    QString shownMessage() const {
        // Neither this text nor the one for a foreign exception equals an expected message, so
        // both cases show up as a readable mismatch.
        if (!controller.state().error) {
            return "no error";
        }
        // An exception_ptr gives no direct access to what it holds; rethrowing and catching it is
        // the way to reach the code and message.
        try {
            std::rethrow_exception(controller.state().error);
        } catch (const CloudError& e) {
            return authErrorMessage(e, &screen);
        } catch (...) {
            return "not a cloud error";
        }
    }
    // The log must never hold a password or a token.
    void expectNoSecretsLogged(const std::vector<std::string>& passwords) const {
        // One copy serves all the searches, so a failure prints exactly the text that was
        // searched.
        const auto log = logText();
        for (const auto& password : passwords) {
            EXPECT_EQ(log.find(password), std::string::npos) << "password logged:\n" << log;
        }
        // The list holds the tokens issued up to this call, so the check belongs after the last
        // request of a test.
        for (const auto& token : accounts.issuedTokens()) {
            EXPECT_EQ(log.find(token), std::string::npos) << "token logged:\n" << log;
        }
    }

    QObject screen;
    // Members are built in the order of declaration and destroyed in reverse, so the controller
    // goes before the repository it was given. Both are built before SetUp runs, from objects the
    // base already has.
    AuthStatusRepository repository{auth, users};
    LoginController controller{repository, users};
};

TEST_F(LoginTest, FailedSignInsKeepTheirErrorAndShowTheCatalogMessage) {
    struct Case {
        const char* what;
        std::string email;
        std::string password;
        std::optional<QByteArray> answer; // the service's refusal, instead of its own answer
        QString message;
    };
    const Case cases[] = {
        {"unknown address", "nobody@example.com", kPassword, std::nullopt, "No user found for that email."},
        {"wrong password", kEmail, "wrong-Secret-1", std::nullopt, "Wrong password provided for that user."},
        {"code outside the table", kEmail, kPassword,
         R"({"error":{"code":400,"message":"QUOTA_EXCEEDED : Project quota exceeded"}})",
         "QUOTA_EXCEEDED : Project quota exceeded"},
        {"no message at all", kEmail, kPassword, R"({"error":{"code":400,"message":""}})",
         "An unknown error occurred."},
    };
    for (const auto& c : cases) {
        type(c.email, c.password);
        if (c.answer) {
            // The fault has to be in place before the request starts. It is used up by that
            // request: the sign-in at the end of this test succeeds without anything being taken
            // back.
            server.injectFault({StandInServer::Fault::status, 400, *c.answer});
        }
        request(SignInRequested{});
        EXPECT_EQ(controller.state().status, ProcessStatus::failure) << c.what;
        ASSERT_TRUE(controller.state().error) << c.what;
        EXPECT_EQ(shownMessage(), c.message) << c.what;
        EXPECT_FALSE(auth->currentUser()) << c.what;
    }
    EXPECT_FALSE(store.documentFields(loginStatusPath())) << "no login status without a sign-in";

    // Comparing exception pointers compares the exception objects, so the check below shows that
    // the very same error is still held, not just one with equal text.
    const auto failure = controller.state().error;
    // The password of the last row is the right one and is still in the state, so retyping the
    // address is enough for the sign-in below to succeed.
    controller.add(EmailChanged{kEmail});
    EXPECT_EQ(controller.state().status, ProcessStatus::initial) << "typing starts over";
    EXPECT_EQ(controller.state().error, failure) << "the error is never cleared";
    controller.add(StayLoggedInToggled{});
    controller.add(SaveDataToCloudSelected{true});
    // Sent with add instead of request, because the check box has to be switched while the request
    // is still running.
    controller.add(SignInRequested{});
    controller.add(StayLoggedInToggled{});
    EXPECT_EQ(controller.state().status, ProcessStatus::loading) << "a check box leaves the status";
    ASSERT_TRUE(spinUntil([this] { return controller.state().status != ProcessStatus::loading; }));
    EXPECT_EQ(controller.state().status, ProcessStatus::success);
    expectNoSecretsLogged({kPassword, "wrong-Secret-1"});
}

TEST_F(LoginTest, ASignInWritesTheStayLoggedInChoiceAsItIsWhenTheWriteStarts) {
    // The order matters, since the toggle flips a choice that the controller keeps between rounds.
    // The first round leaves it at false and writes false; the second flips it once and writes
    // true. With true first, the second round would still write true where false is expected.
    for (const bool toggledDuringRequest : {false, true}) {
        type(kEmail, kPassword);
        controller.add(SignInRequested{});
        if (toggledDuringRequest) {
            // The event loop has not turned since the request was sent, so its answer cannot have
            // been handled yet.
            controller.add(StayLoggedInToggled{}); // while the account service is still answering
        }
        ASSERT_TRUE(spinUntil([this] { return controller.state().status != ProcessStatus::loading; }));
        EXPECT_EQ(controller.state().status, ProcessStatus::success);
        EXPECT_EQ(store.documentFields(loginStatusPath()),
                  (json{{"stayLoggedIn", {{"booleanValue", toggledDuringRequest}}}}));
        EXPECT_EQ(auth->currentUser()->uid, uid);
        // Without this the next round could find the user of this one still signed in, and the
        // check of the uid would prove nothing.
        runTask(auth->signOut());
    }
    expectNoSecretsLogged({kPassword});
}

TEST_F(LoginTest, RegistrationWritesTheUserDocumentTheLoginStatusAndTheDataSavingChoice) {
    const std::string email = "cleo@example.com";
    const std::string password = "cleo-Secret-7";
    type(email, password);
    controller.add(ConfirmPasswordChanged{password});
    controller.add(StayLoggedInToggled{});
    controller.add(SaveDataToCloudSelected{true});
    request(SignUpRequested{});
    ASSERT_EQ(controller.state().status, ProcessStatus::success);
    ASSERT_TRUE(accounts.passwordMatches(email, password));
    const auto newUid = auth->currentUser()->uid;

    const auto document = store.documentFields("users/" + newUid);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->contains("createdAt"));
    // The time cannot be known in advance, so it is read back and put into the expected document
    // for both fields. The comparison then holds if changedAt equals createdAt, and it fails on
    // any additional or missing field.
    const auto written = (*document)["createdAt"];
    EXPECT_TRUE(written.contains("timestampValue")) << written;
    EXPECT_EQ(*document, (json{{"uid", {{"stringValue", newUid}}},
                               {"username", {{"nullValue", nullptr}}},
                               {"email", {{"stringValue", email}}},
                               {"plan", {{"stringValue", "standard"}}},
                               {"createdAt", written},
                               {"changedAt", written}}))
        << "both times are the store's own, from one write";
    EXPECT_EQ(store.documentFields("users/" + newUid + "/login setting/login status"),
              (json{{"stayLoggedIn", {{"booleanValue", true}}}}));
    EXPECT_EQ(store.documentFields(dataSavingPath(newUid)),
              (json{{"saveDataToCloud", {{"booleanValue", true}}}}));
    expectNoSecretsLogged({password});
}

TEST_F(LoginTest, ARefusedRegistrationLeavesNoAccountAndNoDocument) {
    struct Case {
        const char* what;
        std::string email;
        std::string password;
        QString message;
    };
    // The first row fails on the password with a free address, the second on the address with a
    // password that registration accepts elsewhere. Each therefore has one reason to be refused.
    const Case cases[] = {
        {"weak password", "cleo@example.com", "abc", "The password provided is too weak."},
        {"address in use", kEmail, "cleo-Secret-7", "The account already exists."},
    };
    for (const auto& c : cases) {
        type(c.email, c.password);
        request(SignUpRequested{});
        EXPECT_EQ(controller.state().status, ProcessStatus::failure) << c.what;
        EXPECT_EQ(shownMessage(), c.message) << c.what;
        EXPECT_FALSE(auth->currentUser()) << c.what;
    }
    EXPECT_FALSE(accounts.hasAccount("cleo@example.com"));
    EXPECT_EQ(store.documentCount(), 0u);
}

TEST_F(LoginTest, TheResetMailReachesTheMailboxAndAFailedResetKeepsTheSignInError) {
    type(kEmail, "wrong-Secret-1");
    request(SignInRequested{});
    const auto signInError = controller.state().error;
    // An error must be held at this point; otherwise the comparison after the failed reset could
    // pass with two empty pointers.
    ASSERT_TRUE(signInError);

    request(PasswordResetRequested{});
    // The status is success although the state still holds the error of the sign-in, so a set
    // error alone does not mean that the last request failed.
    EXPECT_EQ(controller.state().status, ProcessStatus::success);
    ASSERT_EQ(accounts.mailbox().size(), 1u);
    EXPECT_EQ(accounts.mailbox()[0].requestType, "PASSWORD_RESET");
    EXPECT_EQ(accounts.mailbox()[0].to, kEmail);

    controller.add(EmailChanged{"nobody@example.com"});
    request(PasswordResetRequested{});
    EXPECT_EQ(controller.state().status, ProcessStatus::failure);
    EXPECT_EQ(controller.state().error, signInError) << "a reset sets no error";
    EXPECT_EQ(accounts.mailbox().size(), 1u);
}

// A credential without a user, and a store failure after the account was made, with the fakes.
TEST(LoginFailures, EveryFailureEndsTheRequestAndTheNullUserHasItsOwnMessage) {
    // Reports no user without throwing, a result the controller has to turn into an error by
    // itself. The arguments are ignored, so nothing is typed before the request.
    struct NullUserAuth : ScriptedCloudAuth {
        QCoro::Task<std::optional<CloudUser>> signIn(std::string, std::string) override {
            co_return std::nullopt;
        }
    };
    QObject screen;
    new LocalizationScope(&screen, AppLocale("en"));
    useEdition(true);
    auto documents = std::make_shared<MemoryCloudStore>();

    auto nullAuth = std::make_shared<NullUserAuth>();
    // The user repository gets functions that return the shared fakes. It has to be given the same
    // account object as the status repository below, or the two would disagree about who is signed
    // in.
    CloudUserRepository nullUsers{[nullAuth] { return nullAuth; }, [documents] { return documents; }};
    AuthStatusRepository nullRepository(nullAuth, nullUsers);
    LoginController signingIn(nullRepository, nullUsers);
    signingIn.add(SignInRequested{});
    ASSERT_TRUE(spinUntil([&] { return signingIn.state().status != ProcessStatus::loading; }));
    EXPECT_EQ(signingIn.state().status, ProcessStatus::failure);
    ASSERT_TRUE(signingIn.state().error);
    try {
        std::rethrow_exception(signingIn.state().error);
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), "error-null-user");
        EXPECT_EQ(authErrorMessage(e, &screen), "No user");
    } catch (...) {
        ADD_FAILURE() << "not a cloud error";
    }

    auto auth = std::make_shared<ScriptedCloudAuth>();
    CloudUserRepository users{[auth] { return auth; }, [documents] { return documents; }};
    AuthStatusRepository repository(auth, users);
    LoginController registering(repository, users);
    // Writes to the store fail from here on while the account fake still works, so the
    // registration breaks between making the account and storing its document.
    documents->failCalls("unavailable", "set");
    registering.add(EmailChanged{"dan@example.com"});
    registering.add(PasswordChanged{"dan-Secret-3"});
    registering.add(SignUpRequested{});
    ASSERT_TRUE(spinUntil([&] { return registering.state().status != ProcessStatus::loading; }));
    EXPECT_EQ(registering.state().status, ProcessStatus::failure);
    EXPECT_TRUE(auth->accounts.contains("dan@example.com")) << "the account and its sign-in stay";
    EXPECT_TRUE(auth->user);
    ASSERT_TRUE(registering.state().error);
    try {
        std::rethrow_exception(registering.state().error);
    } catch (const CloudError& e) {
        EXPECT_EQ(e.plugin(), kCloudStorePluginName) << "not an authentication error: the page says unknown";
    } catch (...) {
        ADD_FAILURE() << "not a cloud error";
    }
    resetCompanyConfigForTests();
}

TEST(LoginMessages, TheScreensLanguageChoosesTheCatalog) {
    QObject screen;
    new LocalizationScope(&screen, AppLocale("de"));
    const CloudError error(kCloudAuthPluginName, "user-not-found", "EMAIL_NOT_FOUND");
    // The expected text is taken from the German catalog itself, and the last check rules out that
    // the lookup fell back to English.
    const auto german = lookupAppLocalizations(AppLocale("de"))->noUserFoundForEmail();
    EXPECT_EQ(authErrorMessage(error, &screen), german);
    EXPECT_NE(german, "No user found for that email.");
}

TEST(SignInEmailPattern, AcceptsAndRefusesAsThePagesNeed) {
    // The last label of the address decides several rows: two, three and four letters pass (de,
    // com, info), one and six do not (c, museum). The row with the line break is there because a
    // dollar anchor in a regular expression may also match just before a final newline.
    const std::pair<const char*, bool> cases[] = {
        {"ada@example.de", true},
        {"ada@example.com", true},
        {"ada@example.info", true},
        {"ada@example.museum", false},
        {"ada@example.c", false},
        {"ada@localhost", false},
        {"Ada.Lovelace@Example.COM", true},
        {"ada-l.v_2@mail.example-host.org", true},
        {"ada lovelace@example.com", false},
        {"@example.com", false},
        {"ada@example.com\n", false},
        {" ada@example.com", false},
        {"adä@example.com", false},
    };
    for (const auto& [text, accepted] : cases) {
        EXPECT_EQ(isSignInEmail(QString::fromUtf8(text)), accepted) << text;
    }
}

} // namespace
} // namespace hc
