#pragma once
// Stand-ins for the device-settings and custom-cable controllers until the device settings land.
#include "app/base/state_controller.h"

namespace hc {

class ConnectionServiceHolder;

struct DeviceSettingsState {
    bool operator==(const DeviceSettingsState&) const = default;
};
struct CustomCableState {
    bool operator==(const CustomCableState&) const = default;
};

class DeviceSettingsController : public StateController<DeviceSettingsState> {
public:
    explicit DeviceSettingsController(ConnectionServiceHolder&, QObject* parent = nullptr)
        : StateController<DeviceSettingsState>(DeviceSettingsState{}, parent) {}
};

class CustomCableController : public StateController<CustomCableState> {
public:
    explicit CustomCableController(ConnectionServiceHolder&, QObject* parent = nullptr)
        : StateController<CustomCableState>(CustomCableState{}, parent) {}
};

} // namespace hc
