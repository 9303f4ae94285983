// The measurement repositories: recordings in the local collection of a real SQLite database (reopened),
// a stored recording that cannot be read beside two that can, and the user's cloud collection in an
// in-memory store, with and without the edition's cloud export and a signed-in user.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "app/cloud/cloud_services.h"
#include "app/cloud/cloud_user_repository.h"
#include "app/records/local_database.h"
#include "app/records/measurement_repositories.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/plugin_registry.h"
#include "tests/records/fixtures.h"
#include "tests/support/fixed_known_folders.h"
#include "tests/support/memory_cloud_store.h"
#include "tests/support/scripted_cloud_auth.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using test::recording;

// Keeps the order of the list, so a comparison with the result checks the order of the recordings
// as well as which ones are there.
std::vector<std::string> uuids(const std::vector<LiveMeasurementModel>& list) {
    std::vector<std::string> result;
    for (const auto& m : list) {
        result.push_back(m.uuid);
    }
    return result;
}

// Serves both repositories: the local one works on a SQLite file below m_documents, the cloud one
// on m_store through m_users and m_auth. The log goes to a real file because some of the rules
// tested here, such as a skipped recording, leave their trace in a log line.
class MeasurementRepositoriesTest : public ::testing::Test {
protected:
    // The known folders must point at the temporary directory before opened() runs, because sql()
    // looks for the database file below m_documents.
    void SetUp() override {
        PluginRegistry::instance().add(createEmbeddedDatabasePlugin());
        KnownFolders::setInstance(std::make_shared<test::FixedKnownFolders>(m_documents.path()));
        resetLogForTests();
        createLogFile(m_logs.path());
        // Tests start in the edition with cloud export; the test about the missing export switches
        // it off itself.
        useEdition(true);
    }
    // Log, company configuration, known folders and plugin registry outlive a single test, so they
    // are put back here. The members are destroyed after TearDown, so both temporary directories
    // still exist while this runs.
    void TearDown() override {
        resetLogForTests();
        resetCompanyConfigForTests();
        KnownFolders::setInstance(std::make_shared<StandardKnownFolders>());
        PluginRegistry::instance().clear();
    }
    // Cloud services stay on in both editions, so a difference between them comes from the export
    // flag alone.
    static void useEdition(bool exportToCloud) {
        resetCompanyConfigForTests();
        CompanyConfig edition;
        edition.useCloudServices = true;
        edition.enableExportToCloud = exportToCloud;
        setCompanyConfig(edition);
    }
    // The tests build a repository on the object behind this pointer. Declare the pointer before
    // the repository: locals are destroyed in reverse order, so the database then goes last.
    std::unique_ptr<LocalDatabase> opened() {
        auto database = std::make_unique<LocalDatabase>();
        test::runTask(database->open("halden"));
        return database;
    }
    // Changes the file through a connection of its own, beside the LocalDatabase the test holds
    // open. The path contains the name given to open() in opened(), so the two must change
    // together. A failed ASSERT_EQ leaves this helper only; the calling test goes on.
    void sql(const std::string& statement) {
        sqlite3* db = nullptr;
        const auto file = m_documents.path() / "halden_localDatabase" / "halden_localDatabase.sqlite3";
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        // SQLite allocates the error text, so it is released with sqlite3_free. After a success
        // the pointer is still null, and freeing null does nothing.
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // Reads the file anew on each call, so a text kept in a variable lacks the lines written
    // later.
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }

    test::TempDir m_documents;
    test::TempDir m_logs;
    std::shared_ptr<test::ScriptedCloudAuth> m_auth = std::make_shared<test::ScriptedCloudAuth>();
    std::shared_ptr<test::MemoryCloudStore> m_store = std::make_shared<test::MemoryCloudStore>();
    // The lambdas look up m_auth and m_store when they are called, so both members must stay alive
    // as long as this repository is used.
    CloudUserRepository m_users{[this] { return m_auth; }, [this] { return m_store; }};
};

TEST_F(MeasurementRepositoriesTest, LocalRecordingsSurviveReopeningAndComeBackMarkedLocal) {
    {
        // The inner scope destroys the repository and then the database, so the second open below
        // finds what reached the file and nothing held in memory.
        auto database = opened();
        LocalMeasurementsRepository repository(*database);
        EXPECT_TRUE(test::runTask(repository.readLocalMeasurements()).empty());
        EXPECT_TRUE(test::runTask(repository.saveMeasurement(recording("a"))));
        EXPECT_TRUE(test::runTask(repository.saveMeasurement(recording("b"))));
        EXPECT_TRUE(test::runTask(repository.saveMeasurement(recording("a", 30.25)))) << "replaces a";
    }
    auto database = opened();
    LocalMeasurementsRepository repository(*database);
    const auto read = test::runTask(repository.readLocalMeasurements());
    // Three saves give two recordings: the second save under "a" replaced the first, and "a" still
    // comes before "b".
    ASSERT_EQ(uuids(read), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(read[0].inLocalDatabase);
    EXPECT_FALSE(read[0].inCloud);
    EXPECT_EQ(read[0].liveStatus, LiveMeasurementStatus::finished);
    // 30.25 comes from the second save of "a", so the replacement took the new points and did not
    // keep the old ones.
    EXPECT_EQ(read[0].channels[0].points()[0].value, 30.25);
    EXPECT_EQ(read[0].channels[0].colour, channelColour(1));
    EXPECT_EQ(read[0].customer, (CustomerEntry{"Acme", true}));
    EXPECT_EQ(read[0].readingInterval.intervalMs, 300000);

    EXPECT_TRUE(test::runTask(repository.deleteMeasurement(recording("a"))));
    EXPECT_FALSE(test::runTask(repository.deleteMeasurement(recording("a"))))
        << "no document: false, no failure";
    EXPECT_EQ(uuids(test::runTask(repository.readLocalMeasurements())), (std::vector<std::string>{"b"}));
}

TEST_F(MeasurementRepositoriesTest, AStoredRecordingThatCannotBeReadIsSkippedAndLogged) {
    auto database = opened();
    LocalMeasurementsRepository repository(*database);
    for (const auto* id : {"first", "broken", "last"}) {
        EXPECT_TRUE(test::runTask(repository.saveMeasurement(recording(id))));
    }
    // Renames the key inside the stored JSON of one row. The body is still well-formed JSON but
    // has no "title" any more, so the conversion to a recording fails, not the parsing. The quotes
    // belong to the search text, which keeps the word title inside other strings untouched.
    sql("UPDATE documents SET body = replace(body, '\"title\"', '\"label\"') WHERE id = 'broken'");
    const auto read = test::runTask(repository.readLocalMeasurements());
    // The unreadable row lies between two good ones, so this shows that reading goes on after the
    // failure and keeps the order.
    EXPECT_EQ(uuids(read), (std::vector<std::string>{"first", "last"}));
    EXPECT_NE(log().find("Failed to convert json to live measurement model: "), std::string::npos) << log();
}

TEST_F(MeasurementRepositoriesTest, CloudRecordingsAreWrittenReadAndDeletedUnderTheUser) {
    // The user id becomes part of the document path: "u1" stores below users/u1/measurements.
    m_auth->signIn({"u1", {}, {}});
    CloudMeasurementsRepository repository(m_users);
    // This uuid holds spaces, colons, a dot and dashes and still has to serve as a document id.
    test::runTask(
        repository.saveMeasurement(recording("2025-03-07 14:05:09.123:Boiler:Norvell-Kado 2:K2-7")));
    test::runTask(repository.saveMeasurement(recording("other")));
    ASSERT_EQ(m_store->documents.count("users/u1/measurements/other"), 1u);

    const auto read = test::runTask(repository.readCloudMeasurements());
    // Has to be an ASSERT, because read[1] is used below and would be out of range in a shorter
    // list.
    ASSERT_EQ(read.size(), 2u);
    for (const auto& m : read) {
        EXPECT_TRUE(m.inCloud);
        EXPECT_FALSE(m.inLocalDatabase);
    }
    // The comparison covers the whole recording. Apart from the fields set here, what comes back
    // from the cloud must equal what was saved.
    LiveMeasurementModel expected =
        recording("other").copyWith({.isExpanded = false,
                                     .liveStatus = LiveMeasurementStatus::finished,
                                     .inCloud = true,
                                     .setupStatus = ProcessStatus::initial});
    EXPECT_EQ(read[1], expected);

    // Drops the calls of the saves and the read, so that the last call checked below comes from
    // the delete.
    m_store->calls.clear();
    test::runTask(repository.deleteMeasurement(recording("other")));
    EXPECT_EQ(m_store->documents.count("users/u1/measurements/other"), 0u);
    EXPECT_EQ(m_store->documents.size(), 1u) << "only its document is deleted";
    EXPECT_EQ(m_store->calls.back(), "delete users/u1/measurements/other");
}

TEST_F(MeasurementRepositoriesTest, CloudFailuresAreLoggedOnReadingAndPassedOnOtherwise) {
    CloudMeasurementsRepository repository(m_users);
    // Nobody signed in: every operation fails with permission-denied before touching the store.
    EXPECT_TRUE(test::runTask(repository.readCloudMeasurements()).empty());
    EXPECT_NE(log().find("Failed to read measurements from cloud: "), std::string::npos);
    EXPECT_NE(log().find("permission-denied"), std::string::npos);
    EXPECT_THROW(test::runTask(repository.saveMeasurement(recording("a"))), CloudError);
    EXPECT_THROW(test::runTask(repository.deleteMeasurement(recording("a"))), CloudError);
    // The refusal for the missing user comes before the store is asked, so no call is recorded for
    // the read, the save or the delete.
    EXPECT_TRUE(m_store->calls.empty());

    // With a user signed in the operations get as far as the store, and the failures below come
    // from there.
    m_auth->signIn({"u1", {}, {}});
    m_store->failCalls("unavailable");
    EXPECT_TRUE(test::runTask(repository.readCloudMeasurements()).empty());
    // The line is nested: the repository's own prefix, then the text of the error it caught from
    // the layer below.
    EXPECT_NE(log().find("Failed to read measurements from cloud: Exception: Failed to read documents: "),
              std::string::npos)
        << log();
    try {
        test::runTask(repository.saveMeasurement(recording("a")));
        // Reached only when nothing was thrown. The try block is used in place of EXPECT_THROW
        // because the message is checked too.
        ADD_FAILURE() << "the save went through";
    } catch (const AppException& e) {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix; the rest of the message may vary.
        EXPECT_EQ(e.message().rfind("Failed to add document: ", 0), 0u) << e.message();
    }
    try {
        test::runTask(repository.deleteMeasurement(recording("a")));
        ADD_FAILURE() << "the delete went through";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message().rfind("Failed to delete record: ", 0), 0u) << e.message();
    }

    // A document that is not a recording empties the whole cloud read.
    m_store->clearFailures();
    test::runTask(repository.saveMeasurement(recording("good")));
    // A number where the title should be text. The local repository skips such an entry, whereas
    // here the good recording beside it is not returned either.
    m_store->putJson("users/u1/measurements/bad", {{"title", 3}});
    EXPECT_TRUE(test::runTask(repository.readCloudMeasurements()).empty());
}

TEST_F(MeasurementRepositoriesTest, WithoutCloudExportOrWithoutCloudNothingIsReadOrWrittenAndNoErrorLogged) {
    m_auth->signIn({"u1", {}, {}});
    // Put straight into the store, so there is something a read could find and a delete could
    // remove if the export flag were ignored.
    m_store->putJson("users/u1/measurements/kept", recording("kept").toJson());
    CloudMeasurementsRepository repository(m_users);
    const std::string unavailable =
        "INFO: Cloud services are unavailable in this run: no application update checks and no cloud reads\n";

    // An edition without cloud export.
    useEdition(false);
    EXPECT_TRUE(test::runTask(repository.readCloudMeasurements()).empty());
    // Without the export, saving and deleting finish without an exception and without a call to
    // the store, unlike the missing user, who causes a CloudError.
    test::runTask(repository.saveMeasurement(recording("new")));
    test::runTask(repository.deleteMeasurement(recording("kept")));
    EXPECT_TRUE(m_store->calls.empty());
    EXPECT_EQ(m_store->documents.count("users/u1/measurements/kept"), 1u);

    // A run whose start-up found no cloud options: said once, as information.
    useEdition(true);
    // The directory is still empty, so initCloudServices finds no options file in it.
    test::TempDir configuration;
    auto unconfigured = createCloudCorePlugin();
    test::runTask(initCloudServices(*unconfigured, configuration.path()));
    EXPECT_TRUE(test::runTask(repository.readCloudMeasurements()).empty());
    // Reads a second time so that a notice written on each read would appear twice in the log.
    EXPECT_TRUE(test::runTask(repository.readCloudMeasurements()).empty());
    EXPECT_TRUE(m_store->calls.empty());
    const auto text = log();
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    ASSERT_NE(text.find(unavailable), std::string::npos) << text;
    // The second search starts one character after the first hit, so finding nothing means the
    // notice stands in the log exactly once.
    EXPECT_EQ(text.find(unavailable, text.find(unavailable) + 1), std::string::npos) << "said twice";

    // With options the cloud is read again.
    test::writeFile(configuration.path() / kCloudOptionsFileName, R"({"apiKey": "key"})");
    auto configured = createCloudCorePlugin();
    test::runTask(initCloudServices(*configured, configuration.path()));
    EXPECT_EQ(uuids(test::runTask(repository.readCloudMeasurements())), std::vector<std::string>{"kept"});
}

} // namespace
} // namespace hc
