/*
 * Imitates a document database's REST API in memory. A request under the projects prefix enters
 * handle(), which splits the path, resolves the bearer token to a uid and picks the method for the
 * operation. That method checks the access rules, brings incoming values into one stored form and
 * answers in JSON; a refusal is thrown and becomes an answer at the route. Documents are kept
 * under their slash-joined path, so a collection exists just as a key prefix. Request writes are
 * checked completely before m_documents changes.
 */
#include "tests/support/stand_in_store.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <regex>

namespace hc::test {
namespace {

using nlohmann::json;
using Micros = std::int64_t;

// The limit is inclusive: a document of exactly 1048576 bytes by documentSize() is accepted, one
// byte more is refused.
constexpr std::size_t kMaxDocumentSize = 1048576;
const QString kApiPrefix = "/v1/projects/";

// A refused request: the API's error body.
struct Refusal {
    // Thrown by value and not derived from std::exception. The route handlers set up in the
    // StandInStore constructor catch it, so helpers that throw it belong below handle() in the
    // call chain.
    StandInResponse response;
};

// The code is used twice, as the HTTP status and inside the error body, so the two cannot
// disagree.
Refusal refusal(int code, const char* status, const std::string& message) {
    return Refusal{
        StandInResponse::json(code, {{"error", {{"code", code}, {"message", message}, {"status", status}}}})};
}

Refusal invalid(const std::string& message) {
    return refusal(400, "INVALID_ARGUMENT", message);
}

Refusal denied() {
    return refusal(403, "PERMISSION_DENIED", "Missing or insufficient permissions.");
}

// ---- time

Micros parseTime(const std::string& text) {
    static const std::regex pattern(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$)");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) {
        throw invalid("Invalid timestamp: " + text);
    }
    const QDate date(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
    const QTime time(std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]));
    if (!date.isValid() || !time.isValid()) {
        throw invalid("Invalid timestamp: " + text);
    }
    // Fractions are padded to nine digits and cut to six, so precision beyond microseconds is
    // dropped, not rounded: ".5" becomes "500000000" and adds 500000, while ".1234567" adds
    // 123456.
    Micros micros = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() * 1000;
    std::string fraction = m[7].str();
    fraction.resize(9, '0');
    micros += std::stoll(fraction.substr(0, 6));
    if (m[9].matched) {
        const Micros offset = (std::stoll(m[10]) * 60 + std::stoll(m[11])) * 60 * 1000000;
        // A positive offset means local time is ahead of UTC, so it is subtracted: 12:00:00+02:00
        // is stored as 10:00:00Z.
        micros += m[9] == "+" ? -offset : offset;
    }
    return micros;
}

// As the API writes timestamps: UTC, with 0, 3 or 6 fraction digits.
std::string formatTime(Micros micros) {
    auto seconds = micros / 1000000;
    auto fraction = micros % 1000000;
    // Division rounds toward zero, so times before 1970 need a borrow to keep the fraction
    // positive. For -1 microsecond, seconds go from 0 to -1 and the fraction becomes 999999, which
    // gives 1969-12-31T23:59:59.999999Z.
    if (fraction < 0) {
        --seconds;
        fraction += 1000000;
    }
    auto text = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString("yyyy-MM-ddTHH:mm:ss").toStdString();
    char digits[8];
    if (fraction % 1000 != 0) {
        std::snprintf(digits, sizeof digits, ".%06lld", static_cast<long long>(fraction));
        text += digits;
    } else if (fraction != 0) {
        std::snprintf(digits, sizeof digits, ".%03lld", static_cast<long long>(fraction / 1000));
        text += digits;
    }
    return text + "Z";
}

Micros nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- values

bool validUtf8(const std::string& text) {
    // Decoding replaces malformed bytes with U+FFFD, so the text survives the round trip unchanged
    // just when it was valid. This matters because nlohmann's dump() throws on text that is not
    // UTF-8, and stored names and texts end up in answers.
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8().toStdString() == text;
}

// Declared ahead because the two functions call each other: a map value holds fields, and each
// field holds a value.
json normalizeValue(const json& value, bool insideArray);

json normalizeFields(const json& fields) {
    if (!fields.is_object()) {
        throw invalid("Invalid value at 'fields': not a map");
    }
    json normalized = json::object();
    for (const auto& [key, value] : fields.items()) {
        if (!validUtf8(key)) {
            throw invalid("A field name is not UTF-8");
        }
        normalized[key] = normalizeValue(value, false);
    }
    return normalized;
}

// Checks one typed value and returns the form that the store keeps, so that equal values look
// alike: integers as decimal text without leading zeros, times in UTC, bytes in standard Base64,
// empty arrays and maps without their inner member. Comparison and size counting below expect this
// form and do not check it again. A kind whose content has the wrong type falls through to the
// refusal at the end.
json normalizeValue(const json& value, bool insideArray) {
    if (!value.is_object() || value.size() != 1) {
        throw invalid("A value must hold exactly one kind");
    }
    const auto valueFirst = value.begin();
    const std::string kind = valueFirst.key();
    const json& v = valueFirst.value();
    if (kind == "nullValue" && (v.is_null() || v == "NULL_VALUE")) {
        return {{"nullValue", nullptr}};
    }
    if (kind == "booleanValue" && v.is_boolean()) {
        return value;
    }
    if (kind == "integerValue") {
        if (v.is_number_integer()) {
            return {{"integerValue", std::to_string(v.get<std::int64_t>())}};
        }
        static const std::regex integer(R"(^-?\d{1,19}$)");
        if (v.is_string() && std::regex_match(v.get<std::string>(), integer)) {
            // The pattern admits 19 digits, which can still exceed 64 bits: 9999999999999999999
            // matches but makes stoll throw. The empty handler lets control reach the refusal
            // below.
            try {
                return {{"integerValue", std::to_string(std::stoll(v.get<std::string>()))}};
            } catch (const std::out_of_range&) {
            }
        }
        throw invalid("Invalid value at integerValue");
    }
    if (kind == "doubleValue" && (v.is_number() || v == "NaN" || v == "Infinity" || v == "-Infinity")) {
        return value;
    }
    if (kind == "stringValue" && v.is_string()) {
        if (!validUtf8(v.get<std::string>())) {
            throw invalid("A text is not UTF-8");
        }
        return value;
    }
    if (kind == "bytesValue" && v.is_string()) {
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(v.get<std::string>()),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            throw invalid("Invalid value at bytesValue: not Base64");
        }
        return {{"bytesValue", decoded.decoded.toBase64().toStdString()}};
    }
    if (kind == "timestampValue" && v.is_string()) {
        return {{"timestampValue", formatTime(parseTime(v.get<std::string>()))}};
    }
    if (kind == "arrayValue" && v.is_object()) {
        // The flag covers direct nesting. An array inside a map inside an array is accepted,
        // because normalizeFields() passes false again for the map's own fields.
        if (insideArray) {
            throw invalid("Cannot have an array as an element of an array.");
        }
        json values = json::array();
        if (v.contains("values")) {
            if (!v["values"].is_array()) {
                throw invalid("Invalid value at arrayValue");
            }
            for (const auto& item : v["values"]) {
                values.push_back(normalizeValue(item, true));
            }
        }
        return values.empty() ? json{{"arrayValue", json::object()}}
                              : json{{"arrayValue", {{"values", values}}}};
    }
    if (kind == "mapValue" && v.is_object()) {
        const auto fields = v.contains("fields") ? normalizeFields(v["fields"]) : json::object();
        return fields.empty() ? json{{"mapValue", json::object()}} : json{{"mapValue", {{"fields", fields}}}};
    }
    throw invalid("Invalid value of the kind " + kind);
}

// The storage size of values as the vendor documents it.
std::size_t valueSize(const json& value) {
    const auto valueFirst = value.begin();
    const std::string kind = valueFirst.key();
    const json& v = valueFirst.value();
    if (kind == "nullValue" || kind == "booleanValue") {
        return 1;
    }
    if (kind == "integerValue" || kind == "doubleValue" || kind == "timestampValue") {
        return 8;
    }
    if (kind == "stringValue") {
        return v.get<std::string>().size() + 1;
    }
    if (kind == "bytesValue") {
        return std::size_t(QByteArray::fromBase64(QByteArray::fromStdString(v.get<std::string>())).size());
    }
    std::size_t size = 0;
    if (kind == "arrayValue" && v.contains("values")) {
        for (const auto& item : v["values"]) {
            size += valueSize(item);
        }
    }
    if (kind == "mapValue" && v.contains("fields")) {
        for (const auto& [key, item] : v["fields"].items()) {
            size += key.size() + 1 + valueSize(item);
        }
    }
    return size;
}

// Adds a fixed 48 bytes, each path segment plus one, and each field name plus one with its value.
// For users/u1 with one integer field "a" that is 48 + 6 + 3 + (2 + 8) = 67.
std::size_t documentSize(const std::vector<std::string>& path, const json& fields) {
    std::size_t size = 16 + 32;
    for (const auto& segment : path) {
        size += segment.size() + 1;
    }
    for (const auto& [key, value] : fields.items()) {
        size += key.size() + 1 + valueSize(value);
    }
    return size;
}

// The order of values in queries: by kind (null, bool, number, timestamp, text, bytes, array, map),
// then within it.
int kindRank(const std::string& kind) {
    static const std::vector<std::string> kinds = {"nullValue",   "booleanValue",   "integerValue",
                                                   "doubleValue", "timestampValue", "stringValue",
                                                   "bytesValue",  "arrayValue",     "mapValue"};
    // The list position is the rank, lowered by one from doubleValue on. Integers and doubles thus
    // share rank 2, timestamps get 3 and maps 7; the switch in compareValues() depends on these
    // numbers.
    const auto rank = int(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin());
    return rank >= 3 ? rank - 1 : rank; // integers and doubles are one kind: numbers
}

// Takes an integer or double value in stored form. Doubles that JSON cannot write as numbers
// arrive as the texts "NaN", "Infinity" and "-Infinity".
double number(const json& value) {
    const auto valueFirst = value.begin();
    const std::string kind = valueFirst.key();
    const json& v = valueFirst.value();
    if (kind == "integerValue") {
        return double(std::stoll(v.get<std::string>()));
    }
    if (v.is_string()) {
        return v == "NaN" ? std::nan("") : v == "Infinity" ? INFINITY : -INFINITY;
    }
    return v.get<double>();
}

// Returns -1, 0 or 1 for two normalized values. Equality filters and query sorting both use it, so
// an integer 1 and a double 1.0 count as equal in both.
int compareValues(const json& a, const json& b) {
    const auto aFirst = a.begin();
    const std::string kindA = aFirst.key();
    const json& va = aFirst.value();
    const auto bFirst = b.begin();
    const std::string kindB = bFirst.key();
    const json& vb = bFirst.value();
    const int rankA = kindRank(kindA);
    const int rankB = kindRank(kindB);
    if (rankA != rankB) {
        return rankA < rankB ? -1 : 1;
    }
    auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (rankA) {
    case 0:
        return 0;
    case 1:
        return order(va.get<bool>(), vb.get<bool>());
    case 2: {
        // Two integers are compared as 64-bit numbers, since a double cannot hold them all:
        // 9007199254740992 and 9007199254740993 would become equal.
        if (kindA == "integerValue" && kindB == "integerValue") {
            return order(std::stoll(va.get<std::string>()), std::stoll(vb.get<std::string>()));
        }
        const double x = number(a);
        const double y = number(b);
        if (std::isnan(x) || std::isnan(y)) {
            // NaN compares false with everything, which would break the strict ordering that
            // sorting needs. Comparing "is a number" flags gives it a fixed place, and two NaN
            // values come out equal.
            return order(!std::isnan(x), !std::isnan(y)); // NaN before every other number
        }
        return order(x, y);
    }
    case 3:
        // Times are compared as numbers, because their text varies in length: "00:00:00.500Z"
        // sorts before "00:00:00Z" as text although it is later.
        return order(parseTime(va.get<std::string>()), parseTime(vb.get<std::string>()));
    case 4:
        return order(va.get<std::string>(), vb.get<std::string>());
    case 5:
        return order(QByteArray::fromBase64(QByteArray::fromStdString(va.get<std::string>())),
                     QByteArray::fromBase64(QByteArray::fromStdString(vb.get<std::string>())));
    case 6: {
        const auto x = va.value("values", json::array());
        const auto y = vb.value("values", json::array());
        // The first differing element decides; if one array is the beginning of the other, the
        // shorter comes first, so [1, 2] precedes [1, 2, 0].
        for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
            if (const int c = compareValues(x[i], y[i])) {
                return c;
            }
        }
        return order(x.size(), y.size());
    }
    default: {
        const auto x = va.value("fields", json::object());
        const auto y = vb.value("fields", json::object());
        auto i = x.begin();
        auto j = y.begin();
        // JSON objects iterate in key order, so both maps are walked side by side. A differing key
        // decides before its value is looked at, and a map that ends first comes first: {a: 1}
        // precedes {a: 1, b: 2}.
        for (; i != x.end() && j != y.end(); ++i, ++j) {
            if (const int c = order(i.key(), j.key())) {
                return c;
            }
            if (const int c = compareValues(i.value(), j.value())) {
                return c;
            }
        }
        return order(i != x.end(), j != y.end());
    }
    }
}

// ---- field paths: names joined by ".", a name in backquotes when it is not [A-Za-z_][A-Za-z_0-9]*.

std::vector<std::string> parseFieldPath(const std::string& text) {
    // Returns at least one name, and no empty names, which setAt() and removeAt() rely on when
    // they take the last one. The text profile.`my key` gives "profile" and "my key".
    std::vector<std::string> names;
    std::size_t at = 0;
    for (;;) {
        std::string name;
        if (at < text.size() && text[at] == '`') {
            ++at;
            while (at < text.size() && text[at] != '`') {
                // A backslash takes the next character literally, so a quoted name can contain a
                // backquote or a backslash.
                if (text[at] == '\\' && at + 1 < text.size()) {
                    ++at;
                }
                name += text[at++];
            }
            if (at >= text.size() || name.empty()) {
                throw invalid("Invalid field path: " + text);
            }
            ++at;
        } else {
            while (at < text.size() && text[at] != '.') {
                const char c = text[at];
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_') ||
                    (name.empty() && std::isdigit(static_cast<unsigned char>(c)))) {
                    throw invalid("Invalid field path: " + text);
                }
                name += text[at++];
            }
            if (name.empty()) {
                throw invalid("Invalid field path: " + text);
            }
        }
        names.push_back(name);
        if (at == text.size()) {
            return names;
        }
        if (text[at] != '.') {
            throw invalid("Invalid field path: " + text);
        }
        // After a dot another name must follow. A trailing dot, as in "a.", starts one more round,
        // finds an empty name and is refused.
        ++at;
    }
}

// Finds the value at a field path, or null when a step is missing or is not a map. The pointer
// leads into the given fields, so it holds as long as they live unchanged.
const json* valueAt(const json& fields, const std::vector<std::string>& path) {
    const json* current = &fields;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (!current->contains(path[i])) {
            return nullptr;
        }
        const json& value = (*current)[path[i]];
        if (i + 1 == path.size()) {
            return &value;
        }
        if (!value.contains("mapValue")) {
            return nullptr;
        }
        // An empty map is stored without "fields". The static empty object stands in for it, so
        // the next step finds nothing and the pointer stays valid.
        static const json none = json::object();
        const json& map = value["mapValue"];
        current = map.contains("fields") ? &map["fields"] : &none;
    }
    return nullptr;
}

// Writes a value and creates the maps on the way. Something else in the way is replaced: setting
// a.b where a is an integer turns a into a map that holds just b. The path must not be empty.
void setAt(json& fields, const std::vector<std::string>& path, const json& value) {
    json* current = &fields;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        json& slot = (*current)[path[i]];
        if (!slot.is_object() || !slot.contains("mapValue")) {
            slot = {{"mapValue", json::object()}};
        }
        json& map = slot["mapValue"];
        if (!map.contains("fields")) {
            map["fields"] = json::object();
        }
        current = &map["fields"];
    }
    (*current)[path.back()] = value;
}

// Unlike setAt() this creates nothing: when a step on the way is missing or is not a map, there is
// nothing to remove and the fields stay as they are.
void removeAt(json& fields, const std::vector<std::string>& path) {
    json* current = &fields;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if (!current->contains(path[i]) || !(*current)[path[i]].contains("mapValue") ||
            !(*current)[path[i]]["mapValue"].contains("fields")) {
            return;
        }
        current = &(*current)[path[i]]["mapValue"]["fields"];
    }
    current->erase(path.back());
}

// Empty maps lose their "fields" after a removal, as the API writes them.
json tidy(const json& fields) {
    json result = json::object();
    for (const auto& [key, value] : fields.items()) {
        if (value.contains("mapValue") && value["mapValue"].contains("fields")) {
            const auto inner = tidy(value["mapValue"]["fields"]);
            result[key] =
                inner.empty() ? json{{"mapValue", json::object()}} : json{{"mapValue", {{"fields", inner}}}};
        } else {
            result[key] = value;
        }
    }
    return result;
}

// ---- paths and rules

std::string joined(const std::vector<std::string>& path) {
    std::string text;
    for (const auto& segment : path) {
        text += (text.empty() ? "" : "/") + segment;
    }
    return text;
}

// Two top-level collections are open to everyone, signed in or not. Below "users" the second
// segment must be the caller's uid, so reading the "users" collection itself is refused even to a
// signed-in caller.
bool mayRead(const std::vector<std::string>& path, const std::optional<std::string>& uid) {
    if (path.empty()) {
        return false;
    }
    if (path[0] == "update" || path[0] == "firmware_update") {
        return true;
    }
    return path[0] == "users" && path.size() >= 2 && uid && path[1] == *uid;
}

// Only documents at or below users/<own uid> can be written. The openly readable collections are
// read-only over the API, and putDocument() is the way to fill them.
bool mayWrite(const std::vector<std::string>& path, const std::optional<std::string>& uid) {
    return !path.empty() && path[0] == "users" && path.size() >= 2 && uid && path[1] == *uid;
}

std::string randomId() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    for (int i = 0; i < 20; ++i) {
        // The subtraction leaves out the terminating zero of the literal, so the index runs from 0
        // to 61.
        id += alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))];
    }
    return id;
}

json parseBody(const StandInRequest& request) {
    // With exceptions switched off, broken JSON gives a discarded value, which is not an object.
    // Syntax errors and payloads such as a bare array are therefore refused alike.
    auto body = json::parse(request.body.begin(), request.body.end(), nullptr, false);
    if (!body.is_object()) {
        throw invalid("Invalid JSON payload received.");
    }
    return body;
}

} // namespace

StandInStore::StandInStore(StandInServer& server, const StandInAccounts& accounts, std::string projectId)
    : m_accounts(accounts), m_projectId(std::move(projectId)), m_server(server) {
    for (const char* method : {"GET", "PATCH", "DELETE", "POST"}) {
        // Each handler captures this store, which must live as long as the server may answer
        // requests.
        server.routePrefix(method, kApiPrefix, [this](const StandInRequest& request) {
            try {
                return handle(request);
            } catch (const Refusal& refused) {
                return refused.response;
            }
        });
    }
}

// The full resource name used in answers. With an empty path it ends in a slash, and commit() uses
// that as the prefix to strip from document names.
std::string StandInStore::name(const std::string& path) const {
    return "projects/" + m_projectId + "/databases/(default)/documents/" + path;
}

json StandInStore::resource(const std::string& path, const Document& document) const {
    json answer = {
        {"name", name(path)}, {"createTime", document.createTime}, {"updateTime", document.updateTime}};
    if (!document.fields.empty()) {
        answer["fields"] = document.fields;
    }
    return answer;
}

// Puts a document in place past the access rules, the size limit and the normalization, so the
// fields must already be in stored form, such as {"n": {"integerValue": "5"}}. An existing
// document is replaced and gets a new createTime.
void StandInStore::putDocument(const std::string& path, const json& fields) {
    const auto now = formatTime(nowMicros());
    m_documents[path] = Document{fields, now, now};
}

std::vector<std::string> StandInStore::documentPathsUnder(const std::string& path) const {
    std::vector<std::string> paths;
    for (const auto& [key, document] : m_documents) {
        // The added slash keeps neighbours apart: users/u1 includes users/u1/devices/d1 but not
        // users/u10.
        if (key == path || key.starts_with(path + "/")) {
            paths.push_back(key);
        }
    }
    return paths;
}

std::optional<json> StandInStore::documentFields(const std::string& path) const {
    auto it = m_documents.find(path);
    if (it == m_documents.end()) {
        return std::nullopt;
    }
    return it->second.fields;
}

// Lists this project's document requests as the method and the decoded path below "documents",
// without the query, for example "GET users/u1" or "POST :commit". It reads the server's log, so
// refused and faulted requests appear as well.
std::vector<std::string> StandInStore::requestLog() const {
    std::vector<std::string> lines;
    const auto documents = "/v1/projects/" + m_projectId + "/databases/(default)/documents";
    for (const auto& request : m_server.requests()) {
        const auto path = request.path.toStdString();
        if (path.starts_with(documents)) {
            auto rest = path.substr(documents.size());
            if (rest.starts_with("/")) {
                rest.erase(0, 1);
            }
            lines.push_back(request.method.toStdString() + " " + rest);
        }
    }
    return lines;
}

// Splits the path, then settles who the caller is, then picks the operation by verb, method and
// path length. The split comes before percent-decoding, so an encoded slash cannot create an extra
// segment.
StandInResponse StandInStore::handle(const StandInRequest& request) {
    // /v1/projects/<project>/databases/(default)/documents[/<segment>...][:<verb>], segments percent-encoded.
    auto raw = request.rawPath.split('/');
    std::string verb;
    if (!raw.isEmpty()) {
        // The verb is cut off before decoding, so a document id with an encoded colon (%3A) is not
        // taken for one.
        const auto colon = raw.last().lastIndexOf(':');
        if (colon >= 0) {
            verb = raw.last().mid(colon + 1).toStdString();
            raw.last().truncate(colon);
        }
    }
    std::vector<std::string> segments;
    for (const auto& part : raw) {
        segments.push_back(QByteArray::fromPercentEncoding(part).toStdString());
    }
    // The path starts with a slash, so segment 0 is empty and seven segments come before the
    // document path.
    if (segments.size() < 7 || segments[1] != "v1" || segments[2] != "projects" ||
        segments[4] != "databases" || segments[5] != "(default)" || segments[6] != "documents") {
        throw refusal(404, "NOT_FOUND", "Unknown resource");
    }
    if (segments[3] != m_projectId) {
        throw refusal(404, "NOT_FOUND", "The project " + segments[3] + " does not exist");
    }
    const std::vector<std::string> path(segments.begin() + 7, segments.end());
    for (const auto& segment : path) {
        // A segment with a decoded slash would make joined() give the key of a deeper document, so
        // it is refused.
        if (segment.empty() || segment.find('/') != std::string::npos || !validUtf8(segment)) {
            throw invalid("Invalid resource name");
        }
    }

    // Without an Authorization header the caller stays anonymous and can still read the open
    // collections. A header that is present must hold a valid token: an expired one gives 401 even
    // for those collections.
    Caller caller;
    const auto authorization = request.header("authorization");
    if (!authorization.isEmpty()) {
        if (!authorization.startsWith("Bearer ")) {
            throw refusal(401, "UNAUTHENTICATED", "Request had invalid authentication credentials.");
        }
        caller.uid = m_accounts.uidOfIdToken(authorization.mid(7).toStdString());
        if (!caller.uid) {
            throw refusal(401, "UNAUTHENTICATED",
                          "Request had invalid authentication credentials. Expected OAuth 2 access token, "
                          "login cookie or other valid authentication credential.");
        }
    }

    // Collections and documents alternate along a path, so an odd length is a collection and an
    // even one a document. The empty path is the database root, where commits go; queries accept
    // it too, as the parent of top-level collections.
    const bool document = !path.empty() && path.size() % 2 == 0;
    const bool collection = path.size() % 2 == 1;
    if (verb.empty() && request.method == "GET" && document) {
        return get(path, caller);
    }
    if (verb.empty() && request.method == "GET" && collection) {
        return list(path, request, caller);
    }
    if (verb.empty() && request.method == "PATCH" && document) {
        return patch(path, request, caller);
    }
    if (verb.empty() && request.method == "DELETE" && document) {
        return remove(path, caller);
    }
    if (verb.empty() && request.method == "POST" && collection) {
        return create(path, request, caller);
    }
    if (verb == "runQuery" && request.method == "POST" && path.size() % 2 == 0) {
        return runQuery(path, request, caller);
    }
    if (verb == "commit" && request.method == "POST" && path.empty()) {
        return commit(request, caller);
    }
    throw refusal(404, "NOT_FOUND", "No such method");
}

StandInResponse StandInStore::get(const std::vector<std::string>& path, const Caller& caller) {
    // The rules come before the lookup, so a caller without access gets 403 whether or not the
    // document exists.
    if (!mayRead(path, caller.uid)) {
        throw denied();
    }
    auto it = m_documents.find(joined(path));
    if (it == m_documents.end()) {
        throw refusal(404, "NOT_FOUND", "Document \"" + name(joined(path)) + "\" not found.");
    }
    return StandInResponse::json(200, resource(it->first, it->second));
}

// Returns one page of the documents directly inside a collection, in id order. The page token is
// the Base64 of the last id returned, so no state is kept between pages; the next page begins at
// the first greater id, even if that last document has been deleted since.
StandInResponse StandInStore::list(const std::vector<std::string>& path, const StandInRequest& request,
                                   const Caller& caller) {
    if (!mayRead(path, caller.uid)) {
        throw denied();
    }
    int pageSize = m_maxPageSize;
    if (request.query.hasQueryItem("pageSize")) {
        bool ok = false;
        const int asked = request.query.queryItemValue("pageSize").toInt(&ok);
        if (!ok || asked < 0) {
            throw invalid("Invalid pageSize");
        }
        // Zero means the same as no pageSize, and larger requests are cut to m_maxPageSize.
        pageSize = asked == 0 ? m_maxPageSize : std::min(asked, m_maxPageSize);
    }
    std::string after;
    if (request.query.hasQueryItem("pageToken")) {
        after =
            QByteArray::fromBase64(request.query.queryItemValue("pageToken", QUrl::FullyDecoded).toLatin1(),
                                   QByteArray::Base64UrlEncoding)
                .toStdString();
    }
    // As the service: a document that does not exist but has documents below it is "missing", and
    // listed (by its name alone) only when asked for.
    const bool showMissing = request.query.queryItemValue("showMissing") == "true";
    const auto prefix = joined(path) + "/";
    std::map<std::string, const Document*> listed;
    for (const auto& [key, document] : m_documents) {
        if (!key.starts_with(prefix)) {
            continue;
        }
        const auto end = key.find('/', prefix.size());
        // No further slash means the document lies directly in the collection. For a deeper one,
        // the id up to the next slash is a candidate for "missing". The assignment replaces such a
        // candidate and emplace() leaves an existing entry alone, so a real document wins in
        // either order.
        if (end == std::string::npos) {
            listed[key.substr(prefix.size())] = &document;
        } else if (showMissing) {
            listed.emplace(key.substr(prefix.size(), end - prefix.size()), nullptr);
        }
    }
    json documents = json::array();
    std::string last;
    bool more = false;
    for (const auto& [id, document] : listed) {
        if (!after.empty() && id <= after) {
            continue;
        }
        // The page ends when one more document turns up after it is full, so a token is given just
        // when something follows: three documents with a pageSize of 3 give none, four give the
        // third id.
        if (int(documents.size()) == pageSize) {
            more = true;
            break;
        }
        documents.push_back(document ? resource(prefix + id, *document) : json{{"name", name(prefix + id)}});
        last = id;
    }
    json answer = json::object();
    if (!documents.empty()) {
        answer["documents"] = documents;
    }
    if (more) {
        answer["nextPageToken"] =
            QByteArray::fromStdString(last).toBase64(QByteArray::Base64UrlEncoding).toStdString();
    }
    return StandInResponse::json(200, answer);
}

// Writes a document and creates it when it is missing. Without a mask the body's fields replace
// the stored ones; with a mask only the named paths change. Everything that can be refused is
// checked before m_documents is touched.
StandInResponse StandInStore::patch(const std::vector<std::string>& path, const StandInRequest& request,
                                    const Caller& caller) {
    if (!mayWrite(path, caller.uid)) {
        throw denied();
    }
    const auto body = parseBody(request);
    const auto fields = normalizeFields(body.value("fields", json::object()));
    const auto key = joined(path);
    const auto existing = m_documents.find(key);
    json result = fields;
    const auto masks = request.query.allQueryItemValues("updateMask.fieldPaths", QUrl::FullyDecoded);
    if (!masks.isEmpty()) {
        result = existing == m_documents.end() ? json::object() : existing->second.fields;
        for (const auto& mask : masks) {
            const auto fieldPath = parseFieldPath(mask.toStdString());
            // A path named in the mask but absent from the body is a removal. With {a: 1, b: 2}
            // stored, a body of {a: 5} and masks a and b, the result is {a: 5}; with mask a alone,
            // b stays 2.
            if (const auto* value = valueAt(fields, fieldPath)) {
                setAt(result, fieldPath, *value);
            } else {
                removeAt(result, fieldPath);
            }
        }
        result = tidy(result);
    }
    const auto size = documentSize(path, result);
    if (size > kMaxDocumentSize) {
        throw invalid("Document cannot be written because its size (" + std::to_string(size) +
                      " bytes) exceeds the maximum allowed size of 1,048,576 bytes.");
    }
    m_lastWriteTime = formatTime(nowMicros());
    auto& document = m_documents[key];
    // The lookup was made before operator[] created the entry, so it still tells whether the
    // document is new. An existing one keeps its createTime.
    if (existing == m_documents.end()) {
        document.createTime = m_lastWriteTime;
    }
    document.fields = result;
    document.updateTime = m_lastWriteTime;
    return StandInResponse::json(200, resource(key, document));
}

// Deleting a document that does not exist succeeds with the same answer. Documents below the
// deleted one remain, and list() can then show it as missing.
StandInResponse StandInStore::remove(const std::vector<std::string>& path, const Caller& caller) {
    if (!mayWrite(path, caller.uid)) {
        throw denied();
    }
    m_documents.erase(joined(path));
    return StandInResponse::json(200, json::object());
}

StandInResponse StandInStore::create(const std::vector<std::string>& collection,
                                     const StandInRequest& request, const Caller& caller) {
    auto path = collection;
    const auto requestedId = request.query.queryItemValue("documentId", QUrl::FullyDecoded).toStdString();
    path.push_back(requestedId.empty() ? randomId() : requestedId);
    // The rule is applied to the full path with the new id. In "users" itself a caller can thus
    // create just the document named after the own uid; a random id there is refused.
    if (!mayWrite(path, caller.uid)) {
        throw denied();
    }
    const auto key = joined(path);
    // This comes before the body is parsed, so an existing document gives 409 even when the
    // payload is invalid.
    if (m_documents.contains(key)) {
        throw refusal(409, "ALREADY_EXISTS", "Document already exists: " + name(key));
    }
    const auto fields = normalizeFields(parseBody(request).value("fields", json::object()));
    const auto size = documentSize(path, fields);
    if (size > kMaxDocumentSize) {
        throw invalid("Document cannot be written because its size (" + std::to_string(size) +
                      " bytes) exceeds the maximum allowed size of 1,048,576 bytes.");
    }
    m_lastWriteTime = formatTime(nowMicros());
    auto& document = m_documents[key];
    document = Document{fields, m_lastWriteTime, m_lastWriteTime};
    return StandInResponse::json(200, resource(key, document));
}

// Runs a query in three stages: it translates the request into a filter, sort orders and a limit,
// collects the matching documents directly in the collection, then sorts and cuts them. Query
// features outside this set are refused instead of ignored, so a client that needs them gets an
// error and not a wrong result.
StandInResponse StandInStore::runQuery(const std::vector<std::string>& parent, const StandInRequest& request,
                                       const Caller& caller) {
    const auto body = parseBody(request);
    if (!body.contains("structuredQuery") || !body["structuredQuery"].is_object()) {
        throw invalid("A query needs a structuredQuery");
    }
    const auto& query = body["structuredQuery"];
    for (const auto& [key, value] : query.items()) {
        if (key != "from" && key != "where" && key != "orderBy" && key != "limit") {
            throw invalid("The stand-in does not support \"" + key + "\" in queries");
        }
    }
    if (!query.contains("from") || !query["from"].is_array() || query["from"].size() != 1 ||
        !query["from"][0].contains("collectionId") || query["from"][0].value("allDescendants", false)) {
        throw invalid("A query reads one collection");
    }
    auto collection = parent;
    collection.push_back(query["from"][0]["collectionId"].get<std::string>());
    if (!mayRead(collection, caller.uid)) {
        throw denied();
    }

    // Without a "where" every document passes. The filters below replace this function and capture
    // their field and value by copy.
    std::function<bool(const json&)> matches = [](const json&) { return true; };
    if (query.contains("where")) {
        const auto& where = query["where"];
        if (where.contains("fieldFilter") && where["fieldFilter"].value("op", "") == "EQUAL") {
            const auto field = parseFieldPath(where["fieldFilter"]["field"]["fieldPath"].get<std::string>());
            const auto wanted = normalizeValue(where["fieldFilter"]["value"], false);
            if (wanted.contains("nullValue") || wanted == json{{"doubleValue", "NaN"}}) {
                throw invalid("Equality with null or NaN is written as a unary filter");
            }
            matches = [field, wanted](const json& fields) {
                const auto* value = valueAt(fields, field);
                // A document without the field does not match. The comparison joins integers and
                // doubles, so a filter for 1 also finds 1.0.
                return value && compareValues(*value, wanted) == 0 &&
                       !(value->contains("doubleValue") && std::isnan(number(*value)));
            };
        } else if (where.contains("unaryFilter") && (where["unaryFilter"].value("op", "") == "IS_NULL" ||
                                                     where["unaryFilter"].value("op", "") == "IS_NAN")) {
            const auto field = parseFieldPath(where["unaryFilter"]["field"]["fieldPath"].get<std::string>());
            const bool isNull = where["unaryFilter"]["op"] == "IS_NULL";
            matches = [field, isNull](const json& fields) {
                const auto* value = valueAt(fields, field);
                // A missing field is not the same as a field holding null, so IS_NULL does not
                // find it.
                if (!value) {
                    return false;
                }
                return isNull ? value->contains("nullValue")
                              : (value->contains("doubleValue") && std::isnan(number(*value)));
            };
        } else {
            throw invalid("The stand-in supports equality and null filters only");
        }
    }
    std::vector<std::pair<std::vector<std::string>, bool>> orders; // field, descending
    for (const auto& order : query.value("orderBy", json::array())) {
        orders.emplace_back(parseFieldPath(order["field"]["fieldPath"].get<std::string>()),
                            order.value("direction", "ASCENDING") == "DESCENDING");
    }
    std::optional<std::size_t> limit;
    if (query.contains("limit")) {
        // The limit may come as a plain number or wrapped as {"value": 10}. Zero is allowed and
        // gives an empty result.
        const auto& value = query["limit"].is_object() ? query["limit"]["value"] : query["limit"];
        if (!value.is_number_integer() || value.get<int>() < 0) {
            throw invalid("Invalid limit");
        }
        limit = value.get<std::size_t>();
    }

    const auto prefix = joined(collection) + "/";
    std::vector<std::pair<std::string, const Document*>> found;
    for (const auto& [key, document] : m_documents) {
        if (!key.starts_with(prefix) || key.find('/', prefix.size()) != std::string::npos ||
            !matches(document.fields)) {
            continue;
        }
        // A document that lacks a sort field is left out of the result. The sort below also
        // depends on this, since it dereferences valueAt() without a check.
        const bool hasOrderFields =
            std::all_of(orders.begin(), orders.end(), [&fields = document.fields](const auto& order) {
                return valueAt(fields, order.first) != nullptr;
            });
        if (hasOrderFields) {
            found.emplace_back(key, &document);
        }
    }
    // Ties are settled by document path, in the direction of the last sort order. Paths are
    // unique, so the result has one fixed order: with a descending order and equal values, .../b
    // comes before .../a.
    const bool lastDescending = !orders.empty() && orders.back().second;
    std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
        for (const auto& [field, descending] : orders) {
            const int c = compareValues(*valueAt(a.second->fields, field), *valueAt(b.second->fields, field));
            if (c != 0) {
                return descending ? c > 0 : c < 0;
            }
        }
        return lastDescending ? a.first > b.first : a.first < b.first;
    });
    // The cut comes after sorting, so the first documents in query order remain and not the first
    // ones found.
    if (limit && found.size() > *limit) {
        found.resize(*limit);
    }
    const auto readTime = formatTime(nowMicros());
    json answer = json::array();
    for (const auto& [key, document] : found) {
        answer.push_back({{"document", resource(key, *document)}, {"readTime", readTime}});
    }
    // An empty result still holds one entry, with the read time and no "document", so clients must
    // be ready for an entry without one.
    if (answer.empty()) {
        answer.push_back({{"readTime", readTime}});
    }
    return StandInResponse::json(200, answer);
}

// Applies several writes together. The loop works out each write's effect in the changes map and
// throws on the first refusal, which discards the map and leaves m_documents as it was. One time
// is taken at the start, so all documents written by a commit carry the same updateTime.
StandInResponse StandInStore::commit(const StandInRequest& request, const Caller& caller) {
    const auto body = parseBody(request);
    if (!body.contains("writes") || !body["writes"].is_array()) {
        throw invalid("A commit needs writes");
    }
    const auto namePrefix = name("");
    const auto now = nowMicros();
    const auto nowText = formatTime(now);
    // Every write is checked before any is applied: a commit is all or nothing.
    std::map<std::string, std::optional<Document>> changes;
    json results = json::array();
    for (const auto& write : body["writes"]) {
        const bool isDelete = write.contains("delete");
        const auto target = isDelete                   ? write["delete"]
                            : write.contains("update") ? write["update"].value("name", json())
                                                       : json();
        if (!target.is_string() || !target.get<std::string>().starts_with(namePrefix)) {
            throw invalid("A write names no document of this database");
        }
        const auto key = target.get<std::string>().substr(namePrefix.size());
        std::vector<std::string> path;
        for (std::size_t start = 0;;) {
            const auto slash = key.find('/', start);
            // Splits the key at its slashes. For the last segment slash is npos, and substr()
            // clamps the huge count to the rest of the text. Doubled or trailing slashes give an
            // empty segment, refused just below.
            path.push_back(key.substr(start, slash - start));
            if (slash == std::string::npos) {
                break;
            }
            start = slash + 1;
        }
        if (path.size() % 2 != 0 ||
            std::any_of(path.begin(), path.end(), [](auto& s) { return s.empty(); })) {
            throw invalid("Invalid document name: " + key);
        }
        if (!mayWrite(path, caller.uid)) {
            throw denied();
        }
        std::optional<Document> current;
        // Earlier writes of the same commit are seen first, so a document created by one write can
        // be updated by the next. An entry without a value means it was deleted earlier in this
        // commit and counts as absent, even if m_documents still holds it.
        if (auto change = changes.find(key); change != changes.end()) {
            current = change->second;
        } else if (auto it = m_documents.find(key); it != m_documents.end()) {
            current = it->second;
        }
        if (write.contains("currentDocument") && write["currentDocument"].contains("exists")) {
            const bool mustExist = write["currentDocument"]["exists"].get<bool>();
            if (mustExist && !current) {
                throw refusal(404, "NOT_FOUND", "No document to update: " + target.get<std::string>());
            }
            if (!mustExist && current) {
                throw refusal(409, "ALREADY_EXISTS", "Document already exists: " + target.get<std::string>());
            }
        }
        if (isDelete) {
            // The empty entry records the deletion, which the loop at the end carries out. Leaving
            // the key out would mean "unchanged".
            changes[key] = std::nullopt;
            results.push_back({{"updateTime", nowText}});
            continue;
        }
        const auto fields = normalizeFields(write["update"].value("fields", json::object()));
        json result = fields;
        if (write.contains("updateMask")) {
            // With a mask the write starts from the current fields and changes the named paths, as
            // in patch(). A mask without paths changes nothing by itself, so such a write can
            // carry transforms alone.
            result = current ? current->fields : json::object();
            for (const auto& mask : write["updateMask"].value("fieldPaths", json::array())) {
                const auto fieldPath = parseFieldPath(mask.get<std::string>());
                if (const auto* value = valueAt(fields, fieldPath)) {
                    setAt(result, fieldPath, *value);
                } else {
                    removeAt(result, fieldPath);
                }
            }
        }
        json transformResults = json::array();
        for (const auto& transform : write.value("updateTransforms", json::array())) {
            if (transform.value("setToServerValue", "") != "REQUEST_TIME") {
                throw invalid("The stand-in supports server-time transforms only");
            }
            // Transforms come after the mask, so the server time replaces a value the same write
            // gave for that field. The time equals the document's updateTime.
            setAt(result, parseFieldPath(transform["fieldPath"].get<std::string>()),
                  {{"timestampValue", nowText}});
            transformResults.push_back({{"timestampValue", nowText}});
        }
        result = tidy(result);
        const auto size = documentSize(path, result);
        if (size > kMaxDocumentSize) {
            throw invalid("Document cannot be written because its size (" + std::to_string(size) +
                          " bytes) exceeds the maximum allowed size of 1,048,576 bytes.");
        }
        // The createTime is carried over from the current state. A document deleted and written
        // again within one commit has no current state and starts with a new one.
        Document document{result, current ? current->createTime : nowText, nowText};
        changes[key] = document;
        json writeResult = {{"updateTime", nowText}};
        // The member is present only when the write had transforms, and lists their results in the
        // order they were given.
        if (!transformResults.empty()) {
            writeResult["transformResults"] = transformResults;
        }
        results.push_back(writeResult);
    }
    // From here on no check can refuse the commit. Each key occurs once with its final state, so
    // several writes to one document are stored as a single change.
    for (auto& [key, document] : changes) {
        if (document) {
            m_documents[key] = *document;
        } else {
            m_documents.erase(key);
        }
    }
    m_lastWriteTime = nowText;
    return StandInResponse::json(200, {{"writeResults", results}, {"commitTime", nowText}});
}

} // namespace hc::test
