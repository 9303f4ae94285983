#pragma once
// The cloud document store plug-in of the default app: documents addressed by a slash-separated path of
// collection and document names ("users/<uid>/settings/data privacy settings"), each a map of typed
// fields. Every failure is a CloudError of the plug-in "cloud_store" with the store's code
// ("permission-denied", "not-found", "unavailable", "unauthenticated", "invalid-argument", ...);
// "not-configured" while no cloud project is configured.
#include <QCoro/QCoroTask>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/cloud/cloud_value.h"
#include "plugins/plugin.h"

namespace hc {

inline constexpr const char* kCloudStorePluginName = "cloud_store";

namespace store_code {
inline constexpr const char* invalidArgument = "invalid-argument";
inline constexpr const char* permissionDenied = "permission-denied";
inline constexpr const char* notFound = "not-found";
inline constexpr const char* unauthenticated = "unauthenticated";
inline constexpr const char* unavailable = "unavailable";
inline constexpr const char* internal = "internal";
} // namespace store_code

// A stored document: its id (the last segment of its path), its path and its fields.
struct CloudDocument {
    std::string id;
    std::string path;
    CloudFields fields;

    bool operator==(const CloudDocument&) const = default;
};

// The documents of one collection whose field equals a value, ordered by a field, at most `limit` of
// them. Field names are single top-level names, taken as written. Documents without the ordering field
// are left out, as the store does.
struct CloudQuery {
    struct Equal {
        std::string field;
        CloudValue value;
    };
    struct Order {
        std::string field;
        bool descending = false;
    };

    std::string collection;
    std::optional<Equal> where;
    std::optional<Order> orderBy;
    std::optional<int> limit;
};

class CloudStorePlugin : public Plugin {
public:
    std::string pluginName() const override { return kCloudStorePluginName; }

    // The document, or none when it does not exist.
    virtual QCoro::Task<std::optional<CloudDocument>> getDocument(std::string path) = 0;
    // Replaces the document by the fields; with `merge`, fields not given keep their stored values
    // (maps are merged field by field).
    virtual QCoro::Task<> setDocument(std::string path, CloudFields fields, bool merge) = 0;
    // A new document in the collection, with an id the store generates; returns the id.
    virtual QCoro::Task<std::string> addDocument(std::string collection, CloudFields fields) = 0;
    // Deleting a document that does not exist succeeds.
    virtual QCoro::Task<> deleteDocument(std::string path) = 0;
    // Every document of the collection, in the order of their ids.
    virtual QCoro::Task<std::vector<CloudDocument>> listDocuments(std::string collection) = 0;
    // The same, together with the missing documents: ids without a document of their own but with
    // documents below them (as a write of a document's subcollection before the document leaves them),
    // which come without fields.
    virtual QCoro::Task<std::vector<CloudDocument>> listDocumentsWithMissing(std::string collection) = 0;
    virtual QCoro::Task<std::vector<CloudDocument>> runQuery(CloudQuery query) = 0;

    // The document's fields as JSON (toJson()), or none when it does not exist.
    QCoro::Task<std::optional<nlohmann::json>> readDocument(std::string path);
    // Writes a JSON object's fields (cloudFieldsFromJson()).
    QCoro::Task<> writeDocument(std::string path, nlohmann::json fields, bool merge);
};

std::shared_ptr<CloudStorePlugin> createCloudStorePlugin();

// A path from its segments: a segment with a "/" in it (an id made of outside data) would address
// another document, so it is refused with "invalid-argument".
std::string joinCloudPath(std::initializer_list<std::string_view> segments);

// The checks every store makes before a request: each segment is a name the store allows (not empty,
// no "." or "..", not "__…__", at most 1500 bytes), and a document path has an even number of
// segments, a collection path an odd one. A CloudError "invalid-argument" otherwise.
void checkDocumentPath(const std::string& path);
void checkCollectionPath(const std::string& path);
// Server timestamps cannot be stored inside arrays; query values are plain values; limits are positive.
void checkWrittenFields(const CloudFields& fields);
void checkQuery(const CloudQuery& query);

// The segments of a path (split on "/").
std::vector<std::string> cloudPathSegments(const std::string& path);

} // namespace hc
