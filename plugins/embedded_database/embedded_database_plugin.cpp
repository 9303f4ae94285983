/*
 * Supplies the embedded database plug-in as a thin adapter that forwards each open request to the
 * SQLite implementation and holds no state.
 */
#include "plugins/embedded_database/embedded_database_plugin.h"

#include "plugins/embedded_database/sqlite_document_database.h"

namespace hc {
namespace {
class SqliteDatabasePlugin : public EmbeddedDatabasePlugin {
public:
    QCoro::Task<std::shared_ptr<DocumentDatabase>> open(std::filesystem::path directory,
                                                        std::string name) override {
        // The task is given a name first, so that no temporary lives inside the co_await
        // expression.
        auto opening = SqliteDocumentDatabase::open(std::move(directory), std::move(name));
        auto database = co_await std::move(opening);
        co_return database;
    }
};
} // namespace

std::shared_ptr<Plugin> createEmbeddedDatabasePlugin() {
    return std::make_shared<SqliteDatabasePlugin>();
}

} // namespace hc
