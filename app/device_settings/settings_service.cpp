#include "app/device_settings/settings_service.h"

#include "app/base/errors.h"
#include "app/device_settings/device_settings_controller.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"

namespace hc {

std::shared_ptr<SerialConnectionService> activeSerialService(ConnectionServiceHolder& holder,
                                                             const std::string& family) {
    auto service = std::dynamic_pointer_cast<SerialConnectionService>(holder.activeService());
    if (!service) {
        throw StateError("The active connection service has no " + family + " settings");
    }
    return service;
}

DeviceModel deviceOf(const std::optional<DeviceModel>& device) {
    if (!device) {
        throw StateError("No device");
    }
    return *device;
}

EditableTextModel textModel(std::string text) {
    return std::make_shared<EditableText>(EditableText{std::move(text)});
}

void reportChoiceFailure(const std::string& what, const std::exception_ptr& failure, LogLevel level) {
    const std::string message = "Failed to update " + what + ": " + describe(failure);
    switch (level) {
    case LogLevel::debug:
        logDebug(message);
        break;
    case LogLevel::info:
        logInfo(message);
        break;
    case LogLevel::warning:
        logWarning(message);
        break;
    case LogLevel::error:
        logError(message);
        break;
    }
    showDeviceSettingsFailure();
}

} // namespace hc
