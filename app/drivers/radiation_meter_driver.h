#pragma once
// "Norvell-Zeta 3": shared command table and its own live read of three sub-reads (dose rate, pulse
// count, accumulated dose), returned as dose rate, accumulated dose, pulse count; its dose and pulse
// unit reads.
#include <string_view>

#include "app/drivers/serial_driver.h"

namespace hc {

class RadiationMeterDriver : public SerialDriver, public RadiationMeterOperations {
public:
    static constexpr std::string_view defaultText = "N/A";

    explicit RadiationMeterDriver(std::string portName);

    // A failing sub-read fails the read; a short payload gives NaN for its value.
    QCoro::Task<MeasurementValues> getMeasurementValues() override;

    // Plain commands without the connect step; "N/A" without a reply or for an unknown code.
    QCoro::Task<std::string> getRadiationUnit() override;
    QCoro::Task<std::string> getPulsesUnit() override;
    // The unit texts of the list, then the groups, under one transaction; each value scaled by the
    // record's own units. Fails when the list gives the record no three texts, or for a fourth channel.
    QCoro::Task<std::vector<RecordData>> getRecordData(int numberOfChannels,
                                                       std::shared_ptr<Record> record) override;

private:
    QCoro::Task<double> readFirstFloat(Commands command, std::string failurePrefix,
                                       std::string shortPayloadText);
};

} // namespace hc
