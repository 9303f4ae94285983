#pragma once
// One stored channel of a record or a live recording: its unit, its points, what it measures and, for
// a live channel, its settings object; the chart colour is assigned from the channel's position and
// is never stored.
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/base/json_read.h"
#include "app/base/value.h"
#include "app/drivers/force_gauge_types.h"
#include "app/drivers/record.h"
#include "app/drivers/thermometer_types.h"
#include "app/protocol/channel.h"
#include "app/records/live_types.h"

namespace hc {

// The settings of one thermometer channel.
struct ChannelSettings {
    ChannelState temperatureChannel;
    AlarmLimits alarms;

    auto fields() const { return tieFields(*this, temperatureChannel, alarms); }
    bool operator==(const ChannelSettings&) const = default;

    // {"temperatureChannel": {"enabled", "type"}, "alarms": {...}}
    Json toJson() const;
    static ChannelSettings fromJson(const Json& json);
};

// A live channel's settings object: none, a thermometer's settings, a force gauge's gravity, or an
// object read from a store for a model without typed settings, kept and written back as it was read.
using ChannelSettingsObject = std::variant<std::monostate, ChannelSettings, GravitySetting, Json>;

Json channelSettingsToJson(const ChannelSettingsObject& settings);

// The points of a channel. Copies of a channel share the list; a running recording appends to it.
using DataPointList = std::shared_ptr<std::vector<RecordDataPoint>>;

// A stored channel. A channel created from an instrument is a live channel (the `LiveChannelModel` of
// the stored format): it has `channelSettings` and writes them, as null when it has none. A channel
// read back from a stored record is a plain one and writes no settings.
struct ChannelModel {
    std::string unit;
    ChartColour colour = channelColour(1);
    DataPointList data = std::make_shared<std::vector<RecordDataPoint>>();
    ChannelDescriptor channelType;
    // Set for a live channel.
    std::optional<ChannelSettingsObject> channelSettings;
    // A force-gauge channel's gravity at run time; never stored.
    std::optional<GravitySetting> gravity;

    static ChannelModel plain(std::string unit, int position, std::vector<RecordDataPoint> points,
                              ChannelDescriptor channelType);
    static ChannelModel live(std::string unit, int position, std::vector<RecordDataPoint> points,
                             ChannelDescriptor channelType, ChannelSettingsObject settings);

    bool isLive() const { return channelSettings.has_value(); }
    const std::vector<RecordDataPoint>& points() const { return *data; }

    // Points compare by content.
    bool operator==(const ChannelModel& other) const;

    // {"unit", "data", "channelType": {"channelNumber", "type"}, "channelSettings" (live channels only)}
    Json toJson() const;
};

// How a channel's "channelSettings" is read.
enum class ChannelSettingsReading {
    ignore,        // a stored record: the channel reads back as a plain channel
    asThermometer, // a live recording of a multi-channel thermometer: a ChannelSettings
    keepAsRead,    // a live recording of any other model: the object as it was read
};

// Reads one channel object; `position` (from 1) gives its colour. When `streamedPoints` is given, the
// channel's points were read while the text was parsed and its "data" holds only what was left over.
ChannelModel channelFromJson(const Json& json, int position, ChannelSettingsReading settings,
                             std::vector<RecordDataPoint>* streamedPoints = nullptr);

// The members of a data-point object as they were found, so a point is read by the same rules whether
// it comes from a decoded tree or straight from the text.
struct PointMember {
    enum class Kind { missing, null, boolean, integer, floating, text, structured };
    Kind kind = Kind::missing;
    bool boolean = false;
    std::int64_t integer = 0;
    double floating = 0.0;
    std::string text;
};

struct PointMembers {
    PointMember index;
    PointMember value;
    PointMember dateTime;
    PointMember highAccuracyTime;
    PointMember error;

    // The member slot of a key, or nullptr for a key a point does not have.
    PointMember* slot(std::string_view key);
};

// A missing "index" or "value" reads as 0, a missing "highAccuracyTime" as false, a missing "error" as
// the SampleError of code 4; a null "value" is NaN; a missing or unreadable "dateTime" and an unknown
// error code fail.
RecordDataPoint dataPointFromMembers(const PointMembers& members);
RecordDataPoint dataPointFromJson(const Json& json);

// The SampleError of a stored "error" code, from a table built once (points are read by the million).
std::optional<SampleError> sampleErrorOfStoredCode(std::int64_t code);

} // namespace hc
