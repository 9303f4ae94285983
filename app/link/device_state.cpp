/*
 * Turns a caught exception into a comparable error value, and device lists and state into log
 * text.
 */
#include "app/link/device_state.h"

namespace hc {

DeviceError DeviceError::fromException(const std::exception& error) {
    DeviceError result{describe(error), std::nullopt};
    // The cast yields null for other exceptions, leaving serialFailure empty.
    if (const auto* serial = dynamic_cast<const SerialPortError*>(&error)) {
        result.serialFailure = serial->kind();
    }
    return result;
}

std::string textForm(const std::vector<DeviceModel>& devices) {
    std::string text = "[";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += textForm(devices[i]);
    }
    return text + "]";
}

std::string DeviceState::textForm() const {
    // The hc:: prefix is needed because the member textForm hides the namespace functions here.
    return "DeviceState{devices: " + hc::textForm(devices) +
           ", lastUsedDevices: " + hc::textForm(lastUsedDevices) +
           ", showProgress: " + (showProgress ? "true" : "false") +
           ", error: " + (error ? error->textForm() : std::string("null")) + "}";
}

} // namespace hc
