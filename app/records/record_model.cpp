#include "app/records/record_model.h"

#include "app/base/errors.h"

namespace hc {
namespace {

const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

DateTime dateTimeMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return DateTime::parse("");
    }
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

} // namespace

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

RecordModel RecordModel::fromJson(const Json& json, StreamedChannelPoints* streamed) {
    if (!json.is_object()) {
        throw TypeError("A stored record is not a JSON object");
    }
    RecordModel model;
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
