#pragma once
// "Norvell-Riva", "Norvell-Riva 5", "Norvell-Riva 5+": shared command table and its own live read of
// the current results (eight values; the largest float marks a disconnected sensor).
#include <string_view>

#include "app/drivers/serial_driver.h"

namespace hc {

class FlowMeterDriver : public SerialDriver {
public:
    static constexpr std::string_view defaultText = "N/A";
    static constexpr int liveValueCount = 8;
    // The value the instrument reports for a disconnected sensor (the largest single-precision number).
    static constexpr double missingValue = 3.4028234663852886e38;

    explicit FlowMeterDriver(std::string portName);

    QCoro::Task<MeasurementValues> getMeasurementValues() override;
};

} // namespace hc
