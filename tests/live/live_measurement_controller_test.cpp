// The live-measurement controller's state handlers: the load and its merge, the four store handlers with
// their flags, statuses and log lines, export, removal and the toggles, with events interleaved while
// handlers wait; and saves, deletes and flags through the real repositories on a real database.
#include <gtest/gtest.h>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "app/cloud/cloud_user_repository.h"
#include "app/link/connection_service_holder.h"
#include "app/live/live_measurement_controller.h"
#include "app/records/local_database.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/plugin_registry.h"
#include "tests/live/live_fakes.h"
#include "tests/support/fixed_known_folders.h"
#include "tests/support/memory_cloud_store.h"
#include "tests/support/scripted_cloud_auth.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using test::FakeCloudMeasurements;
using test::FakeExportService;
using test::FakeLiveService;
using test::FakeLocalMeasurements;

// Posts events to LiveMeasurementController with add() and then completes or fails the fakes'
// waiting operations by hand, so the state can be checked while a handler waits as well as after
// it ends. Recordings come from small builders, enter the list through loadLocal and are looked up
// again by uuid after a step. Operations of a fake pile up in calls, so a test picks one by its
// number or takes the newest with back(). The second fixture puts the same controller on real
// repositories, where results arrive through the event loop and settle waits for a condition on
// the state instead.
LiveMeasurementModel stored(const std::string& uuid) {
    LiveMeasurementModel model;
    model.uuid = uuid;
    model.title = uuid;
    // Count, length in milliseconds and unit of the interval: one second is 1000 ms.
    model.readingInterval = {1, 1000, "s"};
    model.selectedDevice =
        SerialDeviceModel("/dev/ttyUSB0", "Norvell-Kado 2", "1.0.0", "K2", "p", false, 1, true);
    // One channel, to agree with the 1 given as the device's channel count.
    model.channels = {
        ChannelModel::live("°C", 1, {}, {ChannelType::temperature, "1"}, ChannelSettingsObject{})};
    // Finished, so a loaded recording counts as idle. A test that needs a running one sends
    // LiveStatusChanged afterwards.
    model.liveStatus = LiveMeasurementStatus::finished;
    model.isExpanded = false;
    model.setupStatus = ProcessStatus::initial;
    return model;
}

// The fake repositories hand back exactly what the test gives them, so the mark of the store a
// copy came from has to be set here. Apart from that mark, local and cloud copies of one uuid are
// the same.
LiveMeasurementModel local(const std::string& uuid) {
    auto model = stored(uuid);
    model.inLocalDatabase = true;
    return model;
}

LiveMeasurementModel cloud(const std::string& uuid) {
    auto model = stored(uuid);
    model.inCloud = true;
    return model;
}

// Keeps the list's order, so comparing the result checks the positions of the recordings as well
// as which ones are present.
std::vector<std::string> uuids(const LiveMeasurementState& state) {
    std::vector<std::string> result;
    for (const auto& m : state.measurements) {
        result.push_back(m.uuid);
    }
    return result;
}

class LiveControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is started afresh in this test's own folder, so a message found by log() comes
        // from this test.
        resetLogForTests();
        createLogFile(m_logs.path());
    }
    // TearDown runs before the members are destroyed, so the log is reset while m_logs still
    // exists.
    void TearDown() override { resetLogForTests(); }

    // Loads the given recordings as the local store's content and an empty cloud.
    void loadLocal(std::vector<LiveMeasurementModel> recordings) {
        // The handler has begun its reads when add() returns, so back() finds the operation of
        // this load even if earlier loads left theirs in calls. Recordings passed without store
        // marks stay unmarked, and marks seen later come from the handlers under test.
        m_controller.add(MeasurementsLoadRequested{});
        m_local.reading.calls.back().result->complete(std::move(recordings));
        m_cloud.reading.calls.back().result->complete({});
    }
    // Returns a reference into the controller's list. A test that needs a recording as it was
    // before an event has to take a copy, as is done with `pressed` below.
    const LiveMeasurementModel& entry(const std::string& uuid) const {
        for (const auto& m : m_controller.state().measurements) {
            if (m.uuid == uuid) {
                return m;
            }
        }
        // Throwing ends the test with the missing uuid in the message, where a default recording
        // would let later checks fail in a misleading way.
        throw std::runtime_error("no entry " + uuid);
    }
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }

    test::TempDir m_logs;
    std::shared_ptr<FakeLiveService> m_service = std::make_shared<FakeLiveService>();
    ConnectionServiceHolder m_holder{m_service};
    FakeLocalMeasurements m_local;
    FakeCloudMeasurements m_cloud;
    FakeExportService m_export;
    // Not opened in this fixture: the loads, saves and deletes tested here go through m_local and
    // m_cloud.
    LocalDatabase m_database;
    // Declared last because it is built from the members above; it is also destroyed first, while
    // they still exist.
    LiveMeasurementController m_controller{m_cloud, m_holder, m_database, m_export, m_local};
};

TEST_F(LiveControllerTest, TheLoadMergesLocalAndCloudByUuid) {
    int published = 0;
    // Counts the publications: one when the reading starts and one with the result, which makes 2
    // for the first load.
    QObject::connect(&m_controller, &LiveMeasurementController::stateChanged, [&] { ++published; });
    m_controller.add(MeasurementsLoadRequested{});
    EXPECT_TRUE(m_controller.state().readingStored);
    EXPECT_EQ(published, 1) << "still reading";
    m_local.reading.calls.back().result->complete({});
    m_cloud.reading.calls.back().result->complete({});
    EXPECT_EQ(published, 2) << "the empty list, read";
    EXPECT_FALSE(m_controller.state().readingStored);
    EXPECT_TRUE(m_controller.state().measurements.empty());

    m_controller.add(MeasurementsLoadRequested{});
    m_local.reading.calls.back().result->complete({local("a"), local("both"), local("b")});
    m_cloud.reading.calls.back().result->complete({cloud("c"), cloud("both")});
    // Local recordings come first in their order, then those that only the cloud has. {a, both, b}
    // and {c, both} give a, both, b, c: the shared uuid stays at its local place, appears once and
    // carries both marks.
    EXPECT_EQ(uuids(m_controller.state()), (std::vector<std::string>{"a", "both", "b", "c"}));
    EXPECT_TRUE(entry("both").inLocalDatabase);
    EXPECT_TRUE(entry("both").inCloud);
    EXPECT_FALSE(entry("c").inLocalDatabase);
    EXPECT_TRUE(entry("c").inCloud);
    EXPECT_FALSE(entry("a").inCloud);

    m_controller.add(MeasurementsLoadRequested{});
    // No cloud answer is given in this load. The local failure alone makes the handler write its
    // log line and keep the four entries from the load before.
    m_local.reading.calls.back().result->fail(AppException("disk gone"));
    EXPECT_EQ(uuids(m_controller.state()).size(), 4u) << "a failed load leaves the list";
    EXPECT_NE(log().find("Failed to load measurements from local database and cloud: Exception: disk gone"),
              std::string::npos);
}

// Polling belongs to the last entry of the list, so loaded recordings must go in front of those
// added in the meantime; otherwise an old recording would take the place of a running one.
TEST_F(LiveControllerTest, RecordingsAddedDuringTheLoadStayLastInTheirOrder) {
    m_controller.add(MeasurementsLoadRequested{});
    m_controller.add(MeasurementAdded{stored("new 1")});
    m_controller.add(MeasurementAdded{stored("new 2")});
    m_local.reading.calls.back().result->complete({local("old"), local("new 2")});
    m_cloud.reading.calls.back().result->complete({cloud("older")});
    // The load brings old, new 2 and older. The loaded copy of new 2 is dropped because its uuid
    // is in the list already, and the other two are put before new 1 and new 2.
    EXPECT_EQ(uuids(m_controller.state()), (std::vector<std::string>{"old", "older", "new 1", "new 2"}));
    EXPECT_FALSE(entry("new 2").inLocalDatabase) << "the recording in the list is kept, not its stored copy";
}

TEST_F(LiveControllerTest, ASaveDuringARunKeepsTheCounterAndAStopMadeMeanwhile) {
    loadLocal({stored("run")});
    m_controller.add(LiveStatusChanged{LiveMeasurementStatus::active});
    // A copy of the recording at the moment of the save. It is compared with the entry afterwards,
    // when two points and a stop have changed the list.
    const LiveMeasurementModel pressed = entry("run");
    m_controller.add(SaveMeasurementToLocalDatabase{pressed});
    EXPECT_EQ(entry("run").saveStatus, ProcessStatus::loading);

    m_controller.add(LiveDataPointAdded{pressed.channels});
    m_controller.add(LiveDataPointAdded{pressed.channels});
    m_controller.add(LiveStatusChanged{LiveMeasurementStatus::finished});
    // The save handler resumes here with an outdated copy in its event. It may set only its own
    // mark and status on the current entry; writing the copy back would lower the counter by 2 and
    // make the stopped recording active again.
    m_local.saving.at(0).result->complete(true);

    const auto& after = entry("run");
    EXPECT_EQ(after.dataPointNumber, pressed.dataPointNumber + 2);
    EXPECT_EQ(after.liveStatus, LiveMeasurementStatus::finished);
    EXPECT_TRUE(after.inLocalDatabase);
    EXPECT_EQ(after.saveStatus, ProcessStatus::success);
}

TEST_F(LiveControllerTest, StoreHandlersSetFlagsStatusesAndErrorTypes) {
    loadLocal({stored("r")});
    // This snapshot goes with the events below although its marks are soon outdated. The handlers
    // use it to find the entry, and the checks look at the entry itself.
    const auto r = entry("r");

    m_controller.add(SaveMeasurementToLocalDatabase{r});
    m_local.saving.at(0).result->fail(AppException("Failed to insert data to database: full"));
    EXPECT_FALSE(entry("r").inLocalDatabase);
    EXPECT_EQ(entry("r").saveStatus, ProcessStatus::failure);
    EXPECT_EQ(entry("r").errorType, ErrorType::databaseSavingError);
    EXPECT_NE(log().find("Failed to save measurement to local database: Exception: Failed to insert data to "
                         "database: full"),
              std::string::npos);

    m_controller.add(SaveMeasurementToCloud{r});
    m_cloud.saving.at(0).result->complete(true);
    EXPECT_TRUE(entry("r").inCloud);
    EXPECT_EQ(entry("r").saveStatus, ProcessStatus::success);
    // A success does not clear errorType, so the value has a meaning only while saveStatus is
    // failure.
    EXPECT_EQ(entry("r").errorType, ErrorType::databaseSavingError) << "the error type stays";

    struct Case {
        std::function<void()> send;
        // A function and not a stored operation, because the fake creates the operation when the
        // event is sent; it can be fetched only after send() has run.
        std::function<std::shared_ptr<test::Pending<bool>>()> pending;
        std::string logText;
        ErrorType errorType;
    };
    const std::vector<Case> failures = {
        {[&] { m_controller.add(DeleteMeasurementFromLocalDatabase{r}); },
         [&] { return m_local.deleting.calls.back().result; },
         "Failed to delete measurement from local database: ", ErrorType::databaseDeletingError},
        {[&] { m_controller.add(SaveMeasurementToCloud{r}); },
         [&] { return m_cloud.saving.calls.back().result; },
         "Failed to save measurement to cloud: ", ErrorType::cloudSavingError},
        {[&] { m_controller.add(DeleteMeasurementFromCloud{r}); },
         [&] { return m_cloud.deleting.calls.back().result; },
         "Failed to delete measurement from cloud: ", ErrorType::cloudDeletingError},
    };
    for (const auto& c : failures) {
        c.send();
        c.pending()->fail(AppException("no"));
        EXPECT_EQ(entry("r").saveStatus, ProcessStatus::failure) << c.logText;
        // From the second round on saveStatus is failure before the event is sent, so the error
        // type and the log text, which differ in each case, are what tie the result to this
        // handler.
        EXPECT_EQ(entry("r").errorType, c.errorType) << c.logText;
        EXPECT_NE(log().find(c.logText + "Exception: no"), std::string::npos) << c.logText;
    }
    // The mark set by the successful cloud save above has outlived a failed save and a failed
    // delete: a failure changes the status and error type but not the marks.
    EXPECT_TRUE(entry("r").inCloud);

    m_controller.add(DeleteMeasurementFromCloud{r});
    m_cloud.deleting.calls.back().result->complete(true);
    EXPECT_FALSE(entry("r").inCloud);
    // Saved first so that the mark is set and the delete below has something to clear.
    m_controller.add(SaveMeasurementToLocalDatabase{r});
    m_local.saving.calls.back().result->complete(true);
    m_controller.add(DeleteMeasurementFromLocalDatabase{r});
    EXPECT_EQ(entry("r").saveStatus, ProcessStatus::loading);
    // The delete answers false without throwing and still counts as a success. An exception is
    // what makes a store handler report a failure.
    m_local.deleting.calls.back().result->complete(false);
    EXPECT_FALSE(entry("r").inLocalDatabase);
    EXPECT_EQ(entry("r").saveStatus, ProcessStatus::success);
}

TEST_F(LiveControllerTest, ARecordingRemovedWhileItIsSavedStaysRemoved) {
    loadLocal({stored("a"), stored("b")});
    m_controller.add(SaveMeasurementToCloud{entry("a")});
    m_controller.add(MeasurementRemoved{entry("a")});
    m_cloud.saving.at(0).result->complete(true);
    // Once a is gone, b stands at the position a had. The finishing save must look for its uuid,
    // find nothing and change nothing; going by the old position it would mark b as stored in the
    // cloud.
    EXPECT_EQ(uuids(m_controller.state()), (std::vector<std::string>{"b"}));
    EXPECT_FALSE(entry("b").inCloud);
}

TEST_F(LiveControllerTest, RemovingStopsPollingOnlyForTheActiveRecording) {
    loadLocal({stored("done"), stored("running")});
    // The event names no recording and applies to the last one, here "running"; "done" stays
    // finished.
    m_controller.add(LiveStatusChanged{LiveMeasurementStatus::active});

    m_controller.add(MeasurementRemoved{entry("done")});
    EXPECT_EQ(m_service->stopping.count(), 0u);
    EXPECT_EQ(uuids(m_controller.state()), (std::vector<std::string>{"running"}));

    // An active recording is removed in two steps: the instrument is asked to stop, and the entry
    // leaves the list when that has succeeded. Until then it can still be found.
    m_controller.add(MeasurementRemoved{entry("running")});
    ASSERT_EQ(m_service->stopping.count(), 1u);
    EXPECT_EQ(m_service->stopping.at(0).argument.serialNumber(), "K2");
    EXPECT_EQ(uuids(m_controller.state()), (std::vector<std::string>{"running"})) << "removed after the stop";
    m_service->stopping.at(0).result->complete(true);
    EXPECT_TRUE(m_controller.state().measurements.empty());

    // A failed stop keeps the recording.
    loadLocal({stored("again")});
    m_controller.add(LiveStatusChanged{LiveMeasurementStatus::active});
    m_controller.add(MeasurementRemoved{entry("again")});
    m_service->stopping.at(1).result->fail(AppException("gone"));
    EXPECT_EQ(uuids(m_controller.state()), (std::vector<std::string>{"again"}));
}

TEST_F(LiveControllerTest, ExportSetsTheRecordingsExportStatus) {
    loadLocal({stored("x"), stored("y")});
    ExportRequest request;
    request.name = "Run";
    m_controller.add(MeasurementExportRequested{{}, request, entry("x")});
    EXPECT_EQ(entry("x").exportingMeasurement, ProcessStatus::loading);
    m_controller.add(MeasurementExpansionToggled{entry("x")}); // the entry changes while exporting
    ASSERT_EQ(m_export.exporting.count(), 1u);
    EXPECT_EQ(m_export.exporting.at(0).argument, request);
    m_export.exporting.at(0).result->complete(true);
    // The handler sets the export status on the entry as it is now, so the expansion toggled
    // during the export is kept.
    EXPECT_EQ(entry("x").exportingMeasurement, ProcessStatus::success);
    EXPECT_TRUE(entry("x").isExpanded);

    m_controller.add(MeasurementExportRequested{{}, request, entry("y")});
    m_export.exporting.at(1).result->fail(AppException("Failed to save: denied"));
    EXPECT_EQ(entry("y").exportingMeasurement, ProcessStatus::failure);
    EXPECT_EQ(entry("x").exportingMeasurement, ProcessStatus::success);
    EXPECT_NE(log().find("Failed to export data: Exception: Failed to save: denied"), std::string::npos);
}

TEST_F(LiveControllerTest, TheExportServiceIsNotAvailableYet) {
    // Overrides nothing, so the call below reaches the base class's own runExport, which ends with
    // an AppException.
    class Unbuilt : public ExportService {};
    Unbuilt service;
    EXPECT_THROW(test::runTask(service.runExport({}, {})), AppException);
}

TEST_F(LiveControllerTest, TogglesPromptAndChartPause) {
    loadLocal({stored("a"), stored("b")});
    // The first number is the position of the recording, 1 for b, and the second the channel. A
    // toggle appends a channel that is shown and takes out one that is hidden, so the list keeps
    // the order of hiding: {2}, {2, 0}, {0}, then empty.
    m_controller.add(MeasurementChannelToggled{1, 2});
    m_controller.add(MeasurementChannelToggled{1, 0});
    EXPECT_EQ(entry("b").hiddenChannels, (std::vector<int>{2, 0}));
    m_controller.add(MeasurementChannelToggled{1, 2});
    EXPECT_EQ(entry("b").hiddenChannels, (std::vector<int>{0}));
    m_controller.add(MeasurementChannelToggled{1, 0});
    EXPECT_TRUE(entry("b").hiddenChannels.empty());

    m_controller.add(MeasurementViewToggled{0, ViewKind::details});
    m_controller.add(MeasurementViewToggled{0, ViewKind::chart});
    EXPECT_EQ(entry("a").hiddenViews, (std::vector<ViewKind>{ViewKind::details, ViewKind::chart}));
    m_controller.add(MeasurementViewToggled{5, ViewKind::chart}); // no such entry: nothing happens

    m_controller.add(MeasurementExpansionToggled{entry("a")});
    EXPECT_TRUE(entry("a").isExpanded);
    EXPECT_FALSE(entry("b").isExpanded);

    m_controller.add(NewMeasurementPromptChanged{true});
    m_controller.add(ChartPauseChanged{17, true});
    EXPECT_TRUE(m_controller.state().newMeasurementPrompt);
    EXPECT_EQ(m_controller.state().pausedAtPoint, 17);
    EXPECT_TRUE(m_controller.state().chartPaused);
}

TEST_F(LiveControllerTest, ClearingEmptiesTheDataAndRestartsTheNumbering) {
    auto r = stored("r");
    r.channels[0].data->push_back({DateTime(2025, 1, 1), 1.0, SampleError::ok, 1, false});
    // dataPointNumber is the number the next point will get, so with one stored point numbered 1
    // it is 2.
    r.dataPointNumber = 2;
    loadLocal({r});
    m_controller.add(LiveDataCleared{});
    EXPECT_TRUE(entry("r").channels[0].points().empty());
    EXPECT_EQ(entry("r").dataPointNumber, 1);
}

TEST_F(LiveControllerTest, TheActiveServiceFollowsTheHolder) {
    EXPECT_EQ(m_controller.activeService(), m_service);
    auto other = std::make_shared<FakeLiveService>();
    m_holder.switchTo(other);
    // The controller learns of the switch through the event loop, not within switchTo, so the test
    // has to wait for it.
    ASSERT_TRUE(test::spinUntil([&] { return m_controller.activeService() == other; }));
    m_controller.close();
    m_holder.switchTo(m_service);
    // The condition never holds, so this lets the event loop run for 50 ms, time in which a
    // controller that still followed would have switched back.
    test::spinUntil([] { return false; }, Millis(50));
    EXPECT_EQ(m_controller.activeService(), other) << "closed: no longer following";
}

// The controller on the real repositories and a real database file.
class LiveControllerStoresTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The plugin and the folders must be in place before a Session opens its database. Cloud
        // export is turned off for the save that has to leave the store untouched.
        PluginRegistry::instance().add(createEmbeddedDatabasePlugin());
        KnownFolders::setInstance(std::make_shared<test::FixedKnownFolders>(m_documents.path()));
        resetLogForTests();
        createLogFile(m_logs.path());
        resetCompanyConfigForTests();
        CompanyConfig edition;
        edition.enableExportToCloud = false;
        setCompanyConfig(edition);
    }
    // These settings belong to the whole process, so they are put back for the tests that follow.
    // Sessions are local to the test body and are gone by now.
    void TearDown() override {
        resetLogForTests();
        resetCompanyConfigForTests();
        KnownFolders::setInstance(std::make_shared<StandardKnownFolders>());
        PluginRegistry::instance().clear();
    }

    // Stands for one run of the program, with a database, repositories and controller of its own.
    // The members are in the order of their dependencies, and the database is opened in the
    // constructor body, before an event can be sent.
    struct Session {
        explicit Session(CloudUserRepository& users) : cloud(users) {
            test::runTask(database.open("halden"));
        }
        LocalDatabase database;
        LocalMeasurementsRepository local{database};
        CloudMeasurementsRepository cloud;
        ConnectionServiceHolder holder{std::make_shared<FakeLiveService>()};
        FakeExportService exporter;
        LiveMeasurementController controller{cloud, holder, database, exporter, local};

        // The assertion leaves this function but not the test that called it, so after a timeout
        // the test goes on with the state as it is.
        void settle(const std::function<bool(const LiveMeasurementState&)>& done) {
            ASSERT_TRUE(test::spinUntil([&] { return done(controller.state()); }));
        }
    };

    test::TempDir m_documents;
    test::TempDir m_logs;
    std::shared_ptr<test::ScriptedCloudAuth> m_auth = std::make_shared<test::ScriptedCloudAuth>();
    std::shared_ptr<test::MemoryCloudStore> m_store = std::make_shared<test::MemoryCloudStore>();
    CloudUserRepository m_users{[this] { return m_auth; }, [this] { return m_store; }};
};

TEST_F(LiveControllerStoresTest, SavesAndDeletesReachTheDatabaseAndCloudWithoutExportOnlyMarks) {
    {
        // The inner block destroys this session before the second one is made, so what is read at
        // the end comes from the file and not from memory.
        Session session(m_users);
        session.controller.add(MeasurementsLoadRequested{});
        session.settle([](const auto& s) { return s.measurements.empty(); });
        session.controller.add(MeasurementAdded{stored("kept")});
        session.controller.add(MeasurementAdded{stored("dropped")});
        session.settle([](const auto& s) { return s.measurements.size() == 2; });
        // A copy, because the handlers change the controller's list while the loop runs.
        const auto added = session.controller.state().measurements;
        for (const auto& m : added) {
            session.controller.add(SaveMeasurementToLocalDatabase{m});
        }
        session.settle([](const auto& s) {
            return s.measurements[0].inLocalDatabase && s.measurements[1].inLocalDatabase;
        });
        const auto dropped = session.controller.state().measurements[1];
        session.controller.add(DeleteMeasurementFromLocalDatabase{dropped});
        // Deleting from the store clears the mark but leaves the recording in the list, so it can
        // still be found at position 1.
        session.settle([](const auto& s) { return !s.measurements[1].inLocalDatabase; });

        // Without cloud export the cloud save writes nothing and still marks the recording.
        session.controller.add(SaveMeasurementToCloud{dropped});
        session.settle([](const auto& s) { return s.measurements[1].inCloud; });
        EXPECT_EQ(session.controller.state().measurements[1].saveStatus, ProcessStatus::success);
        EXPECT_TRUE(m_store->calls.empty());
        EXPECT_EQ(test::readFile(m_logs.path() / kLogFileName).find("Failed to save measurement to cloud"),
                  std::string::npos);
    }
    Session reopened(m_users);
    reopened.controller.add(MeasurementsLoadRequested{});
    reopened.settle([](const auto& s) { return !s.measurements.empty(); });
    // The deleted recording does not come back, although the first session had marked it as being
    // in the cloud: that mark lived in the list, and nothing was written.
    ASSERT_EQ(reopened.controller.state().measurements.size(), 1u);
    EXPECT_EQ(reopened.controller.state().measurements[0].uuid, "kept");
    EXPECT_TRUE(reopened.controller.state().measurements[0].inLocalDatabase);
}

} // namespace
} // namespace hc
