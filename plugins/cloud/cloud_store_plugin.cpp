/*
 * Refuses bad paths, values and queries before a request is made, and builds JSON reading and
 * writing on the typed calls of a concrete store. The path checks rest on one splitter and the
 * parity of its segment count; the value check walks arrays and maps recursively. Refusals raised
 * here are CloudErrors with "invalid-argument", whichever rule failed. The JSON calls leave the
 * path and value checks to the store they call.
 */
#include "plugins/cloud/cloud_store_plugin.h"

#include "plugins/cloud/cloud_error.h"

namespace hc {
namespace {

// Counted in bytes of the std::string, so 750 two-byte UTF-8 letters reach it. The message in
// checkSegments() spells the number out and has to change with it.
constexpr std::size_t kMaxNameBytes = 1500;

CloudError invalid(const std::string& message) {
    return CloudError(kCloudStorePluginName, store_code::invalidArgument, message);
}

// An even count of segments names a document: "users/a" splits into 2 and passes with document
// true, "users/a/notes" into 3 and passes with it false. An empty path splits into one empty name
// and is refused for that.
void checkSegments(const std::string& path, bool document) {
    const auto segments = cloudPathSegments(path);
    for (const auto& segment : segments) {
        if (segment.empty()) {
            throw invalid("The path \"" + path + "\" has an empty segment");
        }
        if (segment == "." || segment == "..") {
            throw invalid("\"" + segment + "\" is not allowed as a name in \"" + path + "\"");
        }
        // Below four bytes the two "__" would overlap, so "__" and "___" pass while "____" is
        // refused.
        if (segment.size() >= 4 && segment.starts_with("__") && segment.ends_with("__")) {
            throw invalid("Names that begin and end with \"__\" are reserved: \"" + segment + "\"");
        }
        if (segment.size() > kMaxNameBytes) {
            throw invalid("A name in the path is longer than 1500 bytes");
        }
    }
    if ((segments.size() % 2 == 0) != document) {
        throw invalid("\"" + path + "\" is not the path of a " + (document ? "document" : "collection"));
    }
}

// inArray is handed on through maps, so a placeholder in a map inside an array, as in [{"at":
// ...}], is refused as well.
void checkValue(const CloudValue& value, bool inArray) {
    if (value.is<CloudServerTimestamp>() && inArray) {
        throw invalid("A server timestamp cannot be stored inside an array");
    }
    if (const auto* array = std::get_if<CloudValue::Array>(&value.variant())) {
        for (const auto& item : *array) {
            checkValue(item, true);
        }
    } else if (const auto* map = std::get_if<CloudValue::Map>(&value.variant())) {
        for (const auto& [name, item] : *map) {
            checkValue(item, inArray);
        }
    }
}

} // namespace

QCoro::Task<std::optional<nlohmann::json>> CloudStorePlugin::readDocument(std::string path) {
    auto getting = getDocument(std::move(path));
    const auto document = co_await std::move(getting);
    if (!document) {
        co_return std::nullopt;
    }
    co_return toJson(document->fields);
}

QCoro::Task<> CloudStorePlugin::writeDocument(std::string path, nlohmann::json fields, bool merge) {
    CloudFields typed;
    try {
        typed = cloudFieldsFromJson(fields);
    } catch (const TypeError& e) {
        throw invalid(e.message());
    }
    auto setting = setDocument(std::move(path), std::move(typed), merge);
    co_await std::move(setting);
}

std::string joinCloudPath(std::initializer_list<std::string_view> segments) {
    std::string path;
    for (const auto segment : segments) {
        if (segment.find('/') != std::string_view::npos) {
            throw invalid("\"" + std::string(segment) + "\" contains a \"/\" and cannot name a document");
        }
        if (!path.empty()) {
            path += '/';
        }
        path += segment;
    }
    return path;
}

// The result has at least one entry: "" gives one empty name and "a//b" gives "a", "" and "b",
// which lets the checks find empty names.
std::vector<std::string> cloudPathSegments(const std::string& path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    for (;;) {
        const auto slash = path.find('/', start);
        // For the last name slash is npos, and substr cuts the oversized count down to what is
        // left.
        segments.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) {
            return segments;
        }
        start = slash + 1;
    }
}

void checkDocumentPath(const std::string& path) {
    checkSegments(path, true);
}

void checkCollectionPath(const std::string& path) {
    checkSegments(path, false);
}

void checkWrittenFields(const CloudFields& fields) {
    for (const auto& [name, value] : fields) {
        checkValue(value, false);
    }
}

void checkQuery(const CloudQuery& query) {
    checkCollectionPath(query.collection);
    if (query.where && containsServerTimestamp(query.where->value)) {
        throw invalid("A server timestamp cannot be compared in a query");
    }
    if (query.limit && *query.limit <= 0) {
        throw invalid("A query limit must be positive");
    }
}

} // namespace hc
