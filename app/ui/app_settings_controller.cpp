/*
 * Holds the settings as one published state and turns events into changes of it, most followed by
 * a write. Language and theme go to the preference store as separate values, the consents to the
 * cloud or to a JSON copy in that store. The handlers are coroutines: they change the state before
 * they wait for a write, so the screen answers at once, then look at the outcome and correct the
 * state after a failure. Other events may change the state during a wait, so a correction touches
 * only the fields its own event concerns.
 */
#include "app/ui/app_settings_controller.h"

#include <QLocale>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/base/preference_store.h"
#include "app/l10n/app_locale.h"

namespace hc {
namespace {

// An empty value means that the system's locale is used. It is a function-local static, so it
// exists from the first call on, whatever the order of static initialisation.
std::optional<std::string>& platformLocaleOverride() {
    static std::optional<std::string> name;
    return name;
}

// A missing preference compares unequal to both names, so it ends at the system mode just as an
// unknown text does.
ThemeMode themeModeFromPreference(const std::optional<std::string>& stored) {
    if (stored == "light") {
        return ThemeMode::light;
    }
    if (stored == "dark") {
        return ThemeMode::dark;
    }
    return ThemeMode::system;
}

// Stores the consents in the cloud, or in the preference copy after a failure and where the edition does
// not enable export to the cloud (nothing else would store them there, and the PDF report reads that
// copy). Fails when the copy cannot be written. Touches no store after the copy's write.
QCoro::Task<> savePrivacySettings(PrivacySettingsStore& cloud, PreferenceStore& preferences,
                                  DataPrivacySettings settings) {
    const bool exportEnabled = hasCompanyConfig() && companyConfig().enableExportToCloud;
    // The failure is carried out of the try block in this flag because co_await is not allowed
    // inside a catch handler. It starts as true where export is off, so the copy is then written
    // even if the cloud call succeeds.
    bool needsCopy = !exportEnabled;
    try {
        auto saving = savePrivacySettingsToCloud(cloud, settings);
        co_await std::move(saving);
    } catch (const std::exception& e) {
        logDebug("Failed to save data privacy settings: " + describe(e));
        needsCopy = true;
    }
    if (needsCopy) {
        auto writing =
            preferences.writeValue(kPrivacySettingsPreference, dataPrivacySettingsToJson(settings).dump());
        co_await std::move(writing);
    }
}

// The language setting, then the code, as published; the store outlives the controller.
QCoro::Task<> storeLanguage(PreferenceStore& preferences, AppSettingsState published) {
    // The state comes in by value and lives in the coroutine's frame, so both writes belong to the
    // same choice even if the controller's state changes between them. If the first write throws,
    // the code is not written.
    auto settingWriting = preferences.writeValue(kLanguageSettingPreference, name(published.languageSetting));
    co_await std::move(settingWriting);
    auto codeWriting = preferences.writeValue(kLanguageCodePreference, published.languageCode);
    co_await std::move(codeWriting);
}

// Puts back the two language fields alone. Assigning the whole earlier state would also undo a
// theme or consent changed while the write was pending, and would lose failures counted meanwhile.
void restoreLanguage(AppSettingsState& s, const AppSettingsState& before) {
    s.languageSetting = before.languageSetting;
    s.languageCode = before.languageCode;
    ++s.saveFailures;
}

} // namespace

void AppSettingsState::setPrivacySettings(const DataPrivacySettings& settings) {
    sendErrorReports = settings.sendErrorReports;
    sendSoftwareImprovementData = settings.sendSoftwareImprovementData;
    usePersonalDataForExportFiles = settings.usePersonalDataForExportFiles;
    sendPushNotifications = settings.sendPushNotifications;
    sendNewsletter = settings.sendNewsletter;
}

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

std::string platformLanguageCode() {
    const std::string name = platformLocaleOverride().value_or(QLocale::system().name().toStdString());
    return canonicalLanguageCode(AppLocale::fromName(name).languageCode());
}

void setPlatformLocaleNameForTests(std::optional<std::string> name) {
    platformLocaleOverride() = std::move(name);
}

// The fallback is the first entry of the list, so English has to stay at the front: "de" gives
// "de", while "sv" is not listed and gives "en".
std::string listedLanguageCode(const std::string& code) {
    for (const auto& option : applicationLanguages()) {
        if (option.code == code) {
            return code;
        }
    }
    return applicationLanguages().front().code;
}

// The member pointer selects the consent, so the five events share one handler body. For a consent
// that is off, a toggle publishes true; if storing fails it returns to false and saveFailures
// grows by one. For a consent that is on, a toggle publishes false, and a failure only raises the
// counter.
template <class Event> void AppSettingsController::onPrivacyFlagToggled(bool AppSettingsState::*consent) {
    on<Event>([this, consent](Event) -> Handler {
        const DataPrivacySettings before = state().privacySettings();
        update([&](AppSettingsState& s) { s.*consent = !(s.*consent); });
        // savePrivacySettings: the cloud, or the preference copy.
        const DataPrivacySettings settings = state().privacySettings();
        // Read before the wait, because a further toggle of the same consent could change the
        // state before the outcome is known.
        const bool given = state().*consent;
        // A withdrawal holds from now on, whether or not it can be stored.
        m_privacyStore.noteChoice(before, settings);
        auto saving = awaitOutcome(savePrivacySettings(m_privacyStore, m_preferences, settings));
        const auto saved = co_await std::move(saving);
        if (saved) {
            m_privacyStore.noteStored(settings);
            co_return;
        }
        // A consent given but not stored is not in effect; the screen shows it as not given.
        update([&](AppSettingsState& s) {
            // Clears this one flag instead of restoring all of the earlier consents, which could
            // bring back another one withdrawn in the meantime.
            if (given) {
                s.*consent = false;
            }
            ++s.saveFailures;
        });
    });
}

AppSettingsController::AppSettingsController(PreferenceStore& preferences, PrivacySettingsStore& privacyStore,
                                             QObject* parent)
    : StateController<AppSettingsState>(
          [] {
              AppSettingsState initial;
              initial.languageCode = platformLanguageCode();
              return initial;
          }(),
          parent),
      m_preferences(preferences), m_privacyStore(privacyStore) {
    on<SettingsLoadRequested>([this](SettingsLoadRequested) -> Handler {
        auto themeReading = m_preferences.readString(kThemeSettingPreference);
        const auto theme = co_await std::move(themeReading);
        auto settingReading = m_preferences.readString(kLanguageSettingPreference);
        const auto setting = co_await std::move(settingReading);
        // An absent setting compares unequal to the name, so a first start follows the system
        // language.
        const bool userDefined = setting == name(LanguageSetting::userDefinedLanguage);
        std::optional<std::string> storedCode;
        if (userDefined) {
            auto codeReading = m_preferences.readString(kLanguageCodePreference);
            storedCode = co_await std::move(codeReading);
        }
        // All values are read before this single update, so listeners never see a loaded theme
        // beside a language that is still to come.
        update([&](AppSettingsState& s) {
            s.themeMode = themeModeFromPreference(theme);
            s.languageSetting =
                userDefined ? LanguageSetting::userDefinedLanguage : LanguageSetting::systemLanguage;
            // A stored code is taken as it is. Without one, even when the setting says
            // user-defined, the current code is reduced to a listed language: a platform code "sv"
            // becomes "en", "fr" stays.
            s.languageCode = storedCode ? *storedCode : listedLanguageCode(s.languageCode);
        });
    });
    on<PrivacySettingsLoadRequested>([this](PrivacySettingsLoadRequested) -> Handler {
        try {
            auto loading = loadPrivacySettingsFromCloud(m_privacyStore);
            const DataPrivacySettings settings = co_await std::move(loading);
            update([&](AppSettingsState& s) { s.setPrivacySettings(settings); });
            // Leaves the handler once the cloud has answered; the preference copy below is reached
            // only after an exception.
            co_return;
        } catch (const std::exception& e) {
            logDebug("Failed to read data privacy settings: " + describe(e));
        }
        // Signed out, only the PDF-report consent is taken from the preference copy.
        auto reading = m_preferences.readString(kPrivacySettingsPreference);
        const auto text = co_await std::move(reading);
        // Without a copy the consents keep the values they had, which are all false at the start.
        if (!text) {
            co_return;
        }
        const DataPrivacySettings stored =
            m_privacyStore.inEffect(dataPrivacySettingsFromJson(nlohmann::json::parse(*text)));
        update([&](AppSettingsState& s) {
            s.usePersonalDataForExportFiles = stored.usePersonalDataForExportFiles;
        });
    });
    // A choice that cannot be stored would be gone at the next start: the screen goes back to what will
    // be there then, and says so.
    on<LanguageSettingChanged>([this](LanguageSettingChanged event) -> Handler {
        const AppSettingsState before = state();
        // Only the switch to the system language replaces the code: with "fr" chosen on a German
        // platform it becomes "de". The switch to user-defined keeps the current code as the
        // user's choice until another is picked.
        if (event.setting == LanguageSetting::systemLanguage) {
            update([](AppSettingsState& s) { s.languageCode = platformLanguageCode(); });
        }
        update([&](AppSettingsState& s) { s.languageSetting = event.setting; });
        // Taken after both updates, so the new setting is stored together with the code that
        // belongs to it.
        auto storing = awaitOutcome(storeLanguage(m_preferences, state()));
        const auto stored = co_await std::move(storing);
        if (!stored) {
            update([&](AppSettingsState& s) { restoreLanguage(s, before); });
        }
    });
    // Leaves the language setting alone and stores it again beside the new code. The code is read
    // back at the next start only if that setting is user-defined.
    on<LanguageCodeChanged>([this](LanguageCodeChanged event) -> Handler {
        const AppSettingsState before = state();
        update([&](AppSettingsState& s) { s.languageCode = event.code; });
        auto storing = awaitOutcome(storeLanguage(m_preferences, state()));
        const auto stored = co_await std::move(storing);
        if (!stored) {
            update([&](AppSettingsState& s) { restoreLanguage(s, before); });
        }
    });
    on<ThemeModeChanged>([this](ThemeModeChanged event) -> Handler {
        // The mode alone is remembered, since a failed write must not disturb the other settings.
        const ThemeMode before = state().themeMode;
        update([&](AppSettingsState& s) { s.themeMode = event.mode; });
        auto writing = awaitOutcome(m_preferences.writeValue(kThemeSettingPreference, name(event.mode)));
        const auto written = co_await std::move(writing);
        if (!written) {
            update([&](AppSettingsState& s) {
                s.themeMode = before;
                ++s.saveFailures;
            });
        }
    });
    onPrivacyFlagToggled<SendErrorReportsToggled>(&AppSettingsState::sendErrorReports);
    onPrivacyFlagToggled<SendSoftwareImprovementDataToggled>(&AppSettingsState::sendSoftwareImprovementData);
    onPrivacyFlagToggled<UsePersonalDataForExportFilesToggled>(
        &AppSettingsState::usePersonalDataForExportFiles);
    onPrivacyFlagToggled<SendPushNotificationsToggled>(&AppSettingsState::sendPushNotifications);
    onPrivacyFlagToggled<SendNewsletterToggled>(&AppSettingsState::sendNewsletter);
    // Resets the published consents only; what the cloud document or the preference copy holds is
    // not written here.
    on<PrivacySettingsCleared>([this](PrivacySettingsCleared) -> Handler {
        update([](AppSettingsState& s) { s.setPrivacySettings(DataPrivacySettings{}); });
        // Nothing is awaited, but this statement is what makes the lambda a coroutine and so lets
        // it return a Handler.
        co_return;
    });
}

} // namespace hc
