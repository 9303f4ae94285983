/*
 * Finds release documents in the cloud store and turns them into UpdateManifest values. The
 * lookups for the latest release follow a pointer: a parent document holds the path of the newest
 * release document, which is read next. The lookups for the installed release query a collection
 * by version or build instead. These four check the platform before they ask the store, and their
 * errors reach whoever awaits them. The model name tables and the hash check work without the
 * store.
 */
#include "app/updates/update_manifest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include "plugins/cloud/cloud_error.h"
#include "plugins/plugin_registry.h"

namespace hc {
namespace {

std::shared_ptr<CloudStorePlugin> store() {
    return PluginRegistry::instance().get<CloudStorePlugin>(kCloudStorePluginName);
}

// The result refers into the document, so a caller has to keep the document alive while using it,
// as the lookups below do with their local copies.
const CloudValue& required(const CloudDocument& document, const std::string& field) {
    const auto found = document.fields.find(field);
    if (found == document.fields.end()) {
        throw TypeError("Release document " + document.path + " has no field \"" + field + "\"");
    }
    return found->second;
}

template <class T> const T& requiredAs(const CloudDocument& document, const std::string& field) {
    return required(document, field).as<T>();
}

// Only an absent field gives nullopt; one that is present is still read as a text.
std::optional<std::string> optionalText(const CloudDocument& document, const std::string& field) {
    const auto found = document.fields.find(field);
    if (found == document.fields.end()) {
        return std::nullopt;
    }
    return found->second.as<std::string>();
}

// Mirror entries may be stored as texts or integers; the integer 42 becomes "42", and other kinds
// are refused.
std::string valueText(const CloudValue& value) {
    if (value.is<std::string>()) {
        return value.as<std::string>();
    }
    if (value.is<std::int64_t>()) {
        return std::to_string(value.as<std::int64_t>());
    }
    throw TypeError("A mirror entry is " + kindWithArticle(value) + ", not a text");
}

std::string appReleaseCollection() {
    return std::string("update/halden/") + kUpdatePlatform;
}

// Takes the first document of the result, so the query's order decides which one wins when several
// match. An empty result throws with the caller's message.
QCoro::Task<UpdateManifest> firstOf(CloudQuery query, std::string missing) {
    auto querying = store()->runQuery(std::move(query));
    const auto documents = co_await std::move(querying);
    if (documents.empty()) {
        throw AppException(missing);
    }
    co_return UpdateManifest::fromDocument(documents.front());
}

} // namespace

UpdateManifest UpdateManifest::fromDocument(const CloudDocument& document) {
    UpdateManifest manifest;
    manifest.id = document.id;
    manifest.build = requiredAs<std::int64_t>(document, "build");
    manifest.timestamp = requiredAs<CloudTimestamp>(document, "timestamp");
    manifest.version = requiredAs<std::string>(document, "version");
    manifest.name = requiredAs<std::string>(document, "name");
    manifest.hash = requiredAs<std::string>(document, "hash");
    for (const auto& item : requiredAs<CloudValue::Array>(document, "mirror")) {
        manifest.mirror.push_back(valueText(item));
    }
    manifest.changelog = requiredAs<std::string>(document, "changelog");
    manifest.previousVersion = optionalText(document, "previousVersion");
    manifest.nextVersion = optionalText(document, "nextVersion");
    const auto& priority = requiredAs<std::string>(document, "priority");
    // The priority has to be spelled exactly as an enumerator's name, since an unknown one fails
    // the whole document rather than falling back to NORMAL.
    const auto known = enumFromName<UpdatePriority>(priority);
    if (!known) {
        throw TypeError("Unknown update priority \"" + priority + "\"");
    }
    manifest.priority = *known;
    manifest.forceUpdate = requiredAs<bool>(document, "forceUpdate");
    return manifest;
}

void ensureUpdateSupported() {
    // The string_view makes this a comparison of characters; two plain char pointers would be
    // compared by address.
    if (std::string_view(kUpdatePlatform) != "linux") {
        throw AppException("Updating is not supported on this platform");
    }
}

QCoro::Task<CloudDocument> getDocumentByPath(std::string path) {
    const auto segments = cloudPathSegments(path);
    if (segments.size() < 2) {
        throw AppException("Path must be at least 2 segments long");
    }
    // Pairs of collection and document; a trailing collection name reaches no further document.
    std::string documentPath = segments[0] + "/" + segments[1];
    // Starts at the fourth segment and adds whole pairs. "a/b/c/d" gives "a/b/c/d", while "a/b/c"
    // never enters the loop and gives "a/b".
    for (std::size_t i = 3; i < segments.size(); i += 2) {
        documentPath += "/" + segments[i - 1] + "/" + segments[i];
    }
    auto reading = store()->getDocument(documentPath);
    auto document = co_await std::move(reading);
    if (!document) {
        throw CloudError(kCloudStorePluginName, store_code::notFound, "No document at " + documentPath);
    }
    co_return std::move(*document);
}

// Two different answers for a missing key: an unknown name throws, while a known model without
// firmware releases gives an empty text that the caller has to expect.
std::string firmwareModelKey(const std::string& deviceName) {
    const auto device = deviceFromName(deviceName);
    if (!device) {
        throw AppException("Unknown instrument model: " + deviceName);
    }
    switch (*device) {
    case Device::norvellRiva5Plus:
        return "riva5_plus";
    case Device::norvellRiva5:
        return "riva5";
    case Device::norvellKado2:
        return "kado2";
    case Device::norvellBrioQ:
        return "brioq";
    case Device::norvellKado9:
        return "kado9";
    default:
        return {};
    }
}

// Kept as a table of its own because the names don't follow from the model keys: "kado2" goes with
// "Kado2.zip". Unlike the key lookup, it throws for an unknown name and for a model without an
// archive alike.
std::string firmwareArchiveName(const std::string& deviceName) {
    const auto device = deviceFromName(deviceName);
    if (device) {
        switch (*device) {
        case Device::norvellRiva5Plus:
            return "riva5_plus.zip";
        case Device::norvellRiva5:
            return "riva5.zip";
        case Device::norvellKado2:
            return "Kado2.zip";
        case Device::norvellBrioQ:
            return "brioq.zip";
        case Device::norvellKado9:
            return "Kado9.zip";
        default:
            break;
        }
    }
    throw AppException("No file name defined");
}

QCoro::Task<UpdateManifest> latestFirmwareRelease(std::string deviceName) {
    ensureUpdateSupported();
    const auto key = firmwareModelKey(deviceName);
    // The trailing collection name is dropped on reading, so for "riva5" this fetches the document
    // "firmware_update/riva5", which holds the path of the latest release.
    auto reading = getDocumentByPath("firmware_update/" + key + "/customer_release");
    const auto model = co_await std::move(reading);
    const auto& latestPath = requiredAs<std::string>(model, "latestVersion_customer_release");
    auto readingLatest = getDocumentByPath(latestPath);
    const auto latest = co_await std::move(readingLatest);
    co_return UpdateManifest::fromDocument(latest);
}

QCoro::Task<std::optional<UpdateManifest>> installedFirmwareRelease(std::string deviceName,
                                                                    std::string firmwareVersion) {
    ensureUpdateSupported();
    CloudQuery query;
    // The same path as in the latest lookup, but a query uses it in full, as the collection to
    // search.
    query.collection = "firmware_update/" + firmwareModelKey(deviceName) + "/customer_release";
    query.where = CloudQuery::Equal{"version", firmwareVersion};
    auto querying = store()->runQuery(std::move(query));
    const auto documents = co_await std::move(querying);
    // An installed version without a release document is an ordinary answer here, not an error as
    // in the application's lookup.
    if (documents.empty()) {
        co_return std::nullopt;
    }
    co_return UpdateManifest::fromDocument(documents.front());
}

QCoro::Task<UpdateManifest> installedAppManifest() {
    ensureUpdateSupported();
    CloudQuery query;
    query.collection = appReleaseCollection();
    query.where = CloudQuery::Equal{"build", kInstalledBuild};
    auto finding =
        firstOf(std::move(query), "No release document for build " + std::to_string(kInstalledBuild));
    co_return co_await std::move(finding);
}

QCoro::Task<UpdateManifest> latestAppManifest() {
    ensureUpdateSupported();
    auto readingApp = getDocumentByPath("update/halden");
    const auto app = co_await std::move(readingApp);
    const auto& latestPath = requiredAs<std::string>(app, std::string("latestVersion_") + kUpdatePlatform);
    auto readingLatest = getDocumentByPath(latestPath);
    const auto latest = co_await std::move(readingLatest);
    const auto version = latest.fields.find("manifestVersion");
    // The newest document is used only when its manifest version is 1. A different or absent
    // version leads to the query below, which looks among the version 1 documents by build.
    if (version != latest.fields.end() && version->second == CloudValue(1)) {
        co_return UpdateManifest::fromDocument(latest);
    }
    CloudQuery query;
    query.collection = appReleaseCollection();
    query.where = CloudQuery::Equal{"manifestVersion", 1};
    query.orderBy = CloudQuery::Order{"build", true};
    auto finding = firstOf(std::move(query), "No release document with manifest version 1");
    co_return co_await std::move(finding);
}

// A file that can't be opened or read to its end counts as a mismatch, so false doesn't tell a
// caller which of these happened.
bool hashMatches(const std::filesystem::path& file, const std::string& expectedHash) {
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly)) {
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads from the open file itself, so a large archive needn't be loaded into memory first.
    if (!hash.addData(&input)) {
        return false;
    }
    // Both sides get the same treatment: an expected "9F.." with a trailing line break equals a
    // computed "9f..".
    const auto actual = QString::fromLatin1(hash.result().toHex()).toLower().trimmed();
    return actual == QString::fromStdString(expectedHash).toLower().trimmed();
}

} // namespace hc
