#pragma once
// Stand-in for the application settings controller until its own implementation lands: it holds the
// settings state with the listed platform language and applies changes of language and theme mode in
// memory only (nothing is read from or written to the preference store or the cloud yet).
#include <QString>
#include <string>
#include <vector>

#include "app/base/enum_names.h"
#include "app/base/state_controller.h"
#include "app/ui/theme.h"

namespace hc {

class PreferenceStore;
class CloudUserRepository;

HC_ENUM(LanguageSetting, systemLanguage, userDefinedLanguage)

struct AppSettingsState {
    ThemeMode themeMode = ThemeMode::system;
    std::string languageCode = "en";
    LanguageSetting languageSetting = LanguageSetting::systemLanguage;
    bool sendErrorReports = false;
    bool sendSoftwareImprovementData = false;
    bool usePersonalDataForExportFiles = false;
    bool sendPushNotifications = false;
    bool sendNewsletter = false;

    bool operator==(const AppSettingsState&) const = default;
};

// One offered language: its code and its own name.
struct LanguageOption {
    std::string code;
    QString label;
};
// The fourteen languages of the language choice, in their fixed order.
const std::vector<LanguageOption>& applicationLanguages();
// The platform's language code when it is one of applicationLanguages, else "en".
std::string listedPlatformLanguageCode();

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

class AppSettingsController : public StateController<AppSettingsState> {
public:
    AppSettingsController(PreferenceStore& preferences, CloudUserRepository& cloudUsers,
                          QObject* parent = nullptr);
};

} // namespace hc
