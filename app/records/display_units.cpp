/*
 * Converts measured values from base units into the unit text a channel carries.
 * convertToChannelUnit picks the converter by channel type; the flow rate and volume cases share
 * convertVolumeAndTime, which multiplies by a volume factor and then by a time factor. The
 * converters hold no state, so they can be called in any order, and a unit text missing from a
 * chain of comparisons falls through to a factor of 1 or to the unchanged value.
 */
#include "app/records/display_units.h"

namespace hc {

namespace {

// Declared ahead because toVolumeUnit calls it before its definition below.
double volumeFactor(const std::string& unit);

// The mgl factor is a product of two; the value is multiplied by each in turn.
double toVolumeUnit(double value, const std::string& unit) {
    if (unit == "mgl") {
        // "mgl" has to be caught here: volumeFactor does not list it and would answer 1.
        return (value * 264.17205236) * 0.000001;
    }
    return value * volumeFactor(unit);
}

// Units per m³. The final 1 serves "m³" itself as well as any text not listed.
double volumeFactor(const std::string& unit) {
    if (unit == "L") {
        return 1000;
    }
    if (unit == "gal") {
        return 264.17205236;
    }
    if (unit == "igl") {
        return 219.9692482991;
    }
    if (unit == "cf") {
        return 35.3147;
    }
    if (unit == "bal") {
        return 8.3864;
    }
    if (unit == "ib") {
        return 6.110256897197;
    }
    if (unit == "ob") {
        return 6.2898;
    }
    return 1;
}

// Seconds in the time unit, since a rate per second grows by that number when given per longer
// unit: 2 per second is 120 per "min".
double timeFactor(const std::string& unit) {
    if (unit == "min") {
        return 60;
    }
    if (unit == "h") {
        return 3600;
    }
    if (unit == "d") {
        return 86400;
    }
    return 1;
}

} // namespace

double convertToChannelUnit(double value, const ChannelModel& channel) {
    const std::string& unit = channel.unit;
    switch (channel.channelType.type) {
    case ChannelType::flowRate: {
        // The text before the first slash is the volume, the text after the last one the time.
        // With "L/min", 0.01 becomes 0.01 * 1000 = 10 and then 10 * 60 = 600. Without a slash both
        // parts are the whole text, so "L" still finds its volume factor while the time factor is
        // 1.
        const auto first = unit.find('/');
        const auto last = unit.rfind('/');
        const std::string volume = unit.substr(0, first);
        const std::string time = last == std::string::npos ? unit : unit.substr(last + 1);
        return convertVolumeAndTime(value, volume, time);
    }
    case ChannelType::flowVelocity:
        return convertFlowVelocity(value, unit);
    case ChannelType::volume:
        // "s" has the time factor 1, which leaves only the volume factor at work.
        return convertVolumeAndTime(value, unit, "s");
    case ChannelType::temperature:
        return convertTemperatureUnit(value, "°C", unit);
    case ChannelType::power:
        return convertPowerUnit(value, unit);
    case ChannelType::quantityOfHeat:
        return convertEnergyUnit(value, unit);
    default:
        return value;
    }
}

double convertVolumeAndTime(double value, const std::string& volumeUnit, const std::string& timeUnit) {
    const double inVolume = toVolumeUnit(value, volumeUnit);
    return inVolume * timeFactor(timeUnit);
}

double convertFlowVelocity(double value, const std::string& unit) {
    return unit == "ft/s" ? value * 3.28084 : value;
}

// A pair not listed, equal units included, returns the value unchanged. Each pair has its own
// formula: 25 °C gives 1.8 * 25 + 32 = 77 °F.
double convertTemperatureUnit(double value, const std::string& fromUnit, const std::string& toUnit) {
    if (fromUnit == "°F" && toUnit == "°C") {
        return (value - 32) / 1.8;
    }
    if (fromUnit == "°F" && toUnit == "K") {
        return (value - 32) / 1.8 + 273.15;
    }
    if (fromUnit == "K" && toUnit == "°C") {
        return value - 273.15;
    }
    if (fromUnit == "K" && toUnit == "°F") {
        return (value - 273.15) * 1.8 + 32;
    }
    if (fromUnit == "°C" && toUnit == "°F") {
        return 1.8 * value + 32;
    }
    if (fromUnit == "°C" && toUnit == "K") {
        return value + 273.15;
    }
    return value;
}

double convertPowerUnit(double value, const std::string& unit) {
    if (unit == "kW") {
        return value * 0.001;
    }
    if (unit == "MW") {
        return value * 0.000001;
    }
    // A watt is one joule per second, so the hourly units multiply by 3600, or by 3.6 for kJ: 500
    // W is 1800 kJ/h.
    if (unit == "J/h") {
        return value * 3600;
    }
    if (unit == "kJ/h") {
        return value * 3.6;
    }
    if (unit == "MJ/h") {
        return (value * 3.6) * 0.001;
    }
    if (unit == "Btu/h") {
        return value * 3.412141633128;
    }
    if (unit == "kBtu/h") {
        return (value * 3.412141633128) * 0.001;
    }
    if (unit == "Mbtu/h") {
        return (value * 3.412141633128) * 0.000001;
    }
    return value;
}

double convertEnergyUnit(double value, const std::string& unit) {
    if (unit == "kJ") {
        return value * 0.001;
    }
    if (unit == "MJ") {
        return value * 0.000001;
    }
    // A watt-hour is 3600 J, so 7200 J gives 2 Wh; the kWh and MWh factors are the reciprocals of
    // 3.6e6 and 3.6e9.
    if (unit == "Wh") {
        return value / 3600;
    }
    if (unit == "kWh") {
        return value * 2.7777777777777776e-7;
    }
    if (unit == "MWh") {
        return value * 2.7777777777777777e-10;
    }
    if (unit == "Btu") {
        return value / 1055.05585262;
    }
    if (unit == "kBtu") {
        return value * 9.478171203133172e-7;
    }
    if (unit == "Mbtu") {
        return value * 9.478171203133171e-10;
    }
    return value;
}

} // namespace hc
