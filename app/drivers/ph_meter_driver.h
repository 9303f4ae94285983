#pragma once
// "Norvell-Quil 4": shared command table, the common live read over three channels (pH, redox,
// temperature), and its own temperature-unit read.
#include <string_view>

#include "app/drivers/serial_driver.h"

namespace hc {

class PhMeterDriver : public SerialDriver {
public:
    // What a text read answers when the instrument gives no reply or an unknown code.
    static constexpr std::string_view defaultText = "N/A";
    // pH, redox, temperature.
    static constexpr int kChannelCount = 3;
    explicit PhMeterDriver(std::string portName);

    // A plain command (04 06, frame type 07) without the connect step; "N/A" without a reply or for an
    // unknown code.
    QCoro::Task<std::string> getTemperatureUnit() override;
    // Groups of `numberOfChannels` floats, every point ok.
    QCoro::Task<std::vector<RecordData>> getRecordData(int numberOfChannels,
                                                       std::shared_ptr<Record> record) override;
};

} // namespace hc
