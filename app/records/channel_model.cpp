/*
 * Converts channels and their data points between JSON and memory. Reading goes from
 * channelFromJson to dataPointFromJson, which sorts an object's members into PointMembers slots
 * and passes them to dataPointFromMembers, where defaults and type checks are applied; code that
 * parses text directly can fill the same slots and get the same rules. Whether channelSettings is
 * set separates live channels from plain ones and decides if toJson writes the key. Points sit
 * behind a shared pointer, so a change through one copy of a channel shows in the others.
 */
#include "app/records/channel_model.h"

#include <array>
#include <limits>

#include "app/base/errors.h"

namespace hc {
namespace {

PointMember memberOf(const Json& value) {
    PointMember member;
    switch (value.type()) {
    case Json::value_t::null:
        member.kind = PointMember::Kind::null;
        break;
    case Json::value_t::boolean:
        member.kind = PointMember::Kind::boolean;
        member.boolean = value.get<bool>();
        break;
    case Json::value_t::number_integer:
        member.kind = PointMember::Kind::integer;
        member.integer = value.get<std::int64_t>();
        break;
    // The JSON library stores a parsed non-negative integer as unsigned, so an ordinary "index": 5
    // arrives here and not in the signed case above.
    case Json::value_t::number_unsigned: {
        const auto unsignedValue = value.get<std::uint64_t>();
        // Up to 9223372036854775807 the number fits the signed field. One more becomes a double,
        // which "value" accepts but "index" and "error" refuse as not an integer.
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            member.kind = PointMember::Kind::floating;
            member.floating = static_cast<double>(unsignedValue);
        } else {
            member.kind = PointMember::Kind::integer;
            member.integer = static_cast<std::int64_t>(unsignedValue);
        }
        break;
    }
    case Json::value_t::number_float:
        member.kind = PointMember::Kind::floating;
        member.floating = value.get<double>();
        break;
    case Json::value_t::string:
        member.kind = PointMember::Kind::text;
        member.text = value.get<std::string>();
        break;
    default:
        member.kind = PointMember::Kind::structured;
        break;
    }
    return member;
}

// Must not return: the checks in dataPointFromMembers go straight on to use the member, and would
// take a field of the wrong kind if this came back.
[[noreturn]] void wrongKind(const char* key, const char* expected) {
    throw TypeError(std::string("\"") + key + "\" is not " + expected);
}

bool absent(const PointMember& member) {
    return member.kind == PointMember::Kind::missing || member.kind == PointMember::Kind::null;
}

ChannelDescriptor descriptorFromJson(const Json& json) {
    const std::int64_t typePosition = requireInt(json, "type");
    auto type = enumFromPosition<ChannelType>(static_cast<int>(typePosition));
    // The range is tested on the 64-bit number because the cast above can wrap: 4294967296 becomes
    // 0 as a 32-bit int and would otherwise pass as position 0.
    if (typePosition < 0 || typePosition > 30 || !type) {
        throw RangeError("Invalid channel type " + std::to_string(typePosition));
    }
    return {*type, requireString(json, "channelNumber")};
}

} // namespace

Json ChannelSettings::toJson() const {
    return {{"temperatureChannel", temperatureChannel.toJson()}, {"alarms", alarms.toJson()}};
}

ChannelSettings ChannelSettings::fromJson(const Json& json) {
    return {ChannelState::fromJson(requireMember(json, "temperatureChannel")),
            AlarmLimits::fromJson(requireMember(json, "alarms"))};
}

Json channelSettingsToJson(const ChannelSettingsObject& settings) {
    return std::visit(
        [](const auto& value) -> Json {
            using T = std::decay_t<decltype(value)>;
            // The branches are chosen at compile time, as std::monostate and Json have no toJson()
            // for the last one to call.
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, Json>) {
                return value;
            } else {
                return value.toJson();
            }
        },
        settings);
}

ChannelModel ChannelModel::plain(std::string unit, int position, std::vector<RecordDataPoint> points,
                                 ChannelDescriptor channelType) {
    ChannelModel channel;
    channel.unit = std::move(unit);
    channel.colour = channelColour(position);
    channel.data = std::make_shared<std::vector<RecordDataPoint>>(std::move(points));
    channel.channelType = std::move(channelType);
    return channel;
}

ChannelModel ChannelModel::live(std::string unit, int position, std::vector<RecordDataPoint> points,
                                ChannelDescriptor channelType, ChannelSettingsObject settings) {
    ChannelModel channel = plain(std::move(unit), position, std::move(points), std::move(channelType));
    // Assigning makes the optional hold a value even when the variant is std::monostate, so
    // isLive() is true and toJson writes null.
    channel.channelSettings = std::move(settings);
    return channel;
}

bool ChannelModel::operator==(const ChannelModel& other) const {
    // Copies sharing one list are equal here without a walk over the points. Two null pointers
    // also match, while a null and a list do not.
    const bool samePoints = data == other.data || (data && other.data && *data == *other.data);
    return samePoints && unit == other.unit && colour == other.colour && channelType == other.channelType &&
           channelSettings == other.channelSettings && gravity == other.gravity;
}

Json ChannelModel::toJson() const {
    Json json = Json::object();
    json["unit"] = unit;
    Json points = Json::array();
    for (const auto& point : *data) {
        points.push_back(dataPointToJson(point));
    }
    json["data"] = std::move(points);
    json["channelType"] = {{"channelNumber", channelType.name}, {"type", position(channelType.type)}};
    if (channelSettings) {
        json["channelSettings"] = channelSettingsToJson(*channelSettings);
    }
    return json;
}

ChannelModel channelFromJson(const Json& json, int position, ChannelSettingsReading settings,
                             std::vector<RecordDataPoint>* streamedPoints) {
    std::string unit = requireString(json, "unit");
    const Json& dataJson = requireArray(json, "data");
    ChannelDescriptor descriptor = descriptorFromJson(requireMember(json, "channelType"));

    std::vector<RecordDataPoint> points;
    // The required members have been read by now, so a channel that fails on them leaves the
    // caller's streamed points in place. From here the vector is moved out, and leftovers in
    // "data" follow it: 1000 streamed and 3 left over give 1003 points in that order.
    if (streamedPoints != nullptr) {
        points = std::move(*streamedPoints);
    }
    points.reserve(points.size() + dataJson.size());
    for (const auto& point : dataJson) {
        points.push_back(dataPointFromJson(point));
    }

    if (settings == ChannelSettingsReading::ignore) {
        return ChannelModel::plain(std::move(unit), position, std::move(points), std::move(descriptor));
    }
    ChannelSettingsObject object;
    auto it = json.find("channelSettings");
    // A missing or null member leaves object as std::monostate, and the channel is still built as
    // live, so it writes null again.
    if (it != json.end() && !it->is_null()) {
        if (settings == ChannelSettingsReading::asThermometer) {
            object = ChannelSettings::fromJson(*it);
        } else {
            object = *it;
        }
    }
    return ChannelModel::live(std::move(unit), position, std::move(points), std::move(descriptor),
                              std::move(object));
}

PointMember* PointMembers::slot(std::string_view key) {
    if (key == "index") {
        return &index;
    }
    if (key == "value") {
        return &value;
    }
    if (key == "dateTime") {
        return &dateTime;
    }
    if (key == "highAccuracyTime") {
        return &highAccuracyTime;
    }
    if (key == "error") {
        return &error;
    }
    return nullptr;
}

RecordDataPoint dataPointFromMembers(const PointMembers& members) {
    using Kind = PointMember::Kind;
    RecordDataPoint point;

    if (!absent(members.index)) {
        // A number written as 3.0 has the floating kind and is refused, even though it is whole.
        if (members.index.kind != Kind::integer) {
            wrongKind("index", "an integer");
        }
        point.index = members.index.integer;
    }

    switch (members.value.kind) {
    case Kind::missing:
        point.value = 0.0;
        break;
    case Kind::null:
        point.value = std::numeric_limits<double>::quiet_NaN();
        break;
    case Kind::integer:
        // Whole numbers beyond 2^53 can lose their last digits here: 9007199254740993 reads as
        // 9007199254740992.
        point.value = static_cast<double>(members.value.integer);
        break;
    case Kind::floating:
        point.value = members.value.floating;
        break;
    default:
        wrongKind("value", "a number");
    }

    if (absent(members.dateTime)) {
        point.dateTime = DateTime::parse("");
    } else if (members.dateTime.kind != Kind::text) {
        wrongKind("dateTime", "a string");
    } else {
        point.dateTime = DateTime::parse(members.dateTime.text);
    }

    if (!absent(members.highAccuracyTime)) {
        if (members.highAccuracyTime.kind != Kind::boolean) {
            wrongKind("highAccuracyTime", "a boolean");
        }
        point.highAccuracyTime = members.highAccuracyTime.boolean;
    }

    // Stands when the member is missing or null, and then goes through the same lookup below as a
    // code that was given.
    std::int64_t code = 4;
    if (!absent(members.error)) {
        if (members.error.kind != Kind::integer) {
            wrongKind("error", "an integer");
        }
        code = members.error.integer;
    }
    auto error = sampleErrorOfStoredCode(code);
    if (!error) {
        throw ArgumentError("No SampleError has the code " + std::to_string(code));
    }
    point.error = *error;
    return point;
}

// Codes 0 to 15 come from the table, filled on the first call, with empty entries for those that
// have no error; 16, -1 and others outside it go to sampleErrorFromCode each time.
std::optional<SampleError> sampleErrorOfStoredCode(std::int64_t code) {
    static const auto table = [] {
        std::array<std::optional<SampleError>, 16> codes{};
        for (std::size_t i = 0; i < codes.size(); ++i) {
            codes[i] = sampleErrorFromCode(static_cast<std::int64_t>(i));
        }
        return codes;
    }();
    if (code >= 0 && code < static_cast<std::int64_t>(table.size())) {
        return table[static_cast<std::size_t>(code)];
    }
    return sampleErrorFromCode(code);
}

RecordDataPoint dataPointFromJson(const Json& json) {
    if (!json.is_object()) {
        throw TypeError("A data point is not a JSON object");
    }
    PointMembers members;
    for (const auto& [key, value] : json.items()) {
        // Unknown keys are skipped, so extra members do not fail a point, and slots that no key
        // fills keep Kind::missing.
        if (PointMember* slot = members.slot(key)) {
            *slot = memberOf(value);
        }
    }
    return dataPointFromMembers(members);
}

} // namespace hc
