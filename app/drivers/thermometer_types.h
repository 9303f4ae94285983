#pragma once
// Thermometer channel settings as the instruments hold them: the thermocouple type (with the one-byte
// device code the instrument and the stored documents use), a channel's on/off state with its type, and
// the alarm limits of a channel (also the force gauge's).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>

#include "app/base/enum_names.h"
#include "app/base/value.h"

namespace hc {

// Declared order matters: codes are searched in this order.
HC_ENUM(ThermometerCouple, B, K, S, E, N, T, J, R)

// The device code: alphabetical (B 0, E 1, J 2, K 3, N 4, R 5, S 6, T 7), not the declared position.
int thermocoupleCode(ThermometerCouple couple);
// The first type whose code equals the given one; B when none does.
ThermometerCouple thermocoupleFromCode(std::int64_t code);

// One thermometer channel: switched on or off, and its thermocouple type.
struct ChannelState {
    bool enabled = false;
    ThermometerCouple type = ThermometerCouple::B;

    auto fields() const { return tieFields(*this, enabled, type); }
    bool operator==(const ChannelState&) const = default;

    // {"enabled", "type": the type's code}
    nlohmann::ordered_json toJson() const;
    static ChannelState fromJson(const nlohmann::ordered_json& json);
};

// The alarm limits of one channel; the limit values are decimal number texts, empty for a limit the
// instrument did not give.
struct AlarmLimits {
    bool upperLimitEnabled = false;
    bool lowerLimitEnabled = false;
    std::string upperLimitValue;
    std::string lowerLimitValue;

    auto fields() const {
        return tieFields(*this, upperLimitEnabled, lowerLimitEnabled, upperLimitValue, lowerLimitValue);
    }
    bool operator==(const AlarmLimits&) const = default;

    nlohmann::ordered_json toJson() const;
    static AlarmLimits fromJson(const nlohmann::ordered_json& json);
};

} // namespace hc
