#pragma once
// A failed cloud call: the plug-in that failed, a short code ("permission-denied", "unavailable", ...)
// and a message. Prints as "[plugin/code] message".
#include <string>

#include "app/base/errors.h"

namespace hc {

class CloudError : public Failure {
public:
    CloudError(std::string plugin, std::string code, std::string message)
        : Failure(message, "[" + plugin + "/" + code + "] " + message), m_plugin(std::move(plugin)),
          m_code(std::move(code)) {}
    const std::string& plugin() const noexcept { return m_plugin; }
    const std::string& code() const noexcept { return m_code; }

private:
    std::string m_plugin;
    std::string m_code;
};

// The code of every call made while no cloud project is configured.
inline constexpr const char* kCloudNotConfiguredCode = "not-configured";
// The failure of a call made while no cloud project is configured.
inline CloudError cloudNotConfigured(const std::string& plugin, const std::string& action) {
    return CloudError(plugin, kCloudNotConfiguredCode, "Cloud services are not configured; cannot " + action);
}

// No answer from the cloud service: no connection, a broken transfer or the time-out.
inline constexpr const char* kCloudNetworkFailedCode = "network-request-failed";

} // namespace hc
