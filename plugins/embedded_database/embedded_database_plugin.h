#pragma once
// The embedded document database plug-in: opens document databases, each a set of collections of JSON
// documents keyed by id, with a type on which documents can be found.
#include <QCoro/QCoroTask>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plugins/plugin.h"

namespace hc {

inline constexpr const char* kEmbeddedDatabasePluginName = "embedded_database";

// One stored document: its id, its JSON body as text and the binary part kept beside the body (empty
// when it has none). The database stores both as given; what they mean is its caller's.
struct StoredDocument {
    std::string id;
    std::string body;
    std::string attachment;

    bool operator==(const StoredDocument&) const = default;
};

// One open database. Every operation runs on the database's own worker and is awaited on the caller's
// event loop; operations run in the order they were started.
class DocumentDatabase {
public:
    virtual ~DocumentDatabase() = default;

    // Creates or replaces the document of that id in the collection; true once it is durably stored.
    virtual QCoro::Task<bool> save(std::string collection, std::string id, std::string type, std::string body,
                                   std::string attachment) = 0;
    // Deletes the document; false when the collection has no document of that id.
    virtual QCoro::Task<bool> remove(std::string collection, std::string id) = 0;
    // Every document of the collection saved with that type, in the order they were first saved.
    virtual QCoro::Task<std::vector<StoredDocument>> findByType(std::string collection, std::string type) = 0;
};

class EmbeddedDatabasePlugin : public Plugin {
public:
    std::string pluginName() const override { return kEmbeddedDatabasePluginName; }
    // Opens the database of that name in the directory, creating both when they do not exist.
    virtual QCoro::Task<std::shared_ptr<DocumentDatabase>> open(std::filesystem::path directory,
                                                                std::string name) = 0;
};

// The SQLite implementation.
std::shared_ptr<Plugin> createEmbeddedDatabasePlugin();

} // namespace hc
