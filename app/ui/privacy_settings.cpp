/*
 * Turns a user's five privacy consents into JSON and back, and loads and saves them through a
 * PrivacySettingsStore. A load that fails gives default settings and a line in the debug log,
 * while a save that fails throws an AppException. The store also keeps a mark for each withdrawn
 * consent; a loaded document passes through inEffect, so an older stored "yes" does not bring such
 * a consent back.
 */
#include "app/ui/privacy_settings.h"

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/log.h"

namespace hc {
namespace {

struct ConsentKey {
    const char* key;
    bool DataPrivacySettings::*consent;
};

// Ties each field name in the document to its member. Reading and writing both go through this
// table, so a changed name no longer finds the values stored under the old one.
constexpr ConsentKey kConsentKeys[] = {
    {"sendErrorReports", &DataPrivacySettings::sendErrorReports},
    {"sendSoftwareImprovementData", &DataPrivacySettings::sendSoftwareImprovementData},
    {"usePersonalDataForExportFiles", &DataPrivacySettings::usePersonalDataForExportFiles},
    {"sendPushNotifications", &DataPrivacySettings::sendPushNotifications},
    {"sendNewsletter", &DataPrivacySettings::sendNewsletter},
};

QCoro::Task<DataPrivacySettings> readStoredSettings(PrivacySettingsStore& store, std::string uid) {
    auto reading = store.readPrivacySettings(uid);
    const auto document = co_await std::move(reading);
    if (!document) {
        throw StateError("The document " + privacySettingsDocumentPath(uid) + " does not exist");
    }
    if (!document->is_object()) {
        throw TypeError("The document " + privacySettingsDocumentPath(uid) + " holds " +
                        document->type_name() + ", not an object");
    }
    co_return dataPrivacySettingsFromJson(*document);
}

} // namespace

std::string privacySettingsDocumentPath(const std::string& uid) {
    return "users/" + uid + "/settings/data privacy settings";
}

DataPrivacySettings dataPrivacySettingsFromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        throw TypeError(std::string("Data privacy settings must be an object, not ") + json.type_name());
    }
    DataPrivacySettings settings;
    for (const auto& [key, consent] : kConsentKeys) {
        const auto it = json.find(key);
        // A missing or null consent keeps its default, so documents written before a consent
        // existed can still be read. A value of another type, such as "true" in quotes, fails the
        // whole read.
        if (it == json.end() || it->is_null()) {
            continue;
        }
        if (!it->is_boolean()) {
            throw TypeError(std::string("The consent \"") + key + "\" holds " + it->type_name() +
                            ", not a boolean");
        }
        settings.*consent = it->get<bool>();
    }
    return settings;
}

nlohmann::ordered_json dataPrivacySettingsToJson(const DataPrivacySettings& settings) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, consent] : kConsentKeys) {
        json[key] = settings.*consent;
    }
    return json;
}

namespace {

// The same members as in kConsentKeys; a new consent has to be added to both lists, or its
// withdrawal is not tracked.
constexpr bool DataPrivacySettings::*kConsents[] = {
    &DataPrivacySettings::sendErrorReports, &DataPrivacySettings::sendSoftwareImprovementData,
    &DataPrivacySettings::usePersonalDataForExportFiles, &DataPrivacySettings::sendPushNotifications,
    &DataPrivacySettings::sendNewsletter};

} // namespace

// Marks only a step from given to not given. Giving the consent again does not remove the mark
// here; that is left to noteStored.
void PrivacySettingsStore::noteChoice(const DataPrivacySettings& before, const DataPrivacySettings& chosen) {
    for (const auto consent : kConsents) {
        if (before.*consent && !(chosen.*consent)) {
            m_withdrawn.*consent = true;
        }
    }
}

void PrivacySettingsStore::noteStored(const DataPrivacySettings& stored) {
    for (const auto consent : kConsents) {
        // A stored "yes" lifts the mark; a stored "no" leaves it as it is.
        if (stored.*consent) {
            m_withdrawn.*consent = false;
        }
    }
}

// Can only switch consents off: a stored newsletter consent of true with a mark becomes false,
// while a stored false stays false.
DataPrivacySettings PrivacySettingsStore::inEffect(DataPrivacySettings stored) const {
    for (const auto consent : kConsents) {
        if (m_withdrawn.*consent) {
            stored.*consent = false;
        }
    }
    return stored;
}

QCoro::Task<DataPrivacySettings> loadPrivacySettingsFromCloud(PrivacySettingsStore& store) {
    // Outside the try, so an exception from here reaches the caller instead of turning into
    // defaults.
    const std::string uid = store.signedInUserId();
    try {
        auto reading = readStoredSettings(store, uid);
        const DataPrivacySettings settings = co_await std::move(reading);
        co_return store.inEffect(settings);
    } catch (const std::exception& e) {
        logDebug("Failed to data privacy settings: " + describe(e));
    }
    co_return DataPrivacySettings{};
}

QCoro::Task<> savePrivacySettingsToCloud(PrivacySettingsStore& store, DataPrivacySettings settings) {
    // Without a company configuration, or with the export to the cloud switched off, nothing is
    // written and the caller sees a normal end.
    if (!hasCompanyConfig() || !companyConfig().enableExportToCloud) {
        co_return;
    }
    const std::string uid = store.signedInUserId();
    try {
        auto writing = store.writePrivacySettings(uid, nlohmann::json(dataPrivacySettingsToJson(settings)));
        co_await std::move(writing);
    } catch (const std::exception& e) {
        throw AppException("Failed to save data privacy settings: " + describe(e));
    }
}

} // namespace hc
