#pragma once
// The start-up assets and the app-wide lists filled from them once at start: the general on-device
// settings per model, the supported model names, the firmware-updatable models and the models without
// live measurement or data logging. Every loader reads from an asset folder, the compiled-in ":/assets"
// unless a caller (a test) names another folder.
#include <string>
#include <vector>

#include "app/base/json_asset.h"
#include "app/protocol/device_model.h"

namespace hc {

// One general setting of a model and the choices it offers, in file order.
struct DeviceSetting {
    std::string attribute;
    std::vector<std::string> options;

    bool operator==(const DeviceSetting&) const = default;
};

// The general on-device settings of one model, keyed by the model's display name.
struct DeviceConfiguration {
    std::string name;
    std::vector<DeviceSetting> settings;

    bool operator==(const DeviceConfiguration&) const = default;
};

// The app-wide lists (the supported model names live with the device models).
std::vector<DeviceConfiguration>& deviceConfigurations();
std::vector<Device>& firmwareUpdateModels();
std::vector<Device>& liveMeasurementUnsupportedModels();
std::vector<Device>& dataLoggingUnsupportedModels();

// "device_configurations.json": catches and logs every failure, keeping the entries read before it.
void loadDeviceConfigurations(const std::string& assetFolder = {});
// "supported_devices.json": catches and logs every failure; returns the supported model names.
const ModelNameSet& loadSupportedDevices(const std::string& assetFolder = {});
// "firmware_update_devices.json": every failure reaches the caller.
void loadFirmwareUpdateDevices(const std::string& assetFolder = {});
// "disabled_features_by_device.json": every failure reaches the caller.
void loadDisabledFeatures(const std::string& assetFolder = {});

} // namespace hc
