// Record lists, downloads and removal: the decoders against small fixtures of every layout, and every
// family's records generated in its simulator, listed, downloaded point for point under 64-byte chunks,
// removed one by one and all, with the list read again after each step.
#include <gmock/gmock.h>

#include "app/drivers/data_logger_driver.h"
#include "app/drivers/driver_families.h"
#include "app/drivers/moisture_meter_driver.h"
#include "app/drivers/record_decoding.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/data_logger_simulator.h"
#include "tests/support/simulators/record_generators.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using namespace test;

// The braced list lets a fixture mix helper results with raw byte literals. The parts follow each
// other with no separator, so the offsets named in the expected failures can be worked out by
// adding up the part lengths.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Compares the records themselves, not the shared pointers, because the decoded and the expected
// list hold different objects. The size check comes first as a fatal one: it leaves this helper
// before the loop could index past the shorter list, while the calling test goes on.
void expectSameList(const RecordList& actual, const RecordList& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(*actual[i], *expected[i]) << actual[i]->textForm() << "\n" << expected[i]->textForm();
    }
}

// Every part of this time has a different value, so swapped fields in a decoder show up. The byte
// checks further down depend on it: 14:30 appears there as 0x0E, 0x1E.
const DateTime kRecordStart(2024, 3, 5, 14, 30, 0);

// Three entries in one input show that the decoder finds each boundary by itself, since the number
// of texts varies from four to none. Units come before channel names, and the record index is the
// position in the list.
TEST(RecordListDecoding, CommonListTextsAndTerminators) {
    const Bytes fourTexts = joined({listHeader(kRecordStart, kRecordStart, 12, 2),
                                    listTexts({"°C", "%", "Inside", "Outside"}), kTerminator});
    const Bytes noText = joined({listHeader(kRecordStart, kRecordStart, 3, 0), kTerminator});
    // One channel but three texts: only the first text is expected as a unit, so the channel count
    // decides how many texts are units.
    const Bytes threeTexts =
        joined({listHeader(kRecordStart, kRecordStart, 7, 1), listTexts({"pH", "A", "B"}), kTerminator});
    const RecordList records = decodeCommonRecordList(joined({fourTexts, noText, threeTexts}));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]->units, (std::vector<std::string>{"°C", "%"}));
    EXPECT_EQ(records[0]->channelInfo, (std::vector<std::string>{"Inside", "Outside"}));
    EXPECT_EQ(records[0]->numberOfChannels, 2);
    EXPECT_EQ(records[0]->numberOfPoints, 12);
    EXPECT_TRUE(records[1]->units.empty() && records[1]->channelInfo.empty());
    EXPECT_EQ(records[1]->numberOfChannels, 0);
    EXPECT_EQ(records[1]->recordIndex, 1);
    EXPECT_EQ(records[2]->units, (std::vector<std::string>{"pH"}));
    EXPECT_EQ(records[2]->numberOfChannels, 1);
    EXPECT_EQ(records[2]->numberOfPoints, 7);

    // Twenty-one bytes that form no entry give an empty list instead of a failure.
    EXPECT_TRUE(decodeCommonRecordList(Bytes(21, 0x01)).empty());
    // A text without its newline, and a terminator cut off, fail.
    Bytes unended = joined({listHeader(kRecordStart, kRecordStart, 1, 1), {'m', 'V'}});
    // The header takes 17 bytes and "mV" two more, which makes 19, less than the 21 bytes that
    // decode to an empty list above. Padding to 30 keeps this case apart from that one, and the
    // failure names offset 17, where the first text begins.
    unended.resize(30, 'x');
    EXPECT_EQ(failureOf([&] { decodeCommonRecordList(unended); }),
              "FormatException: A record text at 17 has no newline");
    // All three texts are complete here, so the failure can only come from the two bytes left of
    // the terminator.
    const Bytes cut =
        joined({listHeader(kRecordStart, kRecordStart, 1, 1), listTexts({"a", "b", "c"}), {0xFF, 0xFF}});
    EXPECT_THAT(failureOf([&] { decodeCommonRecordList(cut); }), testing::StartsWith("RangeError"));
}

// The flag selects the layout. With true, the unit comes from the list and a code byte behind the
// texts gives the sample rate. With false, the unit is the one handed in and the rate is read out
// of the second text.
TEST(RecordListDecoding, ForceGaugeLayoutsOfBothGenerations) {
    const Bytes first = joined({listHeader(kRecordStart, kRecordStart, 400, 1),
                                listTexts({"kg", "Force"}),
                                {16},
                                kTerminator,
                                listHeader(kRecordStart, kRecordStart, 20, 2),
                                listTexts({"N", "Force"}),
                                {0x42, 1},
                                kTerminator});
    // The unit argument is "ignored" so that it would show up in the result if this layout used
    // it. The expected units are the "kg" and "N" of the entries.
    const RecordList v1 = decodeForceGaugeRecordList(first, true, "ignored");
    ASSERT_EQ(v1.size(), 2u);
    EXPECT_EQ(v1[0]->sampleRate, 2400);
    EXPECT_EQ(v1[0]->units, (std::vector<std::string>{"kg"}));
    EXPECT_EQ(v1[0]->channelInfo, (std::vector<std::string>{"Force"}));
    EXPECT_EQ(v1[0]->numberOfChannels, 1);
    EXPECT_EQ(v1[1]->numberOfChannels, 2);
    EXPECT_EQ(v1[1]->sampleRate, 5); // 0x42 is no code of the table
    EXPECT_EQ(v1[1]->recordIndex, 1);

    const Bytes second = joined(
        {listHeader(kRecordStart, kRecordStart, 9, 1), listTexts({"skipped", "Force;100Hz;x"}), kTerminator,
         listHeader(kRecordStart, kRecordStart, 9, 1), listTexts({"", "Force"}), kTerminator});
    // "Force;100Hz;x" gives the rate 100 and still stays whole as the channel name. Plain "Force"
    // holds no rate, so the second record falls back to 5, the same value an unknown code gets in
    // the other layout.
    const RecordList v2 = decodeForceGaugeRecordList(second, false, "lb");
    ASSERT_EQ(v2.size(), 2u);
    EXPECT_EQ(v2[0]->sampleRate, 100);
    EXPECT_EQ(v2[0]->units, (std::vector<std::string>{"lb"}));
    EXPECT_EQ(v2[0]->channelInfo, (std::vector<std::string>{"Force;100Hz;x"}));
    EXPECT_EQ(v2[1]->sampleRate, 5);

    // The expected numbers follow from the lengths: 17 for the header, 3 for "kg" and its newline,
    // 2 for "F" and its newline and 1 for the rate code make 23. The four 0xFF bytes bring the
    // input to 27.
    const Bytes unterminated = joined(
        {listHeader(kRecordStart, kRecordStart, 9, 1), listTexts({"kg", "F"}), {1, 0xFF, 0xFF, 0xFF, 0xFF}});
    EXPECT_EQ(failureOf([&] { decodeForceGaugeRecordList(unterminated, true, ""); }),
              "Exception: Ivalid logic. 23 should be smaller than 27");
}

TEST(RecordListDecoding, DataLoggerFileList) {
    // Each entry is one date-time, with its year counted from 1900, and a four-byte point count,
    // low byte first. B0 04 is therefore 1200. With only one time in the entry, start and end of
    // the record come out equal.
    const Bytes entries = joined({dateTimeBlock(kRecordStart, 1900),
                                  {0xB0, 0x04, 0, 0},
                                  dateTimeBlock(kRecordStart, 1900),
                                  {35, 0, 0, 0},
                                  dateTimeBlock(kRecordStart, 1900),
                                  {1, 0, 0, 0}});
    // The count word is not the plain number of entries: 0x24 is 36 and yields three records. The
    // points are read by reversed decimal digits, so 1200 becomes 0021, which is 21, and 35
    // becomes 53.
    const RecordList records = decodeLoggerRecordList(joined({{0x24, 0, 0, 0}, entries}), "Norvell-Moro 8");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]->numberOfPoints, 21); // 1200 read backwards
    EXPECT_EQ(records[1]->numberOfPoints, 53);
    EXPECT_EQ(records[0]->start, kRecordStart);
    EXPECT_EQ(records[0]->end, kRecordStart);
    EXPECT_EQ(records[2]->recordIndex, 2);
    EXPECT_EQ(records[0]->units, (std::vector<std::string>{"g", "g", "g"}));
    EXPECT_EQ(records[0]->channelInfo, (std::vector<std::string>(3, "")));
    EXPECT_EQ(records[0]->numberOfChannels, 3);
    // The entries carry no units, so the model name decides them: the same bytes give seven units
    // for this model and three for the other. The word 0x0A, which is 10, is the smallest one here
    // that holds a count.
    EXPECT_EQ(decodeLoggerRecordList(joined({{0x0A, 0, 0, 0}, entries}), "Norvell-Moro 6")[0]->units.size(),
              7u);

    // A count word below 10 holds no count, and a count beyond the entries: both fail.
    for (const std::uint8_t word : {0x00, 0x04, 0x09}) {
        EXPECT_EQ(failureOf([&] {
                      decodeLoggerRecordList(Bytes{word, 0, 0, 0}, "Norvell-Moro 8");
                  }),
                  "FormatException: The record count word " + std::to_string(word) + " holds no count");
    }
    // 0x28 is 40 and asks for more entries than the three that follow. The decoder must fail here
    // and not return the entries it could read.
    EXPECT_THAT(failureOf([&] {
                    decodeLoggerRecordList(joined({{0x28, 0, 0, 0}, entries}), "Norvell-Moro 8");
                }),
                testing::StartsWith("RangeError"));
}

// Both entries lie back to back and the first argument picks one by position. That position,
// starting at 0, becomes the record index, although the generator was given the record numbers 1
// and 2.
TEST(RecordListDecoding, MoistureEntries) {
    const auto first = generateMoistureRecord(1, kRecordStart, 47, {21.5, 40, 12.5, 3});
    const auto second = generateMoistureRecord(2, kRecordStart, 7, {22, 41, 13, 4});
    const Bytes entries = joined({first.stored.listEntry, second.stored.listEntry});
    const auto a = parseMoistureRecord(0, entries);
    const auto b = parseMoistureRecord(1, entries);
    EXPECT_EQ(a->recordIndex, 0);
    EXPECT_EQ(b->recordIndex, 1);
    EXPECT_EQ(a->units, (std::vector<std::string>{"D", "%", "°C", "D"}));
    EXPECT_EQ(b->units, (std::vector<std::string>{"%", "%", "°C", "%"}));
    EXPECT_EQ(*a, *first.header);
    EXPECT_THAT(failureOf([&] { parseMoistureRecord(2, entries); }), testing::StartsWith("RangeError"));
}

// The data has no group length. A group starts with a six-byte date-time and runs until the next
// bytes read as another one, with the channel count as its upper limit. The result is ordered by
// channel, and point indices start at 1.
TEST(RecordDataDecoding, CommonGroupsFoundByTheirTimes) {
    const DateTime second = kRecordStart.addMicroseconds(60'000'000);
    Bytes oneGroup = dateTimeBlock(kRecordStart);
    appendFloats(oneGroup, {1.5, -2.0});
    const auto two = decodeCommonRecordData(oneGroup, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].data, (std::vector<RecordDataPoint>{{kRecordStart, -2.0, SampleError::ok, 1, false}}));

    // A float whose four bytes and the next two look like a date-time ends the group there.
    Bytes split = dateTimeBlock(kRecordStart);
    appendFloats(split, {1.5});
    split.insert(split.end(), {0x10, 0x02, 0x03, 0x04}); // with 05 06 behind it: 2016-02-03 04:05:06
    split.insert(split.end(), {0x05, 0x06});
    appendFloats(split, {7.0});
    // Although two channels are allowed, the embedded time leaves each group with one float. The
    // result is one channel with two points, 1.5 at the first time and 7.0 at the embedded one.
    const auto splitGroups = decodeCommonRecordData(split, 2);
    ASSERT_EQ(splitGroups.size(), 1u);
    ASSERT_EQ(splitGroups[0].data.size(), 2u);
    EXPECT_EQ(splitGroups[0].data[0].index, 1);
    EXPECT_EQ(splitGroups[0].data[1].dateTime, DateTime(2016, 2, 3, 4, 5, 6));
    EXPECT_EQ(splitGroups[0].data[1].value, 7.0);
    EXPECT_EQ(splitGroups[0].data[1].index, 2);

    // A short last group keeps the channels of the fuller ones; the missing marker is a disconnected sensor.
    Bytes shortLast = dateTimeBlock(kRecordStart);
    appendFloats(shortLast, {1.0, 3.4028234663852886e38, 2.0});
    const Bytes secondBlock = dateTimeBlock(second);
    shortLast.insert(shortLast.end(), secondBlock.begin(), secondBlock.end());
    appendFloats(shortLast, {4.0});
    // Four channels are allowed but the fullest group has three, so three come back and no empty
    // fourth. The second group adds its 4.0 to the first channel only, which gives the channels 2,
    // 1 and 1 points.
    const auto kept = decodeCommonRecordData(shortLast, 4);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].data.size(), 2u);
    EXPECT_EQ(kept[1].data[0].error, SampleError::sensorDisconnected);
    EXPECT_EQ(kept[2].data.size(), 1u);

    // The same bytes fail with a limit of two, because the first group holds three floats.
    EXPECT_THAT(failureOf([&] { decodeCommonRecordData(shortLast, 2); }), testing::StartsWith("RangeError"));
    // Two bytes behind a complete group are too few for the six of a date-time, so the leftover is
    // a failure and is not dropped.
    Bytes cut = oneGroup;
    cut.insert(cut.end(), {24, 1});
    EXPECT_THAT(failureOf([&] { decodeCommonRecordData(cut, 2); }), testing::StartsWith("RangeError"));
    EXPECT_TRUE(decodeCommonRecordData({}, 2).empty());
}

// Here the group size is given by the caller and not searched for. The rule decides whether the
// largest float value marks a disconnected sensor: with the flag set it does, with the default
// rule the same value passes as an ordinary reading.
TEST(RecordDataDecoding, FixedGroupsAndRadiationUnits) {
    Bytes groups = dateTimeBlock(kRecordStart);
    appendFloats(groups, {3.4028234663852886e38, 2.0, 3.0});
    FixedGroupRule flow{true, {}};
    EXPECT_EQ(decodeFixedRecordData(groups, 3, flow)[0].data[0].error, SampleError::sensorDisconnected);
    EXPECT_EQ(decodeFixedRecordData(groups, 3, FixedGroupRule{})[0].data[0].error, SampleError::ok);
    // Four channels need 16 bytes of floats behind the time, and the group has 12.
    EXPECT_THAT(failureOf([&] { decodeFixedRecordData(groups, 4, FixedGroupRule{}); }),
                testing::StartsWith("RangeError"));

    const Bytes list = joined(
        {listHeader(kRecordStart, kRecordStart, 1, 3), listTexts({"µSv/h", "mrem", "cpm"}), kTerminator,
         listHeader(kRecordStart, kRecordStart, 1, 3), listTexts({"mrem/h", "µSv", "CPS"}), kTerminator});
    // The texts of all entries arrive as one flat list, three for each record here, so the caller
    // must cut out the part of its own record before scaling.
    const auto texts = decodeRadiationUnitTexts(list);
    EXPECT_EQ(texts, (std::vector<std::string>{"µSv/h", "mrem", "cpm", "mrem/h", "µSv", "CPS"}));
    const std::vector<std::string> first(texts.begin(), texts.begin() + 3);
    const std::vector<std::string> second(texts.begin() + 3, texts.end());
    // The factor depends on the unit text at the channel's position. In these cases the µSv units
    // multiply by 10, cpm by 60, and the mrem units and CPS leave the value alone: 2.0 cpm becomes
    // 120.
    EXPECT_EQ(scaleRadiationValue(first, 0, 2.0), 20.0);
    EXPECT_EQ(scaleRadiationValue(first, 1, 2.0), 2.0);
    EXPECT_EQ(scaleRadiationValue(first, 2, 2.0), 120.0);
    EXPECT_EQ(scaleRadiationValue(second, 0, 2.0), 2.0);
    EXPECT_EQ(scaleRadiationValue(second, 1, 2.0), 20.0);
    EXPECT_EQ(scaleRadiationValue(second, 2, 2.0), 2.0);
    EXPECT_THAT(failureOf([&] { scaleRadiationValue(first, 3, 1.0); }), testing::StartsWith("RangeError"));
}

class RecordTest : public DriverFixture {
protected:
    template <class Driver = SerialDriver> std::shared_ptr<Driver> open(const std::string& model) {
        auto driver = std::dynamic_pointer_cast<Driver>(createDriver(kDriverPort, model));
        EXPECT_TRUE(driver);
        runTask(driver->getDeviceInfo());
        return driver;
    }
    // Reads the log of the simulator attached to the port at the time of the call, so after a
    // second attach it no longer sees the first one's requests. The requests are copied and
    // outlive a later clearing of the log.
    std::vector<InstrumentSimulator::Request> requestsOf(const Bytes& code) const {
        std::vector<InstrumentSimulator::Request> found;
        for (const auto& request : port->simulator->requests()) {
            if (request.code == code) {
                found.push_back(request);
            }
        }
        return found;
    }

    // Lists, downloads every record, removes the first one after the other (reading the list again
    // each time), then clears what is left.
    void roundTrip(SerialDriver& driver, FamilySimulator& simulator, std::vector<GeneratedRecord> generated,
                   int channelCount) {
        // The generated records were passed by value, so this function can erase from its own copy
        // while the caller's stays complete. That copy mirrors what the instrument should still
        // hold.
        simulator.setRecords(storedOf(generated));
        RecordList list = runTask(driver.getRecords());
        expectSameList(list, expectedList(generated));
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(runTask(driver.getRecordData(channelCount, list[i])), generated[i].channels);
        }
        runTask(driver.removeRecord(list[0]));
        generated.erase(generated.begin());
        // Indices are positions, so one removal moves every later record down by one. The old list
        // would now point at the wrong records, which is why the download below uses the fresh
        // one.
        list = runTask(driver.getRecords());
        expectSameList(list, expectedList(generated));
        if (!list.empty()) {
            EXPECT_EQ(runTask(driver.getRecordData(channelCount, list[0])), generated[0].channels);
        }
        runTask(driver.deleteAllRecords());
        EXPECT_TRUE(runTask(driver.getRecords()).empty());
        EXPECT_FALSE(driver.transactionActive());
    }
};

// For each family the simulator is built by a function, so one exists only once its turn comes.
// The channel count is the family's own and can exceed that of a record: the first family
// downloads with 4 even where a record has 1 or 2.
TEST_F(RecordTest, CommonFamiliesListDownloadAndRemoveUnder64ByteChunks) {
    struct Family {
        std::string model;
        std::function<std::shared_ptr<FamilySimulator>()> simulator;
        int channelCount;
        std::vector<GroupRecordSpec> specs;
    };
    const std::vector<std::string> two = {"°C", "°C", "T1", "T2"};
    // The returned function holds its own copy of the units, because it is stored in the record
    // spec and called long after the argument is gone. It applies the driver's own scaling to the
    // generated points, so that they can equal the downloaded ones.
    const auto radiationScale = [](const std::vector<std::string>& units) {
        return
            [units](std::size_t channel, double value) { return scaleRadiationValue(units, channel, value); };
    };
    const std::vector<Family> families = {
        {"Norvell-Kado 2",
         [] { return std::make_shared<ThermometerSimulator>(searchIdentity("Norvell-Kado 2", 1), 4); },
         4,
         {{kRecordStart, 4, 30, {"°C", "°C", "°C", "°C", "T1", "T2", "T3", "T4"}, 60, 7},
          {kRecordStart.addMicroseconds(86'400'000'000), 2, 5, two, 1, 2},
          {kRecordStart, 1, 1, {"°F", "T1"}}}},
        {"Norvell-Quil 4",
         [] { return std::make_shared<PhMeterSimulator>(searchIdentity("Norvell-Quil 4", 1)); },
         3,
         {{kRecordStart, 3, 12, {"pH", "mV", "°C", "a", "b", "c"}, 10, 5, SampleError::ok},
          {kRecordStart, 3, 2, {"pH", "x"}}}},
        {"Norvell-Riva",
         [] { return std::make_shared<FlowMeterSimulator>(searchIdentity("Norvell-Riva", 2)); },
         8,
         {{kRecordStart, 2, 9, two, 60, 4},
          {kRecordStart, 3, 3, {"l/s", "m/s", "°C", "a", "b", "c"}, 30, 2}}},
        {"Norvell-Zeta 3",
         [] { return std::make_shared<RadiationMeterSimulator>(searchIdentity("Norvell-Zeta 3", 1)); },
         3,
         {{kRecordStart,
           3,
           6,
           {"µSv/h", "mrem", "cpm"},
           60,
           0,
           SampleError::ok,
           radiationScale({"µSv/h", "mrem", "cpm"})},
          {kRecordStart,
           3,
           4,
           {"mrem/h", "µSv", "cps"},
           60,
           0,
           SampleError::ok,
           radiationScale({"mrem/h", "µSv", "cps"})}}},
    };
    for (const auto& family : families) {
        SCOPED_TRACE(family.model);
        auto simulator = attach(family.simulator(), Delivery::bytes64);
        // A download of fewer channels than the instrument has ends when the line falls silent.
        port->readsUntilSilence = true;
        auto driver = open(family.model);
        std::vector<GeneratedRecord> generated;
        for (const auto& spec : family.specs) {
            generated.push_back(generateGroupRecord(spec));
        }
        roundTrip(*driver, *simulator, generated, family.channelCount);
    }
}

TEST_F(RecordTest, CommonRemovalFrameIndexLimitAndDeleteAllCodes) {
    auto simulator = attach(std::make_shared<ThermometerSimulator>(searchIdentity("Norvell-Kado 2", 1), 4));
    auto driver = open("Norvell-Kado 2");
    std::vector<GeneratedRecord> generated;
    for (int i = 0; i < 4; ++i) {
        // The records have 1, 2, 3 and 4 points, so they can be told apart although they share the
        // same start time.
        generated.push_back(generateGroupRecord({kRecordStart, 1, 1 + i, {"°C", "T1"}}));
    }
    simulator->setRecords(storedOf(generated));
    const RecordList list = runTask(driver->getRecords());
    runTask(driver->removeRecord(list[3]));
    const auto removal = requestsOf({0x02, 0x03});
    ASSERT_EQ(removal.size(), 1u);
    EXPECT_EQ(removal[0].frame.size(), 11u);
    EXPECT_EQ(removal[0].frame[3], 0xD0);
    // The index is the last byte of the frame, a single byte, which is where the limit of 255
    // tested below comes from.
    EXPECT_EQ(removal[0].frame.back(), 3);
    EXPECT_EQ(simulator->records().size(), 3u);

    // An index beyond one byte is refused before anything is sent.
    auto beyond = std::make_shared<Record>(*list[0]);
    beyond->recordIndex = 256;
    port->simulator->clearRequests();
    EXPECT_EQ(failureOf([&] { runTask(driver->removeRecord(beyond)); }),
              "Invalid argument(s): The record index 256 does not fit one byte");
    EXPECT_EQ(failureOf([&] { runTask(driver->getRecordData(1, beyond)); }),
              "Invalid argument(s): The record index 256 does not fit one byte");
    EXPECT_TRUE(port->simulator->requests().empty());

    // A removal the instrument refused, and a silent clear, fail.
    EXPECT_THAT(failureOf([&] { runTask(driver->removeRecord(list[3])); }),
                testing::HasSubstr("General error"));
    simulator->setFault({0x02, 0x04}, Fault::noReply);
    EXPECT_EQ(failureOf([&] { runTask(driver->deleteAllRecords()); }),
              "Exception: deleteAllRecords: Response is null");
    EXPECT_EQ(simulator->records().size(), 3u);
    EXPECT_FALSE(driver->transactionActive());

    // This family clears its memory with the code 07 04, while the thermometer above was silenced
    // on 02 04. The newly attached simulator has no fault set.
    auto cables = attach(std::make_shared<CableTesterSimulator>(searchIdentity("Norvell-Yuna 1", 1)));
    auto cableDriver = open("Norvell-Yuna 1");
    cables->setRecords(storedOf(generated));
    runTask(cableDriver->deleteAllRecords());
    EXPECT_EQ(requestsOf({0x07, 0x04}).size(), 1u);
    EXPECT_TRUE(cables->records().empty());
}

// This driver keeps the list it read and removes by the position in it, so that list has to stay
// in step with the instrument. The record numbers 1, 2 and 5 differ from the positions 0, 1 and 2,
// which shows which of them is sent.
TEST_F(RecordTest, MoistureMeterKeepsTheRecordsItListed) {
    auto simulator = attach(std::make_shared<MoistureMeterSimulator>(searchIdentity("Norvell-Elva 2", 4)),
                            Delivery::bytes64);
    auto driver = open<MoistureMeterDriver>("Norvell-Elva 2");
    std::vector<GeneratedRecord> generated = {
        generateMoistureRecord(1, kRecordStart, 47, {21.5, 40.25, 12.5, 3.0}),
        generateMoistureRecord(2, kRecordStart.addMicroseconds(3'600'000'000), 7, {22.0, 41.0, 13.75, 4.5}),
        generateMoistureRecord(5, kRecordStart.addMicroseconds(7'200'000'000), 3, {19.0, 55.5, 18.0, 6.25}),
    };
    simulator->setRecords(storedOf(generated));
    RecordList list = runTask(driver->getRecords());
    expectSameList(list, expectedList(generated));
    ASSERT_EQ(driver->records().size(), 3u);
    EXPECT_EQ(driver->records()[2].get(), list[2].get()); // the same objects
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(runTask(driver->getRecordData(4, list[i])), generated[i].channels);
    }
    EXPECT_THAT(log(), testing::HasSubstr("Number of records  3"));

    // The third by its position: 02 00 00 00; the list and the instrument keep two.
    runTask(driver->removeRecord(list[2]));
    EXPECT_EQ(requestsOf({0x02, 0x03}).back().appended, (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(driver->records().size(), 2u);
    EXPECT_EQ(simulator->records().size(), 2u);

    // A removal the instrument did not answer fails and leaves the list as it was.
    simulator->setFault({0x02, 0x03}, Fault::noReply);
    // The driver drops a record from its list only after the instrument has answered. Dropping it
    // earlier would shift the positions sent by later removals.
    EXPECT_EQ(failureOf([&] { runTask(driver->removeRecord(list[0])); }),
              "Exception: removeRecord: Response is null");
    EXPECT_EQ(driver->records().size(), 2u);
    simulator->setFault({0x02, 0x03}, Fault::none);
    // A record the list does not hold sends nothing and fails.
    port->simulator->clearRequests();
    // The test's own list still holds the third record, but the driver's does not since the
    // removal above. With no position to send, the call must fail before it writes anything.
    EXPECT_EQ(failureOf([&] { runTask(driver->removeRecord(list[2])); }),
              "Bad state: Record is not found in _records");
    EXPECT_TRUE(port->simulator->requests().empty());
    EXPECT_THAT(log(), testing::HasSubstr("Record is not found in _records"));

    runTask(driver->removeRecord(list[0]));
    EXPECT_EQ(requestsOf({0x02, 0x03}).back().appended, (Bytes{0, 0, 0, 0}));
    list = runTask(driver->getRecords());
    expectSameList(list, expectedList({generated[1]}));
    // A moisture record has four channels, so asking for a fifth is out of range.
    EXPECT_THAT(failureOf([&] { runTask(driver->getRecordData(5, list[0])); }),
                testing::StartsWith("RangeError"));
    runTask(driver->deleteAllRecords());
    EXPECT_TRUE(runTask(driver->getRecords()).empty());
    simulator->setFault({0x10, 0x19}, Fault::noReply);
    // A silent instrument gives an empty download here and no failure, unlike the removal above.
    // The record comes from the list read before everything was deleted.
    EXPECT_TRUE(runTask(driver->getRecordData(4, list[0])).empty());
    EXPECT_FALSE(driver->transactionActive());
}

// Both models are opened under the common name and differ only in the simulator's type byte. Their
// units differ, so the lists match only if the driver learns the model from the instrument.
TEST_F(RecordTest, DataLoggerFilesListedAndDeletedByTheirStartTime) {
    for (const auto& [type, model] :
         std::vector<std::pair<std::uint8_t, std::string>>{{1, "Norvell-Moro 6"}, {2, "Norvell-Moro 8"}}) {
        SCOPED_TRACE(model);
        auto simulator =
            attach(std::make_shared<DataLoggerSimulator>("S1", Bytes{3, 0, 1, 0}, type), Delivery::bytes64);
        port->readsUntilSilence = true; // the file list is read until the line falls silent
        auto driver = open<DataLoggerDriver>("Norvell-Moro");
        std::vector<GeneratedRecord> generated;
        for (int i = 0; i < 3; ++i) {
            // The start times lie one hour apart because a file is deleted by its start time, and
            // equal times would not say which one is meant.
            generated.push_back(
                generateLoggerListEntry(kRecordStart.addMicroseconds(i * 3'600'000'000LL), 1200 + i, model));
        }
        simulator->setRecords(storedOf(generated));
        RecordList list = runTask(driver->getRecords());
        expectSameList(list, expectedList(generated));

        runTask(driver->removeRecord(list[0]));
        const auto deletion = requestsOf(DataLoggerSimulator::kFileDelete);
        ASSERT_EQ(deletion.size(), 1u);
        EXPECT_EQ(deletion[0].frame[3], 0x86);
        // The six bytes are the start time, with the year counted from 1900: 0x7C is 124 for 2024,
        // then month 3, day 5, 14:30:00.
        EXPECT_EQ(Bytes(deletion[0].frame.begin() + 6, deletion[0].frame.begin() + 12),
                  (Bytes{0x7C, 0x03, 0x05, 0x0E, 0x1E, 0x00}));
        generated.erase(generated.begin());
        expectSameList(runTask(driver->getRecords()), expectedList(generated));
        // The list read just above was not stored, so list[0] is still the deleted file and the
        // instrument reports that it cannot open it.
        EXPECT_THAT(failureOf([&] { runTask(driver->removeRecord(list[0])); }),
                    testing::HasSubstr("File Open Error"));

        // An empty memory answers the count word 7, which holds no count.
        simulator->setRecords({});
        EXPECT_EQ(failureOf([&] { runTask(driver->getRecords()); }),
                  "FormatException: The record count word 7 holds no count");
        EXPECT_FALSE(driver->transactionActive());
        // An error frame and silence end differently: the error frame is logged and gives an empty
        // list, while no reply at all is thrown to the caller. Neither may leave the transaction
        // open.
        simulator->setFault(DataLoggerSimulator::kFileList, Fault::errorFrame, 0x43);
        EXPECT_TRUE(runTask(driver->getRecords()).empty());
        EXPECT_THAT(log(), testing::HasSubstr("Error receiving records: "));
        simulator->setFault(DataLoggerSimulator::kFileList, Fault::noReply);
        EXPECT_EQ(failureOf([&] { runTask(driver->getRecords()); }), "Exception: No response from device.");
        EXPECT_FALSE(driver->transactionActive());
    }
}

} // namespace
} // namespace hc
