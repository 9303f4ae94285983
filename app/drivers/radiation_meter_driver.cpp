#include "app/drivers/radiation_meter_driver.h"

#include <limits>

#include "app/base/log.h"
#include "app/base/text_forms.h"

namespace hc {
namespace {

// Idle wait and eject, no connect step.
constexpr CommandForm kUnitForm{true, false, true};

} // namespace

RadiationMeterDriver::RadiationMeterDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellZeta3) {}

QCoro::Task<std::string> RadiationMeterDriver::getRadiationUnit() {
    return readMapped("getRadiationUnit", Commands::cmdGetRadiationUnit, kUnitForm,
                      valuemaps::radiation::radiationUnit());
}

QCoro::Task<std::string> RadiationMeterDriver::getPulsesUnit() {
    return readMapped("getPulsesUnit", Commands::cmdGetPulseUnit, kUnitForm,
                      valuemaps::radiation::pulseUnit());
}

QCoro::Task<double> RadiationMeterDriver::readFirstFloat(Commands command, std::string failurePrefix,
                                                         std::string shortPayloadText) {
    requireConnected();
    auto pending = exchangeLiveRead(command, std::move(failurePrefix), true);
    const Bytes payload = co_await std::move(pending);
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
    // Only a payload too short for its value is guarded (it reads as NaN): a failed exchange or reply
    // check fails the read, so an unplugged instrument ends the polling instead of being polled for ever.
    auto doseRead = readFirstFloat(Commands::cmdGetRadiation,
                                   "Error getting measurement Radiation: ", "error in getting Radiation.");
    const double doseRate = co_await std::move(doseRead);
    auto pulsesRead = readFirstFloat(Commands::cmdGetPulseCounts,
                                     "Error getting measurement values: ", "error in getting values.");
    const double pulses = co_await std::move(pulsesRead);
    auto doseTotalRead = readFirstFloat(Commands::cmdGetAccumulatedRadiation,
                                        "Error getting measurement values: ", "error in getting values.");
    const double accumulated = co_await std::move(doseTotalRead);
    MeasurementValues sample;
    sample.values = {doseRate, accumulated, pulses};
    logDebug("Values: " + numberList(sample.values));
    sample.states = {SampleError::ok, SampleError::ok, SampleError::ok};
    sample.timestamp = currentTimestamp();
    co_return sample;
}

} // namespace hc
