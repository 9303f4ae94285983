// Random sequences of what a user does with the records of a simulated thermometer (records of one start
// with equal headers, of one start with different headers, and of distinct starts), against a real SQLite
// database, the cloud stand-in and the records controller: list, store one or all (locally and to the
// cloud), delete on the instrument, delete a local or a cloud copy, sign out and in, the cloud out of reach
// and back, reload, restart on the same database. After every step a model kept beside the application
// says what the instrument, the database and the cloud hold; the test checks that (a) no record's points
// are gone from every place unless the user deleted it everywhere and (b) each of the three changed
// exactly as the model says, and that every listed row shows its own record. A failing sequence is shrunk
// to the shortest that still fails and printed; HC_RECORD_ACTIONS_SEED=<seed> replays one seed.
#include <gmock/gmock.h>
#include <zlib.h>

#include <QByteArray>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "app/base/known_folders.h"
#include "app/base/preference_store.h"
#include "app/drivers/driver_families.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/link/shared_device_set.h"
#include "app/records/document_json.h"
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

namespace hc::record_action_sequences {

const std::string kSequencePort = "/dev/ttyACM5";
const std::string kThermometer = "Norvell-Kado 2";
// The generated records start whole hours after this time.
const DateTime kFirstStart(2025, 5, 6, 7, 8, 0);

using Points = std::vector<std::vector<RecordDataPoint>>;

// R0 and R1: one start, equal headers, data of their own; R2 and R3: another start, shared, and lengths
// of their own; R4: a start of its own.
std::vector<test::GeneratedRecord> thermometerRecords() {
    // An hour is 3'600'000'000 microseconds, more than 32 bits hold, hence the LL for the
    // multiplication.
    const auto make = [](int hours, int points, double offset) {
        test::GroupRecordSpec spec{kFirstStart.addMicroseconds(hours * 3'600'000'000LL), 4, points,
                                   std::vector<std::string>{"°C", "°C", "°C", "°C", "T1", "T2", "T3", "T4"}};
        spec.valueOffset = offset;
        return test::generateGroupRecord(spec);
    };
    // The points of the five must differ from one another, because identify() recognises a record
    // by nothing else. R0 and R1 have the same times and differ only through the offset of 0.5.
    return {make(0, 3, 0), make(0, 3, 0.5), make(1, 3, 0), make(1, 4, 0), make(2, 2, 0)};
}

// Gives the same shape as pointsOfGenerated(), one list per channel, so that the two can be
// compared with ==.
Points pointsOfModel(const RecordModel& record) {
    Points result;
    for (const auto& channel : record.channels) {
        result.push_back(channel.points());
    }
    return result;
}

Points pointsOfGenerated(const test::GeneratedRecord& record) {
    Points result;
    for (const auto& channel : record.channels) {
        result.push_back(channel.data);
    }
    return result;
}

// Unpacks a whole gzip stream and throws when it is damaged or cut short, so a cloud record that
// lacks its end is not taken for a good one.
std::string gunzip(const QByteArray& compressed) {
    z_stream stream{};
    // Adding 16 to the window bits tells zlib to expect a gzip header and trailer instead of its
    // own format.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        throw std::runtime_error("inflateInit2");
    }
    // zlib takes a pointer to non-const input, but inflate() only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string text;
    char buffer[65536];
    int result = Z_OK;
    // Each pass refills the same buffer and appends what was produced. The loop ends at the end of
    // the stream or on an error; input that stops too early gives Z_BUF_ERROR once no progress is
    // possible.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        text.append(buffer, sizeof buffer - stream.avail_out);
    }
    // Comes before the check of the result, so zlib's memory is released in the failing case too.
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("a record body that does not decompress");
    }
    return text;
}

enum class Kind {
    list,
    storeOneLocal,
    storeOneCloud,
    storeAllLocal,
    storeAllCloud,
    deleteOnInstrument,
    deleteLocalCopy,
    deleteCloudCopy,
    // Signs out when signed in, else in again.
    signOutOrIn,
    // The cloud goes out of reach when it is in reach, else it comes back.
    cloudReach,
    reload,
    restart,
};

// How often each action comes, out of 100: mostly what changes the stores, now and then a restart.
struct Weight {
    Kind kind;
    unsigned weight;
};
constexpr Weight kWeights[] = {{Kind::list, 4},
                               {Kind::storeOneLocal, 12},
                               {Kind::storeOneCloud, 12},
                               {Kind::storeAllLocal, 5},
                               {Kind::storeAllCloud, 8},
                               {Kind::deleteOnInstrument, 12},
                               {Kind::deleteLocalCopy, 8},
                               {Kind::deleteCloudCopy, 8},
                               {Kind::signOutOrIn, 8},
                               {Kind::cloudReach, 8},
                               {Kind::reload, 12},
                               {Kind::restart, 3}};

// Names no record, only a number to choose with, so an action still means something after shrink()
// has removed steps before it and the lists have changed.
struct Action {
    Kind kind = Kind::list;
    // Chooses the row or stored entry acted on, modulo the number there is.
    unsigned pick = 0;
};

// What the user did to each record, by its position in the generated list.
struct Model {
    // A vector, because the order counts: entry i is the record expected in row i of the page.
    std::vector<int> instrument;
    // Sets, because storing a record again must not give a second copy in the database or the
    // cloud.
    std::set<int> local;
    std::set<int> cloud;
    bool signedIn = true;
    bool reachable = true;
    // An upload or a cloud delete changes the cloud only when this holds; perform() leaves
    // model.cloud alone otherwise.
    bool cloudAvailable() const { return signedIn && reachable; }
};

// Records 0 and 2 give "[R0 R2]", an empty list gives "[]".
std::string namesOf(const std::vector<int>& records) {
    std::string text = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        text += (i ? " R" : "R") + std::to_string(records[i]);
    }
    return text + "]";
}

// Takes the sets of the model and the multisets read back. The call inside passes a vector, for
// which the overload above is preferred, so the template does not call itself.
template <class Set> std::string namesOf(const Set& records) {
    return namesOf(std::vector<int>(records.begin(), records.end()));
}

// The port, the instrument and its driver live for the whole test, while runSequence() replaces
// the records, the user and the database for each sequence. The objects of the application are
// built by startApplication() and destroyed by stopApplication(), which is also how a restart is
// played. The checks read the simulator, the database and the cloud store directly and compare
// them with the model.
class RecordActionSequences : public test::CloudAccountTest {
protected:
    void SetUp() override {
        CloudAccountTest::SetUp();
        PluginRegistry::instance().add(createEmbeddedDatabasePlugin());
        ports = test::FakeSerialPorts::install();
        ports->addPort(kSequencePort);
        thermometer = std::make_shared<test::ThermometerSimulator>(test::searchIdentity(kThermometer, 3), 4);
        // The simulator has to be on the port before the driver asks for the device information
        // below, as it gives the answers.
        ports->port(kSequencePort).simulator = thermometer;
        auto driver = createDriver(kSequencePort, kThermometer);
        test::runTask(driver->getDeviceInfo(), time);
        service->setPortDriver(kSequencePort, driver);
        devices.setDevices({instrument});
    }
    void TearDown() override {
        // The application goes first, while the folders, the plugins and the base fixture it works
        // with are still in place. After a finished sequence its objects are already gone, and
        // resetting null pointers does nothing.
        stopApplication();
        KnownFolders::setInstance(std::make_shared<StandardKnownFolders>());
        PluginRegistry::instance().clear();
        CloudAccountTest::TearDown();
    }

    // Runs the sequence from a fresh start: a new user, an empty database, the records on the instrument.
    // Gives the failure, empty when every step kept the invariants; `trace` gets each step done.
    std::string runSequence(unsigned seed, const std::vector<Action>& actions,
                            std::vector<std::string>& trace) {
        trace.clear();
        records = thermometerRecords();
        model = Model{};
        // Depends on the seed alone, so the shorter sequences tried by shrink() meet the same
        // instrument contents as the failing one.
        model.instrument = heldRecords(seed);
        std::vector<test::GeneratedRecord> held;
        for (const int r : model.instrument) {
            held.push_back(records[static_cast<std::size_t>(r)]);
        }
        thermometer->setRecords(test::storedOf(held));
        // An earlier sequence may have ended with the cloud out of reach, while the new model
        // starts with it in reach and the sign-in below needs it.
        if (!server.isListening()) {
            server.resume();
        }
        // Counts the runs of shrink() as well, so each run gets an address of its own and a user
        // whose cloud collection is empty.
        ++runs;
        email = "run" + std::to_string(runs) + "@example.com";
        runUid = accounts.addAccount(email, test::kPassword);
        test::runTask(auth->signIn(email, test::kPassword), time);
        // The directory of the run before is removed here, which needs its database closed; the
        // stopApplication() at the end of each run sees to that.
        documents = std::make_unique<test::TempDir>();
        KnownFolders::setInstance(std::make_shared<test::FixedKnownFolders>(documents->path()));
        std::string failure = startApplication();
        // Ends at the first failure, because the model and the application no longer agree and
        // later steps would only report the same difference again.
        for (std::size_t step = 0; failure.empty() && step < actions.size(); ++step) {
            std::string done;
            failure = perform(actions[step], done);
            // An action that found nothing to act on leaves the text empty and is not listed, but
            // the state is still checked after it.
            if (!done.empty()) {
                trace.push_back(done);
            }
            if (failure.empty()) {
                failure = check();
            }
        }
        stopApplication();
        return failure;
    }

    // Which records the instrument holds, in its order: a few of them, so that actions meet the same
    // records often, and in an order rotated by the seed, so that each kind comes first in some sequences.
    static std::vector<int> heldRecords(unsigned seed) {
        std::mt19937 random(seed * 7919u);
        std::vector<int> chosen;
        // Draws again until at least two records are chosen. The generator carries on from where
        // it was, so a new round gives a new choice.
        while (chosen.size() < 2) {
            chosen.clear();
            for (int r = 0; r < 5; ++r) {
                // True for three of the five remainders, so about three of the five records are
                // chosen on average.
                if (random() % 5 < 3) {
                    chosen.push_back(r);
                }
            }
        }
        // With [0 2 3] and seed 4 the shift is 4 % 3 = 1, which gives [2 3 0]. The loop above
        // guarantees that the list is not empty, so the remainder is defined.
        std::rotate(chosen.begin(), chosen.begin() + static_cast<std::ptrdiff_t>(seed % chosen.size()),
                    chosen.end());
        return chosen;
    }

    // The same seed gives the same actions on every platform: the standard fixes the output of
    // std::mt19937, and the plain remainder adds nothing that a library could do differently.
    std::vector<Action> generate(unsigned seed, std::size_t length) const {
        std::mt19937 random(seed);
        std::vector<Action> actions;
        for (std::size_t i = 0; i < length; ++i) {
            unsigned roll = static_cast<unsigned>(random() % 100);
            Kind kind = Kind::list;
            for (const Weight& w : kWeights) {
                // Walks through the weights: a roll of 17 passes list (17 - 4 = 13) and
                // storeOneLocal (13 - 12 = 1) and stops at storeOneCloud.
                if (roll < w.weight) {
                    kind = w.kind;
                    break;
                }
                roll -= w.weight;
            }
            actions.push_back({kind, static_cast<unsigned>(random() % 16)});
        }
        return actions;
    }

    // Removes steps, halves first, then single ones, as long as the sequence still fails.
    std::vector<Action> shrink(unsigned seed, std::vector<Action> actions, int& runsUsed) {
        std::vector<std::string> trace;
        // A sequence of 20 is tried with pieces of 10, 5, 2 and 1 steps. The lower limit of 1
        // keeps the start valid for an empty sequence.
        for (std::size_t chunk = std::max<std::size_t>(actions.size() / 2, 1); chunk >= 1; chunk /= 2) {
            bool removed = true;
            // After a removal the search starts again from the front, since a step that was needed
            // before may now be unnecessary. When the last round with single steps ends, no single
            // step can be left out any more.
            while (removed) {
                removed = false;
                for (std::size_t start = 0; start + chunk <= actions.size(); ++start) {
                    std::vector<Action> shorter = actions;
                    shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(start),
                                  shorter.begin() + static_cast<std::ptrdiff_t>(start + chunk));
                    ++runsUsed;
                    // Any failure counts, even if its text differs from the one that started the
                    // search.
                    if (!runSequence(seed, shorter, trace).empty()) {
                        actions = std::move(shorter);
                        removed = true;
                        break;
                    }
                }
            }
            if (chunk == 1) {
                break;
            }
        }
        return actions;
    }

    unsigned runs = 0;

private:
    // Builds from the bottom up: the repositories need the database and the holder, and the
    // controller needs the repositories. A restart uses it on the same folder, so the records
    // stored before must show up again.
    std::string startApplication() {
        database = std::make_unique<LocalDatabase>();
        test::runTask(database->open("halden"), time);
        holder = std::make_unique<ConnectionServiceHolder>(service);
        local = std::make_unique<LocalRecordsRepository>(*database);
        cloud = std::make_unique<CloudRecordsRepository>(users);
        device = std::make_unique<DeviceRecordsRepository>(*holder);
        controller = std::make_unique<RecordsController>(*cloud, *device, devices, exporter, *local);
        controller->add(LocalRecordsSubscriptionRequested{});
        controller->add(DeviceRecordsSubscriptionRequested{});
        controller->add(CloudRecordsSubscriptionRequested{});
        // The records page opens.
        controller->add(ConnectedDevicesRefreshRequested{});
        return waitUntilIdle();
    }

    // The reverse of startApplication(): the controller goes before the repositories it uses, and
    // these before the holder and the database.
    void stopApplication() {
        controller.reset();
        device.reset();
        cloud.reset();
        local.reset();
        holder.reset();
        database.reset();
    }

    // The reference points into the controller and is invalid after stopApplication().
    const RecordsState& state() const { return controller->state(); }

    std::string waitUntilIdle() {
        const bool idle = test::spinUntil(
            [this] {
                const auto& s = state();
                // Loading, the list from the instrument and the storing have a status each; the
                // page is idle when none of the three is at work.
                return s.status != ProcessStatus::loading &&
                       s.deviceRecordsStatus != ProcessStatus::loading &&
                       s.storeStatus != ProcessStatus::loading;
            },
            Millis(20000), [this] { time.advance(Millis(1)); });
        // Some more virtual time passes even when the page is idle, so that work still waiting for
        // a timer is done before check() looks.
        test::passVirtualTime(time, test::kSettleSpan);
        return idle ? std::string() : "the records page stayed busy";
    }

    // The generated record whose points the record holds, -1 for none.
    int identify(const RecordModel& record) const {
        // Goes by the points and not by uuid or header, because R0 and R1 have equal headers: a
        // row that shows the data of the wrong record is noticed this way.
        const Points points = pointsOfModel(record);
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (pointsOfGenerated(records[i]) == points) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // The flag is a pointer to member, inLocalDatabase or inCloud, so one function lists either
    // kind of copy. It returns copies, which stay valid when the controller changes its state.
    std::vector<RecordModel> storedEntries(bool RecordModel::*flag) const {
        std::vector<RecordModel> entries;
        for (const auto& group : state().records) {
            for (const auto& entry : group.second) {
                if (entry.*flag) {
                    entries.push_back(entry);
                }
            }
        }
        return entries;
    }

    // Changes the model to what the action should bring about, then sends the event a button would
    // send. `done` describes the step for the trace and stays empty when there was nothing to act
    // on.
    std::string perform(const Action& action, std::string& done) {
        const auto& rows = state().deviceRecords;
        switch (action.kind) {
        case Kind::list:
            done = "open the records page";
            controller->add(ConnectedDevicesRefreshRequested{});
            break;
        case Kind::reload:
            done = "reload";
            controller->add(RecordsLoadRequested{});
            break;
        case Kind::storeOneLocal:
        case Kind::storeOneCloud: {
            if (rows.empty()) {
                return {};
            }
            const bool toCloud = action.kind == Kind::storeOneCloud;
            // A pick of 13 with three rows chooses row 1.
            const std::size_t row = action.pick % rows.size();
            // Relies on the rows being in the order of model.instrument, which check() compares
            // after each step. at() throws if a row has no counterpart there.
            const int record = model.instrument.at(row);
            done = std::string("store the row of R") + std::to_string(record) +
                   (toCloud ? " to the cloud" : " locally");
            if (!toCloud) {
                // Inserting a record that is already in the set changes nothing, which is the
                // expectation for storing it twice.
                model.local.insert(record);
                controller->add(SaveRecordToLocalDatabase{rows[row]});
            } else {
                // Signed out or out of reach, the upload is still requested, but the model expects
                // the cloud to stay as it was.
                if (model.cloudAvailable()) {
                    model.cloud.insert(record);
                }
                controller->add(SaveRecordToCloud{rows[row]});
            }
            break;
        }
        case Kind::storeAllLocal:
        case Kind::storeAllCloud: {
            const bool toCloud = action.kind == Kind::storeAllCloud;
            done = toCloud ? "store all, to the cloud as well" : "store all locally";
            // Foretells how far the store gets, from the rows as they are before the event is
            // sent.
            for (std::size_t row = 0; row < rows.size(); ++row) {
                const int record = model.instrument.at(row);
                // The local copy comes before the upload, so a record whose upload fails is still
                // expected in the database. With the cloud out of reach and rows R0, R2, R3 of
                // which R0 is already in the cloud, R0 and R2 are stored locally and R3 is not.
                model.local.insert(record);
                if (toCloud) {
                    if (model.cloudAvailable()) {
                        model.cloud.insert(record);
                    } else if (!rows[row].inCloud) {
                        // The first upload fails and ends the store.
                        break;
                    }
                }
            }
            controller->add(StoreRecordsRequested{toCloud});
            break;
        }
        case Kind::deleteOnInstrument: {
            if (rows.empty()) {
                return {};
            }
            const std::size_t row = action.pick % rows.size();
            done = "delete the row of R" + std::to_string(model.instrument.at(row)) + " on the instrument";
            // The text above has to be made first, since the record at this row is gone from the
            // model afterwards.
            model.instrument.erase(model.instrument.begin() + static_cast<std::ptrdiff_t>(row));
            // The event carries a row number and no record, so a list that is out of step with the
            // instrument would delete the wrong one; check() notices that.
            controller->add(DeviceRecordDeleteRequested{row});
            break;
        }
        case Kind::deleteLocalCopy:
        case Kind::deleteCloudCopy: {
            const bool fromCloud = action.kind == Kind::deleteCloudCopy;
            // Chooses among the copies the page shows, as a user would, not among those in the
            // model.
            const auto entries =
                storedEntries(fromCloud ? &RecordModel::inCloud : &RecordModel::inLocalDatabase);
            if (entries.empty()) {
                return {};
            }
            const RecordModel& entry = entries[action.pick % entries.size()];
            const int record = identify(entry);
            // Points that match no generated record mean a damaged or mixed-up entry, so the
            // sequence fails here without sending the delete.
            if (record < 0) {
                return "(b) a stored entry shows points of no record: " + entry.uuid;
            }
            done = "delete the " + std::string(fromCloud ? "cloud" : "local") + " copy of R" +
                   std::to_string(record);
            if (!fromCloud) {
                model.local.erase(record);
                controller->add(DeleteRecordFromLocalDatabase{entry});
            } else {
                if (model.cloudAvailable()) {
                    model.cloud.erase(record);
                }
                controller->add(DeleteRecordFromCloud{entry});
            }
            break;
        }
        // Signing in needs the cloud. When the user is signed out and the cloud is out of reach,
        // nothing happens and the step is left out of the trace.
        case Kind::signOutOrIn:
            if (model.signedIn) {
                done = "sign out";
                test::runTask(auth->signOut(), time);
                model.signedIn = false;
            } else if (model.reachable) {
                done = "sign in";
                test::runTask(auth->signIn(email, test::kPassword), time);
                model.signedIn = true;
            }
            return {};
        case Kind::cloudReach:
            if (model.reachable) {
                done = "the cloud goes out of reach";
                // The user stays signed in meanwhile, so the model counts the cloud as available
                // again as soon as it is back.
                server.stop();
            } else {
                done = "the cloud is back";
                server.resume();
            }
            model.reachable = !model.reachable;
            return {};
        case Kind::restart:
            done = "restart the application";
            // The sign-in, the cloud, the instrument and the folder last through the restart, so
            // the model does not change.
            stopApplication();
            return startApplication();
        }
        return waitUntilIdle();
    }

    // Compares the raw bytes held by the simulator, without the driver or the controller in
    // between. Bytes that match no generated record give -1, and the order is the instrument's.
    std::vector<int> instrumentRecords() const {
        std::vector<int> result;
        for (const auto& held : thermometer->records()) {
            int found = -1;
            for (std::size_t i = 0; i < records.size(); ++i) {
                if (records[i].stored.data == held.data) {
                    found = static_cast<int>(i);
                }
            }
            result.push_back(found);
        }
        return result;
    }

    // Reads through a repository of its own on the open database, so the result does not depend on
    // what the controller remembers. The multiset keeps a record stored twice visible as two
    // entries.
    std::multiset<int> localRecords() {
        LocalRecordsRepository reader{*database};
        const RecordsMap map = test::runTask(reader.readLocalRecords(), time);
        std::multiset<int> result;
        for (const auto& group : map) {
            for (const auto& record : group.second) {
                result.insert(identify(record));
            }
        }
        return result;
    }

    // Straight from the stand-in's store, whatever the application can reach.
    std::multiset<int> cloudRecords() const {
        const std::string prefix = "users/" + runUid + "/records/";
        std::multiset<int> result;
        for (const auto& path : store.documentPathsUnder("users/" + runUid + "/records")) {
            // The listing also gives the documents below a record, such as its data chunks. A
            // further slash after the prefix tells them apart.
            if (path.substr(prefix.size()).find('/') != std::string::npos) {
                continue;
            }
            // Ordered by batch number, because the order of the paths may differ: as text, "10"
            // comes before "9".
            std::map<std::int64_t, QByteArray> chunks;
            for (const auto& chunkPath : store.documentPathsUnder(path + "/RecordData")) {
                const auto fields = store.documentFields(chunkPath);
                const std::int64_t batch =
                    std::stoll(fields->at("batchNumber").at("integerValue").get<std::string>());
                chunks[batch] = QByteArray::fromBase64(
                    QByteArray::fromStdString(fields->at("blob").at("bytesValue").get<std::string>()));
            }
            QByteArray body;
            for (const auto& chunk : chunks) {
                body += chunk.second;
            }
            // The chunks are slices of one gzip stream, so they are joined before unpacking and
            // not unpacked one by one.
            result.insert(identify(recordModelFromJsonText(gunzip(body))));
        }
        return result;
    }

    // Reads the three places first and then compares, collecting all differences into one text; an
    // empty text means that the step kept the invariants.
    std::string check() {
        const std::vector<int> onInstrument = instrumentRecords();
        const std::multiset<int> inLocal = localRecords();
        const std::multiset<int> inCloud = cloudRecords();
        std::ostringstream failure;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const int r = static_cast<int>(i);
            // Kept means that the model still has the record in at least one place, so it must be
            // found in at least one real place, whichever that is.
            const bool kept = std::count(model.instrument.begin(), model.instrument.end(), r) > 0 ||
                              model.local.contains(r) || model.cloud.contains(r);
            const bool somewhere = std::count(onInstrument.begin(), onInstrument.end(), r) > 0 ||
                                   inLocal.contains(r) || inCloud.contains(r);
            if (kept && !somewhere) {
                failure << "(a) the points of R" << r << " are gone from every place\n";
            }
        }
        // Compares the order too, since the rows are acted on by their number.
        if (onInstrument != model.instrument) {
            failure << "(b) the instrument holds " << namesOf(onInstrument) << ", expected "
                    << namesOf(model.instrument) << "\n";
        }
        // The model's set becomes a multiset with one entry per record, so a duplicate such as {2,
        // 2} against {2} is a failure.
        if (inLocal != std::multiset<int>(model.local.begin(), model.local.end())) {
            failure << "(b) the database holds " << namesOf(inLocal) << ", expected " << namesOf(model.local)
                    << "\n";
        }
        if (inCloud != std::multiset<int>(model.cloud.begin(), model.cloud.end())) {
            failure << "(b) the cloud holds " << namesOf(inCloud) << ", expected " << namesOf(model.cloud)
                    << "\n";
        }
        const auto& rows = state().deviceRecords;
        std::vector<int> shown;
        for (const auto& row : rows) {
            shown.push_back(identify(row));
        }
        // The page must show the same records in the same order as the model, recognised by their
        // points. This catches a row that shows the data of another record.
        if (shown != model.instrument) {
            const std::string log = logText();
            failure << "(b) the rows show " << namesOf(shown) << ", the instrument holds "
                    << namesOf(model.instrument)
                    << "\nlog: " << log.substr(log.size() > 1500 ? log.size() - 1500 : 0) << "\n";
        }
        return failure.str();
    }

    std::vector<test::GeneratedRecord> records;
    std::shared_ptr<test::FakeSerialPorts> ports;
    std::shared_ptr<test::ThermometerSimulator> thermometer;
    // Made once and shared with each new ConnectionServiceHolder, so the driver set in SetUp() is
    // still there after a restart.
    std::shared_ptr<SerialConnectionService> service = std::make_shared<SerialConnectionService>();
    // Port and name must be those the driver was created with in SetUp().
    SerialDeviceModel instrument{kSequencePort, kThermometer, "2.10.3", "0000000021",
                                 "protocol",    false,        4,        true};
    SharedDeviceSet devices;
    // Declared before the exporter, which is built from it.
    PreferenceStore preferences;
    ExportService exporter{preferences, CsvExporter{}, PdfExporter(preferences)};
    // Declared before the database, so the directory is destroyed after it.
    std::unique_ptr<test::TempDir> documents;
    std::unique_ptr<LocalDatabase> database;
    std::unique_ptr<ConnectionServiceHolder> holder;
    std::unique_ptr<LocalRecordsRepository> local;
    std::unique_ptr<CloudRecordsRepository> cloud;
    std::unique_ptr<DeviceRecordsRepository> device;
    std::unique_ptr<RecordsController> controller;
    Model model;
    std::string email;
    std::string runUid;
};

TEST_F(RecordActionSequences, EveryButtonActsOnItsOwnRecordAndNoPointsAreLost) {
    // One seed from the environment for a replay, otherwise the seeds from 1 up to the count, 60
    // unless HC_RECORD_ACTIONS_COUNT says more or fewer. A value that is not a number makes
    // std::stoul throw, which fails the test.
    std::vector<unsigned> seeds;
    if (const char* replay = std::getenv("HC_RECORD_ACTIONS_SEED")) {
        seeds.push_back(static_cast<unsigned>(std::stoul(replay)));
    } else {
        const char* count = std::getenv("HC_RECORD_ACTIONS_COUNT");
        const unsigned sequences = count ? static_cast<unsigned>(std::stoul(count)) : 60;
        for (unsigned seed = 1; seed <= sequences; ++seed) {
            seeds.push_back(seed);
        }
    }
    constexpr std::size_t kLength = 20;
    std::vector<std::string> trace;
    for (std::size_t n = 0; n < seeds.size(); ++n) {
        const unsigned seed = seeds[n];
        const std::vector<Action> actions = generate(seed, kLength);
        const std::string failure = runSequence(seed, actions, trace);
        if (failure.empty()) {
            continue;
        }
        int shrinkRuns = 0;
        const std::vector<Action> shortest = shrink(seed, actions, shrinkRuns);
        // Runs the shortest sequence once more, because shrink() keeps its traces to itself and
        // its last attempts passed. This fills the trace and the failure text for the report.
        const std::string shortFailure = runSequence(seed, shortest, trace);
        std::string steps;
        for (std::size_t i = 0; i < trace.size(); ++i) {
            steps += "  " + std::to_string(i + 1) + ". " + trace[i] + "\n";
        }
        // Calls heldRecords() again for the contents at the start, as the model has changed with
        // the steps by now.
        ADD_FAILURE() << "Sequence " << n + 1 << " (seed " << seed << ") fails; shrunk in " << shrinkRuns
                      << " runs to " << trace.size() << " steps after the page opened (records "
                      << "R0 R1 of one start and equal headers, R2 R3 of one start and lengths of their own, "
                      << "R4 of a start of its own; the instrument holds them as "
                      << namesOf(heldRecords(seed)) << "):\n"
                      << steps << shortFailure << "Replay: HC_RECORD_ACTIONS_SEED=" << seed;
        // Stops at the first failing sequence; the remaining seeds are not run.
        return;
    }
}

} // namespace hc::record_action_sequences
