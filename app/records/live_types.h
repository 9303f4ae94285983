#pragma once
// Small value types of a live recording: its polling interval, its customer, the run-time enumerations
// a recording carries, and the chart colours of channel numbers 1 to 12.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>

#include "app/base/enum_names.h"
#include "app/base/value.h"

namespace hc {

// A recording's polling interval: the number typed in the form, the period in ms and the unit text.
struct ReadingInterval {
    std::int64_t interval = 0;
    std::int64_t intervalMs = 0;
    std::string timeUnit;

    auto fields() const { return tieFields(*this, interval, intervalMs, timeUnit); }
    bool operator==(const ReadingInterval&) const = default;

    // {"interval", "intervalMs", "timeUnit"}; all three are required when reading.
    nlohmann::ordered_json toJson() const;
    static ReadingInterval fromJson(const nlohmann::ordered_json& json);
};

// The customer of a recording.
struct CustomerEntry {
    std::string name;
    bool markedAsFavorite = false;

    auto fields() const { return tieFields(*this, name, markedAsFavorite); }
    bool operator==(const CustomerEntry&) const = default;

    // {"name", "markedAsFavorite"}
    nlohmann::ordered_json toJson() const;
    static CustomerEntry fromJson(const nlohmann::ordered_json& json);
};

HC_ENUM(LiveMeasurementStatus, active, finished, notStarted)
HC_ENUM(ViewKind, chart, details)
HC_ENUM(ErrorType, cloudDeletingError, cloudSavingError, databaseDeletingError, databaseSavingError)

// An opaque colour as 0xAARRGGBB.
using ChartColour = std::uint32_t;

// The chart colour of a channel number. The table has entries for 1 to 12; higher numbers start
// again at the first entry, numbers below 1 give the first.
ChartColour channelColour(int channelNumber);

} // namespace hc
