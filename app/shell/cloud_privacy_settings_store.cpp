#include "app/shell/cloud_privacy_settings_store.h"

namespace hc {
namespace {

// A user id with a "/" in it would address another document: refused as an invalid argument.
std::string documentPath(const std::string& uid) {
    return joinCloudPath({"users", uid, "settings", "data privacy settings"});
}

} // namespace

std::string CloudPrivacySettingsStore::signedInUserId() const {
    return m_users.currentUserId();
}

QCoro::Task<std::optional<nlohmann::json>> CloudPrivacySettingsStore::readPrivacySettings(std::string uid) {
    auto store = m_users.store();
    auto reading = store->readDocument(documentPath(uid));
    std::optional<nlohmann::json> document = co_await std::move(reading);
    co_return document;
}

QCoro::Task<> CloudPrivacySettingsStore::writePrivacySettings(std::string uid, nlohmann::json consents) {
    auto store = m_users.store();
    auto writing = store->writeDocument(documentPath(uid), std::move(consents), false);
    co_await std::move(writing);
}

} // namespace hc
