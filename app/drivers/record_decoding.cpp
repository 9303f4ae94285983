/*
 * Decodes reply payloads into record headers and data points for the several instrument families.
 * List decoders walk a payload entry by entry and number the records, mostly by position. Data
 * decoders split a payload into time-stamped groups, or derive each time from the start and a
 * sampling rate. Force-gauge data of the first kind needs its calibration read first, since that
 * also tells where the raw values begin. Logger data likewise needs the file header, whose sensor
 * blocks carry the running time and index while values are added. Input that breaks a checked rule
 * is refused with an exception.
 */
#include "app/drivers/record_decoding.h"

#include <QString>
#include <algorithm>
#include <charconv>

#include "app/base/byte_io.h"
#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/text_forms.h"
#include "app/drivers/channel_counts.h"
#include "app/drivers/driver_decoding.h"
#include "app/drivers/force_conversions.h"
#include "app/drivers/moisture_meter_driver.h"
#include "app/drivers/value_maps.h"

namespace hc {
namespace {

constexpr std::uint8_t kNewline = 10;
// 6 + 6 + 4 + 1 bytes; listHeader reads the first 16 and leaves the last one to its callers.
constexpr std::size_t kListHeader = 17; // start, end, point count, one byte
// 2 index, 6 time, 20 skipped, 4 x 4 readings, 1 material and 1 end character, as
// parseMoistureRecord reads them.
constexpr std::size_t kMoistureEntry = 46;

// The text from `position` up to the next newline, its bytes taken as character codes; `position`
// moves past the newline. A text without one fails.
std::string readListText(std::span<const std::uint8_t> payload, std::size_t& position) {
    // A position equal to the size passes this test and fails below for want of a newline.
    if (position > payload.size()) {
        throw RangeError("A record text starts at " + std::to_string(position) + " beyond the payload of " +
                         std::to_string(payload.size()) + " bytes");
    }
    const auto from = payload.begin() + static_cast<std::ptrdiff_t>(position);
    const auto newline = std::find(from, payload.end(), kNewline);
    // Must come before `&*from` is formed: at the end of the payload there is no byte to refer to.
    if (newline == payload.end()) {
        throw FormatException("A record text at " + std::to_string(position) + " has no newline");
    }
    // Latin-1 maps each byte to the character of the same code, so byte 0xB0 becomes the degree
    // sign, which takes two bytes in the UTF-8 result.
    const std::string text =
        QString::fromLatin1(reinterpret_cast<const char*>(&*from), static_cast<qsizetype>(newline - from))
            .toStdString();
    position = static_cast<std::size_t>(newline - payload.begin()) + 1;
    return text;
}

// True when all kRecordTerminatorSize bytes from `position` on are the terminator byte. It looks
// without moving any position of the caller.
bool terminatorAt(std::span<const std::uint8_t> payload, std::size_t position) {
    ByteReader reader(payload);
    reader.seek(position);
    const auto bytes = reader.view(kRecordTerminatorSize);
    return std::all_of(bytes.begin(), bytes.end(),
                       [](std::uint8_t byte) { return byte == kRecordTerminatorByte; });
}

// Start, end and point count of a list record at `position`.
std::shared_ptr<Record> listHeader(std::span<const std::uint8_t> payload, std::size_t position,
                                   std::int64_t index) {
    ByteReader reader(payload);
    reader.seek(position);
    auto record = std::make_shared<Record>();
    record->start = decodeDateTime2000(reader.view(6));
    record->end = decodeDateTime2000(reader.view(6));
    record->numberOfPoints = reader.i32le();
    record->recordIndex = index;
    return record;
}

// Tells a group's time from a float, as the common data has no group length. Needs six bytes,
// which the caller checks. 24 5 17 9 30 0 passes as a time, while the float 25.0, sent as 00 00 C8
// 41, fails because its second byte is no month.
bool looksLikeDateTime(std::span<const std::uint8_t> bytes) {
    return bytes[0] <= 99 && bytes[1] >= 1 && bytes[1] <= 12 && bytes[2] >= 1 && bytes[2] <= 31 &&
           bytes[3] < 24 && bytes[4] < 60 && bytes[5] < 60;
}

// The rate of a second-generation channel text: its second ";" field without "Hz"; 5 on any failure.
std::int64_t rateFromChannelText(const std::string& text) {
    constexpr std::int64_t fallback = 5;
    const auto separator = text.find(';');
    if (separator == std::string::npos) {
        return fallback;
    }
    // Without a second ";" the count is still huge, and substr then takes the rest of the text.
    // "Force;1000Hz;x" gives "1000Hz".
    std::string field = text.substr(separator + 1, text.find(';', separator + 1) - separator - 1);
    for (auto hz = field.find("Hz"); hz != std::string::npos; hz = field.find("Hz")) {
        field.erase(hz, 2);
    }
    std::int64_t rate = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), rate);
    // The whole field must be digits once "Hz" is gone: "1000Hz" gives 1000, but "1000 Hz" leaves
    // a space behind and falls back to 5.
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
        return fallback;
    }
    return rate;
}

// The digits read backwards: 1234 gives 4321, and 1200 gives 21 because its zeros become leading
// ones. Ten reversed digits, the longest a 32-bit word can have, still fit the 64-bit result.
std::int64_t reversedDigits(std::uint32_t value) {
    std::string digits = std::to_string(value);
    std::reverse(digits.begin(), digits.end());
    return std::stoll(digits);
}

} // namespace

// Each entry is a header, newline-ended texts and a terminator. The texts are units first and
// channel descriptions second, in equal halves, so the channel count comes from the number of
// texts: six texts give three channels.
RecordList decodeCommonRecordList(std::span<const std::uint8_t> payload) {
    RecordList records;
    std::size_t position = 0;
    // An entry is started only with at least 22 bytes left. A shorter tail ends the list without
    // an error, and an empty payload gives an empty list.
    while (position + 21 < payload.size()) {
        auto record = listHeader(payload, position, static_cast<std::int64_t>(records.size()));
        std::vector<std::string> texts;
        std::size_t next = position + kListHeader;
        // Tested before every text, so an entry may have no texts at all; it then has no units and
        // zero channels.
        while (!terminatorAt(payload, next)) {
            texts.push_back(readListText(payload, next));
        }
        const std::size_t half = texts.size() / 2;
        record->units.assign(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(half));
        record->channelInfo.assign(texts.begin() + static_cast<std::ptrdiff_t>(half), texts.end());
        record->numberOfChannels = static_cast<std::int64_t>(half);
        records.push_back(std::move(record));
        // Skips the terminator so that the next header starts right behind it.
        position = next + kRecordTerminatorSize;
    }
    return records;
}

// Each entry has a header, two texts and then bytes up to a terminator. With `firstGeneration` the
// first text is the unit and a code byte after the texts gives the sampling rate. Otherwise the
// unit is the caller's `weightUnit`, and the rate is taken out of the channel text.
RecordList decodeForceGaugeRecordList(std::span<const std::uint8_t> payload, bool firstGeneration,
                                      const std::string& weightUnit) {
    RecordList records;
    std::size_t position = 0;
    while (position + 21 < payload.size()) {
        auto record = listHeader(payload, position, static_cast<std::int64_t>(records.size()));
        // The seventeenth header byte, which listHeader leaves unread.
        record->numberOfChannels = ByteReader(payload).u8At(position + 16);
        std::size_t next = position + kListHeader;
        const std::string first = readListText(payload, next);
        const std::string channelText = readListText(payload, next);
        record->channelInfo = {channelText};
        std::size_t search = next;
        if (firstGeneration) {
            record->units = {first};
            record->sampleRate = valuemaps::logger::samplingRate(true).decode(ByteReader(payload).u8At(next));
        } else {
            record->units = {weightUnit};
            record->sampleRate = rateFromChannelText(channelText);
            // Starting one byte back lets the scan also find a terminator that begins at this
            // byte.
            search = next - 1; // the newline that ended the channel text
        }
        while (true) {
            // Checked on every step, so terminatorAt has its full width to look at. The first
            // comparison also keeps the subtraction from wrapping around below zero.
            if (search > payload.size() || payload.size() - search < kRecordTerminatorSize) {
                throw AppException("Ivalid logic. " + std::to_string(search) + " should be smaller than " +
                                   std::to_string(payload.size()));
            }
            if (terminatorAt(payload, search)) {
                break;
            }
            // Steps bytewise because the distance to the terminator is not fixed; the bytes passed
            // over are ignored.
            ++search;
        }
        records.push_back(std::move(record));
        position = search + kRecordTerminatorSize;
    }
    return records;
}

// The reply opens with a count word, followed by ten bytes per record: six of time and four of
// point count. Units and channel count come from the model name, not from the payload.
RecordList decodeLoggerRecordList(std::span<const std::uint8_t> payload, const std::string& modelName) {
    ByteReader reader(payload);
    // The count word holds the number of records with one more decimal digit behind it. A word of one
    // digit holds no count and fails the list; no record could be read from it either way.
    const std::uint32_t word = reader.u32le();
    if (word < 10) {
        throw FormatException("The record count word " + std::to_string(word) + " holds no count");
    }
    // Drops the extra last digit: a word of 35 means 3 records.
    const std::uint32_t count = word / 10;
    const int channels = dataLoggerChannelCount(modelName);
    // Seven units in the order decodeLoggerSensorBlocksCompact fills its channels: temperature,
    // humidity, air pressure, light and three acceleration axes. Changing one order means changing
    // the other.
    const std::vector<std::string> units =
        modelName == "Norvell-Moro 6" ? std::vector<std::string>{"°C", "%", "mBar", "Lux", "g", "g", "g"}
                                      : std::vector<std::string>{"g", "g", "g"};
    RecordList records;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto record = std::make_shared<Record>();
        record->start = decodeDateTime1900(reader.view(6));
        // A list entry holds one time, so the record ends where it starts.
        record->end = record->start;
        record->numberOfPoints = reversedDigits(reader.u32le());
        record->recordIndex = i;
        record->units = units;
        // One empty description per channel keeps the list as long as the channel count.
        record->channelInfo.assign(static_cast<std::size_t>(channels), std::string());
        record->numberOfChannels = channels;
        records.push_back(std::move(record));
    }
    return records;
}

// Reads entry `index` of a run of 46-byte entries, so entry 2 starts at byte 92. Each entry
// becomes a record with a single point, its four readings kept in the header itself.
std::shared_ptr<MoistureRecord> parseMoistureRecord(std::size_t index,
                                                    std::span<const std::uint8_t> entries) {
    if (index > entries.size() / kMoistureEntry) {
        throw RangeError("Moisture entry " + std::to_string(index) + " lies beyond the reply");
    }
    ByteReader reader(entries);
    reader.seek(kMoistureEntry * index);
    auto record = std::make_shared<MoistureRecord>();
    try {
        // The instrument counts from 1, the header from 0. This is the number the instrument sent,
        // not the `index` argument, and the two may differ.
        record->recordIndex = static_cast<std::int64_t>(reader.u16le()) - 1;
    } catch (const std::exception& error) {
        logError("Not able to convert " + describe(error));
        throw;
    }
    record->start = decodeDateTime2000(reader.view(6));
    record->end = record->start;
    reader.skip(20);
    record->temperature = reader.f32le();
    record->relativeHumidity = reader.f32le();
    record->moistureContent = reader.f32le();
    record->waterContent = reader.f32le();
    // One material byte gives the unit for both moisture content and water content.
    const std::string unit = moistureUnitForMaterial(reader.u8());
    const char endChar = static_cast<char>(reader.u8());
    // The end character is logged but not enforced: an entry ending in something else is still
    // returned.
    logDebug("Is valid endChar[" + std::string(1, endChar) + "] " + (endChar == ';' ? "true" : "false") +
             "; Length of data Set " + std::to_string(kMoistureEntry));
    record->numberOfPoints = 1;
    record->numberOfChannels = 4;
    // Units and descriptions pair up by position, in an order that differs from the one the
    // readings are sent in.
    record->units = {unit, "%", "°C", unit};
    record->channelInfo = {"moistureContent", "relativeHumidity", "temperature", "waterContent"};
    return record;
}

// Groups are a time and as many floats as follow before the next time. `channelCount` is only an
// upper limit here: the result is cut to the widest group met, so 4 requested channels with groups
// of 3 values give 3 channels, and an empty payload gives none.
std::vector<RecordData> decodeCommonRecordData(std::span<const std::uint8_t> payload, int channelCount) {
    std::vector<RecordData> channels(static_cast<std::size_t>(std::max(channelCount, 0)));
    ByteReader reader(payload);
    std::size_t widest = 0;
    std::int64_t group = 1;
    while (reader.remaining() > 0) {
        const DateTime time = decodeDateTime2000(reader.view(6));
        std::vector<double> values;
        while (reader.remaining() > 0) {
            // The time test needs six bytes, so with fewer left they can only be a value. It must
            // precede the float read, or the next group's time would be taken as a value.
            if (reader.remaining() >= 6 && looksLikeDateTime(payload.subspan(reader.position(), 6))) {
                break;
            }
            if (reader.remaining() < 4) {
                break;
            }
            values.push_back(reader.f32le());
        }
        // Checked before storing, as `channels[j]` below would otherwise run past the end.
        if (values.size() > channels.size()) {
            throw RangeError("A group of " + std::to_string(values.size()) + " values for " +
                             std::to_string(channels.size()) + " channels");
        }
        for (std::size_t j = 0; j < values.size(); ++j) {
            // The marker is compared exactly, and the point is kept with its value, so the channel
            // has no gap. All values of a group share its time and its index, which counts from 1.
            const SampleError error =
                values[j] == kMissingSensorValue ? SampleError::sensorDisconnected : SampleError::ok;
            channels[j].data.push_back(RecordDataPoint{time, values[j], error, group, false});
        }
        widest = std::max(widest, values.size());
        ++group;
    }
    // Drops the trailing channels that received no value in any group.
    channels.resize(widest);
    return channels;
}

// Every group has the same size, six bytes of time and four per channel, so three channels take 18
// bytes. Nothing in the payload is searched for: a wrong `channels` would shift all groups after
// the first.
std::vector<RecordData> decodeFixedRecordData(std::span<const std::uint8_t> payload, int channels,
                                              const FixedGroupRule& rule) {
    std::vector<RecordData> result(static_cast<std::size_t>(std::max(channels, 0)));
    ByteReader reader(payload);
    std::int64_t group = 1;
    while (reader.remaining() > 0) {
        const DateTime time = decodeDateTime2000(reader.view(6));
        for (std::size_t j = 0; j < result.size(); ++j) {
            const double sent = reader.f32le();
            // The marker is looked for in the value as sent, because a conversion would change it
            // beyond recognition.
            const SampleError error = rule.missingValueMarksDisconnected && sent == kMissingSensorValue
                                          ? SampleError::sensorDisconnected
                                          : SampleError::ok;
            const double value = rule.convert ? rule.convert(j, sent) : sent;
            result[j].data.push_back(RecordDataPoint{time, value, error, group, false});
        }
        ++group;
    }
    return result;
}

// Returns one flat list, three texts per record in list order, so the texts of record n start at 3
// * n. getRecordData of the radiation driver depends on there being exactly three each.
std::vector<std::string> decodeRadiationUnitTexts(std::span<const std::uint8_t> payload) {
    std::vector<std::string> texts;
    std::size_t start = 0;
    while (start < payload.size()) {
        std::size_t position = start + kListHeader;
        for (int i = 0; i < 3; ++i) {
            texts.push_back(readListText(payload, position));
        }
        const auto from = payload.begin() + static_cast<std::ptrdiff_t>(position);
        const auto marker = std::find(from, payload.end(), kRecordTerminatorByte);
        // If no terminator byte is left, `marker` is the payload's end, `start` lands beyond it
        // and the loop stops.
        start = static_cast<std::size_t>(marker - payload.begin()) + 1 + 4;
    }
    return texts;
}

// Channels 0 and 1 are doses: a unit containing "mrem" keeps the value, any other multiplies it by
// 10. Channel 2 is the pulse count: "cps" keeps it, any other multiplies it by 60, so 2 becomes
// 120. Upper and lower case make no difference.
double scaleRadiationValue(const std::vector<std::string>& recordUnits, std::size_t channel, double value) {
    if (channel > 2 || recordUnits.size() < 3) {
        throw RangeError("The radiation meter has three channels; channel " + std::to_string(channel + 1) +
                         " has no unit");
    }
    const std::string unit = QString::fromStdString(recordUnits[channel]).toLower().toStdString();
    if (channel < 2) {
        return unit.find("mrem") != std::string::npos ? value : value * 10;
    }
    return unit.find("cps") != std::string::npos ? value : value * 60;
}

// Reads the calibration block in front of the raw values and sets `rawStart` to where they begin.
// The tables grow with the point count, so all later offsets depend on it: with 3 points the
// breakpoints are at 18, slopes at 44, intercepts at 53, the offset at 62 and raw values at 74.
ForceSensorCalibration readForceSensorCalibration(std::span<const std::uint8_t> payload,
                                                  std::size_t& rawStart) {
    ByteReader reader(payload);
    ForceSensorCalibration calibration;
    calibration.sensorType = reader.u8At(0);
    reader.seek(2);
    calibration.divisor = reader.f32le();
    reader.seek(9);
    calibration.gain = reader.f32le();
    const std::size_t m = reader.u8At(14);
    calibration.pointCount = static_cast<int>(m);
    const auto floatsAt = [&reader](std::size_t offset, std::size_t count) {
        std::vector<double> values;
        reader.seek(offset);
        for (std::size_t i = 0; i < count; ++i) {
            values.push_back(reader.f32le());
        }
        return values;
    };
    std::size_t offsetAt = 16;
    // With no points the offset stays at 16 and the raw values start at 28. The guard also keeps
    // `m - 1` from wrapping around; m points have m - 1 segments between them.
    if (m > 0) {
        calibration.points = floatsAt(18, m);
        calibration.slopes = floatsAt(20 + 8 * m, m - 1);
        calibration.intercepts = floatsAt(17 + 12 * m, m - 1);
        offsetAt = 14 + 16 * m;
    }
    reader.seek(offsetAt);
    calibration.offset = reader.f32le();
    rawStart = offsetAt + 12;
    return calibration;
}

// Subtracts the offset, then uses either one linear formula or the line of the segment that holds
// the result. Linear example: offset 10, gain 2, divisor 2 and raw 509 give x = 499 and -(998) /
// 4.99 / 2 = -100.
double convertRawForceValue(const ForceSensorCalibration& calibration, double raw) {
    const double x = raw - calibration.offset;
    const double linear = -(calibration.gain * x) / 4.99 / calibration.divisor;
    const std::size_t m = calibration.points.size();
    // Segments are used for sensor type 0 with at least two breakpoints and complete tables. `m <
    // 2` has to be tested before the sizes, as `m - 1` would wrap around for zero.
    if (calibration.sensorType != 0 || m < 2 || calibration.slopes.size() < m - 1 ||
        calibration.intercepts.size() < m - 1) {
        return linear;
    }
    std::optional<std::size_t> segment;
    // Values outside the breakpoints extend the first or last segment. With breakpoints 0, 10 and
    // 20, x = 25 uses segment 1, and x = 10 uses segment 0 because the upper end belongs to the
    // segment.
    if (x <= calibration.points[0]) {
        segment = 0;
    } else if (x > calibration.points[m - 1]) {
        segment = m - 2;
    } else {
        for (std::size_t k = 0; k + 1 < m; ++k) {
            if (calibration.points[k] < x && x <= calibration.points[k + 1]) {
                segment = k;
                break;
            }
        }
    }
    if (!segment) {
        return linear; // breakpoints not ascending
    }
    const double slope = calibration.slopes[*segment];
    const double value = slope * x + calibration.intercepts[*segment];
    // A falling segment has its sign turned: slope -2, intercept 1 and x = 5 give -9, returned as
    // 9.
    return slope < 0 ? -value : value;
}

namespace {

// Checks what both force-gauge decoders need: a channel 0 to fill and a sampling rate to derive
// the times from. Any further channels stay empty.
std::vector<RecordData> forceChannels(int channelCount, const Record& record) {
    if (channelCount < 1) {
        throw RangeError("A force-gauge record needs at least one channel, not " +
                         std::to_string(channelCount));
    }
    if (!record.sampleRate) {
        throw StateError("The record has no sampling rate");
    }
    return std::vector<RecordData>(static_cast<std::size_t>(channelCount));
}

// The points a record claims, as far as the bytes left can hold them (the claim is the instrument's).
std::size_t pointsHeld(const Record& record, std::size_t bytesLeft) {
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(record.numberOfPoints, 0, static_cast<std::int64_t>(bytesLeft / 4)));
}

} // namespace

// The payload is the calibration block and then one raw float per point. No times are sent, so
// point i lies i steps after the record's start; the first is at the start itself and has index 1.
std::vector<RecordData> decodeForceGaugeFirstData(std::span<const std::uint8_t> payload, int channelCount,
                                                  const Record& record) {
    std::vector<RecordData> channels = forceChannels(channelCount, record);
    std::size_t rawStart = 0;
    const ForceSensorCalibration calibration = readForceSensorCalibration(payload, rawStart);
    // Microseconds between points, in whole numbers: a rate of 1000 gives 1000, a rate of 3 gives
    // 333333. A rate of zero or below gives 1, which avoids the division and keeps the times
    // rising.
    const std::int64_t step = *record.sampleRate > 0 ? 1000000 / *record.sampleRate : 1;
    ByteReader reader(payload);
    reader.seek(rawStart);
    auto& points = channels[0].data;
    points.reserve(pointsHeld(record, reader.remaining()));
    for (std::int64_t i = 0; i < record.numberOfPoints; ++i) {
        const double force = convertRawForceValue(calibration, reader.f32le());
        points.push_back(
            RecordDataPoint{record.start.addMicroseconds(i * step), force, SampleError::ok, i + 1, true});
    }
    return channels;
}

// Here the payload is values alone, in newtons, converted to `unit`. Numbering differs from the
// first kind: the first point has index 0 and lies one step after the start.
std::vector<RecordData> decodeForceGaugeSecondData(std::span<const std::uint8_t> payload, int channelCount,
                                                   const Record& record, const std::string& unit,
                                                   double gravity) {
    std::vector<RecordData> channels = forceChannels(channelCount, record);
    const std::int64_t step = *record.sampleRate > 0 ? 1000000 / *record.sampleRate : 1;
    ByteReader reader(payload);
    auto& points = channels[0].data;
    points.reserve(pointsHeld(record, reader.remaining()));
    for (std::int64_t i = 0; i < record.numberOfPoints; ++i) {
        const double force = convertForceFromNewton(unit, reader.f32le(), gravity);
        points.push_back(
            RecordDataPoint{record.start.addMicroseconds((i + 1) * step), force, SampleError::ok, i, true});
    }
    return channels;
}

// Codes without an entry become noSensor, which decodeLoggerFileList leaves out of its blocks.
// Code 0 also ends up there, but the loops in this group stop at a zero byte before asking.
ChannelType loggerSensorType(std::uint8_t code) {
    switch (code) {
    case 1:
        return ChannelType::led;
    case 2:
        return ChannelType::temperature;
    case 3:
        return ChannelType::humidity;
    case 4:
        return ChannelType::airPressure;
    case 5:
        return ChannelType::light;
    case 6:
        return ChannelType::acceleration;
    default:
        return ChannelType::noSensor;
    }
}

// The same code means different rates by sensor type, hence two tables: code 10 is 100 for
// acceleration and 900 for the others. Both are built once, on the first call.
int loggerSensorRate(ChannelType type, std::uint8_t code) {
    static const valuemaps::NumberCodeMap acceleration{{{4, 1},
                                                        {5, 3},
                                                        {6, 6},
                                                        {7, 12},
                                                        {8, 25},
                                                        {9, 50},
                                                        {10, 100},
                                                        {11, 200},
                                                        {12, 400},
                                                        {13, 800},
                                                        {14, 1600},
                                                        {15, 3200}},
                                                       5};
    static const valuemaps::NumberCodeMap other{{{1, 1},
                                                 {2, 2},
                                                 {4, 10},
                                                 {5, 30},
                                                 {6, 60},
                                                 {7, 120},
                                                 {8, 300},
                                                 {9, 600},
                                                 {10, 900},
                                                 {11, 1200},
                                                 {12, 1800}},
                                                5};
    return (type == ChannelType::acceleration ? acceleration : other).decode(code);
}

// Reads the start time at byte 5, then sensor blocks from byte 11 up to a zero type byte; the
// measured data begins right after that zero.
LoggerFileHeader decodeLoggerFileList(std::span<const std::uint8_t> payload) {
    ByteReader reader(payload);
    reader.seek(5);
    LoggerFileHeader header;
    header.start = decodeDateTime1900(reader.view(6));
    std::size_t position = 11;
    while (reader.u8At(position) != 0) {
        const std::uint8_t code = reader.u8At(position);
        const std::uint8_t rateCode = reader.u8At(position + 1);
        const std::size_t entries = reader.u8At(position + 6);
        // A block is 7 bytes plus 12 per entry, so 2 entries take 31. The position moves on before
        // the type is judged, so that a skipped block is still stepped over.
        position += 7 + 12 * entries;
        const ChannelType type = loggerSensorType(code);
        if (type == ChannelType::noSensor || type == ChannelType::led) {
            continue;
        }
        // Each block starts at the file's start time with index 1; addLoggerBlock advances both.
        header.blocks.push_back(LoggerSensorBlock{type, loggerSensorRate(type, rateCode), header.start, 1});
    }
    header.dataStart = position + 1;
    return header;
}

namespace {

// Adds one data block's value(s) to every sensor of its type.
void addLoggerBlock(std::vector<RecordData>& channels, std::vector<LoggerSensorBlock>& blocks,
                    ChannelType type, const std::vector<double>& values, bool compact) {
    // Acceleration fills the last three channels: 0 to 2 of three, or 4 to 6 of seven.
    const std::size_t c = channels.size();
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        LoggerSensorBlock& block = blocks[b];
        // A type the header did not announce matches no block, so its values are dropped without
        // an error.
        if (block.type != type) {
            continue;
        }
        // Advanced before storing, so the first value lies one step after the start: a rate of 100
        // gives 10000 microseconds. A rate of zero would divide by zero; the tables of
        // loggerSensorRate list none.
        block.time = block.time.addMicroseconds(1000000 / block.rate);
        if (type == ChannelType::acceleration) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                channels[c - 3 + axis].data.push_back(
                    RecordDataPoint{block.time, values[axis], SampleError::ok, block.nextIndex, true});
            }
        } else {
            // A three-channel file has no place for other sensors, and the index found below would
            // put them among the acceleration axes.
            if (!compact) {
                throw FormatException("A " + textForm(type) + " block in a file of acceleration channels");
            }
            // The channel of its kind in the record's order: temperature, humidity, air pressure, light.
            static const ChannelType order[] = {ChannelType::temperature, ChannelType::humidity,
                                                ChannelType::airPressure, ChannelType::light};
            // The place in `order` is the channel number, so humidity goes to channel 1. A type
            // absent from it would give 4, the first acceleration channel; decodeLoggerFileList
            // builds no block of such a type.
            const auto channel = static_cast<std::size_t>(
                std::find(std::begin(order), std::end(order), type) - std::begin(order));
            channels[channel].data.push_back(
                RecordDataPoint{block.time, values[0], SampleError::ok, block.nextIndex, false});
        }
        ++block.nextIndex;
    }
}

// Takes 8 bytes: three signed words in 1/256 steps, so 256 gives 1.0 and -128 gives -0.5, and two
// bytes that are skipped to reach the next block's type.
std::vector<double> accelerations(ByteReader& reader) {
    std::vector<double> values;
    for (int axis = 0; axis < 3; ++axis) {
        values.push_back(reader.i16le() / 256.0);
    }
    reader.skip(2);
    return values;
}

} // namespace

// Every block is read as a type byte and 8 bytes of acceleration, whatever its type. The header is
// taken by value because the blocks' time and index change while decoding, and the caller's copy
// must keep its starting state.
std::vector<RecordData> decodeLoggerSensorBlocks(std::span<const std::uint8_t> payload,
                                                 LoggerFileHeader header) {
    std::vector<RecordData> channels(3);
    ByteReader reader(payload);
    reader.seek(header.dataStart);
    // Peeks at the type without consuming it; a zero byte is the end mark, and u8() below then
    // reads the same byte.
    while (reader.u8At(reader.position()) != 0) {
        const ChannelType type = loggerSensorType(reader.u8());
        addLoggerBlock(channels, header.blocks, type, accelerations(reader), false);
    }
    return channels;
}

// Seven channels, with block lengths that depend on the type: 8 bytes after the type for
// acceleration, 6 for the others. The type must therefore be judged before anything more is read,
// or all later blocks would be out of step.
std::vector<RecordData> decodeLoggerSensorBlocksCompact(std::span<const std::uint8_t> payload,
                                                        LoggerFileHeader header) {
    std::vector<RecordData> channels(7);
    ByteReader reader(payload);
    reader.seek(header.dataStart);
    while (reader.u8At(reader.position()) != 0) {
        const ChannelType type = loggerSensorType(reader.u8());
        if (type == ChannelType::acceleration) {
            addLoggerBlock(channels, header.blocks, type, accelerations(reader), true);
            continue;
        }
        // The value is sent as two words, the whole part and ten-thousandths: 23 and 4500 give
        // 23.45.
        const double whole = reader.u16le();
        const double fraction = reader.u16le() / 10000.0;
        reader.skip(2);
        addLoggerBlock(channels, header.blocks, type, {whole + fraction}, true);
    }
    return channels;
}

} // namespace hc
