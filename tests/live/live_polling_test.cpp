// Starting a recording and polling: a new recording's values, the semantic version, channel creation
// and the start/stop control against a connection service the test steps through, samples turned into
// numbered points, an export's worker reading the points while samples arrive, the force gauge's
// conversion by firmware, and every failure that ends a recording.
#include <gtest/gtest.h>

#include <cmath>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/semantic_version.h"
#include "app/drivers/force_conversions.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/live/live_measurement_controller.h"
#include "app/records/worker_thread.h"
#include "app/live/new_live_measurement.h"
#include "app/records/local_database.h"
#include "tests/live/live_fakes.h"
#include "tests/support/fake_driver.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using test::FakeCloudMeasurements;
using test::FakeExportService;
using test::FakeLiveService;
using test::FakeLocalMeasurements;

// Checks the text and number helpers first, then follows a recording from its addition through
// channel creation, start, samples and stop to its save. The fake service keeps the callbacks of a
// start, so a test plays the instrument by calling onValues or onFailure itself, and it decides
// when a stop is answered. Channels must exist before polling starts, and the start runs through
// the event loop, which is why settle follows an addition before the results are checked. The
// force gauge tests put the real serial service and a fake driver in place of that fake.
TEST(NewRecordingTest, UuidIntervalAndVersionTexts) {
    const DeviceModel kado("Norvell-Kado 2", "1.0.0", "K2-7", "p", false, 4);
    EXPECT_EQ(newLiveMeasurementUuid(DateTime(2025, 3, 7, 14, 5, 9, 123456), "Boiler", kado),
              "2025-03-07 14:05:09.123456Boiler:Norvell-Kado 2:K2-7");
    // The fraction has six digits when there are microseconds below the millisecond, as in
    // .123456, and three otherwise: 120000 gives .120. An empty title leaves nothing before the
    // colon.
    EXPECT_EQ(newLiveMeasurementUuid(DateTime(2025, 3, 7, 14, 5, 9, 120000), "", kado),
              "2025-03-07 14:05:09.120:Norvell-Kado 2:K2-7");
    const DeviceModel odd("Norvell-Kado 2", "1.0.0", "A/B%2F", "p", false, 4);
    // A slash becomes %2F and the percent sign itself %25, so a serial number that already
    // contains %2F turns into %252F and cannot be confused with one that has a slash.
    EXPECT_EQ(newLiveMeasurementUuid(DateTime(2025, 1, 2), "in/out 100%", odd),
              "2025-01-02 00:00:00.000in%2Fout 100%25:Norvell-Kado 2:A%2FB%252F");

    struct Interval {
        std::int64_t interval;
        std::string unit;
        std::int64_t ms;
    };
    for (const auto& c : std::vector<Interval>{
             {5, "min", 300000}, {2, "h", 7200000}, {1, "s", 1000}, {600, "h", 2160000000}, {3, "x", 3000}}) {
        // 5 min are 5 × 60000 = 300000 ms. 600 h give 2160000000 ms, more than a signed 32-bit
        // number can hold, so the length is kept in 64 bits. The unknown unit x is counted as
        // seconds.
        EXPECT_EQ(readingIntervalOf(c.interval, c.unit), (ReadingInterval{c.interval, c.ms, c.unit}))
            << c.unit;
    }
    // 2^62 hours in milliseconds do not fit into 64 bits; the conversion refuses them instead of
    // wrapping to a wrong interval.
    EXPECT_THROW(readingIntervalOf(std::int64_t(1) << 62, "h"), RangeError);

    const auto recording = newLiveMeasurement(DateTime(2025, 1, 2), "T", CustomerEntry{"C", false}, kado,
                                              readingIntervalOf(5, "min"));
    EXPECT_EQ(recording.liveStatus, LiveMeasurementStatus::notStarted);
    // Still loading, because the channels are created after the recording has been added. The
    // number 1 checked next is the one its first point will get.
    EXPECT_EQ(recording.setupStatus, ProcessStatus::loading);
    EXPECT_EQ(recording.dataPointNumber, 1);
    EXPECT_TRUE(recording.isExpanded);
    EXPECT_TRUE(recording.channels.empty());
    EXPECT_EQ(recording.type, "liveMeasurement");

    // Numbers without a fraction are written without one: 2, not 2.0.
    EXPECT_EQ(describeSample({{1.5, 2}, {SampleError::ok, SampleError::outOfRange}, 1700000000000}),
              "time=1700000000000\nchannels=[1.5, 2]\nerrors=[SampleError.ok, SampleError.outOfRange]");
}

TEST(SemanticVersionTest, ParsesComparesAndRefusesOtherForms) {
    EXPECT_EQ(SemanticVersion::parse("2.10.3"), (SemanticVersion{2, 10, 3}));
    EXPECT_EQ(SemanticVersion::parse("2.10.3").textForm(), "2.10.3");
    // A part with digits alone but too large for the number type is read as 0 and not refused, so
    // this text equals 1.0.0.
    EXPECT_EQ(SemanticVersion::parse("1.99999999999.0"), (SemanticVersion{1, 0, 0}));
    // Refused are a missing or extra part, blanks and line ends around the text, a prefix, a sign,
    // and empty parts. Callers that take firmware texts from a device have to expect the
    // exception.
    for (const char* text : {"1.2", "1.2.3.4", " 1.2.3", "1.2.3\n", "v1.2.3", "1.-2.3", "", "1..3"}) {
        try {
            SemanticVersion::parse(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const FormatException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "FormatException: Wrong format please follow semantic versioning Major.Minor.Patch");
        }
    }
    const auto v = [](const char* text) { return SemanticVersion::parse(text); };
    EXPECT_TRUE(v("2.0.0").isNewerThan(v("1.9.9")));
    // The parts are compared as numbers from the left: 10 is more than 9, although as text 1.10.0
    // would sort before 1.9.9. Equal versions are not newer.
    EXPECT_TRUE(v("1.10.0").isNewerThan(v("1.9.9")));
    EXPECT_TRUE(v("1.9.10").isNewerThan(v("1.9.9")));
    EXPECT_FALSE(v("1.9.9").isNewerThan(v("1.9.9")));
    EXPECT_FALSE(v("1.2.3").isNewerThan(v("1.9.9")));
}

// Leaves the channels empty and the statuses at their defaults, as creating and starting them is
// the controller's part in these tests.
LiveMeasurementModel recording(const std::string& uuid, const DeviceModel& device,
                               std::int64_t intervalMs = 1000) {
    LiveMeasurementModel model;
    model.uuid = uuid;
    model.title = uuid;
    model.selectedDevice = device;
    model.readingInterval = {intervalMs / 1000, intervalMs, "s"};
    return model;
}

// Two channels, so a complete sample in these tests has two values and two states.
const SerialDeviceModel kKado{"/dev/ttyUSB0", "Norvell-Kado 2", "1.0.0", "K2", "p", false, 2, true};

class LivePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetLogForTests();
        createLogFile(m_logs.path());
    }
    void TearDown() override { resetLogForTests(); }

    const LiveMeasurementModel& entry(const std::string& uuid) const {
        for (const auto& m : m_controller.state().measurements) {
            if (m.uuid == uuid) {
                return m;
            }
        }
        throw std::runtime_error("no entry " + uuid);
    }
    // New recordings are appended, and the last entry is the one that is started and polled.
    const LiveMeasurementModel& last() const { return m_controller.state().measurements.back(); }
    void settle() {
        // The condition never holds, so this runs the event loop for 20 ms and lets starts and
        // saves waiting there go ahead.
        test::spinUntil([] { return false; }, Millis(20));
    }
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }
    // Adds a recording whose channels are created at once, and lets its start run.
    void startRecording(const std::string& uuid, const DeviceModel& device = kKado) {
        // The answer stays set for later additions in the same test. Tests that want to hold
        // channel creation back add their recording directly instead.
        m_service->units.autoAnswer = [](const DeviceModel&) { return std::string("°C"); };
        m_controller.add(MeasurementAdded{recording(uuid, device)});
        settle();
    }

    test::TempDir m_logs;
    std::shared_ptr<FakeLiveService> m_service = std::make_shared<FakeLiveService>();
    ConnectionServiceHolder m_holder{m_service};
    FakeLocalMeasurements m_local;
    FakeCloudMeasurements m_cloud;
    FakeExportService m_export;
    LocalDatabase m_database; // never opened: saves through it fail
    LiveMeasurementController m_controller{m_cloud, m_holder, m_database, m_export, m_local};
};

TEST_F(LivePathTest, ANewRecordingGetsItsChannelsStartsAndNumbersItsSamples) {
    startRecording("r");
    ASSERT_EQ(last().channels.size(), 2u);
    EXPECT_EQ(last().setupStatus, ProcessStatus::success);
    EXPECT_EQ(last().liveStatus, LiveMeasurementStatus::active);
    ASSERT_EQ(m_service->starts.size(), 1u);
    EXPECT_EQ(m_service->starts[0].intervalMs, 1000);
    EXPECT_EQ(m_service->starts[0].device.serialNumber(), "K2");

    // A reference into the list of starts. It is good only until another recording starts, since
    // the vector may then move its elements.
    auto& start = m_service->starts[0];
    start.onValues({{20.5, 21.5}, {SampleError::ok, SampleError::sensorDisconnected}, 1});
    start.onValues({{22.0, 23.0}, {SampleError::ok, SampleError::ok}, 2});
    const auto& points = last().channels[1].points();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].value, 21.5);
    // A point with an error keeps the value that came with it; the state alone says that it is not
    // to be trusted.
    EXPECT_EQ(points[0].error, SampleError::sensorDisconnected);
    EXPECT_EQ(points[0].index, 1);
    EXPECT_EQ(points[1].index, 2);
    // One sample gives one point per channel, with the same number and the same time, so the
    // channels stay aligned row by row.
    EXPECT_EQ(last().channels[0].points()[1].dateTime, points[1].dateTime);
    // Two samples took the numbers 1 and 2; the counter holds the next one.
    EXPECT_EQ(last().dataPointNumber, 3);

    // A short sample: the missing channel gets NaN with the state unknown.
    start.onValues({{24.0}, {}, 3});
    // No states came at all, so even the channel that has a value is marked unknown. It keeps its
    // 24.0, and the sample still takes a number in both channels.
    EXPECT_EQ(last().channels[0].points().back().error, SampleError::unknown);
    EXPECT_TRUE(std::isnan(last().channels[1].points().back().value));
    EXPECT_EQ(last().channels[0].points().back().value, 24.0);

    // Clearing restarts the numbering.
    m_controller.add(LiveDataCleared{});
    start.onValues({{1, 2}, {SampleError::ok, SampleError::ok}, 4});
    EXPECT_EQ(last().channels[0].points().size(), 1u);
    EXPECT_EQ(last().channels[0].points()[0].index, 1);

    // Stopping stops the instrument, then saves the recording through the store handler.
    auto stopping = m_controller.toggleLiveMeasurement();
    // The call has run up to its wait for the instrument. The recording counts as finished from
    // this moment, while the save is held back until the stop is answered, so it cannot miss a
    // late sample.
    EXPECT_EQ(last().liveStatus, LiveMeasurementStatus::finished);
    ASSERT_EQ(m_service->stopping.count(), 1u);
    EXPECT_EQ(m_local.saving.count(), 0u) << "saved after the stop";
    m_service->stopping.at(0).result->complete(true);
    ASSERT_EQ(m_local.saving.count(), 1u);
    EXPECT_EQ(m_local.saving.at(0).argument.uuid, "r");
    m_local.saving.at(0).result->complete(true);
    EXPECT_TRUE(last().inLocalDatabase);

    // A finished recording: the control stops nothing and saves again.
    test::runTask(m_controller.toggleLiveMeasurement());
    // Still the one stop from before, but a second save.
    EXPECT_EQ(m_service->stopping.count(), 1u);
    EXPECT_EQ(m_local.saving.count(), 2u);
}

// An export of a running recording shares its point lists with the worker, without a copy; the samples
// that arrive while the worker reads go to lists of the recording's own, and so does a clear. Once the
// worker lets go, samples append in place again.
TEST_F(LivePathTest, AnExportReadsTheRecordingsListsWhileNewSamplesGoElsewhere) {
    startRecording("r");
    auto& start = m_service->starts[0];
    start.onValues({{20.5, 21.5}, {SampleError::ok, SampleError::ok}, 1});
    start.onValues({{22.0, 23.0}, {SampleError::ok, SampleError::ok}, 2});
    // Copying the channels shares their point lists, so this is what a view would hold from before
    // the next sample.
    const std::vector<ChannelModel> shown = last().channels;
    // Optional, so that the test can end the worker's hold on the lists at a chosen moment with
    // reset().
    auto worker = std::make_optional(channelsForWorker(shown));
    ASSERT_EQ(worker->size(), 2u);
    EXPECT_EQ(&worker->at(0).points(), &shown[0].points()) << "no copy for the worker";
    EXPECT_TRUE(readByWorker(shown[0].points()));

    start.onValues({{24.0, 25.0}, {SampleError::ok, SampleError::ok}, 3});
    // The lists were marked as read by a worker, so the third sample went into a copy: the worker
    // and `shown` stay at 2 points while the recording has 3.
    EXPECT_EQ(worker->at(0).points().size(), 2u) << "what the worker reads stays as it was";
    EXPECT_EQ(shown[1].points().size(), 2u);
    ASSERT_EQ(last().channels[1].points().size(), 3u);
    EXPECT_EQ(last().channels[1].points().back().value, 25.0);
    const auto* own = &last().channels[0].points();
    EXPECT_NE(own, &shown[0].points());
    start.onValues({{26.0, 27.0}, {SampleError::ok, SampleError::ok}, 4});
    EXPECT_EQ(&last().channels[0].points(), own) << "one copy, then appended in place";

    // Shares the recording's present list of 4 points. The clear must therefore give the recording
    // a new list instead of emptying this one under the reader.
    auto second = std::make_optional(channelsForWorker(last().channels));
    m_controller.add(LiveDataCleared{});
    EXPECT_EQ(second->at(0).points().size(), 4u) << "a clear leaves the worker's points";
    EXPECT_TRUE(last().channels[0].points().empty());

    worker.reset();
    second.reset();
    // `shown` still holds the list, yet it no longer counts as read by a worker: the mark follows
    // the workers and not other holders.
    EXPECT_FALSE(readByWorker(shown[0].points()));
    const auto* cleared = &last().channels[0].points();
    start.onValues({{1.0, 2.0}, {SampleError::ok, SampleError::ok}, 5});
    // The same address as before the sample: without a worker the point is appended in place, so a
    // long recording is not copied for each sample.
    EXPECT_EQ(&last().channels[0].points(), cleared);
    EXPECT_EQ(last().channels[0].points().size(), 1u);
}

TEST_F(LivePathTest, ASecondRecordingStopsAndSavesTheRunningOneFirst) {
    startRecording("first");
    m_service->starts[0].onValues({{1, 2}, {SampleError::ok, SampleError::ok}, 1});
    // The handler stops the running recording and waits for the answer before it appends the new
    // one. Until then the list has one entry, and the two are never polled at once.
    m_controller.add(MeasurementAdded{recording("second", kKado)});
    EXPECT_EQ(entry("first").liveStatus, LiveMeasurementStatus::finished);
    EXPECT_EQ(m_controller.state().measurements.size(), 1u) << "appended after the stop";
    m_service->stopping.at(0).result->complete(true);
    settle();
    // This save is never completed here, yet the second recording becomes active: the new start
    // waits for the old one's stop but not for its save.
    ASSERT_EQ(m_local.saving.count(), 1u);
    EXPECT_EQ(m_local.saving.at(0).argument.uuid, "first");
    EXPECT_EQ(m_local.saving.at(0).argument.channels[0].points().size(), 1u);
    EXPECT_FALSE(entry("first").isExpanded);
    EXPECT_TRUE(entry("second").isExpanded);
    EXPECT_EQ(last().uuid, "second");
    EXPECT_EQ(last().liveStatus, LiveMeasurementStatus::active);
    ASSERT_EQ(m_service->starts.size(), 2u);
}

TEST_F(LivePathTest, ChannelsGoToTheRecordingThatAskedAndOnlyTheLastOnePolls) {
    const SerialDeviceModel oneChannel{"/dev/ttyUSB0", "Norvell-Kado 2", "1.0.0", "K2", "p", false, 1, true};
    m_controller.add(MeasurementAdded{recording("a", oneChannel)});
    m_controller.add(MeasurementAdded{recording("b", oneChannel)});
    // No automatic answer is set, so both recordings wait for their units. The first is not active
    // yet, so adding the second has nothing to stop.
    ASSERT_EQ(m_service->units.count(), 2u);
    // Answered in reverse order. Each result has to go to the recording that asked, found by its
    // uuid; going to the last entry, °F would end up in b.
    m_service->units.at(1).result->complete("K");
    m_service->units.at(0).result->complete("°F");
    settle();
    ASSERT_EQ(entry("a").channels.size(), 1u);
    ASSERT_EQ(entry("b").channels.size(), 1u);
    EXPECT_EQ(entry("a").channels[0].unit, "°F");
    EXPECT_EQ(entry("b").channels[0].unit, "K");
    EXPECT_EQ(entry("a").setupStatus, ProcessStatus::success);
    // It has its channels but is no longer the last entry, so it is not started. The single start
    // belongs to b.
    EXPECT_EQ(entry("a").liveStatus, LiveMeasurementStatus::notStarted);
    ASSERT_EQ(m_service->starts.size(), 1u);
    EXPECT_EQ(entry("b").liveStatus, LiveMeasurementStatus::active);
}

TEST_F(LivePathTest, FailedChannelCreationLeavesARecordingThatDoesNotStart) {
    m_controller.add(MeasurementAdded{recording("r", kKado)});
    m_service->units.at(0).result->fail(AppException("no answer"));
    EXPECT_EQ(last().setupStatus, ProcessStatus::failure);
    EXPECT_TRUE(last().channels.empty());
    EXPECT_NE(log().find("Channels could not be created: Exception: no answer"), std::string::npos);
    // Without channels there is nothing to record, so the control neither starts the recording nor
    // changes its status.
    test::runTask(m_controller.toggleLiveMeasurement());
    EXPECT_TRUE(m_service->starts.empty());
    EXPECT_EQ(last().liveStatus, LiveMeasurementStatus::notStarted);

    const DeviceModel yuna("Norvell-Yuna 1", "1.0.0", "Y", "p", false, 1);
    m_controller.add(MeasurementAdded{recording("no setup", yuna)});
    // A device type without a channel setup ends in the same state as an instrument that did not
    // answer; the log text tells them apart.
    EXPECT_EQ(last().setupStatus, ProcessStatus::failure);
    EXPECT_NE(log().find("Channels could not be created: Invalid argument(s): Invalid device type"),
              std::string::npos);
}

TEST_F(LivePathTest, AFailedStartOrPollEndsTheRecordingEvenWhenItsSaveFails) {
    // `prepare` runs before the recording is added, to make its start fail; `fail` runs after the
    // start, when the callback of a running poll exists.
    struct Case {
        std::string what;
        std::function<void()> prepare;
        std::function<void()> fail;
        std::string logText;
    };
    const std::vector<Case> cases = {
        {"a period beyond the timer", [] {}, [] {}, "Failed to start live measurement: RangeError: "},
        {"no driver", [&] { m_service->startFailure = "no driver for the port"; }, [] {},
         "Failed to start live measurement: Exception: no driver for the port"},
        {"a failed poll", [] {}, [&] { m_service->starts.back().onFailure(); }, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string uuid = "r" + std::to_string(n++);
        c.prepare();
        m_service->units.autoAnswer = [](const DeviceModel&) { return std::string("°C"); };
        // 3 × 3600000 × 1000 = 10800000000 ms, far above what the int parameter of
        // startLiveMeasurement can hold. It is refused before the service is called, so it cannot
        // become a wrong short period.
        const std::int64_t period = c.what == cases[0].what ? std::int64_t(3) * 3600000 * 1000 : 1000;
        m_controller.add(MeasurementAdded{recording(uuid, kKado, period)});
        settle();
        c.fail();
        settle();
        // Cleared so that the start in the next case succeeds.
        m_service->startFailure.reset();
        // Finished together with a failed setup is how a recording that broke off differs from one
        // that was stopped, which keeps its setup success.
        EXPECT_EQ(entry(uuid).liveStatus, LiveMeasurementStatus::finished) << c.what;
        EXPECT_EQ(entry(uuid).setupStatus, ProcessStatus::failure) << c.what;
        EXPECT_NE(log().find(c.logText), std::string::npos) << c.what << "\n" << log();
    }
    // The database was never opened: each failed save is logged and the recording still ended.
    EXPECT_NE(log().find("Failed to save measurement to local database: "), std::string::npos);
    EXPECT_EQ(m_service->stopping.count(), 0u) << "a failed recording is not stopped again";
}

// The force gauge through the serial service, with the driver's answers set by the test.
class ForceGaugeLiveTest : public LivePathTest {
protected:
    void SetUp() override {
        LivePathTest::SetUp();
        // The unit and gravity are asked for while the channels are created, so the answers must
        // be there before a gauge is added.
        m_driver->answers["getWeightUnit"] = std::string("N");
        m_driver->answers["getGravityValue"] = GravitySetting{0, 9.81};
        m_serial->setPortDriver("/dev/ttyUSB3", m_driver);
        m_holder.switchTo(m_serial);
        // The controller takes over the new service through the event loop; a recording added
        // earlier would still go to the fake one.
        ASSERT_TRUE(test::spinUntil([&] { return m_controller.activeService() == m_serial; }));
    }
    static SerialDeviceModel gauge(const std::string& firmware) {
        return SerialDeviceModel("/dev/ttyUSB3", "Halden Calder", firmware, "C1", "p", false, 1, true);
    }
    std::vector<double> samplesOf(const std::string& firmware, std::vector<double> values) {
        m_controller.add(MeasurementAdded{recording(firmware, gauge(firmware))});
        settle();
        EXPECT_EQ(last().liveStatus, LiveMeasurementStatus::active) << firmware;
        for (double value : values) {
            // Samples are handed to the controller directly, past the driver, so the conversion by
            // firmware is checked on known numbers.
            m_controller.onLiveValues({{value}, {SampleError::ok}, 0});
        }
        std::vector<double> result;
        for (const auto& point : last().channels.at(0).points()) {
            result.push_back(point.value);
        }
        // Two samples move the counter from 1 to 3, whichever way the values were converted.
        EXPECT_EQ(last().dataPointNumber, static_cast<std::int64_t>(values.size()) + 1) << firmware;
        return result;
    }

    test::VirtualTime m_time;
    std::shared_ptr<test::FakeDriver> m_driver = std::make_shared<test::FakeDriver>();
    std::shared_ptr<SerialConnectionService> m_serial = std::make_shared<SerialConnectionService>();
};

TEST_F(ForceGaugeLiveTest, NewtonsFromFirmwareTwoOnKilogramsBefore) {
    EXPECT_EQ(samplesOf("2.0.0", {2.0, 3.0}), (std::vector<double>{2.0, 3.0}));
    EXPECT_EQ(last().channels[0].gravity, (GravitySetting{0, 9.81}));
    const std::vector<double> kg = {convertForceFromKg("N", 2.0, 9.81), convertForceFromKg("N", 3.0, 9.81)};
    // Makes sure that the conversion changes the value; otherwise the comparisons below could not
    // tell converted samples from raw ones.
    EXPECT_NE(kg[0], 2.0);
    EXPECT_EQ(samplesOf("1.9.9", {2.0, 3.0}), kg);
    // 1.10.0 is newer than 1.9.9, but its major number is still below 2, so its values are
    // converted.
    EXPECT_EQ(samplesOf("1.10.0", {2.0, 3.0}), kg) << "the driver reads kilograms below firmware 2";
    // 1.2 is not a valid semantic version. The refusal must not reach the sample handler's caller:
    // the values are treated as kilograms and the points are still numbered.
    EXPECT_EQ(samplesOf("1.2", {2.0, 3.0}), kg) << "an odd firmware text still numbers its samples";
}

TEST_F(ForceGaugeLiveTest, AGaugeWithoutGravityGetsNoChannels) {
    // Replaces the answer from SetUp before the gauge is added. Zero gravity is refused while the
    // channels are created, even for firmware 2.0.0, whose samples need no conversion, and polling
    // does not begin.
    m_driver->answers["getGravityValue"] = GravitySetting{0, 0.0};
    m_controller.add(MeasurementAdded{recording("g", gauge("2.0.0"))});
    settle();
    EXPECT_EQ(last().setupStatus, ProcessStatus::failure);
    EXPECT_TRUE(last().channels.empty());
    EXPECT_FALSE(m_driver->isPolling());
    EXPECT_NE(log().find("Channels could not be created: Bad state: The force gauge reported no gravity"),
              std::string::npos)
        << log();
}

} // namespace
} // namespace hc
