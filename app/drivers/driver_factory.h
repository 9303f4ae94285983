#pragma once
// Builds the family driver of an instrument model for a serial port. Nothing is sent: the caller
// probes the new driver with `getDeviceInfo`.
#include <memory>
#include <string>

#include "app/protocol/device_driver.h"
#include "app/protocol/device_model.h"

namespace hc {

// The driver of the model's family; the oil tester's driver takes no port.
std::shared_ptr<DeviceDriver> createDriver(Device device, const std::string& portName);
// The driver for the first `Device` whose display name the model name contains; none when no model
// matches.
std::shared_ptr<DeviceDriver> createDriver(const std::string& portName, const std::string& modelName);

} // namespace hc
