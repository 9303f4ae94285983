// The serial connection service through the real libserialport: two simulated instruments on
// pseudo-terminals are found and identified, and one of them is polled live in virtual time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "app/link/serial_connection_service.h"
#include "plugins/plugin_registry.h"
#include "plugins/serial_port/serial_port_plugin.h"
#include "tests/support/pty_bench.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"
#include "tests/support/watched_serial_ports.h"

namespace hc {
namespace {

// The virtual clock is a member, so it exists before SetUp and outlives the service that each test
// body creates. TearDown clears the plugin registry, which is shared by the whole process, so the
// next test starts without these ports.
class ConnectionServicePtyTest : public ::testing::Test {
protected:
    void SetUp() override { test::WatchedSerialPorts::install(); }
    void TearDown() override {
        PluginRegistry::instance().clear();
        test::removeSysfsTty();
    }

    // Turns the event loop (the pty replies arrive from the reader worker) while virtual time moves on.
    bool spin(const std::function<bool()>& done) {
        // Each step sleeps 1 ms of real time and adds 1 ms of virtual time, so a condition that
        // stays false ends after 20 virtual seconds instead of hanging. A condition that already
        // holds costs no time at all.
        for (int step = 0; step < 20000; ++step) {
            if (done()) {
                return true;
            }
            QCoreApplication::processEvents();
            QThread::msleep(1);
            m_time.advance(Millis(1));
        }
        // One last check, because the final step may have made the condition true.
        return done();
    }

    test::VirtualTime m_time;
};

TEST_F(ConnectionServicePtyTest, FindsBothInstrumentsAndPollsOneLive) {
    auto thermometer =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 1), 4);
    auto flowMeter = std::make_shared<test::FlowMeterSimulator>(test::searchIdentity("Norvell-Riva 5", 2));
    // The fourth channel gets state 1, which has to come back as an under-voltage error at index 3
    // of the polled sample.
    thermometer->setSample({18.5, 19.0, 19.5, 20.0}, {0, 0, 0, 1});
    test::PtyInstrument first("ttyUSB3", std::string("Kado USB"), thermometer);
    test::PtyInstrument second("ttyUSB4", std::string("Riva USB"), flowMeter);
    // The thermometer keeps the default delivery, so one search has to cope with two ways of
    // receiving replies.
    second.setDelivery(test::Delivery::bytes1);

    SerialConnectionService service;
    ModelNameSet allowed;
    allowed.add("Norvell-Riva 5");
    allowed.add("Norvell-Kado 2");
    std::optional<std::vector<DeviceModel>> found;
    // The lambda captures nothing and takes all it needs as parameters: the closure is a temporary
    // that is gone after this statement, while the coroutine still runs and keeps its parameters
    // in its own frame. The service and the result are references, so both must outlive the
    // search.
    auto search = [](SerialConnectionService& service, ModelNameSet names,
                     std::optional<std::vector<DeviceModel>>& out) -> QCoro::Task<> {
        out = co_await service.findDevices(std::move(names));
    }(service, allowed, found);
    ASSERT_TRUE(spin([&] { return found.has_value(); }));

    // The library lists the ports in its own order.
    ASSERT_EQ(found->size(), 2u);
    // The expected values follow from the simulators: identity number 1 gives "0000000011" and
    // number 2 gives "0000000012", and the 4 matches the thermometer's four channels.
    const DeviceModel kado(SerialDeviceModel("/dev/ttyUSB3", "Norvell-Kado 2", "2.10.3", "0000000011",
                                             "protocol", false, 4, true));
    const DeviceModel riva(SerialDeviceModel("/dev/ttyUSB4", "Norvell-Riva 5", "2.10.3", "0000000012",
                                             "protocol", false, 3, true));
    EXPECT_TRUE(((*found)[0] == kado && (*found)[1] == riva) || ((*found)[0] == riva && (*found)[1] == kado))
        << textForm((*found)[0]) << " / " << textForm((*found)[1]);

    std::vector<MeasurementValues> samples;
    bool started = false;
    auto start = [](SerialConnectionService& service, DeviceModel device,
                    std::vector<MeasurementValues>& samples, bool& started) -> QCoro::Task<> {
        co_await service.startLiveMeasurement(
            [&samples](const MeasurementValues& v) { samples.push_back(v); }, [] {}, std::move(device), 500);
        started = true;
    }(service, kado, samples, started);
    // Waiting for a second sample shows that the polling repeats and did not end after one read.
    ASSERT_TRUE(spin([&] { return started && samples.size() >= 2; }));
    EXPECT_EQ(samples[0].values, (std::vector<double>{18.5, 19.0, 19.5, 20.0}));
    EXPECT_EQ(samples[0].states[3], SampleError::underVoltage);

    bool stopped = false;
    auto stop = [](SerialConnectionService& service, DeviceModel device, bool& stopped) -> QCoro::Task<> {
        co_await service.stopLiveMeasurement(std::move(device));
        stopped = true;
    }(service, kado, stopped);
    ASSERT_TRUE(spin([&] { return stopped; }));
    EXPECT_FALSE(service.driverForPort("/dev/ttyUSB3")->isPolling());
    // A poll still scheduled after the stop would show up here as a pending timer of the virtual
    // clock.
    EXPECT_EQ(m_time.scheduler().pendingTimers(), 0u);
}

} // namespace
} // namespace hc
