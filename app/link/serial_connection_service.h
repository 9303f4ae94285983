#pragma once
// The connection service for instruments on USB serial ports: finds them by probing each port with the
// allowed model names, keeps one driver per port and routes every operation on an instrument record to
// the driver of the record's port. Runs on the event loop only.
#include <QMetaObject>
#include <QObject>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/completion.h"
#include "app/drivers/driver_operations.h"
#include "app/link/connection_service.h"
#include "app/protocol/device_driver.h"

namespace hc {

class SerialSearchRun;

class SerialConnectionService : public ConnectionService {
public:
    // Every instrument operation's log line starts with this.
    static constexpr const char* kLogPrefix = "[SERIAL_CONNECTION_SERVICE] ";

    SerialConnectionService();
    ~SerialConnectionService() override;
    SerialConnectionService(const SerialConnectionService&) = delete;
    SerialConnectionService& operator=(const SerialConnectionService&) = delete;

    // A search probes every listed port with the allowed names in order; at most one instrument per
    // port. A second search with the same names while one runs gets that search's result; a search with
    // other names waits for the running one to end first. A port whose driver is polling or runs an
    // operation keeps that driver: it is identified from the earlier search (or the driver's cached
    // identification) instead of being probed by a second driver.
    QCoro::Task<std::vector<DeviceModel>> findDevices(ModelNameSet allowedNames) override;
    QCoro::Task<std::vector<DeviceModel>> availableDevices() override;
    QCoro::Task<bool> connect(DeviceModel device) override;
    // Ends the port's live subscription and polling, then ejects.
    QCoro::Task<bool> disconnect(DeviceModel device) override;
    QCoro::Task<> removeDevice(DeviceModel device) override;
    // One subscription per port: a second start replaces the first, and a stop without a start only
    // stops the driver. A stop (or a disconnect, or a second start) that comes while a start is still
    // connecting waits for that start to end, and the start then begins no polling.
    QCoro::Task<> startLiveMeasurement(ValuesHandler onValues, FailureHandler onFailure, DeviceModel device,
                                       int intervalMs) override;
    QCoro::Task<> stopLiveMeasurement(DeviceModel device) override;

    // The family driver for the name, when the instrument on the port answers to it; none otherwise.
    QCoro::Task<std::shared_ptr<DeviceDriver>> createDevice(std::string port, std::string modelName);
    // The channel count the port's driver gives for the model; a TypeError without a driver.
    int numberOfChannels(const std::string& modelName, const std::string& port);
    // Never fails.
    QCoro::Task<> switchToDfu(DeviceModel device);
    QCoro::Task<std::vector<std::shared_ptr<Record>>> getRecords(DeviceModel device);
    QCoro::Task<std::vector<RecordData>> getRecordData(DeviceModel device, std::shared_ptr<Record> record);

    // The instruments of the latest search, less those removed since.
    const std::vector<DeviceModel>& devices() const { return m_devices; }
    // The driver assigned to a port, or none.
    std::shared_ptr<DeviceDriver> driverForPort(const std::string& port) const;
    // Test seam: assigns a driver to a port as a search would.
    void setPortDriver(const std::string& port, std::shared_ptr<DeviceDriver> driver);
    bool hasLiveSubscription(const std::string& port) const { return m_liveSubscriptions.count(port) != 0; }

    // ---- Instrument operations. Reads log their result (or "null") and fail with a TypeError when the
    // port has no driver; writes log the values and fail likewise. A driver failure passes unlogged.

    // Flow meters: units and energy costs.
    QCoro::Task<std::string> unitFlowRate(DeviceModel device);
    QCoro::Task<> writeUnitFlowRate(DeviceModel device, std::string unit);
    QCoro::Task<std::string> unitFlowVelocity(DeviceModel device);
    QCoro::Task<> writeUnitFlowVelocity(DeviceModel device, std::string unit);
    QCoro::Task<std::string> unitVolume(DeviceModel device);
    QCoro::Task<> writeUnitVolume(DeviceModel device, std::string unit);
    QCoro::Task<std::string> unitQuantityOfHeat(DeviceModel device);
    QCoro::Task<> writeUnitQuantityOfHeat(DeviceModel device, std::string unit);
    QCoro::Task<std::string> unitPower(DeviceModel device);
    QCoro::Task<> writeUnitPower(DeviceModel device, std::string unit);
    QCoro::Task<> writeUnitTemperature(DeviceModel device, std::string unit);
    QCoro::Task<std::string> currencyUnit(DeviceModel device);
    QCoro::Task<> writeCurrencyUnit(DeviceModel device, std::string currency);
    QCoro::Task<std::optional<double>> costsPerUnit(DeviceModel device);
    QCoro::Task<> writeCostsPerUnit(DeviceModel device, double value);
    // Flow meters: alarm.
    QCoro::Task<AlarmMeasurand> readAlarmMeasurand(DeviceModel device);
    QCoro::Task<> writeAlarmMeasurand(DeviceModel device, AlarmMeasurand value);
    QCoro::Task<std::string> readAlarmMode(DeviceModel device);
    QCoro::Task<> writeAlarmMode(DeviceModel device, std::string mode);
    QCoro::Task<std::optional<double>> readAlarmUpperLimit(DeviceModel device);
    QCoro::Task<> writeAlarmUpperLimit(DeviceModel device, double value);
    QCoro::Task<std::optional<double>> readAlarmLowerLimit(DeviceModel device);
    QCoro::Task<> writeAlarmLowerLimit(DeviceModel device, double value);
    // Flow meters: pipe, liner, fluid and measurement.
    QCoro::Task<std::string> pipeMaterial(DeviceModel device);
    QCoro::Task<> writePipeMaterial(DeviceModel device, std::string material);
    QCoro::Task<std::optional<double>> outerPipeDiameter(DeviceModel device);
    QCoro::Task<> writeOuterPipeDiameter(DeviceModel device, double value);
    QCoro::Task<std::optional<double>> readInnerPipeDiameter(DeviceModel device);
    QCoro::Task<> writeInnerPipeDiameter(DeviceModel device, double value);
    QCoro::Task<std::optional<double>> pipeWallThickness(DeviceModel device);
    QCoro::Task<> writePipeWallThickness(DeviceModel device, double value);
    QCoro::Task<std::string> linerMaterial(DeviceModel device);
    QCoro::Task<> writeLinerMaterial(DeviceModel device, std::string material);
    QCoro::Task<std::optional<double>> linerThickness(DeviceModel device);
    QCoro::Task<> writeLinerThickness(DeviceModel device, double value);
    QCoro::Task<std::string> fluidType(DeviceModel device);
    QCoro::Task<> writeFluidType(DeviceModel device, std::string fluid);
    QCoro::Task<std::string> measurementMethod(DeviceModel device);
    QCoro::Task<> writeMeasurementMethod(DeviceModel device, std::string method);
    QCoro::Task<std::string> readTransducerType(DeviceModel device);
    QCoro::Task<> writeTransducerType(DeviceModel device, std::string type);
    QCoro::Task<std::string> distanceUnit(DeviceModel device);
    QCoro::Task<> writeDistanceUnit(DeviceModel device, std::string unit);
    QCoro::Task<std::optional<double>> flowVelocityThreshold(DeviceModel device);
    QCoro::Task<> writeFlowVelocityThreshold(DeviceModel device, double value);
    QCoro::Task<std::optional<int>> dampingTime(DeviceModel device);
    QCoro::Task<> writeDampingTime(DeviceModel device, double seconds);
    // Flow meters: temperature inputs.
    QCoro::Task<std::optional<double>> manualCompensationTemp(DeviceModel device);
    QCoro::Task<> writeManualCompensationTemp(DeviceModel device, double value);
    QCoro::Task<ThermometerCouple> thermocoupleType(DeviceModel device, int channel);
    QCoro::Task<> writeThermocoupleType(DeviceModel device, int channel, ThermometerCouple type);
    QCoro::Task<std::optional<double>> temperatureChannelOffset(DeviceModel device, int channel);
    QCoro::Task<> writeTemperatureChannelOffset(DeviceModel device, int channel, double offset);

    // Force gauges.
    QCoro::Task<GravitySetting> getGravityValue(DeviceModel device);
    QCoro::Task<> gravityModel(DeviceModel device, GravitySetting value);
    QCoro::Task<std::optional<double>> getAreaValue(DeviceModel device);
    QCoro::Task<> areaValue(DeviceModel device, double value);
    QCoro::Task<std::string> getAreaUnit(DeviceModel device);
    QCoro::Task<> areaUnit(DeviceModel device, std::string unit);
    QCoro::Task<std::string> getWeightUnit(DeviceModel device);
    QCoro::Task<> weightUnit(DeviceModel device, std::string unit);
    QCoro::Task<std::optional<AlarmLimits>> getAlarmLimits(DeviceModel device);
    QCoro::Task<> alarmLimits(DeviceModel device, AlarmLimits limits);
    QCoro::Task<std::string> getAlarmMode(DeviceModel device);
    QCoro::Task<> alarmMode(DeviceModel device, std::string mode);
    QCoro::Task<std::optional<MeasuringDirection>> getMeasuringDirection(DeviceModel device);
    QCoro::Task<> measuringDirection(DeviceModel device, MeasuringDirection direction);
    QCoro::Task<std::optional<double>> getZerosThreshold(DeviceModel device);
    QCoro::Task<> zerosThreshold(DeviceModel device, double value);
    QCoro::Task<int> getDataLoggingSamplingRate(DeviceModel device);
    QCoro::Task<> samplingRate(DeviceModel device, int rate);
    QCoro::Task<LoggingCondition> getDataLoggingStartCondition(DeviceModel device, std::string unit);
    QCoro::Task<> startCondition(DeviceModel device, LoggingCondition condition, std::string unit);
    QCoro::Task<LoggingCondition> getDataLoggingStopCondition(DeviceModel device, std::string unit);
    QCoro::Task<> stopCondition(DeviceModel device, LoggingCondition condition, std::string unit);

    // Thermometers and temperature units.
    QCoro::Task<std::vector<ChannelState>> getChannelStatesAndTcTypes(DeviceModel device) override;
    QCoro::Task<> setChannelStatesAndTcTypes(DeviceModel device, std::vector<ChannelState> states);
    QCoro::Task<std::vector<AlarmLimits>> getAlarmStatesAndValues(DeviceModel device) override;
    QCoro::Task<> setAlarmStatesAndValues(DeviceModel device, std::vector<AlarmLimits> limits) override;
    QCoro::Task<std::vector<ChannelOffset>> getOffsetStatesAndValues(DeviceModel device);
    QCoro::Task<> setOffsetStatesAndValues(DeviceModel device, std::vector<ChannelOffset> offsets);
    QCoro::Task<std::string> temperatureUnits(DeviceModel device) override;
    QCoro::Task<> setTemperatureUnits(DeviceModel device, std::string unit) override;

    // Moisture meter.
    QCoro::Task<int> getMaterial(DeviceModel device);
    QCoro::Task<> setMaterial(DeviceModel device, std::string material);
    QCoro::Task<int> getSelectedCustomMaterial(DeviceModel device);
    QCoro::Task<> setSelectedCustomMaterial(DeviceModel device, int number);
    QCoro::Task<std::vector<bool>> getNumberCustomMaterialsSet(DeviceModel device);
    QCoro::Task<CustomMaterial> getCustomMaterial(DeviceModel device, int number);
    QCoro::Task<std::string> getMoistureType(DeviceModel device);
    QCoro::Task<> setMoistureType(DeviceModel device, std::string type);
    QCoro::Task<std::string> moistureUnit(DeviceModel device) override;
    QCoro::Task<TemperatureCompensation> getTemperatureCompensation(DeviceModel device);
    QCoro::Task<> setTemperatureCompensation(DeviceModel device, std::string mode, double temperature);
    QCoro::Task<std::string> getSaveSingleMeasures(DeviceModel device);
    QCoro::Task<> setSaveSingleMeasurement(DeviceModel device, std::string mode);

    // Cable tester.
    QCoro::Task<std::string> readUnitsYuna(DeviceModel device);
    QCoro::Task<> writeUnitsYuna(DeviceModel device, std::string unit);
    QCoro::Task<std::optional<double>> getOffsetValueYuna(DeviceModel device);
    QCoro::Task<> setOffsetValueYuna(DeviceModel device, double value);
    QCoro::Task<std::vector<std::string>> getPredefinedCablesList(DeviceModel device);
    QCoro::Task<std::vector<std::string>> getCustomCablesList(DeviceModel device);
    QCoro::Task<CableModel> getPredefinedCableData(DeviceModel device, int index, CableType type);
    QCoro::Task<CableModel> getCustomCableData(DeviceModel device, int index);
    QCoro::Task<CableModel> getSelectedCableData(DeviceModel device);
    QCoro::Task<> selectPredefinedCable(DeviceModel device, int index, CableType type);
    QCoro::Task<> selectCustomCable(DeviceModel device, int index);
    QCoro::Task<> addCustomCable(DeviceModel device, CableModel cable);
    QCoro::Task<> deleteCustomCable(DeviceModel device, int index);
    QCoro::Task<> deleteAllCustomCables(DeviceModel device);

    // Radiation meter.
    QCoro::Task<std::string> getRadiationUnit(DeviceModel device);
    QCoro::Task<std::string> getPulsesUnit(DeviceModel device);

    // The instrument's data logger.
    QCoro::Task<DataLoggerMode> getStartMode(DeviceModel device);
    QCoro::Task<> setStartMode(DeviceModel device, DataLoggerMode mode);
    QCoro::Task<DataLoggerMode> getStopMode(DeviceModel device);
    QCoro::Task<> setStopMode(DeviceModel device, DataLoggerMode mode);
    QCoro::Task<DateTime> getStartTime(DeviceModel device);
    QCoro::Task<> setStartTime(DeviceModel device, DateTime value);
    QCoro::Task<DateTime> getStopTime(DeviceModel device);
    QCoro::Task<> setStopTime(DeviceModel device, DateTime value);
    QCoro::Task<int> getSamplingInterval(DeviceModel device);
    QCoro::Task<> setSamplingInterval(DeviceModel device, int value);
    QCoro::Task<int> getTimeInterval(DeviceModel device);
    QCoro::Task<> setTimeInterval(DeviceModel device, int value);
    QCoro::Task<DataLoggerStatus> getDataLoggerStatus(DeviceModel device);
    QCoro::Task<DataLoggerStatus> startDataLogger(DeviceModel device);
    QCoro::Task<DataLoggerStatus> stopDataLogger(DeviceModel device);

    // Records on the instrument.
    QCoro::Task<> removeRecord(DeviceModel device, std::shared_ptr<Record> record);
    QCoro::Task<> deleteAllRecords(DeviceModel device);

    // General device settings.
    QCoro::Task<std::string> getDate(DeviceModel device);
    QCoro::Task<> setDate(DeviceModel device, DateTime value);
    QCoro::Task<std::string> getLanguage(DeviceModel device);
    QCoro::Task<> language(DeviceModel device, std::string value);
    QCoro::Task<std::optional<int>> readDisplayBrightness(DeviceModel device);
    QCoro::Task<> writeDisplayBrightness(DeviceModel device, int value);
    QCoro::Task<std::optional<int>> readScreensaverTimer(DeviceModel device);
    QCoro::Task<> writeScreensaverTimer(DeviceModel device, int minutes);
    QCoro::Task<std::optional<int>> readScreensaverBrightness(DeviceModel device);
    QCoro::Task<> writeScreensaverBrightness(DeviceModel device, int value);
    QCoro::Task<std::optional<int>> readAutoPowerOffTimer(DeviceModel device);
    QCoro::Task<> writeAutoPowerOffTimer(DeviceModel device, int minutes);
    QCoro::Task<std::string> timeFormat(DeviceModel device) override;
    QCoro::Task<> setTimeFormat(DeviceModel device, std::string format) override;
    QCoro::Task<std::string> dateFormat(DeviceModel device) override;
    QCoro::Task<> setDateFormat(DeviceModel device, std::string format) override;
    QCoro::Task<std::string> separator(DeviceModel device) override;
    QCoro::Task<> setDecimalSeparator(DeviceModel device, std::string value) override;
    QCoro::Task<> resetDeviceSettings(DeviceModel device);

private:
    struct LiveSubscription {
        QMetaObject::Connection values;
        QMetaObject::Connection errors;
    };

    QCoro::Task<std::vector<DeviceModel>> search(ModelNameSet allowedNames);
    // Whether the driver answers to the name, probing it once; failures are logged, never passed on.
    QCoro::Task<bool> probe(std::shared_ptr<DeviceDriver> driver, Device device, std::string modelName,
                            std::string port);
    // A start that is still connecting its instrument.
    struct PendingStart {
        Completion<> ended;
        bool superseded = false;
    };

    void cancelLiveSubscription(const std::string& port);
    // Marks the port's pending start superseded and waits until it has ended; at once without one.
    QCoro::Task<> endPendingStart(std::string port);
    void onLiveSubscriptionError(const std::string& port, std::shared_ptr<DeviceDriver> driver,
                                 const std::exception_ptr& error, const FailureHandler& onFailure);
    // The driver of the record's port, or a TypeError naming the port.
    std::shared_ptr<DeviceDriver> requireDriver(const DeviceModel& device) const;

    // The pattern of the instrument operations: find the group on the port's driver, run the operation,
    // log, and fail when there was no value.
    template <class Ops, class R, class... Params, class... Args>
    QCoro::Task<R> readOperation(DeviceModel device, std::string label,
                                 QCoro::Task<R> (Ops::*operation)(Params...), Args... args);
    template <class Ops, class... Params, class... Args>
    QCoro::Task<> writeOperation(DeviceModel device, std::string text,
                                 QCoro::Task<> (Ops::*operation)(Params...), Args... args);
    // The same without any log line (cable lists and data, reset).
    template <class Ops, class R, class... Params, class... Args>
    QCoro::Task<R> silentOperation(DeviceModel device, QCoro::Task<R> (Ops::*operation)(Params...),
                                   Args... args);

    std::map<std::string, std::shared_ptr<DeviceDriver>> m_portDrivers;
    std::vector<DeviceModel> m_devices;
    std::map<std::string, LiveSubscription> m_liveSubscriptions;
    std::map<std::string, std::shared_ptr<PendingStart>> m_pendingStarts;
    std::shared_ptr<SerialSearchRun> m_search;
    // A port of the running search that another program holds open: when the search finds nothing, this
    // is its failure rather than an empty list.
    std::exception_ptr m_busyPortFailure;
};

// The registry of serial services: one per record kind, created on the first request and kept for the
// whole run (only serial records ask for one).
std::shared_ptr<SerialConnectionService> connectionServiceFor(DeviceModelKind kind);

} // namespace hc
