/*
 * Builds logger records from an instrument's header, writes them to JSON, reads them back and
 * decides when two of them are the same. Reading goes from RecordModel::fromJson through
 * recordFromMap to the small helpers at the top, which treat a JSON null like an absent key.
 * Comparison comes in several strengths: operator== looks at the whole model with its flags,
 * sameRecordContent at the instrument, header and points, and recordContentKey condenses the
 * points to a short text. The header pointer must be set before a record is written, printed or
 * given an id, since those paths dereference it unchecked.
 */
#include "app/records/record_model.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "app/base/errors.h"

namespace hc {
namespace {

// The returned pointer refers into the given object, so it is valid only while that object lives
// unchanged. Null stands for both an absent key and a JSON null.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

DateTime dateTimeMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return DateTime::parse("");
    }
    // Checked here so that the error names the key, which the date parser never sees.
    if (!value->is_string()) {
        throw TypeError(std::string("\"") + key + "\" is not a string");
    }
    return DateTime::parse(value->get<std::string>());
}

std::int64_t intMember(const Json& object, const char* key) {
    return member(object, key) == nullptr ? 0 : requireInt(object, key);
}

std::vector<std::string> listMember(const Json& object, const char* key) {
    return member(object, key) == nullptr ? std::vector<std::string>{} : requireStringArray(object, key);
}

// NaN and both infinities become 0, the value they have after a round trip through storage.
// Without this a fresh download holding NaN would differ from its own stored copy, and even from
// itself, as NaN never equals NaN.
double storedValue(double value) {
    return std::isfinite(value) ? value : 0.0;
}

bool samePoint(const RecordDataPoint& a, const RecordDataPoint& b) {
    return a.dateTime == b.dateTime && storedValue(a.value) == storedValue(b.value) && a.error == b.error &&
           a.index == b.index && a.highAccuracyTime == b.highAccuracyTime;
}

} // namespace

std::string plainRecordId(const RecordModel& record) {
    return record.deviceModel + ":" + record.deviceSerialNumber + ":" + record.record->start.toString();
}

// The sample rate is optional, and recordFromMap sets it to 0 when the stored map has none. Taking
// an unset rate as 0 lets a fresh header without a rate match its stored form.
bool sameHeader(const Record& a, const Record& b) {
    return a.start == b.start && a.end == b.end && a.numberOfPoints == b.numberOfPoints &&
           a.numberOfChannels == b.numberOfChannels && a.units == b.units && a.channelInfo == b.channelInfo &&
           a.sampleRate.value_or(0) == b.sampleRate.value_or(0);
}

// Ids, selection and storage flags play no part. A record without a header matches nothing, not
// even another one without a header, and the pointer tests must stay ahead of the sameHeader call
// that dereferences them. Equal channel counts are established first, so the loop can index both
// lists with one counter.
bool sameRecordContent(const RecordModel& a, const RecordModel& b) {
    if (a.deviceModel != b.deviceModel || a.deviceSerialNumber != b.deviceSerialNumber || !a.record ||
        !b.record || !sameHeader(*a.record, *b.record) || a.channels.size() != b.channels.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.channels.size(); ++i) {
        const auto& pa = a.channels[i].points();
        const auto& pb = b.channels[i].points();
        // Both channels refer to one and the same vector, so walking it would compare each point
        // with itself.
        if (&pa == &pb) {
            continue;
        }
        if (a.channels[i].unit != b.channels[i].unit ||
            !std::equal(pa.begin(), pa.end(), pb.begin(), pb.end(), samePoint)) {
            return false;
        }
    }
    return true;
}

std::string recordContentKey(const RecordModel& record) {
    // FNV-1a over what the stored form keeps of each point.
    std::uint64_t hash = 14695981039346656037ULL;
    // Feeds the word in from its lowest byte to its highest by shifting, so the result does not
    // depend on the byte order of the machine.
    const auto mix = [&hash](std::uint64_t word) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (word >> (8 * i)) & 0xFF;
            hash *= 1099511628211ULL;
        }
    };
    for (const auto& channel : record.channels) {
        // The point count marks where a channel begins: the same three points split as 2 and 1
        // feed different input from a split of 1 and 2.
        mix(channel.points().size());
        for (const auto& point : channel.points()) {
            // The wall-clock fields: the key does not depend on the machine's time zone.
            const DateTime& t = point.dateTime;
            // Each field gets its own bits, with the year in the upper half: 2024-03-05 14:07
            // gives 0x000007E803050E07.
            mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(t.year())) << 32) |
                (static_cast<std::uint64_t>(t.month()) << 24) | (static_cast<std::uint64_t>(t.day()) << 16) |
                (static_cast<std::uint64_t>(t.hour()) << 8) | static_cast<std::uint64_t>(t.minute()));
            // The top bit holds the UTC mark, so equal clock readings in UTC and in local time
            // give different words.
            mix((static_cast<std::uint64_t>(t.second()) << 32) |
                static_cast<std::uint64_t>(t.subSecondMicroseconds()) | (t.isUtc() ? 1ULL << 63 : 0));
            mix(std::bit_cast<std::uint64_t>(storedValue(point.value)));
            mix(static_cast<std::uint64_t>(point.index));
        }
    }
    // Sixteen digits and the terminating zero; the format pads with leading zeros, so the key has
    // a fixed length.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// An argument left out keeps the present value, while an empty channel list that is passed in
// removes the channels. The copy shares the header with this record, so a change made through one
// pointer shows in both.
RecordModel RecordModel::copyWith(std::optional<bool> newSelected, std::optional<bool> newInLocalDatabase,
                                  std::optional<bool> newInCloud,
                                  std::optional<std::vector<ChannelModel>> newChannels) const {
    RecordModel copy = *this;
    copy.selected = newSelected.value_or(selected);
    copy.inLocalDatabase = newInLocalDatabase.value_or(inLocalDatabase);
    copy.inCloud = newInCloud.value_or(inCloud);
    if (newChannels) {
        copy.channels = std::move(*newChannels);
    }
    return copy;
}

bool RecordModel::operator==(const RecordModel& other) const {
    // The local name hides the free function sameHeader: here the headers are compared with
    // Record's own operator==. Two null pointers count as equal, one null pointer does not.
    const bool sameHeader = record == other.record || (record && other.record && *record == *other.record);
    return sameHeader && uuid == other.uuid && type == other.type && selected == other.selected &&
           inLocalDatabase == other.inLocalDatabase && inCloud == other.inCloud &&
           channels == other.channels && deviceModel == other.deviceModel &&
           deviceSerialNumber == other.deviceSerialNumber;
}

Json RecordModel::toJson() const {
    Json json = DocumentModel::toJson();
    json["record"] = record->toMap();
    Json list = Json::array();
    for (const auto& channel : channels) {
        list.push_back(channel.toJson());
    }
    json["channel"] = std::move(list);
    json["deviceModel"] = deviceModel;
    json["deviceSerialNumber"] = deviceSerialNumber;
    return json;
}

std::string RecordModel::textForm() const {
    return "id: " + uuid + ", type: " + type + ", deviceName: " + deviceModel +
           ", deviceSerialNumber: " + deviceSerialNumber + ", record: " + record->textForm();
}

// Points already read while the text was parsed can be handed in through streamed, matched to
// channels by position. A null pointer, a list that is too short or an empty entry leaves that
// channel without them.
RecordModel RecordModel::fromJson(const Json& json, StreamedChannelPoints* streamed) {
    if (!json.is_object()) {
        throw TypeError("A stored record is not a JSON object");
    }
    RecordModel model;
    // Assigns only the base part, leaving the record's own members at their defaults to be filled
    // below.
    static_cast<DocumentModel&>(model) = documentFromJson(json);
    model.record = recordFromMap(requireMember(json, "record"));
    if (const Json* list = member(json, "channel")) {
        if (!list->is_array()) {
            throw TypeError("\"channel\" is not an array");
        }
        int position = 0;
        for (const auto& channel : *list) {
            std::vector<RecordDataPoint>* points = nullptr;
            if (streamed != nullptr && static_cast<std::size_t>(position) < streamed->size() &&
                (*streamed)[static_cast<std::size_t>(position)]) {
                points = &*(*streamed)[static_cast<std::size_t>(position)];
            }
            // Moved on between the two uses on purpose: streamed is indexed from 0, whereas
            // channelFromJson receives positions from 1, so the first channel takes entry 0 and is
            // passed position 1.
            ++position;
            model.channels.push_back(
                channelFromJson(channel, position, ChannelSettingsReading::ignore, points));
        }
    }
    model.deviceModel = requireString(json, "deviceModel");
    model.deviceSerialNumber = requireString(json, "deviceSerialNumber");
    return model;
}

RecordModel recordModelFromDeviceRecord(std::shared_ptr<Record> record, const DeviceModel& device) {
    RecordModel model;
    // The id is put together before the header pointer is moved into the model, as the start is
    // read through it. It has the same form as plainRecordId, and the two must change together or
    // records would no longer match their own ids.
    model.uuid = device.name() + ":" + device.serialNumber() + ":" + record->start.toString();
    model.type = kRecordDocumentType;
    model.record = std::move(record);
    model.deviceModel = device.name();
    model.deviceSerialNumber = device.serialNumber();
    return model;
}

std::shared_ptr<Record> recordFromMap(const Json& json) {
    if (!json.is_object()) {
        throw TypeError("\"record\" is not a JSON object");
    }
    auto header = std::make_shared<Record>();
    header->start = dateTimeMember(json, "startOfRecord");
    header->end = dateTimeMember(json, "endOfRecord");
    header->numberOfPoints = intMember(json, "numberOfPoints");
    header->recordIndex = intMember(json, "recordIndex");
    header->units = listMember(json, "units");
    header->channelInfo = listMember(json, "channelInfo");
    header->sampleRate = intMember(json, "sampleRateHz");
    header->numberOfChannels = intMember(json, "numberOfChannels");
    return header;
}

} // namespace hc
