#pragma once
// The cloud core plug-in: keeps the named cloud apps and the options each was initialised with. The
// application initialises the default app once at start; the auth and store plug-ins serve that app.
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <string>

#include "plugins/plugin.h"

namespace hc {

inline constexpr const char* kCloudCorePluginName = "cloud_core";
inline constexpr const char* kDefaultCloudAppName = "[DEFAULT]";

// The cloud project's registration of this application; deployment settings, never shown or logged.
struct CloudOptions {
    std::string apiKey;
    std::string appId;
    std::string messagingSenderId;
    std::string projectId;
    std::string authDomain;
    std::string storageBucket;
    std::string measurementId;
    // "host:port" of a local stand-in for the account service, reached over plain http; empty for the
    // vendor's service.
    std::string authEmulatorHost;
    // "host:port" of a local stand-in for the document store, likewise.
    std::string firestoreEmulatorHost;

    // Without an API key there is no cloud project to talk to.
    bool configured() const { return !apiKey.empty(); }
    bool operator==(const CloudOptions&) const = default;
};

// Whether a "host:port" of a local stand-in names this computer: "localhost" or a loopback address.
// Requests to a stand-in go in clear, so the clients take no other.
bool isLoopbackHostAndPort(const std::string& hostAndPort);
// Whether each stand-in the options name is on this computer (true when they name none).
bool standInsAreLocal(const CloudOptions& options);

class CloudCorePlugin : public Plugin {
public:
    std::string pluginName() const override { return kCloudCorePluginName; }

    // Initialises the named app. An app of that name that exists already is kept; it is an error
    // (a CloudError "duplicate-app") when its API key or storage bucket differ from the given ones.
    virtual QCoro::Task<> initializeApp(std::string name, CloudOptions options) = 0;
    // The options of an initialised app, or none.
    virtual std::optional<CloudOptions> appOptions(const std::string& name) const = 0;
};

std::shared_ptr<CloudCorePlugin> createCloudCorePlugin();

} // namespace hc
