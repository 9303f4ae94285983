/*
 * Carries out what the account form pages ask for by turning their events into changes of one
 * LoginState. Edits change the state and finish at once, while a request sets loading, awaits a
 * repository call and ends in success or failure. Sign-in and sign-up run several such calls in a
 * row, and the first one that fails ends the chain through fail(). The free functions at the end
 * serve the pages: one words an error, the other checks an address.
 */
#include "app/account/login_controller.h"

#include <QRegularExpression>
#include <map>

#include "app/base/outcome.h"
#include "app/l10n/localization_scope.h"

namespace hc {

// The handlers capture this and work on the two references, so both repositories must outlive the
// controller.
LoginController::LoginController(AuthStatusRepository& repository, CloudUserRepository& users,
                                 QObject* parent)
    : StateController<LoginState>(LoginState{}, parent), m_repository(repository), m_users(users) {
    on<EmailChanged>([this](EmailChanged event) -> Handler {
        update([&](LoginState& s) {
            s.email = event.value;
            // Typing after a failed request takes the status from failure back to initial; the
            // error itself stays in the state.
            s.status = ProcessStatus::initial;
        });
        co_return;
    });
    on<PasswordChanged>([this](PasswordChanged event) -> Handler {
        update([&](LoginState& s) {
            s.password = event.value;
            s.status = ProcessStatus::initial;
        });
        co_return;
    });
    on<ConfirmPasswordChanged>([this](ConfirmPasswordChanged event) -> Handler {
        update([&](LoginState& s) {
            s.confirmPassword = event.value;
            s.status = ProcessStatus::initial;
        });
        co_return;
    });
    on<StayLoggedInToggled>([this](StayLoggedInToggled) -> Handler {
        update([](LoginState& s) { s.stayLoggedIn = !s.stayLoggedIn; });
        co_return;
    });
    on<PasswordResetRequested>([this](PasswordResetRequested) -> Handler {
        update([](LoginState& s) { s.status = ProcessStatus::loading; });
        auto sending = awaitOutcome(m_repository.sendPasswordReset(state().email));
        const auto sent = co_await std::move(sending);
        // The reset page shows a fixed message; the error of a sign-in stays as it was.
        update([&](LoginState& s) { s.status = sent ? ProcessStatus::success : ProcessStatus::failure; });
    });
    // Each step reads the state when it starts, so a check box changed meanwhile counts.
    on<SignInRequested>([this](SignInRequested) -> Handler {
        update([](LoginState& s) { s.status = ProcessStatus::loading; });
        auto signingIn = awaitOutcome(m_repository.signIn(state().email, state().password));
        const auto signedIn = co_await std::move(signingIn);
        // Stopping here keeps the stay-logged-in choice from being written for an account that did
        // not sign in.
        if (!signedIn) {
            fail(signedIn.failure());
            co_return;
        }
        auto writing = awaitOutcome(m_users.writeLoginStatus(state().stayLoggedIn));
        const auto written = co_await std::move(writing);
        // The account call has succeeded by now, so a failure here means that the login status
        // could not be written.
        if (!written) {
            fail(written.failure());
            co_return;
        }
        update([](LoginState& s) { s.status = ProcessStatus::success; });
    });
    on<SignUpRequested>([this](SignUpRequested) -> Handler {
        update([](LoginState& s) { s.status = ProcessStatus::loading; });
        auto signingUp = awaitOutcome(m_repository.signUp(state().email, state().password));
        const auto signedUp = co_await std::move(signingUp);
        if (!signedUp) {
            fail(signedUp.failure());
            co_return;
        }
        auto writing = awaitOutcome(m_users.writeLoginStatus(state().stayLoggedIn));
        const auto written = co_await std::move(writing);
        if (!written) {
            fail(written.failure());
            co_return;
        }
        // The cloud choice comes last: if this write fails, the account and its login status are
        // already in place.
        auto choosing = awaitOutcome(m_users.setSaveDataToCloud(state().saveDataToCloud));
        const auto chosen = co_await std::move(choosing);
        if (!chosen) {
            fail(chosen.failure());
            co_return;
        }
        update([](LoginState& s) { s.status = ProcessStatus::success; });
    });
    on<SaveDataToCloudSelected>([this](SaveDataToCloudSelected event) -> Handler {
        update([&](LoginState& s) { s.saveDataToCloud = event.value; });
        co_return;
    });
}

// Sets the status and the exception in one update, so whoever sees failure finds the matching
// error in the same state.
void LoginController::fail(const std::exception_ptr& failure) {
    update([&](LoginState& s) {
        s.status = ProcessStatus::failure;
        s.error = failure;
    });
}

QString authErrorMessage(const CloudError& error, const QObject* context) {
    const AppLocalizations& l10n = localizationsOf(context);
    // Built anew on each call because the texts depend on the language of the given context.
    const std::map<std::string, QString> messages = {
        {auth_code::userNotFound, l10n.noUserFoundForEmail()},
        {auth_code::wrongPassword, l10n.wrongPassword()},
        {auth_code::operationNotAllowed, l10n.emailPasswordNotEnabled()},
        {auth_code::userDisabled, l10n.userAccountDisabled()},
        {auth_code::invalidCredential, l10n.invalidCredentials()},
        {auth_code::weakPassword, l10n.passwordTooWeak()},
        {auth_code::emailAlreadyInUse, l10n.theAccountAlreadyExists()},
        {auth_code::invalidEmail, l10n.invalidEmailAddress()},
        {auth_code::tooManyRequests, l10n.tooManyRequests()},
        {kNullUserErrorCode, l10n.noUser()},
        {"unknown-error", l10n.unknownErrorOccurred()},
    };
    if (const auto it = messages.find(error.code()); it != messages.end()) {
        return it->second;
    }
    // A code missing from the table falls back to the error's own text, which is shown as it came,
    // untranslated.
    if (!error.message().empty()) {
        return QString::fromStdString(error.message());
    }
    return l10n.unknownErrorOccurred();
}

bool isSignInEmail(const QString& text) {
    static const QRegularExpression pattern(QString::fromUtf8(kSignInEmailPattern));
    const auto match = pattern.match(text);
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedEnd() == text.size();
}

} // namespace hc
