#pragma once
// The one door through which the application reaches instruments over one kind of link (serial or
// Bluetooth LE). Every operation exists on every service; one a service does not support fails at once
// with a NotImplementedError that carries no message.
#include <QCoro/QCoroTask>
#include <functional>
#include <string>
#include <vector>

#include "app/protocol/channel.h"
#include "app/drivers/thermometer_types.h"
#include "app/protocol/device_model.h"

namespace hc {

class ConnectionService {
public:
    using ValuesHandler = std::function<void(const MeasurementValues&)>;
    using FailureHandler = std::function<void()>;

    virtual ~ConnectionService() = default;

    // Discovery: the instruments that answer to one of the allowed model names, in the order found.
    virtual QCoro::Task<std::vector<DeviceModel>> findDevices(ModelNameSet allowedNames);
    // The listed instruments that are still present.
    virtual QCoro::Task<std::vector<DeviceModel>> availableDevices();
    virtual QCoro::Task<bool> connect(DeviceModel device);
    virtual QCoro::Task<bool> disconnect(DeviceModel device);
    virtual QCoro::Task<> removeDevice(DeviceModel device);

    // Live measurement: samples go to `onValues` every `intervalMs` until stopped; a failed read stops
    // the polling and calls `onFailure`.
    virtual QCoro::Task<> startLiveMeasurement(ValuesHandler onValues, FailureHandler onFailure,
                                               DeviceModel device, int intervalMs);
    virtual QCoro::Task<> stopLiveMeasurement(DeviceModel device);

    // The setting operations every service offers.
    virtual QCoro::Task<std::vector<ChannelState>> getChannelStatesAndTcTypes(DeviceModel device);
    virtual QCoro::Task<std::vector<AlarmLimits>> getAlarmStatesAndValues(DeviceModel device);
    virtual QCoro::Task<> setAlarmStatesAndValues(DeviceModel device, std::vector<AlarmLimits> limits);
    virtual QCoro::Task<std::string> temperatureUnits(DeviceModel device);
    virtual QCoro::Task<> setTemperatureUnits(DeviceModel device, std::string unit);
    virtual QCoro::Task<std::string> moistureUnit(DeviceModel device);
    virtual QCoro::Task<std::string> timeFormat(DeviceModel device);
    virtual QCoro::Task<> setTimeFormat(DeviceModel device, std::string format);
    virtual QCoro::Task<std::string> dateFormat(DeviceModel device);
    virtual QCoro::Task<> setDateFormat(DeviceModel device, std::string format);
    virtual QCoro::Task<std::string> separator(DeviceModel device);
    virtual QCoro::Task<> setDecimalSeparator(DeviceModel device, std::string separator);
};

} // namespace hc
