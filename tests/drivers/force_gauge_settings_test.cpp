// The force gauge's settings through its simulator in both command generations: every setting written
// and read back, the codes and bytes each generation uses, and the defaults of silent reads.
#include <functional>

#include "app/drivers/driver_families.h"
#include "app/drivers/force_gauge_driver.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using namespace test;

struct Generation {
    Bytes firmware;
    std::uint8_t group;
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
    void start(const Bytes& firmware, Delivery delivery = Delivery::whole) {
        SimulatedIdentity identity = searchIdentity("Norvell-Brio Q", 3);
        identity.firmware = firmware;
        simulator = attach(std::make_shared<ForceGaugeSimulator>(identity), delivery);
        driver = std::dynamic_pointer_cast<ForceGaugeDriver>(createDriver(kDriverPort, "Norvell-Brio Q"));
        ASSERT_TRUE(driver);
        runTask(driver->getDeviceInfo());
    }
    Bytes appendedTo(const Bytes& code) const {
        Bytes appended;
        for (const auto& request : port->simulator->requests()) {
            if (request.code == code) {
                appended = request.appended;
            }
        }
        return appended;
    }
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
        EXPECT_EQ(appendedTo({g, 0x01}), (Bytes{3}));
        EXPECT_EQ(runTask(driver->getWeightUnit()), "lb");
        runTask(driver->setAreaUnit("ft²"));
        EXPECT_EQ(appendedTo({g, 0x02}), (Bytes{generation.squareFeetCode}));
        EXPECT_EQ(runTask(driver->getAreaUnit()), "ft²");
        runTask(driver->setAreaValue(2.5));
        EXPECT_EQ(runTask(driver->getAreaValue()), 2.5);
        runTask(driver->setGravityValue(GravitySetting{0, 9.81}));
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
        EXPECT_EQ(ejects, 1 + 14);
        EXPECT_FALSE(driver->transactionActive());
    }
}

TEST_F(ForceGaugeSettingsTest, CodesPerGenerationAndSilentReads) {
    start({1, 9, 9});
    const std::vector<std::pair<Bytes, std::string>> firstAreas = {{{12}, "cm²"}, {{1}, "N/A"}};
    for (const auto& [stored, expected] : firstAreas) {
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
    const GravitySetting gravity = runTask(driver->getGravityValue());
    EXPECT_EQ(gravity.gOption, 0);
    EXPECT_NEAR(gravity.gravityValue, 9.788, 0.001);

    for (std::uint8_t code : {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}) {
        simulator->setFault({0x80, code}, Fault::noReply);
    }
    EXPECT_EQ(runTask(driver->getWeightUnit()), "N/A");
    EXPECT_EQ(runTask(driver->getAreaUnit()), "N/A");
    EXPECT_EQ(runTask(driver->getAreaValue()), 0.0);
    EXPECT_EQ(runTask(driver->getGravityValue()), (GravitySetting{0, 0.0}));
    EXPECT_EQ(runTask(driver->getZerosThreshold()), 0.0);
    EXPECT_EQ(runTask(driver->getMeasuringDirection()), MeasuringDirection::tension);
    EXPECT_EQ(runTask(driver->getAlarmMode()), "N/A");
    EXPECT_FALSE(driver->transactionActive());

    simulator->setFault({0x80, 0x01}, Fault::noReply);
    EXPECT_EQ(failureOf([&] { runTask(driver->setWeightUnit("N")); }),
              "Exception: setWeightUnit: Response is null");
    EXPECT_EQ(simulator->setting({0x80, 0x11}), (Bytes{0x04}));
}

} // namespace
} // namespace hc
