/*
 * Converts the interval and customer of a recording to and from JSON and picks chart colours by
 * channel number. Each reader asks for all the members its writer puts out, so the names in a pair
 * must stay the same.
 */
#include "app/records/live_types.h"

#include <array>

#include "app/base/json_read.h"

namespace hc {
namespace {
constexpr std::array<ChartColour, 12> kChannelColours = {0xFFA6CEE3, 0xFF1F78B4, 0xFFB2DF8A, 0xFF33A02C,
                                                         0xFFFB9A99, 0xFFE31A1C, 0xFFFDBF6F, 0xFFF8AD15,
                                                         0xFFCAB2D6, 0xFF6A3D9A, 0xFFFFFF99, 0xFFB15928};
} // namespace

nlohmann::ordered_json ReadingInterval::toJson() const {
    return {{"interval", interval}, {"intervalMs", intervalMs}, {"timeUnit", timeUnit}};
}

ReadingInterval ReadingInterval::fromJson(const nlohmann::ordered_json& json) {
    return {requireInt(json, "interval"), requireInt(json, "intervalMs"), requireString(json, "timeUnit")};
}

nlohmann::ordered_json CustomerEntry::toJson() const {
    return {{"name", name}, {"markedAsFavorite", markedAsFavorite}};
}

CustomerEntry CustomerEntry::fromJson(const nlohmann::ordered_json& json) {
    return {requireString(json, "name"), requireBool(json, "markedAsFavorite")};
}

ChartColour channelColour(int channelNumber) {
    // Channel 12 gives index 11, the last entry, and 13 gives 12 % 12 = 0. Numbers below 1 are
    // caught first because the remainder of a negative number can be negative.
    const int index = channelNumber < 1 ? 0 : (channelNumber - 1) % static_cast<int>(kChannelColours.size());
    return kChannelColours[static_cast<std::size_t>(index)];
}

} // namespace hc
