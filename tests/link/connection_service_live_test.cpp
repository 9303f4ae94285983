// Live polling through the serial service against fake drivers in virtual time: samples at the
// interval, ticks skipped during a transaction, per-port subscriptions, a failed read, and stop and
// disconnect leaving nothing running.
#include <gtest/gtest.h>

#include <sstream>

#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/base/log.h"
#include "app/link/serial_connection_service.h"
#include "tests/support/fake_driver.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

class LiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_first = std::make_shared<test::FakeDriver>();
        m_second = std::make_shared<test::FakeDriver>();
        m_service.setPortDriver(m_a.port(), m_first);
        m_service.setPortDriver(m_b.port(), m_second);
    }

    void start(const DeviceModel& device, std::vector<double>& received, int& failures, int intervalMs) {
        test::runTask(m_service.startLiveMeasurement(
            [&received](const MeasurementValues& values) { received.push_back(values.values.at(0)); },
            [&failures] { ++failures; }, device, intervalMs));
    }
    void advance(int ms) { m_time.advance(Millis(ms)); }

    test::VirtualTime m_time;
    SerialConnectionService m_service;
    std::shared_ptr<test::FakeDriver> m_first;
    std::shared_ptr<test::FakeDriver> m_second;
    SerialDeviceModel m_a{"/dev/ttyUSB0", "Norvell-Kado 2", "1.0.0", "1", "protocol", false, 4, true};
    SerialDeviceModel m_b{"/dev/ttyUSB1", "Norvell-Riva 5", "1.0.0", "2", "protocol", false, 2, true};
};

TEST_F(LiveTest, ConnectsFirstThenDeliversOneSamplePerInterval) {
    std::vector<double> received;
    int failures = 0;
    start(m_a, received, failures, 500);
    EXPECT_EQ(m_first->connects, 1);
    EXPECT_TRUE(m_first->liveEnabled());

    advance(499);
    EXPECT_TRUE(received.empty());
    advance(1);
    EXPECT_EQ(received, (std::vector<double>{1}));
    advance(1000);
    EXPECT_EQ(received, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(m_second->reads, 0);
}

TEST_F(LiveTest, TicksDuringATransactionAreSkippedNotQueued) {
    std::vector<double> received;
    int failures = 0;
    start(m_a, received, failures, 100);
    advance(100);
    ASSERT_EQ(received.size(), 1u);

    // A settings exchange holds the instrument for 350 ms: the three ticks inside it read nothing.
    launch(m_first->holdTransaction(Millis(350)), "test");
    advance(349);
    EXPECT_EQ(m_first->reads, 1);
    advance(1);
    advance(50); // the tick at 500 ms finds the instrument free
    EXPECT_EQ(m_first->reads, 2);
    EXPECT_EQ(received.size(), 2u);

    // A read slower than the period: the ticks that meet it are skipped too.
    m_first->readTime = Millis(250);
    advance(100);
    EXPECT_EQ(m_first->reads, 3);
    advance(250);
    EXPECT_EQ(m_first->reads, 3); // the ticks at 700 and 800 ms met the open read
    advance(50);
    EXPECT_EQ(m_first->reads, 4);
    EXPECT_EQ(failures, 0);
}

TEST_F(LiveTest, TwoPortsPollIndependentlyAndStopLeavesNothingRunning) {
    std::vector<double> fromA, fromB;
    int failures = 0;
    start(m_a, fromA, failures, 200);
    start(m_b, fromB, failures, 300);
    advance(600);
    EXPECT_EQ(fromA, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(fromB, (std::vector<double>{1, 2}));

    test::runTask(m_service.stopLiveMeasurement(m_a));
    EXPECT_FALSE(m_first->isPolling());
    EXPECT_FALSE(m_first->liveEnabled());
    EXPECT_EQ(m_first->ejects, 1);
    EXPECT_FALSE(m_service.hasLiveSubscription(m_a.port()));
    advance(600);
    EXPECT_EQ(fromA.size(), 3u);
    EXPECT_EQ(fromB.size(), 4u); // the other port goes on

    test::runTask(m_service.stopLiveMeasurement(m_b));
    EXPECT_EQ(m_time.scheduler().pendingTimers(), 0u);
}

TEST_F(LiveTest, StopBeforeStartAndASecondStartAreHarmless) {
    test::runTask(m_service.stopLiveMeasurement(m_a));
    EXPECT_EQ(m_first->ejects, 1);

    std::vector<double> first, second;
    int failures = 0;
    start(m_a, first, failures, 100);
    start(m_a, second, failures, 100);
    advance(300);
    // Only the latest subscription receives, and one timer polls.
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, (std::vector<double>{1, 2, 3}));

    test::runTask(m_service.stopLiveMeasurement(m_a));
    advance(500);
    EXPECT_EQ(m_first->reads, 3);
    EXPECT_EQ(m_time.scheduler().pendingTimers(), 0u);
}

TEST_F(LiveTest, DisconnectCancelsTheSubscriptionAndThePolling) {
    std::vector<double> received;
    int failures = 0;
    start(m_a, received, failures, 100);
    advance(200);
    EXPECT_TRUE(test::runTask(m_service.disconnect(m_a)));
    EXPECT_FALSE(m_service.hasLiveSubscription(m_a.port()));
    EXPECT_FALSE(m_first->isPolling());
    advance(1000);
    EXPECT_EQ(received.size(), 2u);
    EXPECT_EQ(m_time.scheduler().pendingTimers(), 0u);
    // The driver stays assigned to its port.
    EXPECT_EQ(m_service.driverForPort(m_a.port()), m_first);
}

TEST_F(LiveTest, AFailedReadStopsPollingLogsAndCallsTheFailureHandler) {
    test::TempDir dir;
    resetLogForTests();
    createLogFile(dir.path());
    std::vector<double> received;
    int failures = 0;
    m_first->failingReads = {3};
    start(m_a, received, failures, 100);
    advance(1000);
    EXPECT_EQ(received, (std::vector<double>{1, 2}));
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(m_first->isPolling());
    EXPECT_FALSE(m_service.hasLiveSubscription(m_a.port()));
    EXPECT_EQ(m_first->reads, 3);
    // Logged once, by the service's handler; the tick that failed does not log it again.
    std::vector<std::string> errors;
    std::istringstream log(test::readFile(dir.path() / kLogFileName));
    for (std::string line; std::getline(log, line);) {
        if (line.find("ERROR: ") != std::string::npos) {
            errors.push_back(line.substr(line.find("ERROR: ")));
        }
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"ERROR: Exception: read 3 failed"}));
    resetLogForTests();
}

TEST_F(LiveTest, WithoutADriverStartAndStopFail) {
    SerialDeviceModel orphan{"/dev/ttyUSB9", "Norvell-Kado 2", "1.0.0", "9", "protocol", false, 4, true};
    EXPECT_THROW(
        test::runTask(m_service.startLiveMeasurement([](const MeasurementValues&) {}, [] {}, orphan, 100)),
        TypeError);
    EXPECT_THROW(test::runTask(m_service.stopLiveMeasurement(orphan)), TypeError);
}

} // namespace
} // namespace hc
