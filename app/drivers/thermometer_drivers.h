#pragma once
// The multi-channel thermometers: shared command table, the common live read over a fixed number of
// channels.
#include "app/drivers/serial_driver.h"

namespace hc {

// "Norvell-Kado 2": four channels.
class FourChannelThermometerDriver : public SerialDriver {
public:
    static constexpr int fixedChannelCount = 4;
    explicit FourChannelThermometerDriver(std::string portName);
};

// "Norvell-Kado 9": twelve channels.
class TwelveChannelThermometerDriver : public SerialDriver {
public:
    static constexpr int fixedChannelCount = 12;
    explicit TwelveChannelThermometerDriver(std::string portName);
};

} // namespace hc
