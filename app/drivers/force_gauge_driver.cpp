#include "app/drivers/force_gauge_driver.h"

#include "app/base/log.h"

namespace hc {

ForceGaugeDriver::ForceGaugeDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellBrioQ) {}

Commands ForceGaugeDriver::byFirmware(Commands firstGeneration, Commands secondGeneration) const {
    return firmwareMajor() < 2 ? firstGeneration : secondGeneration;
}

QCoro::Task<MeasurementValues> ForceGaugeDriver::getMeasurementValues() {
    if (!connected()) {
        auto connecting = connect();
        co_await std::move(connecting);
    }
    const Commands command =
        byFirmware(Commands::cmdGetMeasurementBrioQv1, Commands::cmdGetMeasurementBrioQv2);
    Bytes payload;
    {
        Transaction transaction(*this, "getMeasurementValues");
        auto pending = exchangeLiveRead(command, "Error getting measurement values: ", true);
        payload = co_await std::move(pending);
    }
    MeasurementValues sample;
    if (payload.size() >= 4) {
        ByteReader reader(payload);
        sample.values.push_back(reader.f32le());
    } else {
        logDebug("error in getting values.");
    }
    logDebug(hexDump(payload, "measurementValues:"));
    sample.states = {SampleError::ok};
    sample.timestamp = currentTimestamp();
    co_return sample;
}

} // namespace hc
