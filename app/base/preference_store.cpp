/*
 * Keeps preferences as one JSON object on disk and holds no copy of it in memory. Each read parses
 * the file anew, looks up the prefixed key and checks the entry's type before converting it. Each
 * change goes through put(), which loads the whole object, alters one entry and hands the result
 * to store() for an atomic write. The work is done synchronously inside the coroutines, and
 * failures reach the caller through the returned task.
 */
#include "app/base/preference_store.h"

#include <fstream>
#include <sstream>

#include "app/base/atomic_file.h"
#include "app/base/errors.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"

namespace hc {
namespace {

std::filesystem::path defaultFile() {
    const auto folder = KnownFolders::instance().configuration();
    if (!folder) {
        throw StateError("No configuration folder for the preferences");
    }
    // Without a configuration folder the default constructor throws, so no store exists with an
    // empty path.
    return *folder / kPreferencesFileName;
}

std::string typeName(const nlohmann::json& value) {
    if (value.is_boolean()) {
        return "a truth value";
    }
    if (value.is_string()) {
        return "a text";
    }
    if (value.is_array()) {
        return "a list";
    }
    // Other kinds use the JSON library's own name, so a stored 42 is reported as "a number".
    return std::string("a ") + value.type_name();
}

[[noreturn]] void wrongType(const std::string& fullKey, const nlohmann::json& value,
                            const std::string& wanted) {
    throw TypeError("Preference \"" + fullKey + "\" holds " + typeName(value) + ", not " + wanted);
}

} // namespace

PreferenceStore::PreferenceStore() : m_file(defaultFile()) {}

PreferenceStore::PreferenceStore(std::filesystem::path file) : m_file(std::move(file)) {}

std::string PreferenceStore::prefixedKey(const std::string& key) const {
    // No separator is added: "theme" becomes "haldentheme". Changing this would orphan the entries
    // already saved.
    return keyPrefix + key;
}

nlohmann::json PreferenceStore::load() const {
    std::error_code ec;
    if (!std::filesystem::exists(m_file, ec)) {
        // A missing file is the normal first-run state: it reads as empty and is not created until
        // something is stored.
        return nlohmann::json::object();
    }
    std::ifstream in(m_file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, malformed text yields a discarded value. Valid JSON that is not
    // an object, such as [1], is refused too, because the callers look entries up by key.
    auto entries = nlohmann::json::parse(text.str(), nullptr, false);
    if (in.bad() || entries.is_discarded() || !entries.is_object()) {
        // Keep the unreadable file for inspection and start afresh rather than failing every read.
        auto aside = m_file;
        aside += ".corrupt";
        // A failed rename only adds its reason to the log line; the caller still gets an empty
        // object.
        std::filesystem::rename(m_file, aside, ec);
        logError("Preferences file " + m_file.string() + " could not be read; moved aside to " +
                 aside.string() + (ec ? " (failed: " + ec.message() + ")" : ""));
        return nlohmann::json::object();
    }
    return entries;
}

void PreferenceStore::store(const nlohmann::json& entries) const {
    std::error_code ec;
    if (m_file.has_parent_path()) {
        // The error code is not examined here; if the folder is still missing, the write below
        // reports the failure.
        std::filesystem::create_directories(m_file.parent_path(), ec);
    }
    try {
        writeFileAtomically(m_file, entries.dump(2), FileAccess::ownerOnly);
    } catch (const AppException& e) {
        const std::string cause = "Could not save preferences to " + m_file.string() + ": " + e.message();
        logError(cause);
        throw AppException(cause);
    }
}

// Reloading before the change keeps entries that another store on the same file has written since.
// A null value means removal, so null is never stored as an entry, and removing an absent key
// leaves the file untouched.
void PreferenceStore::put(const std::string& key, nlohmann::json value) const {
    auto entries = load();
    if (value.is_null()) {
        if (!entries.contains(key)) {
            return;
        }
        entries.erase(key);
    } else {
        entries[key] = std::move(value);
    }
    store(entries);
}

QCoro::Task<std::optional<bool>> PreferenceStore::readBool(std::string key) {
    const auto fullKey = prefixedKey(key);
    const auto entries = load();
    const auto it = entries.find(fullKey);
    if (it == entries.end()) {
        co_return std::nullopt;
    }
    if (!it->is_boolean()) {
        wrongType(fullKey, *it, "a truth value");
    }
    co_return it->get<bool>();
}

QCoro::Task<std::optional<std::string>> PreferenceStore::readString(std::string key) {
    const auto fullKey = prefixedKey(key);
    const auto entries = load();
    const auto it = entries.find(fullKey);
    if (it == entries.end()) {
        co_return std::nullopt;
    }
    if (!it->is_string()) {
        wrongType(fullKey, *it, "a text");
    }
    co_return it->get<std::string>();
}

QCoro::Task<> PreferenceStore::writeValue(std::string key, bool value) {
    // A QCoro task starts running when called, so the file is already written when this returns; a
    // failure waits in the task until it is awaited.
    put(prefixedKey(key), value);
    co_return;
}

QCoro::Task<> PreferenceStore::writeValue(std::string key, std::string value) {
    put(prefixedKey(key), std::move(value));
    co_return;
}

QCoro::Task<> PreferenceStore::removeValue(std::string key) {
    put(prefixedKey(key), nullptr);
    co_return;
}

QCoro::Task<> PreferenceStore::saveLastUsedDevices(std::vector<std::string> devices) {
    put(prefixedKey("lastUsedDevices"), devices);
    co_return;
}

QCoro::Task<std::optional<std::vector<std::string>>> PreferenceStore::readLastUsedDevices() {
    const auto fullKey = prefixedKey("lastUsedDevices");
    const auto entries = load();
    const auto it = entries.find(fullKey);
    if (it == entries.end()) {
        co_return std::nullopt;
    }
    // An empty list passes this check and comes back as an empty vector, distinct from the nullopt
    // of a key never saved.
    if (!it->is_array() ||
        !std::all_of(it->begin(), it->end(), [](const auto& v) { return v.is_string(); })) {
        wrongType(fullKey, *it, "a list of texts");
    }
    co_return it->get<std::vector<std::string>>();
}

} // namespace hc
