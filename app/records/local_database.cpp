/*
 * Opens the embedded document database once and saves, deletes and queries documents through it. A
 * save turns the model into its stored form and hands that to the database; a query parses the
 * bodies it finds into rows, from which properties() can rebuild the whole JSON tree. These
 * operations need open() to have finished: until then database() throws StateError, which a save
 * wraps, a query logs and a delete passes on.
 */
#include "app/records/local_database.h"

#include "app/base/errors.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "app/records/document_json.h"
#include "app/records/packed_points.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/plugin_registry.h"

namespace hc {

Json DocumentRow::properties() const {
    // A failure kept from reading the points surfaces here, before a tree without them could be
    // returned.
    if (document.pointFailure) {
        std::rethrow_exception(document.pointFailure);
    }
    Json tree = document.tree;
    auto channels = tree.find("channel");
    if (channels == tree.end() || !channels->is_array()) {
        return tree;
    }
    for (std::size_t i = 0; i < document.points.size() && i < channels->size(); ++i) {
        Json& channel = (*channels)[i];
        if (!document.points[i] || !channel.is_object()) {
            continue;
        }
        Json data = Json::array();
        for (const auto& point : *document.points[i]) {
            data.push_back(dataPointToJson(point));
        }
        // Items still in the tree go after the unpacked points. A missing "data" is created as
        // null here, which loops zero times and is then replaced by the new array.
        for (auto& rest : channel["data"]) {
            data.push_back(std::move(rest));
        }
        channel["data"] = std::move(data);
    }
    return tree;
}

LocalDatabase& LocalDatabase::instance() {
    // Never destroyed: the database stays open for the whole process.
    static auto* database = new LocalDatabase();
    return *database;
}

LocalDatabase::~LocalDatabase() = default;

QCoro::Task<> LocalDatabase::open(std::string firmWord) {
    // The flag is set before the first wait, so a second call made meanwhile returns at once,
    // without waiting for the database to be ready.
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
        // Set only after the database has opened, so a failed attempt leaves the name empty and,
        // with the flag cleared, open() can be called again.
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

QCoro::Task<bool> LocalDatabase::saveStored(std::string id, std::string type, StoredForm form,
                                            LocalCollection collection) {
    // Qualified because the member name() would otherwise hide the function that gives the
    // collection's name.
    auto saving = database().save(hc::name(collection), std::move(id), std::move(type), std::move(form.body),
                                  std::move(form.points));
    const bool saved = co_await std::move(saving);
    co_return saved;
}

QCoro::Task<bool> LocalDatabase::saveModel(std::string id, std::string type,
                                           std::function<StoredForm()> makeForm, LocalCollection collection) {
    try {
        // makeForm() is called inside the try block so that a failure to build the form gets the
        // same message as a failed save.
        auto saving = saveStored(std::move(id), std::move(type), makeForm(), collection);
        const bool saved = co_await std::move(saving);
        co_return saved;
    } catch (const std::exception& error) {
        throw AppException("Failed to insert data to database: " + describe(error));
    }
}

QCoro::Task<bool> LocalDatabase::saveDocument(const RecordModel& model, LocalCollection collection) {
    return saveModel(
        model.uuid, model.type, [&model] { return storedForm(model); }, collection);
}

QCoro::Task<bool> LocalDatabase::saveDocument(const LiveMeasurementModel& model, LocalCollection collection) {
    return saveModel(
        model.uuid, model.type, [&model] { return storedForm(model); }, collection);
}

QCoro::Task<bool> LocalDatabase::deleteDocument(const DocumentModel& model, LocalCollection collection) {
    // The model is used only before the first wait; failures reach the caller as they are.
    auto removing = database().remove(hc::name(collection), model.uuid);
    const bool removed = co_await std::move(removing);
    co_return removed;
}

QCoro::Task<std::optional<std::vector<DocumentRow>>>
LocalDatabase::queryDocumentsByType(std::string type, LocalCollection collection) {
    try {
        auto finding = database().findByType(hc::name(collection), std::move(type));
        std::vector<StoredDocument> found = co_await std::move(finding);
        std::vector<DocumentRow> rows;
        rows.reserve(found.size());
        for (auto& stored : found) {
            // Read here, once: a damaged document is skipped, not handed on to fail its reader.
            try {
                ParsedDocument document = parseStoredForm(stored.body, stored.attachment);
                // The id is moved only once parsing has succeeded, as the handlers below still log
                // it.
                rows.push_back({std::move(stored.id), std::move(document)});
            } catch (const JsonFormatError&) {
                logError("Failed to read document " + stored.id + " of " + hc::name(collection) +
                         " from local database: its body is not valid JSON");
            } catch (const PackedPointsError&) {
                logError("Failed to read document " + stored.id + " of " + hc::name(collection) +
                         " from local database: its packed points are damaged");
            }
            // Drops the raw body and attachment before the next document is parsed, so that the
            // raw and parsed forms of a large result do not all stay in memory together.
            stored = StoredDocument{};
        }
        co_return rows;
    } catch (const std::exception& error) {
        logError("Failed to read documents from local database: " + describe(error));
        // None tells a failed query from one that found nothing, which gives an empty list.
        co_return std::nullopt;
    }
}

QCoro::Task<> openLocalDatabase(std::string firmWord) {
    auto opening = LocalDatabase::instance().open(std::move(firmWord));
    co_await std::move(opening);
}

} // namespace hc
