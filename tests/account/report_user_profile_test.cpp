#include <gtest/gtest.h>

#include <map>

#include "app/account/report_user_profile.h"
#include "app/base/preference_store.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/privacy_settings.h"
#include "tests/account/cloud_account_fixture.h"

namespace hc::test {
namespace {

// The consents documents in memory; the signed-in user is the repository's.
class MemoryConsents : public PrivacySettingsStore {
public:
    // Keeps only a reference, so the repository must outlive this object.
    explicit MemoryConsents(CloudUserRepository& users) : m_users(users) {}

    // Keyed by user id and public, so that a test can place or change a consent directly.
    std::map<std::string, nlohmann::json> documents;

    std::string signedInUserId() const override { return m_users.currentUserId(); }
    // The id is taken by value, so the coroutine owns its copy even if it runs after the caller's
    // text is gone. A user without a document gives nullopt, not a null JSON value.
    QCoro::Task<std::optional<nlohmann::json>> readPrivacySettings(std::string uid) override {
        const auto it = documents.find(uid);
        co_return it == documents.end() ? std::nullopt : std::optional<nlohmann::json>(it->second);
    }
    QCoro::Task<> writePrivacySettings(std::string uid, nlohmann::json consents) override {
        documents[uid] = std::move(consents);
        co_return;
    }

private:
    CloudUserRepository& m_users;
};

// All other consents keep their defaults. The result is the same text the preferences hold, so it
// serves both for storing and for comparing.
std::string consentsText(bool personalData) {
    DataPrivacySettings consents;
    consents.usePersonalDataForExportFiles = personalData;
    return dataPrivacySettingsToJson(consents).dump();
}

UserProfile profileNamed(const std::string& name) {
    UserProfile profile;
    profile.name = name;
    profile.email = "ada@example.com";
    return profile;
}

class ReportUserProfileTest : public CloudAccountTest {
protected:
    std::optional<UserProfile> read() { return runTask(readReportUserProfile(consents, users, preferences)); }
    // An empty argument leaves the stored value as it is and does not remove it, so a test that
    // needs a clean state must remove the keys itself.
    void storeInPreferences(std::optional<bool> personalData, std::optional<UserProfile> profile) {
        if (personalData) {
            runTask(preferences.writeValue(kPrivacySettingsPreference, consentsText(*personalData)));
        }
        if (profile) {
            runTask(preferences.writeValue(kUserProfilePreference, userProfileToJson(*profile).dump()));
        }
    }

    // Members are built in this order and destroyed in reverse: the store needs the folder's path,
    // and the folder must still exist while the store does.
    TempDir preferencesFolder;
    PreferenceStore preferences{preferencesFolder.path() / kPreferencesFileName};
    MemoryConsents consents{users};
};

// The report consent withdrawn while the configuration folder is full: the file keeps "given", yet
// neither the report nor a reload of the consents uses it again in this run; given again with room, it
// holds.
TEST_F(ReportUserProfileTest, AConsentWithdrawnButNotStoredIsNotUsedAgainInTheRun) {
    storeInPreferences(true, profileNamed("Ada Lind"));
    AppSettingsController settings(preferences, consents);
    settings.add(PrivacySettingsLoadRequested{});
    ASSERT_TRUE(settings.state().usePersonalDataForExportFiles);
    ASSERT_TRUE(read().has_value());

    {
        // The limit holds only within the braces, so the checks that follow run with writing
        // possible again.
        const FileSizeLimit limit(16);
        settings.add(UsePersonalDataForExportFilesToggled{});
    }
    EXPECT_FALSE(settings.state().usePersonalDataForExportFiles);
    EXPECT_EQ(settings.state().saveFailures, 1);
    // Shows that the file and the run now disagree; without this, the empty result below could
    // simply come from a stored "no".
    ASSERT_EQ(runTask(preferences.readString(kPrivacySettingsPreference)), consentsText(true))
        << "the file still holds the consent";
    EXPECT_EQ(read(), std::nullopt);
    // The reload meets the stored "yes" again and must not bring it back.
    settings.add(PrivacySettingsLoadRequested{});
    EXPECT_FALSE(settings.state().usePersonalDataForExportFiles);

    // Given again while the folder is full: not stored, so not in effect either.
    {
        const FileSizeLimit limit(16);
        settings.add(UsePersonalDataForExportFilesToggled{});
    }
    EXPECT_FALSE(settings.state().usePersonalDataForExportFiles);
    EXPECT_EQ(settings.state().saveFailures, 2);
    EXPECT_EQ(read(), std::nullopt);

    // The failed attempt left the consent off, so this toggle turns it on. The write succeeds and
    // the failure count stays at 2.
    settings.add(UsePersonalDataForExportFilesToggled{});
    EXPECT_TRUE(settings.state().usePersonalDataForExportFiles);
    EXPECT_EQ(settings.state().saveFailures, 2);
    EXPECT_EQ(read(), profileNamed("Ada Lind"));
}

TEST_F(ReportUserProfileTest, SignedOutTheConsentAndProfileComeFromThePreferences) {
    struct Case {
        std::optional<bool> personalData;
        bool profileStored;
        bool shown;
    };
    // Consent and profile are both needed: a consent never given counts as refused, and a consent
    // without a stored profile gives no profile.
    const Case cases[] = {
        {std::nullopt, true, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        // Both keys are cleared first, since storeInPreferences would otherwise leave the previous
        // case's values in place.
        runTask(preferences.removeValue(kPrivacySettingsPreference));
        runTask(preferences.removeValue(kUserProfilePreference));
        storeInPreferences(c.personalData,
                           c.profileStored ? std::optional(profileNamed("Ada Lind")) : std::nullopt);
        const auto profile = read();
        ASSERT_EQ(profile.has_value(), c.shown) << c.personalData.value_or(false) << c.profileStored;
        if (c.shown) {
            EXPECT_EQ(*profile, profileNamed("Ada Lind"));
        }
    }
    EXPECT_NE(logText().find("Failed to read data privacy settings: "), std::string::npos);
}

TEST_F(ReportUserProfileTest, SignedInTheCloudConsentAndProfileHold) {
    signIn();
    runTask(users.saveUserProfileCloud(profileNamed("Ada Cloud")));
    // The preferences say yes and hold another profile; the signed-in user's own choices hold.
    storeInPreferences(true, profileNamed("Ada Local"));
    // Placed under the signed-in user's id. It says no while the preferences say yes, so an empty
    // result proves that the preferences were not asked.
    consents.documents[uid] = nlohmann::json::parse(consentsText(false));
    EXPECT_FALSE(read().has_value());
    consents.documents[uid] = nlohmann::json::parse(consentsText(true));
    const auto profile = read();
    ASSERT_TRUE(profile.has_value());
    // The two stored profiles differ in name, so the name tells which source was used.
    EXPECT_EQ(profile->name, "Ada Cloud");
}

} // namespace
} // namespace hc::test
