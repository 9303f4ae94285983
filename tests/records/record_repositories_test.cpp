// The record repositories and the records controller against a simulated thermometer on the in-process
// serial ports (real transport and driver), a real SQLite database and the cloud stand-in with the real
// account and document-store clients: listing and downloading, stored copies in place of headers, a
// download that fails, deletions on the instrument after sorting, both stores, the merge of the stored
// maps and the store action.
#include <gmock/gmock.h>

#include "app/base/known_folders.h"
#include "app/base/preference_store.h"
#include "app/drivers/driver_families.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/link/shared_device_set.h"
#include "app/records/cloud_storage.h"
#include "app/records/export_service.h"
#include "app/records/local_database.h"
#include "app/records/records_controller.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/plugin_registry.h"
#include "tests/account/cloud_account_fixture.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/fixed_known_folders.h"
#include "tests/support/simulators/record_generators.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using testing::HasSubstr;

// The fake port, the driver and the device model all use this one name, so a test that swaps the
// simulator on this port still goes through the same path of the connection service.
const std::string kPort = "/dev/ttyACM3";
const std::string kKado = "Norvell-Kado 2";
// A fixed start keeps the derived ids and the expected times the same from run to run. The
// generated records count their hours from here.
const DateTime kStart(2025, 5, 6, 7, 8, 0);

// A four-channel record starting `hours` after kStart, of `points` points.
test::GeneratedRecord generated(int hours, int points, int channels = 4) {
    // The spec takes one flat list of texts, all units first and then all labels: two channels
    // would give "°C", "°C", "T1", "T2". The list must hold twice as many entries as there are
    // channels.
    std::vector<std::string> texts;
    for (int i = 0; i < channels; ++i) {
        texts.push_back("°C");
    }
    for (int i = 0; i < channels; ++i) {
        texts.push_back("T" + std::to_string(i + 1));
    }
    // One hour is 3,600,000,000 microseconds, which does not fit in a 32-bit int. The LL suffix
    // makes the product 64 bits wide.
    return test::generateGroupRecord(
        {kStart.addMicroseconds(hours * 3'600'000'000LL), channels, points, texts});
}

// Brings a repository record into the same nested shape as the overload below, one list of points
// per channel in channel order, so the two can be compared with a plain equality.
std::vector<std::vector<RecordDataPoint>> pointsOf(const RecordModel& record) {
    std::vector<std::vector<RecordDataPoint>> result;
    for (const auto& channel : record.channels) {
        result.push_back(channel.points());
    }
    return result;
}

// The counterpart for what the instrument was given to send. Comparing both results checks the
// number of channels, their order and every point at once.
std::vector<std::vector<RecordDataPoint>> pointsOf(const test::GeneratedRecord& record) {
    std::vector<std::vector<RecordDataPoint>> result;
    for (const auto& channel : record.channels) {
        result.push_back(channel.data);
    }
    return result;
}

// Keeps the order of the records, so an equality on the result also checks how a list is sorted,
// not just what it holds.
std::vector<std::string> uuidsOf(const std::vector<RecordModel>& records) {
    std::vector<std::string> result;
    for (const auto& record : records) {
        result.push_back(record.uuid);
    }
    return result;
}

// Fixture that wires the three repositories to one database, one cloud account and one simulated
// thermometer. The repositories are members and therefore exist before SetUp runs; no test may use
// them before the database is open and the driver is in place.
class RecordsTest : public test::CloudAccountTest {
protected:
    void SetUp() override {
        // The base fixture goes first, because the account objects and the virtual clock used by
        // the steps below belong to it.
        CloudAccountTest::SetUp();
        PluginRegistry::instance().add(createEmbeddedDatabasePlugin());
        // The instance is shared by the whole process, so TearDown has to put the standard folders
        // back for tests that run later.
        KnownFolders::setInstance(std::make_shared<test::FixedKnownFolders>(documents.path()));
        run(database.open("halden"));
        ports = test::FakeSerialPorts::install();
        ports->addPort(kPort);
        thermometer = std::make_shared<test::ThermometerSimulator>(test::searchIdentity(kKado, 3), 4);
        // The simulator must sit on the port before the driver asks for the device information, or
        // nothing would answer the query.
        ports->port(kPort).simulator = thermometer;
        auto driver = createDriver(kPort, kKado);
        run(driver->getDeviceInfo());
        // The driver is handed over after it has identified the instrument. From here on the
        // service reaches the thermometer through it, with no connection step in the tests.
        service->setPortDriver(kPort, driver);
    }
    // Undoes SetUp in reverse order: first the process-wide folders and plugins, then the base
    // fixture.
    void TearDown() override {
        KnownFolders::setInstance(std::make_shared<StandardKnownFolders>());
        PluginRegistry::instance().clear();
        CloudAccountTest::TearDown();
    }

    // Replaces the whole content of the instrument. A second call in the same test starts a fresh
    // list and does not append to the old one.
    void hold(const std::vector<test::GeneratedRecord>& records) {
        thermometer->setRecords(test::storedOf(records));
    }
    // Drives a coroutine to its end on the test's virtual clock and hands back its result, so the
    // tests can be written as straight sequences.
    template <class T> T run(QCoro::Task<T> task) { return test::runTask(std::move(task), time); }
    // Lets queued stream deliveries and started handlers run.
    void settle() { test::passVirtualTime(time, test::kSettleSpan); }
    // Polls the condition with a limit of 20000 ms and moves the virtual clock on by 1 ms between
    // checks. Timers inside the code under test can thus expire while the test waits. The caller
    // has to check the result.
    bool spin(const std::function<bool()>& done) {
        return test::spinUntil(done, Millis(20000), [this] { time.advance(Millis(1)); });
    }
    // The instrument's record at list position `index` as the repository names it.
    RecordModel listed(const test::GeneratedRecord& record) const {
        // Works out the expected model from one header alone. It knows nothing of the other
        // records in a list, so where two records share a start, a test has to add the " #2" of
        // the second one itself.
        return recordModelFromDeviceRecord(record.header, kado);
    }

    test::TempDir documents;
    // The members below are initialised in the order they are declared: the database comes before
    // the local repository, and the service before its holder and the device repository, because
    // each is passed on to the next.
    LocalDatabase database;
    std::shared_ptr<test::FakeSerialPorts> ports;
    std::shared_ptr<test::ThermometerSimulator> thermometer;
    // Shared with the holder, so the driver that SetUp sets on this object is the one the device
    // repository finds.
    std::shared_ptr<SerialConnectionService> service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder holder{service};
    // The port and the name are the ones the driver was created with. The ids of the records are
    // derived with this model, so tests must use it for both loading and expecting.
    SerialDeviceModel kado{kPort, kKado, "2.10.3", "0000000013", "protocol", false, 4, true};
    LocalRecordsRepository local{database};
    CloudRecordsRepository cloud{users};
    DeviceRecordsRepository device{holder};
};

TEST_F(RecordsTest, AListDownloadsWhatIsNotStoredAndAFailedDownloadLeavesItsRecordWithoutData) {
    // The point counts 3, 4, 2 and 5 differ, so mixed-up downloads would show. The third record
    // has 13 channels, one more than can be created, which makes its download fail in the middle
    // of the list.
    const std::vector<test::GeneratedRecord> records = {generated(0, 3), generated(1, 4), generated(2, 2, 13),
                                                        generated(3, 5)};
    hold(records);
    // The second record is stored already, with points of its own: they must stay.
    RecordModel stored = listed(records[1]);
    // One channel with one point of 99.0, where the instrument would deliver four channels of four
    // points. A second download could not be mistaken for this copy.
    stored.channels = {ChannelModel::plain("°C", 1, {{kStart, 99.0, SampleError::ok, 1, false}},
                                           {ChannelType::temperature, "1"})};
    run(local.saveRecordLocal(stored));

    // The second argument lists the stored records, marked as being in the local database. The
    // load matches them against the headers and takes their data in place of a download.
    run(device.loadRecordsFromDevice(kado, {stored.copyWith(std::nullopt, true)}));
    const auto& list = device.latest();
    // The failed record still counts: the list has four entries, and the one after the failure is
    // downloaded as usual.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(pointsOf(list[0]), pointsOf(records[0]));
    EXPECT_EQ(list[1].channels, stored.channels) << "the stored copy, not downloaded again";
    EXPECT_TRUE(list[1].inLocalDatabase);
    EXPECT_EQ(list[1].uuid, stored.uuid);
    // Indices start at 0, so the second record has index 1. The number comes from the current
    // listing and not from the stored copy.
    EXPECT_EQ(list[1].record->recordIndex, 1) << "numbered as the instrument numbers it now";
    EXPECT_TRUE(list[2].channels.empty());
    EXPECT_EQ(list[2].uuid, listed(records[2]).uuid);
    EXPECT_EQ(pointsOf(list[3]), pointsOf(records[3]));
    EXPECT_EQ(list[3].channels[1].unit, "°C");
    // List positions start at 0 and colour numbers at 1, so the channel at position 1 has colour
    // 2.
    EXPECT_EQ(list[3].channels[1].colour, channelColour(2));
    // The failure is logged twice on its way up, first where the channels are created and then
    // where the record's download is given up.
    EXPECT_THAT(logText(), HasSubstr("Channels could not be created: "));
    EXPECT_THAT(logText(), HasSubstr("Failed to load record data: "));
}

TEST_F(RecordsTest, TwelveChannelsGetTwelveColoursAndAThirteenthFails) {
    // A family whose channels read no settings.
    const DeviceModel logger("Norvell-Moro 6", "1.0.0", "S", "protocol", false, 12);
    const auto channels = run(DeviceRecordsRepository::createRecordChannels(
        logger, service, 12, std::vector<std::string>(12, "°C"), std::vector<std::string>(12, "T")));
    // Twelve is the upper bound, checked here from both sides: 12 channels succeed and the last
    // one, at position 11, gets colour 12, while 13 fail.
    ASSERT_EQ(channels.size(), 12u);
    EXPECT_EQ(channels[11].colour, channelColour(12));
    // Called directly, the function lets the error out. It is the load of a list that catches it
    // and goes on with the next record.
    EXPECT_ANY_THROW(run(DeviceRecordsRepository::createRecordChannels(
        logger, service, 13, std::vector<std::string>(13, "°C"), std::vector<std::string>(13, "T"))));
    EXPECT_THAT(logText(), HasSubstr("Channels could not be created: "));
}

TEST_F(RecordsTest, AListThatCannotBeReadPublishesAnEmptyList) {
    hold({generated(0, 2)});
    run(device.loadRecordsFromDevice(kado, {}));
    // A list of one record is published first, so the empty list further down shows that a failed
    // load replaces the old list and does not leave it standing.
    ASSERT_EQ(device.latest().size(), 1u);
    thermometer->setFault({0x10, 0x19}, test::Fault::noReply);
    // No fake port was added under this name and no driver was set for it, so the list cannot be
    // read. The load still returns normally; the failure shows in the empty list and the log.
    SerialDeviceModel elsewhere{"/dev/ttyACM9", kKado, "2.10.3", "0000000014", "protocol", false, 4, true};
    run(device.loadRecordsFromDevice(elsewhere, {}));
    EXPECT_TRUE(device.latest().empty());
    EXPECT_THAT(logText(), HasSubstr("Failed to load records from device: "));
}

TEST_F(RecordsTest, DeletionsAfterADateSortRemoveTheRightRecordsAndRenumberTheRest) {
    std::vector<test::GeneratedRecord> records;
    for (int i = 0; i < 5; ++i) {
        // Record i has i + 1 points, so the downloads at the end of the test can be told apart by
        // length as well as by time.
        records.push_back(generated(i, i + 1));
    }
    hold(records);
    run(device.loadRecordsFromDevice(kado, {}));
    // The argument false asks for descending dates. From here the position in the list and the
    // index on the instrument run in opposite directions.
    device.sortDeviceRecordsByDate(false);
    // Newest first: 4 3 2 1 0. Position 3 holds record 1.
    run(device.deleteRecordOnDevice(3, kado));
    // Position 3 held the record with instrument index 1. Had the position been sent as the index,
    // record 3 would be gone and the list would read 4, 2, 1, 0.
    EXPECT_EQ(uuidsOf(device.latest()),
              (std::vector<std::string>{listed(records[4]).uuid, listed(records[3]).uuid,
                                        listed(records[2]).uuid, listed(records[0]).uuid}));
    // Records 4 and 2 selected, out of the list order they were taken in.
    const std::vector<RecordModel> selected = {device.latest()[2], device.latest()[0]};
    run(device.deleteRecordsOnDevice(selected, kado));
    const auto remaining = device.latest();
    ASSERT_EQ(uuidsOf(remaining),
              (std::vector<std::string>{listed(records[3]).uuid, listed(records[0]).uuid}));
    // Record 3 began with index 3, moved to 2 when record 1 was deleted and to 1 when record 2
    // was. Record 0 has nothing before it and keeps index 0.
    EXPECT_EQ(remaining[0].record->recordIndex, 1);
    EXPECT_EQ(remaining[1].record->recordIndex, 0);
    ASSERT_EQ(thermometer->records().size(), 2u);
    // The indices address the instrument's records: each downloads its own data again.
    for (const auto& [entry, source] :
         {std::pair{remaining[0], records[3]}, std::pair{remaining[1], records[0]}}) {
        // Asks the service directly with the header from the list, so the answer depends on the
        // renumbered index and not on points the repository already holds.
        const auto data = run(service->getRecordData(kado, entry.record));
        std::vector<std::vector<RecordDataPoint>> points;
        for (const auto& channel : data) {
            points.push_back(channel.data);
        }
        // Record 3 has 4 points and record 0 has 1, so an index off by one could not pass here.
        EXPECT_EQ(points, pointsOf(source));
    }
}

TEST(ForceGaugeRecordValues, OlderGenerationConvertsFromItsBaseUnitsNewerIsStoredAsItCame) {
    // `older` is the value expected for firmware 1.4.0; for 2.0.1 the expected value is `value`
    // itself.
    struct Case {
        const char* unit;
        double value;
        double older;
    };
    // For the older firmware kN and t are divided by 1000 (1500.0 becomes 1.5), g is multiplied by
    // 1000 (0.25 becomes 250.0), Ncm by 100, and lb and lbft by their factors. N, kg and Nm are
    // base units and stay as they are, and so does a unit that is no force or torque, such as °C.
    const std::vector<Case> cases = {{"N", 2.5, 2.5},    {"kN", 1500.0, 1.5},  {"kg", 3.0, 3.0},
                                     {"t", 2000.0, 2.0}, {"lb", 1.0, 2.20462}, {"g", 0.25, 250.0},
                                     {"Nm", 2.0, 2.0},   {"Ncm", 1.5, 150.0},  {"lbft", 1.0, 0.737562},
                                     {"°C", 21.0, 21.0}};
    for (const auto& c : cases) {
        // The version text alone selects the rule; the unit and the value are the same in both
        // calls.
        EXPECT_DOUBLE_EQ(forceGaugeRecordValue("1.4.0", c.unit, c.value), c.older) << c.unit;
        EXPECT_DOUBLE_EQ(forceGaugeRecordValue("2.0.1", c.unit, c.value), c.value) << c.unit;
    }
}

TEST_F(RecordsTest, ForceGaugeDownloadsAreStoredInTheChannelsUnit) {
    // Each pass puts a new gauge on the port, in place of the thermometer from SetUp or the gauge
    // of the pass before.
    for (const bool firstGeneration : {true, false}) {
        SCOPED_TRACE(firstGeneration ? "first generation" : "second generation");
        test::SimulatedIdentity identity = test::searchIdentity("Norvell-Brio Q", 3);
        // The bytes have to agree with the version text in the model below (1, 4, 0 and "1.4.0"),
        // so that the instrument and the model stand for the same generation.
        identity.firmware = firstGeneration ? Bytes{1, 4, 0} : Bytes{2, 1, 0};
        auto gauge = std::make_shared<test::ForceGaugeSimulator>(identity);
        ports->port(kPort).simulator = gauge;
        ports->port(kPort).readsUntilSilence = true;
        auto driver = createDriver(kPort, "Norvell-Brio Q");
        run(driver->getDeviceInfo());
        // Replaces the driver set for this port in SetUp, which was created for the thermometer.
        // Without this the service would keep using the wrong one.
        service->setPortDriver(kPort, driver);
        const auto record = test::generateForceGaugeRecord(firstGeneration, kStart, 5, "lb");
        gauge->setRecords(test::storedOf({record}));
        const SerialDeviceModel model{
            kPort, "Norvell-Brio Q", firstGeneration ? "1.4.0" : "2.1.0", "B1", "protocol", false, 1, true};

        run(device.loadRecordsFromDevice(model, {}));
        ASSERT_EQ(device.latest().size(), 1u);
        // The log is attached because a failed download ends up here as a record without channels,
        // and its reason is found nowhere else.
        ASSERT_EQ(device.latest()[0].channels.size(), 1u) << logText();
        const auto& points = device.latest()[0].channels[0].points();
        const auto& sent = record.channels[0].data;
        ASSERT_EQ(points.size(), sent.size());
        // The older generation sends kilograms; the newer one sends the channel's unit ("N" here).
        const double factor = firstGeneration ? 2.20462 : 1.0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The tolerance leaves room for rounding. A forgotten conversion would be far outside
            // it: 1.0 kg would have to read 2.20462.
            EXPECT_NEAR(points[i].value, sent[i].value * factor, 1e-3) << i;
            EXPECT_EQ(points[i].dateTime, sent[i].dateTime);
            // Only the value is converted; the time and the index of a point pass through
            // unchanged.
            EXPECT_EQ(points[i].index, sent[i].index);
        }
    }
}

// Builds a finished one-channel record without any instrument, for tests of the stores and of the
// merge. The same arguments give equal channels again, so a test can call it a second time to
// obtain the expected value.
RecordModel stored(const std::string& model, const std::string& uuid, int hour) {
    auto header = std::make_shared<Record>();
    header->start = kStart.addMicroseconds(hour * 3'600'000'000LL);
    header->numberOfChannels = 1;
    header->units = {"°C"};
    header->channelInfo = {"T1"};
    RecordModel record =
        recordModelFromDeviceRecord(header, DeviceModel(model, "1.0.0", "S", "protocol", false, 1));
    // Replaces the id derived from the header by a short one, so tests can choose which records of
    // two stores count as the same.
    record.uuid = uuid;
    // The value depends on the hour (hour 2 gives 22.0), so records of different hours differ in
    // their data as well as in their start.
    record.channels = {ChannelModel::plain("°C", 1, {{header->start, 20.0 + hour, SampleError::ok, 1, false}},
                                           {ChannelType::temperature, "1"})};
    return record;
}

TEST_F(RecordsTest, LocalRecordsAreSavedReadBackAndDeletedKeepingTheirKey) {
    // The flags handed in are the reverse of the truth. The checks below show that the repository
    // sets them itself when it publishes, and does not take over what the caller passed.
    run(local.saveRecordLocal(stored("A", "r1", 0).copyWith(true, false, true)));
    ASSERT_EQ(local.latest().find("A")->size(), 1u);
    // A reference into the map the repository publishes, so it is examined before the next save
    // publishes again.
    const RecordModel& saved = local.latest().find("A")->front();
    EXPECT_TRUE(saved.inLocalDatabase);
    EXPECT_FALSE(saved.inCloud);
    run(local.saveRecordLocal(stored("B", "r2", 1)));

    // A second repository over the same database has nothing in memory yet, so what it returns
    // must come from the tables.
    LocalRecordsRepository reopened{database};
    const RecordsMap read = run(reopened.readLocalRecords());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.firstKey(), "A");
    EXPECT_TRUE(read.find("B")->front().inLocalDatabase);
    EXPECT_EQ(read.find("B")->front().channels, stored("B", "r2", 1).channels);
    // A read also publishes: the returned map and the latest one are the same.
    EXPECT_EQ(reopened.latest(), read);

    run(reopened.deleteRecordLocal(stored("A", "r1", 0)));
    ASSERT_TRUE(reopened.latest().contains("A"));
    // Deleting the last record of a group leaves its key with an empty list, so a group that is
    // being shown does not vanish at that moment.
    EXPECT_TRUE(reopened.latest().find("A")->empty());
    // The empty group lives in the published map and not in the database. A new repository finds
    // just "B".
    EXPECT_EQ(run(LocalRecordsRepository{database}.readLocalRecords()).size(), 1u);
}

TEST_F(RecordsTest, OneUnreadableCloudRecordEmptiesTheCloudRead) {
    signIn();
    run(cloud.saveRecordCloud(stored("A", "r1", 0)));
    run(cloud.saveRecordCloud(stored("A", "r2", 1)));
    // A separate repository for reading, so its failed read further down leaves the map of `cloud`
    // as the two saves made it.
    CloudRecordsRepository reader{users};
    const RecordsMap read = run(reader.readCloudRecords());
    ASSERT_EQ(read.find("A")->size(), 2u);
    EXPECT_TRUE(read.find("A")->back().inCloud);
    EXPECT_EQ(read.find("A")->back().channels, stored("A", "r2", 1).channels);

    // Placed in the store directly, past the repository. The document has this one field and
    // nothing of a record, so it cannot be turned into one.
    store.putDocument("users/" + uid + "/records/r3", {{"versionForDataParsing", {{"integerValue", "2"}}}});
    // The two good records are dropped as well: the read gives all or nothing. It does not throw,
    // and the empty map is published too.
    EXPECT_TRUE(run(reader.readCloudRecords()).empty());
    EXPECT_TRUE(reader.latest().empty());
    EXPECT_THAT(logText(), HasSubstr("Failed to read records from cloud: "));

    run(cloud.deleteRecordCloud(stored("A", "r1", 0)));
    EXPECT_FALSE(store.documentFields("users/" + uid + "/records/r1"));
    // `cloud` still lists r1 and r2 from its own saves, so one record is left after the deletion,
    // even though the bad document is still in the store.
    EXPECT_EQ(cloud.latest().find("A")->size(), 1u);
}

TEST(RecordMaps, MergeListsEachRecordOnceWithTheFlagsOfItsStores) {
    RecordsMap local;
    // r2 is in both maps and must come out once with both flags; r1 and r3 are each in one.
    local["A"] = {stored("A", "r1", 1), stored("A", "r2", 2)};
    RecordsMap cloudMap;
    cloudMap["A"] = {stored("A", "r2", 2), stored("A", "r3", 3)};
    cloudMap["B"] = {stored("B", "r4", 4)};
    // Reduces a group to id and flags, in list order. The key must exist, as the result of the
    // search is dereferenced unchecked.
    const auto flags = [](const RecordsMap& map, const std::string& key) {
        std::vector<std::tuple<std::string, bool, bool>> result;
        for (const auto& r : *map.find(key)) {
            result.emplace_back(r.uuid, r.inLocalDatabase, r.inCloud);
        }
        return result;
    };
    using F = std::vector<std::tuple<std::string, bool, bool>>;
    // The repositories mark what they publish; the merge marks the first map's records itself.
    for (auto& r : *cloudMap.find("A")) {
        r.inCloud = true;
    }
    cloudMap.find("B")->front().inCloud = true;

    // The member pointers tell the merge which flag belongs to which map. The first map sets the
    // order, and records found just in the second follow: r1 and r2, then r3.
    const RecordsMap localFirst =
        mergeRecordMaps(local, &RecordModel::inLocalDatabase, cloudMap, &RecordModel::inCloud);
    EXPECT_EQ(flags(localFirst, "A"), (F{{"r1", true, false}, {"r2", true, true}, {"r3", false, true}}));
    // A group that the first map lacks is taken over from the second with its flags.
    EXPECT_EQ(flags(localFirst, "B"), (F{{"r4", false, true}}));

    for (auto& r : *local.find("A")) {
        // The local map comes second in the next call, so its records have to carry their flag
        // already.
        r.inLocalDatabase = true;
    }
    const RecordsMap cloudFirst =
        mergeRecordMaps(cloudMap, &RecordModel::inCloud, local, &RecordModel::inLocalDatabase);
    // The same records and flags as before, but the cloud map now leads: r2 and r3, then r1.
    EXPECT_EQ(flags(cloudFirst, "A"), (F{{"r2", true, true}, {"r3", false, true}, {"r1", true, false}}));
    EXPECT_EQ(flags(cloudFirst, "B"), (F{{"r4", false, true}}));
}

TEST(RecordMaps, TheCurrentGroupStaysWhileItIsAKey) {
    RecordsMap map;
    map["B"] = {stored("B", "r4", 4)};
    map["C"] = {stored("C", "r5", 5)};
    RecordsState state;
    // The key "A" has an empty list and is missing from the new map. The group stays all the same,
    // because the check looks at the keys of the state's present records and not at the new map.
    state.records["A"] = {};
    state.currentGroup = "A";
    EXPECT_EQ(chooseCurrentGroup(state, map), "A");
    state.records = {};
    // "A" is no longer a key and no device is selected, so the first key of the new map is taken.
    EXPECT_EQ(chooseCurrentGroup(state, map), "B");
    state.selectedDevice = DeviceModel("C", "1.0.0", "S", "protocol", false, 1);
    // The model name of the selected device is a key of the map and goes before the first key.
    EXPECT_EQ(chooseCurrentGroup(state, map), "C");
    state.selectedDevice = DeviceModel("D", "1.0.0", "S", "protocol", false, 1);
    // A selected device without records of its own has no key, so the choice falls back to the
    // first one.
    EXPECT_EQ(chooseCurrentGroup(state, map), "B");
    // With no keys at all the result is an empty text.
    EXPECT_EQ(chooseCurrentGroup(state, RecordsMap{}), "");
}

// Adds the controller on top of the repositories. The tests send events and look at the state,
// while the fixture's repositories stay reachable for preparing and checking the stores behind the
// controller's back.
class RecordsControllerTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        // The device is in the set before the controller exists, but no records are loaded until a
        // test sends a refresh.
        devices.setDevices({kado});
        controller = std::make_unique<RecordsController>(cloud, device, devices, exporter, local);
        // The controller learns of repository changes through these three subscriptions. Without
        // them a save or a load would change the repository and never reach the state.
        controller->add(LocalRecordsSubscriptionRequested{});
        controller->add(DeviceRecordsSubscriptionRequested{});
        controller->add(CloudRecordsSubscriptionRequested{});
    }
    void TearDown() override {
        // The controller goes first, while the repositories, the database and the account it works
        // on are still in place.
        controller.reset();
        RecordsTest::TearDown();
    }
    const RecordsState& state() const { return controller->state(); }
    // Sends the event and waits until the handlers have ended and the streams have delivered.
    template <class Event> void send(Event event, const std::function<bool()>& done) {
        controller->add(std::move(event));
        // A fatal assertion leaves just this function, not the test that called it. That is why
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE when they rely on its outcome.
        ASSERT_TRUE(spin(done)) << logText();
        // The condition can hold before the last delivery has arrived, or still hold from an event
        // before this one. The extra time lets the remaining work finish before the state is
        // examined.
        settle();
    }

    SharedDeviceSet devices;
    PreferenceStore preferences;
    // Uses the preferences declared above, which must therefore stay before it.
    ExportService exporter{preferences, CsvExporter{}, PdfExporter(preferences)};
    std::unique_ptr<RecordsController> controller;
};

TEST_F(RecordsControllerTest, AnExportPublishesItsStatusOnceAndResets) {
    std::vector<ProcessStatus> statuses;
    QObject::connect(controller.get(), &StateControllerBase::stateChanged, [&] {
        // The signal also fires for other parts of the state, so just real changes are noted. An
        // empty list counts as `initial`, which keeps the starting status out of the sequence.
        if (state().exportStatus != (statuses.empty() ? ProcessStatus::initial : statuses.back())) {
            statuses.push_back(state().exportStatus);
        }
    });
    ExportRequest request;
    request.formats = {ExportFormat::csv};
    request.channels = {
        ChannelModel::plain("N", 1, {RecordDataPoint{kStart, 1.0}}, {ChannelType::force, ""})};
    // The parent folder does not exist, so the file cannot be created and the export has to fail.
    request.targetPath = (documents.path() / "no such folder" / "run").string();
    // Three entries are one complete run: loading, the result, and the return to initial. Waiting
    // for less would miss the reset.
    ASSERT_NO_FATAL_FAILURE(
        send(RecordsExportRequested{ExportContext{}, request}, [&] { return statuses.size() == 3; }));
    EXPECT_EQ(statuses,
              (std::vector{ProcessStatus::loading, ProcessStatus::failure, ProcessStatus::initial}));
    EXPECT_THAT(logText(), HasSubstr("Failed to export data: Exception: Failed to save: "));

    // The run before ended in `initial`, the same value an empty list stands for, so the second
    // run is noted from its `loading` on.
    statuses.clear();
    request.targetPath = (documents.path() / "run").string();
    ASSERT_NO_FATAL_FAILURE(
        send(RecordsExportRequested{ExportContext{}, request}, [&] { return statuses.size() == 3; }));
    EXPECT_EQ(statuses,
              (std::vector{ProcessStatus::loading, ProcessStatus::success, ProcessStatus::initial}));
    // The request names the target without an extension; the ".csv" is added for the chosen
    // format.
    EXPECT_TRUE(std::filesystem::exists(documents.path() / "run.csv"));
}

TEST_F(RecordsControllerTest, StoreThenDeleteSelectedFromBothStores) {
    signIn();
    const std::vector<test::GeneratedRecord> records = {generated(0, 3), generated(1, 2), generated(2, 4)};
    hold(records);
    ASSERT_NO_FATAL_FAILURE(
        send(ConnectedDevicesRefreshRequested{}, [&] { return state().status == ProcessStatus::success; }));
    EXPECT_EQ(state().selectedDevice, std::optional<DeviceModel>(kado));
    ASSERT_EQ(state().deviceRecords.size(), 3u);
    // The records on the instrument do not count as stored ones: the merged map stays empty and
    // there is no group to show until something is saved.
    EXPECT_TRUE(state().records.empty());
    EXPECT_EQ(state().currentGroup, "");

    // The argument false keeps the store local. The cloud map stays empty although an account is
    // signed in.
    ASSERT_NO_FATAL_FAILURE(
        send(StoreRecordsRequested{false}, [&] { return state().storeStatus == ProcessStatus::success; }));
    ASSERT_EQ(state().records.find(kKado)->size(), 3u);
    EXPECT_EQ(state().currentGroup, kKado);
    EXPECT_TRUE(state().cloudRecords.empty());
    // The rows of the instrument's list are marked after the save, without a new load from the
    // instrument.
    EXPECT_TRUE(state().deviceRecords[0].inLocalDatabase);
    EXPECT_TRUE(state().deviceRecords[1].inLocalDatabase);

    // With true the records also go to the cloud. They are in the database already, so this store
    // must add the cloud copies alone.
    ASSERT_NO_FATAL_FAILURE(
        send(StoreRecordsRequested{true}, [&] { return state().storeStatus == ProcessStatus::success; }));
    EXPECT_EQ(state().cloudRecords.find(kKado)->size(), 3u);
    EXPECT_EQ(state().localRecords.find(kKado)->size(), 3u) << "nothing saved locally twice";
    // The merged map has one entry per record with both flags, not one entry per store.
    for (const auto& record : *state().records.find(kKado)) {
        EXPECT_TRUE(record.inLocalDatabase && record.inCloud) << record.uuid;
    }

    // The condition is true from the start; the settling time in send() is what lets the selection
    // take effect.
    ASSERT_NO_FATAL_FAILURE(
        send(RecordSelectionToggled{state().records.find(kKado)->front()}, [] { return true; }));
    EXPECT_TRUE(state().records.find(kKado)->front().selected);
    ASSERT_NO_FATAL_FAILURE(
        send(DeleteSelectedRecords{}, [&] { return state().status == ProcessStatus::success; }));
    // The selected record is the first of its group, which is the first on the instrument.
    const std::string gone = listed(records[0]).uuid;
    EXPECT_EQ(uuidsOf(*state().records.find(kKado)),
              (std::vector<std::string>{listed(records[1]).uuid, listed(records[2]).uuid}));
    // The deletion touches both stores but not the instrument: the row is still listed at position
    // 0 and just loses its marks.
    EXPECT_FALSE(state().deviceRecords[0].inLocalDatabase);
    EXPECT_FALSE(state().deviceRecords[0].inCloud);
    EXPECT_FALSE(store.documentFields("users/" + uid + "/records/" + gone));
    // Two records are left in the database itself, read by a repository that shares no memory with
    // the controller's.
    EXPECT_EQ(run(LocalRecordsRepository{database}.readLocalRecords()).find(kKado)->size(), 2u);
}

// The instrument refuses the second record's download: a store of all keeps the others and fails, so
// the screen reports it, and the refused record stays unmarked, to be stored once its data arrives.
TEST_F(RecordsControllerTest, AStoreOfAllWithAFailedDownloadStoresTheOthersAndFails) {
    signIn();
    const std::vector<test::GeneratedRecord> records = {generated(0, 3), generated(1, 4), generated(2, 2)};
    hold(records);
    // The refusal is an error frame where the data should be: the read ends when the line falls silent.
    ports->port(kPort).readsUntilSilence = true;
    // The handler below holds a reference to this flag, so switching it later in the test changes
    // what the instrument answers without installing a new handler.
    bool refuse = true;
    // Takes over the request for a record's data. The payload is one byte, the index of the
    // record.
    thermometer->on({0x02, 0x02}, [this, &refuse](const test::InstrumentSimulator::Request& request) {
        const auto held = thermometer->records();
        // The length and the range are checked before the index is used, so a malformed request
        // gets an error frame. Index 1 gets the same frame for as long as the flag is set.
        if (request.payload.size() != 1 || request.payload[0] >= held.size() ||
            (refuse && request.payload[0] == 1)) {
            return test::InstrumentSimulator::errorReply(request, test::FamilySimulator::kGeneralError);
        }
        return test::InstrumentSimulator::twoFrameReply(request, held[request.payload[0]].data);
    });
    ASSERT_NO_FATAL_FAILURE(
        send(ConnectedDevicesRefreshRequested{}, [&] { return state().status == ProcessStatus::success; }));
    ASSERT_EQ(state().deviceRecords.size(), 3u);
    // Makes sure the refusal took effect at the load. If the record had data, the stores below
    // would succeed for another reason than the one tested.
    ASSERT_TRUE(state().deviceRecords[1].channels.empty()) << logText();
    std::vector<ProcessStatus> statuses;
    QObject::connect(controller.get(), &StateControllerBase::stateChanged, [&] {
        // Notes the store status when it differs from the last one noted. After a clear the first
        // signal is always noted, so the list has to be cleared right before a store.
        if (statuses.empty() || statuses.back() != state().storeStatus) {
            statuses.push_back(state().storeStatus);
        }
    });
    // The record documents in the cloud (their data chunks lie below them).
    const auto cloudRecordIds = [this] {
        const std::string prefix = "users/" + uid + "/records/";
        std::vector<std::string> ids;
        for (const auto& path : store.documentPathsUnder("users/" + uid + "/records")) {
            const std::string rest = path.substr(prefix.size());
            if (rest.find('/') == std::string::npos) {
                ids.push_back(rest);
            }
        }
        return ids;
    };

    // The local store runs first, so the second pass also shows that the cloud store leaves the
    // two local copies as they are and again fails on the same record.
    for (const bool toCloud : {false, true}) {
        SCOPED_TRACE(toCloud ? "to the cloud" : "locally");
        statuses.clear();
        // Two entries are loading and the result. The status before cannot be waited for here,
        // because after the first pass it already reads failure.
        ASSERT_NO_FATAL_FAILURE(send(StoreRecordsRequested{toCloud}, [&] { return statuses.size() == 2; }));
        EXPECT_EQ(statuses, (std::vector{ProcessStatus::loading, ProcessStatus::failure}));
        const RecordsMap read = run(LocalRecordsRepository{database}.readLocalRecords());
        // Fatal, because the map is dereferenced in the next check.
        ASSERT_NE(read.find(kKado), nullptr);
        EXPECT_EQ(uuidsOf(*read.find(kKado)),
                  (std::vector<std::string>{listed(records[0]).uuid, listed(records[2]).uuid}));
        const auto& listedNow = state().deviceRecords;
        EXPECT_TRUE(listedNow[0].inLocalDatabase && listedNow[2].inLocalDatabase);
        // False after the local pass and true after the cloud pass, so the mark follows the
        // argument of the store.
        EXPECT_EQ(listedNow[0].inCloud, toCloud);
        EXPECT_FALSE(listedNow[1].inLocalDatabase || listedNow[1].inCloud);
    }
    EXPECT_EQ(cloudRecordIds(), (std::vector<std::string>{listed(records[0]).uuid, listed(records[2]).uuid}));
    // The reason logged is the missing data. The download was refused earlier, at the load, and is
    // not tried again by the store.
    EXPECT_THAT(logText(), HasSubstr("Failed to save record to local database: Bad state: The record " +
                                     listed(records[1]).uuid + " holds no data"));

    // Once the instrument gives the data, a reload downloads it and the same store succeeds.
    refuse = false;
    ASSERT_NO_FATAL_FAILURE(
        send(RecordsLoadRequested{}, [&] { return state().status == ProcessStatus::success; }));
    // The reload asks again for a record that had no data. The others are already stored.
    ASSERT_FALSE(state().deviceRecords[1].channels.empty());
    // Cleared after the reload and not before it: the state changes of the reload would put the
    // old failure in as the first entry.
    statuses.clear();
    ASSERT_NO_FATAL_FAILURE(send(StoreRecordsRequested{true}, [&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses, (std::vector{ProcessStatus::loading, ProcessStatus::success}));
    // The store to the cloud also makes up for the missing local copy, so both stores now hold
    // three.
    EXPECT_EQ(run(LocalRecordsRepository{database}.readLocalRecords()).find(kKado)->size(), 3u);
    EXPECT_EQ(cloudRecordIds().size(), 3u);
}

TEST_F(RecordsControllerTest, WithoutCloudExportTheStoreUploadsNothing) {
    // Switches to the edition without cloud export before anything is stored. The sign-in that
    // follows shows that the account is not what holds the upload back.
    test::useEdition(false);
    signIn();
    hold({generated(0, 3)});
    ASSERT_NO_FATAL_FAILURE(
        send(ConnectedDevicesRefreshRequested{}, [&] { return state().status == ProcessStatus::success; }));
    // The request asks for the cloud, yet it ends in success with the local save alone.
    ASSERT_NO_FATAL_FAILURE(
        send(StoreRecordsRequested{true}, [&] { return state().storeStatus == ProcessStatus::success; }));
    EXPECT_EQ(state().localRecords.find(kKado)->size(), 1u);
    EXPECT_TRUE(state().cloudRecords.empty());
    // Looks into the store itself, so an upload that the state did not show would be found too.
    EXPECT_TRUE(store.documentPathsUnder("users/" + uid + "/records").empty());
}

TEST_F(RecordsControllerTest, AStoreInterleavedWithALoadKeepsEveryRecordOnce) {
    signIn();
    hold({generated(0, 3), generated(1, 2)});
    ASSERT_NO_FATAL_FAILURE(
        send(ConnectedDevicesRefreshRequested{}, [&] { return state().status == ProcessStatus::success; }));
    // Both events are queued with no wait between them, so the load runs while the store is still
    // saving and publishing.
    controller->add(StoreRecordsRequested{true});
    controller->add(RecordsLoadRequested{});
    ASSERT_TRUE(spin([&] {
        // The load status is still success from the refresh. The store status is not, so the wait
        // cannot end before the store has.
        return state().storeStatus == ProcessStatus::success && state().status == ProcessStatus::success &&
               state().deviceRecordsStatus == ProcessStatus::success;
    })) << logText();
    settle();
    // One more load on a quiet system. What it lists must agree with what the interleaved pair
    // left in the two stores.
    ASSERT_NO_FATAL_FAILURE(
        send(RecordsLoadRequested{}, [&] { return state().status == ProcessStatus::success; }));
    // A record saved twice, or listed once per store, would make this more than 2.
    ASSERT_EQ(state().records.find(kKado)->size(), 2u);
    for (const auto& record : *state().records.find(kKado)) {
        EXPECT_TRUE(record.inLocalDatabase && record.inCloud) << record.uuid;
    }
    for (const auto& record : state().deviceRecords) {
        EXPECT_TRUE(record.inLocalDatabase && record.inCloud) << record.uuid;
        // The marked rows must also have their points, whether these came from a stored copy or
        // from the instrument.
        EXPECT_FALSE(record.channels.empty());
    }
}

TEST_F(RecordsControllerTest, AFailingSingleDeletionReportsOnceAndARefreshWithoutInstrumentsResets) {
    hold({generated(0, 3)});
    ASSERT_NO_FATAL_FAILURE(
        send(ConnectedDevicesRefreshRequested{}, [&] { return state().status == ProcessStatus::success; }));
    // Takes the status at every signal, repeats included, so the check below looks for the failure
    // among the entries and does not compare the whole sequence.
    std::vector<ProcessStatus> deleteStatuses;
    QObject::connect(controller.get(), &StateControllerBase::stateChanged,
                     [&] { deleteStatuses.push_back(controller->state().deleteStatus); });
    // Nobody is signed in: the cloud refuses.
    send(DeleteRecordFromCloud{state().deviceRecords[0]},
         [&] { return state().status == ProcessStatus::initial; });
    EXPECT_THAT(deleteStatuses, testing::Contains(ProcessStatus::failure));
    // The failure is passed on once and then taken back, so a later state change does not report
    // it again.
    EXPECT_EQ(state().deleteStatus, ProcessStatus::initial);

    ASSERT_NO_FATAL_FAILURE(send(RecordGroupSortedByDate{}, [] { return true; }));
    // Moves the sort flag away from its starting value, so that the reset below has something to
    // show.
    EXPECT_TRUE(state().groupSortAscending);
    // No devices at all is a valid result: the refresh ends in success, drops the selected device
    // and returns the sort order to its starting value.
    devices.setDevices({});
    ASSERT_NO_FATAL_FAILURE(
        send(ConnectedDevicesRefreshRequested{}, [&] { return state().status == ProcessStatus::success; }));
    EXPECT_FALSE(state().selectedDevice);
    EXPECT_TRUE(state().devices.empty());
    EXPECT_FALSE(state().groupSortAscending);
}

TEST_F(RecordsControllerTest, ASingleSaveRefusesARecordWhoseDownloadFailed) {
    signIn();
    // The second record's thirteen channels cannot be created: it is listed without data.
    hold({generated(0, 3), generated(1, 2, 13)});
    ASSERT_NO_FATAL_FAILURE(
        send(ConnectedDevicesRefreshRequested{}, [&] { return state().status == ProcessStatus::success; }));
    ASSERT_EQ(state().deviceRecords.size(), 2u);
    // A copy, because the row in the state is replaced while the saves are handled.
    const RecordModel empty = state().deviceRecords[1];
    ASSERT_TRUE(empty.channels.empty());

    ASSERT_NO_FATAL_FAILURE(send(SaveRecordToLocalDatabase{empty},
                                 [&] { return state().storeStatus == ProcessStatus::failure; }));
    ASSERT_NO_FATAL_FAILURE(
        send(SaveRecordToCloud{empty}, [&] { return state().storeStatus == ProcessStatus::failure; }));
    // The store status reads failure already after the first save, so it is the two log lines, one
    // per store, that prove both refusals.
    EXPECT_THAT(logText(), HasSubstr("Failed to save record to local database: Bad state: The record " +
                                     empty.uuid + " holds no data"));
    EXPECT_THAT(logText(), HasSubstr("Failed to save record to cloud: Bad state: The record"));
    EXPECT_TRUE(run(LocalRecordsRepository{database}.readLocalRecords()).empty());
    EXPECT_TRUE(store.documentPathsUnder("users/" + uid + "/records").empty());
    // A refused save must not mark the row, or the record would pass for stored although no store
    // has it.
    EXPECT_FALSE(state().deviceRecords[1].inLocalDatabase || state().deviceRecords[1].inCloud);

    // The record with data is saved the same way.
    send(SaveRecordToLocalDatabase{state().deviceRecords[0]},
         [&] { return state().storeStatus == ProcessStatus::success; });
    EXPECT_TRUE(state().deviceRecords[0].inLocalDatabase);
    EXPECT_EQ(state().localRecords.find(kKado)->size(), 1u);
}

TEST_F(RecordsControllerTest, RecordsOfTheSameStartAreStoredAndListedEachWithItsOwnData) {
    // A logger whose clock was reset: the first two records report the same start.
    const std::vector<test::GeneratedRecord> records = {generated(0, 3), generated(0, 5), generated(1, 2)};
    hold(records);
    ASSERT_NO_FATAL_FAILURE(
        send(ConnectedDevicesRefreshRequested{}, [&] { return state().status == ProcessStatus::success; }));
    // The id derived from the header alone. The first record of a repeated start keeps it and the
    // second one gets " #2" appended.
    const std::string plain = listed(records[0]).uuid;
    ASSERT_EQ(uuidsOf(state().deviceRecords),
              (std::vector<std::string>{plain, plain + " #2", listed(records[2]).uuid}))
        << "the first and the unique ids stay as they were";

    ASSERT_NO_FATAL_FAILURE(
        send(StoreRecordsRequested{false}, [&] { return state().storeStatus == ProcessStatus::success; }));
    const RecordsMap read = run(LocalRecordsRepository{database}.readLocalRecords());
    // With one id for both records of the repeated start, the second save would replace the first
    // and leave 2.
    ASSERT_EQ(read.find(kKado)->size(), 3u);

    // A reload lists the stored copies in place of the instrument's records, each with its own points.
    ASSERT_NO_FATAL_FAILURE(
        send(RecordsLoadRequested{}, [&] { return state().status == ProcessStatus::success; }));
    ASSERT_EQ(uuidsOf(state().deviceRecords),
              (std::vector<std::string>{plain, plain + " #2", listed(records[2]).uuid}));
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Checks position by position that each row has found its own stored copy: a mix-up of the
        // first two would show 5 points where 3 belong.
        EXPECT_TRUE(state().deviceRecords[i].inLocalDatabase) << i;
        EXPECT_EQ(pointsOf(state().deviceRecords[i]), pointsOf(records[i])) << i;
    }
}

// Records A and B of one start and C an hour later; A is stored (and B as well), then deleted on the
// instrument, which renumbers B into A's place.
TEST_F(RecordsControllerTest, ARecordOfARepeatedStartIsNeverListedAsAnotherRecordsStoredCopy) {
    for (const bool bothStored : {false, true}) {
        SCOPED_TRACE(bothStored ? "A and B stored" : "only A stored");
        const std::vector<test::GeneratedRecord> records = {generated(0, 3), generated(0, 5),
                                                            generated(1, 2)};
        // Puts all three records back on the instrument, since the pass before has deleted A from
        // it.
        hold(records);
        ASSERT_NO_FATAL_FAILURE(send(ConnectedDevicesRefreshRequested{},
                                     [&] { return state().status == ProcessStatus::success; }));
        // A copy, kept for the comparison after A is gone from the list.
        const RecordModel a = state().deviceRecords[0];
        // The wait looks at the mark of the row. The store status would not do for the second
        // save, as it can still read success from the first.
        ASSERT_NO_FATAL_FAILURE(
            send(SaveRecordToLocalDatabase{a}, [&] { return state().deviceRecords[0].inLocalDatabase; }));
        if (bothStored) {
            ASSERT_NO_FATAL_FAILURE(send(SaveRecordToLocalDatabase{state().deviceRecords[1]},
                                         [&] { return state().deviceRecords[1].inLocalDatabase; }));
        }
        // Position 0 is A. After the deletion B is the first record of its start and would get the
        // plain id by position, which is the id A's stored copy has.
        ASSERT_NO_FATAL_FAILURE(
            send(DeviceRecordDeleteRequested{0}, [&] { return state().deviceRecords.size() == 2; }));
        ASSERT_NO_FATAL_FAILURE(
            send(RecordsLoadRequested{}, [&] { return state().status == ProcessStatus::success; }));

        ASSERT_EQ(state().deviceRecords.size(), 2u);
        const RecordModel b = state().deviceRecords[0];
        // B must not take over A's id, or the database would treat the two as one record.
        EXPECT_NE(b.uuid, a.uuid);
        EXPECT_EQ(pointsOf(b), pointsOf(records[1])) << "B's own points, not A's stored ones";
        // The mark tells the variants apart: true when B's own copy is in the database, false when
        // A's is the only one of that start.
        EXPECT_EQ(b.inLocalDatabase, bothStored);
        EXPECT_EQ(state().deviceRecords[1].uuid, listed(records[2]).uuid) << "a distinct start keeps its id";

        // Both branches work on B and must leave A's copy alone, one by deleting next to it and
        // one by saving next to it.
        if (bothStored) {
            ASSERT_NO_FATAL_FAILURE(send(DeleteRecordFromLocalDatabase{b},
                                         [&] { return !state().deviceRecords[0].inLocalDatabase; }));
        } else {
            // Storing B keeps A's copy and adds B's.
            ASSERT_NO_FATAL_FAILURE(
                send(SaveRecordToLocalDatabase{b}, [&] { return state().deviceRecords[0].inLocalDatabase; }));
        }
        const RecordsMap read = run(LocalRecordsRepository{database}.readLocalRecords());
        std::vector<std::vector<std::vector<RecordDataPoint>>> storedPoints;
        for (const auto& record : *read.find(kKado)) {
            storedPoints.push_back(pointsOf(record));
        }
        // With both stored, B's copy has just been deleted and A's is left. With only A stored,
        // B's has just been added behind it.
        std::vector<std::vector<std::vector<RecordDataPoint>>> expected = {pointsOf(records[0])};
        if (!bothStored) {
            expected.push_back(pointsOf(records[1]));
        }
        EXPECT_EQ(storedPoints, expected);

        // Clean start for the next variant.
        for (const auto& record : *read.find(kKado)) {
            // The database lives as long as the test, so a copy left behind would be matched in
            // the next pass.
            run(local.deleteRecordLocal(record));
        }
    }
}

// Records A and B of one start. A is in the cloud; with the cloud out of reach A was deleted on the
// instrument and B, now alone with that start, stored locally under the plain id that A's cloud document
// carries. Back online, B is not A's cloud copy: a store to the cloud keeps both, and B's cloud copy
// goes without A's.
TEST_F(RecordsControllerTest, ACloudDocumentOfAnotherRecordUnderTheSameIdIsNeitherTakenNorOverwritten) {
    for (const bool equalHeaders : {false, true}) {
        SCOPED_TRACE(equalHeaders ? "equal headers" : "different lengths");
        // Each pass uses an account of its own, so the cloud documents of the first pass are not
        // seen in the second.
        signIn(equalHeaders ? test::kEmail : test::kOtherEmail);
        const std::string user = equalHeaders ? uid : otherUid;
        auto b = generated(0, equalHeaders ? 3 : 5);
        if (equalHeaders) {
            // The same start, channels, point count and texts as generated(0, 3). The value offset
            // of 0.5 is the one difference, so the data alone tells A and B apart.
            test::GroupRecordSpec spec{kStart, 4, 3, {"°C", "°C", "°C", "°C", "T1", "T2", "T3", "T4"}};
            spec.valueOffset = 0.5;
            b = test::generateGroupRecord(spec);
        }
        const std::vector<test::GeneratedRecord> records = {generated(0, 3), b};
        hold(records);
        ASSERT_NO_FATAL_FAILURE(send(ConnectedDevicesRefreshRequested{},
                                     [&] { return state().status == ProcessStatus::success; }));
        // A in the cloud under the plain id, as an earlier version stored the first record of a start.
        const std::string plain = listed(records[0]).uuid;
        RecordModel a = state().deviceRecords[0];
        // The save goes past the controller so that the id can be chosen. The list may have given
        // A another id, because B has the same start.
        a.uuid = plain;
        run(cloud.saveRecordCloud(a));
        ASSERT_NO_FATAL_FAILURE(
            send(RecordsLoadRequested{}, [&] { return state().status == ProcessStatus::success; }));
        // The reload recognises the document as A's copy and gives the row its id. B, second with
        // that start, is not matched to it.
        ASSERT_TRUE(state().deviceRecords[0].inCloud);
        ASSERT_EQ(state().deviceRecords[0].uuid, plain);
        ASSERT_FALSE(state().deviceRecords[1].inCloud);
        // With the server stopped the cloud cannot be read, so nothing in the next steps can
        // notice that the plain id is taken.
        server.stop();
        ASSERT_NO_FATAL_FAILURE(
            send(DeviceRecordDeleteRequested{0}, [&] { return state().deviceRecords.size() == 1; }));
        // A load that cannot reach the cloud still ends in success with the instrument's records.
        ASSERT_NO_FATAL_FAILURE(
            send(RecordsLoadRequested{}, [&] { return state().status == ProcessStatus::success; }));
        ASSERT_EQ(state().deviceRecords[0].uuid, plain) << "the cloud could not be read";
        // Creates the conflict: B is now in the database under the id that A has in the cloud.
        ASSERT_NO_FATAL_FAILURE(send(SaveRecordToLocalDatabase{state().deviceRecords[0]},
                                     [&] { return state().deviceRecords[0].inLocalDatabase; }));

        server.resume();
        ASSERT_NO_FATAL_FAILURE(
            send(RecordsLoadRequested{}, [&] { return state().status == ProcessStatus::success; }));
        // The row has B's points and B's local mark, although a document with the same id exists
        // in the cloud. The match needs more than the id.
        const RecordModel row = state().deviceRecords[0];
        EXPECT_EQ(pointsOf(row), pointsOf(records[1]));
        EXPECT_TRUE(row.inLocalDatabase);
        EXPECT_FALSE(row.inCloud) << "A's document is not B's cloud copy";
        // Two entries of one id in the merged group. A merge by id alone would show one record
        // with both flags and hide A.
        ASSERT_EQ(state().records.find(kKado)->size(), 2u) << "A in the cloud, B in the database";

        // Saving B under its present id would overwrite A's document, the last copy of A. The
        // store therefore has to give B a new id first.
        ASSERT_NO_FATAL_FAILURE(
            send(StoreRecordsRequested{true}, [&] { return state().storeStatus == ProcessStatus::success; }));
        const RecordModel stored = state().deviceRecords[0];
        EXPECT_TRUE(stored.inLocalDatabase && stored.inCloud);
        EXPECT_NE(stored.uuid, plain) << "B moved to an id of its data, in both stores";
        const RecordsMap localRead = run(LocalRecordsRepository{database}.readLocalRecords());
        // The local copy moves along with the id: one record under the new id, with no leftover
        // under the plain one.
        ASSERT_EQ(localRead.find(kKado)->size(), 1u);
        EXPECT_EQ(localRead.find(kKado)->front().uuid, stored.uuid);
        EXPECT_EQ(pointsOf(localRead.find(kKado)->front()), pointsOf(records[1]));
        const RecordsMap inCloud = run(CloudRecordsRepository{users}.readCloudRecords());
        ASSERT_EQ(inCloud.find(kKado)->size(), 2u);
        for (const auto& record : *inCloud.find(kKado)) {
            // The document with the plain id must still hold A's points, and the other one B's.
            EXPECT_EQ(pointsOf(record), pointsOf(records[record.uuid == plain ? 0 : 1])) << record.uuid;
        }

        // B's cloud button removes B's cloud copy only; A's stays, its last copy.
        ASSERT_NO_FATAL_FAILURE(
            send(DeleteRecordFromCloud{stored}, [&] { return !state().deviceRecords[0].inCloud; }));
        const RecordsMap left = run(CloudRecordsRepository{users}.readCloudRecords());
        ASSERT_EQ(left.find(kKado)->size(), 1u);
        EXPECT_EQ(left.find(kKado)->front().uuid, plain);
        EXPECT_EQ(pointsOf(left.find(kKado)->front()), pointsOf(records[0]));

        // Clean start for the next variant.
        run(local.deleteRecordLocal(stored));
        run(auth->signOut());
    }
}

// A and B of equal headers, only A stored, A deleted on the instrument: B is not A's stored copy.
TEST_F(RecordsControllerTest, ARecordOfAnEqualHeaderIsToldApartFromAnotherRecordsCopyByItsData) {
    test::GroupRecordSpec spec{kStart, 4, 3, {"°C", "°C", "°C", "°C", "T1", "T2", "T3", "T4"}};
    // Moves all values by 0.5 while the header stays equal to that of the first record, so neither
    // the start nor the length can tell the two apart.
    spec.valueOffset = 0.5;
    const std::vector<test::GeneratedRecord> records = {generated(0, 3), test::generateGroupRecord(spec)};
    hold(records);
    ASSERT_NO_FATAL_FAILURE(
        send(ConnectedDevicesRefreshRequested{}, [&] { return state().status == ProcessStatus::success; }));
    // Equal headers would lead to equal ids; the listing has to make them differ.
    ASSERT_NE(state().deviceRecords[0].uuid, state().deviceRecords[1].uuid);
    ASSERT_NO_FATAL_FAILURE(send(SaveRecordToLocalDatabase{state().deviceRecords[0]},
                                 [&] { return state().deviceRecords[0].inLocalDatabase; }));
    // Both listed again: each takes its own place, A its copy.
    ASSERT_NO_FATAL_FAILURE(
        send(RecordsLoadRequested{}, [&] { return state().status == ProcessStatus::success; }));
    EXPECT_TRUE(state().deviceRecords[0].inLocalDatabase);
    EXPECT_FALSE(state().deviceRecords[1].inLocalDatabase);
    // B keeps its own points even though a stored copy with the same header is at hand.
    EXPECT_EQ(pointsOf(state().deviceRecords[1]), pointsOf(records[1]));

    ASSERT_NO_FATAL_FAILURE(
        send(DeviceRecordDeleteRequested{0}, [&] { return state().deviceRecords.size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(
        send(RecordsLoadRequested{}, [&] { return state().status == ProcessStatus::success; }));
    ASSERT_EQ(state().deviceRecords.size(), 1u);
    // B is now alone on the instrument and A's copy alone in the database. Taking that copy for B
    // would show A's values and mark B as stored, so that it would never be saved.
    EXPECT_EQ(pointsOf(state().deviceRecords[0]), pointsOf(records[1]));
    EXPECT_FALSE(state().deviceRecords[0].inLocalDatabase) << "B is not stored";

    ASSERT_NO_FATAL_FAILURE(
        send(StoreRecordsRequested{false}, [&] { return state().storeStatus == ProcessStatus::success; }));
    std::vector<std::vector<std::vector<RecordDataPoint>>> kept;
    const RecordsMap read = run(LocalRecordsRepository{database}.readLocalRecords());
    for (const auto& record : *read.find(kKado)) {
        kept.push_back(pointsOf(record));
    }
    // Both records have the same start, so the check does not depend on the order in which they
    // are read back.
    EXPECT_THAT(kept, testing::UnorderedElementsAre(pointsOf(records[0]), pointsOf(records[1])));
}

TEST_F(RecordsControllerTest, AStoreIntoAFullDatabaseFailsAndIsLogged) {
    hold({generated(0, 3), generated(1, 2)});
    ASSERT_NO_FATAL_FAILURE(
        send(ConnectedDevicesRefreshRequested{}, [&] { return state().status == ProcessStatus::success; }));
    std::vector<ProcessStatus> statuses;
    QObject::connect(controller.get(), &StateControllerBase::stateChanged, [&] {
        // Notes each change of the store status once. Two failing stores give four entries.
        if (statuses.empty() || statuses.back() != state().storeStatus) {
            statuses.push_back(state().storeStatus);
        }
    });
    // The database writes whole pages of 64 KiB, which cross the limit (SQLite reports the refused write
    // as a disk I/O error); the log stays below it.
    ASSERT_LT(std::filesystem::file_size(logFolder.path() / kLogFileName), 40u * 1024);
    {
        // A single 64 KiB page is larger than 60 KiB, so the first write of records already fails.
        // The limit lasts as long as this block.
        const test::FileSizeLimit limit(60 * 1024);
        send(StoreRecordsRequested{false}, [&] { return state().storeStatus == ProcessStatus::failure; });
        // The status still reads failure from the store before, so the wait also counts the
        // entries: the fourth is the end of this second save.
        send(SaveRecordToLocalDatabase{state().deviceRecords[1]},
             [&] { return statuses.size() == 4 && state().storeStatus == ProcessStatus::failure; });
    }
    EXPECT_EQ(statuses, (std::vector{ProcessStatus::loading, ProcessStatus::failure, ProcessStatus::loading,
                                     ProcessStatus::failure}));
    const std::string full =
        "Failed to save record to local database: Exception: Failed to insert data to database: ";
    const std::string log = logText();
    ASSERT_NE(log.find(full), std::string::npos) << log;
    // The second search starts one character after the first hit, so it finds another message and
    // not the same one again.
    EXPECT_NE(log.find(full, log.find(full) + 1), std::string::npos) << "both stores logged\n" << log;
    EXPECT_FALSE(state().deviceRecords[0].inLocalDatabase);
    // The failed inserts left nothing behind: no row is marked and no record can be read.
    EXPECT_TRUE(run(LocalRecordsRepository{database}.readLocalRecords()).empty());

    // With room again the same store succeeds.
    ASSERT_NO_FATAL_FAILURE(
        send(StoreRecordsRequested{false}, [&] { return state().storeStatus == ProcessStatus::success; }));
    // The same controller and database go on working after the failure; nothing has to be
    // reopened.
    EXPECT_EQ(run(LocalRecordsRepository{database}.readLocalRecords()).find(kKado)->size(), 2u);
}

TEST_F(RecordsControllerTest, TheMapThatArrivesLastLeadsTheMerge) {
    signIn();
    // Like the helper of the merge test, but reads the merged map of the state, so it shows the
    // order the controller has chosen.
    const auto flags = [this](const std::string& key) {
        std::vector<std::tuple<std::string, bool, bool>> result;
        for (const auto& r : *state().records.find(key)) {
            result.emplace_back(r.uuid, r.inLocalDatabase, r.inCloud);
        }
        return result;
    };
    using F = std::vector<std::tuple<std::string, bool, bool>>;
    // The cloud is filled first and the database after it, so the local map is the last to arrive.
    // r2 goes into both.
    for (const auto& [model, uuid, hour] : {std::tuple{"A", "r2", 2}, {"A", "r3", 3}, {"B", "r4", 4}}) {
        run(cloud.saveRecordCloud(stored(model, uuid, hour)));
    }
    run(local.saveRecordLocal(stored("A", "r1", 1)));
    run(local.saveRecordLocal(stored("A", "r2", 2)));
    // The saves publish through queued streams. The state is complete once these deliveries have
    // run.
    settle();
    // The local map leads: r1 and r2 in its order, then r3, which is in the cloud alone.
    EXPECT_EQ(flags("A"), (F{{"r1", true, false}, {"r2", true, true}, {"r3", false, true}}));
    EXPECT_EQ(flags("B"), (F{{"r4", false, true}}));
    EXPECT_EQ(state().currentGroup, "A");

    // The read changes no record. It publishes the cloud map again, which makes it the latest to
    // arrive, and that alone turns the order round to r2, r3, r1.
    run(cloud.readCloudRecords());
    settle();
    EXPECT_EQ(flags("A"), (F{{"r2", true, true}, {"r3", false, true}, {"r1", true, false}}));
    EXPECT_EQ(flags("B"), (F{{"r4", false, true}}));
}

} // namespace
} // namespace hc
