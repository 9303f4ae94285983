// A row's trash button after the instrument renumbered its records, through the records controller, the
// serial connection service and the real libserialport against a thermometer on a pseudo-terminal, with
// the real local database: R1, R2 and R3 on the thermometer, only R2 stored, R1 deleted on the
// instrument, the records page opened again, then the trash button of R2's row. R2 goes, R3 stays.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/base/preference_store.h"
#include "app/cloud/cloud_user_repository.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/link/shared_device_set.h"
#include "app/records/export_service.h"
#include "app/records/local_database.h"
#include "app/records/records_controller.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/plugin_registry.h"
#include "tests/support/fixed_known_folders.h"
#include "tests/support/pty_bench.h"
#include "tests/support/simulators/record_generators.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"
#include "tests/support/watched_serial_ports.h"

namespace hc {
namespace {

// Fixture for a run that needs the record list, the stored copies and the log together. SetUp
// points process-wide state (known folders, log file, plugin registry) at this test, and TearDown
// undoes it. GoogleTest calls TearDown before the fixture's members are destroyed, so the two
// temporary folders still exist while the log and the known folders are switched away from them.
class RecordNumbersPtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WatchedSerialPorts::install();
        PluginRegistry::instance().add(createEmbeddedDatabasePlugin());
        KnownFolders::setInstance(std::make_shared<test::FixedKnownFolders>(m_documents.path()));
        createLogFile(m_logDir.path());
    }
    void TearDown() override {
        // The known folders instance outlives the test while m_documents does not, so the standard
        // one is put back for whatever runs next in the process.
        KnownFolders::setInstance(std::make_shared<StandardKnownFolders>());
        resetLogForTests();
        PluginRegistry::instance().clear();
        test::removeSysfsTty();
    }

    // Runs the loop on virtual time, a millisecond a step, until done.
    bool spin(const std::function<bool()>& done) {
        return test::spinUntil(done, Millis(20000), [this] {
            // Each virtual millisecond comes with a real one. The service and the simulated
            // instrument talk over a real pseudo-terminal, and moving only the virtual clock could
            // let waits run out before the bytes have arrived.
            QThread::msleep(1);
            m_time.advance(Millis(1));
        });
    }
    // Reads the whole file at the time of the call. Streamed after an assertion it is evaluated
    // only when that assertion fails.
    std::string log() const { return test::readFile(m_logDir.path() / kLogFileName); }

    test::VirtualTime m_time;
    test::TempDir m_documents;
    test::TempDir m_logDir;
};

// Keeps the channel order and drops everything but the points, so a listed row can be compared
// with generated data through pointsOfHeld, which builds the same shape.
std::vector<std::vector<RecordDataPoint>> pointsOfRow(const RecordModel& record) {
    std::vector<std::vector<RecordDataPoint>> points;
    for (const auto& channel : record.channels) {
        points.push_back(channel.points());
    }
    return points;
}

std::vector<std::vector<RecordDataPoint>> pointsOfHeld(const std::vector<RecordData>& channels) {
    std::vector<std::vector<RecordDataPoint>> points;
    for (const auto& channel : channels) {
        points.push_back(channel.data);
    }
    return points;
}

TEST_F(RecordNumbersPtyTest, TheTrashButtonOfAStoredRowDeletesItsOwnRecordAfterARenumbering) {
    // The test keeps its own handle on the simulator: it loads the records through it and later
    // asks it what is left, without going through the code under test.
    auto thermometer =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 1), 4);
    test::PtyInstrument instrument("ttyUSB5", std::string("Kado USB"), thermometer);
    const DateTime start(2025, 5, 6, 7, 8, 0);
    const std::vector<std::string> texts = {"°C", "°C", "°C", "°C", "T1", "T2", "T3", "T4"};
    // The records start an hour apart (3'600'000'000 microseconds), at 07:08, 08:08 and 09:08, and
    // differ in their third number: 3, 4 and 5. The comparisons below can therefore tell R2 from
    // R3.
    const std::vector<test::GeneratedRecord> generated = {
        test::generateGroupRecord({start, 4, 3, texts}),
        test::generateGroupRecord({start.addMicroseconds(3'600'000'000), 4, 4, texts}),
        test::generateGroupRecord({start.addMicroseconds(7'200'000'000), 4, 5, texts}),
    };
    thermometer->setRecords(test::storedOf(generated));

    auto service = std::make_shared<SerialConnectionService>();
    ModelNameSet allowed;
    allowed.add("Norvell-Kado 2");
    std::optional<Outcome<std::vector<DeviceModel>>> found;
    // The lambda captures nothing and takes all it needs as parameters. The closure is a temporary
    // that is gone after this statement, while the coroutine frame keeps its parameters across
    // suspensions. The result goes out by reference, so found is declared before the task that
    // writes to it.
    auto finding = [](std::shared_ptr<SerialConnectionService> s, ModelNameSet names,
                      std::optional<Outcome<std::vector<DeviceModel>>>& out) -> QCoro::Task<> {
        auto searching = awaitOutcome(s->findDevices(names));
        out = co_await std::move(searching);
    }(service, allowed, found);
    ASSERT_TRUE(spin([&] { return found.has_value(); }));
    ASSERT_TRUE(found->succeeded()) << log();
    ASSERT_EQ(found->value().size(), 1u);
    const DeviceModel kado = found->value().front();

    std::optional<Outcome<>> opened;
    auto opening = [](std::optional<Outcome<>>& out) -> QCoro::Task<> {
        auto running = awaitOutcome(openLocalDatabase("halden"));
        out = co_await std::move(running);
    }(opened);
    ASSERT_TRUE(spin([&] { return opened.has_value(); }));
    ASSERT_TRUE(opened->succeeded());

    // The controller's collaborators are declared ahead of it and so are destroyed after it.
    ConnectionServiceHolder holder{service};
    SharedDeviceSet devices;
    devices.setDevices({kado});
    // Both getters return an empty pointer: this test runs without a cloud plugin.
    CloudUserRepository users{[] { return std::shared_ptr<CloudAuthPlugin>(); },
                              [] { return std::shared_ptr<CloudStorePlugin>(); }};
    LocalRecordsRepository local{LocalDatabase::instance()};
    CloudRecordsRepository cloud{users};
    DeviceRecordsRepository deviceRecords{holder};
    PreferenceStore preferences;
    ExportService exporter{preferences, CsvExporter{}, PdfExporter(preferences)};
    RecordsController controller(cloud, deviceRecords, devices, exporter, local);
    controller.add(LocalRecordsSubscriptionRequested{});
    controller.add(DeviceRecordsSubscriptionRequested{});
    controller.add(CloudRecordsSubscriptionRequested{});
    const auto& state = controller.state();
    // Waits until both statuses report success and the row count fits. It returns at once if that
    // already holds, so it proves a new listing only when the count changes or when the loading
    // status was seen first.
    const auto listed = [&](std::size_t count) {
        return spin([&] {
            return state.status == ProcessStatus::success &&
                   state.deviceRecordsStatus == ProcessStatus::success && state.deviceRecords.size() == count;
        });
    };

    // The records page opens: three rows, their data downloaded.
    controller.add(ConnectedDevicesRefreshRequested{});
    ASSERT_TRUE(listed(3)) << log();
    ASSERT_EQ(pointsOfRow(state.deviceRecords[1]), pointsOfHeld(generated[1].channels));

    // Only R2 is stored.
    controller.add(SaveRecordToLocalDatabase{state.deviceRecords[1]});
    ASSERT_TRUE(spin([&] {
        return state.storeStatus == ProcessStatus::success && state.deviceRecords[1].inLocalDatabase;
    })) << log();

    // R1 is deleted on the instrument; the page opens again and lists R2 (its stored copy) and R3.
    controller.add(DeviceRecordDeleteRequested{0});
    ASSERT_TRUE(listed(2)) << log();
    controller.add(ConnectedDevicesRefreshRequested{});
    // The list had two rows before the refresh and will have two after it, so listed(2) alone
    // could pass on the old list. Seeing the loading status first ties the next wait to this
    // refresh.
    ASSERT_TRUE(spin([&] { return state.deviceRecordsStatus == ProcessStatus::loading; }));
    ASSERT_TRUE(listed(2)) << log();
    ASSERT_TRUE(state.deviceRecords[0].inLocalDatabase);
    EXPECT_EQ(pointsOfRow(state.deviceRecords[0]), pointsOfHeld(generated[1].channels));
    // R2 was second on the instrument, index 1, when it was stored. With R1 gone it is first,
    // index 0, and the row has to carry the new number although a stored copy exists.
    EXPECT_EQ(state.deviceRecords[0].record->recordIndex, 0)
        << "R2's row reads Record 1, as the instrument numbers it";
    EXPECT_EQ(state.deviceRecords[1].record->recordIndex, 1);

    // The trash button of R2's row.
    controller.add(DeviceRecordDeleteRequested{0});
    ASSERT_TRUE(listed(1)) << log();
    EXPECT_EQ(pointsOfRow(state.deviceRecords[0]), pointsOfHeld(generated[2].channels));
    // Asks the simulator directly, because a list of the right length in the controller would not
    // show which record the instrument really dropped.
    const auto held = thermometer->records();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].data, generated[2].stored.data) << "R3 stays on the instrument";

    // Read back over the line: the one record left is R3, with its points.
    controller.add(ConnectedDevicesRefreshRequested{});
    ASSERT_TRUE(spin([&] { return state.deviceRecordsStatus == ProcessStatus::loading; }));
    ASSERT_TRUE(listed(1)) << log();
    EXPECT_EQ(pointsOfRow(state.deviceRecords[0]), pointsOfHeld(generated[2].channels));
    // R3 now has index 0, the number R2 had just before its deletion. It was never saved, so it
    // must not take over R2's stored mark.
    EXPECT_FALSE(state.deviceRecords[0].inLocalDatabase);
}

} // namespace
} // namespace hc
