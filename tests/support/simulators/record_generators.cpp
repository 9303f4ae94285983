/*
 * Builds instrument records twice over from the same inputs: as the bytes a simulator holds, and
 * as the header and points that reading those bytes must give. For downloads with many points, one
 * loop appends the wire bytes and pushes the expected point beside them, so the two sides stay in
 * step. Values follow from the loop counter, which makes them reproducible without stored
 * fixtures. At the end, expectedList and storedOf split a set of generated records into its two
 * halves in the same order, one to compare with and one to load into a simulator. No state is kept
 * between calls.
 */
#include "tests/support/simulators/record_generators.h"

#include <QString>
#include <algorithm>
#include <array>

#include "app/drivers/channel_counts.h"

namespace hc::test {
namespace {

// The largest finite single-precision value. It passes through appendFloats unchanged, so the
// expected point can hold the same number the wire carries.
constexpr double kMissing = 3.4028234663852886e38;

// Least significant byte first: 0x01020304 is appended as 04 03 02 01.
void appendU32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

} // namespace

// The year must lie within 255 years after the base, since it becomes one unsigned byte. 2024
// gives 24 from base 2000 and 124 from base 1900.
Bytes dateTimeBlock(const DateTime& value, int baseYear) {
    return {static_cast<std::uint8_t>(value.year() - baseYear),
            static_cast<std::uint8_t>(value.month()),
            static_cast<std::uint8_t>(value.day()),
            static_cast<std::uint8_t>(value.hour()),
            static_cast<std::uint8_t>(value.minute()),
            static_cast<std::uint8_t>(value.second())};
}

// The strings are UTF-8 in memory, where the degree sign takes two bytes; converting to Latin-1
// first gives it the single byte B0. A text must not contain a newline itself, or it would count
// as two.
Bytes listTexts(const std::vector<std::string>& texts) {
    Bytes out;
    for (const auto& text : texts) {
        const QByteArray latin1 = QString::fromStdString(text).toLatin1();
        out.insert(out.end(), latin1.begin(), latin1.end());
        out.push_back(10);
    }
    return out;
}

// Both dates count from 2000, six bytes each, then four for the points and one for the channels: 6
// + 6 + 4 + 1 = 17.
Bytes listHeader(const DateTime& start, const DateTime& end, std::int32_t points, std::uint8_t channels) {
    Bytes out = dateTimeBlock(start);
    const Bytes endBlock = dateTimeBlock(end);
    out.insert(out.end(), endBlock.begin(), endBlock.end());
    appendU32(out, static_cast<std::uint32_t>(points));
    out.push_back(channels);
    return out;
}

// The entry is built from the finished header, so its dates and point count agree with it. Points
// are numbered from 1, and group g lies g - 1 steps after the start.
GeneratedRecord generateGroupRecord(const GroupRecordSpec& spec) {
    GeneratedRecord generated;
    auto header = std::make_shared<Record>();
    header->start = spec.start;
    // The last group is points - 1 steps after the first: three points 60 s apart end 120 s after
    // the start. With no points the end equals the start. The 64-bit factor comes first because 60
    // s in microseconds times 40 points would already overflow an int.
    header->end =
        spec.start.addMicroseconds(std::int64_t{spec.stepSeconds} * 1000000 * std::max(spec.points - 1, 0));
    header->numberOfPoints = spec.points;
    // The first half of the texts are units and the rest channel texts, so the list must have an
    // even length to pair them. The expected channel count comes from this half, while the count
    // byte and the floats sent follow spec.channels.
    const std::size_t half = spec.texts.size() / 2;
    header->units.assign(spec.texts.begin(), spec.texts.begin() + static_cast<std::ptrdiff_t>(half));
    header->channelInfo.assign(spec.texts.begin() + static_cast<std::ptrdiff_t>(half), spec.texts.end());
    header->numberOfChannels = static_cast<std::int64_t>(half);

    generated.stored.listEntry =
        listHeader(header->start, header->end, spec.points, static_cast<std::uint8_t>(spec.channels));
    const Bytes texts = listTexts(spec.texts);
    generated.stored.listEntry.insert(generated.stored.listEntry.end(), texts.begin(), texts.end());
    generated.stored.listEntry.insert(generated.stored.listEntry.end(), kTerminator.begin(),
                                      kTerminator.end());

    generated.channels.resize(static_cast<std::size_t>(spec.channels));
    for (int g = 1; g <= spec.points; ++g) {
        const DateTime time = spec.start.addMicroseconds(std::int64_t{spec.stepSeconds} * 1000000 * (g - 1));
        const Bytes block = dateTimeBlock(time);
        generated.stored.data.insert(generated.stored.data.end(), block.begin(), block.end());
        for (int j = 0; j < spec.channels; ++j) {
            // With missingEvery 3, groups 3, 6, 9 and so on lose channel 0; the other channels
            // keep their values. Zero turns this off, and is tested before the remainder so that
            // nothing is divided by it.
            const bool missing = j == 0 && spec.missingEvery > 0 && g % spec.missingEvery == 0;
            // Group 2, channel 1 sends 2 * 10 + 1 + 0.25 = 21.25. Quarters are exact in single
            // precision, so with a whole offset of moderate size the expected value needs no
            // rounding.
            const double sent = missing ? kMissing : g * 10 + j + 0.25 + spec.valueOffset;
            appendFloats(generated.stored.data, {sent});
            // The missing marker goes through the scale too, so a scale function has to cope with
            // it.
            const double value = spec.scale ? spec.scale(static_cast<std::size_t>(j), sent) : sent;
            generated.channels[static_cast<std::size_t>(j)].data.push_back(
                RecordDataPoint{time, value, missing ? spec.missingState : SampleError::ok, g, false});
        }
    }
    generated.header = header;
    return generated;
}

// The entry adds up to 2 + 6 + 20 + 16 + 1 + 1 = 46 bytes. There is no separate download: the
// whole measurement is in the list entry, and stored.data stays empty.
GeneratedRecord generateMoistureRecord(int number, const DateTime& when, std::uint8_t material,
                                       const std::array<double, 4>& readings) {
    GeneratedRecord generated;
    Bytes& entry = generated.stored.listEntry;
    entry = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8)};
    const Bytes block = dateTimeBlock(when);
    entry.insert(entry.end(), block.begin(), block.end());
    entry.insert(entry.end(), 20, 0xAB); // bytes the application does not read
    appendFloats(entry, {readings[0], readings[1], readings[2], readings[3]});
    entry.push_back(material);
    entry.push_back(';');

    auto header = std::make_shared<MoistureRecord>();
    header->start = when;
    header->end = when;
    header->numberOfPoints = 1;
    // Numbers count from 1 and positions from 0. expectedList leaves this index alone for moisture
    // records.
    header->recordIndex = number - 1;
    const std::string unit = material == 47 ? "D" : "%";
    header->units = {unit, "%", "°C", unit};
    header->channelInfo = {"moistureContent", "relativeHumidity", "temperature", "waterContent"};
    header->numberOfChannels = 4;
    // Narrowed to float because the wire carries floats: 21.3 comes back as the nearest
    // single-precision value, and the expectation must be rounded alike.
    header->temperature = static_cast<float>(readings[0]);
    header->relativeHumidity = static_cast<float>(readings[1]);
    header->moistureContent = static_cast<float>(readings[2]);
    header->waterContent = static_cast<float>(readings[3]);
    // Channel order differs from wire order: moisture content comes first here and temperature
    // third, matching the units and channelInfo above.
    const double values[] = {header->moistureContent, header->relativeHumidity, header->temperature,
                             header->waterContent};
    for (double value : values) {
        generated.channels.push_back(RecordData{{RecordDataPoint{when, value, SampleError::ok, 0, false}}});
    }
    generated.header = header;
    return generated;
}

// The entry is ten bytes, the file name followed by the point word. It carries no end time, so the
// expected end is the start.
GeneratedRecord generateLoggerListEntry(const DateTime& start, std::uint32_t pointWord,
                                        const std::string& modelName) {
    GeneratedRecord generated;
    generated.stored.fileName = dateTimeBlock(start, 1900);
    generated.stored.listEntry = generated.stored.fileName;
    appendU32(generated.stored.listEntry, pointWord);
    auto header = std::make_shared<Record>();
    header->start = start;
    header->end = start;
    // Reverses the decimal digits, not the bytes: 1200 becomes "0021" and reads as 21 points. The
    // result needs 64 bits, as a ten-digit word ending in 9 reverses to more than 32 bits can
    // hold.
    std::string digits = std::to_string(pointWord);
    std::reverse(digits.begin(), digits.end());
    header->numberOfPoints = std::stoll(digits);
    const int channels = dataLoggerChannelCount(modelName);
    header->units = modelName == "Norvell-Moro 6"
                        ? std::vector<std::string>{"°C", "%", "mBar", "Lux", "g", "g", "g"}
                        : std::vector<std::string>{"g", "g", "g"};
    header->channelInfo.assign(static_cast<std::size_t>(channels), "");
    header->numberOfChannels = channels;
    generated.header = header;
    return generated;
}

// Raw 150 gives x = 50 and 2 * 50 + 1 = 101; raw 250 gives x = 150 and -(-450 + 50) = 400. The
// breakpoint x = 100 belongs to the first segment, and the outer segments run on beyond 0 and 200.
double calibratedForce(double raw) {
    const double x = raw - 100;
    if (x <= 100) {
        return 2 * x + 1;
    }
    return -(-3 * x + 50);
}

namespace {

// Overwrites four bytes in place, so the buffer must already reach offset + 4.
void putFloat(Bytes& out, std::size_t offset, double value) {
    Bytes bytes;
    appendFloats(bytes, {value});
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
}

} // namespace

// The end is a fixed minute after the start whatever the number of points. The second generation
// ignores `unit`: its header expects "N" while the entry carries a text that would show up if it
// were read.
GeneratedRecord generateForceGaugeRecord(bool firstGeneration, const DateTime& start, int points,
                                         const std::string& unit) {
    GeneratedRecord generated;
    auto header = std::make_shared<Record>();
    header->start = start;
    header->end = start.addMicroseconds(60'000'000);
    header->numberOfPoints = points;
    header->numberOfChannels = 1;
    header->sampleRate = 400;
    header->channelInfo = {firstGeneration ? "Force" : "Force;400Hz"};
    header->units = {firstGeneration ? unit : "N"};
    Bytes& entry = generated.stored.listEntry;
    entry = listHeader(header->start, header->end, points, 1);
    const Bytes texts = listTexts({firstGeneration ? unit : "not read", header->channelInfo[0]});
    entry.insert(entry.end(), texts.begin(), texts.end());
    if (firstGeneration) {
        entry.push_back(8); // 400 Hz
        entry.push_back(0x00);
    }
    entry.insert(entry.end(), kTerminator.begin(), kTerminator.end());

    RecordData force;
    Bytes& data = generated.stored.data;
    if (firstGeneration) {
        // m = 3: points at 18, slopes at 44, intercepts at 53, offset at 62, raw values from 74.
        data.assign(74, 0x00);
        data[14] = 3;
        putFloat(data, 2, 1.0); // divisor
        putFloat(data, 9, 2.0); // gain
        putFloat(data, 18, 0.0);
        putFloat(data, 22, 100.0);
        putFloat(data, 26, 200.0);
        putFloat(data, 44, 2.0);
        putFloat(data, 48, -3.0);
        putFloat(data, 53, 1.0);
        putFloat(data, 57, 50.0);
        putFloat(data, 62, 100.0); // offset
    }
    for (int i = 0; i < points; ++i) {
        if (firstGeneration) {
            // Raw values run from 80 to 379 and jump about, so both segments and values below the
            // zero offset occur: i = 0 gives 80, i = 3 gives 191, i = 4 gives 228.
            const double raw = 100 + (i * 37) % 300 - 20;
            appendFloats(data, {raw});
            force.data.push_back(RecordDataPoint{start.addMicroseconds(2500LL * i), calibratedForce(raw),
                                                 SampleError::ok, i + 1, true});
        } else {
            // Steps of half a newton from -3, exact as floats and crossing zero at i = 6. The
            // first point here is one 2500 µs interval after the start and has number 0, whereas
            // the first generation starts at time 0 with number 1.
            const double newtons = i * 0.5 - 3;
            appendFloats(data, {newtons});
            force.data.push_back(
                RecordDataPoint{start.addMicroseconds(2500LL * (i + 1)), newtons, SampleError::ok, i, true});
        }
    }
    generated.channels = {force};
    generated.header = header;
    return generated;
}

// Low bytes first, with the fraction in ten-thousandths: 21 and 1234 stand for 21.1234 and go out
// as 15 00 D2 04 after the code.
Bytes loggerValueBlock(std::uint8_t code, std::uint16_t whole, std::uint16_t tenThousandths) {
    return {code,
            static_cast<std::uint8_t>(whole),
            static_cast<std::uint8_t>(whole >> 8),
            static_cast<std::uint8_t>(tenThousandths),
            static_cast<std::uint8_t>(tenThousandths >> 8),
            0xEE,
            0xEE};
}

// Counts are in 1/256 g, as two's complement with the low byte first: -236 goes out as 14 FF. The
// block is nine bytes long, against seven for a value block, so a reader needs the code to find
// the next one.
Bytes loggerAccelerationBlock(std::int16_t x, std::int16_t y, std::int16_t z) {
    Bytes block = {6};
    for (const std::int16_t value : {x, y, z}) {
        block.push_back(static_cast<std::uint8_t>(value));
        block.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8));
    }
    block.insert(block.end(), {0xEE, 0xEE});
    return block;
}

Bytes loggerSensorHeader(std::uint8_t code, std::uint8_t rateCode) {
    return {code, rateCode, 0xAA, 0xAA, 0xAA, 0xAA, 0x00};
}

// The file is five lead bytes, the six-byte name, the sensor headers, a zero, the blocks and a
// closing zero. The zeros stand where a sensor code would otherwise follow. The list entry's point
// word stays 1 whatever `points` is.
GeneratedRecord generateLoggerFile(const DateTime& start, int points, const std::string& modelName) {
    const bool full = modelName == "Norvell-Moro 6";
    GeneratedRecord generated = generateLoggerListEntry(start, 1, modelName);
    Bytes& file = generated.stored.data;
    file = {0x11, 0x22, 0x33, 0x44, 0x55};
    const Bytes name = dateTimeBlock(start, 1900);
    file.insert(file.end(), name.begin(), name.end());
    Bytes headers;
    if (full) {
        const Bytes temperature = loggerSensorHeader(2, 6);
        const Bytes humidity = loggerSensorHeader(3, 6);
        headers.insert(headers.end(), temperature.begin(), temperature.end());
        headers.insert(headers.end(), humidity.begin(), humidity.end());
    }
    const Bytes acceleration = loggerSensorHeader(6, 10);
    headers.insert(headers.end(), acceleration.begin(), acceleration.end());
    file.insert(file.end(), headers.begin(), headers.end());
    file.push_back(0x00);

    // In the seven-channel file, 0 is temperature, 1 humidity and 4 to 6 the axes. Channels 2 and
    // 3 have no sensor header and stay empty.
    generated.channels.assign(full ? 7 : 3, RecordData{});
    const std::size_t firstAxis = full ? 4 : 0;
    for (int i = 1; i <= points; ++i) {
        if (full) {
            const auto whole = static_cast<std::uint16_t>(20 + i);
            // Kept below 10000 so that it never carries into the whole part: i = 1 gives 1234 and
            // a temperature of 21.1234, i = 9 gives 1106.
            const auto fraction = static_cast<std::uint16_t>((i * 1234) % 10000);
            const Bytes t = loggerValueBlock(2, whole, fraction);
            const Bytes h = loggerValueBlock(3, static_cast<std::uint16_t>(whole + 30), fraction);
            file.insert(file.end(), t.begin(), t.end());
            file.insert(file.end(), h.begin(), h.end());
            // The sixtieth of a second is cut to whole microseconds before it is multiplied, so
            // point 60 lies at 999,960 µs and not at a full second.
            const DateTime time = start.addMicroseconds(16666LL * i);
            generated.channels[0].data.push_back(
                RecordDataPoint{time, whole + fraction / 10000.0, SampleError::ok, i, false});
            generated.channels[1].data.push_back(
                RecordDataPoint{time, whole + 30 + fraction / 10000.0, SampleError::ok, i, false});
        }
        const auto x = static_cast<std::int16_t>(i * 64 - 300);
        const Bytes a = loggerAccelerationBlock(x, static_cast<std::int16_t>(-x), 256);
        file.insert(file.end(), a.begin(), a.end());
        const DateTime time = start.addMicroseconds(10000LL * i);
        const double axes[] = {x / 256.0, -x / 256.0, 1.0};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            generated.channels[firstAxis + axis].data.push_back(
                RecordDataPoint{time, axes[axis], SampleError::ok, i, true});
        }
    }
    file.push_back(0x00);
    return generated;
}

// Positions are written into clones, so one generated record can be used in several lists.
// Moisture records keep the index taken from their own number.
std::vector<std::shared_ptr<Record>> expectedList(const std::vector<GeneratedRecord>& records) {
    std::vector<std::shared_ptr<Record>> list;
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto header = records[i].header->clone();
        if (!std::dynamic_pointer_cast<MoistureRecord>(header)) {
            header->recordIndex = static_cast<std::int64_t>(i);
        }
        list.push_back(header);
    }
    return list;
}

std::vector<StoredRecord> storedOf(const std::vector<GeneratedRecord>& records) {
    std::vector<StoredRecord> stored;
    for (const auto& record : records) {
        stored.push_back(record.stored);
    }
    return stored;
}

} // namespace hc::test
