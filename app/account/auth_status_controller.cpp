#include "app/account/auth_status_controller.h"

#include "app/base/log.h"

namespace hc {

AuthStatusController::AuthStatusController(AuthStatusRepository& repository, QObject* parent)
    : StateController<AuthStatusState>(AuthStatusState::starting(), parent), m_repository(repository) {
    on<AuthStatusChanged>([this](AuthStatusChanged event) -> Handler {
        switch (event.status) {
        case AuthenticationStatus::unauthenticated:
            emit(AuthStatusState::signedOut());
            break;
        case AuthenticationStatus::unknown:
            emit(AuthStatusState::starting());
            break;
        case AuthenticationStatus::authenticated: {
            auto user = m_repository.currentAuthUser();
            if (!user) {
                emit(AuthStatusState::signedOut());
                logWarning("Authenticated status returned null user, emitting unauthenticated state.");
                break;
            }
            emit(AuthStatusState{user, AuthenticationStatus::authenticated, false});
            break;
        }
        }
        co_return;
    });
    on<LogoutRequested>([this](LogoutRequested) -> Handler {
        emit(AuthStatusState::signedOut());
        co_return;
    });
    m_subscription =
        m_repository.subscribe([this](AuthenticationStatus status) { add(AuthStatusChanged{status}); });
}

AuthStatusController::~AuthStatusController() {
    close();
}

void AuthStatusController::close() {
    m_subscription.cancel();
}

} // namespace hc
