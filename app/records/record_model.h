#pragma once
// A data-logger record as listed and stored: the header the instrument reported, its channels once the
// data is downloaded, and the instrument it came from. Its identity text is built from the instrument
// and the header's start, so the same record downloaded again is recognised as already stored.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/drivers/record.h"
#include "app/protocol/device_model.h"
#include "app/records/channel_model.h"
#include "app/records/document_model.h"

namespace hc {

// Channels read while a document text was parsed, by position in its "channel" list.
using StreamedChannelPoints = std::vector<std::optional<std::vector<RecordDataPoint>>>;

struct RecordModel : DocumentModel {
    // Not stored: chosen in a list, and where stored copies are known to exist.
    bool selected = false;
    bool inLocalDatabase = false;
    bool inCloud = false;
    // Shared with the lists that hold the header (its recordIndex is renumbered in place).
    std::shared_ptr<Record> record = std::make_shared<Record>();
    std::vector<ChannelModel> channels;
    std::string deviceModel;
    std::string deviceSerialNumber;

    RecordModel copyWith(std::optional<bool> selected = std::nullopt,
                         std::optional<bool> inLocalDatabase = std::nullopt,
                         std::optional<bool> inCloud = std::nullopt,
                         std::optional<std::vector<ChannelModel>> channels = std::nullopt) const;

    // Headers compare by value.
    bool operator==(const RecordModel& other) const;

    // {"uuid", "type", "record", "channel", "deviceModel", "deviceSerialNumber"}
    Json toJson() const;
    // "id: <uuid>, type: <type>, deviceName: <model>, deviceSerialNumber: <serial>, record: <header>"
    std::string textForm() const;

    // Reads a stored record; the channels read back as plain channels, the flags false. Fails for a
    // missing required key, a value of the wrong kind, a date-time that is not ISO 8601, a channel type
    // outside 0 to 30 and an unknown error code.
    static RecordModel fromJson(const Json& json, StreamedChannelPoints* streamed = nullptr);
};

// The record of an instrument's header: id "<model name>:<serial number>:<start as YYYY-MM-DD
// HH:MM:SS.mmm>", type "record", no channels, all flags false.
RecordModel recordModelFromDeviceRecord(std::shared_ptr<Record> record, const DeviceModel& device);

// The id the identity rule gives the record: "<model name>:<serial number>:<start>", without the suffix
// that keeps records of a repeated start apart.
std::string plainRecordId(const RecordModel& record);
// The headers as the instrument reports them, apart from the record number, which the instrument changes
// whenever an earlier record is deleted.
bool sameHeader(const Record& a, const Record& b);
// The same header and the same points in every channel, as they are stored (a value that JSON cannot hold
// is stored as none and reads back as 0).
bool sameRecordContent(const RecordModel& a, const RecordModel& b);
// Sixteen hex digits from the record's points: what tells apart records whose headers are equal.
std::string recordContentKey(const RecordModel& record);

// Reads a header map: a missing date-time fails, missing numbers read 0, missing lists empty, a missing
// or null rate 0. Always a plain Record (a moisture meter's readings are not read).
std::shared_ptr<Record> recordFromMap(const Json& json);

} // namespace hc
