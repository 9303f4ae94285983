#pragma once
// The device manager's published state and the events screens send it. Every state is an immutable
// value: handlers publish copies, and a copy equal to the current state is not published.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/base/enum_names.h"
#include "app/base/value.h"
#include "app/protocol/device_model.h"
#include "plugins/serial_port/serial_port_plugin.h"

namespace hc {

// How the last-used instruments are to be loaded; the load does not look at it.
HC_ENUM(ConnectionType, serial)

// The reason of the latest failure, held as a value so states compare: its text form and, for a
// failure of the serial library, its kind (a port held by another program shows as `busy`).
struct DeviceError {
    std::string text;
    std::optional<SerialPortFailure> serialFailure;

    static DeviceError fromException(const std::exception& error);

    auto fields() const { return tieFields(*this, text, serialFailure); }
    bool operator==(const DeviceError&) const = default;
    const std::string& textForm() const { return text; }
};

inline constexpr const char* kNoAvailableDevicesText = "No Available Devices.";

// What the user sees of instruments: connected, last-used, found and selected ones, the search and
// load flags, the link mode and the latest failure. The found list is a copy taken at publication.
struct DeviceState {
    std::vector<DeviceModel> devices;
    std::vector<DeviceModel> lastUsedDevices;
    bool showProgress = false;
    bool loadingLastUsed = false;
    std::optional<DeviceError> error;
    std::vector<DeviceModel> foundDevices;
    std::vector<DeviceModel> selectedDevices;
    bool bluetoothMode = false;

    auto fields() const {
        return tieFields(*this, devices, lastUsedDevices, showProgress, loadingLastUsed, error, foundDevices,
                         selectedDevices, bluetoothMode);
    }
    bool operator==(const DeviceState&) const = default;
    // "DeviceState{devices: [...], lastUsedDevices: [...], showProgress: false, error: null}"
    std::string textForm() const;
};

// The log form of a list of records: "[" + the records' text forms joined by ", " + "]".
std::string textForm(const std::vector<DeviceModel>& devices);

// Events. Those carrying a record compare by it; those without data are all equal.
struct DevicesSearchRequested {
    bool operator==(const DevicesSearchRequested&) const = default;
};
struct DevicesAvailabilityCheckRequested {
    bool operator==(const DevicesAvailabilityCheckRequested&) const = default;
};
struct DeviceDisconnectRequested {
    DeviceModel device;
    auto fields() const { return tieFields(*this, device); }
    bool operator==(const DeviceDisconnectRequested&) const = default;
};
struct LastUsedDeviceRemoved {
    DeviceModel device;
    auto fields() const { return tieFields(*this, device); }
    bool operator==(const LastUsedDeviceRemoved&) const = default;
};
struct LastUsedDevicesLoadRequested {
    ConnectionType connectionType = ConnectionType::serial;
    auto fields() const { return tieFields(*this, connectionType); }
    bool operator==(const LastUsedDevicesLoadRequested&) const = default;
};
struct LastUsedDevicesSaveRequested {
    bool operator==(const LastUsedDevicesSaveRequested&) const = default;
};
struct DeviceSelectionToggled {
    DeviceModel device;
    auto fields() const { return tieFields(*this, device); }
    bool operator==(const DeviceSelectionToggled&) const = default;
};
struct SelectedDevicesConnectRequested {
    bool operator==(const SelectedDevicesConnectRequested&) const = default;
};
struct SerialModeSelected {
    bool operator==(const SerialModeSelected&) const = default;
};
struct BluetoothModeSelected {
    bool operator==(const BluetoothModeSelected&) const = default;
};
struct BluetoothDeviceConnectRequested {
    DeviceModel device;
    auto fields() const { return tieFields(*this, device); }
    bool operator==(const BluetoothDeviceConnectRequested&) const = default;
};

} // namespace hc
