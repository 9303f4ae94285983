#pragma once
// The force gauge's local gravity, used for its force-unit conversions.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <tuple>

#include "app/base/value.h"

namespace hc {

// Local gravity in m/s²; the option is always 0 on the wire.
struct GravitySetting {
    std::int64_t gOption = 0;
    double gravityValue = 0.0;

    auto fields() const { return tieFields(*this, gOption, gravityValue); }
    bool operator==(const GravitySetting&) const = default;

    // {"gOption", "gravityValue"}
    nlohmann::ordered_json toJson() const;
    static GravitySetting fromJson(const nlohmann::ordered_json& json);
};

} // namespace hc
