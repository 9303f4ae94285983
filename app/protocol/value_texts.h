#pragma once
// The number forms of measured values shared by the chart, the table and the exports: fixed notation
// rounded on the exact binary value, and a channel value with the decimals of its quantity.
#include <string>

#include "app/protocol/channel.h"

namespace hc {

// |value| rounded to the nearest multiple of 10^-digits on the exact value of the double (a tie goes to
// the larger multiple), written with at least one integer digit, a point and exactly `digits` digits, no
// grouping, and "-" in front when the value is below zero (-0.0000004 with 6 digits is "-0.000000").
// Not-finite values read "NaN", "Infinity" and "-Infinity".
std::string formatFixed(double value, int digits);

// Above 10000, or between 0 and 0.0001 (both excluded): three significant digits, written as
// "1.23e+4" when the exponent is below -6 or at least 3, else in fixed notation ("0.0000123"). Every
// other value (negative ones however large): formatFixed with 2 digits for flow rate and force, 1 for
// temperature, power, quantity of heat, moisture and water content and relative humidity, 3 otherwise.
std::string formatChannelValue(double value, ChannelType type);

// The decimals formatChannelValue gives a channel type in fixed notation.
int channelValueDecimals(ChannelType type);

} // namespace hc
