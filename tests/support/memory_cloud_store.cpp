/*
 * Answers the store's calls from a map of full path to fields. An operation checks its arguments,
 * then goes through call(), which logs it and throws any failure set by failCalls(), and only then
 * touches the documents, so a refused or failing call changes nothing. Written fields pass through
 * stamped() first. Listings and queries start from collection(), and queries filter and sort with
 * compare().
 */
#include "tests/support/memory_cloud_store.h"

#include <algorithm>
#include <cmath>

#include "plugins/cloud/cloud_error.h"

namespace hc::test {
namespace {

// The store's order of values: by kind (null, bool, number, timestamp, text, bytes, array, map), then
// within the kind.
int rank(const CloudValue& value) {
    // Indexed by the position of the alternative in the variant, so the two must change together.
    // Integers and doubles share rank 2 and are compared as numbers.
    static const int ranks[] = {0, 1, 2, 2, 4, 5, 3, 3, 6, 7};
    return ranks[value.variant().index()];
}

double numberOf(const CloudValue& value) {
    return value.is<std::int64_t>() ? double(value.as<std::int64_t>()) : value.as<double>();
}

int compare(const CloudValue& a, const CloudValue& b) {
    auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (rank(a) != rank(b)) {
        return order(rank(a), rank(b));
    }
    switch (rank(a)) {
    case 1:
        return order(a.as<bool>(), b.as<bool>());
    case 2:
        // A double cannot hold every 64-bit integer: 9007199254740993 would become
        // 9007199254740992 and the two would look equal.
        if (a.is<std::int64_t>() && b.is<std::int64_t>()) {
            return order(a.as<std::int64_t>(), b.as<std::int64_t>());
        }
        // The flags are false for NaN and true for a number, so NaN comes before the numbers and
        // equals itself, which keeps the sort order consistent.
        if (std::isnan(numberOf(a)) || std::isnan(numberOf(b))) {
            return order(!std::isnan(numberOf(a)), !std::isnan(numberOf(b)));
        }
        return order(numberOf(a), numberOf(b));
    case 3:
        return order(a.as<CloudTimestamp>(), b.as<CloudTimestamp>());
    case 4:
        return order(a.as<std::string>(), b.as<std::string>());
    case 5:
        return order(a.as<CloudBytes>().data, b.as<CloudBytes>().data);
    case 6: {
        const auto& x = a.as<CloudValue::Array>();
        const auto& y = b.as<CloudValue::Array>();
        for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
            if (const int c = compare(x[i], y[i])) {
                return c;
            }
        }
        return order(x.size(), y.size());
    }
    case 7: {
        const auto& x = a.as<CloudValue::Map>();
        const auto& y = b.as<CloudValue::Map>();
        auto i = x.begin();
        auto j = y.begin();
        // A differing key decides before the values are looked at, and the map that runs out first
        // is the smaller: {a: 9} comes before {b: 0}, and {a: 1} before {a: 1, b: 0}.
        for (; i != x.end() && j != y.end(); ++i, ++j) {
            if (const int c =
                    i->first != j->first ? order(i->first, j->first) : compare(i->second, j->second)) {
                return c;
            }
        }
        return order(i != x.end(), j != y.end());
    }
    default:
        return 0;
    }
}

// Maps merge field by field; anything else replaces.
void mergeInto(CloudFields& stored, const CloudFields& given) {
    for (const auto& [name, value] : given) {
        auto it = stored.find(name);
        // Merging {a: {y: 3}} into {a: {x: 1, y: 2}} gives {a: {x: 1, y: 3}}. An empty given map
        // takes the other branch, so {a: {}} empties a.
        if (value.is<CloudValue::Map>() && !value.as<CloudValue::Map>().empty() && it != stored.end() &&
            it->second.is<CloudValue::Map>()) {
            auto nested = it->second.as<CloudValue::Map>();
            mergeInto(nested, value.as<CloudValue::Map>());
            it->second = std::move(nested);
        } else {
            stored[name] = value;
        }
    }
}

std::string lastSegment(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole text is returned.
    return path.substr(path.rfind('/') + 1);
}

} // namespace

void MemoryCloudStore::failCalls(std::string code, std::string operation) {
    m_failures[std::move(operation)] = std::move(code);
}

void MemoryCloudStore::putJson(const std::string& path, const nlohmann::json& fields) {
    documents[path] = cloudFieldsFromJson(fields);
}

std::optional<nlohmann::json> MemoryCloudStore::json(const std::string& path) const {
    auto it = documents.find(path);
    if (it == documents.end()) {
        return std::nullopt;
    }
    return toJson(it->second);
}

void MemoryCloudStore::call(const std::string& operation, const std::string& path) {
    calls.push_back(operation + " " + path);
    // The operation's own code wins over the one set for all under the empty key. The call is
    // already logged, so failed calls show in the log too.
    for (const auto& key : {operation, std::string()}) {
        if (auto it = m_failures.find(key); it != m_failures.end()) {
            throw CloudError(kCloudStorePluginName, it->second, "The store failed as the test asked");
        }
    }
}

CloudFields MemoryCloudStore::stamped(CloudFields fields) const {
    for (auto& [name, value] : fields) {
        if (value.is<CloudServerTimestamp>()) {
            value = serverTime;
        } else if (value.is<CloudValue::Map>()) {
            value = stamped(value.as<CloudValue::Map>());
        }
    }
    return fields;
}

std::vector<CloudDocument> MemoryCloudStore::collection(const std::string& path) const {
    std::vector<CloudDocument> found;
    const auto prefix = path + "/";
    for (const auto& [key, fields] : documents) {
        // For the path users this keeps users/u1 but not users/u1/records/r, which has another
        // slash, nor usersOld/u1, which lacks the slash after users.
        if (key.starts_with(prefix) && key.find('/', prefix.size()) == std::string::npos) {
            found.push_back(CloudDocument{lastSegment(key), key, fields});
        }
    }
    return found;
}

QCoro::Task<std::optional<CloudDocument>> MemoryCloudStore::getDocument(std::string path) {
    checkDocumentPath(path);
    call("get", path);
    auto it = documents.find(path);
    if (it == documents.end()) {
        co_return std::nullopt;
    }
    co_return CloudDocument{lastSegment(path), path, it->second};
}

QCoro::Task<> MemoryCloudStore::setDocument(std::string path, CloudFields fields, bool merge) {
    checkDocumentPath(path);
    checkWrittenFields(fields);
    call(merge ? "merge" : "set", path);
    if (merge) {
        mergeInto(documents[path], stamped(std::move(fields)));
    } else {
        documents[path] = stamped(std::move(fields));
    }
    co_return;
}

QCoro::Task<std::string> MemoryCloudStore::addDocument(std::string collection, CloudFields fields) {
    checkCollectionPath(collection);
    checkWrittenFields(fields);
    call("add", collection);
    char id[24];
    // Nine letters and eleven padded digits fill 20 of the 24 bytes. The first id is
    // generated00000000001, and the fixed width makes ids sort in the order they were made.
    std::snprintf(id, sizeof id, "generated%011d", m_nextId++);
    documents[collection + "/" + id] = stamped(std::move(fields));
    std::string result = id;
    co_return result;
}

QCoro::Task<> MemoryCloudStore::deleteDocument(std::string path) {
    checkDocumentPath(path);
    call("delete", path);
    // Documents in collections below the path stay, and listDocumentsWithMissing() then still
    // lists the deleted one, without fields. An absent path is ignored.
    documents.erase(path);
    co_return;
}

QCoro::Task<std::vector<CloudDocument>> MemoryCloudStore::listDocuments(std::string path) {
    checkCollectionPath(path);
    call("list", path);
    co_return collection(path);
}

QCoro::Task<std::vector<CloudDocument>> MemoryCloudStore::listDocumentsWithMissing(std::string path) {
    checkCollectionPath(path);
    call("list", path);
    std::map<std::string, CloudDocument> found;
    for (auto& document : collection(path)) {
        found.emplace(document.id, std::move(document));
    }
    const auto prefix = path + "/";
    // Adds ids seen only inside deeper paths. For users, the key users/u1/records/r has its next
    // slash at 8 after a prefix of 6, which gives u1. emplace() keeps an existing entry, so a
    // stored document is not replaced by an empty one.
    for (const auto& [key, fields] : documents) {
        const auto end = key.find('/', prefix.size());
        if (key.starts_with(prefix) && end != std::string::npos) {
            const auto id = key.substr(prefix.size(), end - prefix.size());
            found.emplace(id, CloudDocument{id, prefix + id, {}});
        }
    }
    std::vector<CloudDocument> listed;
    for (auto& [id, document] : found) {
        listed.push_back(std::move(document));
    }
    co_return listed;
}

QCoro::Task<std::vector<CloudDocument>> MemoryCloudStore::runQuery(CloudQuery query) {
    checkQuery(query);
    call("query", query.collection);
    auto found = collection(query.collection);
    std::erase_if(found, [&](const CloudDocument& document) {
        if (query.where) {
            auto it = document.fields.find(query.where->field);
            const auto& wanted = query.where->value;
            const bool nanWanted = wanted.is<double>() && std::isnan(wanted.as<double>());
            // A wanted 1 also finds a stored 1.0, since both have rank 2; a document without the
            // field never matches.
            if (it == document.fields.end() ||
                (nanWanted ? !(it->second.is<double>() && std::isnan(it->second.as<double>()))
                           : compare(it->second, wanted) != 0)) {
                return true;
            }
        }
        // Documents without the ordering field are left out, so at() in the sort below cannot
        // throw.
        return query.orderBy && !document.fields.contains(query.orderBy->field);
    });
    if (query.orderBy) {
        const auto& field = query.orderBy->field;
        const bool descending = query.orderBy->descending;
        std::stable_sort(found.begin(), found.end(), [&](const CloudDocument& a, const CloudDocument& b) {
            const int c = compare(a.fields.at(field), b.fields.at(field));
            // Equal values fall back to the id, in the same direction as the field.
            return c != 0 ? (descending ? c > 0 : c < 0) : (descending ? a.id > b.id : a.id < b.id);
        });
    }
    if (query.limit && found.size() > std::size_t(*query.limit)) {
        found.resize(std::size_t(*query.limit));
    }
    co_return found;
}

} // namespace hc::test
