/*
 * Turns locale names in several spellings into one normal form of language, script and country,
 * and writes that form back as text. fromName splits and fixes the case of the parts, then the
 * constructor replaces a deprecated language code, so "iw-il" ends as "he_IL".
 */
#include "app/l10n/app_locale.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace hc {

namespace {

// Deprecated language subtags of the IANA language subtag registry with their preferred values.
constexpr std::pair<std::string_view, std::string_view> kDeprecatedLanguages[] = {
    {"aam", "aas"}, {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"},
    {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"},
    {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"},
    {"guv", "duz"}, {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"in", "id"},   {"iw", "he"},
    {"jeg", "oyb"}, {"ji", "yi"},   {"jw", "jv"},   {"kgc", "tdf"}, {"kgh", "kml"}, {"koj", "kwv"},
    {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"}, {"kzj", "dtp"},
    {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mo", "ro"},   {"mst", "mry"},
    {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"},
    {"oun", "vaj"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"},
    {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
    {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"},
    {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"}, {"xkh", "waw"},
    {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
};

// Empty text fails explicitly, since std::all_of accepts an empty range. The cast to unsigned char
// is required because the character tests are undefined for negative values.
bool allOf(std::string_view text, int (*test)(int)) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

std::string mapChars(std::string_view text, int (*convert)(int)) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(convert(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace

// The match is exact, so the code must already be lower case. One pass is enough because no
// preferred value is itself listed as deprecated.
std::string canonicalLanguageCode(std::string_view code) {
    for (const auto& [deprecated, preferred] : kDeprecatedLanguages) {
        if (code == deprecated) {
            return std::string(preferred);
        }
    }
    return std::string(code);
}

// Only the language is normalised; script and country are kept as passed, so direct callers must
// supply the right case.
AppLocale::AppLocale(std::string_view languageCode, std::string_view scriptCode, std::string_view countryCode)
    : m_languageCode(canonicalLanguageCode(languageCode)), m_scriptCode(scriptCode),
      m_countryCode(countryCode) {}

// "zh-hant-tw" gives zh, Hant, TW, and "es-419" gives es with country 419. A script counts only
// before the country. The first part that does not fit ends the parse: "de_DE.UTF-8" gives just
// "de", because "DE.UTF" is no country.
AppLocale AppLocale::fromName(std::string_view name) {
    std::string language;
    std::string script;
    std::string country;
    std::size_t index = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        // Clamping to the size lets the last part end the loop; npos + 1 would wrap to 0 and start
        // over.
        const std::size_t end = std::min(name.find_first_of("_-", start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (index == 0) {
            language = mapChars(part, ::tolower);
        } else if (script.empty() && country.empty() && part.size() == 4 && allOf(part, ::isalpha)) {
            script = mapChars(part, ::tolower);
            script[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(script[0])));
        } else if (country.empty() && ((part.size() == 2 && allOf(part, ::isalpha)) ||
                                       (part.size() == 3 && allOf(part, ::isdigit)))) {
            country = mapChars(part, ::toupper);
        } else {
            break;
        }
        ++index;
        start = end + 1;
    }
    return AppLocale(language, script, country);
}

// Empty parts leave no separator behind, and fromName reads its own results back unchanged.
std::string AppLocale::toString() const {
    std::string out = m_languageCode;
    for (const std::string* part : {&m_scriptCode, &m_countryCode}) {
        if (!part->empty()) {
            out += '_';
            out += *part;
        }
    }
    return out;
}

} // namespace hc
