#include "app/drivers/cable_tester_driver.h"

namespace hc {

CableTesterDriver::CableTesterDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellYuna1, fixedChannelCount) {}

} // namespace hc
