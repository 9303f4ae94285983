#include "app/link/device_state.h"

namespace hc {

DeviceError DeviceError::fromException(const std::exception& error) {
    DeviceError result{describe(error), std::nullopt};
    if (const auto* serial = dynamic_cast<const SerialPortError*>(&error)) {
        result.serialFailure = serial->kind();
    }
    return result;
}

DeviceState DeviceState::copyWith(DeviceStateChanges changes) const {
    DeviceState next;
    next.devices = changes.devices ? std::move(*changes.devices) : devices;
    next.lastUsedDevices = changes.lastUsedDevices ? std::move(*changes.lastUsedDevices) : lastUsedDevices;
    next.showProgress = changes.showProgress.value_or(showProgress);
    next.loadingLastUsed = changes.loadingLastUsed.value_or(loadingLastUsed);
    next.error = std::move(changes.error);
    next.foundDevices = changes.foundDevices ? std::move(*changes.foundDevices) : foundDevices;
    next.selectedDevices = changes.selectedDevices ? std::move(*changes.selectedDevices) : selectedDevices;
    next.bluetoothMode = changes.bluetoothMode.value_or(bluetoothMode);
    return next;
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
    return "DeviceState{devices: " + hc::textForm(devices) +
           ", lastUsedDevices: " + hc::textForm(lastUsedDevices) +
           ", showProgress: " + (showProgress ? "true" : "false") +
           ", error: " + (error ? error->textForm() : std::string("null")) + "}";
}

} // namespace hc
