/*
 * Drives a flow meter over a serial port: it takes live samples, reads and writes the measuring
 * setup, names the instrument's own logging commands and starts record downloads. Setup reads go
 * through readMapped, readFloat, plainCommand or readSettingByte, while every setup write ends in
 * writeBytes, and all of them use the same kSetupForm. Texts are checked against their code table
 * before anything is sent. Many methods are ordinary functions that return a helper's task, so
 * whatever they hold by reference must be turned into bytes before they return.
 */
#include "app/drivers/flow_meter_driver.h"

#include "app/base/errors.h"
#include "app/base/log.h"

namespace hc {

// Fixes the device type for the base class, so the caller supplies just the port; portName is
// taken by value so that it can be moved on.
FlowMeterDriver::FlowMeterDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellRiva) {}

// Takes one live sample of liveValueCount little-endian floats, with a state byte for each. The
// decoding is all or nothing: results are gathered in local vectors and reach the sample only once
// the last float has been read.
QCoro::Task<MeasurementValues> FlowMeterDriver::getMeasurementValues() {
    requireConnected();
    // The object needs a name: it then lives in the coroutine frame across the co_await and the
    // decoding, whereas an unnamed temporary would be gone at the end of this statement.
    Transaction transaction(*this, "getMeasurementValues");
    auto pending = exchangeLiveRead(Commands::cmdReadCurrentResults);
    const Bytes payload = co_await std::move(pending);

    // These zeros are what the sample carries if decoding throws. They also keep both vectors at
    // liveValueCount entries on either path, so values and states still match by index.
    std::vector<double> values(liveValueCount, 0.0);
    Bytes statusBytes(liveValueCount, 0);
    try {
        ByteReader reader(payload);
        std::vector<double> read;
        Bytes status(liveValueCount, 0);
        for (int i = 0; i < liveValueCount; ++i) {
            read.push_back(reader.f32le());
            // The marker is matched by exact equality, so nearby readings are unaffected. The
            // marker itself stays in the values; the state byte at the same index tells a consumer
            // that it is not a measurement.
            if (read.back() == missingValue) {
                status[static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(SampleError::sensorDisconnected);
            }
        }
        // Reached only when all the floats were read. Had the third read thrown, the two values
        // already gathered would be dropped here together with their states.
        values = std::move(read);
        statusBytes = std::move(status);
    } catch (const std::exception&) {
        // The exception ends here, so one undecodable reply does not stop the caller's sampling;
        // the raw bytes are logged just below.
        logDebug("error in getting values.");
    }
    logDebug(hexDump(payload, "measurementValues:"));
    logDebug(hexDump(statusBytes, "error bytes: "));
    MeasurementValues sample;
    sample.values = std::move(values);
    sample.states = sampleErrorsFromBytes(statusBytes);
    // The time is taken after the reply has arrived and been decoded, not when the request was
    // sent.
    sample.timestamp = currentTimestamp();
    co_return sample;
}

// The flow meter's measuring setup: units, costs, alarm, pipe and liner, fluid, transducer, damping and
// the two temperature inputs. Numbers cross the wire in the instrument's own unit, unconverted.
namespace {

namespace flow = valuemaps::flow;

// Idle wait and connect; the instrument stays connected until the service ejects it.
constexpr CommandForm kSetupForm{true, true, false};

// Linear search for an exact, case-sensitive match. It exists because encode alone cannot tell an
// unknown text from one whose code really is 0.
bool hasCode(const valuemaps::TextCodeMap& map, const std::string& text) {
    for (const auto& entry : map.entries()) {
        if (entry.value == text) {
            return true;
        }
    }
    return false;
}

// Reports a refused text through the task. The co_return after the throw is never reached, but it
// makes this a coroutine: the exception is stored in the task and surfaces at the caller's
// co_await, like any other failed write, instead of escaping from the plain function that called
// it. Both strings are taken by value because the frame needs its own copies.
QCoro::Task<> refusedText(std::string name, std::string text) {
    throw ArgumentError(name + ": the instrument has no code for " + text);
    co_return;
}

// A failed read, not a value: the page must not show a default as the instrument's.
[[noreturn]] void noReply(const std::string& name) {
    throw AppException(name + ": the instrument did not answer");
}

} // namespace

// Gives the shared logging code this instrument's own identifiers in place of the general ones.
const LoggerCommands& FlowMeterDriver::loggerCommands() const {
    using C = Commands;
    // The entries are matched by position: set then get for start time, stop time, sampling
    // interval, time interval, start mode and stop mode, followed by start, stop and status. The
    // identifiers have one type, so two swapped entries would still compile and send the wrong
    // command.
    static const LoggerCommands own{C::cmdSetStartTimeRiva,        C::cmdGetStartTimeRiva,
                                    C::cmdSetStopTimeRiva,         C::cmdGetStopTimeRiva,
                                    C::cmdSetSamplingIntervalRiva, C::cmdGetSamplingIntervalRiva,
                                    C::cmdSetTimeIntervalRiva,     C::cmdGetTimeIntervalRiva,
                                    C::cmdSetStartModeRiva,        C::cmdGetStartModeRiva,
                                    C::cmdSetStopModeRiva,         C::cmdGetStopModeRiva,
                                    C::cmdStartDataloggerRiva,     C::cmdStopDataloggerRiva,
                                    C::cmdGetDataloggerStatusRiva, true};
    return own;
}

// Reads one float setting; data carries request bytes such as a channel number. An empty result
// means that no value was obtained, which a caller must keep apart from a reading of 0.
QCoro::Task<std::optional<double>> FlowMeterDriver::readFloat(std::string name, Commands command,
                                                              std::optional<std::vector<int>> data) {
    auto reading = plainCommand(std::move(name), command, kSetupForm, std::move(data));
    const std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        co_return std::nullopt;
    }
    co_return readFloat32LEIfPresent(*reply);
}

// The single way out for setup writes in this driver. Each int in data stands for one payload
// byte, already in wire order.
QCoro::Task<> FlowMeterDriver::writeBytes(std::string name, Commands command, std::vector<int> data) {
    auto writing = plainWrite(std::move(name), command, kSetupForm, std::move(data));
    co_await std::move(writing);
}

// The value narrows from double to a 32-bit float, so 0.1 arrives as the nearest float and may not
// compare equal when read back.
QCoro::Task<> FlowMeterDriver::writeFloat(std::string name, Commands command, double value) {
    return writeBytes(std::move(name), command, float32LEData(value));
}

QCoro::Task<> FlowMeterDriver::writeCode(std::string name, Commands command,
                                         const valuemaps::TextCodeMap& map, const std::string& text) {
    // Not a coroutine: the code is taken before the references could outlive their owners. A text the
    // table lacks would go out as code 0, another unit, so it is refused.
    if (!hasCode(map, text)) {
        // Nothing has been sent at this point, so the instrument keeps its previous setting.
        return refusedText(std::move(name), text);
    }
    return writeBytes(std::move(name), command, {map.encode(text)});
}

QCoro::Task<std::string> FlowMeterDriver::getTemperatureUnit() {
    return readMapped("getTemperatureUnit", Commands::cmdReadUnitTemperature, kSetupForm,
                      flow::temperatureUnit());
}

// unit dies when this function returns, possibly before the write has finished. That is fine
// because writeCode has by then replaced it with its code.
QCoro::Task<> FlowMeterDriver::writeUnitTemperature(std::string unit) {
    return writeCode("writeUnitTemperature", Commands::cmdWriteUnitTemperature, flow::temperatureUnit(),
                     unit);
}

// The unit is made of two codes, one for the volume and one for the time, so the single-code
// readMapped does not fit. Without a reply the result is defaultText, not an exception.
QCoro::Task<std::string> FlowMeterDriver::readUnitFlowRate() {
    auto reading = plainCommand("readUnitFlowRate", Commands::cmdReadUnitFlowRate, kSetupForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        co_return std::string(defaultText);
    }
    ByteReader reader(*reply);
    // The two reads stay separate statements because the order matters: volume comes first on the
    // wire. Written as two arguments of one call, they could be evaluated in either order and swap
    // the codes.
    const int volume = reader.u8();
    const int time = reader.u8();
    co_return flow::flowRateUnitText(volume, time);
}

// Mirror of readUnitFlowRate: one text is split into two codes, sent volume first. The check comes
// before the split so that an unknown text is refused with nothing sent.
QCoro::Task<> FlowMeterDriver::writeUnitFlowRate(std::string unit) {
    if (!flow::hasFlowRateUnitCodes(unit)) {
        return refusedText("writeUnitFlowRate", unit);
    }
    const auto [volume, time] = flow::flowRateUnitCodes(unit);
    return writeBytes("writeUnitFlowRate", Commands::cmdWriteUnitFlowRate, {volume, time});
}

QCoro::Task<std::string> FlowMeterDriver::readUnitFlowVelocity() {
    return readMapped("readUnitFlowVelocity", Commands::cmdReadUnitFlowVelocity, kSetupForm,
                      flow::flowVelocityUnit());
}

// Repeats writeCode's check by hand because the payload here is two bytes, the unit code followed
// by 0, and writeCode sends just one.
QCoro::Task<> FlowMeterDriver::writeUnitFlowVelocity(std::string unit) {
    if (!hasCode(flow::flowVelocityUnit(), unit)) {
        return refusedText("writeUnitFlowVelocity", unit);
    }
    return writeBytes("writeUnitFlowVelocity", Commands::cmdWriteUnitFlowVelocity,
                      {flow::flowVelocityUnit().encode(unit), 0});
}

QCoro::Task<std::string> FlowMeterDriver::readUnitVolume() {
    return readMapped("readUnitVolume", Commands::cmdReadUnitVolume, kSetupForm, flow::volumeUnit());
}

QCoro::Task<> FlowMeterDriver::writeUnitVolume(std::string unit) {
    return writeCode("writeUnitVolume", Commands::cmdWriteUnitVolume, flow::volumeUnit(), unit);
}

QCoro::Task<std::string> FlowMeterDriver::readUnitQuantityOfHeat() {
    return readMapped("readUnitQuantityOfHeat", Commands::cmdReadUnitQuantityOfHeat, kSetupForm,
                      flow::quantityOfHeatUnit());
}

QCoro::Task<> FlowMeterDriver::writeUnitQuantityOfHeat(std::string unit) {
    return writeCode("writeUnitQuantityOfHeat", Commands::cmdWriteUnitQuantityOfHeat,
                     flow::quantityOfHeatUnit(), unit);
}

QCoro::Task<std::string> FlowMeterDriver::readUnitPower() {
    return readMapped("readUnitPower", Commands::cmdReadUnitPower, kSetupForm, flow::powerUnit());
}

QCoro::Task<> FlowMeterDriver::writeUnitPower(std::string unit) {
    return writeCode("writeUnitPower", Commands::cmdWriteUnitPower, flow::powerUnit(), unit);
}

QCoro::Task<std::string> FlowMeterDriver::readCurrencyUnit() {
    return readMapped("readCurrencyUnit", Commands::cmdReadCurrencyUnit, kSetupForm, flow::currency());
}

QCoro::Task<> FlowMeterDriver::writeCurrencyUnit(std::string currency) {
    return writeCode("writeCurrencyUnit", Commands::cmdWriteCurrencyUnit, flow::currency(), currency);
}

QCoro::Task<std::optional<double>> FlowMeterDriver::readCostsPerUnit() {
    return readFloat("readCostsPerUnit", Commands::cmdReadCostsPerUnit);
}

QCoro::Task<> FlowMeterDriver::writeCostsPerUnit(double value) {
    return writeFloat("writeCostsPerUnit", Commands::cmdWriteCostsPerUnit, value);
}

QCoro::Task<AlarmMeasurand> FlowMeterDriver::readAlarmMeasurand() {
    return readMapped("readAlarmMeasurand", Commands::cmdReadAlarmMeasurand, kSetupForm,
                      flow::alarmMeasurand());
}

// Takes an enum instead of a text, so it encodes directly without the hasCode check. A new
// enumerator needs its entry in flow::alarmMeasurand() before it can be sent.
QCoro::Task<> FlowMeterDriver::writeAlarmMeasurand(AlarmMeasurand value) {
    return writeBytes("writeAlarmMeasurand", Commands::cmdWriteAlarmMeasurand,
                      {flow::alarmMeasurand().encode(value)});
}

QCoro::Task<std::string> FlowMeterDriver::readAlarmMode() {
    return readMapped("readAlarmMode", Commands::cmdReadAlarmMode, kSetupForm, flow::alarmMode());
}

QCoro::Task<> FlowMeterDriver::writeAlarmMode(std::string mode) {
    return writeCode("writeAlarmMode", Commands::cmdWriteAlarmMode, flow::alarmMode(), mode);
}

QCoro::Task<std::optional<double>> FlowMeterDriver::readAlarmUpperLimit() {
    return readFloat("readAlarmUpperLimit", Commands::cmdReadAlarmUpperLimit);
}

// Each limit is its own command and the two are not compared here, so keeping the lower one below
// the upper one is up to the caller.
QCoro::Task<> FlowMeterDriver::writeAlarmUpperLimit(double value) {
    return writeFloat("writeAlarmUpperLimit", Commands::cmdWriteAlarmUpperLimit, value);
}

QCoro::Task<std::optional<double>> FlowMeterDriver::readAlarmLowerLimit() {
    return readFloat("readAlarmLowerLimit", Commands::cmdReadAlarmLowerLimit);
}

QCoro::Task<> FlowMeterDriver::writeAlarmLowerLimit(double value) {
    return writeFloat("writeAlarmLowerLimit", Commands::cmdWriteAlarmLowerLimit, value);
}

QCoro::Task<std::string> FlowMeterDriver::readPipeMaterial() {
    return readMapped("readPipeMaterial", Commands::cmdReadPipeMaterial, kSetupForm, flow::pipeMaterial());
}

QCoro::Task<> FlowMeterDriver::writePipeMaterial(std::string material) {
    return writeCode("writePipeMaterial", Commands::cmdWritePipeMaterial, flow::pipeMaterial(), material);
}

QCoro::Task<std::optional<double>> FlowMeterDriver::readOuterPipeDiameter() {
    return readFloat("readOuterPipeDiameter", Commands::cmdReadOuterPipeDiameter);
}

// Outer diameter, inner diameter and wall thickness are separate settings, and none is derived
// from the others here. An outer diameter of 60 with a wall of 5 implies an inner one of 60 - 2 *
// 5 = 50, but this call sends only the 60.
QCoro::Task<> FlowMeterDriver::writeOuterPipeDiameter(double value) {
    return writeFloat("writeOuterPipeDiameter", Commands::cmdWriteOuterPipeDiameter, value);
}

QCoro::Task<std::optional<double>> FlowMeterDriver::readInnerPipeDiameter() {
    return readFloat("readInnerPipeDiameter", Commands::cmdReadInnerPipeDiameter);
}

QCoro::Task<> FlowMeterDriver::writeInnerPipeDiameter(double value) {
    return writeFloat("writeInnerPipeDiameter", Commands::cmdWriteInnerPipeDiameter, value);
}

QCoro::Task<std::optional<double>> FlowMeterDriver::readPipeWallThickness() {
    return readFloat("readPipeWallThickness", Commands::cmdReadPipeWallThickness);
}

QCoro::Task<> FlowMeterDriver::writePipeWallThickness(double value) {
    return writeFloat("writePipeWallThickness", Commands::cmdWritePipeWallThickness, value);
}

QCoro::Task<std::string> FlowMeterDriver::readLinerMaterial() {
    return readMapped("readLinerMaterial", Commands::cmdReadLinerMaterial, kSetupForm, flow::linerMaterial());
}

QCoro::Task<> FlowMeterDriver::writeLinerMaterial(std::string material) {
    return writeCode("writeLinerMaterial", Commands::cmdWriteLinerMaterial, flow::linerMaterial(), material);
}

QCoro::Task<std::optional<double>> FlowMeterDriver::readLinerThickness() {
    return readFloat("readLinerThickness", Commands::cmdReadLinerThickness);
}

QCoro::Task<> FlowMeterDriver::writeLinerThickness(double value) {
    return writeFloat("writeLinerThickness", Commands::cmdWriteLinerThickness, value);
}

QCoro::Task<std::string> FlowMeterDriver::readFluidType() {
    return readMapped("readFluidType", Commands::cmdReadFluidType, kSetupForm, flow::fluidType());
}

QCoro::Task<> FlowMeterDriver::writeFluidType(std::string fluid) {
    return writeCode("writeFluidType", Commands::cmdWriteFluidType, flow::fluidType(), fluid);
}

QCoro::Task<std::string> FlowMeterDriver::readMeasurementMethod() {
    return readMapped("readMeasurementMethod", Commands::cmdReadMeasurementMethod, kSetupForm,
                      flow::measurementMethod());
}

QCoro::Task<> FlowMeterDriver::writeMeasurementMethod(std::string method) {
    return writeCode("writeMeasurementMethod", Commands::cmdWriteMeasurementMethod, flow::measurementMethod(),
                     method);
}

QCoro::Task<std::string> FlowMeterDriver::readTransducerType() {
    return readMapped("readTransducerType", Commands::cmdReadTransducerType, kSetupForm,
                      flow::transducerType());
}

QCoro::Task<> FlowMeterDriver::writeTransducerType(std::string type) {
    return writeCode("writeTransducerType", Commands::cmdWriteTransducerType, flow::transducerType(), type);
}

QCoro::Task<std::string> FlowMeterDriver::readDistanceUnit() {
    return readMapped("readDistanceUnit", Commands::cmdReadDistanceUnit, kSetupForm, flow::distanceUnit());
}

QCoro::Task<> FlowMeterDriver::writeDistanceUnit(std::string unit) {
    return writeCode("writeDistanceUnit", Commands::cmdWriteDistanceUnit, flow::distanceUnit(), unit);
}

QCoro::Task<std::optional<double>> FlowMeterDriver::readFlowVelocityThreshold() {
    return readFloat("readFlowVelocityThreshold", Commands::cmdReadFlowVelocityThreshold);
}

QCoro::Task<> FlowMeterDriver::writeFlowVelocityThreshold(double value) {
    return writeFloat("writeFlowVelocityThreshold", Commands::cmdWriteFlowVelocityThreshold, value);
}

// Not the mirror of writeDampingTime: the reading comes from readSettingByte as a whole number,
// while the write sends a float. A written 2.5 therefore cannot come back as 2.5.
QCoro::Task<std::optional<int>> FlowMeterDriver::readDampingTime() {
    auto reading = readSettingByte("readDampingTime", Commands::cmdReadDampingTime, kSetupForm);
    co_return co_await std::move(reading);
}

QCoro::Task<> FlowMeterDriver::writeDampingTime(double seconds) {
    return writeFloat("writeDampingTime", Commands::cmdWriteDampingTime, seconds);
}

QCoro::Task<std::optional<double>> FlowMeterDriver::readManualCompensationTemp() {
    return readFloat("readManualCompensationTemp", Commands::cmdReadManualCompensationTemp);
}

QCoro::Task<> FlowMeterDriver::writeManualCompensationTemp(double value) {
    return writeFloat("writeManualCompensationTemp", Commands::cmdWriteManualCompensationTemp, value);
}

// The channel goes out as the request's one data byte, and the first byte of the reply is taken as
// the type code, not as an echo of the channel.
QCoro::Task<ThermometerCouple> FlowMeterDriver::readThermocoupleType(int channel) {
    auto reading = plainCommand("readThermocoupleType", Commands::cmdReadThermocoupleType, kSetupForm,
                                std::vector<int>{channel});
    const std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        // The return type has no empty state, so a missing reply has to become an exception.
        // noReply never returns, which is why reply can be dereferenced below.
        noReply("readThermocoupleType");
    }
    ByteReader reader(*reply);
    co_return thermocoupleFromCode(reader.u8());
}

QCoro::Task<> FlowMeterDriver::writeThermocoupleType(int channel, ThermometerCouple type) {
    return writeBytes("writeThermocoupleType", Commands::cmdWriteThermocoupleType,
                      {channel, thermocoupleCode(type)});
}

QCoro::Task<std::optional<double>> FlowMeterDriver::readTemperatureChannelOffset(int channel) {
    return readFloat("readTemperatureChannelOffset", Commands::cmdReadTemperatureChannelOffset,
                     std::vector<int>{channel});
}

// The channel byte must precede the float. Channel 1 with an offset of 1.0 gives the five bytes 1,
// 0, 0, 128, 63, as 1.0 is 0x3F800000 sent low byte first.
QCoro::Task<> FlowMeterDriver::writeTemperatureChannelOffset(int channel, double offset) {
    std::vector<int> data{channel};
    const std::vector<int> value = float32LEData(offset);
    data.insert(data.end(), value.begin(), value.end());
    return writeBytes("writeTemperatureChannelOffset", Commands::cmdWriteTemperatureChannelOffset,
                      std::move(data));
}

// The channel count passed by the caller is ignored in favour of the one stored in the record.
// record must not be null, since it is dereferenced before any task exists.
QCoro::Task<std::vector<RecordData>> FlowMeterDriver::getRecordData(int /*numberOfChannels*/,
                                                                    std::shared_ptr<Record> record) {
    // Read the count before the next line moves record away. Inside that call's argument list it
    // could be evaluated after the move, when the pointer is already null.
    const auto channels = static_cast<int>(record->numberOfChannels);
    return downloadFixedGroups(std::move(record), channels, FixedGroupRule{true, {}}, false);
}

} // namespace hc
