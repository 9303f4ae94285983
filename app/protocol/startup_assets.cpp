/*
 * Reads JSON assets and turns them into process-wide lists, each a function-local static reached
 * through an accessor that returns a mutable reference. Two loaders log their failures and carry
 * on, while the other two let exceptions reach the caller. The lists have no locking, so loading
 * must be finished before other threads read them.
 */
#include "app/protocol/startup_assets.h"

#include <QFile>

#include "app/base/errors.h"
#include "app/base/json_read.h"
#include "app/base/log.h"

namespace hc {
namespace {

Json decodeJsonAsset(const std::string& fileName, const std::string& assetFolder) {
    return decodeJson(readJsonAsset(fileName, assetFolder));
}

// Maps each display name to its model, appending as it goes: an unknown name stops the walk and the
// models appended before it stay.
void appendDevices(const std::vector<std::string>& names, std::vector<Device>& into) {
    for (const auto& name : names) {
        auto device = deviceFromDisplayName(name);
        if (!device) {
            throw AppException("Unknown device name \"" + name + "\"");
        }
        into.push_back(*device);
    }
}

DeviceSetting parseDeviceSetting(const Json& json) {
    return DeviceSetting{requireString(json, "attribute"), requireStringArray(json, "options")};
}

DeviceConfiguration parseDeviceConfiguration(const Json& json) {
    DeviceConfiguration configuration;
    configuration.name = requireString(json, "name");
    // Sits outside the try, so a missing or non-array member is reported without the "Error
    // parsing device settings" prefix that a bad entry inside the array gets.
    const auto& settings = requireArray(json, "settings");
    try {
        for (const auto& setting : settings) {
            configuration.settings.push_back(parseDeviceSetting(setting));
        }
    } catch (const std::exception& e) {
        throw AppException("Error parsing device settings: " + describe(e));
    }
    return configuration;
}

} // namespace

std::vector<DeviceConfiguration>& deviceConfigurations() {
    static std::vector<DeviceConfiguration> list;
    return list;
}

std::vector<Device>& firmwareUpdateModels() {
    static std::vector<Device> list;
    return list;
}

std::vector<Device>& liveMeasurementUnsupportedModels() {
    static std::vector<Device> list;
    return list;
}

std::vector<Device>& dataLoggingUnsupportedModels() {
    static std::vector<Device> list;
    return list;
}

// Entries are appended without clearing, so the list holds one copy of each only if this runs
// once.
void loadDeviceConfigurations(const std::string& assetFolder) {
    try {
        const auto text = readJsonAsset("device_configurations.json", assetFolder);
        Json list;
        try {
            list = decodeJson(text);
            if (!list.is_array()) {
                throw TypeError("Expected a JSON array");
            }
        } catch (const std::exception& e) {
            throw AppException("Error parsing JSON: " + describe(e));
        }
        for (const auto& element : list) {
            try {
                // The entry is parsed in full before it is appended, so a bad one adds nothing; if
                // the third of five fails, the first two stay and the last two are not parsed.
                deviceConfigurations().push_back(parseDeviceConfiguration(element));
            } catch (const std::exception& e) {
                throw AppException("Error parsing device configuration: " + describe(e));
            }
        }
        logInfo("All device configurations have been loaded successfully.");
    } catch (const std::exception& e) {
        logError("Error loading device configurations: " + describe(e), &e);
    }
}

const ModelNameSet& loadSupportedDevices(const std::string& assetFolder) {
    try {
        parseSupportedDeviceNames(readJsonAsset("supported_devices.json", assetFolder));
    } catch (const std::exception& e) {
        logError("Error loading supported devices: " + describe(e), &e);
    }
    return supportedModelNames();
}

void loadFirmwareUpdateDevices(const std::string& assetFolder) {
    const auto json = decodeJsonAsset("firmware_update_devices.json", assetFolder);
    const auto names = requireStringArray(json, "firmwareUpdateDevices");
    // Cleared only once the file has been read and checked, so a malformed file keeps the earlier
    // list. An unknown name after this point leaves a partial one: with the second of three
    // unknown, just the first is kept.
    firmwareUpdateModels().clear();
    appendDevices(names, firmwareUpdateModels());
}

void loadDisabledFeatures(const std::string& assetFolder) {
    const auto json = decodeJsonAsset("disabled_features_by_device.json", assetFolder);
    const auto live = requireStringArray(json, "liveMeasurementNotSupported");
    const auto logging = requireStringArray(json, "dataLoggingNotSupported");
    // Both arrays are read before either list is cleared, so a bad second array changes nothing.
    // The live list is filled first, and an unknown name in it leaves the logging list empty.
    liveMeasurementUnsupportedModels().clear();
    dataLoggingUnsupportedModels().clear();
    appendDevices(live, liveMeasurementUnsupportedModels());
    appendDevices(logging, dataLoggingUnsupportedModels());
}

} // namespace hc
