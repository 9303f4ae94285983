// Record data of the force gauge (calibrated raw values, or newtons) and of the multi-sensor data logger
// (files of sensor headers and blocks): the conversion and layout edge cases as tables, and generated
// records of both generations and both logger models downloaded whole from the simulators under
// chunked delivery.
#include <gmock/gmock.h>

#include "app/drivers/data_logger_driver.h"
#include "app/drivers/driver_families.h"
#include "app/drivers/force_gauge_driver.h"
#include "app/drivers/record_decoding.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/data_logger_simulator.h"
#include "tests/support/simulators/record_generators.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using namespace test;

// Decodes hand-built byte buffers first, then downloads generated records through the real drivers
// and compares them with what the generators expected. The decoding tests call the conversion and
// layout functions directly, so a wrong offset or time step shows without any transport. The
// fixture tests put a simulator on the port, open a driver, load records into the simulator, list
// them and fetch each by its list entry. The list must come before the download, because
// getRecordData takes a Record from it. This start time anchors the file names and expected sample
// times.
const DateTime kStart(2024, 3, 5, 14, 30, 0);

TEST(ForceCalibration, LinearAndSegmentConversions) {
    ForceSensorCalibration linear;
    linear.sensorType = 1;
    linear.offset = 100;
    linear.gain = 2;
    linear.divisor = 1;
    // The expected numbers fit -(raw - offset) / 4.99 * gain: 599 - 100 is 499, divided by 4.99 is
    // 100, times 2 and negated is -200. The divisor is 1, so it does not show in the result.
    EXPECT_NEAR(convertRawForceValue(linear, 599), -200.0, 1e-9);

    ForceSensorCalibration table;
    table.points = {0, 10, 20};
    table.pointCount = 3;
    table.slopes = {2, 3};
    table.intercepts = {1, -9};
    table.gain = 2;
    table.divisor = 1;
    // Each result is slope * x + intercept of one segment, and the gain of 2 plays no part. Below
    // the first point the first segment is extended (2 * -5 + 1 = -9), past the last point the
    // last one (3 * 25 - 9 = 66). At the breakpoint 10 both segments give 21.
    const std::vector<std::pair<double, double>> cases = {{-5, -9}, {15, 36}, {25, 66}, {10, 21}};
    for (const auto& [x, expected] : cases) {
        EXPECT_EQ(convertRawForceValue(table, x), expected) << x;
    }
    // A negative slope flips the sign of the result. The -9 expected for -5 above shows that this
    // is not an absolute value.
    table.slopes = {-2, 3};
    EXPECT_EQ(convertRawForceValue(table, 5), 9.0); // -(-2 * 5 + 1)
    // One breakpoint has no segment: the linear value.
    ForceSensorCalibration one = table;
    // The points and pointCount are separate fields and have to be changed together.
    one.points = {10};
    one.pointCount = 1;
    one.slopes.clear();
    one.intercepts.clear();
    // The linear formula with no offset: 4.99 / 4.99 * 2, negated.
    EXPECT_NEAR(convertRawForceValue(one, 4.99), -2.0, 1e-9);
}

TEST(ForceRecordDecoding, LayoutStepsAndNumbering) {
    // m = 0: the offset at 16 and the raw values from 28.
    Bytes first(28, 0x00);
    first[0] = 1;
    Bytes value;
    appendFloats(value, {1.0});
    std::copy(value.begin(), value.end(), first.begin() + 2); // divisor
    Bytes gain;
    appendFloats(gain, {2.0});
    std::copy(gain.begin(), gain.end(), first.begin() + 9);
    Bytes offset;
    appendFloats(offset, {100.0});
    std::copy(offset.begin(), offset.end(), first.begin() + 16);
    // Two raw floats follow the 28 header bytes, making 36 in all. They convert like the linear
    // case above: 599 gives -200.
    appendFloats(first, {599, 100});
    Record record;
    record.start = kStart;
    record.numberOfPoints = 2;
    record.sampleRate = 400;
    const auto v1 = decodeForceGaugeFirstData(first, 2, record);
    // Two channels are asked for and two come back, but the values all go to the first one.
    ASSERT_EQ(v1.size(), 2u);
    EXPECT_TRUE(v1[1].data.empty());
    ASSERT_EQ(v1[0].data.size(), 2u);
    EXPECT_EQ(v1[0].data[0].dateTime, kStart);
    // The two generations number differently: here the first sample lies on the record's start
    // with index 1, while the second generation starts one step later with index 0.
    EXPECT_EQ(v1[0].data[0].index, 1);
    EXPECT_NEAR(v1[0].data[0].value, -200.0, 1e-4);
    // A rate of 400 per second makes a step of 1000000 / 400 = 2500 microseconds.
    EXPECT_EQ(v1[0].data[1].dateTime, kStart.addMicroseconds(2500));
    EXPECT_TRUE(v1[0].data[1].highAccuracyTime);

    Bytes second;
    appendFloats(second, {98.1, 9.81});
    // The stored values are newtons; for a record in kg they are divided by the gravity passed in,
    // so 98.1 / 9.81 gives 10.
    const auto v2 = decodeForceGaugeSecondData(second, 1, record, "kg", 9.81);
    ASSERT_EQ(v2[0].data.size(), 2u);
    EXPECT_EQ(v2[0].data[0].dateTime, kStart.addMicroseconds(2500));
    EXPECT_EQ(v2[0].data[0].index, 0);
    EXPECT_NEAR(v2[0].data[0].value, 10.0, 1e-5);
    EXPECT_EQ(v2[0].data[1].dateTime, kStart.addMicroseconds(5000));

    // Cut short, without a rate, without a channel.
    Bytes cut = first;
    // One byte less leaves 35, so the last float is incomplete. That must fail rather than return
    // a shorter record.
    cut.resize(cut.size() - 1);
    EXPECT_THAT(failureOf([&] { decodeForceGaugeFirstData(cut, 1, record); }),
                testing::StartsWith("RangeError"));
    // Ends before the raw values would begin at byte 28.
    EXPECT_THAT(failureOf([&] { decodeForceGaugeFirstData(Bytes(20, 0), 1, record); }),
                testing::StartsWith("RangeError"));
    EXPECT_THAT(failureOf([&] { decodeForceGaugeSecondData(second, 0, record, "N", 9.81); }),
                testing::StartsWith("RangeError"));
    // Comes last because the checks above need the rate to reach their own failures.
    record.sampleRate.reset();
    EXPECT_EQ(failureOf([&] { decodeForceGaugeSecondData(second, 1, record, "N", 9.81); }),
              "Bad state: The record has no sampling rate");
}

// Builds a logger file: five zero bytes, the start time as a date block with years counted from
// 1900, then the given parts in order. Callers supply the zero byte that ends the headers and the
// one that ends the blocks.
Bytes fileOf(std::initializer_list<Bytes> parts) {
    Bytes file = {0, 0, 0, 0, 0};
    const Bytes name = dateTimeBlock(kStart, 1900);
    file.insert(file.end(), name.begin(), name.end());
    for (const auto& part : parts) {
        file.insert(file.end(), part.begin(), part.end());
    }
    return file;
}

TEST(LoggerFileDecoding, HeadersBlocksAndSteps) {
    // Two sensor headers, a zero, three blocks, a zero. A block starts with the code of its
    // sensor, so blocks of different sensors can be mixed, as here with temperature, acceleration,
    // temperature.
    const Bytes file = fileOf({loggerSensorHeader(2, 6),
                               loggerSensorHeader(6, 10),
                               {0x00},
                               {0x02, 0x15, 0x00, 0x88, 0x13, 0x00, 0x00},
                               loggerAccelerationBlock(-256, 512, 0),
                               {0x02, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00},
                               {0x00}});
    LoggerFileHeader header = decodeLoggerFileList(file);
    EXPECT_EQ(header.start, kStart);
    ASSERT_EQ(header.blocks.size(), 2u);
    EXPECT_EQ(header.blocks[0].rate, 60);
    EXPECT_EQ(header.blocks[1].rate, 100);
    const auto channels = decodeLoggerSensorBlocksCompact(file, header);
    // The compact decoder returns seven channels whatever the headers list. Temperature is channel
    // 0, humidity 1, and the acceleration axes are 4 to 6.
    ASSERT_EQ(channels.size(), 7u);
    ASSERT_EQ(channels[0].data.size(), 2u);
    // 0x15 is the whole part, 21, and 88 13 00 00 is 5000 ten-thousandths in little-endian order,
    // giving 21.5. At 60 per second the step is 16666 microseconds, with the fraction dropped.
    EXPECT_EQ(channels[0].data[0],
              (RecordDataPoint{kStart.addMicroseconds(16666), 21.5, SampleError::ok, 1, false}));
    // Twice the truncated step, 33332 and not 33333, so the step is cut to whole microseconds
    // before it is multiplied. The acceleration block in between does not advance this channel's
    // count.
    EXPECT_EQ(channels[0].data[1].dateTime, kStart.addMicroseconds(33332));
    EXPECT_EQ(channels[0].data[1].index, 2);
    // Acceleration counts are divided by 256: -256 gives -1.0 and 512 gives 2.0.
    EXPECT_EQ(channels[4].data[0],
              (RecordDataPoint{kStart.addMicroseconds(10000), -1.0, SampleError::ok, 1, true}));
    EXPECT_EQ(channels[5].data[0].value, 2.0);
    EXPECT_EQ(channels[6].data[0].value, 0.0);

    // A header of humidity alone puts humidity into its own channel; a block of a code no header
    // lists is consumed and dropped; led and unknown sensors are skipped in the header.
    const Bytes humidity = fileOf({loggerSensorHeader(1, 1),
                                   {9, 1, 0, 0, 0, 0, 1},
                                   Bytes(12, 0xCC),
                                   loggerSensorHeader(3, 4),
                                   {0x00},
                                   loggerValueBlock(2, 5, 0),
                                   loggerValueBlock(3, 40, 2500),
                                   {0x00}});
    header = decodeLoggerFileList(humidity);
    ASSERT_EQ(header.blocks.size(), 1u);
    EXPECT_EQ(header.blocks[0].type, ChannelType::humidity);
    const auto humid = decodeLoggerSensorBlocksCompact(humidity, header);
    EXPECT_TRUE(humid[0].data.empty());
    // 40 and 2500 ten-thousandths make 40.25. The index is 1 because the dropped block with code 2
    // does not count.
    EXPECT_EQ(humid[1].data, (std::vector<RecordDataPoint>{
                                 {kStart.addMicroseconds(100000), 40.25, SampleError::ok, 1, false}}));

    // The acceleration-only model: three channels; another listed sensor's block cannot be decoded.
    const Bytes eight =
        fileOf({loggerSensorHeader(6, 4), {0x00}, loggerAccelerationBlock(0, -128, 256), {0x00}});
    const auto axes = decodeLoggerSensorBlocks(eight, decodeLoggerFileList(eight));
    ASSERT_EQ(axes.size(), 3u);
    // The second axis: -128 / 256 is -0.5. This decoder returns just the three axes, so they start
    // at channel 0 and not at 4.
    EXPECT_EQ(axes[1].data[0],
              (RecordDataPoint{kStart.addMicroseconds(1000000), -0.5, SampleError::ok, 1, true}));
    const Bytes mixed = fileOf({loggerSensorHeader(2, 1), {0x00}, {2, 1, 0, 1, 0, 1, 0, 0, 0}, {0x00}});
    EXPECT_THAT(failureOf([&] { decodeLoggerSensorBlocks(mixed, decodeLoggerFileList(mixed)); }),
                testing::StartsWith("FormatException"));

    // Truncated blocks and headers, and a stream without its terminating zero, fail.
    Bytes truncated = file;
    // Removes the closing zero and the last three bytes of the final temperature block. The
    // headers stay whole, so the failure comes from decoding the blocks.
    truncated.resize(truncated.size() - 4);
    EXPECT_THAT(
        failureOf([&] { decodeLoggerSensorBlocksCompact(truncated, decodeLoggerFileList(truncated)); }),
        testing::StartsWith("RangeError"));
    // Announces three points of 12 bytes but holds just one, so skipping them runs past the end.
    const Bytes pointsBeyond = fileOf({{2, 6, 0, 0, 0, 0, 3}, Bytes(12, 0)});
    EXPECT_THAT(failureOf([&] { decodeLoggerFileList(pointsBeyond); }), testing::StartsWith("RangeError"));
    EXPECT_THAT(failureOf([&] { decodeLoggerFileList(Bytes(9, 0)); }), testing::StartsWith("RangeError"));
}

class ForceAndLoggerRecordTest : public DriverFixture {
protected:
    // Creates the driver and asks for the device info before handing it over, so the record calls
    // in the tests come after it. The simulator must already be attached. EXPECT_TRUE is used
    // because ASSERT macros do not work in a function that returns a value.
    template <class Driver> std::shared_ptr<Driver> open(const std::string& model) {
        auto driver = std::dynamic_pointer_cast<Driver>(createDriver(kDriverPort, model));
        EXPECT_TRUE(driver);
        runTask(driver->getDeviceInfo());
        return driver;
    }
    // Counts requests whose code matches exactly, whatever bytes were appended to them.
    int countOf(const Bytes& code) const {
        int count = 0;
        for (const auto& request : port->simulator->requests()) {
            count += request.code == code ? 1 : 0;
        }
        return count;
    }
};

TEST_F(ForceAndLoggerRecordTest, ForceGaugeRecordsOfBothGenerations) {
    for (const Delivery delivery : {Delivery::bytes64, Delivery::bytes1}) {
        for (const bool firstGeneration : {true, false}) {
            SCOPED_TRACE(deliveryName(delivery) + (firstGeneration ? " first" : " second"));
            SimulatedIdentity identity = searchIdentity("Norvell-Brio Q", 3);
            // The firmware selects the generation under test: 1.4.0 stands for the first and 2.1.0
            // for the second. It has to be set before the simulator is built from the identity.
            identity.firmware = firstGeneration ? Bytes{1, 4, 0} : Bytes{2, 1, 0};
            auto simulator = attach(std::make_shared<ForceGaugeSimulator>(identity), delivery);
            port->readsUntilSilence = true; // lists and downloads end when the line falls silent
            auto driver = open<ForceGaugeDriver>("Norvell-Brio Q");
            const std::vector<GeneratedRecord> generated = {
                generateForceGaugeRecord(firstGeneration, kStart, 40),
                generateForceGaugeRecord(firstGeneration, kStart.addMicroseconds(60'000'000), 7, "lb")};
            simulator->setRecords(storedOf(generated));
            const RecordList list = runTask(driver->getRecords());
            const RecordList expected = expectedList(generated);
            ASSERT_EQ(list.size(), expected.size());
            for (std::size_t i = 0; i < list.size(); ++i) {
                // Compares the records themselves, not the shared pointers, which would differ
                // even for equal records.
                EXPECT_EQ(*list[i], *expected[i]) << list[i]->textForm();
                const auto channels = runTask(driver->getRecordData(1, list[i]));
                ASSERT_EQ(channels.size(), 1u);
                ASSERT_EQ(channels[0].data.size(), generated[i].channels[0].data.size());
                for (std::size_t p = 0; p < channels[0].data.size(); ++p) {
                    const auto& got = channels[0].data[p];
                    const auto& want = generated[i].channels[0].data[p];
                    EXPECT_EQ(got.dateTime, want.dateTime);
                    EXPECT_EQ(got.index, want.index);
                    // Values pass through 32-bit floats and a conversion, so they get a tolerance;
                    // times and indexes must match exactly.
                    EXPECT_NEAR(got.value, want.value, 1e-3);
                }
            }
            // The first generation's area read follows each download.
            EXPECT_EQ(countOf({0x10, 0x13}), firstGeneration ? 2 : 0);
            EXPECT_FALSE(driver->transactionActive());
        }
    }
}

TEST_F(ForceAndLoggerRecordTest, ForceGaugeFailuresAndTheAreaRead) {
    SimulatedIdentity identity = searchIdentity("Norvell-Brio Q", 3);
    identity.firmware = {1, 4, 0};
    auto simulator = attach(std::make_shared<ForceGaugeSimulator>(identity));
    port->readsUntilSilence = true;
    auto driver = open<ForceGaugeDriver>("Norvell-Brio Q");
    const auto generated = generateForceGaugeRecord(true, kStart, 5);
    simulator->setRecords({generated.stored});
    const RecordList list = runTask(driver->getRecords());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_THAT(log(), testing::HasSubstr("INFO: Brio Q Datalogger V1"));

    // A silent area read is logged and keeps the record.
    simulator->setFault({0x10, 0x13}, Fault::noReply);
    // The samples have already arrived when the area read goes unanswered, so all five must still
    // be returned.
    EXPECT_EQ(runTask(driver->getRecordData(1, list[0]))[0].data.size(), 5u);
    EXPECT_THAT(log(), testing::HasSubstr("getRecordData: no reply to the area read after the download"));
    EXPECT_THAT(log(), testing::HasSubstr("INFO: Datalogger V1"));

    // Works on a copy, because the list entry is used again below. 256 is the first index that
    // does not fit one byte.
    auto beyond = std::make_shared<Record>(*list[0]);
    beyond->recordIndex = 256;
    // Without this the requests of the earlier calls would still be listed, and the check that
    // nothing was sent would fail.
    port->simulator->clearRequests();
    EXPECT_EQ(failureOf([&] { runTask(driver->getRecordData(1, beyond)); }),
              "Invalid argument(s): The record index 256 does not fit one byte");
    EXPECT_TRUE(port->simulator->requests().empty());

    simulator->setFault({0x02, 0x02}, Fault::noReply);
    // A silent download gives an empty result rather than an exception, and so does a silent list
    // request below.
    EXPECT_TRUE(runTask(driver->getRecordData(1, list[0])).empty());
    simulator->setFault({0x02, 0x01}, Fault::noReply);
    EXPECT_TRUE(runTask(driver->getRecords()).empty());
    EXPECT_FALSE(driver->transactionActive());

    // A second-generation download in kilograms needs the gravity the gauge did not give.
    identity.firmware = {2, 1, 0};
    // The new simulator replaces the one on the port, so the faults set above no longer apply.
    simulator = attach(std::make_shared<ForceGaugeSimulator>(identity));
    port->readsUntilSilence = true;
    driver = open<ForceGaugeDriver>("Norvell-Brio Q");
    simulator->setRecords({generateForceGaugeRecord(false, kStart, 3).stored});
    // Unit code 1 makes the listed record's unit kg, and the zeros below stand for a gravity that
    // was not given. Listing still works; the download fails because newtons cannot be turned into
    // kilograms without it.
    simulator->setSetting({0x80, 0x11}, {1});
    simulator->setSetting({0x80, 0x14}, {0, 0, 0, 0, 0});
    const RecordList second = runTask(driver->getRecords());
    EXPECT_EQ(second[0]->units, (std::vector<std::string>{"kg"}));
    EXPECT_EQ(failureOf([&] { runTask(driver->getRecordData(1, second[0])); }),
              "Exception: getRecordData: the instrument did not give its gravity");
}

TEST_F(ForceAndLoggerRecordTest, DataLoggerFilesOfBothModels) {
    // The type byte given to the simulator decides the model. The driver is opened under the
    // shared name Norvell-Moro both times, so it has to find out which file layout applies.
    for (const auto& [type, model] :
         std::vector<std::pair<std::uint8_t, std::string>>{{1, "Norvell-Moro 6"}, {2, "Norvell-Moro 8"}}) {
        SCOPED_TRACE(model);
        auto simulator =
            attach(std::make_shared<DataLoggerSimulator>("S1", Bytes{3, 0, 1, 0}, type), Delivery::bytes64);
        port->readsUntilSilence = true;
        auto driver = open<DataLoggerDriver>("Norvell-Moro");
        const std::vector<GeneratedRecord> generated = {
            generateLoggerFile(kStart, 50, model),
            generateLoggerFile(kStart.addMicroseconds(7'200'000'000), 3, model)};
        simulator->setRecords(storedOf(generated));
        const RecordList list = runTask(driver->getRecords());
        ASSERT_EQ(list.size(), 2u);
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Whole channels are compared exactly, without a tolerance. The channel count passed
            // is 0, yet the full set of channels is expected, so for the logger it does not limit
            // the result.
            EXPECT_EQ(runTask(driver->getRecordData(0, list[i])), generated[i].channels);
        }
        const Bytes request = driver->buildGetFileRequest(*list[1]);
        EXPECT_EQ(request.size(), 13u);
        EXPECT_EQ(request[3], 0x85);
        // The file is requested by its start time. The year is counted from 1900, so 2024 is 124,
        // and the second file starts two hours after 14:30, hence 16 and 30.
        EXPECT_EQ(Bytes(request.begin() + 6, request.begin() + 12), (Bytes{124, 3, 5, 16, 30, 0}));
        EXPECT_EQ(request[12], 0);

        // A file that is no longer there fails its check; silence fails with the logger's text.
        runTask(driver->removeRecord(list[0]));
        // Uses the list entry fetched before the removal, so the request names a file the
        // simulator no longer has.
        EXPECT_THAT(failureOf([&] { runTask(driver->getRecordData(0, list[0])); }),
                    testing::HasSubstr("File Open Error"));
        simulator->setFault(DataLoggerSimulator::kFileRead, Fault::noReply);
        // Asks for the second file, which still exists, so the failure can come from the silence
        // alone.
        EXPECT_EQ(failureOf([&] { runTask(driver->getRecordData(0, list[1])); }),
                  "Exception: No response from device.");
        EXPECT_FALSE(driver->transactionActive());
    }
}

} // namespace
} // namespace hc
