/*
 * Converts thermocouple types to device codes and back, and channel settings to and from JSON. One
 * switch holds the codes and the reverse lookup searches it, so renumbering a case also changes
 * how stored documents read.
 */
#include "app/drivers/thermometer_types.h"

#include "app/base/json_read.h"

namespace hc {

int thermocoupleCode(ThermometerCouple couple) {
    switch (couple) {
    case ThermometerCouple::B:
        return 0;
    case ThermometerCouple::E:
        return 1;
    case ThermometerCouple::J:
        return 2;
    case ThermometerCouple::K:
        return 3;
    case ThermometerCouple::N:
        return 4;
    case ThermometerCouple::R:
        return 5;
    case ThermometerCouple::S:
        return 6;
    case ThermometerCouple::T:
        return 7;
    }
    return 0;
}

ThermometerCouple thermocoupleFromCode(std::int64_t code) {
    for (ThermometerCouple couple : enumValues<ThermometerCouple>()) {
        if (thermocoupleCode(couple) == code) {
            return couple;
        }
    }
    // A code such as 8 ends here and reads as B, not as an error.
    return ThermometerCouple::B;
}

nlohmann::ordered_json ChannelState::toJson() const {
    return {{"enabled", enabled}, {"type", thermocoupleCode(type)}};
}

ChannelState ChannelState::fromJson(const nlohmann::ordered_json& json) {
    return {requireBool(json, "enabled"), thermocoupleFromCode(requireInt(json, "type"))};
}

// Limits stay text, so an empty, unknown limit is written as an empty string, not as zero.
nlohmann::ordered_json AlarmLimits::toJson() const {
    return {{"upperLimitEnabled", upperLimitEnabled},
            {"lowerLimitEnabled", lowerLimitEnabled},
            {"upperLimitValue", upperLimitValue},
            {"lowerLimitValue", lowerLimitValue}};
}

// Values follow member order; swapping the two flags would compile and exchange upper with lower.
AlarmLimits AlarmLimits::fromJson(const nlohmann::ordered_json& json) {
    return {requireBool(json, "upperLimitEnabled"), requireBool(json, "lowerLimitEnabled"),
            requireString(json, "upperLimitValue"), requireString(json, "lowerLimitValue")};
}

} // namespace hc
