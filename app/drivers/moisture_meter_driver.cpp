/*
 * Talks to a four-channel moisture meter: it reads and writes its settings and custom materials,
 * and lists, reads and deletes its stored measurements. A setting read awaits a command, often
 * through guardedRead, and decodes the bytes; several replace a missing or undecodable reply with
 * a default, while a setting write looks up a code, sends it and rethrows failures after logging
 * them. getRecords fills m_records, the state that getRecordData and removeRecord depend on, so it
 * has to run before them. A record's position in that list is also its address on the instrument,
 * and the list and the stored measurements must therefore stay in step.
 */
#include "app/drivers/moisture_meter_driver.h"

#include <algorithm>

#include <QStringDecoder>

#include "app/base/log.h"
#include "app/base/text_forms.h"

namespace hc {
namespace {

// No idle wait; connect and eject around each operation.
constexpr CommandForm kMoistureForm{false, true, true};
// The temperature-unit read leaves the instrument connected.
constexpr CommandForm kStayConnectedForm{false, true, false};

// Layout of a custom-material reply: byte 0 is the registered flag, byte 1 the point count, bytes
// 2 to 26 the name, bytes 27 to 66 ten resistances and bytes 67 to 106 ten moistures. The offsets
// depend on each other: 2 + 25 = 27 and 27 + 10 * 4 = 67, so a change to one moves those after it.
constexpr std::size_t kNameOffset = 2;
constexpr std::size_t kNameLength = 25;
constexpr std::size_t kResistanceOffset = 27;
constexpr std::size_t kMoistureOffset = 67;
constexpr int kMaxCalibrationPoints = 10;

// Stateless makes a sequence cut off at the end count as an error instead of being held back for a
// next call. The result must be stored as a QString before hasError is asked, because decode
// converts only when its result is turned into a string.
std::string decodeUtf8(std::span<const std::uint8_t> bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(
        QByteArrayView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) {
        throw FormatException("Malformed UTF-8 in a zero-terminated text");
    }
    return text.toStdString();
}

std::string byteListText(const Bytes& bytes) {
    return bracketedList(bytes, [](std::uint8_t byte) { return std::to_string(byte); });
}

// Log text only. The curve comes out in rising order of resistance because it is a map, and
// numbers are shortened to six significant digits, so this is no exact copy of the values.
std::string materialText(const CustomMaterial& material) {
    std::string curve;
    for (const auto& [resistance, moisture] : material.calibrationCurve) {
        curve += (curve.empty() ? "" : ", ") + QString::number(resistance).toStdString() + ": " +
                 QString::number(moisture).toStdString();
    }
    return "CustomMaterial{selected: " + std::string(material.selected ? "true" : "false") +
           ", registered: " + (material.registered ? "true" : "false") +
           ", numberOfPoints: " + std::to_string(material.numberOfPoints) + ", name: " + material.name +
           ", calibrationCurve: {" + curve + "}}";
}

// plainWrite takes its data as ints, so each byte is widened; the values stay within 0 to 255.
std::vector<int> dataOf(const Bytes& bytes) {
    return std::vector<int>(bytes.begin(), bytes.end());
}

} // namespace

// This short form is for stored values; moistureUnit gives "Digits" for its building-moisture
// case, so the two texts are not interchangeable.
std::string moistureUnitForMaterial(int materialCode) {
    return materialCode == kBuildingMoistureMaterial ? "D" : "%";
}

std::string decodeZeroTerminatedText(std::span<const std::uint8_t> bytes, std::size_t start,
                                     std::size_t length) {
    if (length == 0 && bytes.empty()) {
        return {};
    }
    // Has to come before subspan, whose offset may not lie beyond the end of the data.
    if (start >= bytes.size()) {
        return {};
    }
    // The search begins at start, so zero bytes before it do not matter. The bytes 65, 66, 0, 67
    // with start 0 give "AB", and with start 3 give an empty text, since no zero follows.
    const auto tail = bytes.subspan(start);
    const auto zero = std::find(tail.begin(), tail.end(), std::uint8_t{0});
    if (zero == tail.end()) {
        return {};
    }
    return decodeUtf8(tail.first(static_cast<std::size_t>(zero - tail.begin())));
}

// Fills the material step by step, so the order decides what a caller keeps after a failure: flag,
// count and name are set before the count is checked, and the curve is assigned last. A failing
// float read leaves the curve as it was.
void decodeCustomMaterial(std::span<const std::uint8_t> reply, CustomMaterial& material) {
    ByteReader reader(reply);
    // Only the value 1 means registered; other values count as not registered. The two reads also
    // come before the size subtraction below, which needs a reply of at least two bytes.
    material.registered = reader.u8() == 1;
    material.numberOfPoints = reader.u8();
    // The name stays inside its field: without a terminator it ends where the field ends.
    const auto field = reply.subspan(kNameOffset, std::min(kNameLength, reply.size() - kNameOffset));
    // decodeZeroTerminatedText returns an empty text when it finds no zero, so a name that fills
    // all 25 bytes would be lost there. Such a field is decoded whole instead.
    const bool terminated = std::find(field.begin(), field.end(), std::uint8_t{0}) != field.end();
    material.name = terminated ? decodeZeroTerminatedText(field, 0, kNameLength) : decodeUtf8(field);
    // An eleventh resistance would be read at 27 + 40 = 67, which is already the first moisture,
    // so a larger count must stop before the loops.
    if (material.numberOfPoints > kMaxCalibrationPoints) {
        throw RangeError("Invalid value: numberOfPoints " + std::to_string(material.numberOfPoints) +
                         " is above " + std::to_string(kMaxCalibrationPoints));
    }
    const auto n = static_cast<std::size_t>(material.numberOfPoints);
    std::vector<double> resistances;
    std::vector<double> moistures;
    // Resistances and moistures sit in two separate blocks and are paired by index: the third
    // point (i = 2) takes its resistance from byte 35 and its moisture from byte 75.
    for (std::size_t i = 0; i < n; ++i) {
        resistances.push_back(readFloat32LE(reply, kResistanceOffset + 4 * i));
    }
    for (std::size_t i = 0; i < n; ++i) {
        moistures.push_back(readFloat32LE(reply, kMoistureOffset + 4 * i));
    }
    logDebug("calibrationCurve length  " + std::to_string(moistures.size()));
    // Points with the same resistance collapse into one, and the later one wins. The length logged
    // after this can therefore be smaller than the one logged before, and smaller than
    // numberOfPoints.
    std::map<double, double> curve;
    for (std::size_t i = 0; i < n; ++i) {
        curve[resistances[i]] = moistures[i];
    }
    material.calibrationCurve = std::move(curve);
    logDebug("calibrationCurve length  " + std::to_string(material.calibrationCurve.size()));
}

MoistureMeterDriver::MoistureMeterDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellElva2, kChannelCount) {}

// Adds only the log line for silence and still returns the empty optional, so each caller picks
// its own default or error. An exception from the command is not caught here.
QCoro::Task<std::optional<Bytes>> MoistureMeterDriver::guardedRead(std::string name, Commands command,
                                                                   CommandForm form) {
    auto reading = plainCommand(name, command, form);
    std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        logError("No response from command " + name);
    }
    co_return reply;
}

// The default text stands for three cases: no reply, a reply that cannot be decoded, and a code
// the map lacks. The last one is not logged. The wait lies outside the try, so an exception from
// the command itself reaches the caller.
QCoro::Task<std::string> MoistureMeterDriver::readMappedGuarded(std::string name, Commands command,
                                                                CommandForm form,
                                                                const valuemaps::TextCodeMap& map) {
    auto reading = guardedRead(name, command, form);
    const std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        co_return std::string(defaultText);
    }
    try {
        ByteReader reader(*reply);
        co_return map.find(reader.u8()).value_or(std::string(defaultText));
    } catch (const std::exception& error) {
        logError("Error in get Messages " + name + ": " + describe(error));
    }
    co_return std::string(defaultText);
}

// The 0 returned after a missing or undecodable reply looks the same as a material code 0 from the
// instrument; only the log tells them apart.
QCoro::Task<int> MoistureMeterDriver::getMaterial() {
    auto reading = guardedRead("getMaterial", Commands::cmdGetMaterial, kMoistureForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        co_return 0;
    }
    try {
        ByteReader reader(*reply);
        co_return reader.u8();
    } catch (const std::exception& error) {
        logError(std::string("Error in get Messages getMaterial: ") + describe(error));
    }
    co_return 0;
}

QCoro::Task<> MoistureMeterDriver::setMaterial(std::string material) {
    int code = 0;
    // The lookup has its own try so that an unknown name is logged and rethrown before a command
    // exists. The plain throw keeps the original exception type for the caller.
    try {
        code = valuemaps::moisture::materials().codeOf(material);
    } catch (const std::exception& error) {
        logError(std::string("Error in set Material: ") + describe(error));
        throw;
    }
    try {
        auto writing =
            plainWrite("setMaterial", Commands::cmdSetMaterial, kMoistureForm, std::vector<int>{code});
        co_await std::move(writing);
    } catch (const std::exception& error) {
        logError(std::string("Error in set Material: ") + describe(error));
        throw;
    }
}

QCoro::Task<std::string> MoistureMeterDriver::getMoistureType() {
    return readMappedGuarded("getMoistureType", Commands::cmdGetMoistureType, kMoistureForm,
                             valuemaps::moisture::moistureType());
}

QCoro::Task<> MoistureMeterDriver::setMoistureType(std::string type) {
    // Looked up outside the try: an unknown text goes straight to the caller, without the log line
    // that a failed write gets.
    const int code = valuemaps::moisture::moistureType().codeOf(type);
    try {
        auto writing = plainWrite("setMoistureType", Commands::cmdSetMoistureType, kMoistureForm,
                                  std::vector<int>{code});
        const Bytes reply = co_await std::move(writing);
        logDebug("setMoistureType " + byteListText(reply));
    } catch (const std::exception& error) {
        logError(std::string("setMoistureType ") + describe(error));
        throw;
    }
}

// Only the mode is decoded from the reply. The other values of the result keep their defaults, and
// without a reply the mode does too; a mode code the map lacks gives the default text.
QCoro::Task<TemperatureCompensation> MoistureMeterDriver::getTemperatureCompensation() {
    auto reading =
        plainCommand("getTemperatureCompensation", Commands::cmdGetTemperatureCompensation, kMoistureForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    TemperatureCompensation compensation;
    if (!reply) {
        logError("No response from command getTemperatureCompensation");
        co_return compensation;
    }
    try {
        logDebug("getTemperatureCompensation " + byteListText(*reply));
        ByteReader reader(*reply);
        compensation.mode = valuemaps::moisture::temperatureCompensationMode()
                                .find(reader.u8())
                                .value_or(std::string(defaultText));
    } catch (const std::exception& error) {
        logError(std::string("getTemperatureCompensation ") + describe(error));
    }
    co_return compensation;
}

QCoro::Task<> MoistureMeterDriver::setTemperatureCompensation(std::string mode, double temperature) {
    // Five data bytes: the mode code, then the temperature as a 32-bit float, lowest byte first. A
    // temperature of 25.0 adds 0, 0, 200, 65. An unknown mode throws here, before the write and
    // without a log line.
    Bytes data{static_cast<std::uint8_t>(valuemaps::moisture::temperatureCompensationMode().codeOf(mode))};
    const Bytes value = float32LEBytes(temperature);
    data.insert(data.end(), value.begin(), value.end());
    try {
        logDebug("setTemperatureCompensation Mode: " + byteListText(data));
        auto writing = plainWrite("setTemperatureCompensation", Commands::cmdSetTemperatureCompensation,
                                  kMoistureForm, dataOf(data));
        co_await std::move(writing);
    } catch (const std::exception& error) {
        logError(std::string("setTemperatureCompensation ") + describe(error));
        throw;
    }
}

QCoro::Task<std::string> MoistureMeterDriver::getTemperatureUnit() {
    return readMappedGuarded("getTemperatureUnit", Commands::cmdGetTemperatureUnits, kStayConnectedForm,
                             valuemaps::moisture::temperatureUnit());
}

QCoro::Task<> MoistureMeterDriver::setTemperatureUnits(std::string unit) {
    // As in setMoistureType, an unknown unit fails before the write and is not logged here.
    const int code = valuemaps::moisture::temperatureUnit().codeOf(unit);
    try {
        auto writing = plainWrite("setTemperatureUnits", Commands::cmdSetTemperatureUnits, kMoistureForm,
                                  std::vector<int>{code});
        const Bytes reply = co_await std::move(writing);
        logDebug("setTemperatureUnits " + byteListText(reply));
    } catch (const std::exception& error) {
        logError(std::string("setTemperatureUnits ") + describe(error));
        throw;
    }
}

// Gives flags rather than a number: one per reply byte, true only for the value 1, so 1, 0, 2
// becomes true, false, false. The length follows the reply, and without one the list is empty, so
// check the size before indexing.
QCoro::Task<std::vector<bool>> MoistureMeterDriver::getNumberCustomMaterialsSet() {
    auto reading =
        guardedRead("getNumberCustomMaterialsSet", Commands::cmdGetNumberCustomMaterialsSet, kMoistureForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    std::vector<bool> set;
    if (reply) {
        for (const std::uint8_t byte : *reply) {
            set.push_back(byte == 1);
        }
        logDebug("getNumberCustomMaterialsSet: " +
                 bracketedList(set, [](bool value) { return std::string(value ? "true" : "false"); }));
    }
    co_return set;
}

QCoro::Task<CustomMaterial> MoistureMeterDriver::getCustomMaterial(int number) {
    // The starting values are those of material 1, which is why case 1 only breaks. The command
    // name serves the log alone and has to be changed together with the command.
    Commands command = Commands::cmdReadCustomMaterial1;
    std::string commandName = "cmdReadCustomMaterial1";
    switch (number) {
    case 1:
        break;
    case 2:
        command = Commands::cmdReadCustomMaterial2;
        commandName = "cmdReadCustomMaterial2";
        break;
    case 3:
        command = Commands::cmdReadCustomMaterial3;
        commandName = "cmdReadCustomMaterial3";
        break;
    default:
        // Thrown before the read is created, so a wrong number sends nothing.
        throw ArgumentError("Unknown Custom Material: " + std::to_string(number));
    }
    logDebug("CustomMaterialNumber: " + std::to_string(number) + "; Command: " + commandName);
    auto reading = guardedRead("_getCustomMaterial", command, kMoistureForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    CustomMaterial material;
    if (reply) {
        // A decoding failure is logged but not passed on, so the caller may get a partly filled
        // material, for example with a name but no curve. Without a reply it gets a default one.
        try {
            decodeCustomMaterial(*reply, material);
        } catch (const std::exception& error) {
            logError(std::string("Error in get Messages _getCustomMaterial: ") + describe(error));
        }
    }
    logDebug("getCustomMaterial: " + materialText(material));
    co_return material;
}

QCoro::Task<> MoistureMeterDriver::setSelectedCustomMaterial(int index) {
    // Values outside the range are moved to its nearest end, so 7 is sent as 3 and -2 as 0. The
    // first log line shows the index as given, the last one the value sent.
    const int limited = std::clamp(index, 0, 3);
    logDebug("setSelectedCustomMaterial [" + std::to_string(index) + "]");
    try {
        auto writing = plainWrite("setSelectedCustomMaterial", Commands::cmdSetSelectedCustomMaterial,
                                  kMoistureForm, std::vector<int>{limited});
        co_await std::move(writing);
    } catch (const std::exception& error) {
        logError(std::string("setSelectedCustomMaterial ") + describe(error));
        throw;
    }
    logDebug("setSelectedCustomMaterial " + std::to_string(limited));
}

// Has no default, unlike most reads here: 0 is a value setSelectedCustomMaterial can send, so
// returning it after a failure would look like a real selection. Silence and decoding errors both
// throw.
QCoro::Task<int> MoistureMeterDriver::getSelectedCustomMaterial() {
    auto reading =
        guardedRead("getSelectedCustomMaterial", Commands::cmdGetSelectedCustomMaterial, kMoistureForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        throw AppException("getSelectedCustomMaterial: Response is null");
    }
    try {
        logDebug("getSelectedCustomMaterial " + byteListText(*reply));
        ByteReader reader(*reply);
        const int selected = reader.u8();
        logDebug("getSelectedCustomMaterial " + std::to_string(selected));
        co_return selected;
    } catch (const std::exception& error) {
        logError(std::string("getSelectedCustomMaterial ") + describe(error));
        throw;
    }
}

// Each call asks the instrument for its material again. A failed read arrives here as code 0 and
// goes through the same lookup, and a code without a name gives "%".
QCoro::Task<std::string> MoistureMeterDriver::moistureUnit() {
    auto reading = getMaterial();
    const int material = co_await std::move(reading);
    const auto name = valuemaps::moisture::buildingMaterials().find(material);
    co_return name&&* name == "buildingMoisture" ? "Digits" : "%";
}

// Falls back like readMappedGuarded, but also logs the raw reply bytes before decoding them.
QCoro::Task<std::string> MoistureMeterDriver::getSaveSingleMeasures() {
    auto reading = guardedRead("getSaveSingleMeasures", Commands::cmdGetSaveSingleMeasurement, kMoistureForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        co_return std::string(defaultText);
    }
    try {
        logDebug("getSaveSingleMeasures " + byteListText(*reply));
        ByteReader reader(*reply);
        co_return valuemaps::moisture::saveSingleMeasurementMode()
            .find(reader.u8())
            .value_or(std::string(defaultText));
    } catch (const std::exception& error) {
        logError(std::string("getSaveSingleMeasures ") + describe(error));
    }
    co_return std::string(defaultText);
}

QCoro::Task<> MoistureMeterDriver::setSaveSingleMeasures(std::string mode) {
    // Uses encode where the other setters use codeOf, so an unknown text does not stop the write.
    const int code = valuemaps::moisture::saveSingleMeasurementMode().encode(mode);
    // Compared with the end of the error text to recognise silence, so it has to contain the exact
    // name given to plainWrite below. If only one of them changes, silence is logged as a general
    // error; the exception is rethrown either way.
    const std::string silent = "setSaveSingleMeasures: Response is null";
    try {
        auto writing = plainWrite("setSaveSingleMeasures", Commands::cmdSetSaveSingleMeasurement,
                                  kMoistureForm, std::vector<int>{code});
        co_await std::move(writing);
    } catch (const std::exception& error) {
        const std::string text = describe(error);
        logError(text.ends_with(silent) ? "No response from command setSaveSingleMeasures"
                                        : "Error in get Messages setSaveSingleMeasures: " + text);
        throw;
    }
}

QCoro::Task<RecordList> MoistureMeterDriver::getRecords() {
    // Emptied before the command is sent, so a read that fails leaves no old records behind.
    // Record objects from an earlier list can no longer be removed after this, because
    // removeRecord compares the objects themselves.
    m_records.clear();
    auto reading = plainCommand("getRecords", Commands::cmdGetLastStoredMeasurements, kMoistureForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    // Builds the text anew on each call, so every log line shows the list as it stands at that
    // moment.
    const auto listText = [this] {
        return bracketedList(m_records, [](const auto& record) { return record->textForm(); });
    };
    if (!reply) {
        logError("No response from command getRecords");
        co_return RecordList{};
    }
    try {
        ByteReader reader(*reply);
        // The first two bytes hold the count, low byte first: 3, 0 means three records. Reading
        // them first also ensures that the subspan below starts within the reply.
        const std::size_t count = reader.u16le();
        const auto entries = std::span<const std::uint8_t>(*reply).subspan(2);
        for (std::size_t i = 0; i < count; ++i) {
            // The parser gets the whole entry block and the index, not a slice. If one entry
            // fails, the loop ends and the records added before it are still returned.
            m_records.push_back(parseMoistureRecord(i, entries));
            logDebug("_records " + listText());
            logDebug("Number of records  " + std::to_string(m_records.size()));
        }
        logDebug("getRecords [" + std::to_string(m_records.size()) + "]: " + listText());
    } catch (const std::exception& error) {
        logError(std::string("getRecords ") + describe(error));
    }
    co_return RecordList(m_records.begin(), m_records.end());
}

// Sends the same command as getRecords, so the list is transferred again and one entry is picked
// from it. Silence gives an empty list, whereas a failure after the reply is logged and rethrown.
QCoro::Task<std::vector<RecordData>> MoistureMeterDriver::getRecordData(int numberOfChannels,
                                                                        std::shared_ptr<Record> record) {
    // No connect step: the list read before left the instrument ready.
    auto reading = plainCommand("getRecordData", Commands::cmdGetLastStoredMeasurements,
                                CommandForm{false, false, true});
    const std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        logError("Response is null");
        co_return std::vector<RecordData>{};
    }
    try {
        // Matches by record index, so a different object with the same index will do; removeRecord
        // is stricter. The check runs only after the reply has arrived.
        const auto kept = std::find_if(m_records.begin(), m_records.end(), [&record](const auto& held) {
            return held->recordIndex == record->recordIndex;
        });
        if (kept == m_records.end()) {
            throw StateError("The record " + std::to_string(record->recordIndex) +
                             " is not in the list read");
        }
        // The values array below has four items, so a larger count would index past its end.
        if (numberOfChannels > kChannelCount) {
            throw RangeError("A stored measurement has four channels, not " +
                             std::to_string(numberOfChannels));
        }
        // The entry is found by the record's position in the list, not by its record index.
        // Limiting the offset to the reply size gives the parser an empty block, instead of an
        // invalid subspan, when the reply is shorter than two bytes.
        const auto entry = parseMoistureRecord(
            static_cast<std::size_t>(kept - m_records.begin()),
            std::span<const std::uint8_t>(*reply).subspan(std::min<std::size_t>(2, reply->size())));
        logDebug("getRecordedData(...) " + entry->textForm() + " Record Index " +
                 std::to_string(entry->recordIndex) +
                 ", Channels: " + std::to_string(entry->numberOfChannels) +
                 ", Temperature: " + numberText(entry->temperature) +
                 ", Relative humidity: " + numberText(entry->relativeHumidity) + ", Moisture Content: " +
                 numberText(entry->moistureContent) + ", Water content: " + numberText(entry->waterContent));
        // This order defines the channel numbers: 0 is moisture content, 1 relative humidity, 2
        // temperature and 3 water content. A request for two channels gets the first two.
        const double values[] = {entry->moistureContent, entry->relativeHumidity, entry->temperature,
                                 entry->waterContent};
        // A negative count is treated as 0 and gives an empty list, because a direct cast to an
        // unsigned size would turn it into a huge one.
        std::vector<RecordData> channels(static_cast<std::size_t>(std::max(numberOfChannels, 0)));
        for (std::size_t j = 0; j < channels.size(); ++j) {
            // The time comes from the record passed in, while the value comes from the entry just
            // read.
            channels[j].data.push_back(RecordDataPoint{record->start, values[j], SampleError::ok, 0, false});
        }
        co_return channels;
    } catch (const std::exception& error) {
        logError(std::string("getRecordData ") + describe(error));
        throw;
    }
}

QCoro::Task<> MoistureMeterDriver::removeRecord(std::shared_ptr<Record> record) {
    // Compares the objects, not their contents, so the record must be one that the latest
    // getRecords returned.
    const auto kept = std::find_if(m_records.begin(), m_records.end(),
                                   [&record](const auto& held) { return held.get() == record.get(); });
    if (kept == m_records.end()) {
        logError("Record is not found in _records");
        throw StateError("Record is not found in _records");
    }
    // Worked out before the write and used again for the erase, so the list must not change in
    // between.
    const auto position = static_cast<std::size_t>(kept - m_records.begin());
    if (position > 0xFFFF) {
        throw ArgumentError("The record position " + std::to_string(position) + " does not fit 16 bits");
    }
    // The position goes out as two bytes, low byte first, followed by two zeros: position 300
    // becomes 44, 1, 0, 0. The check above keeps the second byte within 0 to 255.
    const std::vector<int> data{static_cast<int>(position & 0xFF), static_cast<int>(position >> 8), 0, 0};
    try {
        auto removing = plainWrite("removeRecord", Commands::cmdDeleteSingleRecord, kMoistureForm, data);
        co_await std::move(removing);
    } catch (const std::exception& error) {
        logError(std::string("removeRecord ") + describe(error));
        throw;
    }
    // Only an answered removal leaves the list, so list and instrument keep the same positions.
    m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(position));
    logDebug("removeRecord " + bracketedList(data, [](int byte) { return std::to_string(byte); }));
}

} // namespace hc
