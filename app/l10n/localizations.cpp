/*
 * Two static tables drive the locale handling: the declared locales, which callers pass to
 * resolveLocale, and the catalog language codes, which decide support and report paths. A wanted
 * locale is resolved to a declared one first and then turned into a catalog by
 * lookupAppLocalizations. Declared languages, code table and lookup branches must stay in step: a
 * code that isSupportedLocale accepts but no branch handles would throw on loading.
 */
#include "app/l10n/localizations.h"

#include <algorithm>

namespace hc {

const std::vector<AppLocale>& appSupportedLocales() {
    static const std::vector<AppLocale> locales{
        AppLocale("en"), AppLocale("bg"), AppLocale("da"), AppLocale("de"), AppLocale("es"),
        AppLocale("fr"), AppLocale("it"), AppLocale("ja"), AppLocale("nl"), AppLocale("pl"),
        AppLocale("pt"), AppLocale("ru"), AppLocale("tr"), AppLocale("zh"), AppLocale("zh", "Hans"),
    };
    return locales;
}

const std::vector<std::string>& catalogLanguageCodes() {
    static const std::vector<std::string> codes{"bg", "da", "de", "en", "es", "fr", "it",
                                                "ja", "nl", "pl", "pt", "ru", "tr", "zh"};
    return codes;
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale) {
    const std::string& code = locale.languageCode();
    // Must come before the plain zh branch, which matches the same language code. Another script,
    // as in "zh_Hant", falls through to that branch, and the country code plays no part.
    if (code == "zh" && locale.scriptCode() == "Hans") {
        return std::make_unique<AppLocalizationsZhHans>();
    }
    if (code == "bg") {
        return std::make_unique<AppLocalizationsBg>();
    }
    if (code == "da") {
        return std::make_unique<AppLocalizationsDa>();
    }
    if (code == "de") {
        return std::make_unique<AppLocalizationsDe>();
    }
    if (code == "en") {
        return std::make_unique<AppLocalizationsEn>();
    }
    if (code == "es") {
        return std::make_unique<AppLocalizationsEs>();
    }
    if (code == "fr") {
        return std::make_unique<AppLocalizationsFr>();
    }
    if (code == "it") {
        return std::make_unique<AppLocalizationsIt>();
    }
    if (code == "ja") {
        return std::make_unique<AppLocalizationsJa>();
    }
    if (code == "nl") {
        return std::make_unique<AppLocalizationsNl>();
    }
    if (code == "pl") {
        return std::make_unique<AppLocalizationsPl>();
    }
    if (code == "pt") {
        return std::make_unique<AppLocalizationsPt>();
    }
    if (code == "ru") {
        return std::make_unique<AppLocalizationsRu>();
    }
    if (code == "tr") {
        return std::make_unique<AppLocalizationsTr>();
    }
    if (code == "zh") {
        return std::make_unique<AppLocalizationsZh>();
    }
    // A default-constructed locale also ends here, since its empty language code matches no
    // branch.
    throw UnsupportedLocaleError("AppLocalizations.delegate failed to load unsupported locale \"" +
                                 locale.toString() +
                                 "\". This is likely an issue with the localizations generation tool. "
                                 "Please report it with a reproducible sample and the configuration of "
                                 "the catalog generator.");
}

bool AppLocalizationsDelegate::isSupportedLocale(const AppLocale& locale) {
    const auto& codes = catalogLanguageCodes();
    return std::find(codes.begin(), codes.end(), locale.languageCode()) != codes.end();
}

AppLocale resolveLocale(const AppLocale& wanted, const std::vector<AppLocale>& supported) {
    // Equality covers all three codes. Against the declared locales "zh_Hans" matches here, but
    // "zh_Hans_CN" does not and becomes "zh", the first entry with its language.
    if (std::find(supported.begin(), supported.end(), wanted) != supported.end()) {
        return wanted;
    }
    const auto sameLanguage = std::find_if(supported.begin(), supported.end(), [&](const AppLocale& locale) {
        return locale.languageCode() == wanted.languageCode();
    });
    if (sameLanguage != supported.end()) {
        return *sameLanguage;
    }
    // The empty check keeps front() from being called on an empty vector, which is undefined
    // behaviour.
    return supported.empty() ? wanted : supported.front();
}

std::optional<std::string> reportLanguageFilePath(std::string_view languageCode) {
    const auto& codes = catalogLanguageCodes();
    // Matches the whole string: "de" gives ":/lib/locale/l10n/app_de.arb", while "zh_Hans" gives
    // none because the table holds language codes only.
    if (std::find(codes.begin(), codes.end(), languageCode) == codes.end()) {
        return std::nullopt;
    }
    return ":/lib/locale/l10n/app_" + std::string(languageCode) + ".arb";
}

} // namespace hc
