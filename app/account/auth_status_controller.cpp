#include "app/account/auth_status_controller.h"

#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/base/log.h"
#include "app/base/outcome.h"

namespace hc {

AuthStatusController::AuthStatusController(AuthStatusRepository& repository, CloudUserRepository& users,
                                           QObject* parent)
    : StateController<AuthStatusState>(AuthStatusState::starting(), parent), m_repository(repository),
      m_users(users) {
    on<AuthStatusChanged>([this](AuthStatusChanged event) -> Handler {
        if (event.status == AuthenticationStatus::unauthenticated) {
            emit(AuthStatusState::signedOut());
            co_return;
        }
        if (event.status == AuthenticationStatus::unknown) {
            emit(AuthStatusState::starting());
            co_return;
        }
        const auto user = m_repository.currentAuthUser();
        if (!user) {
            emit(AuthStatusState::signedOut());
            logWarning("Authenticated status returned null user, emitting unauthenticated state.");
            co_return;
        }
        if (!state().checking) {
            emit(AuthStatusState{user, AuthenticationStatus::authenticated, false});
            co_return;
        }
        // The first status after start: a restored session stays open only when the user chose so.
        auto reading = awaitOutcome(m_users.readStayLoggedIn());
        const auto stayLoggedIn = co_await std::move(reading);
        if (!stayLoggedIn) {
            emit(AuthStatusState::signedOut());
            logError("Error while fetching user during authentication: " + describe(stayLoggedIn.failure()));
            // Not used for this run, or every cloud call would run as the user the screens show as signed
            // out; but kept, so that the next start, which may reach the store again, signs in again.
            m_repository.setSessionAside();
            co_return;
        }
        if (*stayLoggedIn) {
            emit(AuthStatusState{user, AuthenticationStatus::authenticated, false});
        }
        // Otherwise the session has been ended; its sign-out notification brings the signed-out state.
    });
    on<LogoutRequested>([this](LogoutRequested) -> Handler {
        // The signed-out state shows at once; a failed logout shows only in the log.
        launch(m_repository.logout(), "Logout");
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
