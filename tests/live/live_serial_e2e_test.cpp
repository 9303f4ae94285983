// Recordings end to end through the serial service, the real drivers and transport, and simulated
// instruments on virtual time: channels read from the instrument, polling at the interval, samples as
// points in the channels' units, a tick skipped while a settings read holds the instrument, a recording
// that goes on through settings reads and writes and a record list (each ending with an eject), a stop
// while the start still connects, the stop, and the recording found in the local database afterwards.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "app/base/company_config.h"
#include "app/base/launch.h"
#include "app/base/log.h"
#include "app/device_settings/device_settings_controller.h"
#include "app/drivers/driver_families.h"
#include "app/drivers/force_conversions.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/live/live_measurement_controller.h"
#include "app/protocol/device_protocol_session.h"
#include "app/records/display_units.h"
#include "app/records/local_database.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/plugin_registry.h"
#include "tests/live/live_fakes.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/fixed_known_folders.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// The tests here drive the recording controller, the serial service and a driver against a
// simulator behind a fake port, with a clock that moves only on request. A test first calls
// attach, which puts the simulator on the port and sets m_driver, then startRecording, which hands
// a measurement to the controller and waits until that driver polls. From then on advance moves
// the clock and lets the polls finish, and the result is read from the newest measurement in the
// controller's state. One test leaves the controller out and calls the service directly.
const std::string kPort = "/dev/ttyACM4";

class LiveSerialTest : public ::testing::Test {
protected:
    // The database is opened last, once its plugin is registered and the known folders point to a
    // temporary directory. The log file also goes to a temporary directory, where log() reads it
    // for failure messages.
    void SetUp() override {
        m_ports = test::FakeSerialPorts::install();
        m_ports->addPort(kPort);
        PluginRegistry::instance().add(createEmbeddedDatabasePlugin());
        KnownFolders::setInstance(std::make_shared<test::FixedKnownFolders>(m_documents.path()));
        resetLogForTests();
        createLogFile(m_logs.path());
        test::runTask(m_database.open("halden"));
    }
    // Log, known folders and plugin registry are process-wide, so they are put back here;
    // otherwise the next test would start with this one's plugin and with folders that are deleted
    // along with the fixture.
    void TearDown() override {
        resetLogForTests();
        KnownFolders::setInstance(std::make_shared<StandardKnownFolders>());
        PluginRegistry::instance().clear();
    }

    // Puts the instrument on the port and assigns it an identified driver, as a search would.
    SerialDeviceModel attach(std::shared_ptr<test::InstrumentSimulator> simulator, const std::string& name,
                             const std::string& firmware, int channels) {
        // The simulator has to be on the port before getDeviceInfo runs below, because that call
        // needs an instrument to answer it.
        m_ports->port(kPort).simulator = std::move(simulator);
        m_driver = createDriver(kPort, name);
        test::runTask(m_driver->getDeviceInfo(), m_time);
        // The service gets the same driver object the test keeps, so m_driver->isPolling() and
        // m_driver->connected() show what the service does with the instrument.
        m_service->setPortDriver(kPort, m_driver);
        return SerialDeviceModel(kPort, name, firmware, "S1", "protocol", false, channels, true);
    }
    // Needs attach first, since it waits on m_driver. A failed ASSERT leaves only this helper, not
    // the test that called it.
    void startRecording(const DeviceModel& device, std::int64_t intervalMs = 1000) {
        LiveMeasurementModel recording;
        // Name and firmware together keep the recordings of one test apart: the force gauge loop
        // gets one uuid ending in 1.9.9 and one ending in 2.0.0.
        recording.uuid = device.name() + " " + device.firmware();
        recording.title = "e2e";
        recording.selectedDevice = device;
        // The first number is in whole seconds, the second in milliseconds. For 200 ms the integer
        // division gives 0 and 200, and the test with that interval expects a point after 200 ms,
        // so the milliseconds count.
        recording.readingInterval = {intervalMs / 1000, intervalMs, "s"};
        m_controller.add(MeasurementAdded{recording});
        // add returns before the start has gone through to the instrument, so the status can only
        // be checked once the driver polls.
        ASSERT_TRUE(test::spinUntil([&] { return m_driver->isPolling(); })) << log();
        EXPECT_EQ(last().liveStatus, LiveMeasurementStatus::active);
    }
    // Moves virtual time on and lets the polls it starts finish.
    void advance(int ms) {
        m_time.advance(Millis(ms));
        test::spinUntil([&] { return !m_driver->transactionActive(); });
        // This condition is never true, so the call spins for its full 10 ms. That gives work
        // queued behind the finished transaction, such as storing the sample, time to run.
        test::spinUntil([] { return false; }, Millis(10));
    }
    // The newest recording, looked up anew on each call so that a check sees the current state. It
    // needs at least one recording, as back() on an empty list is undefined.
    const LiveMeasurementModel& last() const { return m_controller.state().measurements.back(); }
    std::vector<double> valuesOf(std::size_t channel) const {
        std::vector<double> values;
        for (const auto& point : last().channels.at(channel).points()) {
            values.push_back(point.value);
        }
        return values;
    }
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }

    test::VirtualTime m_time;
    test::TempDir m_documents;
    test::TempDir m_logs;
    std::shared_ptr<test::FakeSerialPorts> m_ports;
    // Null until attach, which replaces it on each call; a test that attaches twice then watches
    // the second driver.
    std::shared_ptr<DeviceDriver> m_driver;
    std::shared_ptr<SerialConnectionService> m_service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder m_holder{m_service};
    LocalDatabase m_database;
    LocalMeasurementsRepository m_local{m_database};
    test::FakeCloudMeasurements m_cloud;
    test::FakeExportService m_export;
    // Declared last because it is built from the members above: they exist before it is
    // constructed and are destroyed after it.
    LiveMeasurementController m_controller{m_cloud, m_holder, m_database, m_export, m_local};
};

// Ticks fall at 1000, 2000 and 3000 ms after the start. The first stores a point, the second finds
// the instrument busy, and the third stores the second point.
TEST_F(LiveSerialTest, AThermometerRecordingPollsSkipsABusyTickStopsAndIsStored) {
    auto simulator = std::make_shared<test::ThermometerSimulator>(
        test::SimulatedIdentity{{1, 0, 0}, Bytes(10, 0), "Norvell-Kado 2"}, 4);
    simulator->setSetting(test::ThermometerSimulator::kUnitRead, {0x01}); // °F
    // The second list holds one status per channel. The 2 on the fourth channel comes back below
    // as a disconnected sensor.
    simulator->setSample({20.5, 21, 22, 23}, {0, 0, 0, 2});
    const auto device = attach(simulator, "Norvell-Kado 2", "1.0.0", 4);
    startRecording(device);

    ASSERT_EQ(last().channels.size(), 4u);
    for (const auto& channel : last().channels) {
        EXPECT_EQ(channel.unit, "°F");
        EXPECT_EQ(channel.channelType.type, ChannelType::temperature);
        EXPECT_TRUE(std::holds_alternative<ChannelSettings>(channel.channelSettings.value()));
    }
    // Colours are counted from 1, so the channel at position 3 has colour 4.
    EXPECT_EQ(last().channels[3].colour, channelColour(4));

    // 999 ms and then 1 ms enclose the first tick: nothing may be stored just before the period
    // ends, and one point must be there once it has.
    advance(999);
    EXPECT_TRUE(last().channels[0].points().empty()) << "the first tick comes one period after the start";
    advance(1);
    ASSERT_EQ(last().channels[0].points().size(), 1u) << log();
    EXPECT_EQ(valuesOf(0), (std::vector<double>{20.5})) << "thermometer values are stored as read";
    EXPECT_EQ(last().channels[3].points()[0].error, SampleError::sensorDisconnected);
    EXPECT_EQ(last().channels[3].points()[0].index, 1);

    // Another exchange holds the instrument when the next tick comes: that tick reads nothing.
    advance(999);
    // The task is started but not awaited. It has already begun its exchange, as the next line
    // checks, and so holds the instrument while the clock moves.
    auto reading = m_driver->getMeasurementValues();
    ASSERT_TRUE(m_driver->transactionActive());
    // This millisecond completes the second period, so the tick at 2000 ms comes while the
    // exchange above is still open.
    m_time.advance(Millis(1));
    EXPECT_EQ(test::runTask(std::move(reading)).values.size(), 4u);
    // No time passes here; the call only lets pending work finish, so that a late sample from the
    // busy tick would show up in the count.
    advance(0);
    EXPECT_EQ(last().channels[0].points().size(), 1u) << "the busy tick was skipped";
    // New values tell the ticks apart: the second point must be 31, read at 3000 ms, and not
    // another 21 left over from the skipped tick.
    simulator->setSample({30, 31, 32, 33}, {0, 0, 0, 0});
    EXPECT_TRUE(m_driver->isPolling());
    EXPECT_FALSE(m_driver->transactionActive());
    advance(1000);
    ASSERT_EQ(valuesOf(1), (std::vector<double>{21, 31})) << log();
    // The skipped tick uses up no number, so the points are numbered 1 and 2 without a gap.
    // dataPointNumber is one ahead of the last point, hence 3.
    EXPECT_EQ(last().channels[1].points()[1].index, 2);
    EXPECT_EQ(last().dataPointNumber, 3);

    // Toggling a running recording stops it. The task is only launched, so the test waits for the
    // database flag, which shows that the recording has been saved as well.
    launch(m_controller.toggleLiveMeasurement(), "stop");
    ASSERT_TRUE(test::spinUntil([&] { return last().inLocalDatabase; })) << log();
    EXPECT_FALSE(m_driver->isPolling());
    EXPECT_EQ(last().liveStatus, LiveMeasurementStatus::finished);
    // Five more periods pass, and a timer still running after the stop would add points to the
    // two.
    advance(5000);
    EXPECT_EQ(last().channels[0].points().size(), 2u);

    // Read back through the repository, so these checks cover what was written to the database and
    // not the controller's copy.
    const auto stored = test::runTask(m_local.readLocalMeasurements());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].uuid, last().uuid);
    ASSERT_EQ(stored[0].channels.size(), 4u);
    EXPECT_EQ(stored[0].channels[1].points().size(), 2u);
    EXPECT_EQ(stored[0].channels[1].points()[1].value, 31);
    EXPECT_EQ(stored[0].channels[0].unit, "°F");
}

TEST_F(LiveSerialTest, ARecordingGoesOnThroughSettingsReadsWritesAndARecordList) {
    auto simulator = std::make_shared<test::ThermometerSimulator>(
        test::SimulatedIdentity{{1, 0, 0}, Bytes(10, 0), "Norvell-Kado 2"}, 4);
    simulator->setSample({20, 21, 22, 23}, {0, 0, 0, 0});
    const auto device = attach(simulator, "Norvell-Kado 2", "1.0.0", 4);
    startRecording(device, 200);
    advance(200);
    ASSERT_EQ(last().channels[0].points().size(), 1u) << log();

    // Built on the same holder as the recording's controller, so settings and polls go through one
    // service and compete for one driver.
    DeviceSettingsController settings{m_holder};
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // The order matters. The language is read before it is changed, so it is still English, and
    // the brightness is written before it is read back. The new language is checked after the
    // loop, when other operations and polls have come between.
    const std::vector<Step> steps = {
        {"language read",
         [&] { EXPECT_EQ(test::runTask(settings.readSetting(device, "Language"), m_time), "English"); }},
        {"language write",
         [&] { test::runTask(settings.writeSetting("Language", "Deutsch", device), m_time); }},
        {"brightness write",
         [&] { test::runTask(settings.writeSetting("Display Brightness", "50 %", device), m_time); }},
        {"brightness read",
         [&] {
             EXPECT_EQ(test::runTask(settings.readSetting(device, "Display Brightness"), m_time), "50 %");
         }},
        {"record list", [&] { EXPECT_TRUE(test::runTask(m_service->getRecords(device), m_time).empty()); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        EXPECT_FALSE(m_driver->connected()) << "the operation ended with its eject";
        // Counted after the operation, so points that arrived during it do not matter. The next
        // 200 ms must add exactly one, although the operation has just left the instrument
        // disconnected.
        const std::size_t before = last().channels[0].points().size();
        advance(200);
        EXPECT_EQ(last().channels[0].points().size(), before + 1) << log();
        EXPECT_TRUE(m_driver->isPolling());
        EXPECT_EQ(last().liveStatus, LiveMeasurementStatus::active);
    }
    EXPECT_EQ(test::runTask(settings.readSetting(device, "Language"), m_time), "Deutsch");
    EXPECT_NE(last().setupStatus, ProcessStatus::failure);
    // The log is fresh for each test, so one such message from any of the steps or polls above
    // would fail here.
    EXPECT_EQ(log().find("You must be connected"), std::string::npos);
}

// The controller does not wait for a start: a stop, or the start of the next recording, can come while
// the start still connects the instrument.
TEST_F(LiveSerialTest, AStopOrANewStartWhileTheStartConnectsLeavesNoPollingBehind) {
    // Both cases run on one fixture and one port. The checks at the end of the first pass also
    // make sure that the second one starts with nothing polling or connected.
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "new start" : "stop");
        auto simulator = std::make_shared<test::ThermometerSimulator>(
            test::SimulatedIdentity{{1, 0, 0}, Bytes(10, 0), "Norvell-Kado 2"}, 4);
        simulator->setSample({20, 21, 22, 23}, {0, 0, 0, 0});
        const auto device = attach(simulator, "Norvell-Kado 2", "1.0.0", 4);
        // If the instrument were still connected, the start would have no connect to send and
        // there would be nothing to interrupt.
        ASSERT_FALSE(m_driver->connected());
        auto& port = m_ports->port(kPort);
        // Drops the frames of attach's identification, so that the counts of 1 and 2 below begin
        // with the start itself.
        port.written.clear();

        int firstSamples = 0;
        int secondSamples = 0;
        int failures = 0;
        bool done = false;
        // Runs once the start's connect frame is on the line, before its reply is read.
        const auto interrupt = [](std::shared_ptr<SerialConnectionService> service, DeviceModel on,
                                  bool restarting, int* samples, int* failed,
                                  bool* finished) -> QCoro::Task<> {
            if (restarting) {
                auto starting = service->startLiveMeasurement(
                    [samples](const MeasurementValues&) { ++*samples; }, [failed] { ++*failed; }, on, 200);
                co_await std::move(starting);
            } else {
                auto stopping = service->stopLiveMeasurement(on);
                co_await std::move(stopping);
            }
            *finished = true;
        };
        port.onWrite = [&](const Bytes& frame) {
            // The frame type is the byte at index 3, so shorter frames are passed over. Requiring
            // exactly one written frame limits the interruption to the first connect; the new
            // start's own connect does not set off another.
            if (frame.size() > 3 && frame[3] == kTypeConnect.value && port.written.size() == 1) {
                // Queued, so the interruption runs from the event loop after the write has
                // returned and not nested inside the start that is writing.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [&] {
                        launch(interrupt(m_service, device, restart, &secondSamples, &failures, &done),
                               "interrupt");
                    },
                    Qt::QueuedConnection);
            }
        };
        // The launched start runs up to its first wait before launch returns, which is why its
        // connect frame can be checked on the very next line.
        launch(m_service->startLiveMeasurement([&](const MeasurementValues&) { ++firstSamples; },
                                               [&] { ++failures; }, device, 200),
               "start");
        ASSERT_EQ(port.written.size(), 1u) << "the start connects first";
        ASSERT_TRUE(test::spinUntil([&] { return done; })) << log();
        // The handler refers to variables of this pass, so it is removed before they go out of
        // scope.
        port.onWrite = nullptr;

        const std::size_t written = port.written.size();
        for (int tick = 0; tick < 5; ++tick) {
            advance(200);
        }
        // In both cases the interrupted start must never deliver a sample, and being interrupted
        // does not count as a failure.
        EXPECT_EQ(firstSamples, 0);
        EXPECT_EQ(failures, 0) << log();
        if (restart) {
            // Five ticks of 200 ms give five samples for the new start alone.
            EXPECT_EQ(secondSamples, 5) << "the new start polls, at its interval";
            EXPECT_TRUE(m_driver->isPolling());
            // Stops the new recording, so that the checks below hold for both cases.
            test::runTask(m_service->stopLiveMeasurement(device), m_time);
        } else {
            EXPECT_EQ(port.written.size(), written) << "no request after the stop";
            EXPECT_EQ(written, 2u) << "the start's connect, then the stop's eject";
            EXPECT_EQ(port.written.back()[3], kTypeEject.value);
        }
        EXPECT_FALSE(m_driver->isPolling());
        EXPECT_FALSE(m_driver->liveEnabled());
        EXPECT_FALSE(m_driver->connected());
        EXPECT_FALSE(m_service->hasLiveSubscription(kPort));
    }
}

TEST_F(LiveSerialTest, AFlowMeterStoresItsValuesInTheChannelsUnits) {
    auto simulator = std::make_shared<test::FlowMeterSimulator>(
        test::SimulatedIdentity{{1, 0, 0}, Bytes(10, 0), "Norvell-Riva 5"});
    const auto device = attach(simulator, "Norvell-Riva 5", "1.0.0", 8);
    // Written before the recording starts, because the channels take their unit from the
    // instrument at the start.
    test::runTask(m_service->writeUnitFlowRate(device, "L/min"), m_time);
    // One value for each of the eight channels. The second, 0.001, is the flow rate in m³/s.
    simulator->setSample({1.5, 0.001, 2, 20, 21, 1, 100, 3600000});
    startRecording(device, 2000);
    EXPECT_EQ(last().channels[1].channelType.type, ChannelType::flowRate);
    EXPECT_EQ(last().channels[1].unit, "L/min");

    advance(2000);
    ASSERT_EQ(valuesOf(1).size(), 1u) << log();
    // 0.001 m³/s is 1 litre per second, which makes 60 litres per minute.
    EXPECT_NEAR(valuesOf(1)[0], 60.0, 1e-4) << "0.001 m³/s in L/min";
    // The exact comparison starts from 0.001f, as the value arrives in single precision and
    // differs slightly from the double 0.001. That is also why the check above allows a tolerance.
    EXPECT_EQ(valuesOf(1)[0], convertVolumeAndTime(double(0.001f), "L", "min"));
    EXPECT_EQ(valuesOf(0), (std::vector<double>{1.5})) << last().channels[0].unit;
}

// The two versions lie on either side of the change at major version 2: below it the reading is
// taken as kilograms and converted, from 2 on it is stored as it comes.
TEST_F(LiveSerialTest, AForceGaugeConvertsByItsFirmware) {
    for (const auto& firmware : std::vector<Bytes>{{1, 9, 9}, {2, 0, 0}}) {
        const std::string text = std::to_string(firmware[0]) + "." + std::to_string(firmware[1]) + "." +
                                 std::to_string(firmware[2]);
        auto simulator = std::make_shared<test::ForceGaugeSimulator>(
            test::SimulatedIdentity{firmware, Bytes(10, 0), "Halden Calder"});
        simulator->setForce(2.0);
        const auto device = attach(simulator, "Halden Calder", text, 1);
        startRecording(device);
        EXPECT_EQ(last().channels[0].unit, "N") << text;
        ASSERT_TRUE(last().channels[0].gravity.has_value()) << text;
        EXPECT_NEAR(last().channels[0].gravity->gravityValue, 9.81, 1e-5) << text;
        advance(1000);
        ASSERT_EQ(valuesOf(0).size(), 1u) << text << log();
        // With 1.9.9 a reading of 2.0 becomes about 19.62 N, 2 times 9.81; with 2.0.0 it stays
        // 2.0. The gravity comes from the channel because the comparison is exact and 9.81 is only
        // matched to within 1e-5.
        const double expected =
            firmware[0] >= 2 ? 2.0 : convertForceFromKg("N", 2.0, last().channels[0].gravity->gravityValue);
        EXPECT_EQ(valuesOf(0)[0], expected) << text;
        EXPECT_EQ(last().dataPointNumber, 2) << text;
        launch(m_controller.toggleLiveMeasurement(), "stop");
        // The next pass puts another instrument on the same port, so this recording must have
        // stopped polling and been stored first.
        ASSERT_TRUE(test::spinUntil([&] { return !m_driver->isPolling() && last().inLocalDatabase; }));
    }
}

} // namespace
} // namespace hc
