#pragma once
// Who is signed in to the cloud: follows the cloud authentication plug-in's sign-in and sign-out
// notifications and republishes them as AuthenticationStatus values on a broadcast stream. Every value
// reaches the listeners from the event loop, after the publishing code has returned; a new listener
// first receives the latest value published before it subscribed (after subscribe has returned), so a
// listener that arrives late never waits for ever. It also holds the account operations: sign-in,
// registration, password reset, reauthentication, password and e-mail changes and account deletion.
// None of them logs a password or a token.
#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/base/enum_names.h"
#include "app/base/value.h"
#include "app/cloud/cloud_user_repository.h"
#include "plugins/cloud/cloud_auth_plugin.h"

namespace hc {

HC_ENUM(AuthenticationStatus, unknown, authenticated, unauthenticated)

// A signed-in cloud account as the screens see it.
struct AuthUser {
    std::string uid;
    std::optional<std::string> displayName;
    std::optional<std::string> email;

    auto fields() const { return tieFields(*this, uid, displayName, email); }
    bool operator==(const AuthUser&) const = default;
};

// The code of a sign-in or registration whose credential came back without a user.
inline constexpr const char* kNullUserErrorCode = "error-null-user";

class AuthStatusRepository : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(AuthenticationStatus)>;

    // Ends its listener's deliveries when cancelled or destroyed.
    class Subscription {
    public:
        Subscription() = default;
        explicit Subscription(std::shared_ptr<bool> active) : m_active(std::move(active)) {}
        Subscription(Subscription&&) = default;
        Subscription& operator=(Subscription&& other) noexcept {
            cancel();
            m_active = std::move(other.m_active);
            return *this;
        }
        ~Subscription() { cancel(); }
        void cancel() {
            if (m_active) {
                *m_active = false;
                m_active.reset();
            }
        }

    private:
        std::shared_ptr<bool> m_active;
    };

    // Uses the registry's cloud authentication plug-in; the user document of a registration goes through
    // the application's cloud user repository unless another is given.
    explicit AuthStatusRepository(QObject* parent = nullptr);
    explicit AuthStatusRepository(std::shared_ptr<CloudAuthPlugin> auth, QObject* parent = nullptr);
    AuthStatusRepository(std::shared_ptr<CloudAuthPlugin> auth, CloudUserRepository& users,
                         QObject* parent = nullptr);
    ~AuthStatusRepository() override;

    Subscription subscribe(Listener listener);
    // Stops following the plug-in and closes the stream: nothing is delivered afterwards.
    void close();
    bool isClosed() const { return m_closed; }

    // The signed-in user, or none (a failure to read it is logged and gives none).
    std::optional<AuthUser> currentAuthUser() const;

    // Signs out and publishes unauthenticated. A failure is logged and ends in the AppException
    // "Logout failed".
    QCoro::Task<> logout();
    // Ends the session without a status of its own: the service's sign-out notification brings it.
    QCoro::Task<> endSession();
    // Leaves the session unused for the rest of this run but kept for the next start (the service's
    // sign-out notification follows).
    void setSessionAside();

    // Signs in; the service's error, or "error-null-user" when its credential has no user.
    QCoro::Task<> signIn(std::string email, std::string password);
    // Creates the account (signed in afterwards) and writes its user document; the service's error,
    // "error-null-user", or the store's error unchanged.
    QCoro::Task<> signUp(std::string email, std::string password);
    // The service mails a reset link, in the language last set by changeEmail (the service's default
    // until then); the service's error.
    QCoro::Task<> sendPasswordReset(std::string email);
    // Confirms the signed-in user's password: the user, or none when nobody is signed in; the service's
    // error for a wrong password.
    QCoro::Task<std::optional<AuthUser>> reauthenticate(std::string password);
    // Each confirms the current password first. A failure, also with nobody signed in, is logged at
    // debug level and fails with "Changing password failed: " / "Changing email failed: " + cause.
    QCoro::Task<> changePassword(std::string currentPassword, std::string newPassword);
    // The service mails a verification link to the new address, in the language of `languageCode`,
    // which stays the language of the service's mails; the address changes when the link is followed.
    QCoro::Task<> changeEmail(std::string currentPassword, std::string newEmail, std::string languageCode);
    // Deletes the signed-in account; a failure is logged at debug level as "Failed to delete user
    // account: " + cause and fails with "Deleting account failed: " + cause.
    QCoro::Task<> deleteAccount();

private:
    struct Entry {
        Listener listener;
        std::shared_ptr<bool> active;
    };

    void onAuthStateChanged(const std::optional<CloudUser>& user);
    void publish(AuthenticationStatus status);
    void deliver(const std::shared_ptr<Entry>& entry, AuthenticationStatus status);

    CloudUserRepository& users() const;

    std::shared_ptr<CloudAuthPlugin> m_auth;
    CloudUserRepository* m_users = nullptr;
    // The language of the service's mails, shared with the operations that outlive a call.
    std::shared_ptr<std::string> m_mailLanguage = std::make_shared<std::string>();
    QMetaObject::Connection m_authConnection;
    std::vector<std::shared_ptr<Entry>> m_entries;
    std::optional<AuthenticationStatus> m_latest;
    bool m_closed = false;
};

} // namespace hc
