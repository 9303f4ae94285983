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
#include "app/protocol/channel.h"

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
// start time (from 1900) and reversed point count. A count word below 10 fails. Units and channel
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

// The calibration block of a first-generation force-gauge record.
struct ForceSensorCalibration {
    // 0: the segment table applies; any other value: the linear conversion only.
    std::uint8_t sensorType = 0;
    double offset = 0.0;
    double gain = 0.0;
    std::vector<double> points;
    int pointCount = 0;
    std::vector<double> slopes;
    std::vector<double> intercepts;
    double divisor = 0.0;
};
// The calibration of a first-generation payload and where its raw values begin.
ForceSensorCalibration readForceSensorCalibration(std::span<const std::uint8_t> payload,
                                                  std::size_t& rawStart);
// The force of a raw sensor value: linear, or by the segment table (a table of fewer than two
// breakpoints has no segment, so the linear value).
double convertRawForceValue(const ForceSensorCalibration& calibration, double raw);
// First generation: calibration and the record's raw values, the first point at the start, numbered
// from 1. Second generation: forces in newtons converted into `unit`, the first point one step after
// the start, numbered from 0. Both fill the first of `channelCount` channels; a record without its
// sampling rate, or fewer than one channel, fails.
std::vector<RecordData> decodeForceGaugeFirstData(std::span<const std::uint8_t> payload, int channelCount,
                                                  const Record& record);
std::vector<RecordData> decodeForceGaugeSecondData(std::span<const std::uint8_t> payload, int channelCount,
                                                   const Record& record, const std::string& unit,
                                                   double gravity);

// One sensor of a data-logger file while its blocks are decoded.
struct LoggerSensorBlock {
    ChannelType type = ChannelType::noSensor;
    int rate = 5;
    // Time of the sensor's last point; the file's start at first.
    DateTime time;
    std::int64_t nextIndex = 1;
};
struct LoggerFileHeader {
    DateTime start;
    std::vector<LoggerSensorBlock> blocks;
    std::size_t dataStart = 0;
};
// The sensor type of a data-logger code (0 ends a list and has none).
ChannelType loggerSensorType(std::uint8_t code);
// Sampling rate of a rate code by the sensor's kind; 5 for a code without an entry.
int loggerSensorRate(ChannelType type, std::uint8_t code);
LoggerFileHeader decodeLoggerFileList(std::span<const std::uint8_t> payload);
// "Norvell-Moro 8": three acceleration channels of nine-byte blocks.
std::vector<RecordData> decodeLoggerSensorBlocks(std::span<const std::uint8_t> payload,
                                                 LoggerFileHeader header);
// "Norvell-Moro 6": seven channels, temperature, humidity, air pressure and light by their type, then
// the accelerations; seven-byte blocks for the others.
std::vector<RecordData> decodeLoggerSensorBlocksCompact(std::span<const std::uint8_t> payload,
                                                        LoggerFileHeader header);

// The value a disconnected sensor reports (the largest single-precision number).
inline constexpr double kMissingSensorValue = 3.4028234663852886e38;

} // namespace hc
