#pragma once
// A live recording: what is stored of it (title, customer, instrument, interval, channels, export
// status) and the working fields the live-measurement controller keeps on it, which are never stored.
#include <optional>
#include <string>
#include <vector>

#include "app/base/process_status.h"
#include "app/protocol/device_model.h"
#include "app/records/channel_model.h"
#include "app/records/document_model.h"
#include "app/records/live_types.h"
#include "app/records/record_model.h"

namespace hc {

struct LiveMeasurementModel;

// The fields a copy may replace; an unset field keeps its value.
struct LiveMeasurementChanges {
    std::optional<std::vector<ChannelModel>> channels;
    std::optional<bool> isExpanded;
    std::optional<std::int64_t> dataPointNumber;
    std::optional<ProcessStatus> exportingMeasurement;
    std::optional<std::vector<int>> hiddenChannels;
    std::optional<std::vector<ViewKind>> hiddenViews;
    std::optional<LiveMeasurementStatus> liveStatus;
    std::optional<bool> inLocalDatabase;
    std::optional<bool> inCloud;
    std::optional<ProcessStatus> saveStatus;
    std::optional<ProcessStatus> setupStatus;
    std::optional<ErrorType> errorType;
};

// Fields in declared order; the defaults are those of a new recording.
struct LiveMeasurementModel : DocumentModel {
    LiveMeasurementModel() { type = kLiveMeasurementDocumentType; }

    std::int64_t dataPointNumber = 1;
    std::vector<ChannelModel> channels;
    ProcessStatus exportingMeasurement = ProcessStatus::initial;
    ReadingInterval readingInterval;
    ProcessStatus setupStatus = ProcessStatus::loading;
    // Positions in `channels` (from 0) hidden on the screens.
    std::vector<int> hiddenChannels;
    std::vector<ViewKind> hiddenViews;
    bool isExpanded = true;
    LiveMeasurementStatus liveStatus = LiveMeasurementStatus::notStarted;
    std::string title;
    // None is stored as a customer with an empty name.
    std::optional<CustomerEntry> customer;
    DeviceModel selectedDevice;
    bool inLocalDatabase = false;
    bool inCloud = false;
    ProcessStatus saveStatus = ProcessStatus::initial;
    std::optional<ErrorType> errorType;

    LiveMeasurementModel copyWith(LiveMeasurementChanges changes) const;

    bool operator==(const LiveMeasurementModel&) const = default;

    // {"uuid", "type", "dataPointNumber", "channel", "readingInterval", "title", "customer",
    //  "selectedDevice", "exportingMeasurement"}
    Json toJson() const;

    // Reads a stored recording: channels are read with the recording's instrument (typed thermometer
    // settings for the multi-channel thermometers, any other settings object kept as read); the
    // recording is finished, not expanded, both store flags false, the other working fields initial.
    static LiveMeasurementModel fromJson(const Json& json, StreamedChannelPoints* streamed = nullptr);
};

} // namespace hc
