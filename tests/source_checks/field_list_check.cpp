// Compiled by the source checks, not linked anywhere: a field list that misses a field must not build.
#include "app/base/value.h"

namespace hc {

struct Reading {
    int value = 0;
    std::string unit;
#ifdef ADD_FIELD_WITHOUT_LISTING_IT
    bool highAccuracy = false;
#endif
    auto fields() const {
        return tieFields(*this, value, unit);
    }
    bool operator==(const Reading&) const = default;
};

std::size_t hashOf(const Reading& reading) {
    return hashValue(reading);
}

} // namespace hc
