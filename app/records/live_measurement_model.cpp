/*
 * Copies a live recording with some fields replaced, and turns one into JSON and back. Writing
 * starts from the base document's JSON and adds the recording's own members. Reading takes the
 * instrument first, since its name decides how the channels' settings are read, then pairs the
 * channels with the streamed points, if given. It ends by setting the working fields that a stored
 * recording must not take from a new one.
 */
#include "app/records/live_measurement_model.h"

#include "app/base/errors.h"

namespace hc {
namespace {
bool hasThermometerSettings(const DeviceModel& device) {
    auto model = deviceFromName(device.name());
    return model == Device::norvellKado2 || model == Device::norvellKado9;
}
} // namespace

// Fields that have no entry in the changes, such as the title and the instrument, come through the
// full copy. The changes are taken by value so that their lists can be moved out.
LiveMeasurementModel LiveMeasurementModel::copyWith(LiveMeasurementChanges changes) const {
    LiveMeasurementModel copy = *this;
    if (changes.channels) {
        copy.channels = std::move(*changes.channels);
    }
    copy.isExpanded = changes.isExpanded.value_or(isExpanded);
    copy.dataPointNumber = changes.dataPointNumber.value_or(dataPointNumber);
    copy.exportingMeasurement = changes.exportingMeasurement.value_or(exportingMeasurement);
    if (changes.hiddenChannels) {
        copy.hiddenChannels = std::move(*changes.hiddenChannels);
    }
    if (changes.hiddenViews) {
        copy.hiddenViews = std::move(*changes.hiddenViews);
    }
    copy.liveStatus = changes.liveStatus.value_or(liveStatus);
    copy.inLocalDatabase = changes.inLocalDatabase.value_or(inLocalDatabase);
    copy.inCloud = changes.inCloud.value_or(inCloud);
    copy.saveStatus = changes.saveStatus.value_or(saveStatus);
    copy.setupStatus = changes.setupStatus.value_or(setupStatus);
    // This field is optional in itself, so an unset change keeps the current error and no change
    // can set it back to none.
    if (changes.errorType) {
        copy.errorType = changes.errorType;
    }
    return copy;
}

Json LiveMeasurementModel::toJson() const {
    Json json = DocumentModel::toJson();
    json["dataPointNumber"] = dataPointNumber;
    Json list = Json::array();
    for (const auto& channel : channels) {
        list.push_back(channel.toJson());
    }
    json["channel"] = std::move(list);
    json["readingInterval"] = readingInterval.toJson();
    json["title"] = title;
    // The member is written even without a customer because fromJson requires it; reading it back
    // gives a customer with an empty name, not none.
    json["customer"] = customer.value_or(CustomerEntry{}).toJson();
    json["selectedDevice"] = deviceModelToJson(selectedDevice);
    json["exportingMeasurement"] = position(exportingMeasurement);
    return json;
}

LiveMeasurementModel LiveMeasurementModel::fromJson(const Json& json, StreamedChannelPoints* streamed) {
    if (!json.is_object()) {
        throw TypeError("A stored live measurement is not a JSON object");
    }
    LiveMeasurementModel model;
    model.dataPointNumber = requireInt(json, "dataPointNumber");
    model.selectedDevice = deviceModelFromJson(requireMember(json, "selectedDevice"));

    auto channels = json.find("channel");
    if (channels != json.end() && !channels->is_null()) {
        if (!channels->is_array()) {
            throw TypeError("\"channel\" is not an array");
        }
        const auto reading = hasThermometerSettings(model.selectedDevice)
                                 ? ChannelSettingsReading::asThermometer
                                 : ChannelSettingsReading::keepAsRead;
        int position = 0;
        for (const auto& channel : *channels) {
            std::vector<RecordDataPoint>* points = nullptr;
            // Streamed entries match channels by place, counted from 0. Past the end of that list,
            // or at an unset entry, the pointer stays null.
            if (streamed != nullptr && static_cast<std::size_t>(position) < streamed->size() &&
                (*streamed)[static_cast<std::size_t>(position)]) {
                points = &*(*streamed)[static_cast<std::size_t>(position)];
            }
            // Raised before the call, so channelFromJson gets places from 1: the first channel
            // pairs with streamed entry 0 but is read as position 1.
            ++position;
            model.channels.push_back(channelFromJson(channel, position, reading, points));
        }
    }

    auto exporting = json.find("exportingMeasurement");
    if (exporting != json.end() && !exporting->is_null()) {
        const std::int64_t index = requireInt(json, "exportingMeasurement");
        auto status = enumFromPosition<ProcessStatus>(static_cast<int>(index));
        // The full index is tested too, because the cast can wrap: 4294967296 becomes 0, which
        // alone would pass for position 0.
        if (index < 0 || index > 4 || !status) {
            throw RangeError("Invalid export status " + std::to_string(index));
        }
        model.exportingMeasurement = *status;
    }

    model.readingInterval = ReadingInterval::fromJson(requireMember(json, "readingInterval"));
    model.title = requireString(json, "title");
    model.customer = CustomerEntry::fromJson(requireMember(json, "customer"));
    static_cast<DocumentModel&>(model) = documentFromJson(json);

    model.setupStatus = ProcessStatus::initial;
    model.isExpanded = false;
    model.liveStatus = LiveMeasurementStatus::finished;
    return model;
}

} // namespace hc
