#include "app/records/local_database.h"

#include "app/base/errors.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "app/records/document_json.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/plugin_registry.h"

namespace hc {

Json DocumentRow::properties() const {
    return decodeJson(body);
}

LocalDatabase& LocalDatabase::instance() {
    // Never destroyed: the database stays open for the whole process.
    static auto* database = new LocalDatabase();
    return *database;
}

LocalDatabase::~LocalDatabase() = default;

QCoro::Task<> LocalDatabase::open(std::string firmWord) {
    if (m_database || m_opening) {
        co_return;
    }
    m_opening = true;
    try {
        const std::string name = firmWord + "_localDatabase";
        auto plugin = PluginRegistry::instance().get<EmbeddedDatabasePlugin>(kEmbeddedDatabasePluginName);
        auto documents = KnownFolders::instance().documents();
        if (!documents) {
            throw AppException("Unable to get application documents directory");
        }
        // Tasks are started in their own statements: temporaries inside a co_await expression are not
        // safe with this compiler.
        auto opening = plugin->open(*documents / name, name);
        auto database = co_await std::move(opening);
        m_name = name;
        m_database = std::move(database);
    } catch (...) {
        m_opening = false;
        throw;
    }
    m_opening = false;
}

DocumentDatabase& LocalDatabase::database() const {
    if (!m_database) {
        throw StateError("The local database is not open");
    }
    return *m_database;
}

QCoro::Task<bool> LocalDatabase::saveText(std::string id, std::string type, std::string body,
                                          LocalCollection collection) {
    auto saving = database().save(hc::name(collection), std::move(id), std::move(type), std::move(body));
    const bool saved = co_await std::move(saving);
    co_return saved;
}

QCoro::Task<bool> LocalDatabase::saveDocument(const RecordModel& model, LocalCollection collection) {
    try {
        auto saving = saveText(model.uuid, model.type, documentJsonText(model), collection);
        const bool saved = co_await std::move(saving);
        co_return saved;
    } catch (const std::exception& error) {
        throw AppException("Failed to insert data to database: " + describe(error));
    }
}

QCoro::Task<bool> LocalDatabase::saveDocument(const LiveMeasurementModel& model, LocalCollection collection) {
    try {
        auto saving = saveText(model.uuid, model.type, documentJsonText(model), collection);
        const bool saved = co_await std::move(saving);
        co_return saved;
    } catch (const std::exception& error) {
        throw AppException("Failed to insert data to database: " + describe(error));
    }
}

QCoro::Task<bool> LocalDatabase::deleteDocument(const DocumentModel& model, LocalCollection collection) {
    auto removing = database().remove(hc::name(collection), model.uuid);
    const bool removed = co_await std::move(removing);
    co_return removed;
}

QCoro::Task<std::optional<std::vector<DocumentRow>>>
LocalDatabase::queryDocumentsByType(std::string type, LocalCollection collection) {
    try {
        auto finding = database().findByType(hc::name(collection), std::move(type));
        FoundDocuments found = co_await std::move(finding);
        for (const auto& id : found.unreadableIds) {
            logError("Failed to read document " + id + " of " + hc::name(collection) +
                     " from local database: its body is not valid JSON");
        }
        std::vector<DocumentRow> rows;
        rows.reserve(found.documents.size());
        for (auto& document : found.documents) {
            rows.push_back({std::move(document.id), std::move(document.body)});
        }
        co_return rows;
    } catch (const std::exception& error) {
        logError("Failed to read documents from local database: " + describe(error));
        co_return std::nullopt;
    }
}

QCoro::Task<> openLocalDatabase(std::string firmWord) {
    auto opening = LocalDatabase::instance().open(std::move(firmWord));
    co_await std::move(opening);
}

} // namespace hc
