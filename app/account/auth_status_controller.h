#pragma once
// Stand-in for the app-wide authentication controller until the account issues land: it follows the
// repository's status stream and publishes who is signed in. The stay-signed-in check of a restored
// session and the logout through the cloud are not done yet: an authenticated status is taken as it is,
// and a logout request only publishes the signed-out state.
#include <optional>
#include <tuple>

#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/cloud/auth_status_repository.h"

namespace hc {

struct AuthStatusState {
    std::optional<AuthUser> user;
    AuthenticationStatus status = AuthenticationStatus::unknown;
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
    explicit AuthStatusController(AuthStatusRepository& repository, QObject* parent = nullptr);
    ~AuthStatusController() override;

    // Stops following the repository.
    void close();

private:
    AuthStatusRepository& m_repository;
    AuthStatusRepository::Subscription m_subscription;
};

} // namespace hc
