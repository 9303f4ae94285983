#pragma once
// The application-wide settings: colour mode and language (kept in the preference store) and the
// user's five privacy consents (kept in the signed-in user's cloud document where the edition enables
// export to the cloud, with the preference "dataPrivacySettings" as fallback). Changes are published
// first and stored afterwards; a change that cannot be stored is taken back (a withdrawn consent stays
// withdrawn for the run) and counted in saveFailures.
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/enum_names.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/ui/privacy_settings.h"
#include "app/ui/theme.h"

namespace hc {

class PreferenceStore;

HC_ENUM(LanguageSetting, systemLanguage, userDefinedLanguage)

inline constexpr const char* kThemeSettingPreference = "themeSetting";
inline constexpr const char* kLanguageSettingPreference = "languageSetting";
inline constexpr const char* kLanguageCodePreference = "languageCode";

struct AppSettingsState {
    ThemeMode themeMode = ThemeMode::system;
    std::string languageCode = "en";
    LanguageSetting languageSetting = LanguageSetting::systemLanguage;
    bool sendErrorReports = false;
    bool sendSoftwareImprovementData = false;
    bool usePersonalDataForExportFiles = false;
    bool sendPushNotifications = false;
    bool sendNewsletter = false;
    // Counts the choices that could not be stored; the frame tells the user of each.
    int saveFailures = 0;

    DataPrivacySettings privacySettings() const {
        return {sendErrorReports, sendSoftwareImprovementData, usePersonalDataForExportFiles,
                sendPushNotifications, sendNewsletter};
    }
    void setPrivacySettings(const DataPrivacySettings& settings);

    auto fields() const {
        return tieFields(*this, languageSetting, themeMode, languageCode, sendErrorReports,
                         sendSoftwareImprovementData, usePersonalDataForExportFiles, sendPushNotifications,
                         sendNewsletter, saveFailures);
    }
    bool operator==(const AppSettingsState&) const = default;
};

// One offered language: its code and its own name.
struct LanguageOption {
    std::string code;
    QString label;
};
// The fourteen languages of the language choice, in their fixed order.
const std::vector<LanguageOption>& applicationLanguages();

// The language code of the platform's current locale, a deprecated subtag replaced by its preferred
// value ("iw" gives "he"); not compared with applicationLanguages.
std::string platformLanguageCode();
// Test seam: the platform locale's name ("sv_SE") in place of the system's; none restores the system's.
void setPlatformLocaleNameForTests(std::optional<std::string> name);
// The code when it is one of applicationLanguages, else "en".
std::string listedLanguageCode(const std::string& code);

struct SettingsLoadRequested {};
struct PrivacySettingsLoadRequested {};
struct LanguageSettingChanged {
    LanguageSetting setting;
};
struct LanguageCodeChanged {
    std::string code;
};
struct ThemeModeChanged {
    ThemeMode mode;
};
// The privacy-flag family: each inverts one consent.
struct SendErrorReportsToggled {};
struct SendSoftwareImprovementDataToggled {};
struct UsePersonalDataForExportFilesToggled {};
struct SendPushNotificationsToggled {};
struct SendNewsletterToggled {};
struct PrivacySettingsCleared {};

class AppSettingsController : public StateController<AppSettingsState> {
public:
    // Starts with the platform language code; the creator sends the two load events.
    AppSettingsController(PreferenceStore& preferences, PrivacySettingsStore& privacyStore,
                          QObject* parent = nullptr);

private:
    // Inverts the consent, then stores the consents in the cloud, or in the preference copy when that
    // fails or the edition does not enable export to the cloud.
    template <class Event> void onPrivacyFlagToggled(bool AppSettingsState::*consent);

    PreferenceStore& m_preferences;
    PrivacySettingsStore& m_privacyStore;
};

} // namespace hc
