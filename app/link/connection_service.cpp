/*
 * Supplies the base behaviour of every connection operation: each method ignores its arguments and
 * returns a task made by `notImplementedTask` for its own result type. A concrete service
 * overrides the operations its link supports and inherits the rest from here, so callers can use
 * any service through the base type. No state is kept and no order of calls matters.
 */
#include "app/link/connection_service.h"

#include "app/base/not_implemented.h"

namespace hc {

QCoro::Task<std::vector<DeviceModel>> ConnectionService::findDevices(ModelNameSet) {
    return notImplementedTask<std::vector<DeviceModel>>();
}
QCoro::Task<std::vector<DeviceModel>> ConnectionService::availableDevices() {
    return notImplementedTask<std::vector<DeviceModel>>();
}
// An unsupported connect reaches the caller as an exception from the awaited task, not as `false`;
// code that only tests the result will not see it.
QCoro::Task<bool> ConnectionService::connect(DeviceModel) {
    return notImplementedTask<bool>();
}
QCoro::Task<bool> ConnectionService::disconnect(DeviceModel) {
    return notImplementedTask<bool>();
}
QCoro::Task<> ConnectionService::removeDevice(DeviceModel) {
    return notImplementedTask<>();
}
// Both handlers are dropped without being called. A caller learns that live measurement is
// unsupported from the returned task, never through the failure handler.
QCoro::Task<> ConnectionService::startLiveMeasurement(ValuesHandler, FailureHandler, DeviceModel, int) {
    return notImplementedTask<>();
}
QCoro::Task<> ConnectionService::stopLiveMeasurement(DeviceModel) {
    return notImplementedTask<>();
}
QCoro::Task<std::vector<ChannelState>> ConnectionService::getChannelStatesAndTcTypes(DeviceModel) {
    return notImplementedTask<std::vector<ChannelState>>();
}
QCoro::Task<std::vector<AlarmLimits>> ConnectionService::getAlarmStatesAndValues(DeviceModel) {
    return notImplementedTask<std::vector<AlarmLimits>>();
}
// The element type given to the helper has to match the declared task, hence the empty argument
// list for operations without a result.
QCoro::Task<> ConnectionService::setAlarmStatesAndValues(DeviceModel, std::vector<AlarmLimits>) {
    return notImplementedTask<>();
}
QCoro::Task<std::string> ConnectionService::temperatureUnits(DeviceModel) {
    return notImplementedTask<std::string>();
}
QCoro::Task<> ConnectionService::setTemperatureUnits(DeviceModel, std::string) {
    return notImplementedTask<>();
}
QCoro::Task<std::string> ConnectionService::moistureUnit(DeviceModel) {
    return notImplementedTask<std::string>();
}
QCoro::Task<std::string> ConnectionService::timeFormat(DeviceModel) {
    return notImplementedTask<std::string>();
}
QCoro::Task<> ConnectionService::setTimeFormat(DeviceModel, std::string) {
    return notImplementedTask<>();
}
QCoro::Task<std::string> ConnectionService::dateFormat(DeviceModel) {
    return notImplementedTask<std::string>();
}
QCoro::Task<> ConnectionService::setDateFormat(DeviceModel, std::string) {
    return notImplementedTask<>();
}
QCoro::Task<std::string> ConnectionService::separator(DeviceModel) {
    return notImplementedTask<std::string>();
}
QCoro::Task<> ConnectionService::setDecimalSeparator(DeviceModel, std::string) {
    return notImplementedTask<>();
}

} // namespace hc
