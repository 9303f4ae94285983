#include "app/shell/cloud_privacy_settings_store.h"

#include "plugins/cloud/cloud_auth_plugin.h"
#include "plugins/cloud/cloud_store_plugin.h"
#include "plugins/plugin_registry.h"

namespace hc {
namespace {

// A user id with a "/" in it would address another document: refused as an invalid argument.
std::string documentPath(const std::string& uid) {
    return joinCloudPath({"users", uid, "settings", "data privacy settings"});
}

} // namespace

std::string CloudPrivacySettingsStore::signedInUserId() const {
    const auto user = PluginRegistry::instance().get<CloudAuthPlugin>(kCloudAuthPluginName)->currentUser();
    if (!user) {
        throw CloudError(kCloudAuthPluginName, auth_code::permissionDenied, "No user is signed in");
    }
    return user->uid;
}

QCoro::Task<std::optional<nlohmann::json>> CloudPrivacySettingsStore::readPrivacySettings(std::string uid) {
    auto store = PluginRegistry::instance().get<CloudStorePlugin>(kCloudStorePluginName);
    auto reading = store->readDocument(documentPath(uid));
    std::optional<nlohmann::json> document = co_await std::move(reading);
    co_return document;
}

QCoro::Task<> CloudPrivacySettingsStore::writePrivacySettings(std::string uid, nlohmann::json consents) {
    auto store = PluginRegistry::instance().get<CloudStorePlugin>(kCloudStorePluginName);
    auto writing = store->writeDocument(documentPath(uid), std::move(consents), false);
    co_await std::move(writing);
}

} // namespace hc
