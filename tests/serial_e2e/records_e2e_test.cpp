// The data logger and its records through the serial connection service and the real libserialport: a
// thermometer on a pseudo-terminal is set up, started, stopped, and its records listed, downloaded
// under 64-byte chunks and removed, with the list read again afterwards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/link/serial_connection_service.h"
#include "plugins/plugin_registry.h"
#include "tests/support/pty_bench.h"
#include "tests/support/simulators/record_generators.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"
#include "tests/support/watched_serial_ports.h"

namespace hc {
namespace {

// Fixture that calls the connection service directly, with no controller or database between. The
// run helper turns each asynchronous call into a blocking one, so the test reads as a plain
// sequence with one exchange finished before the next begins.
class RecordsPtyTest : public ::testing::Test {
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

    // Drives a task to its end and returns its outcome, failure included, for the caller to judge.
    // A small coroutine awaits the task and fills result, while the loop below processes events
    // and moves the virtual clock.
    template <class T> Outcome<T> run(QCoro::Task<T> task) {
        std::optional<Outcome<T>> result;
        auto runner = [](QCoro::Task<T> inner, std::optional<Outcome<T>>& out) -> QCoro::Task<> {
            auto awaiting = awaitOutcome(std::move(inner));
            out = co_await std::move(awaiting);
        }(std::move(task), result);
        // At most 20000 steps of one millisecond, so about 20 seconds of virtual time. A task that
        // is already done skips the loop.
        for (int step = 0; step < 20000 && !result; ++step) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
            m_time.advance(Millis(1));
        }
        if (!result) {
            // ASSERT macros need a function returning void, so a task that hangs is reported by an
            // exception.
            throw std::runtime_error("the task did not finish");
        }
        return std::move(*result);
    }
    std::string log() const { return test::readFile(m_logDir.path() / kLogFileName); }

    test::VirtualTime m_time;
    test::TempDir m_logDir;
};

TEST_F(RecordsPtyTest, LoggerRunAndRecordsOfAThermometer) {
    auto thermometer =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 1), 4);
    test::PtyInstrument instrument("ttyUSB4", std::string("Kado USB"), thermometer);
    // Set before the first search, so that the whole conversation runs under this delivery.
    instrument.setDelivery(test::Delivery::bytes64);
    const DateTime start(2025, 5, 6, 7, 8, 0);
    // The records differ in start, in the third number (40 and 3) and in their last four texts, so
    // data fetched from the wrong one does not compare equal.
    std::vector<test::GeneratedRecord> generated = {
        test::generateGroupRecord({start, 4, 40, {"°C", "°C", "°C", "°C", "T1", "T2", "T3", "T4"}, 60, 9}),
        test::generateGroupRecord(
            {start.addMicroseconds(3'600'000'000), 4, 3, {"°C", "°C", "°C", "°C", "a", "b", "c", "d"}}),
    };
    thermometer->setRecords(test::storedOf(generated));

    SerialConnectionService service;
    ModelNameSet allowed;
    allowed.add("Norvell-Kado 2");
    const auto found = run(service.findDevices(allowed));
    ASSERT_TRUE(found.succeeded());
    ASSERT_EQ(found->size(), 1u);
    const DeviceModel kado = found->front();

    EXPECT_TRUE(run(service.setStartTime(kado, start)).succeeded());
    EXPECT_EQ(run(service.getStartTime(kado)).value(), start);
    EXPECT_EQ(run(service.startDataLogger(kado)).value(), DataLoggerStatus::running);
    EXPECT_EQ(run(service.getDataLoggerStatus(kado)).value(), DataLoggerStatus::running);
    EXPECT_EQ(run(service.stopDataLogger(kado)).value(), DataLoggerStatus::stopped);

    auto list = run(service.getRecords(kado)).value();
    ASSERT_EQ(list.size(), 2u);
    // The list holds pointers, so both sides are dereferenced to compare contents.
    EXPECT_EQ(*list[1], *test::expectedList(generated)[1]);
    EXPECT_EQ(run(service.getRecordData(kado, list[0])).value(), generated[0].channels);
    EXPECT_TRUE(run(service.removeRecord(kado, list[0])).succeeded());
    // Removing a record renumbers those behind it, so the old entries no longer fit. The second
    // record moves from index 1 to 0, and the download below shows that index 0 now fetches its
    // data.
    list = run(service.getRecords(kado)).value();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->recordIndex, 0);
    EXPECT_EQ(run(service.getRecordData(kado, list[0])).value(), generated[1].channels);
    EXPECT_NE(log().find("[SERIAL_CONNECTION_SERVICE] startDataLogger: DataLoggerStatus.running"),
              std::string::npos)
        << log();
}

} // namespace
} // namespace hc
