#pragma once
// How a unit chosen in a settings drop-down is labelled: volume and time units with their catalog
// name in brackets, currencies by their catalog name, every other unit as it is.
#include <QString>

namespace hc {

class AppLocalizations;

// The entry label of unit u; the value chosen and written stays u itself.
QString unitDisplayLabel(const AppLocalizations& l10n, const QString& unit);

} // namespace hc
