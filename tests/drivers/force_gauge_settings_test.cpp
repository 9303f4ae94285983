// The force gauge's settings through its simulator in both command generations: every setting written
// and read back, the codes and bytes each generation uses, and the defaults of silent reads.
#include <gmock/gmock.h>

#include <functional>

#include "app/drivers/driver_families.h"
#include "app/drivers/force_gauge_driver.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using namespace test;

// One command generation, selected by the first firmware number. The tests run both generations
// through the same steps, so whatever differs between them has to be a field here.
struct Generation {
    Bytes firmware;
    std::uint8_t group;
    // Group whose codes must not appear among the requests while this generation is in use.
    std::uint8_t otherGroup;
    std::uint8_t squareFeetCode;
};

const std::vector<Generation>& generations() {
    static const std::vector<Generation> all = {
        {{1, 9, 9}, ForceGaugeSimulator::kFirstGroup, ForceGaugeSimulator::kSecondGroup, 13},
        {{2, 0, 0}, ForceGaugeSimulator::kSecondGroup, ForceGaugeSimulator::kFirstGroup, 2},
    };
    return all;
}

class ForceGaugeSettingsTest : public DriverFixture {
protected:
    // Builds a fresh simulator and driver, so the request history and the stored settings start
    // anew when a test calls it a second time. The device info is read here so that the driver
    // knows the firmware, and with it the command group, before a setting is touched. That
    // exchange also accounts for one eject.
    void start(const Bytes& firmware, Delivery delivery = Delivery::whole) {
        SimulatedIdentity identity = searchIdentity("Norvell-Brio Q", 3);
        identity.firmware = firmware;
        simulator = attach(std::make_shared<ForceGaugeSimulator>(identity), delivery);
        driver = std::dynamic_pointer_cast<ForceGaugeDriver>(createDriver(kDriverPort, "Norvell-Brio Q"));
        ASSERT_TRUE(driver);
        runTask(driver->getDeviceInfo());
    }
    // Later matches overwrite earlier ones, so the result belongs to the last request with this
    // code. Empty means either that no such request was sent or that it carried no appended bytes.
    Bytes appendedTo(const Bytes& code) const {
        Bytes appended;
        for (const auto& request : port->simulator->requests()) {
            if (request.code == code) {
                appended = request.appended;
            }
        }
        return appended;
    }
    // The first byte of a code is its group. The empty check comes first because a request without
    // a code has no byte to index.
    bool anyRequestIn(std::uint8_t group) const {
        for (const auto& request : port->simulator->requests()) {
            if (!request.code.empty() && request.code[0] == group) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<ForceGaugeSimulator> simulator;
    std::shared_ptr<ForceGaugeDriver> driver;
};

TEST_F(ForceGaugeSettingsTest, EverySettingReadsBackInItsGenerationUnder64ByteChunks) {
    for (const auto& generation : generations()) {
        SCOPED_TRACE(int(generation.group));
        start(generation.firmware, Delivery::bytes64);
        const std::uint8_t g = generation.group;

        runTask(driver->setWeightUnit("lb"));
        // A setting is written under a low code and read under that code plus 0x10: the unit goes
        // out at 0x01 and is stored at 0x11. Pounds are code 3 in both generations, while square
        // feet are 13 in one and 2 in the other.
        EXPECT_EQ(appendedTo({g, 0x01}), (Bytes{3}));
        EXPECT_EQ(runTask(driver->getWeightUnit()), "lb");
        runTask(driver->setAreaUnit("ft²"));
        EXPECT_EQ(appendedTo({g, 0x02}), (Bytes{generation.squareFeetCode}));
        EXPECT_EQ(runTask(driver->getAreaUnit()), "ft²");
        runTask(driver->setAreaValue(2.5));
        // 2.5 here and 0.75 below are exact as 32-bit floats, so plain equality survives the round
        // trip. 9.81 is not exact and has to be compared as a float.
        EXPECT_EQ(runTask(driver->getAreaValue()), 2.5);
        runTask(driver->setGravityValue(GravitySetting{0, 9.81}));
        // The option byte 0 goes first, then 9.81 as a little-endian float: 0x411CF5C3 is sent as
        // C3 F5 1C 41.
        EXPECT_EQ(appendedTo({g, 0x04}), (Bytes{0x00, 0xC3, 0xF5, 0x1C, 0x41}));
        EXPECT_FLOAT_EQ(static_cast<float>(runTask(driver->getGravityValue()).gravityValue), 9.81F);
        runTask(driver->setZerosThreshold(0.75));
        EXPECT_EQ(runTask(driver->getZerosThreshold()), 0.75);
        runTask(driver->setMeasuringDirection(MeasuringDirection::compression));
        EXPECT_EQ(appendedTo({g, 0x06}), (Bytes{1}));
        EXPECT_EQ(runTask(driver->getMeasuringDirection()), MeasuringDirection::compression);
        runTask(driver->setAlarmMode("Below"));
        EXPECT_EQ(runTask(driver->getAlarmMode()), "Below");

        EXPECT_FALSE(anyRequestIn(generation.otherGroup));
        // Ejected after every operation (and after the identification).
        int ejects = 0;
        for (const auto& request : port->simulator->requests()) {
            ejects += request.code == Bytes{0x01, 0x02} ? 1 : 0;
        }
        // One eject from the identification in start(), plus seven writes and seven reads.
        EXPECT_EQ(ejects, 1 + 14);
        EXPECT_FALSE(driver->transactionActive());
    }
}

TEST_F(ForceGaugeSettingsTest, CodesPerGenerationAndSilentReads) {
    start({1, 9, 9});
    // The area tables are not shared: here 12 is cm² and 1 has no meaning, whereas the second
    // generation below reads 1 as cm².
    const std::vector<std::pair<Bytes, std::string>> firstAreas = {{{12}, "cm²"}, {{1}, "N/A"}};
    for (const auto& [stored, expected] : firstAreas) {
        // Planting the byte under the read code checks the decoding alone, without a write by the
        // driver.
        simulator->setSetting({0x10, 0x12}, stored);
        EXPECT_EQ(runTask(driver->getAreaUnit()), expected);
    }
    simulator->setSetting({0x10, 0x16}, {2});
    EXPECT_EQ(runTask(driver->getMeasuringDirection()), MeasuringDirection::tension);

    start({2, 0, 0});
    simulator->setSetting({0x80, 0x12}, {1});
    EXPECT_EQ(runTask(driver->getAreaUnit()), "cm²");
    // The second generation's float follows a byte the read ignores.
    simulator->setSetting({0x80, 0x14}, {0x00, 0xA6, 0x9B, 0x1C, 0x41});
    // Bytes 1 to 4 hold 0x411C9BA6, about 9.788. A float taken from byte 0 would give another
    // number, so this pins the offset.
    const GravitySetting gravity = runTask(driver->getGravityValue());
    EXPECT_EQ(gravity.gOption, 0);
    EXPECT_NEAR(gravity.gravityValue, 9.788, 0.001);

    // Silences the seven setting reads. The write codes from 0x01 up are separate, which is why
    // the write further down needs a fault of its own.
    for (std::uint8_t code : {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}) {
        simulator->setFault({0x80, code}, Fault::noReply);
    }
    EXPECT_EQ(runTask(driver->getWeightUnit()), "N/A");
    EXPECT_EQ(runTask(driver->getAreaUnit()), "N/A");
    // No number or direction without an answer; the gravity keeps its 0, which no gauge has.
    EXPECT_EQ(runTask(driver->getAreaValue()), std::nullopt);
    EXPECT_EQ(runTask(driver->getGravityValue()), (GravitySetting{0, 0.0}));
    EXPECT_EQ(runTask(driver->getZerosThreshold()), std::nullopt);
    EXPECT_EQ(runTask(driver->getMeasuringDirection()), std::nullopt);
    EXPECT_EQ(runTask(driver->getAlarmMode()), "N/A");
    EXPECT_FALSE(driver->transactionActive());

    simulator->setFault({0x80, 0x01}, Fault::noReply);
    EXPECT_EQ(failureOf([&] { runTask(driver->setWeightUnit("N")); }),
              "Exception: setWeightUnit: Response is null");
    // Looked up in the simulator, because the read code is still silenced and getWeightUnit would
    // answer "N/A".
    EXPECT_EQ(simulator->setting({0x80, 0x11}), (Bytes{0x04}));
}

double floatAt(const Bytes& bytes, std::size_t offset) {
    return readFloat32LE(bytes, offset);
}

TEST_F(ForceGaugeSettingsTest, AlarmLimitsConvertBetweenTheBaseUnitAndTheForceUnit) {
    struct Case {
        Bytes firmware;
        std::string unit;
        double upper;
        double sentUpper; // in kilograms (first generation) or newtons
    };
    // Conversions with gravity 9.81. The first generation takes kilograms: 22.0462 lb / 2.20462 =
    // 10, 98.1 N / 9.81 = 10, 0.5 t = 500. The second takes newtons: 10 kg * 9.81 = 98.1, 5 N
    // stays 5, 2 kN = 2000.
    const std::vector<Case> cases = {
        {{1, 9, 9}, "lb", 22.0462, 10.0}, {{1, 9, 9}, "N", 98.1, 10.0}, {{1, 9, 9}, "t", 0.5, 500.0},
        {{2, 0, 0}, "kg", 10.0, 98.1},    {{2, 0, 0}, "N", 5.0, 5.0},   {{2, 0, 0}, "kN", 2.0, 2000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit + " at " + std::to_string(c.firmware[0]));
        start(c.firmware, Delivery::bytes64);
        const std::uint8_t g = c.firmware[0] < 2 ? 0x10 : 0x80;
        // Gravity and unit have to be on the instrument before the limits, since the conversion
        // relies on what the instrument answers for them.
        runTask(driver->setGravityValue(GravitySetting{0, 9.81}));
        runTask(driver->setWeightUnit(c.unit));
        runTask(driver->setAlarmLimits(AlarmLimits{false, false, std::to_string(c.upper), "0"}));
        const Bytes sent = appendedTo({g, 0x08});
        // Two four-byte floats, the lower limit first although the struct takes the upper one
        // first. They leave no room for the enabled flags, so false goes in and true is read back.
        ASSERT_EQ(sent.size(), 8U);
        EXPECT_EQ(floatAt(sent, 0), 0.0);
        // The tolerance is relative because the values run from 5 to 2000: at 500 it allows 0.005.
        EXPECT_NEAR(floatAt(sent, 4), c.sentUpper, c.sentUpper * 1e-5);
        const AlarmLimits read = runTask(driver->getAlarmLimits()).value();
        EXPECT_TRUE(read.upperLimitEnabled && read.lowerLimitEnabled);
        EXPECT_NEAR(std::stod(read.upperLimitValue), c.upper, c.upper * 1e-5);
        EXPECT_EQ(read.lowerLimitValue, "0.0");
        EXPECT_FALSE(driver->transactionActive());
    }

    start({2, 0, 0});
    // Without an answer, or with too few bytes, the limits are not known.
    simulator->setFault({0x80, 0x18}, Fault::noReply);
    EXPECT_EQ(runTask(driver->getAlarmLimits()), std::nullopt);
    simulator->setFault({0x80, 0x18}, Fault::none);
    // Six bytes hold the lower limit but only half of the upper one.
    simulator->setSetting({0x80, 0x18}, Bytes(6, 0x00));
    EXPECT_EQ(runTask(driver->getAlarmLimits()), std::nullopt);
    EXPECT_EQ(failureOf([&] {
                  runTask(driver->setAlarmLimits(AlarmLimits{true, true, "ten", "0"}));
              }),
              "FormatException: Invalid double: ten");
}

TEST_F(ForceGaugeSettingsTest, AlarmLimitsRefuseToConvertWithoutUnitOrNeededGravity) {
    struct Case {
        Bytes firmware;
        std::string unit; // empty: the unit read stays silent
        bool gravityAnswers;
        std::string failure; // empty: converts
    };
    // Gravity matters only where the unit crosses between mass and force: N or kN on the kilogram
    // base, kg, g or t on the newton base. Pounds to kilograms and newtons to newtons do without
    // it.
    const std::vector<Case> cases = {
        {{1, 9, 9}, "", true, "force unit"}, {{2, 0, 0}, "", true, "force unit"},
        {{1, 9, 9}, "N", false, "gravity"},  {{1, 9, 9}, "kN", false, "gravity"},
        {{2, 0, 0}, "kg", false, "gravity"}, {{2, 0, 0}, "g", false, "gravity"},
        {{2, 0, 0}, "t", false, "gravity"},  {{1, 9, 9}, "lb", false, ""},
        {{2, 0, 0}, "N", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.unit.empty() ? "no unit" : c.unit) + " at " + std::to_string(c.firmware[0]));
        start(c.firmware);
        const std::uint8_t g = c.firmware[0] < 2 ? 0x10 : 0x80;
        // Written while the instrument still answers. In the case without a unit, N is only a
        // filler, because its read is silenced next.
        runTask(driver->setWeightUnit(c.unit.empty() ? "N" : c.unit));
        // A full-length reply lets the limit read get as far as the conversion, and the known
        // content shows whether a refused write changed it.
        simulator->setSetting({g, 0x18}, Bytes(8, 0x00));
        if (c.unit.empty()) {
            simulator->setFault({g, 0x11}, Fault::noReply);
        }
        if (!c.gravityAnswers) {
            simulator->setFault({g, 0x14}, Fault::noReply);
        }
        const std::string readFailure = failureOf([&] { runTask(driver->getAlarmLimits()); });
        const std::string writeFailure = failureOf([&] {
            runTask(driver->setAlarmLimits(AlarmLimits{true, true, "5", "1"}));
        });
        if (c.failure.empty()) {
            EXPECT_EQ(readFailure, "no failure");
            EXPECT_EQ(writeFailure, "no failure");
            continue;
        }
        EXPECT_THAT(readFailure,
                    ::testing::HasSubstr("getAlarmLimits: the instrument did not give its " + c.failure));
        EXPECT_THAT(writeFailure,
                    ::testing::HasSubstr("setAlarmLimits: the instrument did not give its " + c.failure));
        // The refusal has to come before the send: an unconverted 5 N would reach a
        // first-generation gauge as 5 kg.
        EXPECT_TRUE(appendedTo({g, 0x08}).empty()) << "a limit was sent";
        EXPECT_EQ(simulator->setting({g, 0x18}), Bytes(8, 0x00));
        EXPECT_FALSE(driver->transactionActive());
    }
}

} // namespace
} // namespace hc
