#include "app/drivers/moisture_meter_driver.h"

namespace hc {

MoistureMeterDriver::MoistureMeterDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellElva2, kChannelCount) {}

} // namespace hc
