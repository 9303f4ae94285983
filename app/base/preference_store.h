#pragma once
// The user's small lasting choices (language, theme, consents, update preferences, last-used instruments,
// profiles while signed out): typed entries behind the prefix "halden" in one JSON file in the user's
// configuration folder, written atomically and readable by the user only. Every read goes to the file, so
// a second store on the same file sees what the first one wrote.
#include <QCoro/QCoroTask>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace hc {

inline constexpr const char* kPreferencesFileName = "halden_preferences.json";

class PreferenceStore {
public:
    // The file in KnownFolders' configuration folder.
    PreferenceStore();
    explicit PreferenceStore(std::filesystem::path file);

    static constexpr const char* keyPrefix = "halden";

    const std::filesystem::path& file() const { return m_file; }
    std::string prefixedKey(const std::string& key) const;

    // None when the key has no entry; a TypeError when its entry is of another type.
    QCoro::Task<std::optional<bool>> readBool(std::string key);
    QCoro::Task<std::optional<std::string>> readString(std::string key);

    // Stores the value with its own type, replacing any earlier entry of the key. A file that cannot be
    // written is logged and raised as an AppException; the file keeps every entry it had.
    QCoro::Task<> writeValue(std::string key, bool value);
    QCoro::Task<> writeValue(std::string key, std::string value);
    QCoro::Task<> writeValue(std::string key, const char* value) {
        return writeValue(std::move(key), std::string(value));
    }
    QCoro::Task<> removeValue(std::string key);

    QCoro::Task<> saveLastUsedDevices(std::vector<std::string> devices);
    QCoro::Task<std::optional<std::vector<std::string>>> readLastUsedDevices();

private:
    // The stored entries; an unreadable file is moved aside and reads as empty.
    nlohmann::json load() const;
    void store(const nlohmann::json& entries) const;
    void put(const std::string& key, nlohmann::json value) const;

    std::filesystem::path m_file;
};

} // namespace hc
