#include "app/protocol/device_driver.h"

#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/base/outcome.h"

namespace hc {

DeviceDriver::DeviceDriver() : m_valuesStream(std::make_unique<MeasurementStream>()) {}

DeviceDriver::~DeviceDriver() = default;

QCoro::Task<DeviceInfo> DeviceDriver::getDeviceInfo() {
    throw NotImplementedError();
    co_return DeviceInfo{};
}

QCoro::Task<MeasurementValues> DeviceDriver::getMeasurementValues() {
    throw NotImplementedError();
    co_return MeasurementValues{};
}

QCoro::Task<> DeviceDriver::switchToDfu() {
    throw NotImplementedError();
    co_return;
}

int DeviceDriver::channelCountForModel(const std::string&) const {
    throw NotImplementedError();
}

void DeviceDriver::startPolling(int periodMs) {
    std::weak_ptr<DeviceDriver> weak = weak_from_this();
    const bool shared = !weak.expired();
    m_pollingTimer = Scheduler::instance().periodic(Millis(periodMs), [this, weak, shared] {
        std::shared_ptr<DeviceDriver> keep = weak.lock();
        if (shared && !keep) {
            return;
        }
        launch(tickKeeping(std::move(keep)), "pollTick");
    });
}

void DeviceDriver::stopPolling() {
    if (m_pollingTimer) {
        m_pollingTimer->cancel();
        m_pollingTimer.reset();
    }
    m_liveEnabled = false;
}

QCoro::Task<> DeviceDriver::tickKeeping(std::shared_ptr<DeviceDriver> keep) {
    (void)keep;
    try {
        auto ticking = pollTick();
        co_await std::move(ticking);
    } catch (...) {
        // Already reported on the value stream, whose subscriber logs it: logged once, not twice.
    }
}

QCoro::Task<> DeviceDriver::pollTick() {
    if (!m_liveEnabled || transactionActive()) {
        co_return;
    }
    // Other work on the instrument (a settings read, a record list) ends with an eject; the recording
    // goes on over a new connection instead of failing its next read.
    if (!connected()) {
        auto connecting = awaitOutcome(connect());
        const Outcome<bool> made = co_await std::move(connecting);
        if (!m_liveEnabled) {
            // Stopped while connecting: the stop found nothing connected to eject.
            if (made && connected()) {
                auto ejecting = awaitOutcome(eject());
                co_await std::move(ejecting);
            }
            co_return;
        }
        if (!made) {
            m_valuesStream->addError(made.failure());
            stopPolling();
            made.rethrowFailure();
        }
    }
    auto reading = awaitOutcome(getMeasurementValues());
    const auto values = co_await std::move(reading);
    if (!values) {
        m_valuesStream->addError(values.failure());
        stopPolling();
        values.rethrowFailure();
    }
    m_valuesStream->add(*values);
}

} // namespace hc
