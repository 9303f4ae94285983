#pragma once
// Decoding of the record lists and record data the instruments send, each from the checked payload of
// its reply. Every read is bounds-checked: a payload cut short or malformed fails with a RangeError or a
// FormatException rather than reading past its end.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/drivers/record.h"

namespace hc {

using RecordList = std::vector<std::shared_ptr<Record>>;

// The five bytes that end each record of the common and force-gauge lists.
inline constexpr std::uint8_t kRecordTerminatorByte = 0xFF;
inline constexpr std::size_t kRecordTerminatorSize = 5;

// The common list: per record start, end, point count, a byte not read, then newline-ended texts up to
// the terminator; the first half of the texts are units, the rest channel texts. A text without its
// newline, or a terminator beyond the payload, fails.
RecordList decodeCommonRecordList(std::span<const std::uint8_t> payload);

// The force gauge's list. The first generation carries unit text, channel text and a rate code; the
// second a text not read, a channel text whose second ";" field is the rate, and `weightUnit` as unit.
// A missing terminator fails with "Ivalid logic. <position> should be smaller than <length>".
RecordList decodeForceGaugeRecordList(std::span<const std::uint8_t> payload, bool firstGeneration,
                                      const std::string& weightUnit);

// The data logger's file list: a count word (its last decimal digit dropped) and ten-byte entries of
// start time (from 1900) and reversed point count. A count below 10 leaves no record. Units and channel
// texts come from the model name.
RecordList decodeLoggerRecordList(std::span<const std::uint8_t> payload, const std::string& modelName);

// Entry `index` of a moisture meter's stored measurements (46 bytes each, from the start of `entries`).
std::shared_ptr<MoistureRecord> parseMoistureRecord(std::size_t index, std::span<const std::uint8_t> entries);

// Groups of a date-time and floats, a group ending where the next six bytes look like a date-time.
// Fails on a group of more values than `channelCount`; keeps as many channels as the largest group held.
std::vector<RecordData> decodeCommonRecordData(std::span<const std::uint8_t> payload, int channelCount);

// How a fixed-size group value becomes a point value and state, by channel.
struct FixedGroupRule {
    // The largest float marks a disconnected sensor.
    bool missingValueMarksDisconnected = false;
    // Applied to value j of a group (none: kept as sent).
    std::function<double(std::size_t channel, double value)> convert;
};
// Groups of a date-time and exactly `channels` floats; a last group cut short fails.
std::vector<RecordData> decodeFixedRecordData(std::span<const std::uint8_t> payload, int channels,
                                              const FixedGroupRule& rule);

// The radiation meter's unit texts: three newline-ended texts per record of its list, all in one list.
std::vector<std::string> decodeRadiationUnitTexts(std::span<const std::uint8_t> payload);
// Its scaling of value `channel` by the record's three unit texts (10 unless "mrem", 60 unless "cps");
// a fourth channel fails.
double scaleRadiationValue(const std::vector<std::string>& recordUnits, std::size_t channel, double value);

// The value a disconnected sensor reports (the largest single-precision number).
inline constexpr double kMissingSensorValue = 3.4028234663852886e38;

} // namespace hc
