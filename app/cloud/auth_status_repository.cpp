#include "app/cloud/auth_status_repository.h"

#include <QMetaObject>
#include <QPointer>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/base/usage_events.h"
#include "plugins/plugin_registry.h"

namespace hc {

AuthStatusRepository::AuthStatusRepository(QObject* parent)
    : AuthStatusRepository(PluginRegistry::instance().get<CloudAuthPlugin>(kCloudAuthPluginName), parent) {}

AuthStatusRepository::AuthStatusRepository(std::shared_ptr<CloudAuthPlugin> auth, QObject* parent)
    : QObject(parent), m_auth(std::move(auth)) {
    m_authConnection = connect(m_auth.get(), &CloudAuthPlugin::authStateChanged, this,
                               [this](const std::optional<CloudUser>& user) { onAuthStateChanged(user); });
    // The plug-in's notifications start with the next change; the current user is delivered soon after
    // subscribing, as a first notification.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_closed) {
                onAuthStateChanged(m_auth->currentUser());
            }
        },
        Qt::QueuedConnection);
}

AuthStatusRepository::~AuthStatusRepository() {
    close();
}

AuthStatusRepository::Subscription AuthStatusRepository::subscribe(Listener listener) {
    auto entry = std::make_shared<Entry>(Entry{std::move(listener), std::make_shared<bool>(true)});
    if (!m_closed) {
        m_entries.push_back(entry);
        if (m_latest) {
            // Queued behind every value already on its way, so the order stays the publication order.
            deliver(entry, *m_latest);
        }
    }
    return Subscription(entry->active);
}

void AuthStatusRepository::close() {
    if (m_closed) {
        return;
    }
    m_closed = true;
    disconnect(m_authConnection);
    for (auto& entry : m_entries) {
        *entry->active = false;
    }
    m_entries.clear();
}

std::optional<AuthUser> AuthStatusRepository::currentAuthUser() const {
    try {
        if (auto user = m_auth->currentUser()) {
            return AuthUser{user->uid, user->displayName, user->email};
        }
    } catch (const std::exception& e) {
        logError("Error getting current user: " + describe(e), &e);
    }
    return std::nullopt;
}

QCoro::Task<> AuthStatusRepository::logout() {
    // The sign-out may end after the repository (the application is closing while it runs).
    const QPointer<AuthStatusRepository> self(this);
    auto signingOut = awaitOutcome(endSession());
    const auto signedOut = co_await std::move(signingOut);
    if (!signedOut) {
        logError("Failed to log out: " + describe(signedOut.failure()));
        throw AppException("Logout failed");
    }
    if (self) {
        publish(AuthenticationStatus::unauthenticated);
    }
    logInfo("User logged out successfully");
    reportUsageEvent();
}

QCoro::Task<> AuthStatusRepository::endSession() {
    auto auth = m_auth;
    auto signingOut = auth->signOut();
    co_await std::move(signingOut);
}

void AuthStatusRepository::onAuthStateChanged(const std::optional<CloudUser>& user) {
    if (!user) {
        publish(AuthenticationStatus::unauthenticated);
        logInfo("User unauthenticated");
        return;
    }
    publish(AuthenticationStatus::authenticated);
    logInfo("User authenticated: " + user->email.value_or("null"));
}

void AuthStatusRepository::publish(AuthenticationStatus status) {
    if (m_closed) {
        return;
    }
    m_latest = status;
    std::erase_if(m_entries, [](const std::shared_ptr<Entry>& entry) { return !*entry->active; });
    for (const auto& entry : m_entries) {
        deliver(entry, status);
    }
}

void AuthStatusRepository::deliver(const std::shared_ptr<Entry>& entry, AuthenticationStatus status) {
    QMetaObject::invokeMethod(
        this,
        [entry, status] {
            if (*entry->active) {
                entry->listener(status);
            }
        },
        Qt::QueuedConnection);
}

} // namespace hc
