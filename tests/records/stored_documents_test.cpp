/*
 * Checks that stored records and live recordings keep their meaning when they pass between models
 * and JSON text. Small builders make a header, an instrument and a record with channels, and
 * fixtures supply complete documents. Text is read through two paths, a parsed tree and a
 * streaming reader, and written through two, a tree dump and a direct text writer; many tests run
 * both so that the paths cannot drift apart. Others pin defaults, rejected input, numeric enum
 * codes, identities and log text. Models hold their header by shared pointer, so a test that edits
 * a header changes it for each model built on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "app/base/errors.h"
#include "app/records/document_json.h"
#include "tests/records/fixtures.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

std::string fixture(const std::string& name) {
    return test::readRecordsFixture(name);
}

// The parameters put index and value first for readable calls, while the aggregate takes time,
// value, error, index and accuracy in that order. Keep the braces in step with the field order of
// RecordDataPoint.
RecordDataPoint documentPoint(std::int64_t index, double value, const char* time,
                              SampleError error = SampleError::ok, bool highAccuracy = false) {
    return {DateTime::parse(time), value, error, index, highAccuracy};
}

// Each call allocates a new header, so a test can change its fields without touching another
// test's record. The sample rate stays unset, which the log text shows as null.
std::shared_ptr<Record> header() {
    auto record = std::make_shared<Record>();
    record->start = DateTime::parse("2024-05-06T07:08:09.000");
    record->end = DateTime::parse("2024-05-06T08:00:00.000");
    record->numberOfPoints = 2;
    record->recordIndex = 1;
    record->units = {"°C", "%"};
    record->channelInfo = {"CH0", "CH1"};
    record->numberOfChannels = 2;
    return record;
}

// The name and the serial number are repeated literally in the expected identities and log
// strings, so a change here must be made there too.
DeviceModel brio() {
    return DeviceModel("Norvell-Brio Q", "2.0.1", "A1234", "protocol", false, 1);
}

// Builds one live channel and one plain channel, with different point counts and error codes, so
// that a reader which mixed the channels up would be noticed.
RecordModel recordWithChannels() {
    auto withRate = header();
    // An unset rate appears as null in the log text, while a null rate in a document reads as 0. A
    // real rate keeps the header comparison after a round trip clear of that difference.
    withRate->sampleRate = 10;
    RecordModel model = recordModelFromDeviceRecord(withRate, brio());
    // The empty settings object on the live channel is deliberate input: it is written as a null
    // channelSettings member, whereas the plain channel writes no such member.
    model.channels = {
        ChannelModel::live("°C", 1,
                           {documentPoint(1, 21.5, "2024-05-06T07:08:09.000"),
                            documentPoint(2, 21.625, "2024-05-06T07:08:10.000", SampleError::outOfRange)},
                           {ChannelType::temperature, "1"}, ChannelSettingsObject{}),
        ChannelModel::plain("%", 2, {documentPoint(1, 40.0, "2024-05-06T07:08:09.000")},
                            {ChannelType::humidity, ""}),
    };
    // Sets selected, inLocalDatabase and inCloud to true, so the read-back test can tell a flag
    // that was not stored from one that merely had its default.
    return model.copyWith(true, true, true);
}

// Reads a document text both ways (tree, streamed) and writes it back both ways.
template <class Model> void expectRoundTrip(const std::string& text) {
    const Model fromTree = Model::fromJson(decodeJson(text));
    // The lambda is called at once so that the result can be const. With if constexpr the branch
    // for the other model is discarded, which lets the two readers return different types from one
    // lambda.
    const Model streamed = [&] {
        if constexpr (std::is_same_v<Model, RecordModel>) {
            return recordModelFromJsonText(text);
        } else {
            return liveMeasurementFromJsonText(text);
        }
    }();
    // The comparison is on exact text, so a fixture must already be in the writer's form: compact,
    // with members in written order and no final newline.
    EXPECT_EQ(fromTree.toJson().dump(), text);
    EXPECT_EQ(documentJsonText(fromTree), text);
    EXPECT_EQ(documentJsonText(streamed), text);
}

TEST(StoredDocumentsTest, FixturesReadAndWriteBackByteForByte) {
    for (const char* name : {"record_force_gauge.json", "record_utc_and_far_years.json"}) {
        SCOPED_TRACE(name);
        expectRoundTrip<RecordModel>(fixture(name));
    }
    for (const char* name : {"live_thermometer.json", "live_force_gauge.json"}) {
        SCOPED_TRACE(name);
        expectRoundTrip<LiveMeasurementModel>(fixture(name));
    }
}

TEST(StoredDocumentsTest, StreamedTextEqualsTheTreeForAnyNumber) {
    RecordModel model = recordModelFromDeviceRecord(header(), brio());
    std::vector<RecordDataPoint> points;
    // No expected text is spelled out; the two writers only have to agree. The values include
    // signed zero, neighbouring powers of ten where a formatter may switch to exponents, the
    // largest float widened to double, and subnormals such as 4.9e-324, the smallest positive
    // double.
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             0.1,
                             1e15,
                             1e16,
                             1e-4,
                             1e-5,
                             123.456,
                             -7.5e-9,
                             3.4028234663852886e38,
                             1.0 / 3.0,
                             2e-308,
                             4.9e-324,
                             std::numeric_limits<double>::max(),
                             -1e21};
    std::int64_t index = 0;
    for (double value : values) {
        points.push_back(documentPoint(++index, value, "2024-05-06T07:08:09.000"));
    }
    // JSON has no number for NaN or infinity, so both writers need the same substitute. The
    // sixteen values above used indexes 1 to 16, so this point gets 17; the next one uses -5 to
    // cover a negative index.
    points.push_back(
        documentPoint(++index, std::numeric_limits<double>::quiet_NaN(), "2024-05-06T07:08:09.000"));
    points.push_back(documentPoint(-5, std::numeric_limits<double>::infinity(), "2024-05-06T07:08:09.000"));
    model.channels = {ChannelModel::plain("x", 1, points, {ChannelType::volume, "9"})};
    EXPECT_EQ(documentJsonText(model), model.toJson().dump());
}

TEST(StoredDocumentsTest, RecordWrittenAndReadBackKeepsEveryStoredField) {
    const RecordModel model = recordWithChannels();
    const Json json = model.toJson();
    std::vector<std::string> keys;
    // Iteration follows the order in which members were written, so the check covers order as well
    // as presence. The order matters because other tests compare whole documents as text.
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"uuid", "type", "record", "channel", "deviceModel",
                                              "deviceSerialNumber"}));
    EXPECT_TRUE(json["channel"][0].contains("channelSettings"));
    EXPECT_TRUE(json["channel"][0]["channelSettings"].is_null());
    EXPECT_FALSE(json["channel"][1].contains("channelSettings"));

    const RecordModel back = recordModelFromJsonText(documentJsonText(model));
    EXPECT_EQ(back.uuid, model.uuid);
    EXPECT_EQ(back.type, "record");
    // The pointers are dereferenced because reading builds a new header; only the contents can be
    // equal. The identity test below compares the pointers themselves, since no document lies
    // between the two there.
    EXPECT_EQ(*back.record, *model.record);
    EXPECT_EQ(back.deviceModel, "Norvell-Brio Q");
    EXPECT_EQ(back.deviceSerialNumber, "A1234");
    // The source model had all three flags set, so false here shows that they are not carried by
    // the document.
    EXPECT_FALSE(back.selected);
    EXPECT_FALSE(back.inLocalDatabase);
    EXPECT_FALSE(back.inCloud);
    // This must be an ASSERT: the loop and the colour checks index both channels and would run
    // past the end if one were lost.
    ASSERT_EQ(back.channels.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.channels[i].unit, model.channels[i].unit);
        EXPECT_EQ(back.channels[i].points(), model.channels[i].points());
        EXPECT_EQ(back.channels[i].channelType, model.channels[i].channelType);
        EXPECT_FALSE(back.channels[i].isLive()) << "channels of a stored record read back as plain channels";
    }
    // The first two channels read back with different colours; the live thermometer test expects a
    // further one for its third channel.
    EXPECT_EQ(back.channels[0].colour, 0xFFA6CEE3U);
    EXPECT_EQ(back.channels[1].colour, 0xFF1F78B4U);
}

TEST(StoredDocumentsTest, IdentityOfARecordFromAnInstrument) {
    struct Case {
        const char* start;
        const char* identity;
    };
    const Case cases[] = {
        {"2024-05-06T07:08:09.000", "Norvell-Brio Q:A1234:2024-05-06 07:08:09.000"},
        {"2024-05-06T07:08:09.002500", "Norvell-Brio Q:A1234:2024-05-06 07:08:09.002500"},
        {"2024-05-06T07:08:09.123Z", "Norvell-Brio Q:A1234:2024-05-06 07:08:09.123Z"},
        {"-000042-01-02T03:04:05.000", "Norvell-Brio Q:A1234:-000042-01-02 03:04:05.000"},
    };
    for (const auto& c : cases) {
        auto record = header();
        record->start = DateTime::parse(c.start);
        const RecordModel model = recordModelFromDeviceRecord(record, brio());
        EXPECT_EQ(model.uuid, c.identity);
        EXPECT_EQ(model.type, "record");
        // Building a model from a device header does not create channels, whatever
        // numberOfChannels says (2 here). The caller assigns them afterwards, as the other tests
        // do.
        EXPECT_TRUE(model.channels.empty());
        EXPECT_FALSE(model.selected || model.inLocalDatabase || model.inCloud);
        EXPECT_EQ(model.record, record) << "the header is shared, not copied";
    }
}

TEST(StoredDocumentsTest, TextFormsForTheLog) {
    auto record = header();
    EXPECT_EQ(
        record->textForm(),
        "Record{start: 2024-05-06 07:08:09.000, end: 2024-05-06 08:00:00.000 numberOfPoints: 2, "
        "recordIndex: 1, unit: [°C, %], channelInfo: [CH0, CH1], sampleRate: null, numberOfChannels: 2}");
    // Fields left alone show their defaults in the text: recordIndex 0 and an empty channelInfo
    // list. Whole doubles keep a decimal, as in 21.0, and 1e-7 is printed with an exponent.
    MoistureRecord moisture;
    moisture.start = moisture.end = DateTime::parse("2024-01-02T03:04:05.000");
    moisture.numberOfPoints = 1;
    moisture.units = {"D", "%", "°C", "D"};
    moisture.numberOfChannels = 4;
    moisture.temperature = 21.0;
    moisture.relativeHumidity = 45.5;
    moisture.moistureContent = 12.25;
    moisture.waterContent = 1e-7;
    EXPECT_EQ(
        moisture.textForm(),
        "ElvaXXX Record{start: 2024-01-02 03:04:05.000, end: 2024-01-02 03:04:05.000 numberOfPoints: 1, "
        "recordIndex: 0, unit: [D, %, °C, D], channelInfo: [], sampleRate: null, numberOfChannels: 4, "
        "temperature: 21.0, relativeHumidity: 45.5, moistureContent: 12.25, waterContent: 1e-7}");
    // This changes the same header as the first check, so it must come after it; the expected text
    // then has sampleRate 2400 in place of null.
    record->sampleRate = 2400;
    RecordModel model = recordModelFromDeviceRecord(record, brio());
    EXPECT_EQ(model.textForm(),
              "id: Norvell-Brio Q:A1234:2024-05-06 07:08:09.000, type: record, deviceName: "
              "Norvell-Brio Q, deviceSerialNumber: A1234, record: Record{start: 2024-05-06 "
              "07:08:09.000, end: 2024-05-06 08:00:00.000 numberOfPoints: 2, recordIndex: 1, "
              "unit: [°C, %], channelInfo: [CH0, CH1], sampleRate: 2400, numberOfChannels: 2}");
    // The channel number comes before the type, and an empty number leaves nothing in front of the
    // colon.
    EXPECT_EQ((ChannelDescriptor{ChannelType::temperature, "1"}).textForm(), "(1:ChannelType.temperature)");
    EXPECT_EQ((ChannelDescriptor{ChannelType::noSensor, ""}).textForm(), "(:ChannelType.noSensor)");
}

TEST(StoredDocumentsTest, MoistureHeaderIsWrittenWithItsReadingsAndReadBackPlain) {
    auto moisture = std::make_shared<MoistureRecord>();
    moisture->start = moisture->end = DateTime::parse("2024-01-02T03:04:05.000");
    moisture->temperature = 21.5;
    moisture->relativeHumidity = 45.0;
    moisture->moistureContent = 12.0;
    // One reading is NaN so that the expected text also covers the null written for a header
    // value, not just for a data point.
    moisture->waterContent = std::numeric_limits<double>::quiet_NaN();
    RecordModel model =
        recordModelFromDeviceRecord(moisture, DeviceModel("Norvell-Elva 2", "1.0.0", "E1", "", false, 4));
    const std::string text = documentJsonText(model);
    // The four readings follow numberOfChannels and close the header object, which the brace at
    // the end of the searched text confirms. They are written although the model holds the header
    // through its general record type.
    EXPECT_NE(text.find("\"numberOfChannels\":0,\"temperature\":21.5,\"relativeHumidity\":45.0,"
                        "\"moistureContent\":12.0,\"waterContent\":null}"),
              std::string::npos);
    const RecordModel back = recordModelFromJsonText(text);
    const auto& backRecord = *back.record;
    // For a polymorphic type, typeid on a reference gives the run-time type, so this fails if the
    // reader ever rebuilds a moisture header. The moisture readings are thus in the text but not
    // in the model read back.
    EXPECT_EQ(typeid(backRecord), typeid(Record));
    EXPECT_FALSE(*back.record == *moisture);
    EXPECT_EQ(back.record->start, moisture->start);
}

// Storing is lossy here: NaN and negative infinity both become null, and null reads as NaN, so the
// infinity does not return. The error code is stored separately and survives next to a null value.
TEST(StoredDocumentsTest, NanAndInfinityAreStoredAsNullAndReadBackAsNan) {
    RecordModel model = recordModelFromDeviceRecord(header(), brio());
    model.channels = {ChannelModel::plain(
        "N", 1,
        {documentPoint(1, std::numeric_limits<double>::quiet_NaN(), "2024-05-06T07:08:09.000",
                       SampleError::unknown),
         documentPoint(2, -std::numeric_limits<double>::infinity(), "2024-05-06T07:08:09.000"),
         documentPoint(3, 0.0, "2024-05-06T07:08:09.000")},
        {ChannelType::force, ""})};
    const std::string text = documentJsonText(model);
    EXPECT_EQ(text, model.toJson().dump());
    EXPECT_NE(text.find("{\"index\":1,\"value\":null,"), std::string::npos);
    EXPECT_NE(text.find("{\"index\":2,\"value\":null,"), std::string::npos);
    // Both readers must give the same result, so each check runs once on the streamed model and
    // once on the tree model.
    for (const RecordModel& back : {recordModelFromJsonText(text), RecordModel::fromJson(decodeJson(text))}) {
        const auto& points = back.channels.at(0).points();
        EXPECT_TRUE(std::isnan(points[0].value));
        EXPECT_EQ(points[0].error, SampleError::unknown);
        EXPECT_TRUE(std::isnan(points[1].value));
        EXPECT_EQ(points[2].value, 0.0) << "a real zero stays zero";
    }
}

// A data point object with one member replaced or removed; the other members are valid.
std::string pointText(const std::string& members) {
    // The header holds only its two times and the channel only what the reader needs. The default
    // tests read this same frame successfully, so when a bad point is put in it, the failure comes
    // from the point and not from its surroundings.
    return R"({"uuid":"u","type":"record","record":{"startOfRecord":"2024-05-06T07:08:09.000","endOfRecord":)"
           R"("2024-05-06T07:08:09.000"},"channel":[{"unit":"N","data":[)" +
           members +
           R"(],"channelType":{"channelNumber":"","type":21}}],"deviceModel":"m","deviceSerialNumber":"s"})";
}

TEST(StoredDocumentsTest, DataPointDefaults) {
    struct Case {
        const char* members;
        std::int64_t index;
        double value;
        SampleError error;
        bool highAccuracyTime;
    };
    // A missing error reads as unknown, not ok; only a stored 0 means ok. Missing index and value
    // read as 0, and missing highAccuracyTime as false. The last case shows that a whole number is
    // accepted as a value and that an unknown member is skipped together with its nested content.
    const Case cases[] = {
        {R"({"index":4,"value":1.5,"dateTime":"2024-05-06T07:08:09.000","highAccuracyTime":true,"error":2})",
         4, 1.5, SampleError::sensorDisconnected, true},
        {R"({"index":4,"value":1.5,"dateTime":"2024-05-06T07:08:09.000","highAccuracyTime":true})", 4, 1.5,
         SampleError::unknown, true},
        {R"({"index":4,"value":1.5,"dateTime":"2024-05-06T07:08:09.000","error":0})", 4, 1.5, SampleError::ok,
         false},
        {R"({"dateTime":"2024-05-06T07:08:09.000"})", 0, 0.0, SampleError::unknown, false},
        {R"({"value":7,"dateTime":"2024-05-06T07:08:09.000","extra":{"a":[1]},"error":5})", 0, 7.0,
         SampleError::sensorNotPresent, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        const std::string text = pointText(c.members);
        for (const RecordModel& model :
             {recordModelFromJsonText(text), RecordModel::fromJson(decodeJson(text))}) {
            const RecordDataPoint& p = model.channels.at(0).points().at(0);
            EXPECT_EQ(p.index, c.index);
            EXPECT_EQ(p.value, c.value);
            EXPECT_EQ(p.error, c.error);
            EXPECT_EQ(p.highAccuracyTime, c.highAccuracyTime);
        }
    }
}

TEST(StoredDocumentsTest, HeaderDefaults) {
    // Only the start and end times are given in the header, so each other field checked below
    // comes from a default.
    const Json json =
        decodeJson(R"({"uuid":"u","type":"record","record":{"startOfRecord":"2024-05-06T07:08:09.000",)"
                   R"("endOfRecord":"2024-05-06T07:08:10.000","sampleRateHz":null},)"
                   R"("deviceModel":"m","deviceSerialNumber":"s"})");
    const RecordModel model = RecordModel::fromJson(json);
    EXPECT_EQ(model.record->sampleRate, 0) << "a null rate reads as 0";
    EXPECT_EQ(model.record->numberOfPoints, 0);
    EXPECT_EQ(model.record->recordIndex, 0);
    EXPECT_EQ(model.record->numberOfChannels, 0);
    EXPECT_TRUE(model.record->units.empty());
    EXPECT_TRUE(model.record->channelInfo.empty());
    EXPECT_TRUE(model.channels.empty()) << "a record without \"channel\" has no channels";

    // The identity members are turned into text instead of being rejected: an absent uuid becomes
    // the word null and the number 5 becomes "5". A missing deviceSerialNumber, by contrast, makes
    // the read fail, as the unreadable cases show.
    Json noIdentity = json;
    noIdentity.erase("uuid");
    noIdentity["type"] = 5;
    const RecordModel unnamed = RecordModel::fromJson(noIdentity);
    EXPECT_EQ(unnamed.uuid, "null");
    EXPECT_EQ(unnamed.type, "5");
    // A null channel list is treated like an absent one.
    Json nullChannels = json;
    nullChannels["channel"] = nullptr;
    EXPECT_TRUE(RecordModel::fromJson(nullChannels).channels.empty());
}

TEST(StoredDocumentsTest, UnreadableRecords) {
    const std::string valid = fixture("record_force_gauge.json");
    // Works on a copy of the valid document and changes the first match only, so each case has a
    // single defect. If the searched text is gone from the fixture, the expectation names it
    // before replace throws on the npos position.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // The cases sit close to accepted input. Index 1.0 is refused although a whole number is
    // accepted as a value; highAccuracyTime must be a boolean, not 1; and types -1 and 31 lie just
    // outside the positions 0 to 30. Text that is not an ISO date, including an empty one, fails
    // instead of giving a default time.
    const std::string cases[] = {
        pointText(R"({"index":1,"value":1.5,"highAccuracyTime":true,"error":0})"), // no dateTime
        pointText(R"({"index":1,"value":1.5,"dateTime":"","error":0})"),
        pointText(R"({"index":1,"value":1.5,"dateTime":"6 May 2024","error":0})"),
        pointText(R"({"index":1,"value":1.5,"dateTime":"2024-05-06T07:08:09.000","error":9})"),
        pointText(R"({"index":1,"value":1.5,"dateTime":"2024-05-06T07:08:09.000","error":-1})"),
        pointText(R"({"index":1.0,"value":1.5,"dateTime":"2024-05-06T07:08:09.000"})"),
        pointText(R"({"index":1,"value":"1.5","dateTime":"2024-05-06T07:08:09.000"})"),
        pointText(R"({"index":1,"value":[1.5],"dateTime":"2024-05-06T07:08:09.000"})"),
        pointText(R"({"index":1,"value":1.5,"dateTime":"2024-05-06T07:08:09.000","highAccuracyTime":1})"),
        pointText(R"(3)"),
        replaced(R"("type":21)", R"("type":31)"),
        replaced(R"("type":21)", R"("type":-1)"),
        replaced(R"("startOfRecord":"2024-05-06T07:08:09.000",)", ""),
        replaced(R"(,"deviceSerialNumber":"A1234")", ""),
        replaced(R"("unit":"N",)", ""),
        replaced(R"("record":{)", R"("other":{)"),
        replaced(R"("units":["N"])", R"("units":[1])"),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        // Both readers must refuse the text, but they need not throw the same exception type, so
        // none is named.
        EXPECT_ANY_THROW(recordModelFromJsonText(text));
        EXPECT_ANY_THROW(RecordModel::fromJson(decodeJson(text)));
    }
    // The fixture ends with its closing brace, as the byte-for-byte test requires, so dropping one
    // character leaves the outer object open. Broken syntax has to be reported as JsonFormatError.
    EXPECT_THROW(recordModelFromJsonText(valid.substr(0, valid.size() - 1)), JsonFormatError);
}

// Documents store the position as a number, so inserting or reordering an enumerator would change
// the meaning of existing files. With 31 names the positions run from 0 to 30, and noSensor holds
// the last one.
TEST(StoredDocumentsTest, ChannelTypePositionsAreTheStoredOrder) {
    EXPECT_EQ(enumNames<ChannelType>().names().size(), 31U);
    EXPECT_EQ(enumFromPosition<ChannelType>(23), ChannelType::pulses);
    EXPECT_EQ(enumFromPosition<ChannelType>(24), ChannelType::doseRadiation);
    EXPECT_EQ(position(ChannelType::noSensor), 30);
    // Code 4 is itself a valid code for unknown, while 6 yields no value. The conversion does not
    // throw; it is the record reader that rejects a bad code such as 9.
    EXPECT_EQ(sampleErrorFromCode(4), SampleError::unknown);
    EXPECT_EQ(sampleErrorFromCode(6), std::nullopt);
}

TEST(StoredDocumentsTest, ThermocoupleCodesAreAlphabetical) {
    const std::pair<ThermometerCouple, int> codes[] = {
        {ThermometerCouple::B, 0}, {ThermometerCouple::E, 1}, {ThermometerCouple::J, 2},
        {ThermometerCouple::K, 3}, {ThermometerCouple::N, 4}, {ThermometerCouple::R, 5},
        {ThermometerCouple::S, 6}, {ThermometerCouple::T, 7},
    };
    for (const auto& [couple, code] : codes) {
        EXPECT_EQ(thermocoupleCode(couple), code) << name(couple);
        EXPECT_EQ(thermocoupleFromCode(code), couple);
    }
    // A code outside 0 to 7 falls back to B instead of failing, unlike a channel type outside its
    // range. A document with code 12 therefore still reads, but its original number is lost on
    // writing.
    EXPECT_EQ(thermocoupleFromCode(8), ThermometerCouple::B);
    EXPECT_EQ(thermocoupleFromCode(-1), ThermometerCouple::B);
    EXPECT_EQ((ChannelState{true, ThermometerCouple::K}).toJson().dump(), R"({"enabled":true,"type":3})");
}

TEST(StoredDocumentsTest, LiveRecordingReadBack) {
    const LiveMeasurementModel model = liveMeasurementFromJsonText(fixture("live_thermometer.json"));
    EXPECT_EQ(model.uuid, "b3f1c2d4-0001");
    EXPECT_EQ(model.type, "liveMeasurement");
    EXPECT_EQ(model.dataPointNumber, 3);
    EXPECT_EQ(model.readingInterval, (ReadingInterval{1, 1000, "s"}));
    // The escaped literal stands for a single backslash; in JSON text that character is doubled
    // again, so this checks that the reader undoes the escape.
    EXPECT_EQ(model.title, "Boiler \\ loop");
    EXPECT_EQ(model.customer, (CustomerEntry{"Ørsted Ltd", true}));
    EXPECT_EQ(model.selectedDevice, DeviceModel("Norvell-Kado 2", "1.9.9", "K2-0042", "protocol", false, 4));
    EXPECT_EQ(model.exportingMeasurement, ProcessStatus::initial);
    // A recording read from a document is finished and collapsed, whereas a newly constructed one
    // is notStarted and expanded.
    EXPECT_EQ(model.liveStatus, LiveMeasurementStatus::finished);
    EXPECT_EQ(model.setupStatus, ProcessStatus::initial);
    EXPECT_FALSE(model.isExpanded);
    EXPECT_FALSE(model.inLocalDatabase || model.inCloud);
    EXPECT_EQ(model.saveStatus, ProcessStatus::initial);
    EXPECT_EQ(model.errorType, std::nullopt);
    EXPECT_TRUE(model.hiddenChannels.empty() && model.hiddenViews.empty());

    ASSERT_EQ(model.channels.size(), 3U);
    const ChannelSettingsObject expected =
        ChannelSettings{{true, ThermometerCouple::K}, {true, false, "1820.50", "0"}};
    EXPECT_EQ(model.channels[0].channelSettings, expected);
    // std::get throws if the variant holds another alternative, so this also proves that the
    // settings were read as typed thermometer settings and not kept as raw JSON.
    EXPECT_EQ(std::get<ChannelSettings>(*model.channels[1].channelSettings).temperatureChannel.type,
              ThermometerCouple::T);
    EXPECT_EQ(model.channels[2].channelSettings, ChannelSettingsObject{}) << "null reads as none";
    EXPECT_TRUE(std::isnan(model.channels[1].points()[0].value));
    EXPECT_EQ(model.channels[2].colour, 0xFFB2DF8AU);
}

TEST(StoredDocumentsTest, LiveRecordingEdgeCases) {
    // Each group edits its own copy of this document, so a removed member does not leak into the
    // next check. Only noExport is reused, step by step.
    const Json base = decodeJson(fixture("live_thermometer.json"));

    Json noExport = base;
    // Absent and null both mean initial. A number is taken as a position, so 4 is unauthorized,
    // and 5, tested at the end, is past the last status and throws.
    noExport.erase("exportingMeasurement");
    EXPECT_EQ(LiveMeasurementModel::fromJson(noExport).exportingMeasurement, ProcessStatus::initial);
    noExport["exportingMeasurement"] = nullptr;
    EXPECT_EQ(LiveMeasurementModel::fromJson(noExport).exportingMeasurement, ProcessStatus::initial);
    noExport["exportingMeasurement"] = 4;
    EXPECT_EQ(LiveMeasurementModel::fromJson(noExport).exportingMeasurement, ProcessStatus::unauthorized);

    Json unknownCouple = base;
    unknownCouple["channel"][0]["channelSettings"]["temperatureChannel"]["type"] = 12;
    const auto couple = LiveMeasurementModel::fromJson(unknownCouple);
    EXPECT_EQ(std::get<ChannelSettings>(*couple.channels[0].channelSettings).temperatureChannel.type,
              ThermometerCouple::B);

    Json noChannels = base;
    noChannels.erase("channel");
    EXPECT_TRUE(LiveMeasurementModel::fromJson(noChannels).channels.empty());

    // These members have no default, and both readers must refuse a document that lacks one. The
    // edited tree is dumped to give the streaming reader its text.
    for (const char* required :
         {"customer", "readingInterval", "title", "selectedDevice", "dataPointNumber"}) {
        SCOPED_TRACE(required);
        Json missing = base;
        missing.erase(required);
        EXPECT_ANY_THROW(LiveMeasurementModel::fromJson(missing));
        EXPECT_ANY_THROW(liveMeasurementFromJsonText(missing.dump()));
    }
    // The requirement also holds one level down: an interval object that is present but lacks
    // intervalMs is refused.
    Json halfInterval = base;
    halfInterval["readingInterval"].erase("intervalMs");
    EXPECT_ANY_THROW(LiveMeasurementModel::fromJson(halfInterval));
    Json badExport = base;
    badExport["exportingMeasurement"] = 5;
    EXPECT_ANY_THROW(LiveMeasurementModel::fromJson(badExport));
}

TEST(StoredDocumentsTest, SettingsOfOtherModelsAreKeptAsRead) {
    const std::string text = fixture("live_force_gauge.json");
    const LiveMeasurementModel model = liveMeasurementFromJsonText(text);
    ASSERT_EQ(model.channels.size(), 1U);
    // Settings of this device stay as the JSON that was read, so members the program has no type
    // for, such as the nested note, keep their content and order.
    const auto& kept = std::get<Json>(*model.channels[0].channelSettings);
    EXPECT_EQ(kept.dump(), R"({"gOption":0,"gravityValue":9.81,"note":[1,{"kept":true}]})");
    EXPECT_EQ(model.exportingMeasurement, ProcessStatus::failure);

    // The same thermometer-shaped object under another model is not turned into typed settings.
    Json riva = decodeJson(fixture("live_thermometer.json"));
    // The device name decides how settings are read. Typed settings would turn the unknown couple
    // 12 into B and write it back as 0, so the unchanged dump below shows that the object stayed
    // raw.
    riva["selectedDevice"]["name"] = "Norvell-Riva 5";
    riva["channel"][0]["channelSettings"]["temperatureChannel"]["type"] = 12;
    const LiveMeasurementModel other = LiveMeasurementModel::fromJson(riva);
    EXPECT_TRUE(std::holds_alternative<Json>(*other.channels[0].channelSettings));
    EXPECT_EQ(other.toJson().dump(), riva.dump());
}

TEST(StoredDocumentsTest, NewRecordingWritesAnEmptyCustomer) {
    LiveMeasurementModel model;
    model.uuid = "id";
    model.title = "t";
    model.readingInterval = {5, 300000, "min"};
    model.selectedDevice = DeviceModel("Norvell-Quil 4", "1.0.0", "Q4", "protocol", false, 3);
    // Two kinds of typed settings are used, with no points, so the text also covers live channels
    // whose data list is empty.
    model.channels = {
        ChannelModel::live("pH", 1, {}, {ChannelType::ph, ""},
                           ChannelSettings{{true, ThermometerCouple::K}, {false, false, "0", "0"}}),
        ChannelModel::live("N", 2, {}, {ChannelType::force, ""}, GravitySetting{0, 9.80665})};
    EXPECT_EQ(model.type, "liveMeasurement");
    EXPECT_EQ(model.liveStatus, LiveMeasurementStatus::notStarted);
    EXPECT_TRUE(model.isExpanded);
    const std::string text = documentJsonText(model);
    EXPECT_EQ(text, model.toJson().dump());
    // No customer was set, and the writer still emits a full object with an empty name; the reader
    // requires the customer member, so leaving it out would make the document unreadable.
    EXPECT_NE(text.find(R"("customer":{"name":"","markedAsFavorite":false})"), std::string::npos);
    EXPECT_NE(text.find(R"("channelSettings":{"gOption":0,"gravityValue":9.80665})"), std::string::npos);
    // The closing brace in the searched text pins this member as the last one of its object.
    EXPECT_NE(text.find(R"("exportingMeasurement":0})"), std::string::npos);
    EXPECT_EQ(liveMeasurementFromJsonText(text).customer, (CustomerEntry{"", false}));
}

TEST(StoredDocumentsTest, CopiesShareTheUnchangedFields) {
    const RecordModel model = recordWithChannels();
    // Only the first argument is given, so selected changes and the other two flags keep the true
    // they had from the builder.
    const RecordModel copy = model.copyWith(false);
    EXPECT_FALSE(copy.selected);
    EXPECT_TRUE(copy.inLocalDatabase && copy.inCloud);
    EXPECT_EQ(copy.record, model.record);
    EXPECT_EQ(copy.channels[0].data, model.channels[0].data);
    // The model is const, but the header behind its pointer is not, so the edit succeeds and shows
    // in the copy. Code that needs a separate header must create a new Record, because copyWith
    // does not.
    model.record->recordIndex = 0;
    EXPECT_EQ(copy.record->recordIndex, 0) << "renumbering in place reaches every holder";

    LiveMeasurementModel live;
    live.channels = model.channels;
    // Members not named in the initialiser keep the model's current value. Leaving out errorType
    // therefore carries the old error along and does not clear it.
    const auto changed = live.copyWith({.isExpanded = false, .errorType = ErrorType::databaseSavingError});
    EXPECT_FALSE(changed.isExpanded);
    EXPECT_EQ(changed.errorType, ErrorType::databaseSavingError);
    EXPECT_EQ(changed.copyWith({.saveStatus = ProcessStatus::success}).errorType,
              ErrorType::databaseSavingError)
        << "an error type stays until another replaces it";
}

} // namespace
} // namespace hc
