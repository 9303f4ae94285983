// The instruments' own data logger through the family simulators: times, intervals and modes written
// and read back, start, status and stop; the flow meter's own codes; the force gauge's sampling rate,
// conditions and limits in both command generations; the moisture meter's save-single-measurement mode.
#include <gmock/gmock.h>

#include "app/drivers/driver_families.h"
#include "app/drivers/flow_meter_driver.h"
#include "app/drivers/force_gauge_driver.h"
#include "app/drivers/moisture_meter_driver.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using namespace test;
namespace logger = valuemaps::logger;

// Checks how logger settings are turned into codes and back, first on the value maps alone and
// then through whole drivers talking to simulated instruments. A test attaches a simulator, opens
// a driver on it, calls setters and getters, and compares the returned values with the recorded
// requests and the stored settings. The simulator keeps settings, faults and requests between
// calls, so a test clears the requests before it compares a complete list of codes. For the force
// gauge the firmware decides the generation, and with it the command group, the mode codes and the
// unit in which limits are stored.
TEST(LoggerValueMaps, ModeMapsRateTablesAndStatusBytes) {
    using M = DataLoggerMode;
    // The two force gauge generations swap codes 2 and 3: limit is 2 in the first and 3 in the
    // second, duration the other way round. The wrong map would turn a limit into a duration
    // without an error.
    struct ModeCase {
        const valuemaps::CodeMap<M>* map;
        std::vector<std::pair<int, M>> codes;
    };
    const std::vector<ModeCase> modes = {
        {&logger::commonMode(), {{0, M::manual}, {1, M::dateAndTime}, {2, M::duration}}},
        {&logger::forceGaugeMode(true),
         {{0, M::manual}, {1, M::dateAndTime}, {2, M::limit}, {3, M::duration}}},
        {&logger::forceGaugeMode(false),
         {{0, M::manual}, {1, M::dateAndTime}, {2, M::duration}, {3, M::limit}}},
    };
    for (const auto& [map, codes] : modes) {
        // Comparing the sizes catches an extra entry in the map, which the loop below would not
        // visit.
        ASSERT_EQ(map->entries().size(), codes.size());
        for (const auto& [code, mode] : codes) {
            EXPECT_EQ(map->find(code), mode);
            EXPECT_EQ(map->encode(mode), code);
        }
    }
    EXPECT_EQ(logger::commonMode().find(3), std::nullopt);
    // Encoding a mode that the map lacks gives 0, which is also the code of manual, whereas find
    // reports an unknown code as nullopt.
    EXPECT_EQ(logger::commonMode().encode(M::limit), 0);
    EXPECT_EQ(logger::durationUnit().find(1), "min");
    EXPECT_EQ(logger::durationUnit().find(4), std::nullopt);

    const auto& first = logger::samplingRate(true);
    const auto& second = logger::samplingRate(false);
    EXPECT_EQ(first.decode(16), 2400);
    EXPECT_EQ(first.decode(3), 5); // no such code in the first generation
    EXPECT_EQ(first.decode(0), 5);
    EXPECT_EQ(first.encode(7200), 18);
    EXPECT_EQ(second.encode(7200), 10);
    // 300 is in neither table and encodes to 0, and 0 decodes to 5. An unsupported rate therefore
    // ends up as the default of 5 instead of failing.
    EXPECT_EQ(first.encode(300), 0);
    EXPECT_EQ(second.encode(300), 0);
    EXPECT_EQ(second.decode(0), 5);

    const std::vector<std::pair<std::uint8_t, DataLoggerStatus>> statuses = {
        {2, DataLoggerStatus::running},
        {17, DataLoggerStatus::invalidValue},
        {0xFD, DataLoggerStatus::sdCardError},
        {0xFE, DataLoggerStatus::stopTimeError},
        {0xFF, DataLoggerStatus::startTimeError}};
    for (const auto& [byte, status] : statuses) {
        // The cast makes a failure print the number; a uint8_t would be streamed as a character.
        EXPECT_EQ(dataLoggerStatusFromByte(byte), status) << int(byte);
    }
    // Unlike the rate tables, the status has no default: a byte without a status throws, so it
    // cannot pass for a real state.
    EXPECT_EQ(failureOf([] { dataLoggerStatusFromByte(5); }),
              "Bad state: No DataLoggerStatus has the code 5");
    EXPECT_EQ(valuemaps::moisture::saveSingleMeasurementMode().encode("Automatic"), 1);
}

// The helpers read the requests through port->simulator, not through a typed simulator, so the
// same ones serve the thermometer, flow meter, force gauge and moisture meter tests.
class DataLoggerSettingsTest : public DriverFixture {
protected:
    // The simulator has to be attached first, because the device info is read here before the
    // driver is handed out. That exchange is already among the recorded requests when the test
    // begins its own.
    template <class Driver> std::shared_ptr<Driver> open(const std::string& model) {
        auto driver = std::dynamic_pointer_cast<Driver>(createDriver(kDriverPort, model));
        EXPECT_TRUE(driver);
        runTask(driver->getDeviceInfo());
        return driver;
    }
    // Gives the data of the last request with this code, so after two writes of one setting it
    // shows the second. The result is empty both when the code was never sent and when it was sent
    // without data.
    Bytes appendedTo(const Bytes& code) const {
        Bytes appended;
        for (const auto& request : port->simulator->requests()) {
            if (request.code == code) {
                appended = request.appended;
            }
        }
        return appended;
    }
    // Keeps the order and repeats of the requests but leaves out connect (01 01), eject (01 02)
    // and requests without a code, so that tests can compare just the commands of an operation.
    std::vector<Bytes> codesSent() const {
        std::vector<Bytes> codes;
        for (const auto& request : port->simulator->requests()) {
            if (!request.code.empty() && request.code != Bytes{0x01, 0x01} &&
                request.code != Bytes{0x01, 0x02}) {
                codes.push_back(request.code);
            }
        }
        return codes;
    }
    int ejects() const {
        int count = 0;
        for (const auto& request : port->simulator->requests()) {
            count += request.code == Bytes{0x01, 0x02} ? 1 : 0;
        }
        return count;
    }
};

TEST_F(DataLoggerSettingsTest, ConfigureStartStatusAndStopOnAThermometerAndAFlowMeter) {
    // The simulator is held as a factory, so it is built and attached inside the loop, when its
    // family's turn comes.
    struct Family {
        std::string model;
        std::uint8_t group;
        std::function<std::shared_ptr<FamilySimulator>()> simulator;
    };
    const std::vector<Family> families = {
        {"Norvell-Kado 2", 0x05,
         [] { return std::make_shared<ThermometerSimulator>(searchIdentity("Norvell-Kado 2", 1), 4); }},
        {"Norvell-Riva", 0x08,
         [] { return std::make_shared<FlowMeterSimulator>(searchIdentity("Norvell-Riva", 2)); }},
    };
    for (const auto& family : families) {
        SCOPED_TRACE(family.model);
        auto simulator = attach(family.simulator(), Delivery::bytes64);
        auto driver = open<SerialDriver>(family.model);
        const std::uint8_t g = family.group;
        // Taken after open, so that ejects belonging to the device info exchange do not count
        // against the logger operations.
        const int ejectsBefore = ejects();

        const DateTime start(2025, 6, 30, 8, 15, 0);
        runTask(driver->setStartTime(start));
        // The date goes out as six bytes, year to second, with the year counted from 2000: 2025
        // becomes 25.
        EXPECT_EQ(appendedTo({g, 0x01}), (Bytes{25, 6, 30, 8, 15, 0}));
        runTask(driver->setStopTime(DateTime(2025, 7, 1, 18, 0, 30)));
        runTask(driver->setSamplingInterval(70000));
        // 70000 is 0x11170, sent low byte first as 70 11 01 and filled with zeros to eight bytes.
        // A value above 65535 shows that more than two bytes are carried.
        EXPECT_EQ(appendedTo({g, 0x05}), (Bytes{0x70, 0x11, 0x01, 0, 0, 0, 0, 0}));
        runTask(driver->setTimeInterval(15));
        runTask(driver->setStartMode(DataLoggerMode::dateAndTime));
        runTask(driver->setStopMode(DataLoggerMode::limit));
        EXPECT_EQ(appendedTo({g, 0x0B}), (Bytes{0})); // the common map has no limit

        EXPECT_EQ(runTask(driver->getStartTime()), start);
        EXPECT_EQ(runTask(driver->getStopTime()), DateTime(2025, 7, 1, 18, 0, 30));
        EXPECT_EQ(runTask(driver->getSamplingInterval()), 70000);
        EXPECT_EQ(runTask(driver->getTimeInterval()), 15);
        EXPECT_EQ(runTask(driver->getStartMode()), DataLoggerMode::dateAndTime);
        // The limit set above was sent as code 0, so it reads back as manual and not as the mode
        // that was asked for.
        EXPECT_EQ(runTask(driver->getStopMode()), DataLoggerMode::manual);

        EXPECT_EQ(runTask(driver->getDataLoggerStatus()), DataLoggerStatus::ready);
        EXPECT_EQ(runTask(driver->startDataLogger()), DataLoggerStatus::running);
        EXPECT_EQ(runTask(driver->getDataLoggerStatus()), DataLoggerStatus::running);
        EXPECT_EQ(runTask(driver->stopDataLogger()), DataLoggerStatus::stopped);
        EXPECT_EQ(simulator->loggerStatus(), FamilySimulator::kLoggerStopped);
        // Forces a status that start and stop do not produce here, to show that the getter asks
        // the instrument again and does not repeat the last known state.
        simulator->setLoggerStatus(0xFE);
        EXPECT_EQ(runTask(driver->getDataLoggerStatus()), DataLoggerStatus::stopTimeError);

        for (const auto& code : codesSent()) {
            // Codes beginning with 01 are skipped because they are shared by the families. The
            // others must carry this family's group, 05 or 08, or the command would belong to the
            // wrong instrument.
            if (code.size() == 2 && code[0] != 0x01) {
                EXPECT_EQ(code[0], g);
            }
        }
        EXPECT_EQ(ejects(), ejectsBefore); // the logger operations leave the instrument connected
        EXPECT_FALSE(driver->transactionActive());
    }
}

TEST_F(DataLoggerSettingsTest, ReadsFailOnSilenceAndUnknownCodesWritesFailWhenNotTaken) {
    auto thermometer = attach(std::make_shared<ThermometerSimulator>(searchIdentity("Norvell-Kado 2", 1), 4));
    auto driver = open<SerialDriver>("Norvell-Kado 2");
    thermometer->setLoggerStatus(5);
    EXPECT_EQ(failureOf([&] { runTask(driver->getDataLoggerStatus()); }),
              "Bad state: No DataLoggerStatus has the code 5");
    // Code 3 is missing from the common map. Reading is strict and throws, although writing an
    // unknown mode falls back to 0.
    thermometer->setSetting({0x05, 0x0A}, {3});
    EXPECT_EQ(failureOf([&] { runTask(driver->getStartMode()); }),
              "Bad state: No DataLoggerMode has the code 3");
    thermometer->setFault({0x05, 0x0D}, Fault::noReply);
    EXPECT_EQ(failureOf([&] { runTask(driver->startDataLogger()); }),
              "Exception: startDataLogger: Response is null");
    thermometer->setFault({0x05, 0x02}, Fault::noReply);
    EXPECT_EQ(failureOf([&] { runTask(driver->getStartTime()); }),
              "Exception: getStartTime: Response is null");
    thermometer->setFault({0x05, 0x01}, Fault::errorFrame, 0x21);
    EXPECT_EQ(
        failureOf([&] { runTask(driver->setStartTime(DateTime(2025, 1, 1))); }),
        "Invalid argument(s): Second frame returns error instead of valid data: Data logger is running");
    // Two bytes are too few for the interval. The getter must fail with a range error and not
    // build a number from what is there.
    thermometer->setSetting({0x05, 0x06}, {1, 2});
    EXPECT_THAT(failureOf([&] { runTask(driver->getSamplingInterval()); }), testing::HasSubstr("RangeError"));
    EXPECT_FALSE(driver->transactionActive());

    // The flow meter's start and stop answer invalidValue when the instrument stays silent.
    auto flow = attach(std::make_shared<FlowMeterSimulator>(searchIdentity("Norvell-Riva", 2)));
    auto flowDriver = open<FlowMeterDriver>("Norvell-Riva");
    flow->setFault({0x08, 0x0D}, Fault::noReply);
    flow->setFault({0x08, 0x0E}, Fault::noReply);
    // Only start and stop turn silence into invalidValue. The status query on the same driver
    // still throws, as checked below.
    EXPECT_EQ(runTask(flowDriver->startDataLogger()), DataLoggerStatus::invalidValue);
    EXPECT_EQ(runTask(flowDriver->stopDataLogger()), DataLoggerStatus::invalidValue);
    flow->setFault({0x08, 0x0F}, Fault::noReply);
    EXPECT_EQ(failureOf([&] { runTask(flowDriver->getDataLoggerStatus()); }),
              "Exception: getDataLoggerStatus: Response is null");
}

class ForceGaugeLoggerTest : public DataLoggerSettingsTest {
protected:
    // The first firmware number picks the generation: 1 leads to group 10 commands, 2 to group 80.
    // A second call within a test replaces both simulator and driver, so earlier settings and
    // faults do not carry over. Clearing the requests at the end drops the device info traffic.
    void start(const Bytes& firmware) {
        SimulatedIdentity identity = searchIdentity("Norvell-Brio Q", 3);
        identity.firmware = firmware;
        simulator = attach(std::make_shared<ForceGaugeSimulator>(identity), Delivery::bytes64);
        driver = open<ForceGaugeDriver>("Norvell-Brio Q");
        port->simulator->clearRequests();
    }
    // Stores the gravity reply as one zero byte followed by the float. The group must match the
    // generation started before, 0x10 or 0x80, or the driver reads another setting.
    void setGravity(std::uint8_t group, double gravity) {
        Bytes held = {0x00};
        appendFloats(held, {gravity});
        simulator->setSetting({group, 0x14}, held);
    }

    std::shared_ptr<ForceGaugeSimulator> simulator;
    std::shared_ptr<ForceGaugeDriver> driver;
};

TEST_F(ForceGaugeLoggerTest, SamplingRateInBothGenerations) {
    start({1, 4, 0});
    simulator->setSetting({0x10, 0x19}, {16});
    EXPECT_EQ(runTask(driver->getDataLoggingSamplingRate()), 2400);
    // Code 3 is not in the first generation's table, so the reply decodes to the default of 5.
    simulator->setSetting({0x10, 0x19}, {3});
    EXPECT_EQ(runTask(driver->getDataLoggingSamplingRate()), 5);
    runTask(driver->setDataLoggingSamplingRate(7200));
    EXPECT_EQ(simulator->setting({0x10, 0x19}), (Bytes{18}));
    runTask(driver->setDataLoggingSamplingRate(300));
    EXPECT_EQ(simulator->setting({0x10, 0x19}), (Bytes{0}));
    simulator->setFault({0x10, 0x19}, Fault::noReply);
    // A silent gauge gives the same 5 as an unknown code. The log line checked next is what tells
    // the two apart.
    EXPECT_EQ(runTask(driver->getDataLoggingSamplingRate()), 5);
    EXPECT_THAT(log(), testing::HasSubstr(
                           "getDataLoggingSamplingRate: response is null returnvalue is defaul value 5"));

    start({2, 1, 0});
    runTask(driver->setDataLoggingSamplingRate(7200));
    // The same rate of 7200 is code 18 in the first generation and 10 in the second, so mixing up
    // the tables would set a different rate.
    EXPECT_EQ(simulator->setting({0x80, 0x19}), (Bytes{10}));
    EXPECT_EQ(runTask(driver->getDataLoggingSamplingRate()), 7200);
}

TEST_F(ForceGaugeLoggerTest, StartStatusAndStopInBothGenerationsTakeTheCommonCommands) {
    for (const Bytes& firmware : {Bytes{1, 4, 0}, Bytes{2, 1, 0}}) {
        SCOPED_TRACE(int(firmware[0]));
        start(firmware);
        runTask(driver->setSamplingInterval(2));
        EXPECT_EQ(runTask(driver->getSamplingInterval()), 2);
        EXPECT_EQ(runTask(driver->startDataLogger()), DataLoggerStatus::running);
        EXPECT_EQ(runTask(driver->getDataLoggerStatus()), DataLoggerStatus::running);
        EXPECT_EQ(runTask(driver->stopDataLogger()), DataLoggerStatus::stopped);
        simulator->setLoggerStatus(0xFD);
        EXPECT_EQ(runTask(driver->getDataLoggerStatus()), DataLoggerStatus::sdCardError);
        for (const auto& code : codesSent()) {
            // Start, stop, status and interval stay in group 05 for both generations; the
            // generation's own groups 10 and 80 must not appear here.
            EXPECT_EQ(code[0], 0x05);
        }
    }
}

TEST_F(ForceGaugeLoggerTest, FirstGenerationConditionsInOneReplyAndOneWrite) {
    start({1, 4, 0});
    // Stop condition 03 78 00 00 00 01: a duration of 120 min; as a start condition 120 in the caller's unit.
    simulator->setSetting({0x10, 0x1B}, {0x03, 0x78, 0, 0, 0, 0x01});
    // 03 is duration in the first generation, 78 00 00 00 is 120 with the low byte first, and the
    // last byte 01 is the unit code for "min".
    EXPECT_EQ(runTask(driver->getDataLoggingStopCondition("kg")),
              (LoggingCondition{DataLoggerMode::duration, std::string("120"), "min"}));
    simulator->setSetting({0x10, 0x1A}, {0x03, 0x78, 0, 0, 0, 0x01});
    // The same six bytes read as a start condition keep the 120 but take the unit passed by the
    // caller, not the one in the reply.
    EXPECT_EQ(runTask(driver->getDataLoggingStartCondition("kg")),
              (LoggingCondition{DataLoggerMode::duration, std::string("120"), "kg"}));

    // "10" kg and the number 10.0 give the same payload; read back in newtons with the gravity.
    for (const LoggingCondition::Data& data :
         {LoggingCondition::Data(std::string("10")), LoggingCondition::Data(10.0)}) {
        runTask(driver->setDataLoggingStartCondition({DataLoggerMode::limit, data, "kg"}, "kg"));
        // 02 is limit in the first generation, and 00 00 20 41 is 10.0 as a little-endian float.
        // Four zero bytes follow it.
        EXPECT_EQ(appendedTo({0x10, 0x0A}), (Bytes{0x02, 0x00, 0x00, 0x20, 0x41, 0, 0, 0, 0}));
    }
    const LoggingCondition limit = runTask(driver->getDataLoggingStartCondition("N"));
    EXPECT_EQ(limit.mode, DataLoggerMode::limit);
    // The gauge holds 10 kg, and 10 times the gravity of 9.81 gives 98.1 N. The tolerance allows
    // for the value having passed through a 32-bit float.
    EXPECT_NEAR(std::get<double>(limit.additionalData), 98.1, 1e-4);

    const DateTime when(2026, 2, 3, 4, 5, 6);
    runTask(driver->setDataLoggingStopCondition({DataLoggerMode::dateAndTime, when, std::nullopt}, "kg"));
    // Mode and date travel in one request here: 01 for the date mode, then the six date bytes. The
    // second generation needs two requests for the same condition.
    EXPECT_EQ(appendedTo({0x10, 0x0B}), (Bytes{0x01, 26, 2, 3, 4, 5, 6}));
    EXPECT_EQ(runTask(driver->getDataLoggingStopCondition("kg")),
              (LoggingCondition{DataLoggerMode::dateAndTime, when, std::nullopt}));

    // A duration is written as manual; a limit the gauge did not give (none) cannot go in the condition,
    // so the condition is not written at all.
    runTask(driver->setDataLoggingStopCondition({DataLoggerMode::duration, std::string("5"), "min"}, "kg"));
    EXPECT_EQ(appendedTo({0x10, 0x0B}), (Bytes{0x00}));
    port->simulator->clearRequests();
    EXPECT_EQ(failureOf([&] {
                  runTask(driver->setDataLoggingStartCondition({DataLoggerMode::limit, {}, std::nullopt}, "kg"));
              }),
              "Exception: setDataLoggingStartCondition: the gauge did not give its limit");
    EXPECT_TRUE(codesSent().empty());
    // A short condition (the mode without its limit) reads as a limit condition without a limit.
    simulator->setSetting({0x10, 0x1A}, {0x02, 0x00, 0x00});
    EXPECT_EQ(runTask(driver->getDataLoggingStartCondition("kg")),
              (LoggingCondition{DataLoggerMode::limit, {}, "kg"}));

    // A date mode without a date and a text that is no number fail before sending.
    port->simulator->clearRequests();
    // The variant accepts a number in place of the date, so the mismatch shows only at run time
    // and has to be caught before anything is sent.
    EXPECT_EQ(failureOf([&] {
                  runTask(driver->setDataLoggingStartCondition(
                      {DataLoggerMode::dateAndTime, 3.0, std::nullopt}, "kg"));
              }),
              "Exception: 'Additional data' should be a date in the 'Date and Time' start mode.");
    EXPECT_EQ(failureOf([&] {
                  runTask(driver->setDataLoggingStartCondition(
                      {DataLoggerMode::limit, std::string("ten"), "kg"}, "kg"));
              }),
              "FormatException: Invalid double: ten");
    EXPECT_TRUE(codesSent().empty());
    EXPECT_FALSE(driver->transactionActive());
}

TEST_F(ForceGaugeLoggerTest, SecondGenerationConditionsTakeTwoTransactions) {
    start({2, 1, 0});
    simulator->setSetting({0x05, 0x0A}, {3}); // limit in the second generation
    Bytes limit;
    appendFloats(limit, {98.0});
    limit.resize(8, 0);
    simulator->setSetting({0x80, 0x1F}, limit);
    const LoggingCondition read = runTask(driver->getDataLoggingStartCondition("kg"));
    EXPECT_EQ(read.mode, DataLoggerMode::limit);
    // The second generation stores its limit in newtons, so kilograms come from dividing: 98.0 /
    // 9.81 is about 9.99. The first generation stores kilograms and multiplies to get newtons.
    EXPECT_NEAR(std::get<double>(read.additionalData), 98.0 / 9.81, 1e-4);
    EXPECT_EQ(read.unit, "kg");
    EXPECT_THAT(log(), testing::HasSubstr("getDataLoggerStartLimit: 98.0"));

    port->simulator->clearRequests();
    runTask(driver->setDataLoggingStopCondition({DataLoggerMode::limit, std::string("2"), "kN"}, "kN"));
    // The order is gravity, then the limit, then the mode. A failure in one of the first two steps
    // thus leaves the gauge's old mode in place.
    EXPECT_EQ(codesSent(), (std::vector<Bytes>{{0x80, 0x14}, {0x80, 0x20}, {0x05, 0x0B}}));
    EXPECT_EQ(appendedTo({0x05, 0x0B}), (Bytes{3}));
    // 2 kN is stored as 2000 N. The value is checked under 80 21, the code that reads the stop
    // limit, while 80 20 writes it.
    EXPECT_NEAR(readFloat32LE(simulator->setting({0x80, 0x21})), 2000.0, 1e-3);

    port->simulator->clearRequests();
    const DateTime when(2026, 3, 4, 5, 6, 7);
    runTask(driver->setDataLoggingStartCondition({DataLoggerMode::dateAndTime, when, std::nullopt}, "kg"));
    // The date goes through the ordinary start time command 05 01, and the mode follows in 05 09.
    EXPECT_EQ(codesSent(), (std::vector<Bytes>{{0x05, 0x01}, {0x05, 0x09}}));
    EXPECT_EQ(runTask(driver->getDataLoggingStartCondition("kg")),
              (LoggingCondition{DataLoggerMode::dateAndTime, when, "kg"}));

    // A duration sends only the mode byte 0; a date mode without a date writes the mode alone.
    port->simulator->clearRequests();
    runTask(driver->setDataLoggingStartCondition({DataLoggerMode::duration, std::string("9"), std::nullopt},
                                                 "kg"));
    runTask(driver->setDataLoggingStopCondition({DataLoggerMode::dateAndTime, {}, std::nullopt}, "kg"));
    EXPECT_EQ(codesSent(), (std::vector<Bytes>{{0x05, 0x09}, {0x05, 0x0B}}));
    // 05 09 writes the start mode and 05 0A reads it, so the 0 sent for the duration is found
    // under the read code.
    EXPECT_EQ(simulator->setting({0x05, 0x0A}), (Bytes{0}));
    // The second generation logs the missing date and carries on with the mode, where the first
    // generation throws before sending.
    EXPECT_THAT(log(),
                testing::HasSubstr("'Additional data' should be a date in the 'Date and Time' stop mode."));

    // A second-generation duration start is not read; the stop reads the duration and its unit.
    simulator->setSetting({0x05, 0x0A}, {2});
    EXPECT_EQ(runTask(driver->getDataLoggingStartCondition("kg")),
              (LoggingCondition{DataLoggerMode::duration, {}, "kg"}));
    EXPECT_THAT(log(), testing::HasSubstr("Unknown mode received: DataLoggerMode.duration"));

    // The modes of the logger go through the second generation's map.
    runTask(driver->setStartMode(DataLoggerMode::limit));
    // Limit must be sent as 3. The common map used for other instruments has no limit and would
    // have sent 0, which means manual.
    EXPECT_EQ(appendedTo({0x05, 0x09}), (Bytes{3}));
    runTask(driver->setStopMode(DataLoggerMode::dateAndTime));
    EXPECT_EQ(appendedTo({0x05, 0x0B}), (Bytes{1}));
    EXPECT_THAT(log(), testing::HasSubstr("_startTransaction setDataLoggerStopMode"));
    EXPECT_THAT(log(), testing::HasSubstr("setDataloggerCondition: 00"));
}

// A silent limit read is no limit (never 0), and a condition saved with none writes its mode alone: the
// gauge keeps its limit.
TEST_F(ForceGaugeLoggerTest, ASecondGenerationLimitTheGaugeDidNotGiveIsNeverWritten) {
    start({2, 1, 0});
    simulator->setSetting({0x05, 0x0A}, {3});
    Bytes limit;
    appendFloats(limit, {12.5});
    limit.resize(8, 0);
    simulator->setSetting({0x80, 0x1F}, limit);
    // The gauge does hold a limit of 12.5, but the fault keeps the driver from seeing it. The test
    // can then tell an unknown limit from a missing one and check that the stored value survives.
    simulator->setFault({0x80, 0x1F}, test::Fault::noReply);
    const LoggingCondition read = runTask(driver->getDataLoggingStartCondition("N"));
    EXPECT_EQ(read, (LoggingCondition{DataLoggerMode::limit, {}, "N"}));
    port->simulator->clearRequests();
    // Passes back exactly what was read, as when a user saves settings without changing them.
    // Treating the unknown limit as 0 would overwrite the 12.5 here.
    runTask(driver->setDataLoggingStartCondition(read, "N"));
    for (const Bytes& code : codesSent()) {
        EXPECT_NE(code, (Bytes{0x80, 0x1E})) << "the limit was written";
    }
    EXPECT_EQ(simulator->setting({0x80, 0x1F}), limit);
    // The mode is still written although the limit is left out, so the condition stays a limit
    // condition with the gauge's own value.
    EXPECT_EQ(simulator->setting({0x05, 0x0A}), Bytes{3});
}

TEST_F(ForceGaugeLoggerTest, AGravityTheGaugeDidNotGiveIsNeverUsed) {
    start({1, 4, 0});
    // A gravity of 0 counts as not given. Used as a factor it would turn any limit into 0 N, and
    // dividing by it in the second generation would give no usable number.
    setGravity(0x10, 0.0); // "N" converts from kilograms through the gravity
    simulator->setSetting({0x10, 0x1A}, {0x02, 0x00, 0x00, 0x20, 0x41});
    // The mode is known, the limit in newtons is not.
    EXPECT_EQ(runTask(driver->getDataLoggingStartCondition("N")), (LoggingCondition{DataLoggerMode::limit, {}, "N"}));
    EXPECT_THAT(log(), testing::HasSubstr("Exception while converting limit. Exception: "
                                          "getDataLoggingStartCondition: the instrument did not give its gravity"));
    port->simulator->clearRequests();
    EXPECT_EQ(failureOf([&] {
                  runTask(driver->setDataLoggingStartCondition({DataLoggerMode::limit, 5.0, "N"}, "N"));
              }),
              "Exception: setDataLoggingStartCondition: the instrument did not give its gravity");
    // Only the gravity was asked for. The write stops before the condition goes out, so the gauge
    // keeps what it had.
    EXPECT_EQ(codesSent(), (std::vector<Bytes>{{0x10, 0x14}}));

    start({2, 1, 0});
    setGravity(0x80, 0.0);
    simulator->setSetting({0x05, 0x0C}, {3});
    // In this generation kilograms are the unit that needs the gravity, since the stored limit is
    // in newtons. The failed stop read comes back without a unit, whereas the first generation's
    // start read above kept the caller's.
    const LoggingCondition read = runTask(driver->getDataLoggingStopCondition("kg"));
    EXPECT_EQ(read, (LoggingCondition{DataLoggerMode::limit, {}, std::nullopt})) << "no limit, not 0";
    EXPECT_THAT(log(), testing::HasSubstr("Exception while converting limit. "));
    port->simulator->clearRequests();
    EXPECT_THAT(failureOf([&] {
                    runTask(driver->setDataLoggingStopCondition({DataLoggerMode::limit, 5.0, "kg"}, "kg"));
                }),
                testing::HasSubstr("did not give its gravity"));
    EXPECT_EQ(codesSent(), (std::vector<Bytes>{{0x80, 0x14}}));
    // Without a reply, a manual condition.
    simulator->setFault({0x05, 0x0C}, Fault::noReply);
    // A default LoggingCondition is manual with no data, so silence on the mode itself reads as
    // manual and does not throw, unlike the plain getStartMode of the thermometer.
    EXPECT_EQ(runTask(driver->getDataLoggingStopCondition("kg")), LoggingCondition{});
}

TEST_F(DataLoggerSettingsTest, MoistureSaveSingleMeasurement) {
    auto simulator = attach(std::make_shared<MoistureMeterSimulator>(searchIdentity("Norvell-Elva 2", 4)));
    auto driver = open<MoistureMeterDriver>("Norvell-Elva 2");
    runTask(driver->setSaveSingleMeasures("Automatic"));
    EXPECT_EQ(appendedTo({0x10, 0x10}), (Bytes{1}));
    EXPECT_EQ(runTask(driver->getSaveSingleMeasures()), "Automatic");
    runTask(driver->setSaveSingleMeasures("Sometimes"));
    // A text that the map does not know is sent as 0, so "Sometimes" switches the instrument to
    // "Manual" without an error.
    EXPECT_EQ(appendedTo({0x10, 0x10}), (Bytes{0}));
    EXPECT_EQ(runTask(driver->getSaveSingleMeasures()), "Manual");
    EXPECT_THAT(log(), testing::HasSubstr("getSaveSingleMeasures [0]"));

    simulator->setSetting(MoistureMeterSimulator::kSaveSingleRead, {7});
    // Code 7 has no text and gives "N/A". Silence gives the same answer below, and only the log
    // line shows that no reply came.
    EXPECT_EQ(runTask(driver->getSaveSingleMeasures()), "N/A");
    simulator->setFault(MoistureMeterSimulator::kSaveSingleRead, Fault::noReply);
    EXPECT_EQ(runTask(driver->getSaveSingleMeasures()), "N/A");
    EXPECT_THAT(log(), testing::HasSubstr("No response from command getSaveSingleMeasures"));
    simulator->setFault({0x10, 0x10}, Fault::noReply);
    // Reading tolerates silence but writing does not: the caller has to learn that the mode may
    // not have been taken.
    EXPECT_EQ(failureOf([&] { runTask(driver->setSaveSingleMeasures("Automatic")); }),
              "Exception: setSaveSingleMeasures: Response is null");
    EXPECT_THAT(log(), testing::HasSubstr("No response from command setSaveSingleMeasures"));
    EXPECT_FALSE(driver->transactionActive());
}

} // namespace
} // namespace hc
