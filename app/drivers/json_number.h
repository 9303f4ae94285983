#pragma once
// Numbers in stored JSON. JSON cannot hold NaN or an infinity: they are written as null and null reads
// back as NaN, so such a value never makes a whole document unreadable.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/base/json_read.h"

namespace hc {

// The value, or null when it is NaN or an infinity.
Json jsonNumber(double value);
// A number member; null reads as NaN; a missing key or another type is a TypeError.
double requireNumber(const Json& object, std::string_view key);

// Room for the longest text writeJsonNumber gives.
inline constexpr std::size_t kMaxJsonNumberText = 32;
// Writes what jsonNumber(value).dump() gives (the JSON library's shortest digits that read back to
// the same double, "12.0" for whole numbers, "null" for NaN and the infinities); returns the end.
char* writeJsonNumber(char* out, double value);

// A number as the JSON library reads it: a non-negative integer that fits 64 bits unsigned, a negative
// one that fits 64 bits signed, otherwise a double.
struct JsonNumber {
    enum class Kind { unsignedInteger, integer, floating };
    Kind kind = Kind::unsignedInteger;
    std::uint64_t unsignedValue = 0;
    std::int64_t integer = 0;
    double floating = 0.0;
};

// Reads the JSON number that starts at `text` (strict JSON grammar, no leading blanks). Returns the end
// of the number, or nullptr when no number starts there or its value overflows a double.
const char* scanJsonNumber(const char* text, const char* end, JsonNumber& number);

} // namespace hc
