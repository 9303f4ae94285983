#pragma once
// Locale lookup for the message catalogs: the locales the application declares, the delegate the
// localization scope loads catalogs through, and the resolution of a wanted locale against the
// declared ones. The catalog classes themselves are generated from lib/locale/l10n/*.arb.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/errors.h"
#include "app/l10n/app_locale.h"
#include "hc_l10n/app_localizations.h"

namespace hc {

// The locales declared to the toolkit, English first: resolution falls back to the first entry.
const std::vector<AppLocale>& appSupportedLocales();

// The language codes that have a catalog of their own (zh with script Hans shares zh's code).
const std::vector<std::string>& catalogLanguageCodes();

// A locale whose language has no catalog reached the lookup; prints its message alone.
class UnsupportedLocaleError : public Failure {
public:
    explicit UnsupportedLocaleError(std::string message) : Failure(message, message) {}
};

// A new catalog for the locale: zh with script Hans gets its own, every other locale the catalog of
// its language. Throws UnsupportedLocaleError for a language without a catalog.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale);

// How the localization scope asks for catalogs; stateless.
class AppLocalizationsDelegate {
public:
    // True when the language code has a catalog; script and country are not looked at.
    static bool isSupportedLocale(const AppLocale& locale);
    // The catalog at once; loading never waits.
    static std::unique_ptr<AppLocalizations> loadAppLocalizations(const AppLocale& locale) {
        return lookupAppLocalizations(locale);
    }
    // Catalogs are constants: a new one is loaded only when the locale changes.
    static bool shouldReload() { return false; }
};

// The toolkit's choice among the supported locales: an exact match, else the first with the same
// language code, else the first entry.
AppLocale resolveLocale(const AppLocale& wanted, const std::vector<AppLocale>& supported);

// The resource path of a catalog language's message source file, read by the PDF report; none for a
// code that has no catalog, so outside text never becomes part of a path.
std::optional<std::string> reportLanguageFilePath(std::string_view languageCode);

} // namespace hc
