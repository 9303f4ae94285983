#include "app/drivers/radiation_meter_driver.h"

#include <limits>

#include "app/base/log.h"

namespace hc {
namespace {

std::string valueList(const std::vector<double>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i > 0 ? ", " : "") + QString::number(values[i]).toStdString();
    }
    return text + "]";
}

} // namespace

RadiationMeterDriver::RadiationMeterDriver(std::string portName)
    : SerialDriver(std::move(portName), SharedCommandTable::instance()) {}

int RadiationMeterDriver::channelCountForModel(const std::string&) const {
    return searchChannelCount;
}

QCoro::Task<double> RadiationMeterDriver::readFirstFloat(Commands command, std::string failurePrefix,
                                                         std::string shortPayloadText) {
    requireConnected();
    Bytes reply;
    Bytes payload;
    try {
        auto pending = exchangeOwnFrame(command, kTypeLiveRead);
        reply = co_await std::move(pending);
        payload = checkReply(reply);
    } catch (const std::exception& e) {
        throw AppException(failurePrefix + describe(e));
    }
    logDebug(hexDump(reply, "received"));
    double value = std::numeric_limits<double>::quiet_NaN();
    if (payload.size() >= 4) {
        ByteReader reader(payload);
        value = reader.f32le();
    } else {
        logDebug(shortPayloadText);
    }
    logDebug(QString::number(value).toStdString());
    logDebug(hexDump(payload, "measurementValues:"));
    co_return value;
}

QCoro::Task<MeasurementValues> RadiationMeterDriver::getMeasurementValues() {
    requireConnected();
    Transaction transaction(*this, "getMeasurementValues");
    std::vector<double> values;
    try {
        auto doseRead =
            readFirstFloat(Commands::cmdGetRadiation,
                           "Error getting measurement Radiation: ", "error in getting Radiation.");
        const double doseRate = co_await std::move(doseRead);
        auto pulsesRead = readFirstFloat(Commands::cmdGetPulseCounts,
                                         "Error getting measurement values: ", "error in getting values.");
        const double pulses = co_await std::move(pulsesRead);
        auto doseTotalRead = readFirstFloat(Commands::cmdGetAccumulatedRadiation,
                                            "Error getting measurement values: ", "error in getting values.");
        const double accumulated = co_await std::move(doseTotalRead);
        values = {doseRate, accumulated, pulses};
        logDebug("Values: " + valueList(values));
    } catch (const std::exception&) {
        logDebug("error in getting values.");
    }
    transaction.end();
    MeasurementValues sample;
    sample.values = std::move(values);
    sample.states = {SampleError::ok, SampleError::ok, SampleError::ok};
    sample.timestamp = currentTimestamp();
    co_return sample;
}

} // namespace hc
