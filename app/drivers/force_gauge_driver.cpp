#include "app/drivers/force_gauge_driver.h"

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/drivers/driver_decoding.h"
#include "app/drivers/force_conversions.h"
#include "app/drivers/json_number.h"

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

// The force gauge's units, area, gravity, zeros threshold, direction and alarm mode. Every operation takes
// the command generation of the cached firmware anew and ejects the gauge afterwards.
namespace {

namespace force = valuemaps::force;

// Idle wait, connect, eject.
constexpr CommandForm kGaugeForm{};

// Whether the conversion of the generation between its base unit and `unit` goes through the gravity.
bool needsGravity(bool firstGeneration, const std::string& unit) {
    if (firstGeneration) {
        return unit == "N" || unit == "kN";
    }
    return unit == "t" || unit == "g" || unit == "kg";
}

std::string limitText(double value) {
    char text[kMaxJsonNumberText];
    return {text, writeJsonNumber(text, value)};
}

std::vector<int> floatData(double value) {
    const Bytes bytes = float32LEBytes(value);
    return {bytes.begin(), bytes.end()};
}

} // namespace

QCoro::Task<double> ForceGaugeDriver::readFloat(std::string name, Commands first, Commands second) {
    auto reading = plainCommand(std::move(name), byFirmware(first, second), kGaugeForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    co_return reply ? readFloat32LEOrZero(*reply) : 0.0;
}

QCoro::Task<> ForceGaugeDriver::writeBytes(std::string name, Commands first, Commands second,
                                           std::vector<int> data, CommandForm form) {
    auto writing = plainWrite(std::move(name), byFirmware(first, second), form, std::move(data));
    co_await std::move(writing);
}

QCoro::Task<std::string> ForceGaugeDriver::getWeightUnit() {
    return readMapped("getWeightUnit",
                      byFirmware(Commands::cmdGetWeightUnitBrioQv1, Commands::cmdGetWeightUnitBrioQv2),
                      kGaugeForm, force::forceUnit());
}

QCoro::Task<> ForceGaugeDriver::setWeightUnit(std::string unit) {
    return writeBytes("setWeightUnit", Commands::cmdSetWeightUnitBrioQv1, Commands::cmdSetWeightUnitBrioQv2,
                      {force::forceUnit().encode(unit)}, CommandForm{false, true, true});
}

QCoro::Task<std::string> ForceGaugeDriver::getAreaUnit() {
    return readMapped("getAreaUnit",
                      byFirmware(Commands::cmdGetAreaUnitBrioQv1, Commands::cmdGetAreaUnitBrioQv2),
                      kGaugeForm, force::areaUnit(firmwareMajor()));
}

QCoro::Task<> ForceGaugeDriver::setAreaUnit(std::string unit) {
    return writeBytes("setAreaUnit", Commands::cmdSetAreaUnitBrioQv1, Commands::cmdSetAreaUnitBrioQv2,
                      {force::areaUnit(firmwareMajor()).encode(unit)});
}

QCoro::Task<double> ForceGaugeDriver::getAreaValue() {
    return readFloat("getAreaValue", Commands::cmdGetAreaValueBrioQv1, Commands::cmdGetAreaValueBrioQv2);
}

QCoro::Task<> ForceGaugeDriver::setAreaValue(double value) {
    return writeBytes("setAreaValue", Commands::cmdSetAreaValueBrioQv1, Commands::cmdSetAreaValueBrioQv2,
                      floatData(value));
}

QCoro::Task<GravitySetting> ForceGaugeDriver::getGravityValue() {
    const bool firstGeneration = firmwareMajor() < 2;
    auto reading =
        plainCommand("getGravityValue",
                     byFirmware(Commands::cmdGetGravityValueBrioQv1, Commands::cmdGetGravityValueBrioQv2),
                     kGaugeForm, std::vector<int>{0});
    const std::optional<Bytes> reply = co_await std::move(reading);
    GravitySetting gravity;
    if (reply) {
        gravity.gravityValue = readFloat32LEOrZero(*reply, firstGeneration ? 0 : 1);
    }
    co_return gravity;
}

QCoro::Task<> ForceGaugeDriver::setGravityValue(GravitySetting value) {
    std::vector<int> data{0};
    const std::vector<int> gravity = floatData(value.gravityValue);
    data.insert(data.end(), gravity.begin(), gravity.end());
    return writeBytes("setGravityValue", Commands::cmdSetGravityValueBrioQv1,
                      Commands::cmdSetGravityValueBrioQv2, std::move(data));
}

QCoro::Task<double> ForceGaugeDriver::getZerosThreshold() {
    return readFloat("getZerosThreshold", Commands::cmdGetZerosThresholdBrioQv1,
                     Commands::cmdGetZerosThresholdBrioQv2);
}

QCoro::Task<> ForceGaugeDriver::setZerosThreshold(double value) {
    return writeBytes("setZerosThreshold", Commands::cmdSetZerosThresholdBrioQv1,
                      Commands::cmdSetZerosThresholdBrioQv2, floatData(value));
}

QCoro::Task<MeasuringDirection> ForceGaugeDriver::getMeasuringDirection() {
    auto reading = readSettingByte(
        "getMeasuringDirection",
        byFirmware(Commands::cmdGetMeasuringDirectionBrioQv1, Commands::cmdGetMeasuringDirectionBrioQv2),
        kGaugeForm);
    const std::optional<int> code = co_await std::move(reading);
    co_return code == 1 ? MeasuringDirection::compression : MeasuringDirection::tension;
}

QCoro::Task<> ForceGaugeDriver::setMeasuringDirection(MeasuringDirection direction) {
    return writeBytes("setMeasuringDirection", Commands::cmdSetMeasuringDirectionBrioQv1,
                      Commands::cmdSetMeasuringDirectionBrioQv2,
                      {direction == MeasuringDirection::compression ? 1 : 0});
}

QCoro::Task<std::string> ForceGaugeDriver::getAlarmMode() {
    return readMapped("getAlarmMode",
                      byFirmware(Commands::cmdGetAlarmModeBrioQv1, Commands::cmdGetAlarmModeBrioQv2),
                      kGaugeForm, force::alarmMode());
}

QCoro::Task<> ForceGaugeDriver::setAlarmMode(std::string mode) {
    return writeBytes("setAlarmMode", Commands::cmdSetAlarmModeBrioQv1, Commands::cmdSetAlarmModeBrioQv2,
                      {force::alarmMode().encode(mode)});
}

QCoro::Task<ForceGaugeDriver::ForceBasis> ForceGaugeDriver::alarmLimitBasis(std::string name) {
    auto unitReading = getWeightUnit();
    ForceBasis basis;
    basis.unit = co_await std::move(unitReading);
    auto gravityReading = getGravityValue();
    const GravitySetting gravity = co_await std::move(gravityReading);
    basis.gravity = gravity.gravityValue;
    if (basis.unit == defaultText) {
        throw AppException(name + ": the instrument did not give its force unit");
    }
    if (basis.gravity == 0.0 && needsGravity(firmwareMajor() < 2, basis.unit)) {
        throw AppException(name + ": the instrument did not give its gravity");
    }
    co_return basis;
}

QCoro::Task<AlarmLimits> ForceGaugeDriver::getAlarmLimits() {
    auto reading = plainCommand(
        "getAlarmLimits", byFirmware(Commands::cmdGetAlarmLimitsBrioQv1, Commands::cmdGetAlarmLimitsBrioQv2),
        kGaugeForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        co_return AlarmLimits{false, false, "0.0", "0.0"};
    }
    const double lower = readFloat32LEOrZero(*reply, 0);
    const double upper = readFloat32LEOrZero(*reply, 4);
    auto basisReading = alarmLimitBasis("getAlarmLimits");
    const ForceBasis basis = co_await std::move(basisReading);
    const auto convert = firmwareMajor() < 2 ? convertForceFromKg : convertForceFromNewton;
    co_return AlarmLimits{true, true, limitText(convert(basis.unit, upper, basis.gravity)),
                          limitText(convert(basis.unit, lower, basis.gravity))};
}

QCoro::Task<> ForceGaugeDriver::setAlarmLimits(AlarmLimits limits) {
    // Both texts are read before the instrument is asked anything.
    const double upper = parseLimitText(limits.upperLimitValue);
    const double lower = parseLimitText(limits.lowerLimitValue);
    auto basisReading = alarmLimitBasis("setAlarmLimits");
    const ForceBasis basis = co_await std::move(basisReading);
    const auto convert = firmwareMajor() < 2 ? convertForceToKg : convertForceToNewton;
    std::vector<int> data = floatData(convert(basis.unit, lower, basis.gravity));
    const std::vector<int> upperData = floatData(convert(basis.unit, upper, basis.gravity));
    data.insert(data.end(), upperData.begin(), upperData.end());
    auto writing = writeBytes("setAlarmLimits", Commands::cmdSetAlarmLimitsBrioQv1,
                              Commands::cmdSetAlarmLimitsBrioQv2, std::move(data));
    co_await std::move(writing);
}

} // namespace hc
