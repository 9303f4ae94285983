#include "tests/support/simulators/record_generators.h"

#include <QString>
#include <algorithm>
#include <array>

#include "app/drivers/channel_counts.h"

namespace hc::test {
namespace {

constexpr double kMissing = 3.4028234663852886e38;

void appendU32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

} // namespace

Bytes dateTimeBlock(const DateTime& value, int baseYear) {
    return {static_cast<std::uint8_t>(value.year() - baseYear),
            static_cast<std::uint8_t>(value.month()),
            static_cast<std::uint8_t>(value.day()),
            static_cast<std::uint8_t>(value.hour()),
            static_cast<std::uint8_t>(value.minute()),
            static_cast<std::uint8_t>(value.second())};
}

Bytes listTexts(const std::vector<std::string>& texts) {
    Bytes out;
    for (const auto& text : texts) {
        const QByteArray latin1 = QString::fromStdString(text).toLatin1();
        out.insert(out.end(), latin1.begin(), latin1.end());
        out.push_back(10);
    }
    return out;
}

Bytes listHeader(const DateTime& start, const DateTime& end, std::int32_t points, std::uint8_t channels) {
    Bytes out = dateTimeBlock(start);
    const Bytes endBlock = dateTimeBlock(end);
    out.insert(out.end(), endBlock.begin(), endBlock.end());
    appendU32(out, static_cast<std::uint32_t>(points));
    out.push_back(channels);
    return out;
}

GeneratedRecord generateGroupRecord(const GroupRecordSpec& spec) {
    GeneratedRecord generated;
    auto header = std::make_shared<Record>();
    header->start = spec.start;
    header->end =
        spec.start.addMicroseconds(std::int64_t{spec.stepSeconds} * 1000000 * std::max(spec.points - 1, 0));
    header->numberOfPoints = spec.points;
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
            const bool missing = j == 0 && spec.missingEvery > 0 && g % spec.missingEvery == 0;
            const double sent = missing ? kMissing : g * 10 + j + 0.25;
            appendFloats(generated.stored.data, {sent});
            const double value = spec.scale ? spec.scale(static_cast<std::size_t>(j), sent) : sent;
            generated.channels[static_cast<std::size_t>(j)].data.push_back(
                RecordDataPoint{time, value, missing ? spec.missingState : SampleError::ok, g, false});
        }
    }
    generated.header = header;
    return generated;
}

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
    header->recordIndex = number - 1;
    const std::string unit = material == 47 ? "D" : "%";
    header->units = {unit, "%", "°C", unit};
    header->channelInfo = {"moistureContent", "relativeHumidity", "temperature", "waterContent"};
    header->numberOfChannels = 4;
    header->temperature = static_cast<float>(readings[0]);
    header->relativeHumidity = static_cast<float>(readings[1]);
    header->moistureContent = static_cast<float>(readings[2]);
    header->waterContent = static_cast<float>(readings[3]);
    const double values[] = {header->moistureContent, header->relativeHumidity, header->temperature,
                             header->waterContent};
    for (double value : values) {
        generated.channels.push_back(RecordData{{RecordDataPoint{when, value, SampleError::ok, 0, false}}});
    }
    generated.header = header;
    return generated;
}

GeneratedRecord generateLoggerListEntry(const DateTime& start, std::uint32_t pointWord,
                                        const std::string& modelName) {
    GeneratedRecord generated;
    generated.stored.fileName = dateTimeBlock(start, 1900);
    generated.stored.listEntry = generated.stored.fileName;
    appendU32(generated.stored.listEntry, pointWord);
    auto header = std::make_shared<Record>();
    header->start = start;
    header->end = start;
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
