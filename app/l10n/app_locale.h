#pragma once
// A locale as the application names it: a language code, an optional script code and an optional
// country code, each kept exactly as given (no subtags are filled in), so "zh" and "zh_Hans" stay
// different. The language code is canonical: deprecated codes are replaced by their preferred value.
#include <string>
#include <string_view>

namespace hc {

class AppLocale {
public:
    AppLocale() = default;
    explicit AppLocale(std::string_view languageCode, std::string_view scriptCode = {},
                       std::string_view countryCode = {});

    // Reads "sv", "sv_SE", "pt-BR", "zh_Hans", "zh_Hant_TW"; a variant after the country is ignored.
    static AppLocale fromName(std::string_view name);

    const std::string& languageCode() const { return m_languageCode; }
    const std::string& scriptCode() const { return m_scriptCode; }
    const std::string& countryCode() const { return m_countryCode; }

    // The usual text form: the codes present, joined by "_" ("sv_SE", "zh_Hans").
    std::string toString() const;

    bool operator==(const AppLocale&) const = default;

private:
    std::string m_languageCode;
    std::string m_scriptCode;
    std::string m_countryCode;
};

// The preferred value of a deprecated language subtag ("iw" -> "he", "in" -> "id"); any other code
// is returned unchanged.
std::string canonicalLanguageCode(std::string_view code);

} // namespace hc
