/*
 * Runs the three account operations by turning events into changes of one AccountState. An edit or
 * toggle event stores its value and puts the statuses it concerns back to initial; a request event
 * sets its status to loading, calls the repositories and ends in success or failure. Requests
 * carry no typed values: the handlers read the passwords and the e-mail address from the state, so
 * the edit events have to arrive first.
 */
#include "app/account/account_controller.h"

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/cloud/auth_status_repository.h"
#include "app/cloud/cloud_user_repository.h"
#include "app/l10n/localization_scope.h"
#include "plugins/cloud/cloud_error.h"

namespace hc {
namespace {

// The language code of the screen's locale (already canonical in an AppLocale).
std::string languageCodeOf(const QObject* screen) {
    const LocalizationScope* scope = LocalizationScope::of(screen);
    // Without a scope there is no language to write the mail in. The ChangeEmailRequested handler
    // catches the throw and turns it into a failure status.
    if (scope == nullptr) {
        throw StateError("The screen has no localization scope");
    }
    return scope->locale().languageCode();
}

} // namespace

// The constructor's whole work is to register one handler per event type. The handlers use both
// repositories by reference, so these have to outlive the controller.
AccountController::AccountController(AuthStatusRepository& authRepository,
                                     CloudUserRepository& userRepository, QObject* parent)
    : StateController<AccountState>(AccountState{}, parent), m_auth(authRepository), m_users(userRepository) {
    on<CurrentPasswordChanged>([this](CurrentPasswordChanged event) -> Handler {
        // All three dialogs ask for this one value, so a failure text caused by the old password
        // goes as soon as it is edited.
        update([&](AccountState& s) {
            s.currentPassword = event.value;
            s.changePasswordStatus = ProcessStatus::initial;
            s.changeEmailStatus = ProcessStatus::initial;
            s.deleteAccountStatus = ProcessStatus::initial;
        });
        // A handler that awaits nothing still needs this statement: it makes the lambda a
        // coroutine and so gives it a Handler to return.
        co_return;
    });
    on<NewPasswordChanged>([this](NewPasswordChanged event) -> Handler {
        update([&](AccountState& s) {
            s.newPassword = event.value;
            s.changePasswordStatus = ProcessStatus::initial;
        });
        co_return;
    });
    on<ConfirmNewPasswordChanged>([this](ConfirmNewPasswordChanged event) -> Handler {
        update([&](AccountState& s) {
            s.confirmNewPassword = event.value;
            s.changePasswordStatus = ProcessStatus::initial;
        });
        co_return;
    });
    on<ChangePasswordRequested>([this](ChangePasswordRequested) -> Handler {
        update([](AccountState& s) { s.changePasswordStatus = ProcessStatus::loading; });
        // The repeated password is not consulted here; the dialog compares it with newPassword
        // before it sends the request.
        auto changing = awaitOutcome(m_auth.changePassword(state().currentPassword, state().newPassword));
        const auto changed = co_await std::move(changing);
        update([&](AccountState& s) {
            s.changePasswordStatus = changed ? ProcessStatus::success : ProcessStatus::failure;
        });
    });
    on<ConfirmNewPasswordVisibilityToggled>([this](ConfirmNewPasswordVisibilityToggled) -> Handler {
        update([](AccountState& s) {
            // Only the flag flips here. The field itself changes when the dialog reads the flag
            // back in its stateChanged().
            s.hideConfirmNewPassword = !s.hideConfirmNewPassword;
            s.changePasswordStatus = ProcessStatus::initial;
        });
        co_return;
    });
    on<NewPasswordVisibilityToggled>([this](NewPasswordVisibilityToggled) -> Handler {
        update([](AccountState& s) {
            s.hideNewPassword = !s.hideNewPassword;
            s.changePasswordStatus = ProcessStatus::initial;
        });
        co_return;
    });
    on<CurrentPasswordVisibilityToggled>([this](CurrentPasswordVisibilityToggled) -> Handler {
        update([](AccountState& s) {
            s.hideCurrentPassword = !s.hideCurrentPassword;
            s.changePasswordStatus = ProcessStatus::initial;
        });
        co_return;
    });
    on<ChangeEmailRequested>([this](ChangeEmailRequested event) -> Handler {
        update([](AccountState& s) { s.changeEmailStatus = ProcessStatus::loading; });
        // Declared outside the try block because the request below needs it; as a local of the
        // coroutine it stays alive while the handler is suspended.
        std::string languageCode;
        try {
            languageCode = languageCodeOf(event.screen.data());
        } catch (const std::exception& e) {
            logDebug("Changing email failed: " + describe(e));
            update([](AccountState& s) { s.changeEmailStatus = ProcessStatus::failure; });
            co_return;
        }
        auto changing =
            awaitOutcome(m_auth.changeEmail(state().currentPassword, state().newEmail, languageCode));
        const auto changed = co_await std::move(changing);
        update([&](AccountState& s) {
            s.changeEmailStatus = changed ? ProcessStatus::success : ProcessStatus::failure;
        });
    });
    on<NewEmailChanged>([this](NewEmailChanged event) -> Handler {
        update([&](AccountState& s) {
            s.newEmail = event.value;
            s.changeEmailStatus = ProcessStatus::initial;
        });
        co_return;
    });
    // Each step completes before the next starts and a failure ends the request: a wrong password
    // deletes nothing, and the account goes only after its documents are gone.
    on<DeleteAccountRequested>([this](DeleteAccountRequested) -> Handler {
        update([](AccountState& s) { s.deleteAccountStatus = ProcessStatus::loading; });
        const auto fail = [this] {
            update([](AccountState& s) { s.deleteAccountStatus = ProcessStatus::failure; });
        };
        auto confirming = awaitOutcome(m_auth.reauthenticate(state().currentPassword));
        const auto confirmed = co_await std::move(confirming);
        // A failed outcome and a successful one holding a false value both stop here: the first
        // has its own cause to log, the second gets one built for it.
        if (!confirmed || !*confirmed) {
            // Nobody signed in has no account to delete: a failure, not a success.
            const std::string cause =
                confirmed ? describe(CloudError(kCloudAuthPluginName, auth_code::permissionDenied,
                                                "No user is signed in"))
                          : describe(confirmed.failure());
            logDebug("Failed to delete user account: " + cause);
            fail();
            co_return;
        }
        auto clearing = awaitOutcome(m_users.deleteAccountDocument());
        const auto cleared = co_await std::move(clearing);
        if (!cleared) {
            fail();
            co_return;
        }
        // A failure here leaves the documents already deleted. A new request starts again from the
        // password check.
        auto deleting = awaitOutcome(m_auth.deleteAccount());
        const auto deleted = co_await std::move(deleting);
        if (!deleted) {
            fail();
            co_return;
        }
        update([](AccountState& s) { s.deleteAccountStatus = ProcessStatus::success; });
    });
}

} // namespace hc
