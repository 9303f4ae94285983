#pragma once
// "Norvell-Nubo": shared command table. Its channels and live read are not known, so its channel count
// is left unset (the common live read fails) and the search records it with no channels.
#include "app/drivers/serial_driver.h"

namespace hc {

class NuboDriver : public SerialDriver {
public:
    explicit NuboDriver(std::string portName);
};

} // namespace hc
