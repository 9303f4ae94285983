#include "app/link/connection_service.h"

#include <type_traits>

#include "app/base/errors.h"

namespace hc {

namespace {

// A finished task that failed: the caller sees the failure when it awaits, never a hang.
template <class T> QCoro::Task<T> notImplemented() {
    throw NotImplementedError();
    if constexpr (std::is_void_v<T>) {
        co_return;
    } else {
        co_return T{};
    }
}

} // namespace

QCoro::Task<std::vector<DeviceModel>> ConnectionService::findDevices(ModelNameSet) {
    return notImplemented<std::vector<DeviceModel>>();
}
QCoro::Task<std::vector<DeviceModel>> ConnectionService::availableDevices() {
    return notImplemented<std::vector<DeviceModel>>();
}
QCoro::Task<bool> ConnectionService::connect(DeviceModel) {
    return notImplemented<bool>();
}
QCoro::Task<bool> ConnectionService::disconnect(DeviceModel) {
    return notImplemented<bool>();
}
QCoro::Task<> ConnectionService::removeDevice(DeviceModel) {
    return notImplemented<void>();
}
QCoro::Task<> ConnectionService::startLiveMeasurement(ValuesHandler, FailureHandler, DeviceModel, int) {
    return notImplemented<void>();
}
QCoro::Task<> ConnectionService::stopLiveMeasurement(DeviceModel) {
    return notImplemented<void>();
}
QCoro::Task<std::vector<ChannelState>> ConnectionService::getChannelStatesAndTcTypes(DeviceModel) {
    return notImplemented<std::vector<ChannelState>>();
}
QCoro::Task<std::vector<AlarmLimits>> ConnectionService::getAlarmStatesAndValues(DeviceModel) {
    return notImplemented<std::vector<AlarmLimits>>();
}
QCoro::Task<> ConnectionService::setAlarmStatesAndValues(DeviceModel, std::vector<AlarmLimits>) {
    return notImplemented<void>();
}
QCoro::Task<std::string> ConnectionService::temperatureUnits(DeviceModel) {
    return notImplemented<std::string>();
}
QCoro::Task<> ConnectionService::setTemperatureUnits(DeviceModel, std::string) {
    return notImplemented<void>();
}
QCoro::Task<std::string> ConnectionService::moistureUnit(DeviceModel) {
    return notImplemented<std::string>();
}
QCoro::Task<std::string> ConnectionService::timeFormat(DeviceModel) {
    return notImplemented<std::string>();
}
QCoro::Task<> ConnectionService::setTimeFormat(DeviceModel, std::string) {
    return notImplemented<void>();
}
QCoro::Task<std::string> ConnectionService::dateFormat(DeviceModel) {
    return notImplemented<std::string>();
}
QCoro::Task<> ConnectionService::setDateFormat(DeviceModel, std::string) {
    return notImplemented<void>();
}
QCoro::Task<std::string> ConnectionService::separator(DeviceModel) {
    return notImplemented<std::string>();
}
QCoro::Task<> ConnectionService::setDecimalSeparator(DeviceModel, std::string) {
    return notImplemented<void>();
}

} // namespace hc
