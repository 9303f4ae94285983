#include "app/drivers/ph_meter_driver.h"

namespace hc {

PhMeterDriver::PhMeterDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellQuil4, kChannelCount) {}

} // namespace hc
