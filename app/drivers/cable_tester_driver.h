#pragma once
// "Norvell-Yuna 1": its own command table (identification 05 01) and the common live read over one
// channel.
#include "app/drivers/serial_driver.h"

namespace hc {

class CableTesterDriver : public SerialDriver {
public:
    static constexpr int fixedChannelCount = 1;
    explicit CableTesterDriver(std::string portName);
};

} // namespace hc
