#pragma once
// The state behind the sign-in, registration and password-reset pages: what the user typed, the two
// check boxes and the progress of the request. Each page makes its own controller. Every failure of a
// request is caught, so no request stays in loading. Also: the message a failed sign-in shows and the
// e-mail pattern the sign-in pages accept.
#include <QString>
#include <exception>
#include <string>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/cloud/auth_status_repository.h"
#include "app/cloud/cloud_user_repository.h"
#include "plugins/cloud/cloud_error.h"

class QObject;

namespace hc {

struct LoginState {
    std::string email;
    std::string password;
    ProcessStatus status = ProcessStatus::initial;
    // The failure of the last sign-in or registration; kept until another one replaces it.
    std::exception_ptr error;
    bool stayLoggedIn = false;
    std::string confirmPassword;
    bool saveDataToCloud = false;

    auto fields() const {
        return tieFields(*this, email, password, status, error, stayLoggedIn, confirmPassword,
                         saveDataToCloud);
    }
    bool operator==(const LoginState&) const = default;
};

// Text changes set the status back to initial; the check boxes leave it.
struct EmailChanged {
    std::string value;
};
struct PasswordChanged {
    std::string value;
};
struct ConfirmPasswordChanged {
    std::string value;
};
struct StayLoggedInToggled {};
struct PasswordResetRequested {};
struct SignInRequested {};
struct SignUpRequested {};
struct SaveDataToCloudSelected {
    bool value = false;
};

class LoginController : public StateController<LoginState> {
public:
    explicit LoginController(AuthStatusRepository& repository,
                             CloudUserRepository& users = CloudUserRepository::instance(),
                             QObject* parent = nullptr);

private:
    void fail(const std::exception_ptr& failure);

    AuthStatusRepository& m_repository;
    CloudUserRepository& m_users;
};

// The catalog message of the screen's language for a failed account operation: the message of its code,
// else the error's own message, else the unknown-error message.
QString authErrorMessage(const CloudError& error, const QObject* context);

// The e-mail pattern of the sign-in pages, as PCRE2 reads it ("[\w.-]" where a "-" inside the class
// would be taken as a range); word characters are ASCII ones.
inline constexpr const char* kSignInEmailPattern = R"(^[\w.-]+@([\w-]+\.)+[\w-]{2,4}$)";
// Whether the whole text, as typed, matches the pattern (a trailing line break too is refused).
bool isSignInEmail(const QString& text);

} // namespace hc
