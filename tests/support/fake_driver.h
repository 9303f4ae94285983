/*
 * Declares a scriptable driver that a test configures through public fields before or between
 * calls and inspects through the same fields afterwards. Inputs are the answers, the failures, the
 * device info, the channel count and the read time; outputs are the call log and the counters. The
 * operations share this state by name, so a setting in answers or failing applies to later calls
 * of that operation until the test changes it. Nothing resets the log or the counters, so a test
 * that reuses one object has to clear them itself.
 */
#pragma once
// A driver for connection-service tests: every operation group, answers and failures the test sets,
// every call recorded with its arguments, and live reads whose transaction can be held open in virtual
// time.
#include <any>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/base/errors.h"
#include "app/drivers/driver_operations.h"
#include "app/protocol/device_driver.h"

namespace hc::test {

// One object serves as the driver and as all the operation groups, so they share one log and one
// set of answers. Two groups that declared a function with the same name and parameters would also
// share a single override. The object must outlive a pending live read or held transaction,
// because both write to it again when their delay ends.
class FakeDriver : public DeviceDriver,
                   public FlowMeterOperations,
                   public ForceGaugeOperations,
                   public ThermometerOperations,
                   public MoistureMeterOperations,
                   public CableTesterOperations,
                   public RadiationMeterOperations,
                   public DataLoggerOperations,
                   public RecordOperations,
                   public GeneralSettingsOperations {
public:
    // One logged operation. It is built as {name, args}, so the order of the two members matters.
    // The arguments stand in parameter order, each boxed with the parameter's own type, and must
    // be cast back to exactly that type.
    struct Call {
        std::string name;
        std::vector<std::any> args;
    };

    // Identification and channel count.
    DeviceInfo info;
    // Reported for every model name. It does not affect live reads, which return one value
    // whatever the count.
    int channelCount = 1;
    // The failure switch for getDeviceInfo alone, which does not consult failing. The attempt is
    // still logged.
    bool deviceInfoFails = false;
    // Answers by driver operation name; an operation without one answers a default value.
    std::map<std::string, std::any> answers;
    // Operations that fail with "Exception: <name> failed".
    std::set<std::string> failing;
    // In the order the operations were started, failed ones included. connect, eject, live reads
    // and holdTransaction are not logged here.
    std::vector<Call> calls;
    // Live reads: each answers one sample whose single value counts the reads; the read numbers in
    // `failingReads` fail instead. A read keeps a transaction open for `readTime` of virtual time.
    int reads = 0;
    // Numbers start at 1, because reads is raised before the check: {1} fails the very first read.
    // Setting reads back to 0 starts the numbering again.
    std::set<int> failingReads;
    // Zero, the default, makes a read finish at once without opening a transaction. Set a positive
    // time to watch code that must behave differently while transactionActive() is true.
    Millis readTime{0};
    // Counts calls, not changes of state: two connects in a row give 2. The same holds for ejects.
    int connects = 0;
    int ejects = 0;

    // Follows the last connect or eject. The operations do not check it, so they answer and log on
    // a driver that was never connected.
    bool connected() const override { return m_connected; }
    // True during a live read with a positive readTime and during holdTransaction. Ordinary
    // operations run to their end within the call and never raise it.
    bool transactionActive() const override { return m_transaction; }
    // Cannot be made to fail through failing: both this and eject give true each time.
    QCoro::Task<bool> connect() override;
    QCoro::Task<bool> eject() override;
    QCoro::Task<DeviceInfo> getDeviceInfo() override;
    QCoro::Task<MeasurementValues> getMeasurementValues() override;
    QCoro::Task<> switchToDfu() override;
    int channelCountForModel(const std::string& modelName) const override;

    // Holds a named transaction open for the given virtual time, as a settings exchange would.
    QCoro::Task<> holdTransaction(Millis duration);

    // The calls of one operation, in order.
    std::vector<Call> callsOf(const std::string& name) const;

    // From here on, each operation uses its own method name as the key for answers and failing. A
    // new operation needs its declaration here and a forward in the source file that passes the
    // same name.
    QCoro::Task<std::string> readUnitFlowRate() override;
    QCoro::Task<> writeUnitFlowRate(std::string unit) override;
    QCoro::Task<std::string> readUnitFlowVelocity() override;
    QCoro::Task<> writeUnitFlowVelocity(std::string unit) override;
    QCoro::Task<std::string> readUnitVolume() override;
    QCoro::Task<> writeUnitVolume(std::string unit) override;
    QCoro::Task<std::string> readUnitQuantityOfHeat() override;
    QCoro::Task<> writeUnitQuantityOfHeat(std::string unit) override;
    QCoro::Task<std::string> readUnitPower() override;
    QCoro::Task<> writeUnitPower(std::string unit) override;
    QCoro::Task<> writeUnitTemperature(std::string unit) override;
    QCoro::Task<std::string> readCurrencyUnit() override;
    QCoro::Task<> writeCurrencyUnit(std::string currency) override;
    // For optional results, store either the plain value or the full optional: 0.25 and
    // std::optional<double>(0.25) give the same result. Only a stored empty optional makes the
    // read come back empty.
    QCoro::Task<std::optional<double>> readCostsPerUnit() override;
    QCoro::Task<> writeCostsPerUnit(double value) override;
    QCoro::Task<AlarmMeasurand> readAlarmMeasurand() override;
    QCoro::Task<> writeAlarmMeasurand(AlarmMeasurand value) override;
    QCoro::Task<std::string> readAlarmMode() override;
    QCoro::Task<> writeAlarmMode(std::string mode) override;
    QCoro::Task<std::optional<double>> readAlarmUpperLimit() override;
    QCoro::Task<> writeAlarmUpperLimit(double value) override;
    QCoro::Task<std::optional<double>> readAlarmLowerLimit() override;
    QCoro::Task<> writeAlarmLowerLimit(double value) override;
    QCoro::Task<std::string> readPipeMaterial() override;
    QCoro::Task<> writePipeMaterial(std::string material) override;
    QCoro::Task<std::optional<double>> readOuterPipeDiameter() override;
    QCoro::Task<> writeOuterPipeDiameter(double value) override;
    QCoro::Task<std::optional<double>> readInnerPipeDiameter() override;
    QCoro::Task<> writeInnerPipeDiameter(double value) override;
    QCoro::Task<std::optional<double>> readPipeWallThickness() override;
    QCoro::Task<> writePipeWallThickness(double value) override;
    QCoro::Task<std::string> readLinerMaterial() override;
    QCoro::Task<> writeLinerMaterial(std::string material) override;
    QCoro::Task<std::optional<double>> readLinerThickness() override;
    QCoro::Task<> writeLinerThickness(double value) override;
    QCoro::Task<std::string> readFluidType() override;
    QCoro::Task<> writeFluidType(std::string fluid) override;
    QCoro::Task<std::string> readMeasurementMethod() override;
    QCoro::Task<> writeMeasurementMethod(std::string method) override;
    QCoro::Task<std::string> readTransducerType() override;
    QCoro::Task<> writeTransducerType(std::string type) override;
    QCoro::Task<std::string> readDistanceUnit() override;
    QCoro::Task<> writeDistanceUnit(std::string unit) override;
    QCoro::Task<std::optional<double>> readFlowVelocityThreshold() override;
    QCoro::Task<> writeFlowVelocityThreshold(double value) override;
    QCoro::Task<std::optional<int>> readDampingTime() override;
    QCoro::Task<> writeDampingTime(double seconds) override;
    QCoro::Task<std::optional<double>> readManualCompensationTemp() override;
    QCoro::Task<> writeManualCompensationTemp(double value) override;
    // Operations with parameters still have a single answer per name; the parameter values are
    // only logged.
    QCoro::Task<ThermometerCouple> readThermocoupleType(int channel) override;
    QCoro::Task<> writeThermocoupleType(int channel, ThermometerCouple type) override;
    QCoro::Task<std::optional<double>> readTemperatureChannelOffset(int channel) override;
    QCoro::Task<> writeTemperatureChannelOffset(int channel, double offset) override;
    QCoro::Task<GravitySetting> getGravityValue() override;
    QCoro::Task<> setGravityValue(GravitySetting value) override;
    QCoro::Task<std::optional<double>> getAreaValue() override;
    QCoro::Task<> setAreaValue(double value) override;
    QCoro::Task<std::string> getAreaUnit() override;
    QCoro::Task<> setAreaUnit(std::string unit) override;
    QCoro::Task<std::string> getWeightUnit() override;
    QCoro::Task<> setWeightUnit(std::string unit) override;
    QCoro::Task<std::optional<AlarmLimits>> getAlarmLimits() override;
    QCoro::Task<> setAlarmLimits(AlarmLimits limits) override;
    QCoro::Task<std::string> getAlarmMode() override;
    QCoro::Task<> setAlarmMode(std::string mode) override;
    QCoro::Task<std::optional<MeasuringDirection>> getMeasuringDirection() override;
    QCoro::Task<> setMeasuringDirection(MeasuringDirection direction) override;
    QCoro::Task<std::optional<double>> getZerosThreshold() override;
    QCoro::Task<> setZerosThreshold(double value) override;
    QCoro::Task<int> getDataLoggingSamplingRate() override;
    QCoro::Task<> setDataLoggingSamplingRate(int rate) override;
    QCoro::Task<LoggingCondition> getDataLoggingStartCondition(std::string unit) override;
    QCoro::Task<> setDataLoggingStartCondition(LoggingCondition condition, std::string unit) override;
    QCoro::Task<LoggingCondition> getDataLoggingStopCondition(std::string unit) override;
    QCoro::Task<> setDataLoggingStopCondition(LoggingCondition condition, std::string unit) override;
    QCoro::Task<std::vector<ChannelState>> getChannelStatesAndTcTypes() override;
    QCoro::Task<> setChannelStatesAndTcTypes(std::vector<ChannelState> states) override;
    QCoro::Task<std::vector<AlarmLimits>> getAlarmStatesAndValues() override;
    QCoro::Task<> setAlarmStatesAndValues(std::vector<AlarmLimits> limits) override;
    QCoro::Task<std::vector<ChannelOffset>> getOffsetStatesAndValues() override;
    QCoro::Task<> setOffsetStatesAndValues(std::vector<ChannelOffset> offsets) override;
    // The read key is singular and the write key is plural, so failing both takes two entries.
    QCoro::Task<std::string> getTemperatureUnit() override;
    QCoro::Task<> setTemperatureUnits(std::string unit) override;
    QCoro::Task<int> getMaterial() override;
    QCoro::Task<> setMaterial(std::string material) override;
    QCoro::Task<int> getSelectedCustomMaterial() override;
    QCoro::Task<> setSelectedCustomMaterial(int number) override;
    // Without a stored answer, vector results such as this one are empty, so code that indexes
    // them needs an answer of the right length.
    QCoro::Task<std::vector<bool>> getNumberCustomMaterialsSet() override;
    QCoro::Task<CustomMaterial> getCustomMaterial(int number) override;
    QCoro::Task<std::string> getMoistureType() override;
    QCoro::Task<> setMoistureType(std::string type) override;
    QCoro::Task<std::string> moistureUnit() override;
    QCoro::Task<TemperatureCompensation> getTemperatureCompensation() override;
    QCoro::Task<> setTemperatureCompensation(std::string mode, double temperature) override;
    QCoro::Task<std::string> getSaveSingleMeasures() override;
    QCoro::Task<> setSaveSingleMeasures(std::string mode) override;
    QCoro::Task<std::string> readUnitYuna() override;
    QCoro::Task<> writeUnitsYuna(std::string unit) override;
    QCoro::Task<std::optional<double>> getOffsetValueYuna() override;
    QCoro::Task<> setOffsetValueYuna(double value) override;
    QCoro::Task<std::vector<std::string>> getPredefinedCablesList() override;
    QCoro::Task<std::vector<std::string>> getCustomCablesList() override;
    QCoro::Task<CableModel> getPredefinedCableData(int index, CableType type) override;
    QCoro::Task<CableModel> getCustomCableData(int index) override;
    QCoro::Task<CableModel> getSelectedCableData() override;
    QCoro::Task<> selectPredefinedCable(int index, CableType type) override;
    QCoro::Task<> selectCustomCable(int index) override;
    QCoro::Task<> addCustomCable(CableModel cable) override;
    QCoro::Task<> deleteCustomCable(int index) override;
    QCoro::Task<> deleteAllCustomCables() override;
    QCoro::Task<std::string> getRadiationUnit() override;
    QCoro::Task<std::string> getPulsesUnit() override;
    QCoro::Task<DataLoggerMode> getStartMode() override;
    QCoro::Task<> setStartMode(DataLoggerMode mode) override;
    QCoro::Task<DataLoggerMode> getStopMode() override;
    QCoro::Task<> setStopMode(DataLoggerMode mode) override;
    QCoro::Task<DateTime> getStartTime() override;
    QCoro::Task<> setStartTime(DateTime value) override;
    QCoro::Task<DateTime> getStopTime() override;
    QCoro::Task<> setStopTime(DateTime value) override;
    QCoro::Task<int> getSamplingInterval() override;
    QCoro::Task<> setSamplingInterval(int value) override;
    QCoro::Task<int> getTimeInterval() override;
    QCoro::Task<> setTimeInterval(int value) override;
    QCoro::Task<DataLoggerStatus> getDataLoggerStatus() override;
    QCoro::Task<DataLoggerStatus> startDataLogger() override;
    QCoro::Task<DataLoggerStatus> stopDataLogger() override;
    // Store exactly a std::vector<std::shared_ptr<Record>>; a vector of another pointer type makes
    // the read fail with std::bad_any_cast.
    QCoro::Task<std::vector<std::shared_ptr<Record>>> getRecords() override;
    QCoro::Task<std::vector<RecordData>> getRecordData(int numberOfChannels,
                                                       std::shared_ptr<Record> record) override;
    QCoro::Task<> removeRecord(std::shared_ptr<Record> record) override;
    QCoro::Task<> deleteAllRecords() override;
    QCoro::Task<std::string> getDateTime() override;
    QCoro::Task<> setDateTime(DateTime value) override;
    QCoro::Task<std::string> getLanguage() override;
    QCoro::Task<> setLanguage(std::string language) override;
    QCoro::Task<std::optional<int>> readDisplayBrightness() override;
    QCoro::Task<> writeDisplayBrightness(int value) override;
    QCoro::Task<std::optional<int>> readScreensaverTimer() override;
    QCoro::Task<> writeScreensaverTimer(int minutes) override;
    QCoro::Task<std::optional<int>> readScreensaverBrightness() override;
    QCoro::Task<> writeScreensaverBrightness(int value) override;
    QCoro::Task<std::optional<int>> readAutoPowerOffTimer() override;
    QCoro::Task<> writeAutoPowerOffTimer(int minutes) override;
    QCoro::Task<std::string> getTimeFormat() override;
    QCoro::Task<> setTimeFormat(std::string format) override;
    QCoro::Task<std::string> getDateFormat() override;
    QCoro::Task<> setDateFormat(std::string format) override;
    QCoro::Task<std::string> getDecimalSeparator() override;
    QCoro::Task<> setDecimalSeparator(std::string separator) override;
    QCoro::Task<> resetDeviceSettings() override;

private:
    // Its body is in the source file, which is enough because the only calls are in the operations
    // defined there. Used from another file, a type not already instantiated there would fail to
    // link.
    template <class T> QCoro::Task<T> answer(std::string name, std::vector<std::any> args);
    // The counterpart of answer for operations without a result. Keep the order of logging and
    // failing the same in both, since tests rely on failed calls being in the log.
    QCoro::Task<> perform(std::string name, std::vector<std::any> args);

    bool m_connected = false;
    // Shared by live reads and holdTransaction, and set and cleared by them alone; eject does not
    // touch it.
    bool m_transaction = false;
};

} // namespace hc::test
