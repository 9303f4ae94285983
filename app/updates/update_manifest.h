#pragma once
// Release documents of the application and of the instruments' firmware in the cloud store, read
// through the registry's cloud-store plug-in.
#include <QCoro/QCoroTask>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/base/enum_names.h"
#include "app/protocol/device_model.h"
#include "plugins/cloud/cloud_store_plugin.h"

namespace hc {

HC_ENUM(UpdatePriority, CRITICAL, HIGH, NORMAL, LOW, OPTIONAL)

// The platform whose release documents this build reads.
inline constexpr const char* kUpdatePlatform = "linux";
// The build number of this application, as its release document records it.
inline constexpr std::int64_t kInstalledBuild = 435214;

struct UpdateManifest {
    std::string id;
    std::int64_t build = 0;
    CloudTimestamp timestamp;
    std::string version;
    std::string name;
    std::string hash;
    std::vector<std::string> mirror;
    std::string changelog;
    std::optional<std::string> previousVersion;
    std::optional<std::string> nextVersion;
    UpdatePriority priority = UpdatePriority::NORMAL;
    bool forceUpdate = false;

    // A missing or mistyped required field, or an unknown priority, is a TypeError.
    static UpdateManifest fromDocument(const CloudDocument& document);

    bool operator<(const UpdateManifest& other) const { return build < other.build; }
    bool operator==(const UpdateManifest&) const = default;
};

// Passes where updates are supported (linux here); an AppException otherwise.
void ensureUpdateSupported();

// The document a slash-separated path reaches; a trailing collection name is ignored.
QCoro::Task<CloudDocument> getDocumentByPath(std::string path);

QCoro::Task<UpdateManifest> latestFirmwareRelease(std::string deviceName);
QCoro::Task<std::optional<UpdateManifest>> installedFirmwareRelease(std::string deviceName,
                                                                    std::string firmwareVersion);
QCoro::Task<UpdateManifest> latestAppManifest();
QCoro::Task<UpdateManifest> installedAppManifest();

// The model key of the firmware documents ("riva5_plus"); empty for models without firmware releases.
std::string firmwareModelKey(const std::string& deviceName);
// The archive's file name ("riva5_plus.zip"); an AppException "No file name defined" for other models.
std::string firmwareArchiveName(const std::string& deviceName);

// Whether the file's SHA-256 equals the expected hexadecimal hash (case and surrounding blanks ignored).
bool hashMatches(const std::filesystem::path& file, const std::string& expectedHash);

} // namespace hc
