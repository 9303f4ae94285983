#include "app/cloud/cloud_services.h"

#include <fstream>
#include <sstream>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/json_read.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "plugins/plugin_registry.h"

namespace hc {
namespace {

// "host:port" with a port from 1 to 65535; the host may be a name, an IPv4 or a bracketed IPv6 address.
bool validHostAndPort(const std::string& value) {
    // The last colon separates the port, so "[::1]:8080" splits into "[::1]" and "8080". The
    // length test allows at most five port digits: in "a:123456" the colon is at 1 and the size is
    // 8, and 1 + 6 < 8 refuses it.
    const auto colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == value.size() || colon + 6 < value.size()) {
        return false;
    }
    const auto host = value.substr(0, colon);
    // A colon left in the host means IPv6 and needs brackets: "::1:8080" leaves "::1" and is
    // refused.
    if (host.find_first_of("/?#@ \t") != std::string::npos ||
        (host.find(':') != std::string::npos && (host.front() != '[' || host.back() != ']'))) {
        return false;
    }
    const auto port = value.substr(colon + 1);
    if (port.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // One to five digits are certain here, so std::stoi can neither throw nor overflow; 0 and
    // 65536 to 99999 are left for the range test.
    const auto number = std::stoi(port);
    return number >= 1 && number <= 65535;
}

// An optional "host:port" member; present, it must be one.
std::string emulatorHost(const Json& json, const char* key) {
    auto value = optionalString(json, key);
    // A null member counts as absent. An empty string does not and is refused, having no colon.
    if (json.contains(key) && !json[key].is_null() && !validHostAndPort(value)) {
        throw TypeError(std::string("\"") + key + "\" is not host:port");
    }
    return value;
}

struct Notice {
    LogLevel level;
    std::string text;
};

// The notice waits here until a log file can keep it.
std::optional<Notice>& pendingNotice() {
    static std::optional<Notice> notice;
    return notice;
}

// The options' stand-in that is not on this computer, or none.
std::optional<std::pair<const char*, std::string>> remoteStandIn(const CloudOptions& options) {
    // The account service is looked at first; when both hosts are elsewhere, only this one is
    // reported.
    if (!options.authEmulatorHost.empty() && !isLoopbackHostAndPort(options.authEmulatorHost)) {
        return std::pair("authEmulatorHost", options.authEmulatorHost);
    }
    if (!options.firestoreEmulatorHost.empty() && !isLoopbackHostAndPort(options.firestoreEmulatorHost)) {
        return std::pair("firestoreEmulatorHost", options.firestoreEmulatorHost);
    }
    return std::nullopt;
}

// Before any initialisation both flags are false, so cloudAvailable answers yes.
struct Availability {
    bool unconfigured = false;
    bool told = false;
};

Availability& availability() {
    static Availability state;
    return state;
}

} // namespace

std::optional<CloudOptions>
readCloudOptions(const std::optional<std::filesystem::path>& configurationFolder) {
    if (!configurationFolder) {
        return std::nullopt;
    }
    const auto path = *configurationFolder / kCloudOptionsFileName;
    std::error_code ec;
    // With an error code, exists() answers false instead of throwing, so a path that cannot be
    // examined counts as a missing file.
    if (!std::filesystem::exists(path, ec)) {
        return std::nullopt;
    }
    // A failure from here on, be it opening, parsing or a bad member, leaves as one AppException
    // that names the file.
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            throw AppException("Cannot open " + path.string());
        }
        std::stringstream text;
        text << in.rdbuf();
        const auto json = decodeJson(text.str());
        CloudOptions options;
        options.apiKey = requireString(json, "apiKey");
        options.appId = optionalString(json, "appId");
        options.messagingSenderId = optionalString(json, "messagingSenderId");
        options.projectId = optionalString(json, "projectId");
        options.authDomain = optionalString(json, "authDomain");
        options.storageBucket = optionalString(json, "storageBucket");
        options.measurementId = optionalString(json, "measurementId");
        options.authEmulatorHost = emulatorHost(json, "authEmulatorHost");
        options.firestoreEmulatorHost = emulatorHost(json, "firestoreEmulatorHost");
        if (options.apiKey.empty()) {
            throw TypeError("\"apiKey\" is empty");
        }
        return options;
    } catch (const std::exception& e) {
        throw AppException("Error reading cloud options " + path.string() + ": " + describe(e));
    }
}

QCoro::Task<> initCloudServices(CloudCorePlugin& core,
                                std::optional<std::filesystem::path> configurationFolder) {
    // An unusable file throws here, before the notice and the availability of an earlier
    // initialisation are replaced.
    auto options = readCloudOptions(configurationFolder);
    pendingNotice().reset();
    // An edition without sign-in and cloud storage misses nothing without the file.
    const bool editionUsesCloud = hasCompanyConfig() && companyConfig().useCloudServices;
    const auto where = configurationFolder ? (*configurationFolder / kCloudOptionsFileName).string()
                                           : std::string(kCloudOptionsFileName);
    if (!options && editionUsesCloud) {
        pendingNotice() = Notice{LogLevel::warning, "Cloud services are not configured (no " + where +
                                                        "); sign-in and cloud storage are unavailable"};
    }
    // A stand-in is reached in clear: one that is not on this computer would get passwords and tokens.
    if (options) {
        if (const auto remote = remoteStandIn(*options)) {
            pendingNotice() =
                Notice{LogLevel::error, "Cloud services are not configured: \"" + std::string(remote->first) +
                                            "\" in " + where + " names " + remote->second +
                                            ", which is not this computer; sign-in and cloud storage are "
                                            "unavailable"};
            options.reset();
        }
    }
    // The second member starts again at false, so after another initialisation cloudAvailable may
    // log its message once more.
    availability() = {!options || !options->configured(), false};
    // Arguments live in locals: temporaries inside a co_await expression are mishandled by g++ 12.
    std::string appName = kDefaultCloudAppName;
    CloudOptions appOptions = options.value_or(CloudOptions{});
    auto initialised = core.initializeApp(std::move(appName), std::move(appOptions));
    co_await std::move(initialised);
}

QCoro::Task<> initCloudServices() {
    // The overload takes the core by reference; this local holds the plug-in until the await ends.
    auto core = PluginRegistry::instance().get<CloudCorePlugin>(kCloudCorePluginName);
    auto folder = KnownFolders::instance().configuration();
    auto initialised = initCloudServices(*core, std::move(folder));
    co_await std::move(initialised);
}

bool cloudAvailable() {
    auto& state = availability();
    if (state.unconfigured && !state.told) {
        state.told = true;
        logInfo(
            "Cloud services are unavailable in this run: no application update checks and no cloud reads");
    }
    return !state.unconfigured;
}

void logCloudConfigurationNotice() {
    if (pendingNotice()) {
        if (pendingNotice()->level == LogLevel::error) {
            logError(pendingNotice()->text);
        } else {
            logWarning(pendingNotice()->text);
        }
        pendingNotice().reset();
    }
}

} // namespace hc
