// The cloud core, and the store as it behaves without a configured cloud project: every call fails with
// a CloudError saying so.
#include <map>

#include "plugins/cloud/cloud_core_plugin.h"
#include "plugins/cloud/cloud_error.h"
#include "plugins/cloud/cloud_store_plugin.h"

namespace hc {
namespace {

// Apps live only in memory, keyed by name. Initialising a name again with matching options does
// nothing, so start-up code may repeat the call.
class LocalCloudCore : public CloudCorePlugin {
public:
    QCoro::Task<> initializeApp(std::string name, CloudOptions options) override {
        auto it = m_apps.find(name);
        if (it == m_apps.end()) {
            m_apps.emplace(std::move(name), std::move(options));
            co_return;
        }
        // Only these two fields are compared; when both match, the options stored first stay in
        // place. `name` is still intact for the message, because it is moved from only in the
        // branch that has already returned.
        if (it->second.apiKey != options.apiKey || it->second.storageBucket != options.storageBucket) {
            throw CloudError(kCloudCorePluginName, "duplicate-app",
                             "A cloud app named " + name + " already exists with other options");
        }
    }

    std::optional<CloudOptions> appOptions(const std::string& name) const override {
        auto it = m_apps.find(name);
        if (it == m_apps.end()) {
            return std::nullopt;
        }
        return it->second;
    }

private:
    std::map<std::string, CloudOptions> m_apps;
};

class UnconfiguredCloudStore : public CloudStorePlugin {
public:
    QCoro::Task<std::optional<nlohmann::json>> readDocument(std::string path) override {
        throw notConfigured("read", path);
        // The co_return makes this function a coroutine, so the exception is kept in the task and
        // reaches the caller when it awaits, not at the call itself.
        co_return std::nullopt;
    }

    QCoro::Task<> writeDocument(std::string path, nlohmann::json, bool) override {
        throw notConfigured("write", path);
        co_return;
    }

private:
    // Joins the action and path into one phrase: "read" and "a/b" become "read a/b".
    static CloudError notConfigured(const std::string& action, const std::string& path) {
        return cloudNotConfigured(kCloudStorePluginName, action + " " + path);
    }
};

} // namespace

std::shared_ptr<CloudCorePlugin> createCloudCorePlugin() {
    return std::make_shared<LocalCloudCore>();
}

std::shared_ptr<CloudStorePlugin> createCloudStorePlugin() {
    return std::make_shared<UnconfiguredCloudStore>();
}

} // namespace hc
