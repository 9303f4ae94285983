/*
 * Exercises LocalDatabase against a real SQLite file: opening, saving, replacing, finding and
 * deleting documents, damaged rows, a file of an older layout and calls that fail. The fixture
 * points the known folders and the log at temporary folders, so a test can let go of the database,
 * change the file with plain sqlite3 calls and open it again to see what the class makes of it.
 * Coroutines are driven to their end by runTask, one after another. Rows that come back are turned
 * into models or JSON texts again for comparing.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "app/records/document_json.h"
#include "app/records/local_database.h"
#include "app/records/packed_points.h"
#include "app/shell/startup.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/plugin_registry.h"
#include "tests/records/fixtures.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Known folders whose Documents folder the test chooses (or leaves out).
class FixedFolders : public KnownFolders {
public:
    // Passing nullopt stands for a platform that cannot name the folder; the other three folders
    // then have no value either.
    explicit FixedFolders(std::optional<std::filesystem::path> documents)
        : m_documents(std::move(documents)) {}
    std::optional<std::filesystem::path> downloads() const override { return m_documents; }
    std::optional<std::filesystem::path> documents() const override { return m_documents; }
    std::optional<std::filesystem::path> temporary() const override { return m_documents; }
    std::optional<std::filesystem::path> configuration() const override { return m_documents; }

private:
    std::optional<std::filesystem::path> m_documents;
};

// The start time is fixed and the uuid does not depend on the value, so two calls with the same
// serial give the same document id. Tests use this to replace a record, and to work out an
// expected id with a value of 0.
RecordModel localRecord(const std::string& serial, double value) {
    auto header = std::make_shared<Record>();
    header->start = DateTime::parse("2024-05-06T07:08:09.000");
    header->end = DateTime::parse("2024-05-06T07:08:10.000");
    RecordModel model =
        recordModelFromDeviceRecord(header, DeviceModel("Norvell-Kado 9", "1.0.0", serial, "", false, 12));
    model.channels = {ChannelModel::plain("°C", 1, {{header->start, value, SampleError::ok, 1, false}},
                                          {ChannelType::temperature, "1"})};
    return model;
}

// The id is used as the uuid unchanged. Customer and channels are left unset, which matters where
// a model read back is compared with the saved one.
LiveMeasurementModel localRecording(const std::string& id) {
    LiveMeasurementModel model;
    model.uuid = id;
    model.title = "title of " + id;
    model.readingInterval = {1, 1000, "s"};
    model.selectedDevice = DeviceModel("Norvell-Zeta 3", "1.0.0", "Z3", "protocol", false, 3);
    return model;
}

// A query that failed gives no list, and value() then throws, so the test fails here instead of
// passing with an empty list.
std::vector<std::string> ids(const std::optional<std::vector<DocumentRow>>& rows) {
    std::vector<std::string> list;
    for (const auto& row : rows.value()) {
        list.push_back(row.id);
    }
    return list;
}

class LocalDatabaseTest : public ::testing::Test {
protected:
    // The folders are replaced before a test can open a database, which keeps the files out of the
    // user's real Documents folder. The log goes to a folder of its own so that tests can search
    // its text.
    void SetUp() override {
        PluginRegistry::instance().add(createEmbeddedDatabasePlugin());
        KnownFolders::setInstance(std::make_shared<FixedFolders>(m_documents.path()));
        resetLogForTests();
        setLogClock([] { return QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3)); });
        createLogFile(m_logs.path());
    }
    // Log and known folders are shared by the whole process, so both are put back before the
    // temporary folders, members of the fixture, are removed.
    void TearDown() override {
        resetLogForTests();
        KnownFolders::setInstance(std::make_shared<StandardKnownFolders>());
    }
    // Each call makes a new object on the same file. Tests that reopen keep the first one in an
    // inner block, so that it is destroyed before the next is made.
    std::unique_ptr<LocalDatabase> opened() {
        auto database = std::make_unique<LocalDatabase>();
        test::runTask(database->open("halden"));
        return database;
    }
    // The firm word appears twice: in the folder name and in the file name inside it.
    std::filesystem::path databaseFile() const {
        return m_documents.path() / "halden_localDatabase" / "halden_localDatabase.sqlite3";
    }
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }

    test::TempDir m_documents;
    test::TempDir m_logs;
};

TEST_F(LocalDatabaseTest, OpensOnceInAFolderNamedAfterTheFirm) {
    LocalDatabase database;
    EXPECT_FALSE(database.isOpen());
    test::runTask(database.open("halden"));
    EXPECT_TRUE(database.isOpen());
    EXPECT_EQ(database.name(), "halden_localDatabase");
    EXPECT_TRUE(std::filesystem::exists(databaseFile()));

    // The other firm word must leave no trace: the name stays, and no second folder appears on
    // disk.
    test::runTask(database.open("norvell"));
    EXPECT_EQ(database.name(), "halden_localDatabase") << "a second open does nothing";
    EXPECT_FALSE(std::filesystem::exists(m_documents.path() / "norvell_localDatabase"));
}

TEST_F(LocalDatabaseTest, NoDocumentsFolder) {
    // Takes the place of the folders set in SetUp; TearDown puts the standard ones back.
    KnownFolders::setInstance(std::make_shared<FixedFolders>(std::nullopt));
    LocalDatabase database;
    try {
        test::runTask(database.open("halden"));
        FAIL() << "opening without a Documents folder must fail";
    } catch (const AppException& error) {
        EXPECT_EQ(error.message(), "Unable to get application documents directory");
    }
    // A failed open must not leave the object claiming to be open.
    EXPECT_FALSE(database.isOpen());
}

TEST_F(LocalDatabaseTest, SaveReplaceFindAndDelete) {
    auto database = opened();
    // Kept in a variable because its uuid is compared below and the same model is used for the
    // deletes.
    const RecordModel first = localRecord("K9-1", 1.5);
    EXPECT_TRUE(test::runTask(database->saveDocument(first, LocalCollection::DataLogger)));
    EXPECT_TRUE(test::runTask(database->saveDocument(localRecord("K9-2", 2.5), LocalCollection::DataLogger)));
    EXPECT_TRUE(test::runTask(database->saveDocument(localRecording("live-1"), LocalCollection::DataLogger)));
    EXPECT_TRUE(
        test::runTask(database->saveDocument(localRecording("live-2"), LocalCollection::LiveMeasurements)));

    // Saving the same id again leaves one document with the second body, in its first place.
    EXPECT_TRUE(
        test::runTask(database->saveDocument(localRecord("K9-1", 9.75), LocalCollection::DataLogger)));
    auto records = test::runTask(database->queryDocumentsByType("record", LocalCollection::DataLogger));
    // The order shows that a replace keeps the row's place: had K9-1 been removed and added at the
    // end, K9-2 would come first.
    EXPECT_EQ(ids(records), (std::vector<std::string>{first.uuid, localRecord("K9-2", 0).uuid}));
    EXPECT_EQ(recordModelFrom(records->at(0).document).channels.at(0).points().at(0).value, 9.75);
    // Properties can be read straight from the row, without building a model first.
    EXPECT_EQ(records->at(1).properties()["deviceSerialNumber"], "K9-2");

    EXPECT_EQ(
        ids(test::runTask(database->queryDocumentsByType("liveMeasurement", LocalCollection::DataLogger))),
        std::vector<std::string>{"live-1"});
    EXPECT_EQ(ids(test::runTask(
                  database->queryDocumentsByType("liveMeasurement", LocalCollection::LiveMeasurements))),
              std::vector<std::string>{"live-2"});
    auto none = test::runTask(database->queryDocumentsByType("record", LocalCollection::LiveMeasurements));
    ASSERT_TRUE(none.has_value()) << "no match is an empty result, not none";
    EXPECT_TRUE(none->empty());

    // The stored body holds 9.75 while this model holds 1.5, so the delete goes by id and not by
    // content. The second call finds nothing left and reports false without throwing.
    EXPECT_TRUE(test::runTask(database->deleteDocument(first, LocalCollection::DataLogger)));
    EXPECT_FALSE(test::runTask(database->deleteDocument(first, LocalCollection::DataLogger)));
    EXPECT_FALSE(
        test::runTask(database->deleteDocument(localRecording("live-2"), LocalCollection::DataLogger)))
        << "a delete only looks in its own collection";
    EXPECT_EQ(ids(test::runTask(database->queryDocumentsByType("record", LocalCollection::DataLogger))),
              std::vector<std::string>{localRecord("K9-2", 0).uuid});
}

TEST_F(LocalDatabaseTest, TextsAreValuesNotSql) {
    auto database = opened();
    // The quote in this id would end a text literal if the id were pasted into the statement, and
    // the rest would run as a DELETE.
    LiveMeasurementModel hostile = localRecording("x'); DELETE FROM documents; --");
    EXPECT_TRUE(test::runTask(database->saveDocument(hostile, LocalCollection::LiveMeasurements)));
    EXPECT_TRUE(
        test::runTask(database->saveDocument(localRecording("plain"), LocalCollection::LiveMeasurements)));
    // Pasted into the condition, this type would match each row. Bound as a value it is merely a
    // type that no document has, so the result is empty.
    auto rows = test::runTask(
        database->queryDocumentsByType("liveMeasurement' OR '1'='1", LocalCollection::LiveMeasurements));
    EXPECT_TRUE(rows.value().empty());
    // Both documents are still there and the odd id comes back unchanged, so neither text was run
    // as SQL.
    rows =
        test::runTask(database->queryDocumentsByType("liveMeasurement", LocalCollection::LiveMeasurements));
    EXPECT_EQ(ids(rows), (std::vector<std::string>{hostile.uuid, "plain"}));
    // A recording read back is not the saved model field for field: it is collapsed, finished and
    // in its initial setup state, and a customer that was not set comes back as an empty entry.
    // The expected model is adjusted to match.
    LiveMeasurementModel expected = hostile.copyWith({.isExpanded = false,
                                                      .liveStatus = LiveMeasurementStatus::finished,
                                                      .setupStatus = ProcessStatus::initial});
    expected.customer = CustomerEntry{"", false};
    EXPECT_EQ(liveMeasurementFrom(rows->at(0).document), expected);
}

TEST_F(LocalDatabaseTest, DocumentsSurviveClosingAndReopening) {
    const LiveMeasurementModel saved = localRecording("durable");
    {
        auto database = opened();
        EXPECT_TRUE(test::runTask(database->saveDocument(saved, LocalCollection::LiveMeasurements)));
        // A record that is saved and then deleted checks that deletes last too, not just saves.
        EXPECT_TRUE(
            test::runTask(database->saveDocument(localRecord("K9-7", 7.0), LocalCollection::DataLogger)));
        EXPECT_TRUE(
            test::runTask(database->deleteDocument(localRecord("K9-7", 7.0), LocalCollection::DataLogger)));
    }
    auto reopened = opened();
    auto rows =
        test::runTask(reopened->queryDocumentsByType("liveMeasurement", LocalCollection::LiveMeasurements));
    ASSERT_EQ(ids(rows), std::vector<std::string>{"durable"});
    // Texts are compared because reading fills in fields such as the customer, so the models
    // themselves need not be equal.
    EXPECT_EQ(documentJsonText(liveMeasurementFrom(rows->at(0).document)), documentJsonText(saved));
    EXPECT_TRUE(
        test::runTask(reopened->queryDocumentsByType("record", LocalCollection::DataLogger)).value().empty());
}

TEST_F(LocalDatabaseTest, ARowThatIsNotJsonIsSkippedWithALogLine) {
    {
        auto database = opened();
        EXPECT_TRUE(test::runTask(
            database->saveDocument(localRecording("good-1"), LocalCollection::LiveMeasurements)));
        EXPECT_TRUE(test::runTask(
            database->saveDocument(localRecording("broken"), LocalCollection::LiveMeasurements)));
        EXPECT_TRUE(test::runTask(
            database->saveDocument(localRecording("good-2"), LocalCollection::LiveMeasurements)));
    }
    // saveDocument takes models, so it offers no way to write a broken body; a separate connection
    // cuts the JSON off after its first member. The id column stays intact, which lets the log
    // line name the document.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databaseFile().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE documents SET body = '{\"uuid\":\"broken\",' WHERE id = 'broken'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto database = opened();
    auto rows =
        test::runTask(database->queryDocumentsByType("liveMeasurement", LocalCollection::LiveMeasurements));
    // One bad row costs only itself: the documents saved before and after it are still returned,
    // in order.
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"good-1", "good-2"}));
    EXPECT_NE(
        log().find("ERROR: Failed to read document broken of LiveMeasurements from local database: its body "
                   "is not valid JSON\n"),
        std::string::npos)
        << log();
}

// Runs one statement on the database file with its own connection.
void runSql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // An ASSERT leaves only this helper, so the calling test carries on after a failed open.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // SQLite allocates the message, so it has to be released with sqlite3_free, which accepts null
    // when there was no error.
    sqlite3_free(error);
    sqlite3_close(db);
}

// The body and attachment of one stored document, read with the file's own connection.
std::pair<std::string, std::string> storedValues(const std::filesystem::path& file, const std::string& id) {
    sqlite3* db = nullptr;
    // EXPECT is used here because ASSERT returns without a value and would not compile in a
    // function that returns one.
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT body, attachment FROM documents WHERE id = ?1", -1, &statement,
                                 nullptr),
              SQLITE_OK);
    // Parameters count from 1, whereas the result columns below count from 0. SQLITE_TRANSIENT
    // makes SQLite take its own copy of the id.
    sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    std::pair<std::string, std::string> values;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        // SQLite gives a null pointer for NULL and for an empty blob, and both become an empty
        // string here. Otherwise the bytes are copied by length, so zero bytes in packed points do
        // not cut them short.
        auto column = [&](int index) {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, index));
            return data == nullptr
                       ? std::string()
                       : std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
        };
        values = {column(0), column(1)};
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    // The values were copied before this, since the column pointers end with the statement.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

TEST_F(LocalDatabaseTest, DocumentsAreStoredWithTheirPointsPacked) {
    const RecordModel model =
        recordModelFromJsonText(test::readRecordsFixture("record_two_channels_300_points.json"));
    // This text is the yardstick for the rest of the test: the stored columns, the model read back
    // and the row's properties must each reproduce it exactly.
    const std::string text = documentJsonText(model);
    {
        auto database = opened();
        EXPECT_TRUE(test::runTask(database->saveDocument(model, LocalCollection::DataLogger)));
    }
    const auto [body, attachment] = storedValues(databaseFile(), model.uuid);
    // The small body shows that the points are no longer written out in it; the attachment holds
    // one packed entry for each of the two channels.
    EXPECT_LT(body.size(), 1000U);
    EXPECT_EQ(packedChannels(attachment).size(), 2U);
    EXPECT_EQ(storedFormText(body, attachment), text) << "the stored form gives back the text";

    auto database = opened();
    auto rows = test::runTask(database->queryDocumentsByType("record", LocalCollection::DataLogger));
    ASSERT_EQ(ids(rows), std::vector<std::string>{model.uuid});
    EXPECT_EQ(documentJsonText(recordModelFrom(rows->at(0).document)), text);
    EXPECT_EQ(rows->at(0).properties().dump(), text) << "the row holds the whole property map";
}

TEST_F(LocalDatabaseTest, DamagedPackedPointsAreSkippedWithALogLine) {
    {
        auto database = opened();
        EXPECT_TRUE(
            test::runTask(database->saveDocument(localRecord("K9-1", 1.0), LocalCollection::DataLogger)));
        EXPECT_TRUE(
            test::runTask(database->saveDocument(localRecord("K9-2", 2.0), LocalCollection::DataLogger)));
    }
    // The serial sits in the middle of the id, hence the wildcards on both sides. Keeping 20 bytes
    // leaves an attachment that is present but cut short, a different case from having none.
    runSql(databaseFile(),
           "UPDATE documents SET attachment = substr(attachment, 1, 20) WHERE id LIKE '%K9-1%'");
    auto database = opened();
    auto rows = test::runTask(database->queryDocumentsByType("record", LocalCollection::DataLogger));
    // The body of K9-1 is still valid JSON, yet the whole document is left out instead of being
    // returned without its points.
    EXPECT_EQ(ids(rows), std::vector<std::string>{localRecord("K9-2", 0).uuid});
    EXPECT_NE(log().find("ERROR: Failed to read document " + localRecord("K9-1", 0).uuid +
                         " of DataLogger from local database: its packed points are damaged\n"),
              std::string::npos)
        << log();
}

// A file as the first layout wrote it (whole texts, no attachment column, 4 KiB pages, one corrupt
// body) opens, reads byte for byte, takes new documents and keeps them after reopening.
TEST_F(LocalDatabaseTest, ADatabaseOfTheFirstLayoutOpensAndReads) {
    // The old file has to be in place before the first open, which would otherwise start a new
    // database. copy_file does not create folders, so the parent is made first.
    std::filesystem::create_directories(databaseFile().parent_path());
    std::filesystem::copy_file(test::recordsFixture("text_bodies_database.sqlite3"), databaseFile());
    // Listed in the order in which the query must return them, because the texts are compared by
    // position.
    const char* const recordTexts[] = {"record_force_gauge.json", "record_utc_and_far_years.json",
                                       "record_two_channels_300_points.json"};
    const char* const liveTexts[] = {"live_thermometer.json", "live_force_gauge.json"};
    // Run once before and once after saving. The added count covers records beyond the three of
    // the old file: 3 + 0 rows at first, then 3 + 1 = 4. An added record comes after the old ones,
    // so the first three positions stay the same.
    auto expectContent = [&](LocalDatabase& database, std::size_t added) {
        auto records = test::runTask(database.queryDocumentsByType("record", LocalCollection::DataLogger));
        ASSERT_EQ(records.value().size(), std::size(recordTexts) + added);
        for (std::size_t i = 0; i < std::size(recordTexts); ++i) {
            EXPECT_EQ(documentJsonText(recordModelFrom(records->at(i).document)),
                      test::readRecordsFixture(recordTexts[i]));
        }
        auto live = test::runTask(
            database.queryDocumentsByType("liveMeasurement", LocalCollection::LiveMeasurements));
        ASSERT_EQ(live.value().size(), std::size(liveTexts));
        for (std::size_t i = 0; i < live->size(); ++i) {
            EXPECT_EQ(documentJsonText(liveMeasurementFrom(live->at(i).document)),
                      test::readRecordsFixture(liveTexts[i]));
        }
        EXPECT_NE(
            log().find("ERROR: Failed to read document broken of LiveMeasurements from local database: its "
                       "body is not valid JSON\n"),
            std::string::npos)
            << log();
    };
    // The third record is already in the file, so saving it again replaces it and does not raise
    // the count; only K9-new does.
    const RecordModel resaved = recordModelFromJsonText(test::readRecordsFixture(recordTexts[2]));
    {
        auto database = opened();
        expectContent(*database, 0);
        EXPECT_TRUE(test::runTask(database->saveDocument(resaved, LocalCollection::DataLogger)));
        EXPECT_TRUE(
            test::runTask(database->saveDocument(localRecord("K9-new", 3.0), LocalCollection::DataLogger)));
    }
    // Reading the attachment also shows that the file has gained that column by now, since the
    // first layout had none.
    EXPECT_FALSE(storedValues(databaseFile(), resaved.uuid).second.empty()) << "saved again, it is packed";
    EXPECT_TRUE(storedValues(databaseFile(), "Norvell-Brio Q:A1234:2024-05-06 07:08:09.000").second.empty())
        << "documents not saved again keep their text";
    auto database = opened();
    expectContent(*database, 1);
}

// The three operations report a closed database differently: saving wraps the cause in an
// AppException, deleting lets the StateError through, and querying logs the cause and returns no
// value. Callers have to handle each in its own way.
TEST_F(LocalDatabaseTest, FailuresBeforeOpening) {
    LocalDatabase database;
    try {
        test::runTask(database.saveDocument(localRecord("K9-1", 1.0), LocalCollection::DataLogger));
        FAIL() << "saving into a closed database must fail";
    } catch (const AppException& error) {
        EXPECT_EQ(error.message(),
                  "Failed to insert data to database: Bad state: The local database is not open");
    }
    EXPECT_THROW(
        test::runTask(database.deleteDocument(localRecord("K9-1", 1.0), LocalCollection::DataLogger)),
        StateError);
    EXPECT_EQ(test::runTask(database.queryDocumentsByType("record", LocalCollection::DataLogger)),
              std::nullopt);
    EXPECT_NE(
        log().find("ERROR: Failed to read documents from local database: Bad state: The local database is "
                   "not open\n"),
        std::string::npos)
        << log();
}

TEST_F(LocalDatabaseTest, AFailingQueryLogsAndGivesNone) {
    auto database = opened();
    // The table is dropped through a second connection while the database is open, so the query
    // fails on an object that still counts as open.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databaseFile().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE documents", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // No value means that the query failed; a query that merely matches nothing gives an empty
    // list.
    EXPECT_EQ(test::runTask(database->queryDocumentsByType("record", LocalCollection::DataLogger)),
              std::nullopt);
    // The search text stops after the prefix, so the test does not depend on the wording of the
    // error that follows.
    EXPECT_NE(log().find("ERROR: Failed to read documents from local database: Exception: "),
              std::string::npos)
        << log();
}

// Runs the real start-up step on its own.
class DatabaseStep : public Startup {
public:
    // Returns the step's own coroutine, so the test can run this step without the rest of the
    // start-up.
    QCoro::Task<> run() { return openLocalDatabase(); }
};

// The process-wide database can be opened once per process: this is its only test.
TEST_F(LocalDatabaseTest, TheStartUpOpensTheProcessWideDatabaseWithTheFirmWord) {
    // The configuration is process-wide, so it is cleared before this test sets its own and again
    // once the step has finished. The step receives no firm word; the company set here is what
    // leads to the halden name.
    resetCompanyConfigForTests();
    CompanyConfig config;
    config.company = SupportedCompany::halden;
    setCompanyConfig(config);
    DatabaseStep step;
    test::runTask(step.run());
    resetCompanyConfigForTests();
    EXPECT_TRUE(LocalDatabase::instance().isOpen());
    EXPECT_EQ(LocalDatabase::instance().name(), "halden_localDatabase");
    EXPECT_TRUE(std::filesystem::exists(databaseFile()));
    // A save shows that the shared instance is usable, not just marked as open.
    EXPECT_TRUE(test::runTask(
        LocalDatabase::instance().saveDocument(localRecording("r"), LocalCollection::LiveMeasurements)));

    // This is the free function, which is given its firm word directly, unlike the step above.
    // With the database already open, the new word is ignored.
    test::runTask(openLocalDatabase("norvell"));
    EXPECT_EQ(LocalDatabase::instance().name(), "halden_localDatabase") << "a second open does nothing";
}

} // namespace
} // namespace hc
