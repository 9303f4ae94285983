#include "app/link/serial_connection_service.h"

#include <map>

namespace hc {

SerialConnectionService::SerialConnectionService() = default;
SerialConnectionService::~SerialConnectionService() = default;

std::shared_ptr<SerialConnectionService> connectionServiceFor(DeviceModelKind kind) {
    static std::map<DeviceModelKind, std::shared_ptr<SerialConnectionService>> services;
    auto& service = services[kind];
    if (!service) {
        service = std::make_shared<SerialConnectionService>();
    }
    return service;
}

} // namespace hc
