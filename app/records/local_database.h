#pragma once
// The local document database: records and live recordings kept on the user's computer, in a database
// named after the edition's firm under the user's Documents folder. Opened once at start-up and never
// closed; every operation is awaited while the database works on its own worker.
#include <QCoro/QCoroTask>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/enum_names.h"
#include "app/records/document_json.h"

namespace hc {

class DocumentDatabase;

// The collections; their names are the stored collection names.
HC_ENUM(LocalCollection, DataLogger, LiveMeasurements)

// One document a query found: its id and its body, read once; the repositories make models of it with
// recordModelFrom / liveMeasurementFrom (which take the points without copying them).
struct DocumentRow {
    std::string id;
    ParsedDocument document;

    // The whole property map as a JSON tree, points included (small documents); fails as a model would
    // when a point cannot be read.
    Json properties() const;
};

class LocalDatabase {
public:
    // The process-wide database (created on first use, never closed).
    static LocalDatabase& instance();

    LocalDatabase() = default;
    ~LocalDatabase();
    LocalDatabase(const LocalDatabase&) = delete;
    LocalDatabase& operator=(const LocalDatabase&) = delete;

    // Opens "<firm word>_localDatabase" in a folder of that name under the user's Documents folder,
    // unless already open. Fails with "Unable to get application documents directory" when there is no
    // Documents folder; a failure of the database reaches the caller.
    QCoro::Task<> open(std::string firmWord);
    bool isOpen() const { return m_database != nullptr; }
    // The database name; empty until opened.
    const std::string& name() const { return m_name; }

    // Stores the model as the document with its uuid as id, replacing one of the same id, in its stored
    // form (points packed). Any failure is "Failed to insert data to database: " + the failure.
    QCoro::Task<bool> saveDocument(const RecordModel& model, LocalCollection collection);
    QCoro::Task<bool> saveDocument(const LiveMeasurementModel& model, LocalCollection collection);
    // Deletes the document whose id is the model's uuid; false when there is none.
    QCoro::Task<bool> deleteDocument(const DocumentModel& model, LocalCollection collection);
    // Every document of the collection whose "type" equals the value (empty when none). A document
    // whose body is not JSON, or whose packed points are damaged, is skipped with a log line. Any other
    // failure is logged and gives none.
    QCoro::Task<std::optional<std::vector<DocumentRow>>> queryDocumentsByType(std::string type,
                                                                              LocalCollection collection);

private:
    QCoro::Task<bool> saveStored(std::string id, std::string type, StoredForm form,
                                 LocalCollection collection);
    // makeForm runs before the first suspension, while the caller's model is still there.
    QCoro::Task<bool> saveModel(std::string id, std::string type, std::function<StoredForm()> makeForm,
                                LocalCollection collection);
    DocumentDatabase& database() const;

    std::string m_name;
    bool m_opening = false;
    std::shared_ptr<DocumentDatabase> m_database;
};

// Opens the process-wide local database with the edition's firm word ("halden" or "norvell").
QCoro::Task<> openLocalDatabase(std::string firmWord);

} // namespace hc
