/*
 * Each constructor ties the caller's port name to one device identity and its fixed channel count,
 * leaving the rest to SerialDriver.
 */
#include "app/drivers/thermometer_drivers.h"

namespace hc {

FourChannelThermometerDriver::FourChannelThermometerDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellKado2, fixedChannelCount) {}

TwelveChannelThermometerDriver::TwelveChannelThermometerDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellKado9, fixedChannelCount) {}

} // namespace hc
