/*
 * Routes each service call to its own FakeOperation, which records the argument and returns a
 * task. Awaiting that task holds the caller until the test completes or fails the call, or an
 * automatic answer does.
 */
#include "tests/support/fake_connection_service.h"

namespace hc::test {

QCoro::Task<std::vector<DeviceModel>> FakeConnectionService::findDevices(ModelNameSet allowedNames) {
    auto calling = find.call(std::move(allowedNames));
    co_return co_await std::move(calling);
}

QCoro::Task<std::vector<DeviceModel>> FakeConnectionService::availableDevices() {
    auto calling = available.call(None{});
    co_return co_await std::move(calling);
}

QCoro::Task<bool> FakeConnectionService::connect(DeviceModel device) {
    auto calling = connecting.call(std::move(device));
    co_return co_await std::move(calling);
}

QCoro::Task<bool> FakeConnectionService::disconnect(DeviceModel device) {
    auto calling = disconnecting.call(std::move(device));
    co_return co_await std::move(calling);
}

// The bool given as the result is dropped; only a failure reaches the caller.
QCoro::Task<> FakeConnectionService::removeDevice(DeviceModel device) {
    auto calling = removing.call(std::move(device));
    co_await std::move(calling);
}

} // namespace hc::test
