#pragma once
// Force-unit conversions with the local gravity (m/s², rounded to four decimals). Units are compared
// exactly ("t", "lb", "N", "kN", "g", "kg"); any other text leaves the value unchanged. The instrument
// speaks kilograms below firmware 2 and newtons from then on.
#include <string_view>

namespace hc {

double convertForceFromKg(std::string_view unit, double value, double gravity);
double convertForceToKg(std::string_view unit, double value, double gravity);
double convertForceFromNewton(std::string_view unit, double value, double gravity);
double convertForceToNewton(std::string_view unit, double value, double gravity);
// Between a unit and the base unit of the gauge's generation (kilograms for the first, newtons after):
// the one path the driver's limits take, which the settings page follows too.
double convertForceToBase(bool firstGeneration, std::string_view unit, double value, double gravity);
double convertForceFromBase(bool firstGeneration, std::string_view unit, double value, double gravity);

} // namespace hc
