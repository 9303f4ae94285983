#include "app/drivers/flow_meter_driver.h"

#include "app/base/log.h"

namespace hc {

FlowMeterDriver::FlowMeterDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellRiva) {}

QCoro::Task<MeasurementValues> FlowMeterDriver::getMeasurementValues() {
    requireConnected();
    Transaction transaction(*this, "getMeasurementValues");
    auto pending = exchangeLiveRead(Commands::cmdReadCurrentResults);
    const Bytes payload = co_await std::move(pending);

    std::vector<double> values(liveValueCount, 0.0);
    Bytes statusBytes(liveValueCount, 0);
    try {
        ByteReader reader(payload);
        std::vector<double> read;
        Bytes status(liveValueCount, 0);
        for (int i = 0; i < liveValueCount; ++i) {
            read.push_back(reader.f32le());
            if (read.back() == missingValue) {
                status[static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(SampleError::sensorDisconnected);
            }
        }
        values = std::move(read);
        statusBytes = std::move(status);
    } catch (const std::exception&) {
        logDebug("error in getting values.");
    }
    logDebug(hexDump(payload, "measurementValues:"));
    logDebug(hexDump(statusBytes, "error bytes: "));
    MeasurementValues sample;
    sample.values = std::move(values);
    sample.states = sampleErrorsFromBytes(statusBytes);
    sample.timestamp = currentTimestamp();
    co_return sample;
}

} // namespace hc
