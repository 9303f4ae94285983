#include "app/records/document_json.h"

#include <charconv>
#include <cmath>

#include "app/base/errors.h"

namespace hc {
namespace {

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendChannels(std::string& out, const std::vector<ChannelModel>& channels) {
    out += '[';
    bool firstChannel = true;
    for (const auto& channel : channels) {
        if (!firstChannel) {
            out += ',';
        }
        firstChannel = false;
        out += "{\"unit\":";
        out += Json(channel.unit).dump();
        out += ",\"data\":[";
        bool firstPoint = true;
        for (const auto& point : channel.points()) {
            if (!firstPoint) {
                out += ',';
            }
            firstPoint = false;
            appendDataPointJson(out, point);
        }
        out += "],\"channelType\":";
        out += Json{{"channelNumber", channel.channelType.name}, {"type", position(channel.channelType.type)}}
                   .dump();
        if (channel.channelSettings) {
            out += ",\"channelSettings\":";
            out += channelSettingsToJson(*channel.channelSettings).dump();
        }
        out += '}';
    }
    out += ']';
}

// Room for the longest text a point can have (20-digit index, 25-character number, signed six-digit
// year with microseconds and "Z"). Reserved pages that are never written stay virtual, so reserving the
// upper bound costs no memory, while growing a string of hundreds of megabytes would copy it.
constexpr std::size_t kMaxPointText = 160;

// Also room for everything else of an ordinary document; an unusually long text only makes it grow.
std::size_t textCapacity(const std::vector<ChannelModel>& channels) {
    std::size_t capacity = 64 * 1024;
    for (const auto& channel : channels) {
        capacity += channel.points().size() * kMaxPointText;
    }
    return capacity;
}

void appendMember(std::string& out, const char* key, const std::string& valueText) {
    out += ",\"";
    out += key;
    out += "\":";
    out += valueText;
}

// Builds the document tree from parser events, except that each object in a channel's "data" list
// (under the top-level "channel" list) is read into a data point as soon as it is complete.
class DocumentSax {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit DocumentSax(StreamedChannelPoints& streamed) : m_streamed(streamed) {}

    Json takeResult() { return std::move(m_root); }

    bool null() { return scalar(nullptr, PointMember{PointMember::Kind::null}); }
    bool boolean(bool value) {
        PointMember member{PointMember::Kind::boolean};
        member.boolean = value;
        return scalar(value, member);
    }
    bool number_integer(number_integer_t value) {
        PointMember member{PointMember::Kind::integer};
        member.integer = value;
        return scalar(value, member);
    }
    bool number_unsigned(number_unsigned_t value) {
        PointMember member;
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            member.kind = PointMember::Kind::floating;
            member.floating = static_cast<double>(value);
        } else {
            member.kind = PointMember::Kind::integer;
            member.integer = static_cast<std::int64_t>(value);
        }
        return scalar(value, member);
    }
    bool number_float(number_float_t value, const string_t&) {
        PointMember member{PointMember::Kind::floating};
        member.floating = value;
        return scalar(value, member);
    }
    bool string(string_t& value) {
        if (m_inPoint) {
            PointMember member{PointMember::Kind::text};
            member.text = std::move(value);
            return pointScalar(std::move(member));
        }
        return scalar(std::move(value), {});
    }
    bool binary(binary_t& value) { return scalar(Json::binary(std::move(value)), {}); }

    bool start_object(std::size_t) {
        if (m_inPoint) {
            return pointStructured();
        }
        const Frame parent = m_frames.empty() ? Frame::other : m_frames.back().kind;
        if (parent == Frame::dataArray) {
            m_inPoint = true;
            m_point = PointMembers{};
            m_pointSlot = nullptr;
            return true;
        }
        Json* object = place(Json::object());
        m_frames.push_back({object, parent == Frame::channelList ? Frame::channel : Frame::other, {}});
        return true;
    }

    bool key(string_t& name) {
        if (m_inPoint) {
            if (m_skipDepth == 0) {
                m_pointSlot = m_point.slot(name);
            }
            return true;
        }
        FrameEntry& top = m_frames.back();
        top.key = name;
        m_member = &(*top.value)[name];
        return true;
    }

    bool end_object() {
        if (m_inPoint) {
            if (m_skipDepth > 0) {
                --m_skipDepth;
                return true;
            }
            m_inPoint = false;
            m_pointsOfChannel->push_back(dataPointFromMembers(m_point));
            return true;
        }
        m_frames.pop_back();
        return true;
    }

    bool start_array(std::size_t) {
        if (m_inPoint) {
            return pointStructured();
        }
        Frame kind = Frame::other;
        if (m_frames.size() == 1 && m_frames.back().key == "channel") {
            kind = Frame::channelList;
            m_streamed.clear();
        } else if (!m_frames.empty() && m_frames.back().kind == Frame::channel &&
                   m_frames.back().key == "data") {
            kind = Frame::dataArray;
            const std::size_t channelIndex = m_frames[m_frames.size() - 2].value->size() - 1;
            if (m_streamed.size() <= channelIndex) {
                m_streamed.resize(channelIndex + 1);
            }
            m_streamed[channelIndex].emplace();
            m_pointsOfChannel = &*m_streamed[channelIndex];
        }
        Json* array = place(Json::array());
        m_frames.push_back({array, kind, {}});
        return true;
    }

    bool end_array() {
        if (m_inPoint) {
            --m_skipDepth;
            return true;
        }
        m_frames.pop_back();
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        throw JsonFormatError("Invalid JSON at byte " + std::to_string(position));
    }

private:
    enum class Frame { other, channelList, channel, dataArray };
    struct FrameEntry {
        Json* value;
        Frame kind;
        std::string key;
    };

    // Puts a value where the parser is: the root, the end of the current list or the current member.
    Json* place(Json value) {
        if (m_frames.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json* container = m_frames.back().value;
        if (container->is_array()) {
            container->push_back(std::move(value));
            return &container->back();
        }
        *m_member = std::move(value);
        return m_member;
    }

    template <class V> bool scalar(V&& value, PointMember member) {
        if (m_inPoint) {
            return pointScalar(std::move(member));
        }
        place(Json(std::forward<V>(value)));
        return true;
    }

    bool pointScalar(PointMember member) {
        if (m_skipDepth == 0 && m_pointSlot != nullptr) {
            *m_pointSlot = std::move(member);
        }
        return true;
    }

    // An object or list inside a point: a member of the wrong kind when it sits under a point key.
    bool pointStructured() {
        if (m_skipDepth == 0 && m_pointSlot != nullptr) {
            m_pointSlot->kind = PointMember::Kind::structured;
        }
        ++m_skipDepth;
        return true;
    }

    StreamedChannelPoints& m_streamed;
    Json m_root;
    std::vector<FrameEntry> m_frames;
    Json* m_member = nullptr;

    bool m_inPoint = false;
    int m_skipDepth = 0;
    PointMembers m_point;
    PointMember* m_pointSlot = nullptr;
    std::vector<RecordDataPoint>* m_pointsOfChannel = nullptr;
};

} // namespace

void appendDataPointJson(std::string& out, const RecordDataPoint& point) {
    out += "{\"index\":";
    appendInteger(out, point.index);
    out += ",\"value\":";
    if (std::isfinite(point.value)) {
        // The number formatting of the JSON library, so the text equals the tree's dump.
        char buffer[64];
        char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, point.value);
        out.append(buffer, end);
    } else {
        out += "null";
    }
    out += ",\"dateTime\":\"";
    out += point.dateTime.toIso8601String();
    out += "\",\"highAccuracyTime\":";
    out += point.highAccuracyTime ? "true" : "false";
    out += ",\"error\":";
    appendInteger(out, sampleErrorCode(point.error));
    out += '}';
}

std::string documentJsonText(const RecordModel& model) {
    std::string out;
    out.reserve(textCapacity(model.channels));
    out += "{\"uuid\":";
    out += Json(model.uuid).dump();
    appendMember(out, "type", Json(model.type).dump());
    appendMember(out, "record", model.record->toMap().dump());
    out += ",\"channel\":";
    appendChannels(out, model.channels);
    appendMember(out, "deviceModel", Json(model.deviceModel).dump());
    appendMember(out, "deviceSerialNumber", Json(model.deviceSerialNumber).dump());
    out += '}';
    return out;
}

std::string documentJsonText(const LiveMeasurementModel& model) {
    std::string out;
    out.reserve(textCapacity(model.channels));
    out += "{\"uuid\":";
    out += Json(model.uuid).dump();
    appendMember(out, "type", Json(model.type).dump());
    out += ",\"dataPointNumber\":";
    appendInteger(out, model.dataPointNumber);
    out += ",\"channel\":";
    appendChannels(out, model.channels);
    appendMember(out, "readingInterval", model.readingInterval.toJson().dump());
    appendMember(out, "title", Json(model.title).dump());
    appendMember(out, "customer", model.customer.value_or(CustomerEntry{}).toJson().dump());
    appendMember(out, "selectedDevice", deviceModelToJson(model.selectedDevice).dump());
    out += ",\"exportingMeasurement\":";
    appendInteger(out, position(model.exportingMeasurement));
    out += '}';
    return out;
}

Json parseDocumentText(std::string_view text, StreamedChannelPoints& streamed) {
    streamed.clear();
    DocumentSax sax(streamed);
    Json::sax_parse(text.begin(), text.end(), &sax);
    return sax.takeResult();
}

RecordModel recordModelFromJsonText(std::string_view text) {
    StreamedChannelPoints streamed;
    Json tree = parseDocumentText(text, streamed);
    return RecordModel::fromJson(tree, &streamed);
}

LiveMeasurementModel liveMeasurementFromJsonText(std::string_view text) {
    StreamedChannelPoints streamed;
    Json tree = parseDocumentText(text, streamed);
    return LiveMeasurementModel::fromJson(tree, &streamed);
}

} // namespace hc
