/*
 * Declares one interface per group of instrument settings, with no data members, so a driver can
 * inherit several side by side. Each default body just returns notImplementedTask for its own
 * result type, and a driver replaces the ones it supports. No operation name appears in two of
 * these interfaces, so a driver that combines them has no ambiguous calls among them. Results
 * arrive through QCoro tasks and have to be awaited. Arguments are passed by value, so an override
 * written as a coroutine owns its copies while it is suspended.
 */
#pragma once
// The driver operations the serial connection service's instrument operations call, grouped by what a
// family offers. A driver takes part in a group by deriving from its interface and overrides the
// operations its instruments support; every other one fails at once with the not-implemented failure.
// The service finds the group on the port's driver and fails the same way when the driver lacks it.
// A setting read that gives none got no answer, or too few bytes: the instrument's value is not known.
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/not_implemented.h"
#include "app/drivers/date_time.h"
#include "app/drivers/force_gauge_types.h"
#include "app/drivers/record.h"
#include "app/drivers/setting_types.h"
#include "app/drivers/thermometer_types.h"
#include "app/drivers/value_maps.h"

namespace hc {

// Units, energy costs, alarm, pipe, fluid and temperature inputs of the flow meters.
class FlowMeterOperations {
public:
    // Virtual, so that deleting a driver through a pointer to this interface runs the driver's own
    // destructor. It also makes the class polymorphic, which a dynamic_cast from another interface
    // of the same driver needs.
    virtual ~FlowMeterOperations() = default;
    // An override must repeat the exact return type and parameters. Marking it "override" lets the
    // compiler catch a mismatch; otherwise a slightly different signature is a new function and
    // calls through the interface still reach this default.
    virtual QCoro::Task<std::string> readUnitFlowRate() { return notImplementedTask<std::string>(); }
    // Reads and writes are separate virtuals, so a driver may support one without the other. The
    // parameter names are commented out because the default body does not use them.
    virtual QCoro::Task<> writeUnitFlowRate(std::string /*unit*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> readUnitFlowVelocity() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> writeUnitFlowVelocity(std::string /*unit*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> readUnitVolume() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> writeUnitVolume(std::string /*unit*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> readUnitQuantityOfHeat() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> writeUnitQuantityOfHeat(std::string /*unit*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> readUnitPower() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> writeUnitPower(std::string /*unit*/) { return notImplementedTask<>(); }
    // This group has no matching read for the temperature unit. ThermometerOperations has a read,
    // getTemperatureUnit, as a separate virtual.
    virtual QCoro::Task<> writeUnitTemperature(std::string /*unit*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> readCurrencyUnit() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> writeCurrencyUnit(std::string /*currency*/) { return notImplementedTask<>(); }
    // Zero is a real answer here and none is not, so test whether the optional holds a value.
    // Replacing none with 0.0 would show an unanswered read as free energy.
    virtual QCoro::Task<std::optional<double>> readCostsPerUnit() {
        return notImplementedTask<std::optional<double>>();
    }
    virtual QCoro::Task<> writeCostsPerUnit(double /*value*/) { return notImplementedTask<>(); }

    // The enumeration comes back bare, unlike the optional limits below. The type has no value for
    // "no answer", so an override has to give an enumerator or fail.
    virtual QCoro::Task<AlarmMeasurand> readAlarmMeasurand() { return notImplementedTask<AlarmMeasurand>(); }
    virtual QCoro::Task<> writeAlarmMeasurand(AlarmMeasurand /*value*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> readAlarmMode() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> writeAlarmMode(std::string /*mode*/) { return notImplementedTask<>(); }
    // Upper and lower limit are read and written by separate calls. If the second write of a pair
    // fails, the first has already been made, and nothing at this level takes it back.
    virtual QCoro::Task<std::optional<double>> readAlarmUpperLimit() {
        return notImplementedTask<std::optional<double>>();
    }
    virtual QCoro::Task<> writeAlarmUpperLimit(double /*value*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::optional<double>> readAlarmLowerLimit() {
        return notImplementedTask<std::optional<double>>();
    }
    virtual QCoro::Task<> writeAlarmLowerLimit(double /*value*/) { return notImplementedTask<>(); }

    virtual QCoro::Task<std::string> readPipeMaterial() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> writePipeMaterial(std::string /*material*/) { return notImplementedTask<>(); }
    // Outer diameter, inner diameter and wall thickness depend on each other: a pipe of 60 outside
    // with a wall of 4 is 60 - 2 * 4 = 52 inside. The interface treats them as three independent
    // values and does not check that they agree.
    virtual QCoro::Task<std::optional<double>> readOuterPipeDiameter() {
        return notImplementedTask<std::optional<double>>();
    }
    virtual QCoro::Task<> writeOuterPipeDiameter(double /*value*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::optional<double>> readInnerPipeDiameter() {
        return notImplementedTask<std::optional<double>>();
    }
    virtual QCoro::Task<> writeInnerPipeDiameter(double /*value*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::optional<double>> readPipeWallThickness() {
        return notImplementedTask<std::optional<double>>();
    }
    virtual QCoro::Task<> writePipeWallThickness(double /*value*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> readLinerMaterial() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> writeLinerMaterial(std::string /*material*/) { return notImplementedTask<>(); }
    // A thickness of 0.0 is a value of its own and differs from none, which leaves the thickness
    // unknown.
    virtual QCoro::Task<std::optional<double>> readLinerThickness() {
        return notImplementedTask<std::optional<double>>();
    }
    virtual QCoro::Task<> writeLinerThickness(double /*value*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> readFluidType() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> writeFluidType(std::string /*fluid*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> readMeasurementMethod() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> writeMeasurementMethod(std::string /*method*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> readTransducerType() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> writeTransducerType(std::string /*type*/) { return notImplementedTask<>(); }
    // The lengths above are plain numbers without a unit. A caller that shows one with its unit
    // has to read the unit by a call of its own, and changing the unit converts no number the
    // caller already holds.
    virtual QCoro::Task<std::string> readDistanceUnit() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> writeDistanceUnit(std::string /*unit*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::optional<double>> readFlowVelocityThreshold() {
        return notImplementedTask<std::optional<double>>();
    }
    virtual QCoro::Task<> writeFlowVelocityThreshold(double /*value*/) { return notImplementedTask<>(); }
    // The read gives whole numbers while the write takes a double, so a fraction passed to the
    // write, such as 2.5, cannot come back through this read.
    virtual QCoro::Task<std::optional<int>> readDampingTime() {
        return notImplementedTask<std::optional<int>>();
    }
    virtual QCoro::Task<> writeDampingTime(double /*seconds*/) { return notImplementedTask<>(); }

    virtual QCoro::Task<std::optional<double>> readManualCompensationTemp() {
        return notImplementedTask<std::optional<double>>();
    }
    virtual QCoro::Task<> writeManualCompensationTemp(double /*value*/) { return notImplementedTask<>(); }
    // The default ignores the channel, and this interface sets neither its range nor its first
    // number. Both are up to the override.
    virtual QCoro::Task<ThermometerCouple> readThermocoupleType(int /*channel*/) {
        return notImplementedTask<ThermometerCouple>();
    }
    virtual QCoro::Task<> writeThermocoupleType(int /*channel*/, ThermometerCouple /*type*/) {
        return notImplementedTask<>();
    }
    // Works on one channel per call, where the offsets in ThermometerOperations travel as one
    // list.
    virtual QCoro::Task<std::optional<double>> readTemperatureChannelOffset(int /*channel*/) {
        return notImplementedTask<std::optional<double>>();
    }
    virtual QCoro::Task<> writeTemperatureChannelOffset(int /*channel*/, double /*offset*/) {
        return notImplementedTask<>();
    }
};

// Gravity, area, units, alarm, direction, zero threshold and logger conditions of the force gauges.
class ForceGaugeOperations {
public:
    virtual ~ForceGaugeOperations() = default;
    // Read and write share one type, so a caller can read the setting, change part of it and write
    // the whole back.
    virtual QCoro::Task<GravitySetting> getGravityValue() { return notImplementedTask<GravitySetting>(); }
    virtual QCoro::Task<> setGravityValue(GravitySetting /*value*/) { return notImplementedTask<>(); }
    // The number comes without its unit, which getAreaUnit reads separately. The two belong
    // together only if the unit was not changed between the calls.
    virtual QCoro::Task<std::optional<double>> getAreaValue() {
        return notImplementedTask<std::optional<double>>();
    }
    virtual QCoro::Task<> setAreaValue(double /*value*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> getAreaUnit() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> setAreaUnit(std::string /*unit*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> getWeightUnit() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> setWeightUnit(std::string /*unit*/) { return notImplementedTask<>(); }
    // Here the limits travel as one AlarmLimits in one call, unlike the flow meters' separate
    // upper and lower limits. The optional covers the whole object: either all of it was read or
    // none of it.
    virtual QCoro::Task<std::optional<AlarmLimits>> getAlarmLimits() {
        return notImplementedTask<std::optional<AlarmLimits>>();
    }
    virtual QCoro::Task<> setAlarmLimits(AlarmLimits /*limits*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> getAlarmMode() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> setAlarmMode(std::string /*mode*/) { return notImplementedTask<>(); }
    // Optional around the enumeration, so an instrument that did not answer is not mistaken for
    // one set to some direction.
    virtual QCoro::Task<std::optional<MeasuringDirection>> getMeasuringDirection() {
        return notImplementedTask<std::optional<MeasuringDirection>>();
    }
    virtual QCoro::Task<> setMeasuringDirection(MeasuringDirection /*direction*/) {
        return notImplementedTask<>();
    }
    virtual QCoro::Task<std::optional<double>> getZerosThreshold() {
        return notImplementedTask<std::optional<double>>();
    }
    virtual QCoro::Task<> setZerosThreshold(double /*value*/) { return notImplementedTask<>(); }
    // A plain int has no room for "not known": whatever number an override returns is taken as the
    // rate.
    virtual QCoro::Task<int> getDataLoggingSamplingRate() { return notImplementedTask<int>(); }
    virtual QCoro::Task<> setDataLoggingSamplingRate(int /*rate*/) { return notImplementedTask<>(); }
    // The caller names the unit for both the read and the write. A condition read under one unit
    // should be written back with the same one, since the signature gives no sign of a mismatch.
    virtual QCoro::Task<LoggingCondition> getDataLoggingStartCondition(std::string /*unit*/) {
        return notImplementedTask<LoggingCondition>();
    }
    virtual QCoro::Task<> setDataLoggingStartCondition(LoggingCondition /*condition*/, std::string /*unit*/) {
        return notImplementedTask<>();
    }
    virtual QCoro::Task<LoggingCondition> getDataLoggingStopCondition(std::string /*unit*/) {
        return notImplementedTask<LoggingCondition>();
    }
    virtual QCoro::Task<> setDataLoggingStopCondition(LoggingCondition /*condition*/, std::string /*unit*/) {
        return notImplementedTask<>();
    }
};

// Channel states, alarms, offsets and the temperature unit (every serial driver has them).
class ThermometerOperations {
public:
    virtual ~ThermometerOperations() = default;
    // States are read and written as a complete list; there is no operation for a single channel.
    // To change one channel, read the list, alter its entry and write the list back.
    virtual QCoro::Task<std::vector<ChannelState>> getChannelStatesAndTcTypes() {
        return notImplementedTask<std::vector<ChannelState>>();
    }
    virtual QCoro::Task<> setChannelStatesAndTcTypes(std::vector<ChannelState> /*states*/) {
        return notImplementedTask<>();
    }
    // Uses the same AlarmLimits type as the force gauges, but as a list. With no optional around
    // it, an empty list is the only way the type can show that nothing was read.
    virtual QCoro::Task<std::vector<AlarmLimits>> getAlarmStatesAndValues() {
        return notImplementedTask<std::vector<AlarmLimits>>();
    }
    virtual QCoro::Task<> setAlarmStatesAndValues(std::vector<AlarmLimits> /*limits*/) {
        return notImplementedTask<>();
    }
    virtual QCoro::Task<std::vector<ChannelOffset>> getOffsetStatesAndValues() {
        return notImplementedTask<std::vector<ChannelOffset>>();
    }
    virtual QCoro::Task<> setOffsetStatesAndValues(std::vector<ChannelOffset> /*offsets*/) {
        return notImplementedTask<>();
    }
    // Separate from writeUnitTemperature in FlowMeterOperations: overriding one leaves the other
    // failing, so a driver that derives from both groups decides on each. The write's name ends in
    // "Units", the read's in "Unit".
    virtual QCoro::Task<std::string> getTemperatureUnit() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> setTemperatureUnits(std::string /*unit*/) { return notImplementedTask<>(); }
};

// Materials, moisture type, compensation and saving mode of the moisture meter.
class MoistureMeterOperations {
public:
    virtual ~MoistureMeterOperations() = default;
    // The read gives a number but the write takes a text, so a result cannot be passed straight
    // back. The caller has to map the number to a material text first.
    virtual QCoro::Task<int> getMaterial() { return notImplementedTask<int>(); }
    virtual QCoro::Task<> setMaterial(std::string /*material*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<int> getSelectedCustomMaterial() { return notImplementedTask<int>(); }
    virtual QCoro::Task<> setSelectedCustomMaterial(int /*number*/) { return notImplementedTask<>(); }
    // Gives a list of flags, not a count: for {true, false, true} a caller that wants a count adds
    // up the true entries and gets 2. Indexing a non-const std::vector<bool> yields a proxy
    // object, so store an element as bool, not auto.
    virtual QCoro::Task<std::vector<bool>> getNumberCustomMaterialsSet() {
        return notImplementedTask<std::vector<bool>>();
    }
    virtual QCoro::Task<CustomMaterial> getCustomMaterial(int /*number*/) {
        return notImplementedTask<CustomMaterial>();
    }
    virtual QCoro::Task<std::string> getMoistureType() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> setMoistureType(std::string /*type*/) { return notImplementedTask<>(); }
    // "Digits" for the building-moisture material, "%" otherwise.
    virtual QCoro::Task<std::string> moistureUnit() { return notImplementedTask<std::string>(); }
    // The read returns mode and temperature in one object, but the write takes them as two
    // arguments. Both are needed in each call, so the mode cannot be changed without also giving a
    // temperature.
    virtual QCoro::Task<TemperatureCompensation> getTemperatureCompensation() {
        return notImplementedTask<TemperatureCompensation>();
    }
    virtual QCoro::Task<> setTemperatureCompensation(std::string /*mode*/, double /*temperature*/) {
        return notImplementedTask<>();
    }
    virtual QCoro::Task<std::string> getSaveSingleMeasures() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> setSaveSingleMeasures(std::string /*mode*/) { return notImplementedTask<>(); }
};

// Length unit, offset and cable lists of the cable length tester.
class CableTesterOperations {
public:
    virtual ~CableTesterOperations() = default;
    virtual QCoro::Task<std::string> readUnitYuna() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> writeUnitsYuna(std::string /*unit*/) { return notImplementedTask<>(); }
    // An offset of 0.0 means no shift, while none means the offset could not be read.
    virtual QCoro::Task<std::optional<double>> getOffsetValueYuna() {
        return notImplementedTask<std::optional<double>>();
    }
    virtual QCoro::Task<> setOffsetValueYuna(double /*value*/) { return notImplementedTask<>(); }
    // Only texts come back. The details of one cable need a further call with its index and, for a
    // predefined cable, its CableType, which this list does not supply.
    virtual QCoro::Task<std::vector<std::string>> getPredefinedCablesList() {
        return notImplementedTask<std::vector<std::string>>();
    }
    virtual QCoro::Task<std::vector<std::string>> getCustomCablesList() {
        return notImplementedTask<std::vector<std::string>>();
    }
    // The index is not enough for a predefined cable: the type goes with it, both here and in
    // selectPredefinedCable. The custom cable calls take the index alone.
    virtual QCoro::Task<CableModel> getPredefinedCableData(int /*index*/, CableType /*type*/) {
        return notImplementedTask<CableModel>();
    }
    virtual QCoro::Task<CableModel> getCustomCableData(int /*index*/) {
        return notImplementedTask<CableModel>();
    }
    // The result describes the cable itself. The signature has no separate index to say which list
    // entry is selected.
    virtual QCoro::Task<CableModel> getSelectedCableData() { return notImplementedTask<CableModel>(); }
    virtual QCoro::Task<> selectPredefinedCable(int /*index*/, CableType /*type*/) {
        return notImplementedTask<>();
    }
    virtual QCoro::Task<> selectCustomCable(int /*index*/) { return notImplementedTask<>(); }
    // Returns no index, so a caller that needs the new entry's place has to read the custom list
    // again.
    virtual QCoro::Task<> addCustomCable(CableModel /*cable*/) { return notImplementedTask<>(); }
    // Read the list again after a deletion. An index kept from an earlier list may now stand for
    // another cable or for none.
    virtual QCoro::Task<> deleteCustomCable(int /*index*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<> deleteAllCustomCables() { return notImplementedTask<>(); }
};

// Units of the radiation meter.
class RadiationMeterOperations {
public:
    virtual ~RadiationMeterOperations() = default;
    // Both units can only be read; this group has no writes.
    virtual QCoro::Task<std::string> getRadiationUnit() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<std::string> getPulsesUnit() { return notImplementedTask<std::string>(); }
};

// The instrument's own data logger (data loggers, flow meters, force gauges).
class DataLoggerOperations {
public:
    virtual ~DataLoggerOperations() = default;
    // Start and stop modes share one type, so the compiler does not notice when one is passed
    // where the other belongs.
    virtual QCoro::Task<DataLoggerMode> getStartMode() { return notImplementedTask<DataLoggerMode>(); }
    virtual QCoro::Task<> setStartMode(DataLoggerMode /*mode*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<DataLoggerMode> getStopMode() { return notImplementedTask<DataLoggerMode>(); }
    virtual QCoro::Task<> setStopMode(DataLoggerMode /*mode*/) { return notImplementedTask<>(); }
    // The result is not optional. A default-constructed DateTime is midnight of 1 January of year
    // 0, so that value should not be shown as a real start time.
    virtual QCoro::Task<DateTime> getStartTime() { return notImplementedTask<DateTime>(); }
    // A DateTime carries a UTC flag and microseconds, but the six-byte encoders send only the
    // fields from year to second. A UTC value passed through them would arrive as if it were local
    // time.
    virtual QCoro::Task<> setStartTime(DateTime /*value*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<DateTime> getStopTime() { return notImplementedTask<DateTime>(); }
    virtual QCoro::Task<> setStopTime(DateTime /*value*/) { return notImplementedTask<>(); }
    // Sampling interval and time interval are two settings with the same plain int type. Neither
    // signature names a unit, and swapping them still compiles.
    virtual QCoro::Task<int> getSamplingInterval() { return notImplementedTask<int>(); }
    virtual QCoro::Task<> setSamplingInterval(int /*value*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<int> getTimeInterval() { return notImplementedTask<int>(); }
    virtual QCoro::Task<> setTimeInterval(int /*value*/) { return notImplementedTask<>(); }
    // Starting and stopping return this status type too, so a caller can use their result without
    // asking for the status in a second call.
    virtual QCoro::Task<DataLoggerStatus> getDataLoggerStatus() {
        return notImplementedTask<DataLoggerStatus>();
    }
    virtual QCoro::Task<DataLoggerStatus> startDataLogger() { return notImplementedTask<DataLoggerStatus>(); }
    virtual QCoro::Task<DataLoggerStatus> stopDataLogger() { return notImplementedTask<DataLoggerStatus>(); }
};

// The records stored on the instrument.
class RecordOperations {
public:
    virtual ~RecordOperations() = default;
    // An empty list when nothing can be read.
    virtual QCoro::Task<std::vector<std::shared_ptr<Record>>> getRecords() {
        // The entries are shared pointers that a caller hands back to getRecordData or
        // removeRecord, so listing the records comes first.
        return notImplementedTask<std::vector<std::shared_ptr<Record>>>();
    }
    // One entry per channel.
    virtual QCoro::Task<std::vector<RecordData>> getRecordData(int /*numberOfChannels*/,
                                                               std::shared_ptr<Record> /*record*/) {
        // The channel count comes from the caller. One that does not fit the instrument would give
        // a list of the wrong length.
        return notImplementedTask<std::vector<RecordData>>();
    }
    // Taking the shared pointer by value keeps the record object alive while the task is
    // suspended, even if the caller drops its list. Lists fetched earlier still hold the object
    // after the removal.
    virtual QCoro::Task<> removeRecord(std::shared_ptr<Record> /*record*/) { return notImplementedTask<>(); }
    // Lists that callers already hold are not emptied by this and have to be fetched again.
    virtual QCoro::Task<> deleteAllRecords() { return notImplementedTask<>(); }
};

// Date and time, language, display and power timers, formats, reset.
class GeneralSettingsOperations {
public:
    virtual ~GeneralSettingsOperations() = default;
    // The read gives text but the write takes a DateTime. The text clockText produces, such as
    // "2024-03-05T07:08:09", can go through DateTime::parse, which reads it as local because it
    // has no "Z" or offset.
    virtual QCoro::Task<std::string> getDateTime() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> setDateTime(DateTime /*value*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> getLanguage() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> setLanguage(std::string /*language*/) { return notImplementedTask<>(); }
    // A brightness of 0 is an answer, so check for a value instead of testing the number. The same
    // holds for the timers below.
    virtual QCoro::Task<std::optional<int>> readDisplayBrightness() {
        return notImplementedTask<std::optional<int>>();
    }
    virtual QCoro::Task<> writeDisplayBrightness(int /*value*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::optional<int>> readScreensaverTimer() {
        return notImplementedTask<std::optional<int>>();
    }
    virtual QCoro::Task<> writeScreensaverTimer(int /*minutes*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::optional<int>> readScreensaverBrightness() {
        return notImplementedTask<std::optional<int>>();
    }
    virtual QCoro::Task<> writeScreensaverBrightness(int /*value*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::optional<int>> readAutoPowerOffTimer() {
        return notImplementedTask<std::optional<int>>();
    }
    virtual QCoro::Task<> writeAutoPowerOffTimer(int /*minutes*/) { return notImplementedTask<>(); }
    // Time format, date format and decimal separator are all plain strings. The compiler cannot
    // tell them apart, so passing one to another's setter goes unnoticed until the driver handles
    // the text.
    virtual QCoro::Task<std::string> getTimeFormat() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> setTimeFormat(std::string /*format*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> getDateFormat() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> setDateFormat(std::string /*format*/) { return notImplementedTask<>(); }
    virtual QCoro::Task<std::string> getDecimalSeparator() { return notImplementedTask<std::string>(); }
    virtual QCoro::Task<> setDecimalSeparator(std::string /*separator*/) { return notImplementedTask<>(); }
    // Returns nothing about the new state. Settings read before a reset may no longer hold, so a
    // page that shows them has to read them again.
    virtual QCoro::Task<> resetDeviceSettings() { return notImplementedTask<>(); }
};

} // namespace hc
