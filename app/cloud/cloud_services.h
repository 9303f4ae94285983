#pragma once
// Cloud initialisation at start-up: the default cloud app is initialised with the options of the
// settings file "cloud_options.json" in the user's configuration folder. Without that file the cloud is
// unconfigured (nobody signs in, every cloud call fails) and the start-up goes on.
#include <QCoro/QCoroTask>
#include <filesystem>
#include <optional>

#include "plugins/cloud/cloud_core_plugin.h"

namespace hc {

inline constexpr const char* kCloudOptionsFileName = "cloud_options.json";

// The options of "cloud_options.json" in the folder; none when the folder or the file is missing. A
// file that cannot be read or parsed, that lacks an "apiKey" or whose "authEmulatorHost" or
// "firestoreEmulatorHost" (local stand-ins for the account service and the document store) is not
// "host:port", is an AppException.
std::optional<CloudOptions> readCloudOptions(const std::optional<std::filesystem::path>& configurationFolder);

// Initialises the default app ("[DEFAULT]") of the registered cloud core with the options from the
// configuration folder; its failure ends the start-up. Options whose stand-in is not on this computer
// ("localhost" or a loopback address) leave the cloud unconfigured, with an error logged.
QCoro::Task<> initCloudServices();
QCoro::Task<> initCloudServices(CloudCorePlugin& core,
                                std::optional<std::filesystem::path> configurationFolder);

// Whether this run can use the cloud: false once the start-up's initialisation found no cloud options
// (an installation without cloud). The first time it answers no, it logs so at information level; the
// update check and the cloud reads that would only fail ask it first.
bool cloudAvailable();

// Logs, once, that the cloud is unconfigured when the last initialisation found no options and the
// edition uses cloud services, or refused a stand-in elsewhere; the start-up calls it when the log file
// exists.
void logCloudConfigurationNotice();

} // namespace hc
