// Instrument settings through the serial connection service and the real libserialport: what a
// thermometer on a pseudo-terminal was told reads back with the service's log lines, and a write the
// instrument did not take reaches the caller without one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/link/serial_connection_service.h"
#include "plugins/plugin_registry.h"
#include "tests/support/pty_bench.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"
#include "tests/support/watched_serial_ports.h"

namespace hc {
namespace {

// Gives a test a log file of its own in a temporary folder and a way to drive the service's
// coroutines to their end. TearDown lets go of the log before the members, and with them the
// folder, are destroyed.
class SettingsPtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WatchedSerialPorts::install();
        createLogFile(m_logDir.path());
    }
    void TearDown() override {
        resetLogForTests();
        PluginRegistry::instance().clear();
        test::removeSysfsTty();
    }

    // Runs the task while the event loop turns (the replies arrive from the reader worker) and virtual
    // time moves on; its value or failure.
    template <class T> Outcome<T> run(QCoro::Task<T> task) {
        std::optional<Outcome<T>> result;
        // The task and the result slot are parameters, not captures: the lambda object is gone
        // after this statement, while parameters live on in the coroutine's frame. awaitOutcome()
        // turns an exception into a stored failure, so a filled slot means finished either way.
        auto runner = [](QCoro::Task<T> inner, std::optional<Outcome<T>>& out) -> QCoro::Task<> {
            auto awaiting = awaitOutcome(std::move(inner));
            out = co_await std::move(awaiting);
        }(std::move(task), result);
        // Real and virtual time move together, 1 ms per step, so a task that hangs is given up
        // after 20000 steps, at least 20 real seconds.
        for (int step = 0; step < 20000 && !result; ++step) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
            m_time.advance(Millis(1));
        }
        if (!result) {
            throw std::runtime_error("the task did not finish");
        }
        return std::move(*result);
    }
    std::string log() const { return test::readFile(m_logDir.path() / kLogFileName); }

    test::VirtualTime m_time;
    test::TempDir m_logDir;
};

TEST_F(SettingsPtyTest, WrittenSettingsReadBackAndAWriteTheInstrumentIgnoredFailsUnlogged) {
    // The 4 given here matches the four alarm limits written and read back below.
    auto thermometer =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 1), 4);
    test::PtyInstrument instrument("ttyUSB3", std::string("Kado USB"), thermometer);
    instrument.setDelivery(test::Delivery::bytes64);

    SerialConnectionService service;
    ModelNameSet allowed;
    // The search is limited to the names in this set, so it has to hold the simulator's identity.
    allowed.add("Norvell-Kado 2");
    const auto found = run(service.findDevices(allowed));
    ASSERT_TRUE(found.succeeded());
    ASSERT_EQ(found->size(), 1u);
    const DeviceModel kado = found->front();

    EXPECT_TRUE(run(service.language(kado, "Polski")).succeeded());
    EXPECT_EQ(run(service.getLanguage(kado)).value(), "Polski");
    const std::vector<AlarmLimits> limits(4, AlarmLimits{true, false, "1820.5", "-40"});
    EXPECT_TRUE(run(service.setAlarmStatesAndValues(kado, limits)).succeeded());
    const auto readLimits = run(service.getAlarmStatesAndValues(kado)).value();
    ASSERT_EQ(readLimits.size(), 4u);
    // The texts come back with two decimals: "1820.5" was written and "1820.50" is read, so the
    // values went through the instrument's number format and not through a copy of the input.
    EXPECT_EQ(readLimits[3], (AlarmLimits{true, false, "1820.50", "-40.00"}));
    EXPECT_NE(log().find("[SERIAL_CONNECTION_SERVICE] language: Polski"), std::string::npos) << log();
    EXPECT_NE(log().find("[SERIAL_CONNECTION_SERVICE] getLanguage: Polski"), std::string::npos) << log();

    // From here the instrument leaves the language command unanswered. The caller must get the
    // failure, and the log line that reports a written language must be missing.
    thermometer->setFault({0x01, 0x17}, test::Fault::noReply);
    const auto ignored = run(service.language(kado, "Dansk"));
    ASSERT_FALSE(ignored.succeeded());
    EXPECT_EQ(describe(ignored.failure()), "Exception: setLanguage: Response is null");
    EXPECT_EQ(log().find("language: Dansk"), std::string::npos) << log();
    thermometer->setFault({0x01, 0x17}, test::Fault::none);
    // The reading shows the language from before the failed write, so "Dansk" was stored neither
    // in the instrument nor in the service.
    EXPECT_EQ(run(service.getLanguage(kado)).value(), "Polski");
}

} // namespace
} // namespace hc
