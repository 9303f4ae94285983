#pragma once
// The app-wide controllers the root component provides: the general device settings, and a stand-in for
// the custom cables until the cable page lands.
#include "app/base/state_controller.h"
#include "app/device_settings/device_settings_controller.h"

namespace hc {

class ConnectionServiceHolder;

struct CustomCableState {
    bool operator==(const CustomCableState&) const = default;
};

class CustomCableController : public StateController<CustomCableState> {
public:
    explicit CustomCableController(ConnectionServiceHolder&, QObject* parent = nullptr)
        : StateController<CustomCableState>(CustomCableState{}, parent) {}
};

} // namespace hc
