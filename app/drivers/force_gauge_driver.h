#pragma once
// "Norvell-Brio Q" and "Halden Calder": the force gauge's own command table, whose gauge settings come
// in two generations chosen by the firmware major version (below 2: group 10, else group 80), and its
// own one-value live read (kilograms below firmware 2, newtons from then on).
#include <string_view>

#include "app/drivers/serial_driver.h"

namespace hc {

class ForceGaugeDriver : public SerialDriver {
public:
    static constexpr std::string_view defaultText = "N/A";
    // Sampling rate in Hz the rate read answers without a reply.
    static constexpr int defaultSamplingRate = 5;

    explicit ForceGaugeDriver(std::string portName);

    // Connects when needed; one value, one ok state; an empty list when the payload is too short.
    QCoro::Task<MeasurementValues> getMeasurementValues() override;
    // The first-generation command below firmware 2, else the second.
    Commands byFirmware(Commands firstGeneration, Commands secondGeneration) const;
};

} // namespace hc
