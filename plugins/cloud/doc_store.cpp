/*
 * Implements the document store over the Firestore REST interface. A public call checks its
 * arguments, makes sure a project is configured, and then runs the matching do... coroutine inside
 * logged(). That coroutine encodes the typed fields as wire JSON, sends them through exchange(),
 * which adds the user's token and renews it once after a 401, and decodes the answer or turns it
 * into a CloudError. Writes with server timestamps take another way, commit(), because the
 * placeholders travel as transforms beside the fields. The options copied by configure() are used
 * for each address and document name, so configuring has to come first.
 */
#include "plugins/cloud/doc_store.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/base/log.h"
#include "plugins/cloud/cloud_error.h"
#include "plugins/plugin_registry.h"

namespace hc {
namespace {

using Wire = nlohmann::json;

CloudError storeError(const std::string& code, const std::string& message) {
    return CloudError(kCloudStorePluginName, code, message);
}

// An answer that breaks the expected form gets the code "internal", which keeps it apart from a
// refusal by the store and from a mistake in the caller's arguments.
CloudError malformedAnswer(const std::string& detail) {
    return storeError(store_code::internal, "Malformed answer from the cloud store: " + detail);
}

// The store's status names ("PERMISSION_DENIED") as codes ("permission-denied").
std::string codeOfStatus(std::string status) {
    for (auto& c : status) {
        // The cast matters: std::tolower is undefined for a negative char, which a byte above 127
        // may be.
        c = c == '_' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    }
    return status;
}

// The fallback for refusals whose body names no status. Codes not listed fall into two groups: 500
// or 502 gives "internal", 418 gives "unknown".
std::string codeOfHttpStatus(int status) {
    switch (status) {
    case 400:
        return store_code::invalidArgument;
    case 401:
        return store_code::unauthenticated;
    case 403:
        return store_code::permissionDenied;
    case 404:
        return store_code::notFound;
    case 409:
        return "aborted";
    case 429:
        return "resource-exhausted";
    case 501:
        return "unimplemented";
    case 503:
        return store_code::unavailable;
    case 504:
        return "deadline-exceeded";
    default:
        return status >= 500 ? store_code::internal : "unknown";
    }
}

// A refusal: {"error": {"code", "message", "status"}}, alone or as the one entry of a query's answer.
CloudError refusal(const CloudReply& reply) {
    // With exceptions off, a body that is not JSON, such as a proxy's HTML page, becomes a
    // discarded value. It is neither array nor object, so the last return reports it by its HTTP
    // status.
    auto json = Wire::parse(reply.body.begin(), reply.body.end(), nullptr, false);
    if (json.is_array() && !json.empty()) {
        json = json.front();
    }
    if (json.is_object() && json.contains("error") && json["error"].is_object()) {
        const auto& error = json["error"];
        // The status name in the body wins over the HTTP status because it is finer: a 400 with
        // "FAILED_PRECONDITION" gives "failed-precondition" and not "invalid-argument".
        const auto status = error.contains("status") && error["status"].is_string()
                                ? codeOfStatus(error["status"].get<std::string>())
                                : codeOfHttpStatus(reply.status);
        if (error.contains("message") && error["message"].is_string()) {
            return storeError(status, error["message"].get<std::string>());
        }
        return storeError(status,
                          "The cloud store answered with HTTP status " + std::to_string(reply.status));
    }
    return storeError(codeOfHttpStatus(reply.status),
                      "The cloud store answered with HTTP status " + std::to_string(reply.status));
}

// Meant for answers already known to have succeeded: here a body that is not JSON is an error of
// its own, while refusal() puts up with one.
Wire parseAnswer(const CloudReply& reply) {
    auto json = Wire::parse(reply.body.begin(), reply.body.end(), nullptr, false);
    if (json.is_discarded()) {
        throw malformedAnswer("not JSON");
    }
    return json;
}

bool succeeded(const CloudReply& reply) {
    return reply.status >= 200 && reply.status < 300;
}

// ---- values on the wire

Wire encodeValue(const CloudValue& value);

Wire encodeFields(const CloudFields& fields) {
    auto object = Wire::object();
    for (const auto& [name, value] : fields) {
        object[name] = encodeValue(value);
    }
    return object;
}

// Wraps a value in an object whose single key names its kind, so true becomes {"booleanValue":
// true}. Arrays and maps recurse, maps through encodeFields(). nlohmann reads a braced list of
// pairs that start with a string as an object, which is what the nested braces below rely on.
Wire encodeValue(const CloudValue& value) {
    return std::visit(
        [](const auto& v) -> Wire {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return {{"nullValue", nullptr}};
            } else if constexpr (std::is_same_v<T, bool>) {
                return {{"booleanValue", v}};
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                // Decimal text keeps all 64 bits; a JSON number read as a double would lose digits
                // beyond 2^53.
                return {{"integerValue", std::to_string(v)}};
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no number for NaN or the infinities, and nlohmann would write them as
                // null, so they go out as text that decodeValue() reads back.
                if (std::isnan(v)) {
                    return {{"doubleValue", "NaN"}};
                }
                if (std::isinf(v)) {
                    return {{"doubleValue", v > 0 ? "Infinity" : "-Infinity"}};
                }
                return {{"doubleValue", v}};
            } else if constexpr (std::is_same_v<T, std::string>) {
                return {{"stringValue", v}};
            } else if constexpr (std::is_same_v<T, CloudBytes>) {
                const QByteArray bytes(reinterpret_cast<const char*>(v.data.data()),
                                       qsizetype(v.data.size()));
                return {{"bytesValue", bytes.toBase64().toStdString()}};
            } else if constexpr (std::is_same_v<T, CloudTimestamp>) {
                return {{"timestampValue", rfc3339(v)}};
            } else if constexpr (std::is_same_v<T, CloudServerTimestamp>) {
                // Taken out into the write's transforms before encoding.
                throw storeError(store_code::internal, "A server timestamp cannot be sent as a value");
            } else if constexpr (std::is_same_v<T, CloudValue::Array>) {
                auto values = Wire::array();
                for (const auto& item : v) {
                    values.push_back(encodeValue(item));
                }
                return {{"arrayValue", {{"values", values}}}};
            } else {
                return {{"mapValue", {{"fields", encodeFields(v)}}}};
            }
        },
        value.variant());
}

CloudFields decodeFields(const Wire& fields);

// The reverse of encodeValue(). A mismatch anywhere raises an "internal" error, so one bad value
// fails the whole document and with it the list or query that holds it.
CloudValue decodeValue(const Wire& wire) {
    if (!wire.is_object() || wire.size() != 1) {
        throw malformedAnswer("a value is not an object of one kind");
    }
    // Not a binding to *items().begin(): that refers into a temporary iterator.
    const auto wireFirst = wire.begin();
    const std::string kind = wireFirst.key();
    const auto& v = wireFirst.value();
    if (kind == "nullValue") {
        return nullptr;
    }
    if (kind == "booleanValue" && v.is_boolean()) {
        return v.get<bool>();
    }
    if (kind == "integerValue") {
        if (v.is_number_integer()) {
            return v.get<std::int64_t>();
        }
        // stoll stops at the first character that does not belong to the number, so used is
        // compared with the length: "12x" uses 2 of 3 characters and is refused.
        if (v.is_string()) {
            const auto text = v.get<std::string>();
            try {
                std::size_t used = 0;
                const auto number = std::stoll(text, &used);
                if (used == text.size()) {
                    return std::int64_t(number);
                }
            } catch (const std::exception&) {
            }
        }
        // Reached for text with a remainder, for text stoll throws on because it is no number or
        // exceeds 64 bits, and for JSON of another type.
        throw malformedAnswer("an integer is not a 64-bit decimal");
    }
    if (kind == "doubleValue") {
        // is_number() covers integers too, so a double the service writes as 3 is read as 3.0.
        if (v.is_number()) {
            return v.get<double>();
        }
        if (v == "NaN") {
            return std::numeric_limits<double>::quiet_NaN();
        }
        if (v == "Infinity" || v == "-Infinity") {
            return v == "Infinity" ? std::numeric_limits<double>::infinity()
                                   : -std::numeric_limits<double>::infinity();
        }
        throw malformedAnswer("a double is not a number");
    }
    if (kind == "stringValue" && v.is_string()) {
        return v.get<std::string>();
    }
    if (kind == "bytesValue" && v.is_string()) {
        // Without the abort option Qt skips characters that are not Base64 and returns altered
        // bytes; with it the decoding fails and is reported.
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(v.get<std::string>()),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            throw malformedAnswer("bytes are not Base64");
        }
        return CloudBytes{std::vector<std::uint8_t>(decoded.decoded.begin(), decoded.decoded.end())};
    }
    if (kind == "timestampValue" && v.is_string()) {
        try {
            return parseRfc3339(v.get<std::string>());
        } catch (const TypeError& e) {
            // The TypeError is turned into a CloudError because the bad text came from the
            // service, and callers of the store expect its failures in that form.
            throw malformedAnswer(e.message());
        }
    }
    if (kind == "arrayValue" && v.is_object()) {
        CloudValue::Array array;
        // The list may be absent, which stands for an empty array; the same goes for the fields of
        // an empty map below.
        if (v.contains("values")) {
            if (!v["values"].is_array()) {
                throw malformedAnswer("an array has no list of values");
            }
            for (const auto& item : v["values"]) {
                array.push_back(decodeValue(item));
            }
        }
        return array;
    }
    if (kind == "mapValue" && v.is_object()) {
        return v.contains("fields") ? decodeFields(v["fields"]) : CloudFields{};
    }
    // Kinds without a branch above end here, and so does a known kind with the wrong content, such
    // as a "booleanValue" holding text.
    throw malformedAnswer("a value of the kind " + kind + " is not supported");
}

CloudFields decodeFields(const Wire& fields) {
    if (!fields.is_object()) {
        throw malformedAnswer("fields are not an object");
    }
    CloudFields decoded;
    for (const auto& [name, value] : fields.items()) {
        decoded.emplace(name, decodeValue(value));
    }
    return decoded;
}

// A field path of one name: plain names as they are, others in backquotes with "\" and "`" escaped.
std::string fieldPath(const std::vector<std::string>& names) {
    std::string path;
    for (const auto& name : names) {
        if (!path.empty()) {
            path += '.';
        }
        // A name is plain if it is not empty, does not start with a digit and has just letters,
        // digits and underscores. So {"a", "b-c"} gives a.`b-c`, and a single name "a.b" gives
        // `a.b`, which the quotes keep from being read as two names.
        bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name.front()));
        for (const char c : name) {
            plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        }
        if (plain) {
            path += name;
            continue;
        }
        path += '`';
        for (const char c : name) {
            if (c == '`' || c == '\\') {
                path += '\\';
            }
            path += c;
        }
        path += '`';
    }
    return path;
}

// Takes the server-timestamp placeholders out of the fields and returns their field paths.
void takeServerTimestamps(CloudFields& fields, std::vector<std::string>& prefix,
                          std::vector<std::string>& paths) {
    // prefix holds the names from the top down to the current field. Each way through the loop has
    // to pop what it pushed, or later paths would carry a stray name.
    for (auto it = fields.begin(); it != fields.end();) {
        prefix.push_back(it->first);
        if (it->second.is<CloudServerTimestamp>()) {
            paths.push_back(fieldPath(prefix));
            prefix.pop_back();
            // erase() returns the next entry; the old iterator is dead afterwards, so the name had
            // to be copied into prefix before.
            it = fields.erase(it);
            continue;
        }
        if (it->second.is<CloudValue::Map>()) {
            // as() gives a const reference, so the map is copied, changed and moved back. A map
            // that held nothing but a placeholder stays as an empty map. Arrays are not entered,
            // as checkWrittenFields() has refused placeholders inside them.
            auto nested = it->second.as<CloudValue::Map>();
            takeServerTimestamps(nested, prefix, paths);
            it->second = std::move(nested);
        }
        prefix.pop_back();
        ++it;
    }
}

// The field paths a merge writes: every leaf, maps merged field by field (an empty map is a leaf).
void mergedPaths(const CloudFields& fields, std::vector<std::string>& prefix,
                 std::vector<std::string>& paths) {
    for (const auto& [name, value] : fields) {
        // A placeholder is written by a transform and must not be in the mask as well.
        if (value.is<CloudServerTimestamp>()) {
            continue;
        }
        prefix.push_back(name);
        // With {"a": {"x": 1, "y": {}}, "b": 2} the paths are a.x, a.y and b. An array counts as
        // one leaf and is replaced whole. A map holding just placeholders adds no path.
        if (value.is<CloudValue::Map>() && !value.as<CloudValue::Map>().empty()) {
            mergedPaths(value.as<CloudValue::Map>(), prefix, paths);
        } else {
            paths.push_back(fieldPath(prefix));
        }
        prefix.pop_back();
    }
}

// Decides between the plain write and commit(), which alone can send transforms.
bool holdsServerTimestamp(const CloudFields& fields) {
    return std::any_of(fields.begin(), fields.end(),
                       [](const auto& field) { return containsServerTimestamp(field.second); });
}

// Letters, digits and "-._~" stay, the rest is encoded from its UTF-8 bytes, so "data privacy
// settings" becomes "data%20privacy%20settings".
QByteArray encodeSegment(const std::string& segment) {
    return QUrl::toPercentEncoding(QString::fromStdString(segment));
}

// Ids of added documents that carry server timestamps: 20 letters and digits, as the vendor's clients
// make them.
std::string generatedId() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    for (int i = 0; i < 20; ++i) {
        // sizeof counts the closing null, and bounded() excludes its limit: 62 characters give the
        // indexes 0 to 61.
        id += alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))];
    }
    return id;
}

// Awaits the task and notes a failure with the operation and the code, leaving out the path and
// message, which may hold user data. The task is taken by value, so it lives in this coroutine's
// frame until it ends. The bare throw passes the same exception on with its type intact.
template <class T> QCoro::Task<T> logged(std::string operation, QCoro::Task<T> task) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            co_return co_await std::move(task);
        }
    } catch (const CloudError& e) {
        logDebug("Cloud store " + operation + " failed: " + e.code());
        throw;
    }
}

} // namespace

// The registry is asked when a source is called, not here, so the core and authentication plug-ins
// may be registered after the store has been made.
DocStore::DocStore()
    : DocStore([] { return PluginRegistry::instance().get<CloudCorePlugin>(kCloudCorePluginName); },
               [] { return PluginRegistry::instance().get<CloudAuthPlugin>(kCloudAuthPluginName); }) {}

DocStore::DocStore(CoreSource core, AuthSource auth)
    : m_coreSource(std::move(core)), m_authSource(std::move(auth)),
      m_network(std::make_unique<QNetworkAccessManager>()), m_timeout(kCloudRequestTimeout) {}

// Defined here, where QNetworkAccessManager is a complete type, as the unique_ptr needs that to
// delete it.
DocStore::~DocStore() = default;

// Success is remembered and failure is not: while no project is configured each call asks the core
// again, so options set later are picked up. Once it has succeeded, the copied options stay for
// the life of the store and later changes to them have no effect.
bool DocStore::configure() {
    if (m_configured) {
        return true;
    }
    std::optional<CloudOptions> options;
    try {
        if (auto core = m_coreSource()) {
            options = core->appOptions(kDefaultCloudAppName);
        }
    } catch (const StateError&) {
        // No cloud core registered: nothing is configured.
    }
    // A stand-in elsewhere would get the user's tokens and documents in clear.
    if (!options || !options->configured() || options->projectId.empty() || !standInsAreLocal(*options)) {
        return false;
    }
    m_options = *options;
    m_configured = true;
    return true;
}

// Has to run before documentsName() or url(), which read m_options without a check. The action and
// the path go into the error, as in "read users/a".
void DocStore::requireConfigured(const std::string& action, const std::string& path) {
    if (!configure()) {
        throw cloudNotConfigured(kCloudStorePluginName, action + " " + path);
    }
}

// The resource name as it stands in request bodies and in answers, without percent-encoding;
// decodeDocument() strips it off to get a path. url() builds the encoded counterpart, and the two
// have to name the same database.
std::string DocStore::documentsName() const {
    return "projects/" + m_options.projectId + "/databases/(default)/documents";
}

// The suffix is a method such as ":commit" and follows the path directly, without a slash. The
// query has to arrive percent-encoded, because it is added as it is.
QUrl DocStore::url(const std::string& path, const std::string& suffix, const std::string& query) const {
    QByteArray text = m_options.firestoreEmulatorHost.empty()
                          ? QByteArray("https://firestore.googleapis.com/")
                          : QByteArray::fromStdString(standInOrigin(m_options.firestoreEmulatorHost) + "/");
    text += "v1/projects/" + encodeSegment(m_options.projectId) + "/databases/(default)/documents";
    // Splitting an empty path would give one empty segment and leave a slash before the suffix.
    // The path is empty for a commit and for a query on a top-level collection.
    if (!path.empty()) {
        for (const auto& segment : cloudPathSegments(path)) {
            text += "/" + encodeSegment(segment);
        }
    }
    text += QByteArray::fromStdString(suffix);
    if (!query.empty()) {
        text += "?" + QByteArray::fromStdString(query);
    }
    // The text is encoded already, so it is parsed as such. Strict mode makes a faulty address
    // invalid, where the tolerant mode would try to repair it.
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

// No token means nobody is signed in; the request then goes out without one, and the store's rules
// decide on it. A signed-in user whose token cannot be had is an error, so the request is not
// quietly sent as a stranger's.
QCoro::Task<std::optional<std::string>> DocStore::bearerToken(bool forceRefresh) {
    // Held in the coroutine's frame, this pointer keeps the plug-in alive while the token is
    // awaited.
    std::shared_ptr<CloudAuthPlugin> auth;
    try {
        auth = m_authSource();
    } catch (const StateError&) {
        // No authentication registered: nobody is signed in.
    }
    if (!auth || !auth->currentUser()) {
        co_return std::nullopt;
    }
    try {
        auto getting = auth->idToken(forceRefresh);
        std::string token = co_await std::move(getting);
        co_return token;
    } catch (const CloudError& e) {
        // A failed connection becomes "unavailable", which a later attempt may cure; other
        // failures become "unauthenticated".
        throw storeError(e.code() == kCloudNetworkFailedCode ? store_code::unavailable
                                                             : store_code::unauthenticated,
                         "No id token for the signed-in user: " + e.message());
    }
}

// Makes one exchange without repeating it. An HTTP error status is returned like any other, for
// the caller to judge; an exception means that there is no usable answer.
QCoro::Task<CloudReply> DocStore::send(QByteArray verb, QUrl url, QByteArray body,
                                       std::optional<std::string> token, qint64 maxReplyBytes) {
    QNetworkRequest request(url);
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    }
    if (token) {
        request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(*token));
    }
    try {
        auto sending = sendCloudRequest(*m_network, verb, request, body, m_timeout, kCloudStorePluginName,
                                        maxReplyBytes);
        auto reply = co_await std::move(sending);
        co_return reply;
    } catch (const CloudUnexpectedAnswer& e) {
        throw malformedAnswer(e.message());
    } catch (const CloudError& e) {
        // The store's code for an answer that did not come.
        throw storeError(store_code::unavailable, e.message());
    }
}

// Sends at most twice. A 401 to a request with a token may mean that the token has expired, so a
// new one is forced and the request repeated; a second 401 goes back to the caller. Without a
// token the first 401 is returned at once, as there is nothing to renew. send() takes its
// arguments by value, so url and body are still whole for the second time.
QCoro::Task<CloudReply> DocStore::exchange(QByteArray verb, QUrl url, QByteArray body, qint64 maxReplyBytes) {
    auto getting = bearerToken(false);
    auto token = co_await std::move(getting);
    auto sending = send(verb, url, body, token, maxReplyBytes);
    auto reply = co_await std::move(sending);
    if (reply.status == 401 && token) {
        auto renewing = bearerToken(true);
        token = co_await std::move(renewing);
        auto again = send(verb, url, body, token, maxReplyBytes);
        reply = co_await std::move(again);
    }
    co_return reply;
}

// The path is checked before the configuration, so a bad path is reported as "invalid-argument"
// even with no project. As in the other public calls, this is a coroutine: its errors reach the
// caller when the task is awaited.
QCoro::Task<std::optional<CloudDocument>> DocStore::getDocument(std::string path) {
    checkDocumentPath(path);
    requireConfigured("read", path);
    auto getting = logged("get", doGet(std::move(path)));
    co_return co_await std::move(getting);
}

QCoro::Task<> DocStore::setDocument(std::string path, CloudFields fields, bool merge) {
    checkDocumentPath(path);
    // Has to come before the write: takeServerTimestamps() does not look into arrays, and
    // encodeValue() would meet a placeholder left there and raise "internal".
    checkWrittenFields(fields);
    requireConfigured("write", path);
    auto setting = logged("set", doSet(std::move(path), std::move(fields), merge));
    co_await std::move(setting);
}

QCoro::Task<std::string> DocStore::addDocument(std::string collection, CloudFields fields) {
    checkCollectionPath(collection);
    checkWrittenFields(fields);
    requireConfigured("add to", collection);
    auto adding = logged("add", doAdd(std::move(collection), std::move(fields)));
    co_return co_await std::move(adding);
}

QCoro::Task<> DocStore::deleteDocument(std::string path) {
    checkDocumentPath(path);
    requireConfigured("delete", path);
    auto deleting = logged("delete", doDelete(std::move(path)));
    co_await std::move(deleting);
}

QCoro::Task<std::vector<CloudDocument>> DocStore::listDocuments(std::string collection) {
    checkCollectionPath(collection);
    requireConfigured("list", collection);
    auto listing = logged("list", doList(std::move(collection), false));
    co_return co_await std::move(listing);
}

// Differs from listDocuments() in the flag alone; both are logged as "list".
QCoro::Task<std::vector<CloudDocument>> DocStore::listDocumentsWithMissing(std::string collection) {
    checkCollectionPath(collection);
    requireConfigured("list", collection);
    auto listing = logged("list", doList(std::move(collection), true));
    co_return co_await std::move(listing);
}

QCoro::Task<std::vector<CloudDocument>> DocStore::runQuery(CloudQuery query) {
    checkQuery(query);
    // The collection is read here, before the query is moved into doQuery().
    requireConfigured("query", query.collection);
    auto querying = logged("query", doQuery(std::move(query)));
    co_return co_await std::move(querying);
}

// ---- operations

namespace {

// The full name "projects/p/databases/(default)/documents/users/a" gives the path "users/a" and
// the id "a". A name under another project or database is refused, so a returned path can be used
// again with this store.
CloudDocument decodeDocument(const Wire& wire, const std::string& documentsName) {
    if (!wire.is_object() || !wire.contains("name") || !wire["name"].is_string()) {
        throw malformedAnswer("a document has no name");
    }
    const auto name = wire["name"].get<std::string>();
    const auto prefix = documentsName + "/";
    if (!name.starts_with(prefix) || name.size() == prefix.size()) {
        throw malformedAnswer("a document name outside the database");
    }
    CloudDocument document;
    document.path = name.substr(prefix.size());
    // Without a slash rfind() gives npos, and adding 1 wraps to 0, which takes the whole path as
    // the id.
    document.id = document.path.substr(document.path.rfind('/') + 1);
    // Missing documents in a listing have no fields, and an empty document may come without them;
    // both get an empty map.
    if (wire.contains("fields")) {
        document.fields = decodeFields(wire["fields"]);
    }
    return document;
}

} // namespace

QCoro::Task<std::optional<CloudDocument>> DocStore::doGet(std::string path) {
    auto exchanging = exchange("GET", url(path), {});
    const auto reply = co_await std::move(exchanging);
    // A missing document is a normal result and not an error, so 404 is taken out before refusal()
    // would make "not-found" of it.
    if (reply.status == 404) {
        co_return std::nullopt;
    }
    if (!succeeded(reply)) {
        throw refusal(reply);
    }
    co_return decodeDocument(parseAnswer(reply), documentsName());
}

// Uses a plain PATCH where it can and commit() where it must. Without merge no mask is sent, and
// the store replaces the whole document. With merge the mask names the leaves: {"a": {"x": 1},
// "b": 2} sends the paths a.x and b, so a stored a.y is kept.
QCoro::Task<> DocStore::doSet(std::string path, CloudFields fields, bool merge) {
    std::vector<std::string> paths;
    if (merge) {
        std::vector<std::string> prefix;
        mergedPaths(fields, prefix, paths);
    }
    // A merge of nothing still creates a missing document: only a commit can send an empty mask.
    if (holdsServerTimestamp(fields) || (merge && paths.empty())) {
        auto committing = commit(std::move(path), std::move(fields), merge, false);
        co_await std::move(committing);
        co_return;
    }
    std::string query;
    for (const auto& fieldPath : paths) {
        if (!query.empty()) {
            query += '&';
        }
        query += "updateMask.fieldPaths=";
        // A quoted path holds backquotes and perhaps "&" or "=", which would break the query if
        // not encoded: `b-c` becomes %60b-c%60.
        query += QUrl::toPercentEncoding(QString::fromStdString(fieldPath)).toStdString();
    }
    const Wire body = {{"fields", encodeFields(fields)}};
    auto exchanging = exchange("PATCH", url(path, {}, query), QByteArray::fromStdString(body.dump()));
    const auto reply = co_await std::move(exchanging);
    if (!succeeded(reply)) {
        throw refusal(reply);
    }
}

// Sends one write with up to four parts: the fields, the mask of a merge, the transforms for the
// server timestamps and the condition that the document is new. They go in one request, so the
// fields and the timestamps are stored together or not at all.
QCoro::Task<> DocStore::commit(std::string path, CloudFields fields, bool merge, bool mustNotExist) {
    std::vector<std::string> mask;
    if (merge) {
        std::vector<std::string> prefix;
        // The mask has to be made before the placeholders are taken out. From {"a": {"at":
        // placeholder}} it gets no path; afterwards a would be an empty map, count as a leaf, and
        // the merge would wipe the stored a.
        mergedPaths(fields, prefix, mask);
    }
    std::vector<std::string> timestamps;
    std::vector<std::string> prefix;
    takeServerTimestamps(fields, prefix, timestamps);
    Wire write = {{"update", {{"name", documentsName() + "/" + path}, {"fields", encodeFields(fields)}}}};
    if (merge) {
        // Sent even when it is empty: an empty list means that no field is changed, while leaving
        // the mask out would replace the document.
        write["updateMask"] = {{"fieldPaths", Wire(mask)}};
    }
    auto transforms = Wire::array();
    for (const auto& fieldPath : timestamps) {
        // REQUEST_TIME makes the store fill in the time at which it handles the request, so the
        // local clock plays no part.
        transforms.push_back({{"fieldPath", fieldPath}, {"setToServerValue", "REQUEST_TIME"}});
    }
    if (!transforms.empty()) {
        write["updateTransforms"] = transforms;
    }
    if (mustNotExist) {
        // Makes the store refuse the write if the document exists, where it would otherwise
        // overwrite it.
        write["currentDocument"] = {{"exists", false}};
    }
    const Wire body = {{"writes", Wire::array({write})}};
    // The address names no document, since the target stands in the body under "name".
    auto exchanging = exchange("POST", url({}, ":commit"), QByteArray::fromStdString(body.dump()));
    const auto reply = co_await std::move(exchanging);
    if (!succeeded(reply)) {
        throw refusal(reply);
    }
}

// A plain create lets the store choose the id but has no room for transforms. With a server
// timestamp the id is therefore made here and the document written by commit(), under the
// condition that it is new, so a clash of ids ends in an error and not in a lost document.
QCoro::Task<std::string> DocStore::doAdd(std::string collection, CloudFields fields) {
    if (holdsServerTimestamp(fields)) {
        const auto id = generatedId();
        auto committing = commit(collection + "/" + id, std::move(fields), false, true);
        co_await std::move(committing);
        std::string result = id;
        co_return result;
    }
    const Wire body = {{"fields", encodeFields(fields)}};
    auto exchanging = exchange("POST", url(collection), QByteArray::fromStdString(body.dump()));
    const auto reply = co_await std::move(exchanging);
    if (!succeeded(reply)) {
        throw refusal(reply);
    }
    // The id the store chose is known from the document's name in the answer.
    auto document = decodeDocument(parseAnswer(reply), documentsName());
    co_return document.id;
}

QCoro::Task<> DocStore::doDelete(std::string path) {
    // No condition goes along, so the store answers with success for a document that does not
    // exist.
    auto exchanging = exchange("DELETE", url(path), {});
    const auto reply = co_await std::move(exchanging);
    if (!succeeded(reply)) {
        throw refusal(reply);
    }
}

// Fetches page after page until an answer brings no further token. Each page is bounded in size,
// and the listing as a whole in bytes and in pages, so a misbehaving service cannot keep it going
// or fill the memory. A failure on a later page discards what was gathered; the caller gets no
// partial list.
QCoro::Task<std::vector<CloudDocument>> DocStore::doList(std::string collection, bool showMissing) {
    std::vector<CloudDocument> documents;
    std::string pageToken;
    qint64 listedBytes = 0;
    for (int page = 1;; ++page) {
        std::string query = "pageSize=" + std::to_string(kListPageSize);
        if (showMissing) {
            query += "&showMissing=true";
        }
        if (!pageToken.empty()) {
            query += "&pageToken=" + QUrl::toPercentEncoding(QString::fromStdString(pageToken)).toStdString();
        }
        auto exchanging = exchange("GET", url(collection, {}, query), {}, kMaxListReplyBytes);
        const auto reply = co_await std::move(exchanging);
        if (!succeeded(reply)) {
            throw refusal(reply);
        }
        listedBytes += reply.body.size();
        // Checked before the page is parsed, because the parsed form takes more memory than the
        // text.
        if (listedBytes > m_maxListingBytes) {
            throw malformedAnswer("a list longer than " + std::to_string(m_maxListingBytes) + " bytes");
        }
        const auto answer = parseAnswer(reply);
        if (!answer.is_object()) {
            throw malformedAnswer("a list is not an object");
        }
        // An empty collection is answered without this entry, which is no error.
        if (answer.contains("documents")) {
            if (!answer["documents"].is_array()) {
                throw malformedAnswer("a list without documents");
            }
            for (const auto& document : answer["documents"]) {
                documents.push_back(decodeDocument(document, documentsName()));
            }
        }
        const auto next = answer.contains("nextPageToken") && answer["nextPageToken"].is_string()
                              ? answer["nextPageToken"].get<std::string>()
                              : std::string();
        if (next.empty()) {
            break;
        }
        // The same token again would fetch the same page without end. Tokens that alternate get
        // past this check and are stopped by the page limit.
        if (next == pageToken) {
            throw malformedAnswer("the same page was offered again");
        }
        // Reached only when a further page is offered: with a limit of 3, a list of exactly 3
        // pages succeeds, and a token on the third page is an error.
        if (page == m_maxListPages) {
            throw malformedAnswer("a list of more than " + std::to_string(m_maxListPages) + " pages");
        }
        pageToken = next;
    }
    co_return documents;
}

// Splits the collection into its parent and its last name: "users/u1/notes" is asked at users/u1
// with the collectionId "notes", and "users" at the root with an empty parent. The answer comes in
// one piece, without pages, so it has to fit into kMaxListReplyBytes as a whole.
QCoro::Task<std::vector<CloudDocument>> DocStore::doQuery(CloudQuery query) {
    const auto segments = cloudPathSegments(query.collection);
    std::string parent;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        parent += (parent.empty() ? "" : "/") + segments[i];
    }
    Wire structured = {{"from", Wire::array({{{"collectionId", segments.back()}}})}};
    if (query.where) {
        // The name is passed as one element, so a dot in it is quoted and does not reach into a
        // map.
        const auto field = Wire{{"fieldPath", fieldPath({query.where->field})}};
        const auto& value = query.where->value;
        if (value.is<std::nullptr_t>() || (value.is<double>() && std::isnan(value.as<double>()))) {
            // The store compares with null and NaN only through its unary filters.
            structured["where"] = {
                {"unaryFilter",
                 {{"op", value.is<std::nullptr_t>() ? "IS_NULL" : "IS_NAN"}, {"field", field}}}};
        } else {
            structured["where"] = {
                {"fieldFilter", {{"field", field}, {"op", "EQUAL"}, {"value", encodeValue(value)}}}};
        }
    }
    if (query.orderBy) {
        structured["orderBy"] =
            Wire::array({{{"field", {{"fieldPath", fieldPath({query.orderBy->field})}}},
                          {"direction", query.orderBy->descending ? "DESCENDING" : "ASCENDING"}}});
    }
    if (query.limit) {
        structured["limit"] = *query.limit;
    }
    const Wire body = {{"structuredQuery", structured}};
    auto exchanging = exchange("POST", url(parent, ":runQuery"), QByteArray::fromStdString(body.dump()),
                               kMaxListReplyBytes);
    const auto reply = co_await std::move(exchanging);
    // A refused query may come as a list with one error entry, which refusal() unwraps.
    if (!succeeded(reply)) {
        throw refusal(reply);
    }
    const auto answer = parseAnswer(reply);
    if (!answer.is_array()) {
        throw malformedAnswer("a query's answer is not a list");
    }
    std::vector<CloudDocument> documents;
    for (const auto& entry : answer) {
        if (!entry.is_object()) {
            throw malformedAnswer("a query's answer holds no objects");
        }
        // Entries without a document carry other details, such as the read time when nothing
        // matched. They are passed over, so a query without matches gives an empty vector.
        if (entry.contains("document")) {
            documents.push_back(decodeDocument(entry["document"], documentsName()));
        }
    }
    co_return documents;
}

// Each call makes a store of its own, which finds the core and authentication plug-ins through the
// registry.
std::shared_ptr<CloudStorePlugin> createCloudStorePlugin() {
    return std::make_shared<DocStore>();
}

} // namespace hc
