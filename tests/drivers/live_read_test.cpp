// Live reads of every family with one through simulated instruments: the chosen values and states come
// back under every chunking, and each family's missing-reply, short-payload and own cases behave as
// specified, always leaving the transaction closed.
#include <cmath>
#include <limits>

#include "app/drivers/data_logger_driver.h"
#include "app/drivers/driver_families.h"
#include "app/drivers/flow_meter_driver.h"
#include "app/drivers/force_gauge_driver.h"
#include "app/drivers/radiation_meter_driver.h"
#include "app/drivers/serial_driver.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/data_logger_simulator.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/simulators/vibration_meter_simulator.h"

namespace hc {
namespace {

using namespace test;
using S = SampleError;

// The firmware is a parameter because the force gauge test picks its expected command by it; the
// other tests accept 2, 0, 15. In these tests the name equals the model string given to
// createDriver.
SimulatedIdentity liveIdentity(std::string name, Bytes firmware = {2, 0, 15}) {
    return {std::move(firmware), Bytes(10, 0), std::move(name)};
}

// Simulator and driver meet on the fixture's port: a test attaches a simulator, builds a driver on
// kDriverPort and then inspects port->written. The simulator has to be attached before connect()
// runs, because it answers the connect exchange.
class LiveReadTest : public DriverFixture {
protected:
    // Connecting sends frames of its own. They are cleared here, so port->written afterwards holds
    // just what the read under test sent. A refused connect is recorded by EXPECT_TRUE but does
    // not stop the test; the driver is returned either way.
    std::shared_ptr<DeviceDriver> connectedDriver(const std::string& model) {
        auto driver = createDriver(kDriverPort, model);
        EXPECT_TRUE(runTask(driver->connect()));
        port->written.clear();
        return driver;
    }
    // The timestamp is taken while the test runs, so no exact value can be expected. A difference
    // of up to 60000 to either side is accepted, in the unit of currentTimestamp().
    void expectRecentTimestamp(const MeasurementValues& sample) {
        EXPECT_NEAR(static_cast<double>(sample.timestamp), static_cast<double>(currentTimestamp()), 60000.0);
    }
};

// The three lists run in channel order and have equal length. The simulator is given values and
// status; the driver has to return values and states.
struct CommonCase {
    std::string model;
    // A factory and not an instance, so each delivery starts with a fresh simulator that carries
    // nothing over from the run before.
    std::function<std::shared_ptr<CommonReadSimulator>()> simulator;
    std::vector<double> values;
    Bytes status;
    std::vector<SampleError> states;
};

TEST_F(LiveReadTest, CommonReadGivesTheChosenValuesAndStatesUnderEveryChunking) {
    // The values are sums of powers of two, for instance 1013.125 = 1013 + 1/8. They pass through
    // a 32-bit float unchanged, so EXPECT_EQ can compare them exactly.
    const std::vector<CommonCase> cases = {
        {"Norvell-Kado 2",
         [] { return std::make_shared<ThermometerSimulator>(liveIdentity("Norvell-Kado 2"), 4); },
         {21.5, -3.25, 0, 1013.125},
         {0, 2, 0, 0},
         {S::ok, S::sensorDisconnected, S::ok, S::ok}},
        {"Norvell-Kado 9",
         [] { return std::make_shared<ThermometerSimulator>(liveIdentity("Norvell-Kado 9"), 12); },
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12.5},
         {0, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 5},
         {S::ok, S::underVoltage, S::sensorDisconnected, S::outOfRange, S::unknown, S::sensorNotPresent,
          S::ok, S::ok, S::ok, S::ok, S::ok, S::sensorNotPresent}},
        {"Norvell-Quil 4",
         [] { return std::make_shared<PhMeterSimulator>(liveIdentity("Norvell-Quil 4")); },
         {7.25, -120.5, 24},
         {0, 0, 3},
         {S::ok, S::ok, S::outOfRange}},
        {"Norvell-Elva 2",
         [] { return std::make_shared<MoistureMeterSimulator>(liveIdentity("Norvell-Elva 2")); },
         {12.5, 55, 19.75, 8},
         {0, 0, 0, 0},
         {S::ok, S::ok, S::ok, S::ok}},
        {"Norvell-Yuna 1",
         [] { return std::make_shared<CableTesterSimulator>(liveIdentity("Norvell-Yuna 1")); },
         {152.375},
         {4},
         {S::unknown}},
    };
    for (const auto& c : cases) {
        for (const Delivery delivery : allDeliveries()) {
            SCOPED_TRACE(c.model + ", " + deliveryName(delivery));
            auto simulator = attach(c.simulator(), delivery);
            simulator->setSample(c.values, c.status);
            auto driver = connectedDriver(c.model);
            const MeasurementValues sample = runTask(driver->getMeasurementValues());
            EXPECT_EQ(sample.values, c.values);
            EXPECT_EQ(sample.states, c.states);
            expectRecentTimestamp(sample);
            // Comparing the whole list also proves that the read took a single request. Its last
            // two bytes, 0x04 0x01, are the command code that setFault and setData address in the
            // tests below.
            EXPECT_EQ(port->written,
                      (std::vector<Bytes>{{0xAA, 0xCC, 0x01, 0xD0, 0x02, 0, 0, 0, 0x04, 0x01}}));
            // The read closes its transaction but keeps the connection, so a caller can poll again
            // without connecting.
            EXPECT_FALSE(driver->transactionActive());
            EXPECT_TRUE(driver->connected());
        }
    }
}

// The rows fail at successive stages: no reply, a reply of the wrong length, a frame that reports
// an error, and a payload whose status has no state. In each the read throws, so the caller gets
// no partly decoded sample.
TEST_F(LiveReadTest, CommonReadFailuresCloseTheTransaction) {
    struct Case {
        std::string name;
        std::function<void(ThermometerSimulator&)> arrange;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"missing reply",
         [](auto& sim) {
             sim.setFault({0x04, 0x01}, Fault::noReply);
         },
         "Invalid argument(s): No bytes in <response>"},
        {"reply cut short",
         [](auto& sim) {
             // The reply is three bytes short, 46 - 43, and the length check rejects it before
             // anything is decoded.
             sim.setFault({0x04, 0x01}, Fault::shortReply);
         },
         "Invalid argument(s): Second frame contains 43 bytes but 46 expected."},
        {"error frame",
         [](auto& sim) {
             // 0x21 is the error code put into the frame; the driver turns it into the text at the
             // end of the message.
             sim.setFault({0x04, 0x01}, Fault::errorFrame, 0x21);
         },
         "Invalid argument(s): Second frame returns error instead of valid data: Data logger is running"},
        {"status byte without a state",
         [](auto& sim) {
             // Codes 0 to 5 have a state, so 6 is the first one past the range. It sits in one
             // channel of four and still fails the whole read.
             sim.setSample({1, 2, 3, 4}, {0, 6, 0, 0});
         },
         "Bad state: No SampleError has the code 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto simulator = attach(std::make_shared<ThermometerSimulator>(liveIdentity("Norvell-Kado 2"), 4));
        // The fault is set before the driver connects. It is tied to the read's command code, so
        // the connect exchange still succeeds.
        c.arrange(*simulator);
        // The reply cut short ends when the line falls silent.
        port->readsUntilSilence = c.name == "reply cut short";
        auto driver = connectedDriver("Norvell-Kado 2");
        EXPECT_EQ(failureOf([&] { runTask(driver->getMeasurementValues()); }), c.failure);
        EXPECT_FALSE(driver->transactionActive());
    }
}

// A payload that passes the reply checks but is too short for four channels does not throw. The
// sample keeps four zeros with state ok, so it looks like a real reading of zero and the log line
// alone tells them apart.
TEST_F(LiveReadTest, CommonReadKeepsItsDefaultsWhenThePayloadIsTooShort) {
    auto simulator = attach(std::make_shared<ThermometerSimulator>(liveIdentity("Norvell-Kado 2"), 4));
    // The filler is not zero on purpose of the check: four bytes of 0x41 read as a float give
    // about 12.08, so any decoded channel would show up among the expected zeros.
    simulator->setData({0x04, 0x01}, Bytes(10, 0x41));
    auto driver = connectedDriver("Norvell-Kado 2");
    const MeasurementValues sample = runTask(driver->getMeasurementValues());
    EXPECT_EQ(sample.values, (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(sample.states, (std::vector<SampleError>{S::ok, S::ok, S::ok, S::ok}));
    EXPECT_NE(log().find("error in getting values."), std::string::npos);
    EXPECT_FALSE(driver->transactionActive());
}

// The connection check has to come before the first byte goes out and before a transaction is left
// open. The force gauge has no row here because its read connects by itself.
TEST_F(LiveReadTest, ReadsThatNeedAConnectionFailBeforeSending) {
    struct Case {
        std::string model;
        std::function<std::shared_ptr<InstrumentSimulator>()> simulator;
    };
    const std::vector<Case> cases = {
        {"Norvell-Kado 2",
         [] { return std::make_shared<ThermometerSimulator>(liveIdentity("Norvell-Kado 2"), 4); }},
        {"Norvell-Riva 5",
         [] { return std::make_shared<FlowMeterSimulator>(liveIdentity("Norvell-Riva 5")); }},
        {"Norvell-Zeta 3",
         [] { return std::make_shared<RadiationMeterSimulator>(liveIdentity("Norvell-Zeta 3")); }},
        {"Norvell-Moro 6", [] { return std::make_shared<DataLoggerSimulator>("1", Bytes{1}, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        attach(c.simulator());
        // The rows share the port, so earlier frames are dropped and the empty check below speaks
        // for this driver alone.
        port->written.clear();
        auto driver = createDriver(kDriverPort, c.model);
        EXPECT_EQ(failureOf([&] { runTask(driver->getMeasurementValues()); }),
                  "Exception: You must be connected");
        EXPECT_TRUE(port->written.empty());
        EXPECT_FALSE(driver->transactionActive());
    }
}

// The common read needs to know how many channels to decode. For these two models no count is set
// even after a successful connect, so the read throws instead of returning an empty sample, and it
// still closes its transaction.
TEST_F(LiveReadTest, FamiliesWithoutAChannelCountFailTheCommonRead) {
    {
        attach(std::make_shared<NuboSimulator>(liveIdentity("Norvell-Nubo")));
        auto driver = connectedDriver("Norvell-Nubo");
        EXPECT_EQ(failureOf([&] { runTask(driver->getMeasurementValues()); }),
                  "Bad state: channelCount has not been initialized");
        EXPECT_FALSE(driver->transactionActive());
    }
    {
        attach(std::make_shared<VibrationMeterSimulator>(1, Bytes{1, 2, 3}, Bytes(9, 0)));
        auto driver = connectedDriver("Norvell-Seno");
        EXPECT_EQ(failureOf([&] { runTask(driver->getMeasurementValues()); }),
                  "Bad state: channelCount has not been initialized");
        EXPECT_FALSE(driver->transactionActive());
    }
}

// This family sends no status bytes in the sample: the state is derived from the value itself. The
// sentinel stays in values at positions 4 and 7, so a consumer has to look at states before using
// a number. A negative value such as -3.5 is an ordinary reading.
TEST_F(LiveReadTest, FlowMeterMarksTheLargestFloatAsADisconnectedSensor) {
    // Widening a float to double is exact, so the sentinel can be compared with == on both sides.
    const double missing = std::numeric_limits<float>::max();
    const std::vector<double> values = {1.5, 0.25, 1200, 21.5, missing, -3.5, 4096, missing};
    for (const Delivery delivery : allDeliveries()) {
        SCOPED_TRACE(deliveryName(delivery));
        auto simulator =
            attach(std::make_shared<FlowMeterSimulator>(liveIdentity("Norvell-Riva 5+")), delivery);
        simulator->setSample(values);
        auto driver = connectedDriver("Norvell-Riva 5+");
        const MeasurementValues sample = runTask(driver->getMeasurementValues());
        EXPECT_EQ(sample.values, values);
        EXPECT_EQ(sample.states, (std::vector<SampleError>{S::ok, S::ok, S::ok, S::ok, S::sensorDisconnected,
                                                           S::ok, S::ok, S::sensorDisconnected}));
        EXPECT_EQ(port->written, (std::vector<Bytes>{{0xAA, 0xCC, 0x01, 0xD0, 0x02, 0, 0, 0, 0x05, 0x40}}));
    }
    // Pins the driver's constant to the same number; a rounded decimal literal would no longer
    // match what arrives as a float.
    EXPECT_EQ(FlowMeterDriver::missingValue, missing);
}

// The two failures differ: a short payload yields a default sample and a log line, while a missing
// reply throws.
TEST_F(LiveReadTest, FlowMeterShortPayloadKeepsEightZerosAndAMissingReplyFails) {
    auto simulator = attach(std::make_shared<FlowMeterSimulator>(liveIdentity("Norvell-Riva 5")));
    // Twelve bytes would be enough for three floats of about 3.0 (0x40404040), yet the eight
    // values stay zero: a short payload is dropped as a whole.
    simulator->setData({0x05, 0x40}, Bytes(12, 0x40));
    auto driver = connectedDriver("Norvell-Riva 5");
    const MeasurementValues sample = runTask(driver->getMeasurementValues());
    EXPECT_EQ(sample.values, std::vector<double>(8, 0.0));
    EXPECT_EQ(sample.states, std::vector<SampleError>(8, S::ok));
    EXPECT_NE(log().find("error in getting values."), std::string::npos);

    // The same driver is used again without reconnecting, which shows that the short payload left
    // the connection usable.
    simulator->setFault({0x05, 0x40}, Fault::noReply);
    EXPECT_EQ(failureOf([&] { runTask(driver->getMeasurementValues()); }),
              "Invalid argument(s): No bytes in <response>");
    EXPECT_FALSE(driver->transactionActive());
}

// Major version 1 uses command 0x10 0x1D and major version 2 uses 0x80 0x1D; just the first byte
// changes. Version 1.9.9 is close below the boundary and 2.0.0 lies on it.
TEST_F(LiveReadTest, ForceGaugeReadsOneValueWithTheCommandOfItsFirmwareGeneration) {
    struct Case {
        Bytes firmware;
        Bytes code;
    };
    const std::vector<Case> cases = {{{1, 9, 9}, {0x10, 0x1D}}, {{2, 0, 0}, {0x80, 0x1D}}};
    for (const auto& c : cases) {
        for (const Delivery delivery : allDeliveries()) {
            SCOPED_TRACE(std::to_string(c.firmware[0]) + ", " + deliveryName(delivery));
            auto simulator = attach(
                std::make_shared<ForceGaugeSimulator>(liveIdentity("Halden Calder", c.firmware)), delivery);
            simulator->setForce(-12.75);
            auto driver = createDriver(kDriverPort, "Halden Calder");
            // The driver has to learn the firmware before it can choose the command. The frames of
            // this exchange are then cleared, leaving the connect frame and the read.
            runTask(driver->getDeviceInfo());
            port->written.clear();
            // Not connected: the gauge connects by itself.
            const MeasurementValues sample = runTask(driver->getMeasurementValues());
            EXPECT_EQ(sample.values, (std::vector<double>{-12.75}));
            EXPECT_EQ(sample.states, (std::vector<SampleError>{S::ok}));
            // ASSERT and not EXPECT, because the lines below index both frames. The first is the
            // connect frame, recognised by 0xC0 at offset 3; the second is the read.
            ASSERT_EQ(port->written.size(), 2u);
            EXPECT_EQ(port->written[0][3], 0xC0);
            Bytes expected = {0xAA, 0xCC, 0x01, 0xD0, 0x02, 0, 0, 0};
            expected.insert(expected.end(), c.code.begin(), c.code.end());
            EXPECT_EQ(port->written[1], expected);
        }
    }
}

// Unlike the families above, a short payload leaves values empty while states still has one ok
// entry. The two lists then differ in length, so states must not be used to index values.
TEST_F(LiveReadTest, ForceGaugeShortPayloadGivesNoValueAndAMissingReplyFailsWithItsText) {
    auto simulator = attach(std::make_shared<ForceGaugeSimulator>(liveIdentity("Norvell-Brio Q")));
    simulator->setData({0x10, 0x1D}, {0x01, 0x02});
    auto driver = connectedDriver("Norvell-Brio Q");
    const MeasurementValues sample = runTask(driver->getMeasurementValues());
    EXPECT_TRUE(sample.values.empty());
    EXPECT_EQ(sample.states, (std::vector<SampleError>{S::ok}));
    EXPECT_NE(log().find("error in getting values."), std::string::npos);

    simulator->setFault({0x10, 0x1D}, Fault::noReply);
    // This family wraps the inner error in its own prefix, and callers see both texts joined.
    EXPECT_EQ(failureOf([&] { runTask(driver->getMeasurementValues()); }),
              "Exception: Error getting measurement values: Invalid argument(s): No bytes in <response>");
    EXPECT_FALSE(driver->transactionActive());
}

// The sample is put together from three requests, and the sending order is not the order of the
// result: 0x0F gives the dose rate, 0x15 the pulses (third value) and 0x10 the accumulated dose
// (second value).
TEST_F(LiveReadTest, RadiationMeterReturnsDoseRateAccumulatedDoseAndPulses) {
    for (const Delivery delivery : allDeliveries()) {
        SCOPED_TRACE(deliveryName(delivery));
        auto simulator =
            attach(std::make_shared<RadiationMeterSimulator>(liveIdentity("Norvell-Zeta 3")), delivery);
        // The simulator takes the pulses before the accumulated dose, so 512 and 3.5 change places
        // in the expected values.
        simulator->setSample(0.125, 512, 3.5);
        auto driver = connectedDriver("Norvell-Zeta 3");
        const MeasurementValues sample = runTask(driver->getMeasurementValues());
        EXPECT_EQ(sample.values, (std::vector<double>{0.125, 3.5, 512}));
        EXPECT_EQ(sample.states, (std::vector<SampleError>{S::ok, S::ok, S::ok}));
        ASSERT_EQ(port->written.size(), 3u);
        EXPECT_EQ(port->written[0], (Bytes{0xAA, 0xCC, 0x01, 0xD0, 0x02, 0, 0, 0, 0x10, 0x0F}));
        EXPECT_EQ(port->written[1], (Bytes{0xAA, 0xCC, 0x01, 0xD0, 0x02, 0, 0, 0, 0x10, 0x15}));
        EXPECT_EQ(port->written[2], (Bytes{0xAA, 0xCC, 0x01, 0xD0, 0x02, 0, 0, 0, 0x10, 0x10}));
        EXPECT_FALSE(driver->transactionActive());
    }
}

TEST_F(LiveReadTest, RadiationSubReadsGiveNaNForShortPayloadsAndAFailedOneFailsTheRead) {
    auto simulator = attach(std::make_shared<RadiationMeterSimulator>(liveIdentity("Norvell-Zeta 3")));
    simulator->setSample(0.5, 10, 2);
    // One byte is too short for the pulses, so that sub-read gives NaN and the other two values
    // are unaffected.
    simulator->setData({0x10, 0x15}, {0x01});
    auto driver = connectedDriver("Norvell-Zeta 3");
    const MeasurementValues sample = runTask(driver->getMeasurementValues());
    ASSERT_EQ(sample.values.size(), 3u);
    EXPECT_EQ(sample.values[0], 0.5);
    EXPECT_EQ(sample.values[1], 2);
    // NaN compares unequal to itself, so the list cannot be checked with EXPECT_EQ as a whole.
    EXPECT_TRUE(std::isnan(sample.values[2]));
    EXPECT_NE(log().find("error in getting values."), std::string::npos);

    // A failed exchange or reply check is no short payload: the read fails, so polling ends.
    struct Case {
        Bytes code;
        Fault fault;
        std::string failure;
    };
    // The rows break the first and the last request of the read. In the second row the short 0x15
    // payload is still in place, so the read passes over that NaN and goes on to fail at 0x10
    // 0x10.
    const std::vector<Case> cases = {
        {{0x10, 0x0F},
         Fault::noReply,
         "Exception: Error getting measurement Radiation: Invalid argument(s): No bytes in <response>"},
        {{0x10, 0x10},
         Fault::errorFrame,
         "Exception: Error getting measurement values: Invalid argument(s): Second frame returns error "
         "instead of valid data: General error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        simulator->setFault(c.code, c.fault);
        port->written.clear();
        EXPECT_EQ(failureOf([&] { runTask(driver->getMeasurementValues()); }), c.failure);
        EXPECT_FALSE(driver->transactionActive());
        // Nothing is sent after the failed sub-read.
        ASSERT_FALSE(port->written.empty());
        EXPECT_EQ(port->written.back(), (Bytes{0xAA, 0xCC, 0x01, 0xD0, 0x02, 0, 0, 0, c.code[0], c.code[1]}));
        // The simulator and driver are shared by the rows, so the fault is lifted before the next
        // one.
        simulator->setFault(c.code, Fault::none);
    }
}

TEST_F(LiveReadTest, DataLoggerDecodesItsSensorsAndAccelerations) {
    DataLoggerSimulator::Reading reading;
    // A sensor is a whole part and a fraction in ten-thousandths: {48, 1250} is 48 + 1250 / 10000
    // = 48.125. The 70000 does not fit in 16 bits, so the fourth sensor needs a wider whole part.
    reading.sensors = {{{25, 5000}, {48, 1250}, {1013, 2500}, {70000, 5000}}};
    // Accelerations are counted in 1/256 units: -256 gives -1.0, 512 gives 2.0 and 64 gives 0.25.
    reading.accelerations = {-256, 512, 64};
    struct Case {
        std::uint8_t type;
        std::vector<double> values;
    };
    // Type 1 returns four sensors and then three accelerations; type 2 returns the accelerations
    // alone, although the simulator holds the same reading.
    const std::vector<Case> cases = {
        {1, {25.5, 48.125, 1013.25, 70000.5, -1.0, 2.0, 0.25}},
        {2, {-1.0, 2.0, 0.25}},
    };
    for (const auto& c : cases) {
        for (const Delivery delivery : allDeliveries()) {
            SCOPED_TRACE(std::to_string(c.type) + ", " + deliveryName(delivery));
            auto simulator =
                attach(std::make_shared<DataLoggerSimulator>("1", Bytes{1, 0, 0, 0}, c.type), delivery);
            simulator->setReading(reading);
            // Both types use the same model name, so the driver can tell them apart only by what
            // the instrument sends.
            auto driver = createDriver(kDriverPort, "Norvell-Moro");
            runTask(driver->getDeviceInfo());
            runTask(driver->connect());
            port->written.clear();
            const MeasurementValues sample = runTask(driver->getMeasurementValues());
            EXPECT_EQ(sample.values, c.values);
            EXPECT_EQ(sample.states, std::vector<SampleError>(c.values.size(), S::ok));
            // This family has its own request frame, with 0x8E where the others carry 0xD0.
            EXPECT_EQ(port->written, (std::vector<Bytes>{{0xAA, 0xCC, 0x01, 0x8E, 0x02, 0x8E, 0x00}}));
            EXPECT_FALSE(driver->transactionActive());
        }
    }
}

// The first sensor stores its fraction low byte first: 0x88, 0x13 is 0x1388 = 5000, and 0x19 is
// 25, giving 25.5. The fourth stores it high byte first: 0x13, 0x88 is again 5000, giving 1 + 0.5.
TEST_F(LiveReadTest, DataLoggerDecodesTheDocumentedBytes) {
    Bytes p(29, 0);
    p[1] = 0x19;
    p[3] = 0x88;
    p[4] = 0x13;
    p[16] = 0x01;
    p[20] = 0x13;
    // Accelerations are signed and low byte first: 0x00, 0xFF is 0xFF00 = -256, which is -1.0.
    p[21] = 0x88;
    p[23] = 0x00;
    p[24] = 0xFF;
    const auto values = decodeDataLoggerValues(p, true);
    EXPECT_EQ(values[0], 25.5);
    EXPECT_EQ(values[3], 1.5);
    EXPECT_EQ(values[4], -1.0);
    // The acceleration-only model reads nothing but p[23..28].
    Bytes accelerations(29, 0xFF);
    // The rest of the block stays 0xFF, so a read outside these six bytes would disturb the
    // result. Here 0x00, 0x01 is 256, which is 1.0.
    accelerations[23] = 0x00;
    accelerations[24] = 0x01;
    accelerations[25] = accelerations[26] = accelerations[27] = accelerations[28] = 0x00;
    EXPECT_EQ(decodeDataLoggerValues(accelerations, false), (std::vector<double>{1.0, 0.0, 0.0}));
    // The last byte used is p[28], so 29 bytes are the minimum and 28 must throw even when the
    // sensors are not wanted.
    EXPECT_NE(failureOf([] { decodeDataLoggerValues(Bytes(28, 0), false); }), "no failure");
}

// Here a short payload throws, unlike the families that log it and return defaults.
TEST_F(LiveReadTest, DataLoggerFailuresLeaveNoTransactionOpen) {
    struct Case {
        std::string name;
        std::function<void(DataLoggerSimulator&)> arrange;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"missing reply",
         [](auto& sim) { sim.setFault(DataLoggerSimulator::kDisplayAllData, Fault::noReply); },
         "Exception: No response from device."},
        {"payload below its minimum", [](auto& sim) { sim.setLiveData(Bytes(28, 0)); },
         "RangeError: Live data holds 28 bytes but 29 expected."},
        {"error status",
         [](auto& sim) { sim.setFault(DataLoggerSimulator::kDisplayAllData, Fault::errorFrame, 0x39); },
         "Invalid argument(s): SystemError: Active Measurement Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto simulator = attach(std::make_shared<DataLoggerSimulator>("1", Bytes{1}, 2));
        auto driver = connectedDriver("Norvell-Moro 8");
        c.arrange(*simulator);
        EXPECT_EQ(failureOf([&] { runTask(driver->getMeasurementValues()); }), c.failure);
        EXPECT_FALSE(driver->transactionActive());
        // The next poll reads again.
        simulator->setFault(DataLoggerSimulator::kDisplayAllData, Fault::none);
        // Replaces the 28-byte payload of the second row as well; a type 2 instrument then returns
        // three zero accelerations.
        simulator->setReading({});
        EXPECT_EQ(runTask(driver->getMeasurementValues()).values, (std::vector<double>{0, 0, 0}));
    }
}

} // namespace
} // namespace hc
