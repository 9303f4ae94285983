/*
 * Chooses the model names a device search accepts. `loadConfiguredDeviceNames` asks
 * `configuredDevicesUser` whether cloud names apply, awaits the text from
 * `readConfiguredDevicesText` and hands it to the parser. With no user, or after a failure in
 * reading or parsing, it falls back on the app-wide set.
 */
#include "app/link/configured_devices.h"

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/log.h"
#include "plugins/cloud/cloud_auth_plugin.h"
#include "plugins/cloud/cloud_store_plugin.h"
#include "plugins/plugin_registry.h"

namespace hc {

std::optional<std::string> configuredDevicesUser() {
    // `hasCompanyConfig()` is tested first, so `companyConfig()` is only called once a
    // configuration is known to exist.
    if (!hasCompanyConfig() || !companyConfig().enableExportToCloud) {
        return std::nullopt;
    }
    auto& registry = PluginRegistry::instance();
    if (!registry.contains(kCloudAuthPluginName)) {
        return std::nullopt;
    }
    const auto user = registry.get<CloudAuthPlugin>(kCloudAuthPluginName)->currentUser();
    if (!user) {
        return std::nullopt;
    }
    return user->uid;
}

QCoro::Task<std::string> readConfiguredDevicesText(std::string uid) {
    auto store = PluginRegistry::instance().get<CloudStorePlugin>(kCloudStorePluginName);
    const std::string path = joinCloudPath({"users", uid});
    auto reading = store->readDocument(path);
    const auto document = co_await std::move(reading);
    if (!document || !document->is_object()) {
        throw StateError("The document " + path + " does not exist");
    }
    const auto field = document->find(kConfiguredDevicesField);
    if (field == document->end()) {
        throw StateError(std::string("The field \"") + kConfiguredDevicesField + "\" does not exist in " +
                         path);
    }
    // A string is returned without JSON quotes, while any other value is serialised: an array
    // holding A and B comes back as the text ["A","B"]. The parser therefore gets text in both
    // cases.
    co_return field->is_string() ? field->get<std::string>() : field->dump();
}

QCoro::Task<ModelNameSet> loadConfiguredDeviceNames() {
    // Returned as local copies: QCoro moves from a non-const lvalue given to co_return, which would
    // empty the app-wide set.
    const auto uid = configuredDevicesUser();
    if (!uid) {
        ModelNameSet names = supportedModelNames();
        co_return names;
    }
    try {
        auto reading = readConfiguredDevicesText(*uid);
        const std::string text = co_await std::move(reading);
        // Parsing stays inside the try so that a malformed text ends in the same fallback as a
        // failed read.
        ModelNameSet names = supportedDevicesAfterParse(text);
        co_return names;
    } catch (const std::exception& e) {
        logError("Error in reading supported devices " + describe(e), &e);
    }
    ModelNameSet names = supportedModelNames();
    co_return names;
}

} // namespace hc
