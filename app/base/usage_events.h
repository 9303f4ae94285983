#pragma once
// The usage hooks: the one the navigation calls before every page change (and the sign-in operations
// await), and the one for named events ("find_device", "back_navigation"). They report nothing anywhere
// and return at once; nothing depends on them.
#include <string_view>

namespace hc {

inline void reportUsageEvent() {}

inline void reportNamedUsageEvent(std::string_view /*eventName*/) {}

} // namespace hc
