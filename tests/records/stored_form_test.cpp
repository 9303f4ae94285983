/*
 * Model texts are turned into a stored form, a JSON body with the measured points taken out plus a
 * byte string that packs them, and the two parts together must give back the same text and the
 * same model. A fixture text runs through the model and storedForm, then back by two ways:
 * storedFormText joins the parts to text, while parseStoredForm gives a ParsedDocument that is
 * moved into a model and written again. The later tests leave the stored form and hold the direct
 * text reader to the JSON library, in what it accepts, what it refuses and how repeated keys end.
 * The tests share only the fixture lists and small builders, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/base/errors.h"
#include "app/records/document_json.h"
#include "app/records/packed_points.h"
#include "tests/records/fixtures.h"

namespace hc {
namespace {

// The order matters: tests take element 2 as the large record, and one of them counts on its two
// channels.
const char* const kRecordFixtures[] = {"record_force_gauge.json", "record_utc_and_far_years.json",
                                       "record_two_channels_300_points.json"};
const char* const kLiveFixtures[] = {"live_thermometer.json", "live_force_gauge.json"};

// The text is input and expected output at once, so a fixture must already be spelled as the
// writer spells it; an extra blank or another number format would fail here.
template <class Model> void expectStoredFormRoundTrip(const std::string& text) {
    Model model;
    // The branch for the other model type is discarded at compile time. With a plain if, both
    // assignments would have to compile for both model types.
    if constexpr (std::is_same_v<Model, RecordModel>) {
        model = recordModelFromJsonText(text);
    } else {
        model = liveMeasurementFromJsonText(text);
    }
    const StoredForm form = storedForm(model);
    // The first way back uses the two parts alone; the second, below, goes through a parsed
    // document and a model.
    EXPECT_EQ(storedFormText(form.body, form.points), text);
    ParsedDocument parsed = parseStoredForm(form.body, form.points);
    if constexpr (std::is_same_v<Model, RecordModel>) {
        // The model builder consumes the parsed document, so it is moved in and not used
        // afterwards.
        EXPECT_EQ(documentJsonText(recordModelFrom(std::move(parsed))), text);
    } else {
        EXPECT_EQ(documentJsonText(liveMeasurementFrom(std::move(parsed))), text);
    }
}

TEST(StoredFormTest, GivesBackTheSameTextByteForByte) {
    for (const char* name : kRecordFixtures) {
        SCOPED_TRACE(name);
        expectStoredFormRoundTrip<RecordModel>(test::readRecordsFixture(name));
    }
    for (const char* name : kLiveFixtures) {
        SCOPED_TRACE(name);
        expectStoredFormRoundTrip<LiveMeasurementModel>(test::readRecordsFixture(name));
    }
    const RecordModel many = recordModelFromJsonText(test::readRecordsFixture(kRecordFixtures[2]));
    const StoredForm form = storedForm(many);
    // An empty list right before channelType shows that the body really lost its points; a round
    // trip alone would also pass if they had stayed in the text.
    EXPECT_NE(form.body.find(R"("data":[],"channelType")"), std::string::npos) << "the points are taken out";
    // Body and points together must stay below a fifth of the plain text.
    EXPECT_LT(form.body.size() + form.points.size(), documentJsonText(many).size() / 5);
}

// The arguments come in another order than the members of RecordDataPoint: index first here,
// fourth there. Keep the two apart when adding a parameter.
RecordDataPoint formPoint(std::int64_t index, double value, const char* time,
                          SampleError error = SampleError::ok, bool highAccuracy = false) {
    return {DateTime::parse(time), value, error, index, highAccuracy};
}

// Wraps the points in one channel, so tests find them at channels.at(0). Start and end are set
// through model.record without creating it, so a new RecordModel must already hold one.
RecordModel recordOf(std::vector<RecordDataPoint> points) {
    RecordModel model;
    model.uuid = "u";
    model.type = "record";
    model.record->start = model.record->end = DateTime::parse("2024-05-06T07:08:09.000");
    model.deviceModel = "m";
    model.deviceSerialNumber = "s";
    model.channels = {ChannelModel::plain("x", 1, std::move(points), {ChannelType::volume, "1"})};
    return model;
}

// The text written in pieces, as the cloud upload compresses it, is the same text.
TEST(StoredFormTest, TheTextWrittenInPiecesIsTheWholeText) {
    std::vector<RecordDataPoint> points;
    // Dividing by 7 gives long fractions, such as 0.14285714285714285 for i = 1, which make the
    // text grow quickly.
    for (int i = 0; i < 10000; ++i) {
        points.push_back(formPoint(i + 1, i / 7.0, "2024-05-06T07:08:09.125"));
    }
    std::vector<RecordModel> models = {recordOf(std::move(points))};
    for (const char* name : kRecordFixtures) {
        models.push_back(recordModelFromJsonText(test::readRecordsFixture(name)));
    }
    for (const auto& model : models) {
        std::string joined;
        int pieces = 0;
        // Each piece is only a view, so it is copied into the joined text before the callback
        // returns.
        writeDocumentJsonText(model, [&](std::string_view piece) {
            joined += piece;
            ++pieces;
        });
        EXPECT_EQ(joined, documentJsonText(model));
        // Only a text above a million characters must come in more than three pieces; a short
        // fixture may come in fewer.
        if (joined.size() > 1'000'000) {
            EXPECT_GT(pieces, 3);
        }
    }
}

// Packing keeps what reading the text gives, for values, times, indexes and codes at their edges.
TEST(StoredFormTest, PointsAtTheEdgesReadBackAsTheirText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The indexes repeat, fall and jump from the largest to the smallest 64-bit value, a step that
    // itself does not fit in 64 bits. The times lie on both sides of midnight, with and without Z,
    // at far years and on a leap day of year 0. The values include both zeros, a NaN, both
    // infinities, and numbers near the ends of the double range.
    const RecordModel model = recordOf({
        formPoint(1, 0.0, "2024-05-06T07:08:09.000"),
        formPoint(2, -0.0, "2024-05-06T23:59:59.999999", SampleError::sensorNotPresent, true),
        formPoint(3, nan, "2024-05-07T00:00:00.000Z", SampleError::unknown),
        formPoint(-7, infinity, "2024-05-07T00:00:00.000Z"),
        formPoint(std::numeric_limits<std::int64_t>::max(), -infinity, "1970-01-01T00:00:00.000"),
        formPoint(std::numeric_limits<std::int64_t>::min(), 4.9e-324, "+294246-12-31T23:59:59.999999Z"),
        formPoint(0, std::numeric_limits<double>::max(), "-290307-01-01T00:00:00.000"),
        formPoint(1, 5493.9706744868035, "0000-02-29T12:00:00.000001"),
        formPoint(1, 1e21, "2024-02-29T12:00:00.000"),
    });
    const std::string text = documentJsonText(model);
    const StoredForm form = storedForm(model);
    // Without packed bytes the comparisons below would say nothing about packing.
    ASSERT_FALSE(form.points.empty());
    EXPECT_EQ(storedFormText(form.body, form.points), text);
    // The expectation is the model read from the text, not the one built above, because JSON has
    // no infinity and the text has already lost it.
    const RecordModel fromText = recordModelFromJsonText(text);
    const RecordModel fromForm = recordModelFrom(parseStoredForm(form.body, form.points));
    const auto& expected = fromText.channels.at(0).points();
    const auto& actual = fromForm.channels.at(0).points();
    // The loop indexes both lists by the size of one, so a difference in size must stop the test
    // here.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].index, expected[i].index);
        EXPECT_EQ(actual[i].dateTime, expected[i].dateTime);
        EXPECT_EQ(actual[i].error, expected[i].error);
        EXPECT_EQ(actual[i].highAccuracyTime, expected[i].highAccuracyTime);
        // NaN is unequal even to itself, so being NaN is compared first and the value only for
        // real numbers.
        EXPECT_EQ(std::isnan(actual[i].value), std::isnan(expected[i].value));
        if (!std::isnan(expected[i].value)) {
            // -0.0 == 0.0 is true, so only the sign bit shows whether the negative zero of the
            // second point survived.
            EXPECT_EQ(std::signbit(actual[i].value), std::signbit(expected[i].value));
            EXPECT_EQ(actual[i].value, expected[i].value);
        }
    }
    // Element 3 is the point with index -7, whose value was positive infinity.
    EXPECT_TRUE(std::isnan(actual[3].value)) << "an infinity reads back as NaN, as its text null does";
}

// No point can hold a year beyond the range of DateTime, and a text that holds one is refused.
TEST(StoredFormTest, AYearBeyondTheRangeIsRefused) {
    EXPECT_THROW(DateTime(1234567, 1, 1), ArgumentError);
    // The point is at second 10 while recordOf puts start and end at second 9, so the search below
    // can hit only the point's time.
    const RecordModel model = recordOf({formPoint(1, 1.0, "2024-05-06T07:08:10.000")});
    std::string text = documentJsonText(model);
    const auto at = text.find("2024-05-06T07:08:10.000");
    ASSERT_NE(at, std::string::npos);
    // 23 is the length of the time being replaced, so the quotes around it stay and the text is
    // still valid JSON. The refusal is therefore an ArgumentError about the value.
    text.replace(at, 23, "+999999-01-01T00:00:00.000");
    EXPECT_THROW(recordModelFromJsonText(text), ArgumentError);
}

TEST(StoredFormTest, DamagedPointsAreRefusedNeverMisread) {
    const RecordModel model = recordModelFromJsonText(test::readRecordsFixture(kRecordFixtures[2]));
    const StoredForm form = storedForm(model);
    // Every cut of the packed bytes is refused.
    for (std::size_t size = 1; size < form.points.size(); size += 7) {
        SCOPED_TRACE(size);
        EXPECT_THROW(parseStoredForm(form.body, std::string_view(form.points).substr(0, size)),
                     PackedPointsError);
    }
    // Every changed byte is refused or reads as some valid points; nothing else escapes.
    for (std::size_t at = 0; at < form.points.size(); at += 3) {
        // Each round starts from an intact copy, so exactly one byte differs from the good form.
        std::string damaged = form.points;
        // XOR with a value other than zero changes any byte: 0x00 becomes 0x5A and 0x5A becomes
        // 0x00.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        try {
            // Parsing and building both stand inside the try, and an exception of another type
            // than PackedPointsError fails the test.
            const RecordModel read = recordModelFrom(parseStoredForm(form.body, damaged));
            EXPECT_EQ(read.channels.size(), 2U);
        } catch (const PackedPointsError&) {
        }
    }
    // Points that do not fit the text: no such channel, or a channel whose text still holds points.
    EXPECT_THROW(parseStoredForm(R"({"channel":[]})", form.points), PackedPointsError);
    // This text still lists its points, so the packed ones would have no empty list to go into.
    const std::string full = documentJsonText(model);
    EXPECT_THROW(parseStoredForm(full, form.points), PackedPointsError);
    EXPECT_THROW(parseStoredForm(form.body, "HCP\x09"), PackedPointsError);
}

// The reader takes the JSON library's grammar: what the library refuses is a JsonFormatError, what it
// accepts reads to the same tree.
TEST(StoredFormTest, ReaderAcceptsExactlyWhatTheJsonLibraryAccepts) {
    // The cases carry no verdict, since Json::accept gives it in the loop. In the raw strings a
    // backslash reaches the reader as a JSON escape; in the ordinary ones the compiler turns it
    // into a byte, which is how broken UTF-8 and a bare control character get in.
    const std::string cases[] = {
        R"({"a":1})",
        " \t\r\n{\"a\":[1,2,{}]} \n",
        "\xEF\xBB\xBF{\"bom\":true}",
        "\xEF\xBB{}",
        "",
        "   ",
        R"({"a":1,})",
        R"([1,2,])",
        R"({"a" 1})",
        R"({'a':1})",
        R"({"a":01})",
        R"({"a":-})",
        R"({"a":1.})",
        R"({"a":.5})",
        R"({"a":1e})",
        R"({"a":+1})",
        R"({"a":1e999})",
        R"({"a":-1e999})",
        R"([1e-400,-0,0,-0.0,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809])",
        R"([0.1,1.7976931348623157e308,5e-324,123456789012345678901234567890,1E+2,1e-2,2.5E-3])",
        R"(["\"\\\/\b\f\n\r\t\u0041\u00e9\u20AC\ud83d\ude00"])",
        R"(["\x"])",
        R"(["\u12"])",
        R"(["\ud800"])",
        R"(["\udc00"])",
        R"(["\ud800\u0041"])",
        "[\"a\x01\"]",
        "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]",
        "[\"\xC0\xAF\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"\xF4\x90\x80\x80\"]",
        "[\"\xE2\x82\"]",
        "[\"\xFF\"]",
        R"(["unterminated)",
        R"({"a":tru})",
        R"({"a":nul})",
        R"({"a":true} x)",
        R"({"a":true}{})",
        "nan",
        R"({"a":{"a":1},"a":2,"b":[]})",
        R"({"uuid":"u","channel":[3,{"data":[1,{"index":1},{"index":2,"x":[{}]}],"data":[]},{"data":{}}]})",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        if (Json::accept(text)) {
            ParsedDocument parsed = parseDocumentText(text);
            // Points taken out by the reader are missing from its tree, so the tree can be
            // compared with the library's only when none were taken.
            if (parsed.points.empty()) {
                EXPECT_EQ(parsed.tree.dump(), Json::parse(text).dump());
            }
        } else {
            EXPECT_THROW(parseDocumentText(text), JsonFormatError);
        }
    }
    EXPECT_THROW(parseDocumentText(std::string(100000, '[')), JsonFormatError)
        << "deep nesting is refused, not a crash";
}

// Points in any form the JSON library accepts read as the tree path reads them.
TEST(StoredFormTest, PointsInOtherFormsReadAsFromATree) {
    const std::string points[] = {
        R"({ "index" : 1 , "value" : 1.5 , "dateTime" : "2024-05-06T07:08:09.000" , "highAccuracyTime" : true , "error" : 0 })",
        R"({"error":2,"dateTime":"2024-05-06T07:08:09Z","value":7,"index":3})",
        R"({"index":1,"value":1.50,"dateTime":"2024-05-06 07:08:09.123456789+02:00","highAccuracyTime":false,"error":0})",
        R"({"index":1,"value":-2.5e-3,"dateTime":"\u0032024-05-06T07:08:09.000","highAccuracyTime":true,"error":0})",
        R"({"index":1,"value":18446744073709551615,"dateTime":"20240506T070809","error":0,"index":9})",
        R"({"index":1,"value":null,"dateTime":"+002024-05-06T07:08:09.000","highAccuracyTime":true,"error":5})",
    };
    for (const auto& member : points) {
        SCOPED_TRACE(member);
        // The same point stands twice, so the reader has to find its way from an unusual point to
        // the next one and to the end of the list.
        const std::string text =
            R"({"uuid":"u","type":"record","record":{"startOfRecord":"2024-05-06T07:08:09.000","endOfRecord":)"
            R"("2024-05-06T07:08:09.000"},"channel":[{"unit":"N","data":[)" +
            member + "," + member +
            R"(],"channelType":{"channelNumber":"","type":21}}],"deviceModel":"m",)"
            R"("deviceSerialNumber":"s"})";
        const RecordModel read = recordModelFromJsonText(text);
        // The right side goes through the library's tree, the left through the direct reader.
        // Comparing the written texts covers the members around the points as well.
        EXPECT_EQ(documentJsonText(read), documentJsonText(RecordModel::fromJson(decodeJson(text))));
        // Guards against both ways losing points alike, which the text comparison would not
        // notice.
        EXPECT_EQ(read.channels.at(0).points().size(), 2U);
    }
}

TEST(StoredFormTest, ATextThatIsNotJsonIsFoundEvenAfterAnUnreadablePoint) {
    // The outermost object is left open, so each use below adds its own ending: ",}" breaks the
    // JSON, "}" completes it.
    const std::string bad =
        R"({"uuid":"u","type":"record","channel":[{"unit":"N","data":[{"index":1,"value":1,)"
        R"("dateTime":"6 May 2024","error":0}],"channelType":{"channelNumber":"","type":21}}])";
    EXPECT_THROW(parseDocumentText(bad + ",}"), JsonFormatError) << "the text is read to its end first";
    // An unreadable point does not throw while the text is being read. It is kept in pointFailure
    // and surfaces when the model is built.
    ParsedDocument parsed = parseDocumentText(bad + "}");
    ASSERT_TRUE(parsed.pointFailure);
    EXPECT_THROW(recordModelFrom(std::move(parsed)), ArgumentError);
}

// Turns any std::exception into an empty result, so two ways of reading can be compared by whether
// they succeed, even where their error types differ.
template <class F> auto modelOrNothing(F&& read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A repeated key takes its last value, as in the JSON library: points read for a list that a later
// value replaces are dropped, and an unreadable one among them fails nothing.
TEST(StoredFormTest, ARepeatedListTakesItsLastValueAndDropsTheEarlierPoints) {
    // Both times have 23 characters; only the digit groups of the bad one are wrong, so its length
    // does not give it away.
    const std::string good = R"([{"index":1,"value":1,"dateTime":"2024-05-06T07:08:09.000","error":0}])";
    const std::string bad = R"([{"index":1,"value":1,"dateTime":"2024-05-06T007:08:9.000","error":0}])";
    // The documents are joined as text because a JSON object in memory cannot hold the same key
    // twice.
    const auto record = [](const std::string& channels) {
        return R"({"uuid":"u","type":"record","record":{"startOfRecord":"2024-05-06T07:08:09.000",)"
               R"("endOfRecord":"2024-05-06T07:08:09.000"},"channel":)" +
               channels + R"(,"deviceModel":"m","deviceSerialNumber":"s"})";
    };
    const auto channel = [](const std::string& members) {
        return R"({"unit":"N",)" + members + R"(,"channelType":{"channelNumber":"","type":21}})";
    };
    // In the first case the bad list is replaced by the good one, leaving 1 point; in the second
    // the bad list comes last and the record is refused. The last two cases close the channel
    // array inside the argument and open a second one, so the whole array is the repeated key.
    const struct {
        std::string text;
        int points; // -1: refused
    } cases[] = {
        {record("[" + channel(R"("data":)" + bad + R"(,"data":)" + good) + "]"), 1},
        {record("[" + channel(R"("data":)" + good + R"(,"data":)" + bad) + "]"), -1},
        {record("[" + channel(R"("data":)" + bad + R"(,"data":[])") + "]"), 0},
        {record("[" + channel(R"("data":)" + good + R"(,"data":null)") + "]"), -1},
        {record("[" + channel(R"("data":)" + bad) + R"(],"channel":[)" + channel(R"("data":)" + good) + "]"),
         1},
        {record("[" + channel(R"("data":)" + good) + R"(],"channel":[)" + channel(R"("data":)" + bad) + "]"),
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto fromTree = modelOrNothing([&] { return RecordModel::fromJson(decodeJson(c.text)); });
        const auto streamed = modelOrNothing([&] { return recordModelFromJsonText(c.text); });
        // Both ways must agree on reading or refusing before the expected count is looked at.
        ASSERT_EQ(streamed.has_value(), fromTree.has_value());
        // A refused text has no model to inspect, and -1 must not reach the cast to an unsigned
        // size below.
        if (c.points < 0) {
            EXPECT_FALSE(streamed);
            continue;
        }
        ASSERT_TRUE(streamed);
        EXPECT_EQ(streamed->channels.at(0).points().size(), static_cast<std::size_t>(c.points));
        EXPECT_EQ(documentJsonText(*streamed), documentJsonText(*fromTree));
    }
}

} // namespace
} // namespace hc
