#include "app/drivers/thermometer_drivers.h"

namespace hc {

FourChannelThermometerDriver::FourChannelThermometerDriver(std::string portName)
    : SerialDriver(std::move(portName), SharedCommandTable::instance(), fixedChannelCount) {}

TwelveChannelThermometerDriver::TwelveChannelThermometerDriver(std::string portName)
    : SerialDriver(std::move(portName), SharedCommandTable::instance(), fixedChannelCount) {}

} // namespace hc
