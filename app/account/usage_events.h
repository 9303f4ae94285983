#pragma once
// The usage hook the navigation calls before every page change (and the sign-in operations await): it
// reports nothing anywhere and returns at once; nothing depends on it.

namespace hc {

inline void reportUsageEvent() {}

} // namespace hc
