// The instrument operations: one pass-through per driver operation, each with its log line.
#include <type_traits>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/text_forms.h"
#include "app/link/serial_connection_service.h"

namespace hc {

namespace {

// The log forms of the values the operations pass through.
std::string logText(const std::string& value) {
    // The identity overload exists so that generic code, such as the list and optional templates
    // below, can call logText on strings as on other values.
    return value;
}
std::string logText(int value) {
    return std::to_string(value);
}
// Formatted by numberText, not by std::to_string, which would print 2.5 as 2.500000.
std::string logText(double value) {
    return numberText(value);
}
// Pass a std::string, not a string literal, to logText: a literal decays to a pointer, and the
// built-in conversion from pointer to bool wins over the one to std::string, so the call would
// land here and print "true".
std::string logText(bool value) {
    return value ? "true" : "false";
}
// The constraint limits this template to types that satisfy NamedEnum. A struct without its own
// overload therefore fails to compile instead of being caught here.
template <NamedEnum E> std::string logText(E value) {
    return textForm(value);
}
std::string logText(const DateTime& value) {
    return value.toString();
}
// The flags are converted, while the limit values are appended as the text they already are. With
// only the upper limit on and the values "100" and "0", the result is
// "AlarmLimits{upperLimitEnabled: true, lowerLimitEnabled: false, upperLimitValue: 100,
// lowerLimitValue: 0}".
std::string logText(const AlarmLimits& value) {
    return "AlarmLimits{upperLimitEnabled: " + logText(value.upperLimitEnabled) +
           ", lowerLimitEnabled: " + logText(value.lowerLimitEnabled) +
           ", upperLimitValue: " + value.upperLimitValue + ", lowerLimitValue: " + value.lowerLimitValue +
           "}";
}
std::string logText(const ChannelState& value) {
    return "ChannelState{enabled: " + logText(value.enabled) + ", type: " + textForm(value.type) + "}";
}
std::string logText(const ChannelOffset& value) {
    return "ChannelOffset{state: " + logText(value.state) + ", value: " + logText(value.value) + "}";
}
// The option is printed as its bare number, for example "gOption: 1", because it is held as a
// number and not as a named enum.
std::string logText(const GravitySetting& value) {
    return "GravitySetting{gOption: " + std::to_string(value.gOption) +
           ", gravityValue: " + logText(value.gravityValue) + "}";
}
std::string logText(const CableModel& value) {
    return value.textForm();
}
std::string logText(const TemperatureCompensation& value) {
    return value.textForm();
}
// The extra data is a variant, so its text is worked out first by visiting whichever alternative
// is held. An overload for each alternative other than std::monostate has to be declared above
// this function, because the call inside the generic lambda finds only what was visible at this
// point.
std::string logText(const LoggingCondition& value) {
    std::string data = std::visit(
        [](const auto& held) -> std::string {
            using Held = std::decay_t<decltype(held)>;
            // std::monostate marks a condition without extra data. Because the test is if
            // constexpr, the other branch is dropped for that type, and no logText overload for
            // std::monostate is needed.
            if constexpr (std::is_same_v<Held, std::monostate>) {
                return "null";
            } else {
                return logText(held);
            }
        },
        value.additionalData);
    // An absent unit prints as "null", just as absent data does. A condition with neither ends in
    // "additionalData: null, unit: null}".
    return "LoggingCondition{mode: " + textForm(value.mode) + ", additionalData: " + data +
           ", unit: " + value.unit.value_or("null") + "}";
}
// A null pointer is allowed and prints as "null", so a list of records that contains one can still
// be logged.
std::string logText(const std::shared_ptr<Record>& value) {
    return value ? value->textForm() : "null";
}
// Logs the number of points and not the points themselves, which keeps the line short however long
// the record is. A channel with 1200 points gives "RecordData{data: 1200 points}".
std::string logText(const RecordData& value) {
    return "RecordData{data: " + std::to_string(value.data.size()) + " points}";
}
// A read the instrument did not answer.
template <class T> std::string logText(const std::optional<T>& value) {
    // The inner call picks the overload for the held type. A present int 5 prints as "5", an empty
    // optional as "null".
    return value ? logText(*value) : "null";
}
// Writes each element with its own logText overload and lets bracketedList join them. A new
// overload for an element type belongs above this template: the inner call depends on T, and
// argument-dependent lookup does not reach into this unnamed namespace, so an overload declared
// further down would not be found.
template <class T> std::string logText(const std::vector<T>& values) {
    return bracketedList(values, [](const auto& value) {
        // Iterating a std::vector<bool> can yield a proxy object instead of a bool. The cast turns
        // it into a real bool before the overload is chosen.
        if constexpr (std::is_same_v<T, bool>) {
            return logText(static_cast<bool>(value));
        } else {
            return logText(value);
        }
    });
}

// Builds the error but does not throw it, so that the throw statement stays visible in the calling
// coroutine, after its log line. For the port COM3 the text is: No instrument driver for port
// "COM3".
TypeError noDriver(const DeviceModel& device) {
    return TypeError("No instrument driver for port \"" + device.port() + "\"");
}

// The operation group on the driver; a driver of a family without it cannot run the operation.
template <class Ops> Ops& operationsOf(DeviceDriver& driver, const std::string& operationName) {
    // This is a cast sideways: DeviceDriver and the group interface need not be related, it is
    // enough that the concrete driver derives publicly from both. The pointer form returns null on
    // failure, while a reference cast would throw std::bad_cast before the NotImplementedError
    // could be raised.
    auto* ops = dynamic_cast<Ops*>(&driver);
    if (!ops) {
        throw NotImplementedError(operationName);
    }
    // The reference points into the driver object and owns nothing, so the caller has to keep its
    // shared_ptr to the driver for as long as it uses the group.
    return *ops;
}

// Recovers the bare operation name from a log text, for use in the NotImplementedError.
// "unitFlowRate: " gives "unitFlowRate", and "writeThermocoupleType: channel 2, type: ..." gives
// "writeThermocoupleType", because the search stops at the first colon.
std::string operationName(const std::string& label) {
    const auto colon = label.find(':');
    // A text without a colon, such as "deleteAllRecords", is used whole.
    return colon == std::string::npos ? label : label.substr(0, colon);
}

} // namespace

// Finds the driver of the port, runs one reading operation on it, logs the label with the answer
// and returns the answer. Ops, R and Params are deduced from the member pointer, so a call site
// names only the label, the method and its arguments. There are three failures: no driver logs
// "null" and then throws the TypeError; a driver without the group throws NotImplementedError
// before anything is logged; an exception from the driver passes through, also without a log line.
// The label has to start with the operation name, since the error text is cut from it.
template <class Ops, class R, class... Params, class... Args>
QCoro::Task<R> SerialConnectionService::readOperation(DeviceModel device, std::string label,
                                                      QCoro::Task<R> (Ops::*operation)(Params...),
                                                      Args... args) {
    // The shared_ptr is a local of the coroutine, so the driver object stays alive across the
    // co_await even if the service lets go of its own reference in the meantime.
    std::shared_ptr<DeviceDriver> driver = driverForPort(device.port());
    // The optional stays empty only when there is no driver, which lets the code log first and
    // decide about the error afterwards. It also spares R from needing a default constructor.
    std::optional<R> result;
    if (driver) {
        Ops& ops = operationsOf<Ops>(*driver, operationName(label));
        // The arguments are moved into the call and must not be read afterwards. Holding the task
        // in a local keeps it in the coroutine frame while this coroutine is suspended.
        auto task = (ops.*operation)(std::move(args)...);
        result = co_await std::move(task);
    }
    // Reached with an answer or without a driver. With an answer "N" the unit reader logs
    // "getWeightUnit: N" after the prefix; without a driver it logs "getWeightUnit: null".
    logInfo(kLogPrefix + label + (result ? logText(*result) : std::string("null")));
    if (!result) {
        throw noDriver(device);
    }
    // The value is moved out of the optional, which is why the log line has to be written before
    // this point.
    co_return std::move(*result);
}

// The writing counterpart of readOperation. The complete log text, value included, is built by the
// caller, because the arguments are moved into the driver call before the line is written. The
// text is also the source of the name in a NotImplementedError, so it has to begin with the
// operation name, followed by a colon if anything comes after it.
template <class Ops, class... Params, class... Args>
QCoro::Task<> SerialConnectionService::writeOperation(DeviceModel device, std::string text,
                                                      QCoro::Task<> (Ops::*operation)(Params...),
                                                      Args... args) {
    std::shared_ptr<DeviceDriver> driver = driverForPort(device.port());
    if (driver) {
        // The group is looked up before the write and before the log line, so an operation the
        // driver does not offer reaches neither the instrument nor the log.
        Ops& ops = operationsOf<Ops>(*driver, operationName(text));
        auto task = (ops.*operation)(std::move(args)...);
        co_await std::move(task);
    }
    // Logged after the write has completed, so a write that throws leaves no line here. When there
    // is no driver the line is still written, and the TypeError follows it; a line in the log is
    // therefore no proof that the instrument received the value.
    logInfo(kLogPrefix + text);
    if (!driver) {
        throw noDriver(device);
    }
}

// Runs an operation without writing a log line of its own, for reads and for writes alike.
template <class Ops, class R, class... Params, class... Args>
QCoro::Task<R> SerialConnectionService::silentOperation(DeviceModel device,
                                                        QCoro::Task<R> (Ops::*operation)(Params...),
                                                        Args... args) {
    // The pointer is dereferenced on the next line without a test, so this relies on requireDriver
    // to throw when there is no driver instead of returning null. Holding the shared_ptr here
    // keeps the driver alive during the await.
    std::shared_ptr<DeviceDriver> driver = requireDriver(device);
    Ops& ops = operationsOf<Ops>(*driver, "");
    auto task = (ops.*operation)(std::move(args)...);
    // Returning the awaited expression directly also works when R is void, so the same template
    // serves resetDeviceSettings, which yields nothing, and the cable reads, which yield values.
    co_return co_await std::move(task);
}

// Repeats the steps of readOperation by hand because the log line differs: it shows the number
// that was requested where readOperation would show the answer. Changes to the error handling or
// the order of steps in readOperation have to be made here as well.
QCoro::Task<CustomMaterial> SerialConnectionService::getCustomMaterial(DeviceModel device, int number) {
    std::shared_ptr<DeviceDriver> driver = driverForPort(device.port());
    std::optional<CustomMaterial> result;
    if (driver) {
        // The name is passed as a literal, since there is no label to cut it from. A driver
        // without the moisture group throws here, before the log line.
        auto task =
            operationsOf<MoistureMeterOperations>(*driver, "getCustomMaterial").getCustomMaterial(number);
        result = co_await std::move(task);
    }
    // The number asked for, whatever the answer.
    logInfo(kLogPrefix + std::string("getCustomMaterial: ") + logText(number));
    // An empty result can only mean that no driver was found, because a driver that fails throws
    // out of the await above. The log line has been written by then and looks the same as for a
    // successful read.
    if (!result) {
        throw noDriver(device);
    }
    co_return std::move(*result);
}

// A plain function, not a coroutine: it starts the inner coroutine and returns its task. Its own
// parameters are gone once it returns, so they are moved into the inner call, which takes them by
// value. The other one-line operations below rely on the same rule; passing a reference on would
// leave the coroutine with a dangling one after its first suspension.
QCoro::Task<std::vector<std::string>> SerialConnectionService::getPredefinedCablesList(DeviceModel device) {
    return silentOperation(std::move(device), &CableTesterOperations::getPredefinedCablesList);
}
QCoro::Task<std::vector<std::string>> SerialConnectionService::getCustomCablesList(DeviceModel device) {
    return silentOperation(std::move(device), &CableTesterOperations::getCustomCablesList);
}
// Index and type go to the driver as given. No range check is made here, so the answer to an index
// outside the list is up to the driver.
QCoro::Task<CableModel> SerialConnectionService::getPredefinedCableData(DeviceModel device, int index,
                                                                        CableType type) {
    return silentOperation(std::move(device), &CableTesterOperations::getPredefinedCableData, index, type);
}
QCoro::Task<CableModel> SerialConnectionService::getCustomCableData(DeviceModel device, int index) {
    return silentOperation(std::move(device), &CableTesterOperations::getCustomCableData, index);
}
QCoro::Task<CableModel> SerialConnectionService::getSelectedCableData(DeviceModel device) {
    return silentOperation(std::move(device), &CableTesterOperations::getSelectedCableData);
}
// The only write that goes through silentOperation. As no log line is written here, the log shows
// no trace of a reset at this level.
QCoro::Task<> SerialConnectionService::resetDeviceSettings(DeviceModel device) {
    return silentOperation(std::move(device), &GeneralSettingsOperations::resetDeviceSettings);
}

// The log line lists the text form of each record, so its length grows with the number of records.
// An empty list from the driver is a normal answer and is returned as such, not turned into an
// error.
QCoro::Task<std::vector<std::shared_ptr<Record>>> SerialConnectionService::getRecords(DeviceModel device) {
    return readOperation(std::move(device), "getRecords: ", &RecordOperations::getRecords);
}
QCoro::Task<std::vector<RecordData>> SerialConnectionService::getRecordData(DeviceModel device,
                                                                            std::shared_ptr<Record> record) {
    // Read before the call because device is moved in the same argument list, and C++ does not fix
    // the order in which arguments are evaluated. Calling device.numberOfChannels() inside the
    // call could read an object that has already been moved from.
    const int channels = device.numberOfChannels();
    // The label differs from the method name, so a driver without the record group is reported as
    // "get Record data". The log shows the number of points per channel, not the data.
    return readOperation(std::move(device), "get Record data: ", &RecordOperations::getRecordData, channels,
                         std::move(record));
}

// The pattern for the readers that follow: the label repeats the name of the service method, not
// that of the driver method, so both the log and a NotImplementedError say "unitFlowRate" where
// the driver method is readUnitFlowRate.
QCoro::Task<std::string> SerialConnectionService::unitFlowRate(DeviceModel device) {
    return readOperation(std::move(device), "unitFlowRate: ", &FlowMeterOperations::readUnitFlowRate);
}

QCoro::Task<std::string> SerialConnectionService::unitFlowVelocity(DeviceModel device) {
    return readOperation(std::move(device), "unitFlowVelocity: ", &FlowMeterOperations::readUnitFlowVelocity);
}

QCoro::Task<std::string> SerialConnectionService::unitVolume(DeviceModel device) {
    return readOperation(std::move(device), "unitVolume: ", &FlowMeterOperations::readUnitVolume);
}

QCoro::Task<std::string> SerialConnectionService::unitQuantityOfHeat(DeviceModel device) {
    return readOperation(std::move(device),
                         "unitQuantityOfHeat: ", &FlowMeterOperations::readUnitQuantityOfHeat);
}

QCoro::Task<std::string> SerialConnectionService::unitPower(DeviceModel device) {
    return readOperation(std::move(device), "unitPower: ", &FlowMeterOperations::readUnitPower);
}

// The currency is a string of its own, read apart from the amount that costsPerUnit returns. A
// caller who shows a price needs both calls.
QCoro::Task<std::string> SerialConnectionService::currencyUnit(DeviceModel device) {
    return readOperation(std::move(device), "currencyUnit: ", &FlowMeterOperations::readCurrencyUnit);
}

QCoro::Task<std::optional<double>> SerialConnectionService::costsPerUnit(DeviceModel device) {
    return readOperation(std::move(device), "costsPerUnit: ", &FlowMeterOperations::readCostsPerUnit);
}

// The measurand comes back as an AlarmMeasurand, while readAlarmMode below gives the mode as a
// free string.
QCoro::Task<AlarmMeasurand> SerialConnectionService::readAlarmMeasurand(DeviceModel device) {
    return readOperation(std::move(device), "readAlarmMeasurand: ", &FlowMeterOperations::readAlarmMeasurand);
}

QCoro::Task<std::string> SerialConnectionService::readAlarmMode(DeviceModel device) {
    return readOperation(std::move(device), "readAlarmMode: ", &FlowMeterOperations::readAlarmMode);
}

QCoro::Task<std::optional<double>> SerialConnectionService::readAlarmUpperLimit(DeviceModel device) {
    return readOperation(std::move(device),
                         "readAlarmUpperLimit: ", &FlowMeterOperations::readAlarmUpperLimit);
}

QCoro::Task<std::optional<double>> SerialConnectionService::readAlarmLowerLimit(DeviceModel device) {
    return readOperation(std::move(device),
                         "readAlarmLowerLimit: ", &FlowMeterOperations::readAlarmLowerLimit);
}

// A bare noun in this flow meter block reads. Further down, in the force gauge block, names of the
// same form such as areaValue write.
QCoro::Task<std::string> SerialConnectionService::pipeMaterial(DeviceModel device) {
    return readOperation(std::move(device), "pipeMaterial: ", &FlowMeterOperations::readPipeMaterial);
}

QCoro::Task<std::optional<double>> SerialConnectionService::outerPipeDiameter(DeviceModel device) {
    return readOperation(std::move(device),
                         "outerPipeDiameter: ", &FlowMeterOperations::readOuterPipeDiameter);
}

QCoro::Task<std::optional<double>> SerialConnectionService::readInnerPipeDiameter(DeviceModel device) {
    return readOperation(std::move(device),
                         "readInnerPipeDiameter: ", &FlowMeterOperations::readInnerPipeDiameter);
}

QCoro::Task<std::optional<double>> SerialConnectionService::pipeWallThickness(DeviceModel device) {
    return readOperation(std::move(device),
                         "pipeWallThickness: ", &FlowMeterOperations::readPipeWallThickness);
}

QCoro::Task<std::string> SerialConnectionService::linerMaterial(DeviceModel device) {
    return readOperation(std::move(device), "linerMaterial: ", &FlowMeterOperations::readLinerMaterial);
}

QCoro::Task<std::optional<double>> SerialConnectionService::linerThickness(DeviceModel device) {
    return readOperation(std::move(device), "linerThickness: ", &FlowMeterOperations::readLinerThickness);
}

// The text is the driver's answer, passed on without being checked against a list of known fluids.
QCoro::Task<std::string> SerialConnectionService::fluidType(DeviceModel device) {
    return readOperation(std::move(device), "fluidType: ", &FlowMeterOperations::readFluidType);
}

QCoro::Task<std::string> SerialConnectionService::measurementMethod(DeviceModel device) {
    return readOperation(std::move(device),
                         "measurementMethod: ", &FlowMeterOperations::readMeasurementMethod);
}

QCoro::Task<std::string> SerialConnectionService::readTransducerType(DeviceModel device) {
    return readOperation(std::move(device), "readTransducerType: ", &FlowMeterOperations::readTransducerType);
}

// The unit is fetched separately from the diameters and thicknesses above. Those come back as bare
// numbers, and nothing here converts them to this unit.
QCoro::Task<std::string> SerialConnectionService::distanceUnit(DeviceModel device) {
    return readOperation(std::move(device), "distanceUnit: ", &FlowMeterOperations::readDistanceUnit);
}

QCoro::Task<std::optional<double>> SerialConnectionService::flowVelocityThreshold(DeviceModel device) {
    return readOperation(std::move(device),
                         "flowVelocityThreshold: ", &FlowMeterOperations::readFlowVelocityThreshold);
}

QCoro::Task<std::optional<int>> SerialConnectionService::dampingTime(DeviceModel device) {
    return readOperation(std::move(device), "dampingTime: ", &FlowMeterOperations::readDampingTime);
}

QCoro::Task<std::optional<double>> SerialConnectionService::manualCompensationTemp(DeviceModel device) {
    return readOperation(std::move(device),
                         "manualCompensationTemp: ", &FlowMeterOperations::readManualCompensationTemp);
}

// The channel goes to the driver but is not part of the log line, which shows only the type. The
// writing counterpart, writeThermocoupleType, logs both.
QCoro::Task<ThermometerCouple> SerialConnectionService::thermocoupleType(DeviceModel device, int channel) {
    return readOperation(std::move(device), "thermocoupleType: ", &FlowMeterOperations::readThermocoupleType,
                         std::move(channel));
}

// As with thermocoupleType, only the answer is logged and not the channel it belongs to.
QCoro::Task<std::optional<double>> SerialConnectionService::temperatureChannelOffset(DeviceModel device,
                                                                                     int channel) {
    return readOperation(std::move(device),
                         "temperatureChannelOffset: ", &FlowMeterOperations::readTemperatureChannelOffset,
                         std::move(channel));
}

// Returns the option and the value in one GravitySetting. The matching write is gravityModel, not
// a method named setGravityValue.
QCoro::Task<GravitySetting> SerialConnectionService::getGravityValue(DeviceModel device) {
    return readOperation(std::move(device), "getGravityValue: ", &ForceGaugeOperations::getGravityValue);
}

QCoro::Task<std::optional<double>> SerialConnectionService::getAreaValue(DeviceModel device) {
    return readOperation(std::move(device), "getAreaValue: ", &ForceGaugeOperations::getAreaValue);
}

QCoro::Task<std::string> SerialConnectionService::getAreaUnit(DeviceModel device) {
    return readOperation(std::move(device), "getAreaUnit: ", &ForceGaugeOperations::getAreaUnit);
}

QCoro::Task<std::string> SerialConnectionService::getWeightUnit(DeviceModel device) {
    return readOperation(std::move(device), "getWeightUnit: ", &ForceGaugeOperations::getWeightUnit);
}

// Returns the one pair of limits of a force gauge. The limits of a thermometer's channels come as
// a list from getAlarmStatesAndValues, which uses another group.
QCoro::Task<std::optional<AlarmLimits>> SerialConnectionService::getAlarmLimits(DeviceModel device) {
    return readOperation(std::move(device), "getAlarmLimits: ", &ForceGaugeOperations::getAlarmLimits);
}

QCoro::Task<std::string> SerialConnectionService::getAlarmMode(DeviceModel device) {
    return readOperation(std::move(device), "getAlarmMode: ", &ForceGaugeOperations::getAlarmMode);
}

QCoro::Task<std::optional<MeasuringDirection>>
SerialConnectionService::getMeasuringDirection(DeviceModel device) {
    return readOperation(std::move(device),
                         "getMeasuringDirection: ", &ForceGaugeOperations::getMeasuringDirection);
}

QCoro::Task<std::optional<double>> SerialConnectionService::getZerosThreshold(DeviceModel device) {
    return readOperation(std::move(device), "getZerosThreshold: ", &ForceGaugeOperations::getZerosThreshold);
}

QCoro::Task<int> SerialConnectionService::getDataLoggingSamplingRate(DeviceModel device) {
    return readOperation(std::move(device),
                         "getDataLoggingSamplingRate: ", &ForceGaugeOperations::getDataLoggingSamplingRate);
}

// The requested unit is not in the label. The unit shown in the log line is the one stored in the
// returned condition, or "null" if it has none.
QCoro::Task<LoggingCondition> SerialConnectionService::getDataLoggingStartCondition(DeviceModel device,
                                                                                    std::string unit) {
    return readOperation(std::move(device), "getDataLoggingStartCondition: ",
                         &ForceGaugeOperations::getDataLoggingStartCondition, std::move(unit));
}

QCoro::Task<LoggingCondition> SerialConnectionService::getDataLoggingStopCondition(DeviceModel device,
                                                                                   std::string unit) {
    return readOperation(std::move(device),
                         "getDataLoggingStopCondition: ", &ForceGaugeOperations::getDataLoggingStopCondition,
                         std::move(unit));
}

// The label is free text, so a NotImplementedError raised from here would carry "channel states
// and tc types" as the operation name. A search of the log for the method name finds only the
// write, setChannelStatesAndTcTypes.
QCoro::Task<std::vector<ChannelState>>
SerialConnectionService::getChannelStatesAndTcTypes(DeviceModel device) {
    return readOperation(std::move(device),
                         "channel states and tc types: ", &ThermometerOperations::getChannelStatesAndTcTypes);
}

// Shares the AlarmLimits type with the force gauge's getAlarmLimits, but goes to the thermometer
// group and returns a list. The label is again free text.
QCoro::Task<std::vector<AlarmLimits>> SerialConnectionService::getAlarmStatesAndValues(DeviceModel device) {
    return readOperation(std::move(device),
                         "alarm states and values: ", &ThermometerOperations::getAlarmStatesAndValues);
}

QCoro::Task<std::vector<ChannelOffset>>
SerialConnectionService::getOffsetStatesAndValues(DeviceModel device) {
    return readOperation(std::move(device),
                         "getOffsetStatesAndValues: ", &ThermometerOperations::getOffsetStatesAndValues);
}

// The plural name maps to the driver's getTemperatureUnit; a single unit string comes back.
QCoro::Task<std::string> SerialConnectionService::temperatureUnits(DeviceModel device) {
    return readOperation(std::move(device), "temperatureUnits: ", &ThermometerOperations::getTemperatureUnit);
}

// Returns the driver's number for the material. setMaterial takes a string, so the two are not
// each other's inverse.
QCoro::Task<int> SerialConnectionService::getMaterial(DeviceModel device) {
    return readOperation(std::move(device), "getMaterial: ", &MoistureMeterOperations::getMaterial);
}

QCoro::Task<int> SerialConnectionService::getSelectedCustomMaterial(DeviceModel device) {
    return readOperation(std::move(device),
                         "getSelectedCustomMaterial: ", &MoistureMeterOperations::getSelectedCustomMaterial);
}

// The result is a list of flags, logged as true and false through the bool branch of the list
// template. It does not hold a count.
QCoro::Task<std::vector<bool>> SerialConnectionService::getNumberCustomMaterialsSet(DeviceModel device) {
    return readOperation(std::move(device), "getNumberCustomMaterialsSet: ",
                         &MoistureMeterOperations::getNumberCustomMaterialsSet);
}

QCoro::Task<std::string> SerialConnectionService::getMoistureType(DeviceModel device) {
    return readOperation(std::move(device), "getMoistureType: ", &MoistureMeterOperations::getMoistureType);
}

// The driver derives this from the selected material, as its interface describes, so a value kept
// by the caller can be out of date after setMaterial.
QCoro::Task<std::string> SerialConnectionService::moistureUnit(DeviceModel device) {
    return readOperation(std::move(device), "moistureUnit: ", &MoistureMeterOperations::moistureUnit);
}

QCoro::Task<TemperatureCompensation> SerialConnectionService::getTemperatureCompensation(DeviceModel device) {
    return readOperation(std::move(device), "getTemperatureCompensation: ",
                         &MoistureMeterOperations::getTemperatureCompensation);
}

QCoro::Task<std::string> SerialConnectionService::getSaveSingleMeasures(DeviceModel device) {
    return readOperation(std::move(device),
                         "getSaveSingleMeasures: ", &MoistureMeterOperations::getSaveSingleMeasures);
}

// The service name is plural while the driver method is readUnitYuna. The label follows the
// service name.
QCoro::Task<std::string> SerialConnectionService::readUnitsYuna(DeviceModel device) {
    return readOperation(std::move(device), "readUnitsYuna: ", &CableTesterOperations::readUnitYuna);
}

QCoro::Task<std::optional<double>> SerialConnectionService::getOffsetValueYuna(DeviceModel device) {
    return readOperation(std::move(device),
                         "getOffsetValueYuna: ", &CableTesterOperations::getOffsetValueYuna);
}

// The radiation units are only read. There is no matching write in the service, because the group
// offers none.
QCoro::Task<std::string> SerialConnectionService::getRadiationUnit(DeviceModel device) {
    return readOperation(std::move(device),
                         "getRadiationUnit: ", &RadiationMeterOperations::getRadiationUnit);
}

QCoro::Task<std::string> SerialConnectionService::getPulsesUnit(DeviceModel device) {
    return readOperation(std::move(device), "getPulsesUnit: ", &RadiationMeterOperations::getPulsesUnit);
}

QCoro::Task<DataLoggerMode> SerialConnectionService::getStartMode(DeviceModel device) {
    return readOperation(std::move(device), "getStartMode: ", &DataLoggerOperations::getStartMode);
}

QCoro::Task<DataLoggerMode> SerialConnectionService::getStopMode(DeviceModel device) {
    return readOperation(std::move(device), "getStopMode: ", &DataLoggerOperations::getStopMode);
}

QCoro::Task<DateTime> SerialConnectionService::getStartTime(DeviceModel device) {
    return readOperation(std::move(device), "getStartTime: ", &DataLoggerOperations::getStartTime);
}

// Start and stop time are read in two separate calls, so the pair is not a snapshot of a single
// moment: a change made between the two calls shows up in only one of them.
QCoro::Task<DateTime> SerialConnectionService::getStopTime(DeviceModel device) {
    return readOperation(std::move(device), "getStopTime: ", &DataLoggerOperations::getStopTime);
}

QCoro::Task<int> SerialConnectionService::getSamplingInterval(DeviceModel device) {
    return readOperation(std::move(device),
                         "getSamplingInterval: ", &DataLoggerOperations::getSamplingInterval);
}

QCoro::Task<int> SerialConnectionService::getTimeInterval(DeviceModel device) {
    return readOperation(std::move(device), "getTimeInterval: ", &DataLoggerOperations::getTimeInterval);
}

QCoro::Task<DataLoggerStatus> SerialConnectionService::getDataLoggerStatus(DeviceModel device) {
    return readOperation(std::move(device),
                         "getDataLoggerStatus: ", &DataLoggerOperations::getDataLoggerStatus);
}

// Uses the reading path although it changes the instrument, because the driver answers with a
// status that has to be logged and returned. The line is written only after the driver has
// answered; a start that throws is not logged here.
QCoro::Task<DataLoggerStatus> SerialConnectionService::startDataLogger(DeviceModel device) {
    return readOperation(std::move(device), "startDataLogger: ", &DataLoggerOperations::startDataLogger);
}

// Works like startDataLogger. The returned status is what the driver reports after the command, so
// a caller should look at it instead of assuming that logging has ended.
QCoro::Task<DataLoggerStatus> SerialConnectionService::stopDataLogger(DeviceModel device) {
    return readOperation(std::move(device), "stopDataLogger: ", &DataLoggerOperations::stopDataLogger);
}

// Maps to getDateTime, and the text that comes back is the driver's own form. It is not parsed
// into a DateTime, which is what setDate takes.
QCoro::Task<std::string> SerialConnectionService::getDate(DeviceModel device) {
    return readOperation(std::move(device), "getDate: ", &GeneralSettingsOperations::getDateTime);
}

QCoro::Task<std::string> SerialConnectionService::getLanguage(DeviceModel device) {
    return readOperation(std::move(device), "getLanguage: ", &GeneralSettingsOperations::getLanguage);
}

QCoro::Task<std::optional<int>> SerialConnectionService::readDisplayBrightness(DeviceModel device) {
    return readOperation(std::move(device),
                         "readDisplayBrightness: ", &GeneralSettingsOperations::readDisplayBrightness);
}

QCoro::Task<std::optional<int>> SerialConnectionService::readScreensaverTimer(DeviceModel device) {
    return readOperation(std::move(device),
                         "readScreensaverTimer: ", &GeneralSettingsOperations::readScreensaverTimer);
}

QCoro::Task<std::optional<int>> SerialConnectionService::readScreensaverBrightness(DeviceModel device) {
    return readOperation(std::move(device), "readScreensaverBrightness: ",
                         &GeneralSettingsOperations::readScreensaverBrightness);
}

// The driver's number is returned without conversion, as it is for the screensaver timer.
QCoro::Task<std::optional<int>> SerialConnectionService::readAutoPowerOffTimer(DeviceModel device) {
    return readOperation(std::move(device),
                         "readAutoPowerOffTimer: ", &GeneralSettingsOperations::readAutoPowerOffTimer);
}

QCoro::Task<std::string> SerialConnectionService::timeFormat(DeviceModel device) {
    return readOperation(std::move(device), "timeFormat: ", &GeneralSettingsOperations::getTimeFormat);
}

QCoro::Task<std::string> SerialConnectionService::dateFormat(DeviceModel device) {
    return readOperation(std::move(device), "dateFormat: ", &GeneralSettingsOperations::getDateFormat);
}

// The short name stands for the driver's getDecimalSeparator. The write is called
// setDecimalSeparator, so the names of the pair do not match.
QCoro::Task<std::string> SerialConnectionService::separator(DeviceModel device) {
    return readOperation(std::move(device), "separator: ", &GeneralSettingsOperations::getDecimalSeparator);
}

// The pattern for the writers that follow. The text is built first, while unit still holds its
// value, because unit is moved into the same call that receives the text; building it inside the
// argument list could read a string that has already been emptied. For the unit "l/h" the text is
// "writeUnitFlowRate: l/h".
QCoro::Task<> SerialConnectionService::writeUnitFlowRate(DeviceModel device, std::string unit) {
    std::string text = "writeUnitFlowRate: " + logText(unit);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeUnitFlowRate,
                          std::move(unit));
}

QCoro::Task<> SerialConnectionService::writeUnitFlowVelocity(DeviceModel device, std::string unit) {
    std::string text = "writeUnitFlowVelocity: " + logText(unit);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeUnitFlowVelocity,
                          std::move(unit));
}

QCoro::Task<> SerialConnectionService::writeUnitVolume(DeviceModel device, std::string unit) {
    std::string text = "writeUnitVolume: " + logText(unit);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeUnitVolume,
                          std::move(unit));
}

QCoro::Task<> SerialConnectionService::writeUnitQuantityOfHeat(DeviceModel device, std::string unit) {
    std::string text = "writeUnitQuantityOfHeat: " + logText(unit);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeUnitQuantityOfHeat,
                          std::move(unit));
}

QCoro::Task<> SerialConnectionService::writeUnitPower(DeviceModel device, std::string unit) {
    std::string text = "writeUnitPower: " + logText(unit);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeUnitPower,
                          std::move(unit));
}

// Goes to the flow meter group. setTemperatureUnits further down writes through the thermometer
// group, so the two can differ in whether a given driver supports them.
QCoro::Task<> SerialConnectionService::writeUnitTemperature(DeviceModel device, std::string unit) {
    std::string text = "writeUnitTemperature: " + logText(unit);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeUnitTemperature,
                          std::move(unit));
}

QCoro::Task<> SerialConnectionService::writeCurrencyUnit(DeviceModel device, std::string currency) {
    std::string text = "writeCurrencyUnit: " + logText(currency);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeCurrencyUnit,
                          std::move(currency));
}

// The std::move on a double is a plain copy. It only keeps the call in the same form as the
// writers with strings.
QCoro::Task<> SerialConnectionService::writeCostsPerUnit(DeviceModel device, double value) {
    std::string text = "writeCostsPerUnit: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeCostsPerUnit,
                          std::move(value));
}

QCoro::Task<> SerialConnectionService::writeAlarmMeasurand(DeviceModel device, AlarmMeasurand value) {
    std::string text = "writeAlarmMeasurand: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeAlarmMeasurand,
                          std::move(value));
}

QCoro::Task<> SerialConnectionService::writeAlarmMode(DeviceModel device, std::string mode) {
    std::string text = "writeAlarmMode: " + logText(mode);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeAlarmMode,
                          std::move(mode));
}

// The limit is forwarded without being compared with the lower one, so an upper limit below the
// lower limit reaches the driver as given. The order of two limit writes is up to the caller.
QCoro::Task<> SerialConnectionService::writeAlarmUpperLimit(DeviceModel device, double value) {
    std::string text = "writeAlarmUpperLimit: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeAlarmUpperLimit,
                          std::move(value));
}

QCoro::Task<> SerialConnectionService::writeAlarmLowerLimit(DeviceModel device, double value) {
    std::string text = "writeAlarmLowerLimit: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeAlarmLowerLimit,
                          std::move(value));
}

QCoro::Task<> SerialConnectionService::writePipeMaterial(DeviceModel device, std::string material) {
    std::string text = "writePipeMaterial: " + logText(material);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writePipeMaterial,
                          std::move(material));
}

QCoro::Task<> SerialConnectionService::writeOuterPipeDiameter(DeviceModel device, double value) {
    std::string text = "writeOuterPipeDiameter: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeOuterPipeDiameter,
                          std::move(value));
}

QCoro::Task<> SerialConnectionService::writeInnerPipeDiameter(DeviceModel device, double value) {
    std::string text = "writeInnerPipeDiameter: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeInnerPipeDiameter,
                          std::move(value));
}

// Writes only the wall thickness. The two pipe diameters are not adjusted here, so a caller that
// changes one dimension has to keep the others consistent.
QCoro::Task<> SerialConnectionService::writePipeWallThickness(DeviceModel device, double value) {
    std::string text = "writePipeWallThickness: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writePipeWallThickness,
                          std::move(value));
}

QCoro::Task<> SerialConnectionService::writeLinerMaterial(DeviceModel device, std::string material) {
    std::string text = "writeLinerMaterial: " + logText(material);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeLinerMaterial,
                          std::move(material));
}

QCoro::Task<> SerialConnectionService::writeLinerThickness(DeviceModel device, double value) {
    std::string text = "writeLinerThickness: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeLinerThickness,
                          std::move(value));
}

QCoro::Task<> SerialConnectionService::writeFluidType(DeviceModel device, std::string fluid) {
    std::string text = "writeFluidType: " + logText(fluid);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeFluidType,
                          std::move(fluid));
}

QCoro::Task<> SerialConnectionService::writeMeasurementMethod(DeviceModel device, std::string method) {
    std::string text = "writeMeasurementMethod: " + logText(method);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeMeasurementMethod,
                          std::move(method));
}

QCoro::Task<> SerialConnectionService::writeTransducerType(DeviceModel device, std::string type) {
    std::string text = "writeTransducerType: " + logText(type);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeTransducerType,
                          std::move(type));
}

QCoro::Task<> SerialConnectionService::writeDistanceUnit(DeviceModel device, std::string unit) {
    std::string text = "writeDistanceUnit: " + logText(unit);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeDistanceUnit,
                          std::move(unit));
}

// Forwarded as a bare number. Nothing here attaches or converts a unit, so the value has to be in
// the unit the driver expects.
QCoro::Task<> SerialConnectionService::writeFlowVelocityThreshold(DeviceModel device, double value) {
    std::string text = "writeFlowVelocityThreshold: " + logText(value);
    return writeOperation(std::move(device), std::move(text),
                          &FlowMeterOperations::writeFlowVelocityThreshold, std::move(value));
}

// Fractions reach the driver as given and appear in the log, while dampingTime reads the setting
// through an integer. The value read back can therefore differ from the one written.
QCoro::Task<> SerialConnectionService::writeDampingTime(DeviceModel device, double seconds) {
    std::string text = "writeDampingTime: " + logText(seconds);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeDampingTime,
                          std::move(seconds));
}

QCoro::Task<> SerialConnectionService::writeManualCompensationTemp(DeviceModel device, double value) {
    std::string text = "writeManualCompensationTemp: " + logText(value);
    return writeOperation(std::move(device), std::move(text),
                          &FlowMeterOperations::writeManualCompensationTemp, std::move(value));
}

QCoro::Task<> SerialConnectionService::writeThermocoupleType(DeviceModel device, int channel,
                                                             ThermometerCouple type) {
    // The text contains two colons. operationName cuts at the first one, so the error name stays
    // "writeThermocoupleType" whatever the channel and type are.
    std::string text = "writeThermocoupleType: channel " + logText(channel) + ", type: " + logText(type);
    return writeOperation(std::move(device), std::move(text), &FlowMeterOperations::writeThermocoupleType,
                          std::move(channel), std::move(type));
}

// Logs the channel as well as the offset, which the reading counterpart does not do.
QCoro::Task<> SerialConnectionService::writeTemperatureChannelOffset(DeviceModel device, int channel,
                                                                     double offset) {
    std::string text =
        "writeTemperatureChannelOffset: channel " + logText(channel) + ", offset: " + logText(offset);
    return writeOperation(std::move(device), std::move(text),
                          &FlowMeterOperations::writeTemperatureChannelOffset, std::move(channel),
                          std::move(offset));
}

// From here on the force gauge writers are named by bare nouns, without "set". This one is the
// counterpart of getGravityValue and calls setGravityValue.
QCoro::Task<> SerialConnectionService::gravityModel(DeviceModel device, GravitySetting value) {
    std::string text = "gravityModel: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &ForceGaugeOperations::setGravityValue,
                          std::move(value));
}

// Writes the area; getAreaValue reads it. The similar look of the flow meter readers, for example
// pipeMaterial, can mislead here.
QCoro::Task<> SerialConnectionService::areaValue(DeviceModel device, double value) {
    std::string text = "areaValue: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &ForceGaugeOperations::setAreaValue,
                          std::move(value));
}

QCoro::Task<> SerialConnectionService::areaUnit(DeviceModel device, std::string unit) {
    std::string text = "areaUnit: " + logText(unit);
    return writeOperation(std::move(device), std::move(text), &ForceGaugeOperations::setAreaUnit,
                          std::move(unit));
}

QCoro::Task<> SerialConnectionService::weightUnit(DeviceModel device, std::string unit) {
    std::string text = "weightUnit: " + logText(unit);
    return writeOperation(std::move(device), std::move(text), &ForceGaugeOperations::setWeightUnit,
                          std::move(unit));
}

// Sends both limits with their flags in one call, so there is no moment at which only one of them
// has been replaced, as there is with the two separate flow meter limit writes.
QCoro::Task<> SerialConnectionService::alarmLimits(DeviceModel device, AlarmLimits limits) {
    std::string text = "alarmLimits: " + logText(limits);
    return writeOperation(std::move(device), std::move(text), &ForceGaugeOperations::setAlarmLimits,
                          std::move(limits));
}

QCoro::Task<> SerialConnectionService::alarmMode(DeviceModel device, std::string mode) {
    std::string text = "alarmMode: " + logText(mode);
    return writeOperation(std::move(device), std::move(text), &ForceGaugeOperations::setAlarmMode,
                          std::move(mode));
}

QCoro::Task<> SerialConnectionService::measuringDirection(DeviceModel device, MeasuringDirection direction) {
    std::string text = "measuringDirection: " + logText(direction);
    return writeOperation(std::move(device), std::move(text), &ForceGaugeOperations::setMeasuringDirection,
                          std::move(direction));
}

QCoro::Task<> SerialConnectionService::zerosThreshold(DeviceModel device, double value) {
    std::string text = "zerosThreshold: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &ForceGaugeOperations::setZerosThreshold,
                          std::move(value));
}

// The counterpart of getDataLoggingSamplingRate. It belongs to the force gauge group and is a
// different setting path from setSamplingInterval, which uses the data logger group.
QCoro::Task<> SerialConnectionService::samplingRate(DeviceModel device, int rate) {
    std::string text = "samplingRate: " + logText(rate);
    return writeOperation(std::move(device), std::move(text),
                          &ForceGaugeOperations::setDataLoggingSamplingRate, std::move(rate));
}

QCoro::Task<> SerialConnectionService::startCondition(DeviceModel device, LoggingCondition condition,
                                                      std::string unit) {
    // Two units can appear in this line: the one inside the condition and the separate argument at
    // the end. With no unit in the condition and "N" as the argument, the text ends in "unit:
    // null}; Unit: N". Both are passed on; nothing here reconciles them.
    std::string text = "startCondition: " + logText(condition) + "; Unit: " + unit;
    return writeOperation(std::move(device), std::move(text),
                          &ForceGaugeOperations::setDataLoggingStartCondition, std::move(condition),
                          std::move(unit));
}

// Same form as startCondition. Both conditions use the LoggingCondition type, so only the method
// called decides whether it starts or stops the logging.
QCoro::Task<> SerialConnectionService::stopCondition(DeviceModel device, LoggingCondition condition,
                                                     std::string unit) {
    std::string text = "stopCondition: " + logText(condition) + "; Unit: " + unit;
    return writeOperation(std::move(device), std::move(text),
                          &ForceGaugeOperations::setDataLoggingStopCondition, std::move(condition),
                          std::move(unit));
}

// The list is logged in full before it is moved to the driver, one bracketed entry per channel
// state. Its length is not compared with the number of channels of the device.
QCoro::Task<> SerialConnectionService::setChannelStatesAndTcTypes(DeviceModel device,
                                                                  std::vector<ChannelState> states) {
    std::string text = "setChannelStatesAndTcTypes: " + logText(states);
    return writeOperation(std::move(device), std::move(text),
                          &ThermometerOperations::setChannelStatesAndTcTypes, std::move(states));
}

QCoro::Task<> SerialConnectionService::setAlarmStatesAndValues(DeviceModel device,
                                                               std::vector<AlarmLimits> limits) {
    std::string text = "setAlarmStatesAndValues: " + logText(limits);
    return writeOperation(std::move(device), std::move(text), &ThermometerOperations::setAlarmStatesAndValues,
                          std::move(limits));
}

// An empty list is forwarded like any other. What it means for the offsets already set is decided
// by the driver.
QCoro::Task<> SerialConnectionService::setOffsetStatesAndValues(DeviceModel device,
                                                                std::vector<ChannelOffset> offsets) {
    std::string text = "setOffsetStatesAndValues: " + logText(offsets);
    return writeOperation(std::move(device), std::move(text),
                          &ThermometerOperations::setOffsetStatesAndValues, std::move(offsets));
}

// Counterpart of temperatureUnits. The driver method has the same plural name, unlike the getter.
QCoro::Task<> SerialConnectionService::setTemperatureUnits(DeviceModel device, std::string unit) {
    std::string text = "setTemperatureUnits: " + logText(unit);
    return writeOperation(std::move(device), std::move(text), &ThermometerOperations::setTemperatureUnits,
                          std::move(unit));
}

// Takes the material as text, while getMaterial returns a number, so a caller cannot check the
// write by comparing the two values directly.
QCoro::Task<> SerialConnectionService::setMaterial(DeviceModel device, std::string material) {
    std::string text = "setMaterial: " + logText(material);
    return writeOperation(std::move(device), std::move(text), &MoistureMeterOperations::setMaterial,
                          std::move(material));
}

QCoro::Task<> SerialConnectionService::setSelectedCustomMaterial(DeviceModel device, int number) {
    std::string text = "setSelectedCustomMaterial: " + logText(number);
    return writeOperation(std::move(device), std::move(text),
                          &MoistureMeterOperations::setSelectedCustomMaterial, std::move(number));
}

QCoro::Task<> SerialConnectionService::setMoistureType(DeviceModel device, std::string type) {
    std::string text = "setMoistureType: " + logText(type);
    return writeOperation(std::move(device), std::move(text), &MoistureMeterOperations::setMoistureType,
                          std::move(type));
}

QCoro::Task<> SerialConnectionService::setTemperatureCompensation(DeviceModel device, std::string mode,
                                                                  double temperature) {
    // mode is already a string and is appended directly, and the temperature follows through
    // numberText. Both are logged whatever the mode is, even if the mode makes no use of the
    // temperature.
    std::string text = "setTemperatureCompensation: " + mode + ", " + logText(temperature);
    return writeOperation(std::move(device), std::move(text),
                          &MoistureMeterOperations::setTemperatureCompensation, std::move(mode),
                          std::move(temperature));
}

// The name differs from the getter getSaveSingleMeasures and from the driver method
// setSaveSingleMeasures. In the log the write therefore appears as "setSaveSingleMeasurement".
QCoro::Task<> SerialConnectionService::setSaveSingleMeasurement(DeviceModel device, std::string mode) {
    std::string text = "setSaveSingleMeasurement: " + logText(mode);
    return writeOperation(std::move(device), std::move(text), &MoistureMeterOperations::setSaveSingleMeasures,
                          std::move(mode));
}

QCoro::Task<> SerialConnectionService::writeUnitsYuna(DeviceModel device, std::string unit) {
    std::string text = "writeUnitsYuna: " + logText(unit);
    return writeOperation(std::move(device), std::move(text), &CableTesterOperations::writeUnitsYuna,
                          std::move(unit));
}

QCoro::Task<> SerialConnectionService::setOffsetValueYuna(DeviceModel device, double value) {
    std::string text = "setOffsetValueYuna: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &CableTesterOperations::setOffsetValueYuna,
                          std::move(value));
}

// Index and type are both needed to identify a predefined cable, so both appear in the text,
// separated by a comma.
QCoro::Task<> SerialConnectionService::selectPredefinedCable(DeviceModel device, int index, CableType type) {
    std::string text = "selectPredefinedCable: " + logText(index) + ", " + logText(type);
    return writeOperation(std::move(device), std::move(text), &CableTesterOperations::selectPredefinedCable,
                          std::move(index), std::move(type));
}

QCoro::Task<> SerialConnectionService::selectCustomCable(DeviceModel device, int index) {
    std::string text = "selectCustomCable: " + logText(index);
    return writeOperation(std::move(device), std::move(text), &CableTesterOperations::selectCustomCable,
                          std::move(index));
}

// The text form of the cable is taken before the object is moved to the driver. Nothing is
// returned, so a caller that needs the new cable's position has to read the custom list again.
QCoro::Task<> SerialConnectionService::addCustomCable(DeviceModel device, CableModel cable) {
    std::string text = "addCustomCable: " + logText(cable);
    return writeOperation(std::move(device), std::move(text), &CableTesterOperations::addCustomCable,
                          std::move(cable));
}

QCoro::Task<> SerialConnectionService::deleteCustomCable(DeviceModel device, int index) {
    // The text has no value part, so the index of the deleted cable does not appear in the log.
    // Without a colon the whole text serves as the operation name.
    std::string text = "deleteCustomCable";
    return writeOperation(std::move(device), std::move(text), &CableTesterOperations::deleteCustomCable,
                          std::move(index));
}

QCoro::Task<> SerialConnectionService::deleteAllCustomCables(DeviceModel device) {
    std::string text = "deleteAllCustomCables";
    // With no further arguments the Args pack is empty, and the driver method is called with
    // nothing but its object.
    return writeOperation(std::move(device), std::move(text), &CableTesterOperations::deleteAllCustomCables);
}

// The start mode and the stop mode have the same type and take the same path. Only the member
// pointer separates them, so text and pointer have to be kept in step when one method is copied
// from the other.
QCoro::Task<> SerialConnectionService::setStartMode(DeviceModel device, DataLoggerMode mode) {
    std::string text = "setStartMode: " + logText(mode);
    return writeOperation(std::move(device), std::move(text), &DataLoggerOperations::setStartMode,
                          std::move(mode));
}

QCoro::Task<> SerialConnectionService::setStopMode(DeviceModel device, DataLoggerMode mode) {
    std::string text = "setStopMode: " + logText(mode);
    return writeOperation(std::move(device), std::move(text), &DataLoggerOperations::setStopMode,
                          std::move(mode));
}

QCoro::Task<> SerialConnectionService::setStartTime(DeviceModel device, DateTime value) {
    std::string text = "setStartTime: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &DataLoggerOperations::setStartTime,
                          std::move(value));
}

// Stored independently of the start time. Nothing here checks that the stop lies after the start.
QCoro::Task<> SerialConnectionService::setStopTime(DeviceModel device, DateTime value) {
    std::string text = "setStopTime: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &DataLoggerOperations::setStopTime,
                          std::move(value));
}

QCoro::Task<> SerialConnectionService::setSamplingInterval(DeviceModel device, int value) {
    std::string text = "setSamplingInterval: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &DataLoggerOperations::setSamplingInterval,
                          std::move(value));
}

// Distinct from setSamplingInterval above, which has the same signature but calls another driver
// method. Swapping the two would compile without a warning.
QCoro::Task<> SerialConnectionService::setTimeInterval(DeviceModel device, int value) {
    std::string text = "setTimeInterval: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &DataLoggerOperations::setTimeInterval,
                          std::move(value));
}

QCoro::Task<> SerialConnectionService::removeRecord(DeviceModel device, std::shared_ptr<Record> record) {
    // A null record is logged as index 0, so "remove Record 0" can mean either the record with
    // index 0 or no record at all. The null pointer itself is still forwarded to the driver. The
    // text has no colon, so an unsupported operation is reported with the index included, for
    // example "remove Record 5".
    std::string text = "remove Record " + std::to_string(record ? record->recordIndex : 0);
    return writeOperation(std::move(device), std::move(text), &RecordOperations::removeRecord,
                          std::move(record));
}

// Takes no argument beyond the device and asks for no confirmation, which a caller has to obtain
// beforehand if it wants one.
QCoro::Task<> SerialConnectionService::deleteAllRecords(DeviceModel device) {
    std::string text = "deleteAllRecords";
    return writeOperation(std::move(device), std::move(text), &RecordOperations::deleteAllRecords);
}

// Sets the clock from a DateTime through setDateTime. The log shows the toString form of the
// value, which need not look like the text that getDate returns.
QCoro::Task<> SerialConnectionService::setDate(DeviceModel device, DateTime value) {
    std::string text = "setDate: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &GeneralSettingsOperations::setDateTime,
                          std::move(value));
}

// A bare noun that writes; getLanguage is the reader.
QCoro::Task<> SerialConnectionService::language(DeviceModel device, std::string value) {
    std::string text = "language: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &GeneralSettingsOperations::setLanguage,
                          std::move(value));
}

// The value is not limited to a range here, so one the instrument cannot show is the driver's to
// refuse or adjust.
QCoro::Task<> SerialConnectionService::writeDisplayBrightness(DeviceModel device, int value) {
    std::string text = "writeDisplayBrightness: " + logText(value);
    return writeOperation(std::move(device), std::move(text),
                          &GeneralSettingsOperations::writeDisplayBrightness, std::move(value));
}

QCoro::Task<> SerialConnectionService::writeScreensaverTimer(DeviceModel device, int value) {
    std::string text = "writeScreensaverTimer: " + logText(value);
    return writeOperation(std::move(device), std::move(text),
                          &GeneralSettingsOperations::writeScreensaverTimer, std::move(value));
}

// The brightness while the screensaver is on, kept apart from writeDisplayBrightness above. Both
// take an int, so the compiler does not tell them apart.
QCoro::Task<> SerialConnectionService::writeScreensaverBrightness(DeviceModel device, int value) {
    std::string text = "writeScreensaverBrightness: " + logText(value);
    return writeOperation(std::move(device), std::move(text),
                          &GeneralSettingsOperations::writeScreensaverBrightness, std::move(value));
}

QCoro::Task<> SerialConnectionService::writeAutoPowerOffTimer(DeviceModel device, int value) {
    std::string text = "writeAutoPowerOffTimer: " + logText(value);
    return writeOperation(std::move(device), std::move(text),
                          &GeneralSettingsOperations::writeAutoPowerOffTimer, std::move(value));
}

QCoro::Task<> SerialConnectionService::setTimeFormat(DeviceModel device, std::string format) {
    std::string text = "setTimeFormat: " + logText(format);
    return writeOperation(std::move(device), std::move(text), &GeneralSettingsOperations::setTimeFormat,
                          std::move(format));
}

// The format goes through as text without being checked. Time and date formats are two settings,
// and changing one leaves the other to a separate call.
QCoro::Task<> SerialConnectionService::setDateFormat(DeviceModel device, std::string format) {
    std::string text = "setDateFormat: " + logText(format);
    return writeOperation(std::move(device), std::move(text), &GeneralSettingsOperations::setDateFormat,
                          std::move(format));
}

// The counterpart of separator. For a comma the logged text is "setDecimalSeparator: ,". It
// changes the setting on the instrument and does not affect how numberText writes numbers in these
// log lines.
QCoro::Task<> SerialConnectionService::setDecimalSeparator(DeviceModel device, std::string value) {
    std::string text = "setDecimalSeparator: " + logText(value);
    return writeOperation(std::move(device), std::move(text), &GeneralSettingsOperations::setDecimalSeparator,
                          std::move(value));
}
} // namespace hc
