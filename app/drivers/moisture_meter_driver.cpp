#include "app/drivers/moisture_meter_driver.h"

#include "app/drivers/family_command_tables.h"

namespace hc {

MoistureMeterDriver::MoistureMeterDriver(std::string portName)
    : SerialDriver(std::move(portName), moistureMeterCommandTable(), 4) {}

} // namespace hc
