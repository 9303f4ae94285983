/*
 * Turns the gravity setting into JSON and back; a gravity that is NaN or infinite is stored as
 * null and returns as NaN.
 */
#include "app/drivers/force_gauge_types.h"

#include "app/drivers/json_number.h"

namespace hc {

nlohmann::ordered_json GravitySetting::toJson() const {
    return {{"gOption", gOption}, {"gravityValue", jsonNumber(gravityValue)}};
}

GravitySetting GravitySetting::fromJson(const nlohmann::ordered_json& json) {
    return {requireInt(json, "gOption"), requireNumber(json, "gravityValue")};
}

} // namespace hc
