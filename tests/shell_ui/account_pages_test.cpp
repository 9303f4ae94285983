// The sign-in, registration and password-reset pages and the account page with its dialogs, driven
// offscreen in a root component of the cloud edition whose account and document-store clients talk to
// the cloud stand-in on 127.0.0.1. With HC_SCREENSHOT_DIR set, every page and dialog is saved as a PNG.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/account/account_controller.h"
#include "app/account/account_page.h"
#include "app/account/auth_status_controller.h"
#include "app/account/company_profile_controller.h"
#include "app/account/login_controller.h"
#include "app/account/login_pages.h"
#include "app/account/sign_in_screen.h"
#include "app/account/user_profile_controller.h"
#include "app/shell/panel_layout_controller.h"
#include "app/shell/side_menu.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/error_snack_bar.h"
#include "plugins/cloud/cloud_auth.h"
#include "plugins/cloud/cloud_core_plugin.h"
#include "plugins/cloud/doc_store.h"
#include "plugins/cloud/refresh_token_store.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/stand_in_accounts.h"
#include "tests/support/stand_in_server.h"
#include "tests/support/stand_in_store.h"

namespace hc {
namespace {

using namespace test;

// The key and the project are given both to the client options and to the local server parts,
// which must agree on them.
constexpr const char* kApiKey = "stand-in-api-key";
constexpr const char* kProject = "stand-in-project";
// The account that SetUp creates on the local server; tests that register use other addresses.
const std::string kEmail = "ada@example.com";
const std::string kPassword = "first-Secret-9";

class AccountPagesTest : public ShellUiTest {
protected:
    // The order matters: configuration and plug-ins are in place before the cloud core is
    // initialised, and the root component starts after that, since its controllers use them. Each
    // test then begins on the sign-in screen with nobody signed in and one known account on the
    // server.
    void SetUp() override {
        ShellUiTest::SetUp();
        resetCompanyConfigForTests();
        // Hides the fixture's temporary folder of the same name within this function.
        CompanyConfig config;
        config.company = SupportedCompany::halden;
        config.useCloudServices = true;
        config.enableExportToCloud = true;
        config.appTitle = "Calder UI Test";
        setCompanyConfig(config);
        auto& registry = PluginRegistry::instance();
        // Removes plug-ins left by other fixtures, so that the root component finds exactly the
        // four added here.
        registry.clear();
        registry.add(windowManager);
        registry.add(core);
        registry.add(cloudAuth);
        registry.add(client);
        CloudOptions options;
        options.apiKey = kApiKey;
        options.projectId = kProject;
        // Both services are pointed at the local server, so requests for accounts and for
        // documents arrive at the same port and are told apart there.
        options.authEmulatorHost = server.hostAndPort();
        options.firestoreEmulatorHost = server.hostAndPort();
        runTask(core->initializeApp(kDefaultCloudAppName, options));
        uid = accounts.addAccount(kEmail, kPassword);
        root = startRoot();
        // Whatever page the root component opened by itself is replaced, so the stack holds
        // SignInScreen alone.
        replaceStackWithPage(navigator().topWidget(), new SignInScreen);
        settle();
    }
    void TearDown() override {
        // The root component goes first: its pages and controllers use the plug-ins, the clock and
        // the server, which are torn down afterwards.
        root.reset();
        ShellUiTest::TearDown();
    }

    Navigator& navigator() const { return root->navigator(); }
    QWidget* top() const { return navigator().topWidget(); }
    // Gives null when the top widget is of another type, so a page that failed to open is caught
    // by the callers' null checks.
    template <class T> T* topAs() const { return qobject_cast<T*>(top()); }
    QStringList routes() const { return navigator().routeNames(); }
    const AppLocalizations& l10n() const { return localizationsOf(root.get()); }
    // Asking for a controller may create it, and its creation can send reads of its own. Tests
    // that count requests ask for the controllers before they start counting.
    template <class T> T& controller() const { return provided<T>(root.get()); }

    // Page changes follow from requests, so the event loop is run until the name is on top or the
    // wait gives up. The check for an empty list comes first, because back() needs an element and
    // the stack may be empty during a change.
    bool waitForTop(const QString& name) {
        const bool reached = spinUntil([&] { return !routes().isEmpty() && routes().back() == name; });
        settle();
        return reached;
    }
    // The text of the bar shown on the page, or "<none>".
    static QString snackBar(QWidget* page) {
        const auto bars = page->findChildren<ErrorSnackBar*>();
        for (auto* bar : bars) {
            // Visibility is judged relative to the page, so the result does not depend on whether
            // the page itself is shown on a screen. A bar that exists but is hidden is passed
            // over.
            if (bar->isVisibleTo(page)) {
                return bar->text();
            }
        }
        return QStringLiteral("<none>");
    }
    static void type(CheckedTextField* field, const QString& text) {
        // Clearing first makes the text replace the old value; the key clicks then reach the field
        // as a user's typing would, one character at a time.
        field->field()->clear();
        QTest::keyClicks(field->field(), text);
    }
    // The message under the field, or "" when it shows none.
    static QString message(CheckedTextField* field) {
        return field->message()->isVisibleTo(field) ? field->message()->text() : QString();
    }
    // Waits until the page's login controller has finished its request.
    static bool finished(AuthFormPage* page) {
        // A successful request may close the page and delete it while the loop runs. The guarded
        // pointer turns null then, which counts as finished; a plain pointer would be read after
        // its deletion. An untouched page is not loading either, so call this after the submit.
        QPointer<AuthFormPage> alive(page);
        return spinUntil(
            [&] { return !alive || alive->controller().state().status != ProcessStatus::loading; });
    }

    LoginPage* openLoginPage() {
        // Needs the sign-in screen on top, as topAs gives null for another page and the result is
        // used unchecked.
        topAs<SignInScreen>()->loginButton()->click();
        settle();
        return topAs<LoginPage>();
    }
    // Returns nothing because the ASSERT macros need a void function. They leave this helper
    // alone, so a caller goes on after a failure here.
    void signInThroughThePages(const std::string& password = kPassword) {
        auto* page = openLoginPage();
        ASSERT_NE(page, nullptr);
        type(page->emailField(), QString::fromStdString(kEmail));
        type(page->passwordField(), QString::fromStdString(password));
        page->submitButton()->button()->click();
        ASSERT_TRUE(waitForTop("HomePage")) << routes().join(",").toStdString();
    }
    // Signs in through the client without touching the pages, so the stack stays as it was. The
    // status controller hears of the new user later than the call returns, hence the wait.
    void signInDirectly() {
        runTask(cloudAuth->signIn(kEmail, kPassword));
        ASSERT_TRUE(spinUntil([&] {
            return controller<AuthStatusController>().state().status == AuthenticationStatus::authenticated;
        }));
    }
    // The account page, shown as a dialog over the current page as the profile screen would.
    AccountPage* openAccountPage() {
        auto* page = new AccountPage;
        page->resize(500, 300);
        showAppDialog(top(), page);
        settle();
        return page;
    }
    // Presses the button and gives back the dialog that is then on top, or null when none of that
    // type opened, as with a disabled button.
    template <class Dialog> Dialog* openDialog(QPushButton* button) {
        button->click();
        settle();
        return topAs<Dialog>();
    }
    // The member pointer picks which request of the account state to watch, so one helper serves
    // the password, the email and the deletion. A result left from an earlier request satisfies it
    // at once; the state must have moved on to loading or initial before this is called.
    bool accountRequestEnded(ProcessStatus AccountState::*status) {
        return spinUntil([&] {
            const auto s = controller<AccountController>().state().*status;
            return s == ProcessStatus::success || s == ProcessStatus::failure;
        });
    }

    // `now` for a state that lasts only while a request runs.
    void shoot(const QString& name, bool now = false) {
        const QByteArray folder = qgetenv("HC_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            if (!now) {
                // Page transitions run in real time.
                spinUntil([] { return false; }, Millis(400));
                settle();
            }
            root->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }

    // The members below build on the ones above them: accounts needs the server, the store needs
    // both, and the clients need the core. They are destroyed in reverse, so this order has to be
    // kept when one is added.
    VirtualTime time;
    TempDir config;
    StandInServer server;
    StandInAccounts accounts{server, kApiKey};
    StandInStore cloudStore{server, accounts, kProject};
    std::shared_ptr<CloudCorePlugin> core = createCloudCorePlugin();
    // The client is given functions instead of objects, and the captured shared pointer keeps the
    // core alive with it. The folder is the temporary one, so the stored refresh token stays
    // within the test and the next test starts without a session.
    std::shared_ptr<CloudAuth> cloudAuth = std::make_shared<CloudAuth>(
        [core = core] { return core; }, [folder = config.path()] { return std::optional(folder); },
        [](const std::filesystem::path& folder) {
            return std::make_unique<FileRefreshTokenStore>(folder / kRefreshTokenFileName);
        });
    // Takes the same auth client as the pages do, so document requests are made for the user who
    // signed in there.
    std::shared_ptr<DocStore> client =
        std::make_shared<DocStore>([core = core] { return core; }, [auth = cloudAuth] { return auth; });
    std::string uid;
    std::unique_ptr<RootApp> root;
};

TEST_F(AccountPagesTest, SigningInLandsOnTheHomePageAloneAndLoadsProfilesAndPrivacy) {
    shoot("sign-in-screen");
    auto* page = openLoginPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(routes(), QStringList({"SignInScreen", "LoginPage"}));
    type(page->emailField(), QString::fromStdString(kEmail));
    type(page->passwordField(), "wrong-Secret-1");
    page->submitButton()->button()->click();
    ASSERT_TRUE(finished(page));
    settle();
    // The failure is shown on the page itself, which stays open with its typed text, so the second
    // try below just changes the password.
    EXPECT_EQ(snackBar(page), "Wrong password provided for that user.");
    EXPECT_EQ(page->emailField()->field()->text(), QString::fromStdString(kEmail)) << "typed values stay";
    shoot("login-page-failed");

    // Made now, so the reads that follow come from the page's events, not from the controllers' creation.
    controller<UserProfileController>();
    controller<CompanyProfileController>();
    controller<AppSettingsController>();
    settle();
    // The log is not cleared; its length now marks where the reads caused by the sign-in begin.
    const std::size_t before = cloudStore.requestLog().size();
    type(page->passwordField(), QString::fromStdString(kPassword));
    page->submitButton()->button()->click();
    ASSERT_TRUE(waitForTop("HomePage"));
    EXPECT_EQ(routes(), QStringList({"HomePage"})) << "every earlier page is gone";
    // The user's profiles and privacy settings are read for the new user (the requests run side by side,
    // so the order they reach the store in is not the order they were sent in).
    const auto readsOf = [&](const char* document) {
        // Takes the log afresh on each call, as spinUntil repeats the count while requests are
        // still coming in. Entries before the mark are skipped.
        const auto log = cloudStore.requestLog();
        return std::count_if(
            log.begin() + static_cast<std::ptrdiff_t>(before), log.end(), [&](const std::string& r) {
                // rfind with position 0 matches at the start only, so this asks for a read below
                // this user's own path, and the second part asks for the given document in it.
                return r.rfind("GET users/" + uid + "/", 0) == 0 && r.find(document) != std::string::npos;
            });
    };
    ASSERT_TRUE(spinUntil([&] {
        return readsOf("user profile data") > 0 && readsOf("company profile data") > 0 &&
               readsOf("data privacy settings") > 0;
    }));
    EXPECT_EQ(controller<AuthStatusController>().state().status, AuthenticationStatus::authenticated);
    shoot("home-after-sign-in");
}

TEST_F(AccountPagesTest, FieldsAreCheckedOnlyOnSubmitAndABadFormSendsNothing) {
    struct Case {
        const char* what;
        QString email;
        QString password;
        QString emailMessage;
        QString passwordMessage;
    };
    const Case cases[] = {
        {"empty", "", "", "Please enter your email", "Please enter your password"},
        {"no domain", "ada@example", "x", "Please enter a valid email address", ""},
        {"blank inside", "ada @example.com", "x", "Please enter a valid email address", ""},
        {"top-level domain too long", "ada@example.comput", "x", "Please enter a valid email address", ""},
        {"no password", "Ada.B-c@example.co.uk", "", "", "Please enter your password"},
    };
    auto* page = openLoginPage();
    ASSERT_NE(page, nullptr);
    type(page->emailField(), "x");
    EXPECT_EQ(message(page->emailField()), "") << "nothing shows before a submit";
    for (const auto& c : cases) {
        type(page->emailField(), c.email);
        type(page->passwordField(), c.password);
        // Counted anew for each case, so an equal count afterwards means that this submit sent
        // nothing.
        const auto requests = server.requests().size();
        page->submitButton()->button()->click();
        settle();
        EXPECT_EQ(message(page->emailField()).toStdString(), c.emailMessage.toStdString()) << c.what;
        EXPECT_EQ(message(page->passwordField()).toStdString(), c.passwordMessage.toStdString()) << c.what;
        EXPECT_EQ(server.requests().size(), requests) << c.what << ": nothing is sent";
        // A form that fails its checks does not reach the controller, so the status never leaves
        // initial.
        EXPECT_EQ(page->controller().state().status, ProcessStatus::initial) << c.what;
    }
    shoot("login-page-invalid");

    // The confirmation is compared with the password as last typed.
    navigateBack(page);
    settle();
    topAs<SignInScreen>()->registerLink()->click();
    settle();
    auto* registration = topAs<RegistrationPage>();
    ASSERT_NE(registration, nullptr);
    type(registration->emailField(), "cleo@example.com");
    type(registration->passwordField(), "cleo-Secret-7");
    type(registration->confirmField(), "cleo-Secret-7");
    // Changes the password after the confirmation was typed to match it. A comparison made while
    // typing the confirmation would have passed; the one made on submit finds the 7 and the 8 at
    // the end.
    type(registration->passwordField(), "cleo-Secret-8");
    registration->submitButton()->button()->click();
    settle();
    EXPECT_EQ(message(registration->confirmField()), "Passwords do not match");
    type(registration->confirmField(), "");
    registration->submitButton()->button()->click();
    settle();
    // An empty confirmation is reported as missing, not as different, so the check for empty text
    // comes before the comparison.
    EXPECT_EQ(message(registration->confirmField()), "Please enter your password");
    EXPECT_FALSE(accounts.hasAccount("cleo@example.com"));
    shoot("registration-page-invalid");
}

TEST_F(AccountPagesTest, TheMainEnterKeySubmitsFromAnywhereOnThePageAndTheKeypadEnterDoesNothing) {
    auto* page = openLoginPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->hasFocus()) << "the page holds the focus from its opening";
    // Qt reports the keypad's key as Key_Enter with the keypad modifier and the main one as
    // Key_Return, which is how the page can tell them apart.
    QTest::keyClick(page, Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    EXPECT_EQ(message(page->emailField()), "") << "keypad Enter";
    QTest::keyClick(page, Qt::Key_Return);
    settle();
    // With both fields empty, the message is the sign that a submit took place; its absence above
    // shows that the keypad key caused none.
    EXPECT_EQ(message(page->emailField()), "Please enter your email") << "main Enter, no field clicked";

    type(page->emailField(), QString::fromStdString(kEmail));
    type(page->passwordField(), QString::fromStdString(kPassword));
    QTest::keyClick(page->passwordField()->field(), Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    EXPECT_EQ(page->controller().state().status, ProcessStatus::initial) << "keypad Enter in a field";
    QTest::keyClick(page->passwordField()->field(), Qt::Key_Return);
    // Checked before the request has an answer, so the focus is taken at the submit and not by the
    // page change that follows.
    EXPECT_FALSE(page->passwordField()->field()->hasFocus()) << "the submit takes the focus from the fields";
    ASSERT_TRUE(waitForTop("HomePage"));
}

TEST_F(AccountPagesTest, RegistrationLandsOnTheHomePageAndAStoreFailureShowsTheUnknownError) {
    topAs<SignInScreen>()->registerLink()->click();
    settle();
    auto* page = topAs<RegistrationPage>();
    ASSERT_NE(page, nullptr);
    shoot("registration-page");
    type(page->emailField(), "cleo@example.com");
    type(page->passwordField(), "cleo-Secret-7");
    type(page->confirmField(), "cleo-Secret-7");
    // The boxes are clicked as a user would click them, and the controller's state shows that the
    // choices arrived before the submit.
    page->stayLoggedIn()->box()->click();
    page->saveDataToCloud()->box()->click();
    EXPECT_TRUE(page->controller().state().stayLoggedIn);
    EXPECT_TRUE(page->controller().state().saveDataToCloud);

    // The account is made, but the user document cannot be written (it goes through a commit, for its
    // server timestamps): the store's own text is no message for the user.
    StandInServer::Fault fault;
    fault.statusCode = 500;
    fault.pathContains = ":commit";
    // Applies to one request, the next whose path contains ":commit". Creating the account uses
    // another path and succeeds, and the second registration below finds the fault used up.
    server.injectFault(fault, 1);
    page->submitButton()->button()->click();
    ASSERT_TRUE(finished(page));
    settle();
    ASSERT_TRUE(page->controller().state().error);
    // The state keeps the failure as an exception pointer, so it is thrown again to learn its
    // type.
    EXPECT_THROW(std::rethrow_exception(page->controller().state().error), CloudError);
    // The registration is not undone when the document cannot be written: the account exists and
    // its user stays signed in.
    EXPECT_TRUE(accounts.hasAccount("cleo@example.com"));
    ASSERT_TRUE(cloudAuth->currentUser());
    EXPECT_FALSE(cloudStore.documentFields("users/" + cloudAuth->currentUser()->uid))
        << "the fault hit the user document";
    EXPECT_EQ(snackBar(page), "An unknown error occurred.");
    EXPECT_EQ(routes().back(), "RegistrationPage");
    shoot("registration-page-failed");

    // A new address is needed because the first account now exists. The password and its
    // confirmation are still in their fields from the first try.
    type(page->emailField(), "dora@example.com");
    page->submitButton()->button()->click();
    ASSERT_TRUE(waitForTop("HomePage"));
    EXPECT_EQ(routes(), QStringList({"HomePage"}));
    EXPECT_TRUE(accounts.hasAccount("dora@example.com"));
}

TEST_F(AccountPagesTest, ASentResetReturnsToTheSignInPageWithAGreenBarAndAFailedOneStays) {
    // This page stays on the stack beneath the reset page, so the pointer is still good for the
    // bar that appears on it at the end.
    auto* login = openLoginPage();
    ASSERT_NE(login, nullptr);
    login->forgottenPasswordLink()->click();
    settle();
    auto* page = topAs<PasswordResetPage>();
    ASSERT_NE(page, nullptr);
    shoot("password-reset-page");

    // No such account exists, so the server refuses and the reset page stays open with a message
    // that does not say why.
    type(page->emailField(), "nobody@example.com");
    page->submitButton()->button()->click();
    ASSERT_TRUE(finished(page));
    settle();
    EXPECT_EQ(routes().back(), "PasswordResetPage");
    EXPECT_EQ(snackBar(page), "Something went wrong.");

    type(page->emailField(), QString::fromStdString(kEmail));
    page->submitButton()->button()->click();
    ASSERT_TRUE(waitForTop("LoginPage"));
    EXPECT_EQ(routes(), QStringList({"SignInScreen", "LoginPage"}));
    EXPECT_EQ(snackBar(login), "Email has been sent successfully.");
    // One message in all: the refused address caused none.
    ASSERT_EQ(accounts.mailbox().size(), 1u);
    EXPECT_EQ(accounts.mailbox()[0].to, kEmail);
    shoot("login-page-reset-sent");
}

TEST_F(AccountPagesTest, TheAccountButtonsWorkOnlyWhileSignedIn) {
    auto* page = openAccountPage();
    for (auto* button :
         {page->changePasswordButton(), page->changeEmailButton(), page->deleteAccountButton()}) {
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }
    shoot("account-page-signed-out");
    // The page is already open when the sign-in happens, so the buttons have to follow the status
    // while shown and not just when the page is built.
    signInDirectly();
    settle();
    for (auto* button :
         {page->changePasswordButton(), page->changeEmailButton(), page->deleteAccountButton()}) {
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    }
    shoot("account-page");
}

TEST_F(AccountPagesTest, TheEmailChangeAcceptsLowerCaseAddressesOnlyAndSendsThemAsTyped) {
    signInDirectly();
    auto* page = openAccountPage();
    auto* dialog = openDialog<ChangeEmailDialog>(page->changeEmailButton());
    ASSERT_NE(dialog, nullptr);
    shoot("change-email-dialog");
    struct Case {
        QString typed;
        QString message;
    };
    // Unlike the sign-in form, this one refuses capitals. Blanks alone count as a bad address and
    // not as an empty field, and a domain part may not begin with a hyphen.
    const Case refused[] = {
        {"", "Please enter your email"},
        {"Ada.New@example.com", "Please enter a valid email address"},
        {"   ", "Please enter a valid email address"},
        {"ada@-example.com", "Please enter a valid email address"},
    };
    // A filled password leaves the new address as the one thing that can stop the submit.
    type(dialog->currentPasswordField(), QString::fromStdString(kPassword));
    for (const auto& c : refused) {
        dialog->newEmailField()->field()->setText(c.typed);
        const auto requests = server.requests().size();
        dialog->confirmButton()->click();
        settle();
        EXPECT_EQ(message(dialog->newEmailField()).toStdString(), c.message.toStdString())
            << c.typed.toStdString();
        EXPECT_EQ(server.requests().size(), requests) << c.typed.toStdString();
    }
    shoot("change-email-dialog-invalid");

    // Blanks at both ends and back quotes pass this check, and the address is neither trimmed nor
    // changed on its way into the state.
    type(dialog->newEmailField(), " ada.new+`x`@example.com ");
    dialog->confirmButton()->click();
    settle();
    EXPECT_EQ(message(dialog->newEmailField()), "");
    EXPECT_EQ(controller<AccountController>().state().newEmail, " ada.new+`x`@example.com ") << "as typed";
    // Waits for the end of the request whether it succeeded or failed; whether the server takes
    // such an address is not checked here.
    ASSERT_TRUE(accountRequestEnded(&AccountState::changeEmailStatus));
}

TEST_F(AccountPagesTest, AFailedChangeShowsItsTextUntilTheNextTypingEvenInAReopenedDialog) {
    signInDirectly();
    auto* page = openAccountPage();
    auto* dialog = openDialog<ChangePasswordDialog>(page->changePasswordButton());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->failureText()->isVisibleTo(dialog));
    shoot("change-password-dialog");
    type(dialog->currentPasswordField(), "wrong-Secret-1");
    type(dialog->newPasswordField(), "second-Secret-8");
    type(dialog->confirmField(), "second-Secret-8");
    dialog->confirmButton()->click();
    // The request has to end before the status is read, or it would still be loading.
    ASSERT_TRUE(accountRequestEnded(&AccountState::changePasswordStatus));
    settle();
    EXPECT_EQ(controller<AccountController>().state().changePasswordStatus, ProcessStatus::failure);
    EXPECT_TRUE(dialog->failureText()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->failureText()->text(),
              "Password change failed. Please check your entries and try again.");
    EXPECT_EQ(routes().back(), "ChangePasswordDialog") << "a failure leaves the dialog open";
    shoot("change-password-dialog-failed");

    dialog->backButton()->click();
    settle();
    // A new dialog object is built, so its fields are empty. The failure belongs to the account
    // controller, which outlives the dialog, and is therefore shown again.
    dialog = openDialog<ChangePasswordDialog>(page->changePasswordButton());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->currentPasswordField()->field()->text().isEmpty()) << "fields start empty";
    EXPECT_TRUE(dialog->failureText()->isVisibleTo(dialog)) << "the last status is still shown";
    // One character in one field is enough: typing resets the status in the controller, and the
    // text disappears with it.
    QTest::keyClicks(dialog->currentPasswordField()->field(), "x");
    settle();
    EXPECT_FALSE(dialog->failureText()->isVisibleTo(dialog)) << "typing clears it";

    // A visibility toggle clears it too, and shows the text it toggles.
    dialog->backButton()->click();
    settle();
    auto* email = openDialog<ChangeEmailDialog>(page->changeEmailButton());
    ASSERT_NE(email, nullptr);
    type(email->currentPasswordField(), "wrong-Secret-1");
    type(email->newEmailField(), "ada.new@example.com");
    email->confirmButton()->click();
    ASSERT_TRUE(accountRequestEnded(&AccountState::changeEmailStatus));
    settle();
    EXPECT_TRUE(email->failureText()->isVisibleTo(email));
    EXPECT_EQ(email->failureText()->text(), "Email change failed. Please check your entries and try again. ");
    EXPECT_EQ(email->currentPasswordField()->field()->echoMode(), QLineEdit::Password);
    // The button switches the field from hidden to readable text, and it does so while a failure
    // is on display.
    email->currentPasswordField()->eyeButton()->click();
    settle();
    EXPECT_EQ(email->currentPasswordField()->field()->echoMode(), QLineEdit::Normal);
    QTest::keyClicks(email->newEmailField()->field(), "x");
    settle();
    EXPECT_FALSE(email->failureText()->isVisibleTo(email));
    // The wrong password was refused before a message for the new address was sent.
    EXPECT_TRUE(accounts.mailbox().empty());
}

TEST_F(AccountPagesTest, AChangedPasswordClosesTheDialogAndSignsInAfterwards) {
    signInDirectly();
    auto* page = openAccountPage();
    auto* dialog = openDialog<ChangePasswordDialog>(page->changePasswordButton());
    ASSERT_NE(dialog, nullptr);
    type(dialog->currentPasswordField(), QString::fromStdString(kPassword));
    type(dialog->newPasswordField(), "second-Secret-8");
    // Differs from the new password in the last character, so the first submit stops at the
    // comparison and the dialog stays open.
    type(dialog->confirmField(), "second-Secret-9");
    dialog->confirmButton()->click();
    settle();
    EXPECT_EQ(message(dialog->confirmField()), "Passwords do not match");
    type(dialog->confirmField(), "second-Secret-8");
    dialog->confirmButton()->click();
    // Success is seen by the dialog leaving the stack, with the account page beneath it on top
    // again.
    ASSERT_TRUE(waitForTop("AccountPage"));
    // The server is asked directly, so the change is proven there and not just by the closed
    // dialog.
    EXPECT_TRUE(accounts.passwordMatches(kEmail, "second-Secret-8"));
}

TEST_F(AccountPagesTest, ADeletedAccountEndsOnTheSignInScreenWithProfilesAndLayoutReset) {
    signInThroughThePages();
    auto& layout = controller<PanelLayoutController>();
    // The enlarged window and the user name give the deletion something to reset; without them the
    // checks at the end would hold from the start.
    layout.add(WindowEnlargeRequested{});
    ASSERT_TRUE(spinUntil([&] { return layout.state().windowEnlarged; }));
    controller<UserProfileController>().add(UserNameChanged{"Ada"});
    settle();
    auto* page = openAccountPage();
    auto* dialog = openDialog<DeleteAccountDialog>(page->deleteAccountButton());
    ASSERT_NE(dialog, nullptr);
    shoot("delete-account-dialog");
    dialog->confirmButton()->click();
    settle();
    EXPECT_EQ(message(dialog->currentPasswordField()), "Please enter your password");
    type(dialog->currentPasswordField(), "wrong-Secret-1");
    dialog->confirmButton()->click();
    // Read straight after the click, before the event loop can bring the answer. The progress is
    // shown from the click until the request ends.
    EXPECT_TRUE(dialog->showsProgress());
    shoot("delete-account-dialog-deleting", true);
    // While the deletion runs, neither the barrier, Escape nor its back button closes the dialog that
    // will show how it ended.
    const auto tryToClose = [&] {
        // The point near the corner of the dialog's parent lies on the barrier. The attempts come
        // in a row with no settling between them, so the request is still running for all three.
        QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->backButton()->click();
        EXPECT_EQ(top(), dialog);
    };
    tryToClose();
    ASSERT_TRUE(accountRequestEnded(&AccountState::deleteAccountStatus));
    settle();
    // The refused deletion keeps the dialog and the account, and the dialog can be used again for
    // the second try.
    EXPECT_FALSE(dialog->showsProgress());
    EXPECT_TRUE(dialog->failureText()->isVisibleTo(dialog));
    EXPECT_TRUE(accounts.hasAccount(kEmail));
    shoot("delete-account-dialog-failed");

    type(dialog->currentPasswordField(), QString::fromStdString(kPassword));
    dialog->confirmButton()->click();
    // Repeated for the deletion that succeeds, where a dialog closed too early could not lead on
    // to the sign-in screen.
    tryToClose();
    ASSERT_TRUE(waitForTop("SignInScreen"));
    EXPECT_FALSE(accounts.hasAccount(kEmail));
    // The controllers belong to the root component and survive the account, so their states have
    // to be reset explicitly; otherwise the next user would see this user's name and layout.
    EXPECT_FALSE(layout.state().windowEnlarged);
    EXPECT_EQ(controller<UserProfileController>().state(), UserProfileState{});
    EXPECT_EQ(controller<CompanyProfileController>().state(), CompanyProfileState{});
    EXPECT_EQ(routes().back(), "SignInScreen");
}

// A user of the cloud edition registers, logs out from the side menu, signs in again, changes the
// password in the account tab and deletes the account.
TEST_F(AccountPagesTest, RegisterLogOutSignInChangePasswordAndDelete) {
    topAs<SignInScreen>()->registerLink()->click();
    settle();
    auto* registration = topAs<RegistrationPage>();
    ASSERT_NE(registration, nullptr);
    type(registration->emailField(), "erin@example.com");
    type(registration->passwordField(), "erin-Secret-1");
    type(registration->confirmField(), "erin-Secret-1");
    // Submitted with the main Enter key on the page instead of the button, as is the sign-in
    // further down.
    QTest::keyClick(registration, Qt::Key_Return);
    ASSERT_TRUE(waitForTop("HomePage"));
    // The home page can be on top before the status controller has heard of the user, and the
    // logout below is given that controller's state.
    ASSERT_TRUE(spinUntil([&] {
        return controller<AuthStatusController>().state().status == AuthenticationStatus::authenticated;
    }));

    logoutFromMenu(top(), controller<AuthStatusController>().state());
    ASSERT_TRUE(waitForTop("SignInScreen"));
    // Waits for the status as well as for the page, so the sign-in that follows starts from a
    // finished logout.
    ASSERT_TRUE(spinUntil([&] {
        return controller<AuthStatusController>().state().status == AuthenticationStatus::unauthenticated;
    }));

    auto* login = openLoginPage();
    ASSERT_NE(login, nullptr);
    type(login->emailField(), "erin@example.com");
    // The password chosen at registration must work for a new session, which shows that the server
    // kept it.
    type(login->passwordField(), "erin-Secret-1");
    QTest::keyClick(login, Qt::Key_Return);
    ASSERT_TRUE(waitForTop("HomePage"));
    ASSERT_TRUE(spinUntil([&] {
        return controller<AuthStatusController>().state().status == AuthenticationStatus::authenticated;
    }));

    auto* page = openAccountPage();
    auto* change = openDialog<ChangePasswordDialog>(page->changePasswordButton());
    ASSERT_NE(change, nullptr);
    type(change->currentPasswordField(), "erin-Secret-1");
    type(change->newPasswordField(), "erin-Secret-2");
    type(change->confirmField(), "erin-Secret-2");
    change->confirmButton()->click();
    ASSERT_TRUE(waitForTop("AccountPage"));
    EXPECT_TRUE(accounts.passwordMatches("erin@example.com", "erin-Secret-2"));

    // The account page from before is still open beneath the closed password dialog, so its
    // buttons are used again.
    auto* removal = openDialog<DeleteAccountDialog>(page->deleteAccountButton());
    ASSERT_NE(removal, nullptr);
    // The deletion asks for the password valid now, the changed one, and not for the one used at
    // the last sign-in.
    type(removal->currentPasswordField(), "erin-Secret-2");
    removal->confirmButton()->click();
    ASSERT_TRUE(waitForTop("SignInScreen"));
    EXPECT_FALSE(accounts.hasAccount("erin@example.com"));
    // Checked without a wait: by the time the sign-in screen is on top, the status has already
    // changed.
    EXPECT_EQ(controller<AuthStatusController>().state().status, AuthenticationStatus::unauthenticated);
    shoot("sign-in-screen-after-deletion");
}

} // namespace
} // namespace hc
