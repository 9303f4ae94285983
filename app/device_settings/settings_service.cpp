#include "app/device_settings/settings_service.h"

#include "app/base/errors.h"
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

} // namespace hc
