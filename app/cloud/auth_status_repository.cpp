/*
 * Turns the authentication plug-in's state changes into statuses for subscribed listeners and runs
 * the account operations as coroutines on the same plug-in. A change goes through
 * onAuthStateChanged to publish, which keeps it in m_latest for later subscribers and hands it to
 * deliver, which queues one call per listener. Password and e-mail changes share confirmedUser, so
 * neither is requested before the service has accepted the current password. The coroutines copy
 * the shared pointers they need before they first suspend, because the repository may be destroyed
 * while a request runs.
 */
#include "app/cloud/auth_status_repository.h"

#include <QMetaObject>
#include <QPointer>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/base/usage_events.h"
#include "plugins/plugin_registry.h"

namespace hc {
namespace {

CloudError nobodySignedIn() {
    return CloudError(kCloudAuthPluginName, auth_code::permissionDenied, "No user is signed in");
}

CloudError nullUser() {
    return CloudError(kCloudAuthPluginName, kNullUserErrorCode, "The cloud service returned no user");
}

// Reauthenticates the signed-in user with the password: none when nobody is signed in.
QCoro::Task<std::optional<CloudUser>> reauthenticateWith(std::shared_ptr<CloudAuthPlugin> auth,
                                                         std::string password) {
    const auto user = auth->currentUser();
    if (!user) {
        co_return std::nullopt;
    }
    // The password is confirmed together with an e-mail address, so an account without one is an
    // error here, unlike nobody being signed in.
    if (!user->email) {
        throw StateError("The signed-in user has no e-mail address");
    }
    auto confirming = auth->reauthenticate(*user->email, std::move(password));
    co_return co_await std::move(confirming);
}

// The signed-in user confirmed by the password; with nobody signed in the change has nobody to apply
// to, which is a failure, not a success.
QCoro::Task<CloudUser> confirmedUser(std::shared_ptr<CloudAuthPlugin> auth, std::string password) {
    auto confirming = reauthenticateWith(auth, std::move(password));
    const auto user = co_await std::move(confirming);
    if (!user) {
        throw nobodySignedIn();
    }
    co_return *user;
}

QCoro::Task<> changePasswordWith(std::shared_ptr<CloudAuthPlugin> auth, std::string currentPassword,
                                 std::string newPassword) {
    auto confirming = confirmedUser(auth, std::move(currentPassword));
    co_await std::move(confirming);
    auto updating = auth->updatePassword(std::move(newPassword));
    co_await std::move(updating);
}

QCoro::Task<> changeEmailWith(std::shared_ptr<CloudAuthPlugin> auth,
                              std::shared_ptr<std::string> mailLanguage, std::string currentPassword,
                              std::string newEmail, std::string languageCode) {
    auto confirming = confirmedUser(auth, std::move(currentPassword));
    co_await std::move(confirming);
    *mailLanguage = languageCode;
    // The shared language was set just above, after the password was confirmed and before
    // languageCode is moved away; it stays set even if this request fails.
    auto requesting = auth->verifyBeforeUpdateEmail(std::move(newEmail), std::move(languageCode));
    co_await std::move(requesting);
}

} // namespace

AuthStatusRepository::AuthStatusRepository(QObject* parent)
    : AuthStatusRepository(PluginRegistry::instance().get<CloudAuthPlugin>(kCloudAuthPluginName), parent) {}

AuthStatusRepository::AuthStatusRepository(std::shared_ptr<CloudAuthPlugin> auth, CloudUserRepository& users,
                                           QObject* parent)
    : AuthStatusRepository(std::move(auth), parent) {
    // Only the address is kept, so the given repository must outlive this object and any
    // registration still running.
    m_users = &users;
}

AuthStatusRepository::AuthStatusRepository(std::shared_ptr<CloudAuthPlugin> auth, QObject* parent)
    : QObject(parent), m_auth(std::move(auth)) {
    m_authConnection = connect(m_auth.get(), &CloudAuthPlugin::authStateChanged, this,
                               [this](const std::optional<CloudUser>& user) { onAuthStateChanged(user); });
    // The plug-in's notifications start with the next change; the current user is delivered soon after
    // subscribing, as a first notification.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // close() may have run between construction and this queued call. The user is read
            // now, not at construction; a change reported in between is therefore published first
            // and its status then repeated.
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
    // The flag is shared by the entry and the returned Subscription, so a caller that drops the
    // Subscription cancels its listener at once. After close() the entry is not stored and the
    // listener is never called.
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
    // Calls already queued hold their own reference to the entry, so clearing the list would not
    // stop them; the lowered flag does.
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
    // endSession works on its own copy of the plug-in pointer, so it can finish after this object
    // is gone. awaitOutcome hands a failure back as a value, to be logged before the general
    // AppException replaces it.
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

void AuthStatusRepository::setSessionAside() {
    m_auth->setSessionAside();
}

CloudUserRepository& AuthStatusRepository::users() const {
    return m_users ? *m_users : CloudUserRepository::instance();
}

QCoro::Task<> AuthStatusRepository::signIn(std::string email, std::string password) {
    auto auth = m_auth;
    // No status is published for a sign-in here; listeners hear of it through the plug-in's
    // notification.
    auto signingIn = auth->signIn(std::move(email), std::move(password));
    const auto user = co_await std::move(signingIn);
    if (!user) {
        throw nullUser();
    }
    reportUsageEvent();
}

QCoro::Task<> AuthStatusRepository::signUp(std::string email, std::string password) {
    auto auth = m_auth;
    // Resolved before the first suspension, since users() reads a member and this object may be
    // gone when the sign-up returns.
    CloudUserRepository& users = this->users();
    auto signingUp = auth->signUp(std::move(email), std::move(password));
    const auto user = co_await std::move(signingUp);
    if (!user) {
        throw nullUser();
    }
    // The account already exists at this point; an error from the write goes to the caller
    // unchanged and skips the usage event.
    auto writing = users.createUserDocument(*user);
    co_await std::move(writing);
    reportUsageEvent();
}

QCoro::Task<> AuthStatusRepository::sendPasswordReset(std::string email) {
    auto auth = m_auth;
    auto sending = auth->sendPasswordResetEmail(std::move(email), *m_mailLanguage);
    co_await std::move(sending);
}

QCoro::Task<std::optional<AuthUser>> AuthStatusRepository::reauthenticate(std::string password) {
    auto confirming = reauthenticateWith(m_auth, std::move(password));
    const auto user = co_await std::move(confirming);
    if (!user) {
        co_return std::nullopt;
    }
    co_return AuthUser{user->uid, user->displayName, user->email};
}

QCoro::Task<> AuthStatusRepository::changePassword(std::string currentPassword, std::string newPassword) {
    // The plug-in pointer and both passwords are passed by value, so no member is touched after
    // the await.
    auto changing =
        awaitOutcome(changePasswordWith(m_auth, std::move(currentPassword), std::move(newPassword)));
    const auto changed = co_await std::move(changing);
    if (!changed) {
        const std::string text = "Changing password failed: " + describe(changed.failure());
        logDebug(text);
        throw AppException(text);
    }
}

QCoro::Task<> AuthStatusRepository::changeEmail(std::string currentPassword, std::string newEmail,
                                                std::string languageCode) {
    auto changing = awaitOutcome(changeEmailWith(m_auth, m_mailLanguage, std::move(currentPassword),
                                                 std::move(newEmail), std::move(languageCode)));
    const auto changed = co_await std::move(changing);
    if (!changed) {
        const std::string text = "Changing email failed: " + describe(changed.failure());
        logDebug(text);
        throw AppException(text);
    }
}

QCoro::Task<> AuthStatusRepository::deleteAccount() {
    auto auth = m_auth;
    // The password is not confirmed here and the user's cloud documents are not touched.
    // CloudUserRepository::deleteAccountDocument needs a signed-in user, so it has to run first.
    auto deleting = awaitOutcome(auth->deleteUser());
    const auto deleted = co_await std::move(deleting);
    if (!deleted) {
        const std::string cause = describe(deleted.failure());
        logDebug("Failed to delete user account: " + cause);
        throw AppException("Deleting account failed: " + cause);
    }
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
    // Cancelling a Subscription only lowers its flag; the entry leaves the list here, at the next
    // publication, or in close().
    std::erase_if(m_entries, [](const std::shared_ptr<Entry>& entry) { return !*entry->active; });
    // deliver only queues, so no listener can subscribe or close the repository while this loop
    // walks m_entries.
    for (const auto& entry : m_entries) {
        deliver(entry, status);
    }
}

void AuthStatusRepository::deliver(const std::shared_ptr<Entry>& entry, AuthenticationStatus status) {
    // The flag is tested when the call runs, as the subscription may be cancelled after queuing.
    // Queued calls keep their order: a listener that subscribes when the latest value is
    // authenticated, just before a sign-out is published, gets authenticated and then
    // unauthenticated.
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
