#include "app/drivers/nubo_driver.h"

namespace hc {

NuboDriver::NuboDriver(std::string portName)
    : SerialDriver(std::move(portName), SharedCommandTable::instance()) {}

int NuboDriver::channelCountForModel(const std::string&) const {
    return searchChannelCount;
}

} // namespace hc
