#pragma once
// The state behind the account page's three dialogs: password change, e-mail change and account
// deletion, each confirmed with the current password. It holds the typed values, whether each password
// field shows its text, and one progress status per operation. The root keeps one for the life of the
// application, so typed values survive closing a dialog.
#include <QObject>
#include <QPointer>
#include <string>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"

namespace hc {

class AuthStatusRepository;
class CloudUserRepository;

struct AccountState {
    std::string newEmail;
    std::string currentPassword;
    std::string newPassword;
    std::string confirmNewPassword;
    ProcessStatus changePasswordStatus = ProcessStatus::initial;
    ProcessStatus changeEmailStatus = ProcessStatus::initial;
    ProcessStatus deleteAccountStatus = ProcessStatus::initial;
    bool hideConfirmNewPassword = true;
    bool hideNewPassword = true;
    bool hideCurrentPassword = true;

    auto fields() const {
        return tieFields(*this, newEmail, currentPassword, newPassword, confirmNewPassword,
                         changePasswordStatus, changeEmailStatus, deleteAccountStatus, hideConfirmNewPassword,
                         hideNewPassword, hideCurrentPassword);
    }
    bool operator==(const AccountState&) const = default;
};

// Resets all three statuses.
struct CurrentPasswordChanged {
    std::string value;
};
struct NewPasswordChanged {
    std::string value;
};
struct ConfirmNewPasswordChanged {
    std::string value;
};
struct ChangePasswordRequested {};
// The three toggles reset the password-change status, from whichever dialog they come.
struct ConfirmNewPasswordVisibilityToggled {};
struct NewPasswordVisibilityToggled {};
struct CurrentPasswordVisibilityToggled {};
// The verification mail is written in the language of the screen the request came from.
struct ChangeEmailRequested {
    QPointer<const QObject> screen;
};
struct NewEmailChanged {
    std::string value;
};
struct DeleteAccountRequested {};

class AccountController : public StateController<AccountState> {
public:
    AccountController(AuthStatusRepository& authRepository, CloudUserRepository& userRepository,
                      QObject* parent = nullptr);

private:
    AuthStatusRepository& m_auth;
    CloudUserRepository& m_users;
};

} // namespace hc
