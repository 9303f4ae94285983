#pragma once
// Decoding steps the family operations share: the six-byte date-time counted from 2000, the cable
// tester's fixed text slots, and matching an enumeration value with its device code.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/protocol/channel.h"
#include "app/drivers/date_time.h"
#include "app/drivers/thermometer_types.h"

namespace hc {

// Year 2000 + b0, month, day, hour, minute, second as a local date-time. Values outside their range
// roll over into the next field, as calendar arithmetic does (month 13 is January of the next year).
// Fewer than six bytes is a RangeError.
DateTime decodeDateTime2000(std::span<const std::uint8_t> bytes);

// Slots at 0, 21, 42 ... while below the length: each slot's 20 bytes without bytes 0 and 10, as UTF-8.
// A last slot shorter than 20 bytes, or malformed UTF-8, fails.
std::vector<std::string> decodeTextSlots(std::span<const std::uint8_t> bytes);

// Whether the value carries the device code.
bool matchesCode(SampleError value, std::int64_t code);
bool matchesCode(ThermometerCouple value, std::int64_t code);

} // namespace hc
