#include "app/drivers/json_number.h"

#include <cmath>
#include <limits>

namespace hc {

Json jsonNumber(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

double requireNumber(const Json& object, std::string_view key) {
    const Json& value = requireMember(object, key);
    if (value.is_null()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (!value.is_number()) {
        throw TypeError("\"" + std::string(key) + "\" is not a number");
    }
    return value.get<double>();
}

} // namespace hc
