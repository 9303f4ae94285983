#pragma once
// Numbers in stored JSON. JSON cannot hold NaN or an infinity: they are written as null and null reads
// back as NaN, so such a value never makes a whole document unreadable.
#include <string_view>

#include "app/base/json_read.h"

namespace hc {

// The value, or null when it is NaN or an infinity.
Json jsonNumber(double value);
// A number member; null reads as NaN; a missing key or another type is a TypeError.
double requireNumber(const Json& object, std::string_view key);

} // namespace hc
