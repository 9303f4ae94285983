/*
 * Passes the port name and the device identity to SerialDriver, which does the work.
 */
#include "app/drivers/nubo_driver.h"

namespace hc {

NuboDriver::NuboDriver(std::string portName) : SerialDriver(std::move(portName), Device::norvellNubo) {}

} // namespace hc
