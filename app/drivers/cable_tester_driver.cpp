#include "app/drivers/cable_tester_driver.h"

#include "app/drivers/family_command_tables.h"

namespace hc {

CableTesterDriver::CableTesterDriver(std::string portName)
    : SerialDriver(std::move(portName), cableTesterCommandTable(), fixedChannelCount) {}

} // namespace hc
