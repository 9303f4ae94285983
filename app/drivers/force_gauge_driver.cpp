#include "app/drivers/force_gauge_driver.h"

#include "app/base/log.h"
#include "app/drivers/family_command_tables.h"

namespace hc {

ForceGaugeDriver::ForceGaugeDriver(std::string portName)
    : SerialDriver(std::move(portName), forceGaugeCommandTable()) {}

int ForceGaugeDriver::channelCountForModel(const std::string&) const {
    return searchChannelCount;
}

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
    Transaction transaction(*this, "getMeasurementValues");
    Bytes reply;
    Bytes payload;
    try {
        auto pending = exchangeOwnFrame(command, kTypeLiveRead);
        reply = co_await std::move(pending);
        payload = checkReply(reply);
    } catch (const std::exception& e) {
        transaction.end();
        throw AppException("Error getting measurement values: " + describe(e));
    }
    transaction.end();
    logDebug(hexDump(reply, "received"));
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
