/*
 * Lets tests run code against a device that is not there. The settings, logger and record
 * operations are one-line forwards: each passes its own name and its boxed arguments to answer,
 * when it returns a value, or to perform, when it returns none. Both helpers log the call and then
 * fail if the test listed the name in failing; answer goes on to look the name up in answers.
 * Writes do not touch answers, so a read after a write still gives what the test stored.
 * Connection, device info, live reads and held transactions have their own bodies, built on plain
 * fields, counters and two flags.
 */
#include "tests/support/fake_driver.h"

#include "app/base/scheduler.h"
#include "tests/support/test_helpers.h"

namespace hc::test {

// Picks the optional branch in answer at compile time. It tests for std::optional itself and not
// for a value_type member, because std::string and std::vector have a value_type too and would
// wrongly be treated as optional reads.
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

// Runs as a coroutine, and a QCoro task starts as soon as it is called. With no co_await inside,
// the whole lookup is finished when the call returns, so answers and failing count as they stand
// at the call, not at the await.
template <class T> QCoro::Task<T> FakeDriver::answer(std::string name, std::vector<std::any> args) {
    // Logged before the failure check, so a call that fails still shows up in calls. The name is
    // copied, not moved, because the lookups below still need it.
    calls.push_back({name, std::move(args)});
    if (failing.count(name)) {
        // Thrown inside a coroutine, so the exception is kept in the task and reaches the caller
        // at co_await, not at the call itself.
        throw AppException(name + " failed");
    }
    auto it = answers.find(name);
    // Must be if constexpr: for a T such as int the name T::value_type does not exist, and an
    // ordinary if would not compile.
    if constexpr (IsOptional<T>::value) {
        // A plain value answers an optional read; none is given only when asked for.
        using Value = typename T::value_type;
        // With no stored answer, an optional read gives a filled optional holding a default value:
        // std::optional<double> comes back as 0.0, not as nullopt. To get nullopt, the test has to
        // store an empty std::optional<double> under the name.
        if (it == answers.end()) {
            co_return T{Value{}};
        }
        // The pointer form of any_cast gives null on a type mismatch instead of throwing, so an
        // answer stored as a whole optional falls through to the cast below. Storing 2.5 for
        // readCostsPerUnit matches double here and returns an optional holding 2.5.
        if (const auto* plain = std::any_cast<Value>(&it->second)) {
            co_return T{*plain};
        }
    }
    // The stored type must be exactly T, or the plain value type for an optional; otherwise
    // any_cast throws std::bad_any_cast. An int 5 stored for a std::optional<double> read fails
    // this way, and so does a bare string literal for a std::string read, since it is held as a
    // const char*. The cast copies, so the same answer serves repeated reads.
    co_return it == answers.end() ? T{} : std::any_cast<T>(it->second);
}

// Follows the same log-then-fail order as answer but never looks at answers. The arguments survive
// only in the log, which is where a test checks what was written.
QCoro::Task<> FakeDriver::perform(std::string name, std::vector<std::any> args) {
    calls.push_back({name, std::move(args)});
    if (failing.count(name)) {
        throw AppException(name + " failed");
    }
    // Makes this function a coroutine. Without it the throw above would leave the call directly,
    // and no task would be produced to await.
    co_return;
}

// Succeeds regardless of failing and leaves no entry in calls; the counter is the only trace.
// Connecting while already connected counts again.
QCoro::Task<bool> FakeDriver::connect() {
    ++connects;
    m_connected = true;
    co_return true;
}

// Clears only the connected flag. The read counter, the log and an open transaction keep their
// state, so read numbers run on across a reconnect.
QCoro::Task<bool> FakeDriver::eject() {
    ++ejects;
    m_connected = false;
    co_return true;
}

// Logs itself by hand, because its result comes from the info field and not from answers. Listing
// its name in failing has no effect; deviceInfoFails is its switch.
QCoro::Task<DeviceInfo> FakeDriver::getDeviceInfo() {
    calls.push_back({"getDeviceInfo", {}});
    if (deviceInfoFails) {
        throw AppException("getDeviceInfo: Response is null");
    }
    co_return DeviceInfo(info);
}

// Produces numbered samples. With failingReads holding 2, the first read gives the value 1, the
// second throws "read 2 failed" and the third gives 3. Live reads are not logged in calls; the
// reads counter stands in for that.
QCoro::Task<MeasurementValues> FakeDriver::getMeasurementValues() {
    // Takes a private copy of the number before suspending. If another read starts during the
    // delay, reads moves on, but this one still checks and reports its own number.
    const int read = ++reads;
    // With a zero readTime the read finishes without suspending and never raises the transaction
    // flag. A positive time suspends here, which gives a test the chance to act while the read is
    // under way.
    if (readTime > Millis(0)) {
        m_transaction = true;
        auto reading = fakeDelay(readTime);
        co_await std::move(reading);
        m_transaction = false;
    }
    // Checked after the delay and after the flag is cleared, so a failing read takes as long as a
    // good one and does not leave the transaction open.
    if (failingReads.count(read)) {
        throw AppException("read " + std::to_string(read) + " failed");
    }
    // The read number is both the single channel value and the last member, so a test can tell
    // from a sample which read made it.
    co_return MeasurementValues{{static_cast<double>(read)}, {SampleError::ok}, read};
}

// Only logs the request. The driver stays connected afterwards unless eject is called.
QCoro::Task<> FakeDriver::switchToDfu() {
    return perform("switchToDfu", {});
}

// Ignores the model name: every model reports the count the test has set.
int FakeDriver::channelCountForModel(const std::string&) const {
    return channelCount;
}

// The flag is raised before the first suspension, so transactionActive() is already true when this
// call returns its task. It is a flag and not a count, shared with live reads: whichever finishes
// first clears it, so keep such periods from overlapping. Nothing is written to calls.
QCoro::Task<> FakeDriver::holdTransaction(Millis duration) {
    m_transaction = true;
    auto holding = fakeDelay(duration);
    co_await std::move(holding);
    m_transaction = false;
}

// Returns copies, so the result is a snapshot that later operations do not extend. An operation
// that was never called gives an empty vector. Names are compared exactly, including case.
std::vector<FakeDriver::Call> FakeDriver::callsOf(const std::string& name) const {
    std::vector<Call> result;
    for (const auto& call : calls) {
        if (call.name == name) {
            result.push_back(call);
        }
    }
    return result;
}

// A plain function, not a coroutine: it hands on the task made by answer. The string passed here
// is the key for answers, failing and callsOf, so it has to stay equal to the method name; a typo
// would compile and simply miss the test's settings.
QCoro::Task<std::string> FakeDriver::readUnitFlowRate() {
    return answer<std::string>("readUnitFlowRate", {});
}
// The argument is boxed as std::string, so a test reads it back with any_cast<std::string> on
// args[0].
QCoro::Task<> FakeDriver::writeUnitFlowRate(std::string unit) {
    return perform("writeUnitFlowRate", {std::any(unit)});
}
QCoro::Task<std::string> FakeDriver::readUnitFlowVelocity() {
    return answer<std::string>("readUnitFlowVelocity", {});
}
QCoro::Task<> FakeDriver::writeUnitFlowVelocity(std::string unit) {
    return perform("writeUnitFlowVelocity", {std::any(unit)});
}
QCoro::Task<std::string> FakeDriver::readUnitVolume() {
    return answer<std::string>("readUnitVolume", {});
}
QCoro::Task<> FakeDriver::writeUnitVolume(std::string unit) {
    return perform("writeUnitVolume", {std::any(unit)});
}
QCoro::Task<std::string> FakeDriver::readUnitQuantityOfHeat() {
    return answer<std::string>("readUnitQuantityOfHeat", {});
}
QCoro::Task<> FakeDriver::writeUnitQuantityOfHeat(std::string unit) {
    return perform("writeUnitQuantityOfHeat", {std::any(unit)});
}
QCoro::Task<std::string> FakeDriver::readUnitPower() {
    return answer<std::string>("readUnitPower", {});
}
QCoro::Task<> FakeDriver::writeUnitPower(std::string unit) {
    return perform("writeUnitPower", {std::any(unit)});
}
QCoro::Task<> FakeDriver::writeUnitTemperature(std::string unit) {
    return perform("writeUnitTemperature", {std::any(unit)});
}
QCoro::Task<std::string> FakeDriver::readCurrencyUnit() {
    return answer<std::string>("readCurrencyUnit", {});
}
QCoro::Task<> FakeDriver::writeCurrencyUnit(std::string currency) {
    return perform("writeCurrencyUnit", {std::any(currency)});
}
QCoro::Task<std::optional<double>> FakeDriver::readCostsPerUnit() {
    return answer<std::optional<double>>("readCostsPerUnit", {});
}
QCoro::Task<> FakeDriver::writeCostsPerUnit(double value) {
    return perform("writeCostsPerUnit", {std::any(value)});
}
// Not an optional, so without a stored answer this gives a value-initialised AlarmMeasurand.
QCoro::Task<AlarmMeasurand> FakeDriver::readAlarmMeasurand() {
    return answer<AlarmMeasurand>("readAlarmMeasurand", {});
}
QCoro::Task<> FakeDriver::writeAlarmMeasurand(AlarmMeasurand value) {
    return perform("writeAlarmMeasurand", {std::any(value)});
}
// Keyed apart from getAlarmMode further down. Setting an answer or a failure for one does not
// affect the other.
QCoro::Task<std::string> FakeDriver::readAlarmMode() {
    return answer<std::string>("readAlarmMode", {});
}
QCoro::Task<> FakeDriver::writeAlarmMode(std::string mode) {
    return perform("writeAlarmMode", {std::any(mode)});
}
QCoro::Task<std::optional<double>> FakeDriver::readAlarmUpperLimit() {
    return answer<std::optional<double>>("readAlarmUpperLimit", {});
}
QCoro::Task<> FakeDriver::writeAlarmUpperLimit(double value) {
    return perform("writeAlarmUpperLimit", {std::any(value)});
}
QCoro::Task<std::optional<double>> FakeDriver::readAlarmLowerLimit() {
    return answer<std::optional<double>>("readAlarmLowerLimit", {});
}
QCoro::Task<> FakeDriver::writeAlarmLowerLimit(double value) {
    return perform("writeAlarmLowerLimit", {std::any(value)});
}
QCoro::Task<std::string> FakeDriver::readPipeMaterial() {
    return answer<std::string>("readPipeMaterial", {});
}
QCoro::Task<> FakeDriver::writePipeMaterial(std::string material) {
    return perform("writePipeMaterial", {std::any(material)});
}
QCoro::Task<std::optional<double>> FakeDriver::readOuterPipeDiameter() {
    return answer<std::optional<double>>("readOuterPipeDiameter", {});
}
QCoro::Task<> FakeDriver::writeOuterPipeDiameter(double value) {
    return perform("writeOuterPipeDiameter", {std::any(value)});
}
QCoro::Task<std::optional<double>> FakeDriver::readInnerPipeDiameter() {
    return answer<std::optional<double>>("readInnerPipeDiameter", {});
}
QCoro::Task<> FakeDriver::writeInnerPipeDiameter(double value) {
    return perform("writeInnerPipeDiameter", {std::any(value)});
}
QCoro::Task<std::optional<double>> FakeDriver::readPipeWallThickness() {
    return answer<std::optional<double>>("readPipeWallThickness", {});
}
QCoro::Task<> FakeDriver::writePipeWallThickness(double value) {
    return perform("writePipeWallThickness", {std::any(value)});
}
QCoro::Task<std::string> FakeDriver::readLinerMaterial() {
    return answer<std::string>("readLinerMaterial", {});
}
QCoro::Task<> FakeDriver::writeLinerMaterial(std::string material) {
    return perform("writeLinerMaterial", {std::any(material)});
}
QCoro::Task<std::optional<double>> FakeDriver::readLinerThickness() {
    return answer<std::optional<double>>("readLinerThickness", {});
}
QCoro::Task<> FakeDriver::writeLinerThickness(double value) {
    return perform("writeLinerThickness", {std::any(value)});
}
QCoro::Task<std::string> FakeDriver::readFluidType() {
    return answer<std::string>("readFluidType", {});
}
QCoro::Task<> FakeDriver::writeFluidType(std::string fluid) {
    return perform("writeFluidType", {std::any(fluid)});
}
QCoro::Task<std::string> FakeDriver::readMeasurementMethod() {
    return answer<std::string>("readMeasurementMethod", {});
}
QCoro::Task<> FakeDriver::writeMeasurementMethod(std::string method) {
    return perform("writeMeasurementMethod", {std::any(method)});
}
QCoro::Task<std::string> FakeDriver::readTransducerType() {
    return answer<std::string>("readTransducerType", {});
}
QCoro::Task<> FakeDriver::writeTransducerType(std::string type) {
    return perform("writeTransducerType", {std::any(type)});
}
QCoro::Task<std::string> FakeDriver::readDistanceUnit() {
    return answer<std::string>("readDistanceUnit", {});
}
QCoro::Task<> FakeDriver::writeDistanceUnit(std::string unit) {
    return perform("writeDistanceUnit", {std::any(unit)});
}
QCoro::Task<std::optional<double>> FakeDriver::readFlowVelocityThreshold() {
    return answer<std::optional<double>>("readFlowVelocityThreshold", {});
}
QCoro::Task<> FakeDriver::writeFlowVelocityThreshold(double value) {
    return perform("writeFlowVelocityThreshold", {std::any(value)});
}
QCoro::Task<std::optional<int>> FakeDriver::readDampingTime() {
    return answer<std::optional<int>>("readDampingTime", {});
}
// Takes a double although readDampingTime answers an optional int. The logged argument must
// therefore be cast to double, while the stored answer must be an int or a std::optional<int>.
QCoro::Task<> FakeDriver::writeDampingTime(double seconds) {
    return perform("writeDampingTime", {std::any(seconds)});
}
QCoro::Task<std::optional<double>> FakeDriver::readManualCompensationTemp() {
    return answer<std::optional<double>>("readManualCompensationTemp", {});
}
QCoro::Task<> FakeDriver::writeManualCompensationTemp(double value) {
    return perform("writeManualCompensationTemp", {std::any(value)});
}
// The channel is logged but takes no part in the lookup: channels 0 and 1 get the same answer. A
// test that needs different types per channel has to change the stored answer between the calls.
QCoro::Task<ThermometerCouple> FakeDriver::readThermocoupleType(int channel) {
    return answer<ThermometerCouple>("readThermocoupleType", {std::any(channel)});
}
QCoro::Task<> FakeDriver::writeThermocoupleType(int channel, ThermometerCouple type) {
    return perform("writeThermocoupleType", {std::any(channel), std::any(type)});
}
QCoro::Task<std::optional<double>> FakeDriver::readTemperatureChannelOffset(int channel) {
    return answer<std::optional<double>>("readTemperatureChannelOffset", {std::any(channel)});
}
// Arguments are logged in parameter order: args[0] is the int channel and args[1] the double
// offset.
QCoro::Task<> FakeDriver::writeTemperatureChannelOffset(int channel, double offset) {
    return perform("writeTemperatureChannelOffset", {std::any(channel), std::any(offset)});
}
QCoro::Task<GravitySetting> FakeDriver::getGravityValue() {
    return answer<GravitySetting>("getGravityValue", {});
}
QCoro::Task<> FakeDriver::setGravityValue(GravitySetting value) {
    return perform("setGravityValue", {std::any(value)});
}
QCoro::Task<std::optional<double>> FakeDriver::getAreaValue() {
    return answer<std::optional<double>>("getAreaValue", {});
}
QCoro::Task<> FakeDriver::setAreaValue(double value) {
    return perform("setAreaValue", {std::any(value)});
}
QCoro::Task<std::string> FakeDriver::getAreaUnit() {
    return answer<std::string>("getAreaUnit", {});
}
QCoro::Task<> FakeDriver::setAreaUnit(std::string unit) {
    return perform("setAreaUnit", {std::any(unit)});
}
QCoro::Task<std::string> FakeDriver::getWeightUnit() {
    return answer<std::string>("getWeightUnit", {});
}
QCoro::Task<> FakeDriver::setWeightUnit(std::string unit) {
    return perform("setWeightUnit", {std::any(unit)});
}
// The test may store a plain AlarmLimits or a whole optional. With nothing stored, the result is a
// filled optional around a default AlarmLimits, so code that handles missing limits is reached
// only by storing an empty optional.
QCoro::Task<std::optional<AlarmLimits>> FakeDriver::getAlarmLimits() {
    return answer<std::optional<AlarmLimits>>("getAlarmLimits", {});
}
QCoro::Task<> FakeDriver::setAlarmLimits(AlarmLimits limits) {
    return perform("setAlarmLimits", {std::any(limits)});
}
QCoro::Task<std::string> FakeDriver::getAlarmMode() {
    return answer<std::string>("getAlarmMode", {});
}
QCoro::Task<> FakeDriver::setAlarmMode(std::string mode) {
    return perform("setAlarmMode", {std::any(mode)});
}
QCoro::Task<std::optional<MeasuringDirection>> FakeDriver::getMeasuringDirection() {
    return answer<std::optional<MeasuringDirection>>("getMeasuringDirection", {});
}
QCoro::Task<> FakeDriver::setMeasuringDirection(MeasuringDirection direction) {
    return perform("setMeasuringDirection", {std::any(direction)});
}
QCoro::Task<std::optional<double>> FakeDriver::getZerosThreshold() {
    return answer<std::optional<double>>("getZerosThreshold", {});
}
QCoro::Task<> FakeDriver::setZerosThreshold(double value) {
    return perform("setZerosThreshold", {std::any(value)});
}
QCoro::Task<int> FakeDriver::getDataLoggingSamplingRate() {
    return answer<int>("getDataLoggingSamplingRate", {});
}
QCoro::Task<> FakeDriver::setDataLoggingSamplingRate(int rate) {
    return perform("setDataLoggingSamplingRate", {std::any(rate)});
}
// A read with an argument: the unit can be checked in the log but does not change the answer, and
// no conversion takes place.
QCoro::Task<LoggingCondition> FakeDriver::getDataLoggingStartCondition(std::string unit) {
    return answer<LoggingCondition>("getDataLoggingStartCondition", {std::any(unit)});
}
QCoro::Task<> FakeDriver::setDataLoggingStartCondition(LoggingCondition condition, std::string unit) {
    return perform("setDataLoggingStartCondition", {std::any(condition), std::any(unit)});
}
QCoro::Task<LoggingCondition> FakeDriver::getDataLoggingStopCondition(std::string unit) {
    return answer<LoggingCondition>("getDataLoggingStopCondition", {std::any(unit)});
}
QCoro::Task<> FakeDriver::setDataLoggingStopCondition(LoggingCondition condition, std::string unit) {
    return perform("setDataLoggingStopCondition", {std::any(condition), std::any(unit)});
}
QCoro::Task<std::vector<ChannelState>> FakeDriver::getChannelStatesAndTcTypes() {
    return answer<std::vector<ChannelState>>("getChannelStatesAndTcTypes", {});
}
// The whole vector is boxed as one argument. Writing four states gives an args of size 1, whose
// single element casts to std::vector<ChannelState>.
QCoro::Task<> FakeDriver::setChannelStatesAndTcTypes(std::vector<ChannelState> states) {
    return perform("setChannelStatesAndTcTypes", {std::any(states)});
}
QCoro::Task<std::vector<AlarmLimits>> FakeDriver::getAlarmStatesAndValues() {
    return answer<std::vector<AlarmLimits>>("getAlarmStatesAndValues", {});
}
QCoro::Task<> FakeDriver::setAlarmStatesAndValues(std::vector<AlarmLimits> limits) {
    return perform("setAlarmStatesAndValues", {std::any(limits)});
}
QCoro::Task<std::vector<ChannelOffset>> FakeDriver::getOffsetStatesAndValues() {
    return answer<std::vector<ChannelOffset>>("getOffsetStatesAndValues", {});
}
QCoro::Task<> FakeDriver::setOffsetStatesAndValues(std::vector<ChannelOffset> offsets) {
    return perform("setOffsetStatesAndValues", {std::any(offsets)});
}
QCoro::Task<std::string> FakeDriver::getTemperatureUnit() {
    return answer<std::string>("getTemperatureUnit", {});
}
QCoro::Task<> FakeDriver::setTemperatureUnits(std::string unit) {
    return perform("setTemperatureUnits", {std::any(unit)});
}
// Answers an int, while setMaterial logs a string, so a written material cannot be stored
// unchanged as the answer to this read.
QCoro::Task<int> FakeDriver::getMaterial() {
    return answer<int>("getMaterial", {});
}
QCoro::Task<> FakeDriver::setMaterial(std::string material) {
    return perform("setMaterial", {std::any(material)});
}
QCoro::Task<int> FakeDriver::getSelectedCustomMaterial() {
    return answer<int>("getSelectedCustomMaterial", {});
}
QCoro::Task<> FakeDriver::setSelectedCustomMaterial(int number) {
    return perform("setSelectedCustomMaterial", {std::any(number)});
}
QCoro::Task<std::vector<bool>> FakeDriver::getNumberCustomMaterialsSet() {
    return answer<std::vector<bool>>("getNumberCustomMaterialsSet", {});
}
QCoro::Task<CustomMaterial> FakeDriver::getCustomMaterial(int number) {
    return answer<CustomMaterial>("getCustomMaterial", {std::any(number)});
}
QCoro::Task<std::string> FakeDriver::getMoistureType() {
    return answer<std::string>("getMoistureType", {});
}
QCoro::Task<> FakeDriver::setMoistureType(std::string type) {
    return perform("setMoistureType", {std::any(type)});
}
QCoro::Task<std::string> FakeDriver::moistureUnit() {
    return answer<std::string>("moistureUnit", {});
}
QCoro::Task<TemperatureCompensation> FakeDriver::getTemperatureCompensation() {
    return answer<TemperatureCompensation>("getTemperatureCompensation", {});
}
// The mode is args[0] as std::string and the temperature is args[1] as double.
QCoro::Task<> FakeDriver::setTemperatureCompensation(std::string mode, double temperature) {
    return perform("setTemperatureCompensation", {std::any(mode), std::any(temperature)});
}
QCoro::Task<std::string> FakeDriver::getSaveSingleMeasures() {
    return answer<std::string>("getSaveSingleMeasures", {});
}
QCoro::Task<> FakeDriver::setSaveSingleMeasures(std::string mode) {
    return perform("setSaveSingleMeasures", {std::any(mode)});
}
QCoro::Task<std::string> FakeDriver::readUnitYuna() {
    return answer<std::string>("readUnitYuna", {});
}
// The key is plural, unlike the singular readUnitYuna. The two names must be set and queried
// separately.
QCoro::Task<> FakeDriver::writeUnitsYuna(std::string unit) {
    return perform("writeUnitsYuna", {std::any(unit)});
}
QCoro::Task<std::optional<double>> FakeDriver::getOffsetValueYuna() {
    return answer<std::optional<double>>("getOffsetValueYuna", {});
}
QCoro::Task<> FakeDriver::setOffsetValueYuna(double value) {
    return perform("setOffsetValueYuna", {std::any(value)});
}
QCoro::Task<std::vector<std::string>> FakeDriver::getPredefinedCablesList() {
    return answer<std::vector<std::string>>("getPredefinedCablesList", {});
}
QCoro::Task<std::vector<std::string>> FakeDriver::getCustomCablesList() {
    return answer<std::vector<std::string>>("getCustomCablesList", {});
}
// Both index and type are logged, yet one stored CableModel answers for all combinations of them.
QCoro::Task<CableModel> FakeDriver::getPredefinedCableData(int index, CableType type) {
    return answer<CableModel>("getPredefinedCableData", {std::any(index), std::any(type)});
}
QCoro::Task<CableModel> FakeDriver::getCustomCableData(int index) {
    return answer<CableModel>("getCustomCableData", {std::any(index)});
}
QCoro::Task<CableModel> FakeDriver::getSelectedCableData() {
    return answer<CableModel>("getSelectedCableData", {});
}
// Selecting a cable does not change what getSelectedCableData answers. A test that expects the new
// selection to be read back must store it itself.
QCoro::Task<> FakeDriver::selectPredefinedCable(int index, CableType type) {
    return perform("selectPredefinedCable", {std::any(index), std::any(type)});
}
QCoro::Task<> FakeDriver::selectCustomCable(int index) {
    return perform("selectCustomCable", {std::any(index)});
}
QCoro::Task<> FakeDriver::addCustomCable(CableModel cable) {
    return perform("addCustomCable", {std::any(cable)});
}
QCoro::Task<> FakeDriver::deleteCustomCable(int index) {
    return perform("deleteCustomCable", {std::any(index)});
}
// Logged with an empty args vector, so the number of entries from callsOf is what a test can
// check. The cable lists in answers stay as they were.
QCoro::Task<> FakeDriver::deleteAllCustomCables() {
    return perform("deleteAllCustomCables", {});
}
QCoro::Task<std::string> FakeDriver::getRadiationUnit() {
    return answer<std::string>("getRadiationUnit", {});
}
QCoro::Task<std::string> FakeDriver::getPulsesUnit() {
    return answer<std::string>("getPulsesUnit", {});
}
QCoro::Task<DataLoggerMode> FakeDriver::getStartMode() {
    return answer<DataLoggerMode>("getStartMode", {});
}
QCoro::Task<> FakeDriver::setStartMode(DataLoggerMode mode) {
    return perform("setStartMode", {std::any(mode)});
}
QCoro::Task<DataLoggerMode> FakeDriver::getStopMode() {
    return answer<DataLoggerMode>("getStopMode", {});
}
QCoro::Task<> FakeDriver::setStopMode(DataLoggerMode mode) {
    return perform("setStopMode", {std::any(mode)});
}
QCoro::Task<DateTime> FakeDriver::getStartTime() {
    return answer<DateTime>("getStartTime", {});
}
QCoro::Task<> FakeDriver::setStartTime(DateTime value) {
    return perform("setStartTime", {std::any(value)});
}
QCoro::Task<DateTime> FakeDriver::getStopTime() {
    return answer<DateTime>("getStopTime", {});
}
QCoro::Task<> FakeDriver::setStopTime(DateTime value) {
    return perform("setStopTime", {std::any(value)});
}
QCoro::Task<int> FakeDriver::getSamplingInterval() {
    return answer<int>("getSamplingInterval", {});
}
QCoro::Task<> FakeDriver::setSamplingInterval(int value) {
    return perform("setSamplingInterval", {std::any(value)});
}
QCoro::Task<int> FakeDriver::getTimeInterval() {
    return answer<int>("getTimeInterval", {});
}
QCoro::Task<> FakeDriver::setTimeInterval(int value) {
    return perform("setTimeInterval", {std::any(value)});
}
QCoro::Task<DataLoggerStatus> FakeDriver::getDataLoggerStatus() {
    return answer<DataLoggerStatus>("getDataLoggerStatus", {});
}
// Uses answer and not perform because starting returns a status. That status has its own key:
// starting the logger does not alter what getDataLoggerStatus reports, and with nothing stored the
// result is a default DataLoggerStatus.
QCoro::Task<DataLoggerStatus> FakeDriver::startDataLogger() {
    return answer<DataLoggerStatus>("startDataLogger", {});
}
QCoro::Task<DataLoggerStatus> FakeDriver::stopDataLogger() {
    return answer<DataLoggerStatus>("stopDataLogger", {});
}
// The stored vector is copied but its shared pointers are not deep-copied, so the caller works on
// the same Record objects the test created.
QCoro::Task<std::vector<std::shared_ptr<Record>>> FakeDriver::getRecords() {
    return answer<std::vector<std::shared_ptr<Record>>>("getRecords", {});
}
QCoro::Task<std::vector<RecordData>> FakeDriver::getRecordData(int numberOfChannels,
                                                               std::shared_ptr<Record> record) {
    // The log holds a shared pointer to the record, which keeps the record alive for as long as
    // the entry stays in calls.
    return answer<std::vector<RecordData>>("getRecordData", {std::any(numberOfChannels), std::any(record)});
}
// The record remains in the stored getRecords answer. A test that reloads the list after a removal
// has to update that answer first.
QCoro::Task<> FakeDriver::removeRecord(std::shared_ptr<Record> record) {
    return perform("removeRecord", {std::any(record)});
}
QCoro::Task<> FakeDriver::deleteAllRecords() {
    return perform("deleteAllRecords", {});
}
// Answers text, whereas setDateTime logs a DateTime, so the stored answer must be a std::string.
QCoro::Task<std::string> FakeDriver::getDateTime() {
    return answer<std::string>("getDateTime", {});
}
QCoro::Task<> FakeDriver::setDateTime(DateTime value) {
    return perform("setDateTime", {std::any(value)});
}
QCoro::Task<std::string> FakeDriver::getLanguage() {
    return answer<std::string>("getLanguage", {});
}
QCoro::Task<> FakeDriver::setLanguage(std::string language) {
    return perform("setLanguage", {std::any(language)});
}
// Without a stored answer this gives 0 in a filled optional, not an empty one; the other optional
// int reads below do the same.
QCoro::Task<std::optional<int>> FakeDriver::readDisplayBrightness() {
    return answer<std::optional<int>>("readDisplayBrightness", {});
}
QCoro::Task<> FakeDriver::writeDisplayBrightness(int value) {
    return perform("writeDisplayBrightness", {std::any(value)});
}
QCoro::Task<std::optional<int>> FakeDriver::readScreensaverTimer() {
    return answer<std::optional<int>>("readScreensaverTimer", {});
}
QCoro::Task<> FakeDriver::writeScreensaverTimer(int minutes) {
    return perform("writeScreensaverTimer", {std::any(minutes)});
}
QCoro::Task<std::optional<int>> FakeDriver::readScreensaverBrightness() {
    return answer<std::optional<int>>("readScreensaverBrightness", {});
}
QCoro::Task<> FakeDriver::writeScreensaverBrightness(int value) {
    return perform("writeScreensaverBrightness", {std::any(value)});
}
QCoro::Task<std::optional<int>> FakeDriver::readAutoPowerOffTimer() {
    return answer<std::optional<int>>("readAutoPowerOffTimer", {});
}
QCoro::Task<> FakeDriver::writeAutoPowerOffTimer(int minutes) {
    return perform("writeAutoPowerOffTimer", {std::any(minutes)});
}
QCoro::Task<std::string> FakeDriver::getTimeFormat() {
    return answer<std::string>("getTimeFormat", {});
}
QCoro::Task<> FakeDriver::setTimeFormat(std::string format) {
    return perform("setTimeFormat", {std::any(format)});
}
QCoro::Task<std::string> FakeDriver::getDateFormat() {
    return answer<std::string>("getDateFormat", {});
}
QCoro::Task<> FakeDriver::setDateFormat(std::string format) {
    return perform("setDateFormat", {std::any(format)});
}
QCoro::Task<std::string> FakeDriver::getDecimalSeparator() {
    return answer<std::string>("getDecimalSeparator", {});
}
QCoro::Task<> FakeDriver::setDecimalSeparator(std::string separator) {
    return perform("setDecimalSeparator", {std::any(separator)});
}
// Only logs the reset; answers, counters and flags keep their values.
QCoro::Task<> FakeDriver::resetDeviceSettings() {
    return perform("resetDeviceSettings", {});
}

} // namespace hc::test
