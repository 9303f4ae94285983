#pragma once
// The app-wide authentication state that every screen consults. At start it decides whether a session
// the cloud service restored may stay open, from the stay-logged-in choice stored at sign-in.
#include <optional>
#include <tuple>

#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/cloud/auth_status_repository.h"
#include "app/cloud/cloud_user_repository.h"

namespace hc {

struct AuthStatusState {
    std::optional<AuthUser> user;
    AuthenticationStatus status = AuthenticationStatus::unknown;
    // True until the first authenticated or unauthenticated status has been handled.
    bool checking = true;

    static AuthStatusState starting() { return {std::nullopt, AuthenticationStatus::unknown, true}; }
    static AuthStatusState signedOut() {
        return {std::nullopt, AuthenticationStatus::unauthenticated, false};
    }

    auto fields() const { return tieFields(*this, user, status, checking); }
    bool operator==(const AuthStatusState&) const = default;
};

struct AuthStatusChanged {
    AuthenticationStatus status;
};
struct LogoutRequested {};

class AuthStatusController : public StateController<AuthStatusState> {
public:
    explicit AuthStatusController(AuthStatusRepository& repository,
                                  CloudUserRepository& users = CloudUserRepository::instance(),
                                  QObject* parent = nullptr);
    ~AuthStatusController() override;

    // Stops following the repository.
    void close();

private:
    Handler onAuthenticated();

    AuthStatusRepository& m_repository;
    CloudUserRepository& m_users;
    AuthStatusRepository::Subscription m_subscription;
};

} // namespace hc
