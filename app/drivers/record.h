#pragma once
// Data-logger records as the drivers report them: the record header (`Record`, or the moisture meter's
// `MoistureRecord`), one channel's downloaded points (`RecordData`) and one point (`RecordDataPoint`),
// with their map forms and the header's text form for the log.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/base/value.h"
#include "app/drivers/date_time.h"
#include "app/protocol/channel.h"

namespace hc {

// One stored point of one channel.
struct RecordDataPoint {
    DateTime dateTime;
    double value = 0.0;
    SampleError error = SampleError::ok;
    std::int64_t index = 0;
    // The time carries sub-second precision that exports must show.
    bool highAccuracyTime = false;

    auto fields() const { return tieFields(*this, dateTime, value, error, index, highAccuracyTime); }
    bool operator==(const RecordDataPoint&) const = default;
};

// {"index", "value", "dateTime", "highAccuracyTime", "error" (the SampleError's code)}; a value JSON
// cannot hold (NaN, an infinity) is written as null.
nlohmann::ordered_json dataPointToJson(const RecordDataPoint& point);

// The downloaded points of one channel, in the order received.
struct RecordData {
    std::vector<RecordDataPoint> data;

    bool operator==(const RecordData&) const = default;
};

// The header of one data-logger record. Shared between lists and documents; only `recordIndex` is
// ever changed in place (renumbering after a deletion on the instrument).
class Record {
public:
    Record() = default;
    Record(const Record&) = default;
    Record& operator=(const Record&) = default;
    virtual ~Record() = default;

    DateTime start;
    DateTime end;
    std::int64_t numberOfPoints = 0;
    std::int64_t recordIndex = 0;
    std::vector<std::string> units;
    std::vector<std::string> channelInfo;
    std::optional<std::int64_t> sampleRate;
    std::int64_t numberOfChannels = 0;

    // The header map, keys in stored order.
    virtual nlohmann::ordered_json toMap() const;
    // "Record{start: ..., end: ... numberOfPoints: ..., ...}" as the log shows it.
    virtual std::string textForm() const;
    virtual std::shared_ptr<Record> clone() const;

    // Same class and equal fields.
    bool operator==(const Record& other) const;

protected:
    virtual bool sameFields(const Record& other) const;
    std::string commonText() const;
};

// The moisture meter's stored measurement: a header with four readings.
class MoistureRecord final : public Record {
public:
    double temperature = 0.0;
    double relativeHumidity = 0.0;
    double moistureContent = 0.0;
    double waterContent = 0.0;

    nlohmann::ordered_json toMap() const override;
    std::string textForm() const override;
    std::shared_ptr<Record> clone() const override;

protected:
    bool sameFields(const Record& other) const override;
};

// A number as the log prints it: shortest form, ".0" on whole numbers, "NaN", "Infinity".
std::string numberText(double value);

} // namespace hc
