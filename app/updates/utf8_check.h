#pragma once
// Strict UTF-8: the firmware files' texts are decoded without replacing malformed bytes.
#include <cstdint>
#include <span>

namespace hc {

bool isStrictUtf8(std::span<const std::uint8_t> bytes);

} // namespace hc
