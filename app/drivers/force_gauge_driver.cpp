/*
 * Talks to a force gauge over a serial line: live readings, units and gravity, alarm limits,
 * logger conditions and stored recordings. The firmware's major version steers most of it: below 2
 * selects one command set with kilograms as base unit, from 2 on another with newtons. Getters and
 * setters funnel into a few helpers that pick the command, await one exchange and decode the
 * reply. Operations on limits also need the gauge's gravity, and some its unit, so they run
 * several exchanges in sequence, each finished before the next begins. Recordings are downloaded
 * first, then decoded by generation.
 */
#include "app/drivers/force_gauge_driver.h"

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/drivers/driver_decoding.h"
#include "app/drivers/force_conversions.h"
#include "app/drivers/json_number.h"
#include "app/drivers/record.h"

namespace hc {

ForceGaugeDriver::ForceGaugeDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellBrioQ) {}

// Major version 1 gives the first command, 2 and above the second. The choice is made before the
// exchange it belongs to and asks the gauge nothing, so the version must be known by then.
Commands ForceGaugeDriver::byFirmware(Commands firstGeneration, Commands secondGeneration) const {
    return firmwareMajor() < 2 ? firstGeneration : secondGeneration;
}

// Connects only when no connection is open, so a series of live reads can go on over the same one.
QCoro::Task<MeasurementValues> ForceGaugeDriver::getMeasurementValues() {
    if (!connected()) {
        auto connecting = connect();
        co_await std::move(connecting);
    }
    const Commands command =
        byFirmware(Commands::cmdGetMeasurementBrioQv1, Commands::cmdGetMeasurementBrioQv2);
    // Declared outside the block so that the payload outlives the transaction, which ends before
    // decoding and logging start.
    Bytes payload;
    {
        Transaction transaction(*this, "getMeasurementValues");
        auto pending = exchangeLiveRead(command, "Error getting measurement values: ", true);
        payload = co_await std::move(pending);
    }
    MeasurementValues sample;
    // One float needs four bytes. A shorter payload gives a sample with an empty value list, so a
    // reader has to check the list before taking its first entry.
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
    // Has to stay in step with the branches of force_conversions.cpp that use the gravity. A unit
    // missed here would let a gravity of 0 through, and the limit would come out as 0 or infinite.
    // From kilograms, "t", "g" and "lb" are plain factors.
    if (firstGeneration) {
        return unit == "N" || unit == "kN";
    }
    // From newtons it is the other way round: the mass units divide by the gravity, "kN" is a
    // factor of 1000 and "lb" has its own fixed factor.
    return unit == "t" || unit == "g" || unit == "kg";
}

// The returned string holds its own copy of the characters, so nothing refers to the stack buffer
// afterwards. setAlarmLimits reads limit texts back with parseLimitText.
std::string gaugeLimitText(double value) {
    char text[kMaxJsonNumberText];
    return {text, writeJsonNumber(text, value)};
}

} // namespace

QCoro::Task<std::optional<double>> ForceGaugeDriver::readFloat(std::string name, Commands first,
                                                               Commands second) {
    auto reading = plainCommand(std::move(name), byFirmware(first, second), kGaugeForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    // No reply gives an empty result and not 0, so a caller can tell an unanswered read from a
    // real zero.
    if (!reply) {
        co_return std::nullopt;
    }
    co_return readFloat32LEIfPresent(*reply);
}

QCoro::Task<> ForceGaugeDriver::writeBytes(std::string name, Commands first, Commands second,
                                           std::vector<int> data, CommandForm form) {
    // Both generations get the same data bytes here; just the command differs. A setting whose
    // layout differs by generation has to build its bytes before calling this.
    auto writing = plainWrite(std::move(name), byFirmware(first, second), form, std::move(data));
    co_await std::move(writing);
}

// Not a coroutine itself: it hands on the helper's task, so the command is chosen at the moment of
// the call. The same holds for the setters that return writeBytes directly, where an exception
// from encoding would leave the call itself and not the co_await.
QCoro::Task<std::string> ForceGaugeDriver::getWeightUnit() {
    return readMapped("getWeightUnit",
                      byFirmware(Commands::cmdGetWeightUnitBrioQv1, Commands::cmdGetWeightUnitBrioQv2),
                      kGaugeForm, force::forceUnit());
}

// The one caller of writeBytes in this driver that passes a form of its own; the others leave it
// to the declared default.
QCoro::Task<> ForceGaugeDriver::setWeightUnit(std::string unit) {
    return writeBytes("setWeightUnit", Commands::cmdSetWeightUnitBrioQv1, Commands::cmdSetWeightUnitBrioQv2,
                      {force::forceUnit().encode(unit)}, CommandForm{false, true, true});
}

// The area map is selected by the major version itself, not by the generation flag. Reading and
// writing have to pass the same number, or a code could decode to another unit than the one
// written.
QCoro::Task<std::string> ForceGaugeDriver::getAreaUnit() {
    return readMapped("getAreaUnit",
                      byFirmware(Commands::cmdGetAreaUnitBrioQv1, Commands::cmdGetAreaUnitBrioQv2),
                      kGaugeForm, force::areaUnit(firmwareMajor()));
}

QCoro::Task<> ForceGaugeDriver::setAreaUnit(std::string unit) {
    return writeBytes("setAreaUnit", Commands::cmdSetAreaUnitBrioQv1, Commands::cmdSetAreaUnitBrioQv2,
                      {force::areaUnit(firmwareMajor()).encode(unit)});
}

QCoro::Task<std::optional<double>> ForceGaugeDriver::getAreaValue() {
    return readFloat("getAreaValue", Commands::cmdGetAreaValueBrioQv1, Commands::cmdGetAreaValueBrioQv2);
}

QCoro::Task<> ForceGaugeDriver::setAreaValue(double value) {
    return writeBytes("setAreaValue", Commands::cmdSetAreaValueBrioQv1, Commands::cmdSetAreaValueBrioQv2,
                      float32LEData(value));
}

// The request carries one data byte, 0, the same byte that setGravityValue puts in front of its
// float.
QCoro::Task<GravitySetting> ForceGaugeDriver::getGravityValue() {
    const bool firstGeneration = firmwareMajor() < 2;
    auto reading =
        plainCommand("getGravityValue",
                     byFirmware(Commands::cmdGetGravityValueBrioQv1, Commands::cmdGetGravityValueBrioQv2),
                     kGaugeForm, std::vector<int>{0});
    const std::optional<Bytes> reply = co_await std::move(reading);
    GravitySetting gravity;
    // The float starts at byte 0 in the first generation and at byte 1 in the second. The limit
    // code compares the result with exactly 0.0 to find out that the gauge gave no gravity, so
    // this read does not throw for a missing reply.
    if (reply) {
        gravity.gravityValue = readFloat32LEOrZero(*reply, firstGeneration ? 0 : 1);
    }
    co_return gravity;
}

// Sends five bytes for either generation: a 0, then the four bytes of the float.
QCoro::Task<> ForceGaugeDriver::setGravityValue(GravitySetting value) {
    std::vector<int> data{0};
    const std::vector<int> gravity = float32LEData(value.gravityValue);
    data.insert(data.end(), gravity.begin(), gravity.end());
    return writeBytes("setGravityValue", Commands::cmdSetGravityValueBrioQv1,
                      Commands::cmdSetGravityValueBrioQv2, std::move(data));
}

QCoro::Task<std::optional<double>> ForceGaugeDriver::getZerosThreshold() {
    return readFloat("getZerosThreshold", Commands::cmdGetZerosThresholdBrioQv1,
                     Commands::cmdGetZerosThresholdBrioQv2);
}

QCoro::Task<> ForceGaugeDriver::setZerosThreshold(double value) {
    return writeBytes("setZerosThreshold", Commands::cmdSetZerosThresholdBrioQv1,
                      Commands::cmdSetZerosThresholdBrioQv2, float32LEData(value));
}

QCoro::Task<std::optional<MeasuringDirection>> ForceGaugeDriver::getMeasuringDirection() {
    auto reading = readSettingByte(
        "getMeasuringDirection",
        byFirmware(Commands::cmdGetMeasuringDirectionBrioQv1, Commands::cmdGetMeasuringDirectionBrioQv2),
        kGaugeForm);
    const std::optional<int> code = co_await std::move(reading);
    if (!code) {
        co_return std::nullopt;
    }
    // Code 1 is compression and every other code counts as tension; the setter writes 1 and 0.
    co_return *code == 1 ? MeasuringDirection::compression : MeasuringDirection::tension;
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

// Collects what a limit conversion needs, the gauge's unit and its gravity, and throws when one
// that matters is missing. The name is the calling operation's, so the message points to it and
// not to this helper.
QCoro::Task<ForceGaugeDriver::ForceBasis> ForceGaugeDriver::alarmLimitBasis(std::string name) {
    auto unitReading = getWeightUnit();
    ForceBasis basis;
    basis.unit = co_await std::move(unitReading);
    // QCoro tasks start running when they are called, so the gravity read is created only after
    // the unit read has finished. Creating both up front would overlap two exchanges on one line.
    auto gravityReading = getGravityValue();
    const GravitySetting gravity = co_await std::move(gravityReading);
    basis.gravity = gravity.gravityValue;
    // The conversions pass an unknown unit text through unchanged, so going on would present a
    // value in kilograms or newtons as if it were in the gauge's unit.
    if (basis.unit == defaultText) {
        throw AppException(name + ": the instrument did not give its force unit");
    }
    // A missing gravity matters only if the conversion uses it: a limit in "lb" goes through in
    // both generations, one in "N" fails just in the first.
    if (basis.gravity == 0.0 && needsGravity(firmwareMajor() < 2, basis.unit)) {
        throw AppException(name + ": the instrument did not give its gravity");
    }
    co_return basis;
}

QCoro::Task<std::optional<AlarmLimits>> ForceGaugeDriver::getAlarmLimits() {
    auto reading = plainCommand(
        "getAlarmLimits", byFirmware(Commands::cmdGetAlarmLimitsBrioQv1, Commands::cmdGetAlarmLimitsBrioQv2),
        kGaugeForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    // Without both floats the gauge's limits are not known.
    const std::optional<double> lower = reply ? readFloat32LEIfPresent(*reply, 0) : std::nullopt;
    // The gauge sends the lower limit in bytes 0 to 3 and the upper in bytes 4 to 7, while
    // AlarmLimits is filled with the upper first.
    const std::optional<double> upper = reply ? readFloat32LEIfPresent(*reply, 4) : std::nullopt;
    // Returning here also spares the unit and gravity exchanges, which would serve no purpose
    // without limits.
    if (!lower || !upper) {
        co_return std::nullopt;
    }
    auto basisReading = alarmLimitBasis("getAlarmLimits");
    const ForceBasis basis = co_await std::move(basisReading);
    // Both functions have the same signature, so one pointer serves both limits. Example for the
    // first generation: a stored 5 kg with unit "g" is converted to 5000.
    const auto convert = firmwareMajor() < 2 ? convertForceFromKg : convertForceFromNewton;
    co_return AlarmLimits{true, true, gaugeLimitText(convert(basis.unit, *upper, basis.gravity)),
                          gaugeLimitText(convert(basis.unit, *lower, basis.gravity))};
}

// Converts both limits into the base unit and sends them in a single write. A failed parse or a
// missing unit or gravity throws before that write, so the gauge then keeps both old limits.
QCoro::Task<> ForceGaugeDriver::setAlarmLimits(AlarmLimits limits) {
    // Both texts are read before the instrument is asked anything.
    const double upper = parseLimitText(limits.upperLimitValue);
    const double lower = parseLimitText(limits.lowerLimitValue);
    auto basisReading = alarmLimitBasis("setAlarmLimits");
    const ForceBasis basis = co_await std::move(basisReading);
    const auto convert = firmwareMajor() < 2 ? convertForceToKg : convertForceToNewton;
    // Lower first, then upper, matching the offsets getAlarmLimits reads. Swapping the halves
    // would store the limits crossed.
    std::vector<int> data = float32LEData(convert(basis.unit, lower, basis.gravity));
    const std::vector<int> upperData = float32LEData(convert(basis.unit, upper, basis.gravity));
    data.insert(data.end(), upperData.begin(), upperData.end());
    auto writing = writeBytes("setAlarmLimits", Commands::cmdSetAlarmLimitsBrioQv1,
                              Commands::cmdSetAlarmLimitsBrioQv2, std::move(data));
    co_await std::move(writing);
}

} // namespace hc

// The logger's sampling rate, start and stop conditions and their limits.
namespace hc {
namespace {

namespace logger = valuemaps::logger;

// Lists and downloads are read until the line falls silent.
constexpr std::int64_t kGaugeUntilSilence = 10'000'000;

// The eight bytes of a limit: the float and four zeros.
std::vector<int> limitData(double value) {
    std::vector<int> data = float32LEData(value);
    data.insert(data.end(), 4, 0);
    return data;
}

const std::string kLimitNotNumber = "'Additional data ' should be a number in the 'Limit' start mode.";

std::string dateExpected(bool start) {
    return std::string("'Additional data' should be a date in the 'Date and Time' ") +
           (start ? "start" : "stop") + " mode.";
}

// The limit a condition carries: its number, or its text read as a number.
std::optional<double> limitOf(const LoggingCondition::Data& data, bool textMustBeNumber) {
    // A number is taken as it is, whatever textMustBeNumber says; the flag concerns texts alone.
    if (const auto* number = std::get_if<double>(&data)) {
        return *number;
    }
    if (const auto* text = std::get_if<std::string>(&data)) {
        if (textMustBeNumber) {
            return parseLimitText(*text);
        }
        // Just a FormatException becomes 0; any other exception still reaches the caller.
        try {
            return parseLimitText(*text);
        } catch (const FormatException&) {
            return 0.0;
        }
    }
    // Reached when the data is neither a number nor a text, for example a date.
    return std::nullopt;
}

} // namespace

QCoro::Task<int> ForceGaugeDriver::getDataLoggingSamplingRate() {
    const bool firstGeneration = firmwareMajor() < 2;
    auto reading = readSettingByte("getDataLoggingSamplingRate",
                                   byFirmware(Commands::cmdGetDataLoggingSamplingRateBrioQv1,
                                              Commands::cmdGetDataLoggingSamplingRateBrioQv2),
                                   kGaugeForm);
    const std::optional<int> code = co_await std::move(reading);
    // A missing reply is logged and answered with the default rate, so the caller cannot tell it
    // from a rate the gauge reported.
    if (!code) {
        logError("getDataLoggingSamplingRate: response is null returnvalue is defaul value " +
                 std::to_string(defaultSamplingRate));
        co_return defaultSamplingRate;
    }
    co_return logger::samplingRate(firstGeneration).decode(*code);
}

QCoro::Task<> ForceGaugeDriver::setDataLoggingSamplingRate(int rate) {
    // The map is chosen by the same firmware test that picks the command in writeBytes, so code
    // and command belong to the same generation.
    const int code = logger::samplingRate(firmwareMajor() < 2).encode(rate);
    return writeBytes("setDataLoggingSamplingRate", Commands::cmdSetDataLoggingSamplingRateBrioQv1,
                      Commands::cmdSetDataLoggingSamplingRateBrioQv2, {code});
}

// Takes a finished command and not a pair, because the separate limit reads are used for the
// second generation. The first carries its limit inside the condition reply.
QCoro::Task<std::optional<double>> ForceGaugeDriver::readLimit(std::string name, Commands command) {
    CommandForm form = kGaugeForm;
    // The reply's own logging is switched off in the form; the decoded limit, or "none", is logged
    // below in its place.
    form.logReply = false;
    // The name is copied and not moved, since the log line after the exchange still needs it.
    auto reading = plainCommand(name, command, form);
    const std::optional<Bytes> reply = co_await std::move(reading);
    const std::optional<double> limit = reply ? readFloat32LEIfPresent(*reply) : std::nullopt;
    logDebug(name + ": " + (limit ? numberText(*limit) : std::string("none")));
    co_return limit;
}

// Sends the limit as given. Conversion and the gravity check are up to the caller.
QCoro::Task<> ForceGaugeDriver::writeLimit(std::string name, Commands command, double limit) {
    auto writing = plainWrite(std::move(name), command, kGaugeForm, limitData(limit));
    co_await std::move(writing);
}

QCoro::Task<std::optional<double>> ForceGaugeDriver::getDataLoggerStartLimit() {
    return readLimit("getDataLoggerStartLimit", Commands::cmdGetDataLoggingStartLimitBrioQv2);
}

QCoro::Task<std::optional<double>> ForceGaugeDriver::getDataLoggerStopLimit() {
    return readLimit("getDataLoggerStopLimit", Commands::cmdGetDataLoggingStopLimitBrioQv2);
}

// Expects newtons: writeCondition converts from the display unit before it calls this or the stop
// counterpart.
QCoro::Task<> ForceGaugeDriver::setDataLoggerStartLimit(double limit) {
    return writeLimit("setDataLoggerStartLimit", Commands::cmdSetDataLoggingStartLimitBrioQv2, limit);
}

QCoro::Task<> ForceGaugeDriver::setDataLoggerStopLimit(double limit) {
    return writeLimit("setDataLoggerStopLimit", Commands::cmdSetDataLoggingStopLimitBrioQv2, limit);
}

// Giving the same command twice makes the choice by firmware irrelevant.
QCoro::Task<> ForceGaugeDriver::setStartMode(DataLoggerMode mode) {
    return writeBytes("setStartMode", Commands::cmdSetStartMode, Commands::cmdSetStartMode,
                      {logger::forceGaugeMode(false).encode(mode)});
}

QCoro::Task<> ForceGaugeDriver::setStopMode(DataLoggerMode mode) {
    return writeBytes("setDataLoggerStopMode", Commands::cmdSetStopMode, Commands::cmdSetStopMode,
                      {logger::forceGaugeMode(false).encode(mode)});
}

// The payload has to begin with the mode code already encoded for the gauge's generation. Whether
// it is a start or a stop condition lies in the command alone.
QCoro::Task<> ForceGaugeDriver::setDataLoggingCondition(Commands command, std::vector<int> payload) {
    auto writing = plainWrite("setDataLoggingCondition", command,
                              CommandForm{true, true, true, "setDataloggerCondition:"}, std::move(payload));
    co_await std::move(writing);
}

QCoro::Task<LoggingCondition> ForceGaugeDriver::getDataLoggingStartCondition(std::string unit) {
    return readCondition(true, std::move(unit));
}

QCoro::Task<LoggingCondition> ForceGaugeDriver::getDataLoggingStopCondition(std::string unit) {
    return readCondition(false, std::move(unit));
}

QCoro::Task<> ForceGaugeDriver::setDataLoggingStartCondition(LoggingCondition condition, std::string unit) {
    return writeCondition(true, std::move(condition), std::move(unit));
}

QCoro::Task<> ForceGaugeDriver::setDataLoggingStopCondition(LoggingCondition condition, std::string unit) {
    return writeCondition(false, std::move(condition), std::move(unit));
}

// The first generation packs the mode and its data into one reply. The second sends the mode here
// and gives a date or limit through further reads, so a limit condition takes three exchanges:
// condition, limit and gravity. The mode is decoded first because it decides how the rest is read.
QCoro::Task<LoggingCondition> ForceGaugeDriver::readCondition(bool start, std::string unit) {
    const bool firstGeneration = firmwareMajor() < 2;
    const std::string name = start ? "getDataLoggingStartCondition" : "getDataLoggingStopCondition";
    const Commands command = start ? byFirmware(Commands::cmdGetDataLoggingStartConditionBrioQv1,
                                                Commands::cmdGetDataLoggingStartConditionBrioQv2)
                                   : byFirmware(Commands::cmdGetDataLoggingStopConditionBrioQv1,
                                                Commands::cmdGetDataLoggingStopConditionBrioQv2);
    auto reading = plainCommand(name, command, kGaugeForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    LoggingCondition condition;
    // Without a mode byte there is nothing to decode, and the caller gets a default condition with
    // no unit set.
    if (!reply || reply->empty()) {
        co_return condition;
    }
    condition.mode = logger::forceGaugeMode(firstGeneration).decode((*reply)[0]);
    std::optional<std::string> durationUnit;
    try {
        switch (condition.mode) {
        case DataLoggerMode::manual:
            break;
        case DataLoggerMode::dateAndTime:
            if (firstGeneration) {
                // Byte 0 is the mode, and the six bytes after it are the date.
                ByteReader reader(*reply);
                reader.skip(1);
                condition.additionalData = decodeDateTime2000(reader.view(6));
            } else {
                auto timeReading = start ? getStartTime() : getStopTime();
                condition.additionalData = co_await std::move(timeReading);
            }
            break;
        case DataLoggerMode::limit: {
            // In the first generation the float follows the mode byte, so it starts at offset 1.
            std::optional<double> limit = firstGeneration ? readFloat32LEIfPresent(*reply, 1) : std::nullopt;
            if (!firstGeneration) {
                auto limitReading = start ? getDataLoggerStartLimit() : getDataLoggerStopLimit();
                limit = co_await std::move(limitReading);
            }
            // A limit the gauge did not give is none, and a save writes none for it.
            if (!limit) {
                break;
            }
            // Read for any unit, but its absence counts only if the conversion goes through the
            // gravity.
            auto gravityReading = getGravityValue();
            const GravitySetting gravity = co_await std::move(gravityReading);
            const bool missingGravity = gravity.gravityValue == 0.0 && needsGravity(firstGeneration, unit);
            if (missingGravity) {
                // No value in the unit: none, as for a limit not given, and the mode stays what the gauge
                // holds (a manual condition here would be written over it by the next save).
                logError(std::string("Exception while converting limit. ") + "Exception: " + name +
                         ": the instrument did not give its gravity");
            } else if (firstGeneration) {
                condition.additionalData = convertForceFromKg(unit, *limit, gravity.gravityValue);
            } else {
                // Example: a stored 98.1 N at gravity 9.81 becomes 10 for unit "kg" and stays 98.1
                // for "N".
                condition.additionalData = convertForceFromNewton(unit, *limit, gravity.gravityValue);
            }
            break;
        }
        case DataLoggerMode::duration:
            // A second-generation start condition has no duration to decode: the mode is kept and
            // the additional data stays empty. The other three cases read the count below.
            if (!firstGeneration && start) {
                logError("Unknown mode received: " + textForm(condition.mode));
                break;
            }
            {
                ByteReader reader(*reply);
                reader.skip(1);
                // The count is stored as text, so bytes 5A 00 00 00 after the mode become "90". In
                // a stop reply the next byte, at offset 5, is the code of the time unit.
                condition.additionalData = std::to_string(reader.u32le());
                if (!start) {
                    durationUnit = logger::durationUnit().find(reader.u8());
                }
            }
            break;
        }
    } catch (const std::exception& error) {
        // An exception while the additional data is read discards the mode as well, and the caller
        // gets a default condition. This covers the nested time, limit and gravity reads; an
        // exception from the condition read itself is outside the try and goes to the caller.
        const bool startDate = start && condition.mode == DataLoggerMode::dateAndTime;
        logError((startDate ? "Error getting data for date and time: " : "Error getting extra data: ") +
                 describe(error));
        co_return LoggingCondition{};
    }
    // A start condition gets the force unit in every mode. A stop condition gets a unit just for a
    // duration, and there it is the time unit; a stop limit is converted to the caller's unit, but
    // the unit field stays unset.
    if (start) {
        condition.unit = unit;
    } else if (condition.mode == DataLoggerMode::duration) {
        condition.unit = durationUnit;
    }
    co_return condition;
}

// Writes what the mode needs, then the mode itself. In the second generation a date or limit goes
// out first in a write of its own, so if that write throws, the mode is not sent and the old one
// stays in force.
QCoro::Task<> ForceGaugeDriver::writeCondition(bool start, LoggingCondition condition, std::string unit) {
    const bool firstGeneration = firmwareMajor() < 2;
    const std::string name = start ? "setDataLoggingStartCondition" : "setDataLoggingStopCondition";
    const Commands command = start ? byFirmware(Commands::cmdSetDataLoggingStartConditionBrioQv1,
                                                Commands::cmdSetDataLoggingStartConditionBrioQv2)
                                   : byFirmware(Commands::cmdSetDataLoggingStopConditionBrioQv1,
                                                Commands::cmdSetDataLoggingStopConditionBrioQv2);
    // The bytes that follow the mode code. Only first-generation branches fill them; for the
    // second generation the list stays empty.
    std::vector<int> data;
    switch (condition.mode) {
    case DataLoggerMode::manual:
        break;
    case DataLoggerMode::duration:
        // The instruments take no duration condition.
        condition.mode = DataLoggerMode::manual;
        break;
    case DataLoggerMode::dateAndTime: {
        const auto* date = std::get_if<DateTime>(&condition.additionalData);
        if (!date) {
            logError(dateExpected(start));
            // The first generation's condition contains the date, so without one there is nothing
            // valid to send. The second goes on and writes the mode alone, leaving the stored time
            // untouched.
            if (firstGeneration) {
                throw AppException(dateExpected(start));
            }
            break;
        }
        if (firstGeneration) {
            // Same date format that readCondition decodes from the bytes after the mode.
            const Bytes block = encodeDateTime2000(*date);
            data.assign(block.begin(), block.end());
        } else {
            auto writing = start ? setStartTime(*date) : setStopTime(*date);
            co_await std::move(writing);
        }
        break;
    }
    case DataLoggerMode::limit: {
        // A limit the gauge did not give and nobody typed is not written: the second generation writes
        // the mode alone, the first (whose condition carries the limit) cannot write the condition.
        if (std::holds_alternative<std::monostate>(condition.additionalData)) {
            if (firstGeneration) {
                throw AppException(name + ": the gauge did not give its limit");
            }
            break;
        }
        // A text that is no number fails the first generation and is 0 in the second.
        const std::optional<double> value = limitOf(condition.additionalData, firstGeneration);
        double limit = 0.0;
        if (!value && firstGeneration) {
            logError(kLimitNotNumber);
        }
        if (value) {
            auto gravityReading = getGravityValue();
            const GravitySetting gravity = co_await std::move(gravityReading);
            // Neither the limit nor the mode has been written at this point, so the throw below
            // leaves the gauge's condition as it was, in both generations.
            if (gravity.gravityValue == 0.0 && needsGravity(firstGeneration, unit)) {
                const std::string failure = name + ": the instrument did not give its gravity";
                if (!firstGeneration) {
                    logError("Exception while converting limit. Exception: " + failure);
                }
                throw AppException(failure);
            }
            // Example at gravity 9.81: 98.1 in "N" is sent as 10 kg to the first generation, and
            // 10 in "kg" as 98.1 N to the second.
            limit = firstGeneration ? convertForceToKg(unit, *value, gravity.gravityValue)
                                    : convertForceToNewton(unit, *value, gravity.gravityValue);
        }
        if (firstGeneration) {
            data = limitData(limit);
        } else {
            auto writing = start ? setDataLoggerStartLimit(limit) : setDataLoggerStopLimit(limit);
            co_await std::move(writing);
        }
        break;
    }
    }
    // Encoded after the switch because a duration has been turned into manual by then. A
    // first-generation limit gives nine bytes, one for the mode and eight for the limit; the
    // second generation sends the mode byte alone.
    std::vector<int> payload{logger::forceGaugeMode(firstGeneration).encode(condition.mode)};
    payload.insert(payload.end(), data.begin(), data.end());
    auto writing = setDataLoggingCondition(command, std::move(payload));
    co_await std::move(writing);
}

// Fetches the list in one exchange, ejects the gauge and only then looks at the result. An empty
// reply means no recordings and gives an empty list, not an error.
QCoro::Task<RecordList> ForceGaugeDriver::getRecords() {
    const bool firstGeneration = firmwareMajor() < 2;
    Bytes request = buildRequest(Commands::cmdGetListOfRecords, kTypeRecords);
    auto exchanging = recordExchange("getRecords", kGaugeForm, std::move(request),
                                     ExpectedReply{ReplyKind::none, kGaugeUntilSilence, true});
    const Outcome<Bytes> outcome = co_await std::move(exchanging);
    // The outcome is opened after the eject, so a failed exchange still releases the gauge before
    // its error reaches the caller.
    auto ejecting = eject();
    co_await std::move(ejecting);
    const Bytes& reply = outcome.value();
    if (reply.empty()) {
        co_return RecordList{};
    }
    const Bytes payload = checkReply(reply, false);
    logDebug(hexDump(payload, "received"));
    logInfo(firstGeneration ? "Brio Q Datalogger V1" : "Brio Q Datalogger V2");
    std::string unit;
    // The second generation's list is decoded with the gauge's current unit; the first gets an
    // empty text. The read comes after the eject because getWeightUnit connects and ejects on its
    // own.
    if (!firstGeneration) {
        auto reading = getWeightUnit();
        unit = co_await std::move(reading);
    }
    co_return decodeForceGaugeRecordList(payload, firstGeneration, unit);
}

// Needs a non-null record, which is dereferenced without a check. The shared pointer is held by
// value, so the record stays alive while the coroutine is suspended.
QCoro::Task<std::vector<RecordData>> ForceGaugeDriver::getRecordData(int numberOfChannels,
                                                                     std::shared_ptr<Record> record) {
    const bool firstGeneration = firmwareMajor() < 2;
    logInfo(firstGeneration ? "Datalogger V1" : "Datalogger V2");
    Bytes request = recordRequest(Commands::cmdGetRecordData, kTypeRecords, *record);
    auto exchanging = recordExchange("getRecordData", kGaugeForm, std::move(request),
                                     ExpectedReply{ReplyKind::none, kGaugeUntilSilence, true});
    const Outcome<Bytes> outcome = co_await std::move(exchanging);
    // As in getRecords, the eject comes before the outcome is opened, so it also happens after a
    // failed download.
    auto ejecting = eject();
    co_await std::move(ejecting);
    const Bytes& reply = outcome.value();
    if (reply.empty()) {
        co_return std::vector<RecordData>{};
    }
    const Bytes payload = checkReply(reply);
    if (firstGeneration) {
        logInfo("Brio Q Datalogger V1");
        // Decoded before the extra exchange below. No unit or gravity is read from the gauge on
        // this path.
        std::vector<RecordData> channels = decodeForceGaugeFirstData(payload, numberOfChannels, *record);
        // The gauge expects its area read after a download; the value is not used.
        std::optional<Bytes> area;
        {
            Transaction transaction(*this, "getAreaValue");
            auto reading = sendCommand(Commands::cmdGetAreaValueBrioQv1);
            area = co_await std::move(reading);
        }
        // A missing reply is only logged; the channels decoded above are returned all the same.
        if (!area) {
            logError("getRecordData: no reply to the area read after the download");
        }
        co_return channels;
    }
    logInfo("Brio Q Datalogger V2");
    // The download is complete and the gauge ejected, so these two reads run as separate
    // operations, one after the other. They give the unit and gravity of now, not of the time of
    // recording.
    auto unitReading = getWeightUnit();
    const std::string unit = co_await std::move(unitReading);
    auto gravityReading = getGravityValue();
    const GravitySetting gravity = co_await std::move(gravityReading);
    // The false selects the newton base, the only one possible in this branch. For "t", "g" and
    // "kg" a gravity of 0 stops the decoding; "lb", "N" and "kN" go on without it.
    if (gravity.gravityValue == 0.0 && needsGravity(false, unit)) {
        throw AppException("getRecordData: the instrument did not give its gravity");
    }
    co_return decodeForceGaugeSecondData(payload, numberOfChannels, *record, unit, gravity.gravityValue);
}

} // namespace hc
