#pragma once
// The usage hook for named events ("find_device", "back_navigation"): it reports nothing anywhere and
// returns at once; nothing depends on it.
#include <string_view>

namespace hc {

inline void reportNamedUsageEvent(std::string_view /*eventName*/) {}

} // namespace hc
