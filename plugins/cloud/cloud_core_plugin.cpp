#include "plugins/cloud/cloud_core_plugin.h"

#include <QHostAddress>
#include <QString>
#include <map>

#include "plugins/cloud/cloud_error.h"

namespace hc {
namespace {

class LocalCloudCore : public CloudCorePlugin {
public:
    QCoro::Task<> initializeApp(std::string name, CloudOptions options) override {
        auto it = m_apps.find(name);
        if (it == m_apps.end()) {
            m_apps.emplace(std::move(name), std::move(options));
            co_return;
        }
        // Differences in the other fields are not reported; the options stored first stay in
        // force.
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

} // namespace

bool isLoopbackHostAndPort(const std::string& hostAndPort) {
    // The last colon splits off the port, since an IPv6 host has colons of its own: "[::1]:9099"
    // gives "[::1]", then "::1" without its brackets.
    const auto colon = hostAndPort.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    auto host = QString::fromStdString(hostAndPort.substr(0, colon));
    if (host.startsWith('[') && host.endsWith(']')) {
        host = host.mid(1, host.size() - 2);
    } else if (host.contains(':')) {
        // An IPv6 address without brackets is ambiguous: "::1" would be cut into host ":" and port
        // "1".
        return false;
    }
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QHostAddress address;
    // setAddress accepts only literal addresses, so any host name other than "localhost" is
    // refused.
    return address.setAddress(host) && address.isLoopback();
}

bool standInsAreLocal(const CloudOptions& options) {
    return (options.authEmulatorHost.empty() || isLoopbackHostAndPort(options.authEmulatorHost)) &&
           (options.firestoreEmulatorHost.empty() || isLoopbackHostAndPort(options.firestoreEmulatorHost));
}

std::shared_ptr<CloudCorePlugin> createCloudCorePlugin() {
    return std::make_shared<LocalCloudCore>();
}

} // namespace hc
