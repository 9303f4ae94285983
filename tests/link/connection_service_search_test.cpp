// The serial search with the real drivers and transport against two simulated instruments on
// in-process ports: identification, the allowed-name rule, the probe failure lines, live polling of a
// found instrument in virtual time, and the search-during-polling and concurrent-search cases.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <sstream>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/link/serial_connection_service.h"
#include "plugins/plugin_registry.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using test::FakeSerialPorts;

// Runs a SerialConnectionService through searches, live polling, availability checks and removal,
// and checks the returned devices, the log text and the requests that reach the simulated
// instruments. The fixture puts two instruments on fake ports and keeps shared pointers to them,
// so a test can change a port or a sample between calls. Tasks go through run(), which alternates
// event-loop turns with steps of a virtual clock, because the port and polling timers wait on that
// clock. Log checks read through newLines(), which remembers how far the last call got. Tests that
// need a device or a driver run findDevices first.
const std::string kThermometerPort = "/dev/ttyUSB0";
const std::string kFlowMeterPort = "/dev/ttyUSB1";

// Adds the names in the order given, and that order shows in the tests: with Norvell-Riva 5 first,
// the thermometer's port logs a failed try for it before Norvell-Kado 2 fits.
ModelNameSet nameSet(std::initializer_list<std::string> list) {
    ModelNameSet set;
    for (const auto& name : list) {
        set.add(name);
    }
    return set;
}

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetLogForTests();
        // A fixed clock keeps the time stamps in the log the same on each run.
        setLogClock([] { return QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3)); });
        createLogFile(m_dir.path());
        m_ports = FakeSerialPorts::install();
        // The identity number 7 comes back as serial number 0000000017 and the 4 as the channel
        // count in the first test. The flow meter is built without a count and reports 3 channels.
        m_thermometer =
            std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 7), 4);
        m_flowMeter = std::make_shared<test::FlowMeterSimulator>(test::searchIdentity("Norvell-Riva 5", 8));
        // The port and the fixture share one simulator object, so setSample and clearRequests act
        // on the instrument the service is talking to.
        m_ports->addPort(kThermometerPort).simulator = m_thermometer;
        m_ports->addPort(kFlowMeterPort).simulator = m_flowMeter;
    }
    void TearDown() override {
        // The registry is one instance for the whole process, so it is emptied here to keep
        // plugins from reaching the next test.
        PluginRegistry::instance().clear();
        resetLogForTests();
    }

    // Runs a task while virtual time moves on in small steps (the session's idle polls use it).
    template <class T> T run(QCoro::Task<T> task) {
        bool finished = false;
        std::optional<T> result;
        std::exception_ptr error;
        // The lambda captures nothing and takes its data as parameters. Captures would live in the
        // temporary closure, which is gone after this statement, while parameters are kept in the
        // coroutine's own frame across its suspensions.
        auto wrapper = [](QCoro::Task<T> t, std::optional<T>& result, std::exception_ptr& error,
                          bool& finished) -> QCoro::Task<> {
            try {
                result = co_await std::move(t);
            } catch (...) {
                // Kept and rethrown by run() below, so a test's catch clause sees the original
                // exception type.
                error = std::current_exception();
            }
            // Set last, so the loop below stops when either the result or the error is already in
            // place.
            finished = true;
        }(std::move(task), result, error, finished);
        // Events go before the time step, so work that is already due runs before the next timer
        // can fire. The cap of 100000 steps of 1 ms gives a task 100 virtual seconds. A task that
        // has finished before the loop costs no virtual time.
        for (int step = 0; !finished && step < 100000; ++step) {
            QCoreApplication::processEvents();
            m_time.advance(Millis(1));
        }
        if (!finished) {
            throw std::runtime_error("task did not finish");
        }
        if (error) {
            std::rethrow_exception(error);
        }
        // Finished without an error means the result was assigned, so the optional holds a value
        // here.
        return std::move(*result);
    }
    // Wraps the task in one that returns true, because run() keeps its result in a
    // std::optional<T>, which cannot hold void.
    void runVoid(QCoro::Task<> task) {
        run([](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(std::move(task)));
    }

    // The messages logged since the last call, without the time stamp.
    std::vector<std::string> newLines() {
        // Reads the whole file again on each call and skips the lines already handed out. With
        // m_seen at 5 and 8 lines in the file, the last 3 are returned and m_seen becomes 8.
        std::vector<std::string> all;
        std::istringstream in(test::readFile(m_dir.path() / kLogFileName));
        for (std::string line; std::getline(in, line);) {
            // Cuts at the first "] ", which closes the time stamp. A later bracketed tag, as in
            // "INFO: [SERIAL_CONNECTION_SERVICE] number of channels: 4", stays in the text.
            all.push_back(line.substr(line.find("] ") + 2));
        }
        std::vector<std::string> fresh(all.begin() + static_cast<long>(m_seen), all.end());
        m_seen = all.size();
        return fresh;
    }
    // The lines that contain the text, in order.
    std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& text) {
        std::vector<std::string> result;
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos) {
                result.push_back(line);
            }
        }
        return result;
    }

    test::TempDir m_dir;
    // Declared before the service, so the clock still exists while the service is destroyed.
    test::VirtualTime m_time;
    std::size_t m_seen = 0;
    std::shared_ptr<FakeSerialPorts> m_ports;
    std::shared_ptr<test::ThermometerSimulator> m_thermometer;
    std::shared_ptr<test::FlowMeterSimulator> m_flowMeter;
    SerialConnectionService m_service;
};

TEST_F(SearchTest, FindsAndIdentifiesBothInstruments) {
    // The names are given in the opposite order to the ports, which shows below that the result
    // follows the ports: ttyUSB0 comes first although its name was second.
    const auto found = run(m_service.findDevices(nameSet({"Norvell-Riva 5", "Norvell-Kado 2"})));

    // An ASSERT, because the next checks index the list and must not run on a shorter one.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], DeviceModel(SerialDeviceModel(kThermometerPort, "Norvell-Kado 2", "2.10.3",
                                                      "0000000017", "protocol", false, 4, true)));
    EXPECT_EQ(found[1], DeviceModel(SerialDeviceModel(kFlowMeterPort, "Norvell-Riva 5", "2.10.3",
                                                      "0000000018", "protocol", false, 3, true)));
    EXPECT_EQ(m_service.devices(), found);
    EXPECT_NE(m_service.driverForPort(kThermometerPort), nullptr);
    EXPECT_NE(m_service.driverForPort(kFlowMeterPort), nullptr);

    const auto lines = newLines();
    EXPECT_EQ(linesWith(lines, "Connecting on port"),
              (std::vector<std::string>{"INFO: Connecting on port /dev/ttyUSB0",
                                        "INFO: Connecting on port /dev/ttyUSB1"}));
    // The flow-meter name, tried first, does not fit the thermometer's answer.
    EXPECT_EQ(linesWith(lines, "findDevices"),
              (std::vector<std::string>{
                  "DEBUG: findDevices failed to find Norvell-Riva 5",
                  "DEBUG: findDevices getDeviceInfo Norvell-Kado 2=[sn=0000000017 fw=2.10.3]",
                  "DEBUG: findDevices getDeviceInfo Norvell-Riva 5=[sn=0000000018 fw=2.10.3]",
              }));
    EXPECT_EQ(linesWith(lines, "number of channels"),
              (std::vector<std::string>{"INFO: [SERIAL_CONNECTION_SERVICE] number of channels: 4",
                                        "INFO: [SERIAL_CONNECTION_SERVICE] number of channels: 3"}));
}

// A port another program holds open fails with the busy kind; a search that finds nothing and met such a
// port reports that failure, not an empty list. A port the user may not open is named in the log.
TEST_F(SearchTest, APortHeldByAnotherProgramFailsTheSearchOnlyWhenNothingIsFound) {
    const SerialPortError busy("Device or resource busy", 16, SerialPortFailure::busy);
    // From here on, opening this port fails with the busy error. The other port still answers, so
    // the search returns that one instrument and does not throw.
    m_ports->port(kThermometerPort).openError = busy;
    const auto found = run(m_service.findDevices(nameSet({"Norvell-Riva 5", "Norvell-Kado 2"})));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].port(), kFlowMeterPort);

    // Now both ports are busy and nothing can be found, so the same search has to throw.
    m_ports->port(kFlowMeterPort).openError = busy;
    try {
        run(m_service.findDevices(nameSet({"Norvell-Riva 5", "Norvell-Kado 2"})));
        FAIL() << "a search over busy ports reported no failure";
    } catch (const SerialPortError& error) {
        EXPECT_EQ(error.kind(), SerialPortFailure::busy);
    }
    // The flow meter found by the first search is gone too: a failed search leaves no devices from
    // an earlier one.
    EXPECT_TRUE(m_service.devices().empty());

    // Busy failures of an earlier search do not reach the next one.
    m_ports->port(kThermometerPort).openError.reset();
    // A denied port does not fail the search as a busy one does. The result below is an empty
    // list, and the failure shows in the log alone.
    m_ports->port(kFlowMeterPort).openError =
        SerialPortError("Permission denied", 13, SerialPortFailure::permissionDenied);
    // Called for its side effect: it moves m_seen past the lines logged so far, so the check below
    // sees the next search alone.
    newLines();
    // The thermometer's port opens again, but its instrument does not fit this single name, so
    // nothing is found there either.
    const auto again = run(m_service.findDevices(nameSet({"Norvell-Riva 5"})));
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(
        linesWith(newLines(), "may not be opened"),
        (std::vector<std::string>{
            "WARNING: Serial port /dev/ttyUSB1 may not be opened by this user (permission denied; the user "
            "needs to be in the group that owns the port): Permission denied, errno = 13"}));
}

TEST_F(SearchTest, OnlyAllowedNamesAreFoundAndTheBluetoothOilTesterIsSkipped) {
    const auto found = run(m_service.findDevices(nameSet({"Gora 3", "Norvell-Kado 2"})));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].port(), kThermometerPort);
    EXPECT_EQ(m_service.driverForPort(kFlowMeterPort), nullptr);

    const auto lines = newLines();
    // One line, from the flow meter's port. Gora 3 leaves no line although it was requested and
    // not found, so it was not tried on either port.
    EXPECT_EQ(linesWith(lines, "failed to find"),
              (std::vector<std::string>{"DEBUG: findDevices failed to find Norvell-Kado 2"}));

    // A requested name that is part of no model's name costs no exchange.
    m_thermometer->clearRequests();
    // Identification in the first search left requests in both simulators. Without clearing them
    // the two checks for empty lists would fail.
    m_flowMeter->clearRequests();
    const auto none = run(m_service.findDevices(nameSet({"Norvell-Unknown"})));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(m_thermometer->requests().empty());
    EXPECT_TRUE(m_flowMeter->requests().empty());
}

TEST_F(SearchTest, AnInstrumentThatDoesNotAnswerIsLoggedUnderItsFamilysWord) {
    // The plain InstrumentSimulator gives no answer, so each probe on this port runs into its
    // failure path.
    m_ports->addPort("/dev/ttyUSB2").simulator = std::make_shared<test::InstrumentSimulator>();
    // Limits the search to the silent port. Otherwise the two instruments from SetUp would be
    // probed as well.
    m_ports->listing = {"/dev/ttyUSB2"};

    const auto found =
        run(m_service.findDevices(nameSet({"Halden Calder", "Norvell-Yuna 1", "Norvell-Moro 8"})));
    EXPECT_TRUE(found.empty());
    // Three names lead to three lines in the order of the name set. The first two share one
    // message, while the third has its own text.
    EXPECT_EQ(
        linesWith(newLines(), "createDevice.error"),
        (std::vector<std::string>{
            "DEBUG: norvellBrioQ createDevice.error Exception: getDeviceInfo: Could not connect to device!",
            "DEBUG: yuna1 createDevice.error Exception: getDeviceInfo: Could not connect to device!",
            "DEBUG: moro createDevice.error Exception: NorvellDeviceV error in obtaining getDeviceInfo "
            "response.",
        }));
}

// A test that ends while a search waits on a silent port: the port's silence was due on the test's
// virtual clock, gone with the test; the read ends when the test does, and the search with it, instead of
// staying behind.
TEST_F(SearchTest, ASearchLeftWaitingOnASilentPortEndsWithTheTest) {
    m_ports->addPort("/dev/ttyUSB2").simulator = std::make_shared<test::InstrumentSimulator>();
    m_ports->listing = {"/dev/ttyUSB2"};
    // Lives outside the inner block, because the coroutine writes it after that block and its
    // clock are gone.
    bool ended = false;
    {
        // A second clock whose scope stands for a test's lifetime: the port's silence is timed on
        // it, and it disappears at the closing brace with that wait still open.
        test::VirtualTime clock;
        auto searching = [](SerialConnectionService& service, bool& ended) -> QCoro::Task<> {
            // The outcome holds either the list or the failure, so ended turns true just for a
            // search that finished normally and found nothing.
            auto finding = awaitOutcome(service.findDevices(nameSet({"Norvell-Kado 2"})));
            const auto found = co_await std::move(finding);
            ended = found.succeeded() && found->empty();
        }(m_service, ended);
        // One turn lets the search get to its wait on the port before the clock moves.
        QCoreApplication::processEvents();
        // One millisecond short of the second of silence, so the read is still waiting when the
        // block ends.
        clock.advance(Millis(999));
        EXPECT_FALSE(ended) << "the port stays silent for a second";
    }
    test::endLooseEnds();
    EXPECT_TRUE(ended);
}

TEST_F(SearchTest, NoUsbPortFailsTheSearch) {
    // With no port listed the search throws, unlike a search whose ports are listed but silent,
    // which returns an empty list.
    m_ports->listing.clear();
    try {
        run(m_service.findDevices(nameSet({"Norvell-Kado 2"})));
        FAIL() << "expected a failure";
    } catch (const StateError& error) {
        EXPECT_EQ(describe(error), "Bad state: No devices are connected to any ports.");
    }
}

TEST_F(SearchTest, AvailabilityDropsInstrumentsWhoseCableWasPulled) {
    run(m_service.findDevices(nameSet({"Norvell-Kado 2", "Norvell-Riva 5"})));
    const auto thermometerDriver = m_service.driverForPort(kThermometerPort);
    // Pulling the cable means the port is no longer listed. The availability call compares against
    // this listing and does not search again.
    m_ports->listing = {kFlowMeterPort};
    const auto still = run(m_service.availableDevices());
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0].port(), kFlowMeterPort);
    // The device leaves the list, but the driver for its port stays the same object.
    EXPECT_EQ(m_service.driverForPort(kThermometerPort), thermometerDriver);

    runVoid(m_service.removeDevice(still[0]));
    EXPECT_TRUE(m_service.devices().empty());
}

TEST_F(SearchTest, LivePollingDeliversSamplesAtTheIntervalUntilStopped) {
    const auto found = run(m_service.findDevices(nameSet({"Norvell-Kado 2", "Norvell-Riva 5"})));
    ASSERT_EQ(found.size(), 2u);
    // The second list gives a state code for each channel: 0, 0, 2 and 3 arrive below as ok, ok,
    // sensorDisconnected and outOfRange.
    m_thermometer->setSample({21.5, 22.0, -3.25, 100.0}, {0, 0, 2, 3});

    std::vector<MeasurementValues> samples;
    int failures = 0;
    runVoid(
        m_service.startLiveMeasurement([&](const MeasurementValues& values) { samples.push_back(values); },
                                       [&] { ++failures; }, found[0], 1000));
    const auto driver = m_service.driverForPort(kThermometerPort);
    ASSERT_TRUE(driver->connected());
    const auto startedAt = m_time.scheduler().now();

    // Samples arrive through the callback and not as a task result, so the test turns the loop and
    // the clock itself. It gives up after 10 virtual seconds.
    while (samples.size() < 3 && m_time.scheduler().now() - startedAt < Millis(10000)) {
        QCoreApplication::processEvents();
        m_time.advance(Millis(1));
    }
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].values, (std::vector<double>{21.5, 22.0, -3.25, 100.0}));
    EXPECT_EQ(samples[0].states,
              (std::vector<SampleError>{SampleError::ok, SampleError::ok, SampleError::sensorDisconnected,
                                        SampleError::outOfRange}));
    // Three ticks of a one-second interval.
    EXPECT_GE(m_time.scheduler().now() - startedAt, Millis(3000));
    // The samples fall near 1000, 2000 and 3000 ms. Had the first one come at once, the third
    // would arrive near 2000 ms and miss the lower bound.
    EXPECT_LT(m_time.scheduler().now() - startedAt, Millis(4000));

    // Two ticks with no event-loop turn between them: the second meets the first one's open exchange
    // and is skipped, not queued.
    m_thermometer->clearRequests();
    m_time.advance(Millis(2000));
    // These turns move no virtual time, so no further tick can fall due while the open exchange
    // finishes.
    for (int turn = 0; turn < 100; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(samples.size(), 4u);
    EXPECT_EQ(m_thermometer->requests().size(), 1u);

    runVoid(m_service.stopLiveMeasurement(found[0]));
    EXPECT_FALSE(driver->isPolling());
    EXPECT_FALSE(driver->connected());
    // A polling timer left behind would still be counted here and could fire into callbacks that
    // refer to this test's local variables.
    EXPECT_EQ(m_time.scheduler().pendingTimers(), 0u);
    EXPECT_EQ(failures, 0);
}

TEST_F(SearchTest, ASearchDuringPollingKeepsThePollingDriver) {
    const auto found = run(m_service.findDevices(nameSet({"Norvell-Kado 2", "Norvell-Riva 5"})));
    m_thermometer->setSample({1.0, 2.0, 3.0, 4.0}, {0, 0, 0, 0});
    std::vector<MeasurementValues> samples;
    int failures = 0;
    runVoid(
        m_service.startLiveMeasurement([&](const MeasurementValues& values) { samples.push_back(values); },
                                       [&] { ++failures; }, found[0], 500));
    // Both drivers are kept for comparison by identity after the second search.
    const auto polling = m_service.driverForPort(kThermometerPort);
    const auto flowDriver = m_service.driverForPort(kFlowMeterPort);

    m_thermometer->clearRequests();
    const auto again = run(m_service.findDevices(nameSet({"Norvell-Kado 2", "Norvell-Riva 5"})));
    // The result still lists the polled instrument, although this search did not identify it
    // again.
    EXPECT_EQ(again, found);
    // The polled instrument was not asked who it is again (that exchange would end its connection).
    for (const auto& request : m_thermometer->requests()) {
        EXPECT_EQ(request.code, (Bytes{0x04, 0x01}));
    }
    EXPECT_EQ(m_service.driverForPort(kThermometerPort), polling);
    EXPECT_NE(m_service.driverForPort(kFlowMeterPort), flowDriver); // an idle port gets a new driver
    EXPECT_TRUE(polling->isPolling());

    const std::size_t before = samples.size();
    // One virtual second at an interval of 500 ms leaves room for about two ticks, enough to show
    // that polling goes on after the search.
    for (int ms = 0; ms < 1000; ++ms) {
        QCoreApplication::processEvents();
        m_time.advance(Millis(1));
    }
    EXPECT_GT(samples.size(), before);
    EXPECT_EQ(failures, 0);

    // The stop reaches the driver that polls: nothing keeps running.
    runVoid(m_service.stopLiveMeasurement(found[0]));
    EXPECT_FALSE(polling->isPolling());
    EXPECT_EQ(m_time.scheduler().pendingTimers(), 0u);
}

TEST_F(SearchTest, ConcurrentSearchesJoinOrWaitInsteadOfProbingTogether) {
    const ModelNameSet both = nameSet({"Norvell-Kado 2", "Norvell-Riva 5"});
    // The three calls are made before any event-loop turn, so the second and third meet the first
    // search still open. The same name set joins it, while a different set waits for its own
    // search.
    auto first = m_service.findDevices(both);
    auto joined = m_service.findDevices(both);
    auto other = m_service.findDevices(nameSet({"Norvell-Riva 5"}));

    // All three tasks share the loop and the clock, so driving the first one moves the others on
    // as well.
    const auto firstResult = run(std::move(first));
    const auto joinedResult = run(std::move(joined));
    const auto otherResult = run(std::move(other));
    EXPECT_EQ(firstResult.size(), 2u);
    EXPECT_EQ(joinedResult, firstResult);
    ASSERT_EQ(otherResult.size(), 1u);
    EXPECT_EQ(otherResult[0].port(), kFlowMeterPort);

    // Two searches ran, one after the other: the joined call probed nothing of its own.
    EXPECT_EQ(linesWith(newLines(), "Connecting on port"),
              (std::vector<std::string>{
                  "INFO: Connecting on port /dev/ttyUSB0", "INFO: Connecting on port /dev/ttyUSB1",
                  "INFO: Connecting on port /dev/ttyUSB0", "INFO: Connecting on port /dev/ttyUSB1"}));
}

} // namespace
} // namespace hc
