#pragma once
// Coding steps the family operations share: the six-byte date-times counted from 2000 (most families)
// and from 1900 (the data logger's clock), the cable tester's fixed text slots, and matching an
// enumeration value with its device code.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/base/byte_io.h"
#include "app/drivers/date_time.h"
#include "app/drivers/thermometer_types.h"
#include "app/protocol/channel.h"

namespace hc {

// Year 2000 + b0, month, day, hour, minute, second as a local date-time. Values outside their range
// roll over into the next field, as calendar arithmetic does (month 13 is January of the next year).
// Fewer than six bytes is a RangeError.
DateTime decodeDateTime2000(std::span<const std::uint8_t> bytes);
// The same counted from 1900.
DateTime decodeDateTime1900(std::span<const std::uint8_t> bytes);

// Year - 2000, month, day, hour, minute, second. A year the offset byte cannot hold (before 2000 or
// after 2255) fails with an ArgumentError naming it, rather than setting the clock to another year.
Bytes encodeDateTime2000(const DateTime& value);
// The same counted from 1900 (years 1900 to 2155).
Bytes encodeDateTime1900(const DateTime& value);

// "yyyy-MM-ddTHH:mm:ss": the text the clock reads give the settings page.
std::string clockText(const DateTime& value);

// Slots at 0, 21, 42 ... while below the length: each slot's 20 bytes without bytes 0 and 10, as UTF-8.
// A last slot shorter than 20 bytes, or malformed UTF-8, fails.
std::vector<std::string> decodeTextSlots(std::span<const std::uint8_t> bytes);

// Whether the value carries the device code.
bool matchesCode(SampleError value, std::int64_t code);
bool matchesCode(ThermometerCouple value, std::int64_t code);

// A limit text as a number: a decimal number and nothing else around blanks; FormatException otherwise.
double parseLimitText(const std::string& text);

} // namespace hc
