#include "app/ui/app_settings_controller.h"

#include <QLocale>

#include "app/l10n/app_locale.h"

namespace hc {

const std::vector<LanguageOption>& applicationLanguages() {
    static const std::vector<LanguageOption> languages = {
        {"en", QStringLiteral("English")},    {"de", QStringLiteral("Deutsch")},
        {"fr", QStringLiteral("Français")},   {"bg", QStringLiteral("Български")},
        {"es", QStringLiteral("Español")},    {"it", QStringLiteral("Italiano")},
        {"nl", QStringLiteral("Nederlands")}, {"pt", QStringLiteral("Português")},
        {"tr", QStringLiteral("Türkçe")},     {"pl", QStringLiteral("Polski")},
        {"ru", QStringLiteral("Русский")},    {"da", QStringLiteral("Dansk")},
        {"zh", QStringLiteral("中文")},       {"ja", QStringLiteral("日本語")},
    };
    return languages;
}

std::string listedPlatformLanguageCode() {
    const QString name = QLocale::system().name();
    const std::string code = canonicalLanguageCode(AppLocale::fromName(name.toStdString()).languageCode());
    for (const auto& option : applicationLanguages()) {
        if (option.code == code) {
            return code;
        }
    }
    return applicationLanguages().front().code;
}

AppSettingsController::AppSettingsController(PreferenceStore&, CloudUserRepository&, QObject* parent)
    : StateController<AppSettingsState>(AppSettingsState{}, parent) {
    on<SettingsLoadRequested>([this](SettingsLoadRequested) -> Handler {
        update([](AppSettingsState& s) { s.languageCode = listedPlatformLanguageCode(); });
        co_return;
    });
    on<PrivacySettingsLoadRequested>([](PrivacySettingsLoadRequested) -> Handler { co_return; });
    on<LanguageSettingChanged>([this](LanguageSettingChanged event) -> Handler {
        update([&](AppSettingsState& s) {
            if (event.setting == LanguageSetting::systemLanguage) {
                s.languageCode = listedPlatformLanguageCode();
            }
            s.languageSetting = event.setting;
        });
        co_return;
    });
    on<LanguageCodeChanged>([this](LanguageCodeChanged event) -> Handler {
        update([&](AppSettingsState& s) { s.languageCode = event.code; });
        co_return;
    });
    on<ThemeModeChanged>([this](ThemeModeChanged event) -> Handler {
        update([&](AppSettingsState& s) { s.themeMode = event.mode; });
        co_return;
    });
}

} // namespace hc
