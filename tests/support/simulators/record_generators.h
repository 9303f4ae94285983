#pragma once
// Records in the instruments' own layouts, generated together with what reading them must give: the
// bytes the simulators hold for a list entry and a download, the header the list decodes to and the
// points of every channel.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/drivers/date_time.h"
#include "app/drivers/record.h"
#include "tests/support/simulators/family_simulator.h"

namespace hc::test {

struct GeneratedRecord {
    StoredRecord stored;
    // As the list gives it at position 0.
    std::shared_ptr<Record> header;
    std::vector<RecordData> channels;
};

// Six bytes: year - base, month, day, hour, minute, second.
Bytes dateTimeBlock(const DateTime& value, int baseYear = 2000);
// Texts as the lists carry them: each character's code as one byte, ended by a newline.
Bytes listTexts(const std::vector<std::string>& texts);
// Start, end, point count, a channel-count byte: the 17 bytes before a list record's texts.
Bytes listHeader(const DateTime& start, const DateTime& end, std::int32_t points, std::uint8_t channels);
inline const Bytes kTerminator = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Time-stamped groups of floats: `points` groups of `channels` values, `stepSeconds` apart from
// `start`. Value j of group g is g * 10 + j + 0.25, except that channel 0 of every `missingEvery`-th
// group carries the disconnected marker, read as `missingState`. `texts` are the list texts (units,
// then channel texts); `scale` maps a sent value to the one the download gives.
struct GroupRecordSpec {
    DateTime start;
    int channels = 1;
    int points = 1;
    std::vector<std::string> texts;
    int stepSeconds = 60;
    int missingEvery = 0;
    SampleError missingState = SampleError::sensorDisconnected;
    std::function<double(std::size_t channel, double value)> scale;
    // Added to every value sent: records of equal headers with data of their own.
    double valueOffset = 0;
};
GeneratedRecord generateGroupRecord(const GroupRecordSpec& spec);

// A stored measurement of the moisture meter: its number, time, material code and the four readings
// (temperature, relative humidity, moisture content, water content).
GeneratedRecord generateMoistureRecord(int number, const DateTime& when, std::uint8_t material,
                                       const std::array<double, 4>& readings);

// A data-logger file list entry: its start (the file's name) and the point count as the logger words
// it (digits reversed).
GeneratedRecord generateLoggerListEntry(const DateTime& start, std::uint32_t pointWord,
                                        const std::string& modelName);

// A force-gauge record of 2 + `points` values. First generation: a calibration of breakpoints 0, 100,
// 200 with slopes 2 and -3 and intercepts 1 and 50 (zero offset 100), raw values around it, listed with
// `unit`, "Force" and rate code 8 (400 Hz). Second generation: forces in newtons, listed with a text
// not read and "Force;400Hz", downloaded as newtons (the gauge's unit "N").
GeneratedRecord generateForceGaugeRecord(bool firstGeneration, const DateTime& start, int points,
                                         const std::string& unit = "kg");
// The same calibration's force for a raw value, computed segment by segment.
double calibratedForce(double raw);

// A data-logger file: the list entry and the file of its sensors' headers and interleaved blocks. The
// "Norvell-Moro 6" file holds temperature and humidity (60 Hz) and acceleration (100 Hz); the
// "Norvell-Moro 8" file acceleration only. `points` blocks per sensor.
GeneratedRecord generateLoggerFile(const DateTime& start, int points, const std::string& modelName);
// One data-logger block: a sensor's whole part and fraction, or three accelerations.
Bytes loggerValueBlock(std::uint8_t code, std::uint16_t whole, std::uint16_t tenThousandths);
Bytes loggerAccelerationBlock(std::int16_t x, std::int16_t y, std::int16_t z);
// A sensor header: code, rate code, four bytes not read, no entries.
Bytes loggerSensorHeader(std::uint8_t code, std::uint8_t rateCode);

// The headers of generated records as a list read gives them, positions from 0.
std::vector<std::shared_ptr<Record>> expectedList(const std::vector<GeneratedRecord>& records);
std::vector<StoredRecord> storedOf(const std::vector<GeneratedRecord>& records);

} // namespace hc::test
