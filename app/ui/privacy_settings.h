#pragma once
// The user's five privacy consents, their JSON form, and where a signed-in user keeps them in the cloud:
// the document "users/<uid>/settings/data privacy settings", reached through a replaceable store.
#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/base/value.h"

namespace hc {

inline constexpr const char* kPrivacySettingsPreference = "dataPrivacySettings";

struct DataPrivacySettings {
    bool sendErrorReports = false;
    bool sendSoftwareImprovementData = false;
    bool usePersonalDataForExportFiles = false;
    bool sendPushNotifications = false;
    bool sendNewsletter = false;

    auto fields() const {
        return tieFields(*this, sendErrorReports, sendSoftwareImprovementData, usePersonalDataForExportFiles,
                         sendPushNotifications, sendNewsletter);
    }
    bool operator==(const DataPrivacySettings&) const = default;
};

// A missing key or null reads as false; any other value that is not a boolean (or a value that is not an
// object) is a TypeError.
DataPrivacySettings dataPrivacySettingsFromJson(const nlohmann::json& json);
// The five keys in their fixed order.
nlohmann::ordered_json dataPrivacySettingsToJson(const DataPrivacySettings& settings);

// "users/<uid>/settings/data privacy settings".
std::string privacySettingsDocumentPath(const std::string& uid);

// The cloud side of the consents: who is signed in, and the consents document of a user.
class PrivacySettingsStore {
public:
    virtual ~PrivacySettingsStore() = default;

    // The signed-in user's id. Fails with the cloud authentication's "permission-denied" error when
    // nobody is signed in, and with the authentication's own failure when it cannot be asked.
    virtual std::string signedInUserId() const = 0;
    // The document's data; none when the document does not exist.
    virtual QCoro::Task<std::optional<nlohmann::json>> readPrivacySettings(std::string uid) = 0;
    // Replaces the whole document.
    virtual QCoro::Task<> writePrivacySettings(std::string uid, nlohmann::json consents) = 0;

    // A consent the user withdraws is not used again in this run, also when the withdrawal could not be
    // stored (a full disk, no cloud) and a store still holds it as given. Storing it as given again ends
    // that.
    void noteChoice(const DataPrivacySettings& before, const DataPrivacySettings& chosen);
    void noteStored(const DataPrivacySettings& stored);
    // The stored consents without those withdrawn in this run.
    DataPrivacySettings inEffect(DataPrivacySettings stored) const;

private:
    DataPrivacySettings m_withdrawn;
};

// The signed-in user's consents. Fails when nobody is signed in; a failed or empty read is logged at
// debug level and gives all five consents false. Reads in every edition.
QCoro::Task<DataPrivacySettings> loadPrivacySettingsFromCloud(PrivacySettingsStore& store);

// Writes the consents as the signed-in user's document; does nothing where the edition does not enable
// export to the cloud. Fails when nobody is signed in or the write fails.
QCoro::Task<> savePrivacySettingsToCloud(PrivacySettingsStore& store, DataPrivacySettings settings);

} // namespace hc
