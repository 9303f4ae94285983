// The entry labels of the unit drop-downs, in English and in a second catalog.
#include <gtest/gtest.h>

#include <memory>

#include "app/device_settings/unit_display_label.h"
#include "app/l10n/localizations.h"

namespace hc {
namespace {

// Both fields hold UTF-8 text, since units such as "m³" and "zł" are not plain ASCII.
struct LabelCase {
    const char* unit;
    const char* english;
};

TEST(UnitDisplayLabel, NamesVolumeTimeAndCurrencyUnitsAndLeavesOthers) {
    const auto l = lookupAppLocalizations(AppLocale("en"));
    // Measures keep the unit first with its name in brackets, while currencies put the name before
    // the sign. Matching is case-sensitive: "m³" gets a name, but "M³" comes back unchanged, as
    // does the empty string.
    const LabelCase cases[] = {
        {"m³", "m³ [cubic metres]"},
        {"L", "L [litres]"},
        {"gal", "gal [USA gallons]"},
        {"igl", "igl [imp. gallons]"},
        {"mgl", "mgl [m. gallons]"},
        {"cf", "cf [cubic feet]"},
        {"bal", "bal [USA barrels]"},
        {"ib", "ib [imperial barrels]"},
        {"ob", "ob [oil barrels]"},
        {"s", "s [second]"},
        {"min", "min [minute]"},
        {"h", "h [hour]"},
        {"d", "d [day]"},
        {"€", "Euro €"},
        {"£", "Pound £"},
        {"$", "Dollar $"},
        {"TL", "Turkish lira TL"},
        {"zł", "Złoty zł"},
        {"dkr", "Danish Krone dkr"},
        {"Yuan ¥", "Yuan ¥"},
        {"Yen ¥", "Yen ¥"},
        // Force and area units, and anything unknown, stay as they are.
        {"N", "N"},
        {"kg", "kg"},
        {"lbft", "lbft"},
        {"cm²", "cm²"},
        {"M³", "M³"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // toStdString gives UTF-8 again, so the comparison is byte for byte; the streamed unit
        // tells which row failed.
        EXPECT_EQ(unitDisplayLabel(*l, QString::fromUtf8(c.unit)).toStdString(), c.english) << c.unit;
    }
}

// Expected labels are built from the catalog's own words, so a reworded translation does not break
// this test; only the layout around the word is fixed.
TEST(UnitDisplayLabel, FollowsTheCatalogOfTheLanguage) {
    const auto de = lookupAppLocalizations(AppLocale("de"));
    EXPECT_EQ(unitDisplayLabel(*de, QStringLiteral("L")), QStringLiteral("L [") + de->litres() + "]");
    EXPECT_EQ(unitDisplayLabel(*de, QStringLiteral("min")), QStringLiteral("min [") + de->minute() + "]");
    // The unit text already contains a name. The label swaps it for the catalog's word and keeps
    // the sign, which is why English seems to return "Yen ¥" untouched.
    EXPECT_EQ(unitDisplayLabel(*de, QStringLiteral("Yen ¥")), de->yen() + QStringLiteral(" ¥"));
    EXPECT_EQ(unitDisplayLabel(*de, QStringLiteral("dkr")), de->danishKrone() + QStringLiteral(" dkr"));
}

} // namespace
} // namespace hc
