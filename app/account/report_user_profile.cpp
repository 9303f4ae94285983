/*
 * Fetches the contact data for a report in two steps, the consents and then the profile, each
 * trying the cloud before the local preferences. The profile is not read at all until
 * usePersonalDataForExportFiles is found true.
 */
#include "app/account/report_user_profile.h"

#include "app/base/log.h"
#include "app/base/preference_store.h"
#include "app/cloud/cloud_user_repository.h"
#include "app/ui/privacy_settings.h"
#include "plugins/cloud/cloud_error.h"

namespace hc {

namespace {

bool isSignedOut(const CloudError& error) {
    return error.code() == "permission-denied";
}

} // namespace

QCoro::Task<std::optional<UserProfile>> readReportUserProfile(PrivacySettingsStore& privacy,
                                                              CloudUserRepository& users,
                                                              PreferenceStore& preferences) {
    DataPrivacySettings consents;
    // Carries the failed cloud read out of the catch block, since co_await is not allowed inside a
    // handler.
    bool fromCloud = false;
    try {
        auto load = loadPrivacySettingsFromCloud(privacy);
        consents = co_await load;
        fromCloud = true;
    } catch (const Failure& failure) {
        logDebug("Failed to read data privacy settings: " + failure.textForm());
    }
    if (!fromCloud) {
        auto read = preferences.readString(kPrivacySettingsPreference);
        const std::optional<std::string> stored = co_await read;
        if (stored) {
            consents = privacy.inEffect(dataPrivacySettingsFromJson(nlohmann::json::parse(*stored)));
        }
    }
    if (!consents.usePersonalDataForExportFiles) {
        co_return std::nullopt;
    }
    std::optional<UserProfile> profile;
    try {
        auto read = users.readUserProfileFromCloud();
        profile = co_await read;
    } catch (const CloudError& error) {
        // Only permission-denied goes on to the local profile; another cloud error reaches the
        // caller, so it is not answered with local data.
        if (!isSignedOut(error)) {
            throw;
        }
    }
    // Still empty after permission-denied or when the cloud read gave no profile; both go on to
    // the preference.
    if (profile) {
        co_return profile;
    }
    auto read = preferences.readString(kUserProfilePreference);
    const std::optional<std::string> stored = co_await read;
    if (!stored) {
        co_return std::nullopt;
    }
    co_return userProfileFromJson(Json::parse(*stored));
}

} // namespace hc
