#pragma once
// Who is signed in to the cloud: follows the cloud authentication plug-in's sign-in and sign-out
// notifications and republishes them as AuthenticationStatus values on a broadcast stream. Every value
// reaches the listeners from the event loop, after the publishing code has returned; a new listener
// first receives the latest value published before it subscribed (after subscribe has returned), so a
// listener that arrives late never waits for ever.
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

    // Uses the registry's cloud authentication plug-in.
    explicit AuthStatusRepository(QObject* parent = nullptr);
    explicit AuthStatusRepository(std::shared_ptr<CloudAuthPlugin> auth, QObject* parent = nullptr);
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

private:
    struct Entry {
        Listener listener;
        std::shared_ptr<bool> active;
    };

    void onAuthStateChanged(const std::optional<CloudUser>& user);
    void publish(AuthenticationStatus status);
    void deliver(const std::shared_ptr<Entry>& entry, AuthenticationStatus status);

    std::shared_ptr<CloudAuthPlugin> m_auth;
    QMetaObject::Connection m_authConnection;
    std::vector<std::shared_ptr<Entry>> m_entries;
    std::optional<AuthenticationStatus> m_latest;
    bool m_closed = false;
};

} // namespace hc
