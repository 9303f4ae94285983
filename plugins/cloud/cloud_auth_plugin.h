#pragma once
// The cloud authentication plug-in of the default app: who is signed in, and a signal after every
// sign-in and sign-out.
#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "plugins/plugin.h"

namespace hc {

inline constexpr const char* kCloudAuthPluginName = "cloud_auth";

// A signed-in cloud account; `uid` names the user's document in "users".
struct CloudUser {
    std::string uid;
    std::optional<std::string> displayName;
    std::optional<std::string> email;

    bool operator==(const CloudUser&) const = default;
};

class CloudAuthPlugin : public QObject, public Plugin {
    Q_OBJECT
public:
    std::string pluginName() const override { return kCloudAuthPluginName; }

    // The signed-in user, or none; read without waiting.
    virtual std::optional<CloudUser> currentUser() const = 0;

Q_SIGNALS:
    // After every sign-in and sign-out, with the user signed in from then on (or none).
    void authStateChanged(const std::optional<hc::CloudUser>& user);
};

std::shared_ptr<CloudAuthPlugin> createCloudAuthPlugin();

} // namespace hc
