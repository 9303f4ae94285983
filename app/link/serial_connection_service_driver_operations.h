/*
 * Declares abstract interfaces made of pure virtual coroutines, so a driver class that joins a
 * group has to implement the whole group before it can be instantiated. The service's templates
 * take a pointer to one of these methods, deduce the group and the result type from it, and look
 * the group up on the driver with a dynamic_cast. Parameters are taken by value, so a suspended
 * coroutine owns its copies and does not depend on the caller's variables. The methods are
 * non-const, which the pointer types in those templates require.
 */
#pragma once
// The driver operations the serial connection service's instrument operations call, grouped by what a
// family offers. A driver takes part in a group by deriving from its interface; the service finds the
// group on the port's driver and fails with a NotImplementedError when the driver lacks it.
#include <QCoro/QCoroTask>
#include <memory>
#include <string>
#include <vector>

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
    // Virtual, so that deleting a driver through a pointer to this interface runs the destructor
    // of the concrete driver.
    virtual ~FlowMeterOperations() = default;
    // Units travel as plain strings. The interface sets no list of accepted spellings, and the
    // service forwards the text unchanged, so the implementation has to deal with a unit it does
    // not know.
    virtual QCoro::Task<std::string> readUnitFlowRate() = 0;
    virtual QCoro::Task<> writeUnitFlowRate(std::string unit) = 0;
    virtual QCoro::Task<std::string> readUnitFlowVelocity() = 0;
    virtual QCoro::Task<> writeUnitFlowVelocity(std::string unit) = 0;
    virtual QCoro::Task<std::string> readUnitVolume() = 0;
    virtual QCoro::Task<> writeUnitVolume(std::string unit) = 0;
    virtual QCoro::Task<std::string> readUnitQuantityOfHeat() = 0;
    virtual QCoro::Task<> writeUnitQuantityOfHeat(std::string unit) = 0;
    virtual QCoro::Task<std::string> readUnitPower() = 0;
    virtual QCoro::Task<> writeUnitPower(std::string unit) = 0;
    // This write has no matching read in the group. The service reads a temperature unit through
    // ThermometerOperations::getTemperatureUnit instead.
    virtual QCoro::Task<> writeUnitTemperature(std::string unit) = 0;
    virtual QCoro::Task<std::string> readCurrencyUnit() = 0;
    virtual QCoro::Task<> writeCurrencyUnit(std::string currency) = 0;
    virtual QCoro::Task<double> readCostsPerUnit() = 0;
    virtual QCoro::Task<> writeCostsPerUnit(double value) = 0;

    virtual QCoro::Task<AlarmMeasurand> readAlarmMeasurand() = 0;
    virtual QCoro::Task<> writeAlarmMeasurand(AlarmMeasurand value) = 0;
    virtual QCoro::Task<std::string> readAlarmMode() = 0;
    virtual QCoro::Task<> writeAlarmMode(std::string mode) = 0;
    // The upper and lower limits are separate operations. Changing both takes two awaited writes,
    // and between them the new value of one stands beside the old value of the other.
    // ForceGaugeOperations::setAlarmLimits passes both in one call.
    virtual QCoro::Task<double> readAlarmUpperLimit() = 0;
    virtual QCoro::Task<> writeAlarmUpperLimit(double value) = 0;
    virtual QCoro::Task<double> readAlarmLowerLimit() = 0;
    virtual QCoro::Task<> writeAlarmLowerLimit(double value) = 0;

    virtual QCoro::Task<std::string> readPipeMaterial() = 0;
    virtual QCoro::Task<> writePipeMaterial(std::string material) = 0;
    // Outer diameter, inner diameter and wall thickness each have their own read and write. The
    // service forwards them one by one and neither derives one from the others nor compares them.
    virtual QCoro::Task<double> readOuterPipeDiameter() = 0;
    virtual QCoro::Task<> writeOuterPipeDiameter(double value) = 0;
    virtual QCoro::Task<double> readInnerPipeDiameter() = 0;
    virtual QCoro::Task<> writeInnerPipeDiameter(double value) = 0;
    virtual QCoro::Task<double> readPipeWallThickness() = 0;
    virtual QCoro::Task<> writePipeWallThickness(double value) = 0;
    virtual QCoro::Task<std::string> readLinerMaterial() = 0;
    virtual QCoro::Task<> writeLinerMaterial(std::string material) = 0;
    virtual QCoro::Task<double> readLinerThickness() = 0;
    virtual QCoro::Task<> writeLinerThickness(double value) = 0;
    virtual QCoro::Task<std::string> readFluidType() = 0;
    virtual QCoro::Task<> writeFluidType(std::string fluid) = 0;
    virtual QCoro::Task<std::string> readMeasurementMethod() = 0;
    virtual QCoro::Task<> writeMeasurementMethod(std::string method) = 0;
    virtual QCoro::Task<std::string> readTransducerType() = 0;
    virtual QCoro::Task<> writeTransducerType(std::string type) = 0;
    virtual QCoro::Task<std::string> readDistanceUnit() = 0;
    virtual QCoro::Task<> writeDistanceUnit(std::string unit) = 0;
    virtual QCoro::Task<double> readFlowVelocityThreshold() = 0;
    virtual QCoro::Task<> writeFlowVelocityThreshold(double value) = 0;
    // The read returns a whole number while the write takes a double. A caller may write 7.5, but
    // this read can only give back an integer, so comparing a written value with the one read back
    // needs some tolerance.
    virtual QCoro::Task<int> readDampingTime() = 0;
    virtual QCoro::Task<> writeDampingTime(double seconds) = 0;

    virtual QCoro::Task<double> readManualCompensationTemp() = 0;
    virtual QCoro::Task<> writeManualCompensationTemp(double value) = 0;
    // The service hands the channel number on unchanged, so the caller and the driver must agree
    // on how channels are counted.
    virtual QCoro::Task<ThermometerCouple> readThermocoupleType(int channel) = 0;
    virtual QCoro::Task<> writeThermocoupleType(int channel, ThermometerCouple type) = 0;
    virtual QCoro::Task<double> readTemperatureChannelOffset(int channel) = 0;
    virtual QCoro::Task<> writeTemperatureChannelOffset(int channel, double offset) = 0;
};

// Gravity, area, units, alarm, direction, zero threshold and logger conditions of the force gauges.
class ForceGaugeOperations {
public:
    virtual ~ForceGaugeOperations() = default;
    // GravitySetting carries the chosen option (gOption) together with the gravity value, so both
    // are read and written as one unit.
    virtual QCoro::Task<GravitySetting> getGravityValue() = 0;
    virtual QCoro::Task<> setGravityValue(GravitySetting value) = 0;
    virtual QCoro::Task<double> getAreaValue() = 0;
    virtual QCoro::Task<> setAreaValue(double value) = 0;
    virtual QCoro::Task<std::string> getAreaUnit() = 0;
    virtual QCoro::Task<> setAreaUnit(std::string unit) = 0;
    virtual QCoro::Task<std::string> getWeightUnit() = 0;
    virtual QCoro::Task<> setWeightUnit(std::string unit) = 0;
    // One AlarmLimits holds the enable flags and the values of both limits. ThermometerOperations
    // uses the same type, but in a list.
    virtual QCoro::Task<AlarmLimits> getAlarmLimits() = 0;
    virtual QCoro::Task<> setAlarmLimits(AlarmLimits limits) = 0;
    virtual QCoro::Task<std::string> getAlarmMode() = 0;
    virtual QCoro::Task<> setAlarmMode(std::string mode) = 0;
    virtual QCoro::Task<MeasuringDirection> getMeasuringDirection() = 0;
    virtual QCoro::Task<> setMeasuringDirection(MeasuringDirection direction) = 0;
    virtual QCoro::Task<double> getZerosThreshold() = 0;
    virtual QCoro::Task<> setZerosThreshold(double value) = 0;
    virtual QCoro::Task<int> getDataLoggingSamplingRate() = 0;
    virtual QCoro::Task<> setDataLoggingSamplingRate(int rate) = 0;
    // The unit is an argument even for the read. The LoggingCondition that comes back has an
    // optional unit of its own, which may be absent.
    virtual QCoro::Task<LoggingCondition> getDataLoggingStartCondition(std::string unit) = 0;
    virtual QCoro::Task<> setDataLoggingStartCondition(LoggingCondition condition, std::string unit) = 0;
    virtual QCoro::Task<LoggingCondition> getDataLoggingStopCondition(std::string unit) = 0;
    virtual QCoro::Task<> setDataLoggingStopCondition(LoggingCondition condition, std::string unit) = 0;
};

// Channel states, alarms, offsets and the temperature unit (every serial driver has them).
class ThermometerOperations {
public:
    virtual ~ThermometerOperations() = default;
    // The channel lists in this group are exchanged whole. There is no operation for a single
    // channel, so changing one entry means building and passing a list.
    virtual QCoro::Task<std::vector<ChannelState>> getChannelStatesAndTcTypes() = 0;
    virtual QCoro::Task<> setChannelStatesAndTcTypes(std::vector<ChannelState> states) = 0;
    virtual QCoro::Task<std::vector<AlarmLimits>> getAlarmStatesAndValues() = 0;
    virtual QCoro::Task<> setAlarmStatesAndValues(std::vector<AlarmLimits> limits) = 0;
    virtual QCoro::Task<std::vector<ChannelOffset>> getOffsetStatesAndValues() = 0;
    virtual QCoro::Task<> setOffsetStatesAndValues(std::vector<ChannelOffset> offsets) = 0;
    // The getter's name is singular and the setter's is plural, but both concern the same single
    // unit string.
    virtual QCoro::Task<std::string> getTemperatureUnit() = 0;
    virtual QCoro::Task<> setTemperatureUnits(std::string unit) = 0;
};

// Materials, moisture type, compensation and saving mode of the moisture meter.
class MoistureMeterOperations {
public:
    virtual ~MoistureMeterOperations() = default;
    // The getter answers with an int and the setter takes a string, so the value read cannot be
    // handed straight back to setMaterial. A caller that saves and restores the material has to
    // translate between the two.
    virtual QCoro::Task<int> getMaterial() = 0;
    virtual QCoro::Task<> setMaterial(std::string material) = 0;
    virtual QCoro::Task<int> getSelectedCustomMaterial() = 0;
    virtual QCoro::Task<> setSelectedCustomMaterial(int number) = 0;
    // Returns a list of flags, not a count as the name may suggest. A caller that needs the count
    // has to add up the true entries.
    virtual QCoro::Task<std::vector<bool>> getNumberCustomMaterialsSet() = 0;
    virtual QCoro::Task<CustomMaterial> getCustomMaterial(int number) = 0;
    virtual QCoro::Task<std::string> getMoistureType() = 0;
    virtual QCoro::Task<> setMoistureType(std::string type) = 0;
    // "Digits" for the building-moisture material, "%" otherwise.
    virtual QCoro::Task<std::string> moistureUnit() = 0;
    // Read as one TemperatureCompensation object, but written as a separate mode and temperature.
    virtual QCoro::Task<TemperatureCompensation> getTemperatureCompensation() = 0;
    virtual QCoro::Task<> setTemperatureCompensation(std::string mode, double temperature) = 0;
    virtual QCoro::Task<std::string> getSaveSingleMeasures() = 0;
    virtual QCoro::Task<> setSaveSingleMeasures(std::string mode) = 0;
};

// Length unit, offset and cable lists of the cable length tester.
class CableTesterOperations {
public:
    virtual ~CableTesterOperations() = default;
    virtual QCoro::Task<std::string> readUnitYuna() = 0;
    virtual QCoro::Task<> writeUnitsYuna(std::string unit) = 0;
    virtual QCoro::Task<double> getOffsetValueYuna() = 0;
    virtual QCoro::Task<> setOffsetValueYuna(double value) = 0;
    // The lists hold strings only. The full CableModel comes from the data calls below, which are
    // addressed by index.
    virtual QCoro::Task<std::vector<std::string>> getPredefinedCablesList() = 0;
    virtual QCoro::Task<std::vector<std::string>> getCustomCablesList() = 0;
    // A predefined cable is addressed by index and type together, a custom cable by its index
    // alone. selectPredefinedCable and selectCustomCable follow the same split.
    virtual QCoro::Task<CableModel> getPredefinedCableData(int index, CableType type) = 0;
    virtual QCoro::Task<CableModel> getCustomCableData(int index) = 0;
    virtual QCoro::Task<CableModel> getSelectedCableData() = 0;
    virtual QCoro::Task<> selectPredefinedCable(int index, CableType type) = 0;
    virtual QCoro::Task<> selectCustomCable(int index) = 0;
    virtual QCoro::Task<> addCustomCable(CableModel cable) = 0;
    virtual QCoro::Task<> deleteCustomCable(int index) = 0;
    virtual QCoro::Task<> deleteAllCustomCables() = 0;
};

// Units of the radiation meter.
class RadiationMeterOperations {
public:
    virtual ~RadiationMeterOperations() = default;
    // Both units can only be read; the group offers no way to change them.
    virtual QCoro::Task<std::string> getRadiationUnit() = 0;
    virtual QCoro::Task<std::string> getPulsesUnit() = 0;
};

// The instrument's own data logger (data loggers, flow meters, force gauges).
class DataLoggerOperations {
public:
    virtual ~DataLoggerOperations() = default;
    // Start and stop share the DataLoggerMode type, so the compiler will not notice if the two are
    // swapped.
    virtual QCoro::Task<DataLoggerMode> getStartMode() = 0;
    virtual QCoro::Task<> setStartMode(DataLoggerMode mode) = 0;
    virtual QCoro::Task<DataLoggerMode> getStopMode() = 0;
    virtual QCoro::Task<> setStopMode(DataLoggerMode mode) = 0;
    virtual QCoro::Task<DateTime> getStartTime() = 0;
    virtual QCoro::Task<> setStartTime(DateTime value) = 0;
    virtual QCoro::Task<DateTime> getStopTime() = 0;
    virtual QCoro::Task<> setStopTime(DateTime value) = 0;
    virtual QCoro::Task<int> getSamplingInterval() = 0;
    virtual QCoro::Task<> setSamplingInterval(int value) = 0;
    virtual QCoro::Task<int> getTimeInterval() = 0;
    virtual QCoro::Task<> setTimeInterval(int value) = 0;
    virtual QCoro::Task<DataLoggerStatus> getDataLoggerStatus() = 0;
    // Starting and stopping answer with the resulting DataLoggerStatus. For that reason the
    // service sends them down its reading path, which logs the returned value, although they
    // change what the instrument does.
    virtual QCoro::Task<DataLoggerStatus> startDataLogger() = 0;
    virtual QCoro::Task<DataLoggerStatus> stopDataLogger() = 0;
};

// The records stored on the instrument.
class RecordOperations {
public:
    virtual ~RecordOperations() = default;
    // An empty list when nothing can be read.
    virtual QCoro::Task<std::vector<std::shared_ptr<Record>>> getRecords() = 0;
    // One entry per channel.
    virtual QCoro::Task<std::vector<RecordData>> getRecordData(int numberOfChannels,
                                                               std::shared_ptr<Record> record) = 0;
    // The service forwards the pointer as it received it, even a null one, so an implementation
    // has to check it before use.
    virtual QCoro::Task<> removeRecord(std::shared_ptr<Record> record) = 0;
    virtual QCoro::Task<> deleteAllRecords() = 0;
};

// Date and time, language, display and power timers, formats, reset.
class GeneralSettingsOperations {
public:
    virtual ~GeneralSettingsOperations() = default;
    // The clock is read as text but set from a DateTime, so the result of the read cannot be
    // passed back to setDateTime without parsing it first.
    virtual QCoro::Task<std::string> getDateTime() = 0;
    virtual QCoro::Task<> setDateTime(DateTime value) = 0;
    virtual QCoro::Task<std::string> getLanguage() = 0;
    virtual QCoro::Task<> setLanguage(std::string language) = 0;
    virtual QCoro::Task<int> readDisplayBrightness() = 0;
    virtual QCoro::Task<> writeDisplayBrightness(int value) = 0;
    virtual QCoro::Task<int> readScreensaverTimer() = 0;
    // The service passes the number on without converting it, so the caller must already use the
    // unit that the driver expects. The same holds for writeAutoPowerOffTimer.
    virtual QCoro::Task<> writeScreensaverTimer(int minutes) = 0;
    virtual QCoro::Task<int> readScreensaverBrightness() = 0;
    virtual QCoro::Task<> writeScreensaverBrightness(int value) = 0;
    virtual QCoro::Task<int> readAutoPowerOffTimer() = 0;
    virtual QCoro::Task<> writeAutoPowerOffTimer(int minutes) = 0;
    virtual QCoro::Task<std::string> getTimeFormat() = 0;
    virtual QCoro::Task<> setTimeFormat(std::string format) = 0;
    virtual QCoro::Task<std::string> getDateFormat() = 0;
    virtual QCoro::Task<> setDateFormat(std::string format) = 0;
    virtual QCoro::Task<std::string> getDecimalSeparator() = 0;
    virtual QCoro::Task<> setDecimalSeparator(std::string separator) = 0;
    // The service runs this through silentOperation, so unlike the other writes in this group it
    // gets no log line from the service's operation code.
    virtual QCoro::Task<> resetDeviceSettings() = 0;
};

} // namespace hc
