/*
 * Looks a unit text up in two fixed tables, measures first and then currencies, and builds its
 * label from the catalog passed in. The tables hold pointers to the catalog's methods instead of
 * finished words, so each call uses the language of the catalog it is given. Text found in neither
 * table comes back unchanged.
 */
#include "app/device_settings/unit_display_label.h"

#include <QStringList>

#include "hc_l10n/app_localizations.h"

namespace hc {
namespace {

// The unit "L" becomes "L [name]", with the catalog's word in place of name.
QString bracketName(const QString& unit, const QString& name) {
    return unit + QStringLiteral(" [") + name + QStringLiteral("]");
}

} // namespace

QString unitDisplayLabel(const AppLocalizations& l, const QString& unit) {
    struct Named {
        const char16_t* unit;
        QString (AppLocalizations::*name)() const;
    };
    static const Named measures[] = {
        {u"m³", &AppLocalizations::cubicMetres}, {u"L", &AppLocalizations::litres},
        {u"gal", &AppLocalizations::usaGallons}, {u"igl", &AppLocalizations::impGallons},
        {u"mgl", &AppLocalizations::mGallons},   {u"cf", &AppLocalizations::cubicFeet},
        {u"bal", &AppLocalizations::usaBarrels}, {u"ib", &AppLocalizations::imperialBarrels},
        {u"ob", &AppLocalizations::oilBarrels},  {u"s", &AppLocalizations::second},
        {u"min", &AppLocalizations::minute},     {u"h", &AppLocalizations::hour},
        {u"d", &AppLocalizations::day},
    };
    static const Named currencies[] = {
        {u"€", &AppLocalizations::euro},      {u"£", &AppLocalizations::pound},
        {u"$", &AppLocalizations::dollar},    {u"TL", &AppLocalizations::turkishLira},
        {u"zł", &AppLocalizations::zloty},    {u"dkr", &AppLocalizations::danishKrone},
        {u"Yuan ¥", &AppLocalizations::yuan}, {u"Yen ¥", &AppLocalizations::yen},
    };
    for (const auto& entry : measures) {
        // The match is exact and case-sensitive: "L" is found, "l" is not.
        if (unit == QString::fromUtf16(entry.unit)) {
            return bracketName(unit, (l.*entry.name)());
        }
    }
    for (const auto& entry : currencies) {
        if (unit == QString::fromUtf16(entry.unit)) {
            // The two currencies named "¥" carry their name in the unit text already.
            const QString symbol = unit.endsWith(QStringLiteral(" ¥")) ? QStringLiteral("¥") : unit;
            // For "Yen ¥" the result is the catalog name followed by " ¥", without a second "Yen";
            // for "€" it is the name followed by " €".
            return (l.*entry.name)() + QLatin1Char(' ') + symbol;
        }
    }
    return unit;
}

} // namespace hc
