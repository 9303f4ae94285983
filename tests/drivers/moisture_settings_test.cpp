// The moisture meter's settings through its simulator: writes read back, the codes material names and
// indexes become, custom-material blocks (also hostile ones), and what a silent instrument gives.
#include "app/drivers/driver_families.h"
#include "app/drivers/moisture_meter_driver.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using namespace test;

class MoistureSettingsTest : public DriverFixture {
protected:
    // The driver is returned unconnected, and building it sends nothing. The cast gives null if
    // the factory built another class, which EXPECT_TRUE reports here.
    std::shared_ptr<MoistureMeterDriver> meter() {
        simulator = attach(std::make_shared<MoistureMeterSimulator>(searchIdentity("Norvell-Elva 2", 2)));
        auto driver =
            std::dynamic_pointer_cast<MoistureMeterDriver>(createDriver(kDriverPort, "Norvell-Elva 2"));
        EXPECT_TRUE(driver);
        return driver;
    }
    // The loop runs to the end on purpose of finding the latest match, so a test may write the
    // same setting repeatedly and check the last bytes sent. The result is empty if the code was
    // never requested.
    Bytes appendedTo(const Bytes& code) const {
        Bytes appended;
        for (const auto& request : simulator->requests()) {
            if (request.code == code) {
                appended = request.appended;
            }
        }
        return appended;
    }

    // Filled by meter(), which therefore has to run before appendedTo() or any direct use.
    std::shared_ptr<MoistureMeterSimulator> simulator;
};

// Each write is checked twice: by the raw bytes the simulator received and by reading the setting
// back through the driver.
TEST_F(MoistureSettingsTest, SettingsReadBackAndMaterialNamesBecomeTheirCodes) {
    auto driver = meter();
    const std::vector<std::pair<std::string, int>> materials = {
        {"douglasFir", 7}, {"harewood", 44}, {"buildingMoisture", 47}};
    for (const auto& [name, code] : materials) {
        runTask(driver->setMaterial(name));
        EXPECT_EQ(appendedTo({0x10, 0x02}), Bytes{static_cast<std::uint8_t>(code)}) << name;
        EXPECT_EQ(runTask(driver->getMaterial()), code) << name;
    }
    const std::vector<std::pair<int, std::string>> units = {{47, "Digits"}, {45, "%"}, {12, "%"}};
    for (const auto& [code, unit] : units) {
        // The material is placed in the simulator directly, so the unit depends on what the
        // instrument reports and not on an earlier setMaterial call.
        simulator->setSetting(MoistureMeterSimulator::kMaterialRead, {static_cast<std::uint8_t>(code)});
        EXPECT_EQ(runTask(driver->moistureUnit()), unit) << code;
    }
    // The free function gives the short form "D" where the driver's moistureUnit() gives "Digits";
    // the two are not interchangeable.
    EXPECT_EQ(moistureUnitForMaterial(47), "D");
    EXPECT_EQ(moistureUnitForMaterial(45), "%");

    runTask(driver->setTemperatureCompensation("Manual", 21.5));
    // The first byte is the mode, 0x01 for Manual. The other four are 21.5 as a float, 0x41AC0000,
    // low byte first.
    EXPECT_EQ(appendedTo({0x10, 0x04}), (Bytes{0x01, 0x00, 0x00, 0xAC, 0x41}));
    // The read returns the mode, with 0.0 in the temperature field and not the 21.5 just written.
    EXPECT_EQ(runTask(driver->getTemperatureCompensation()), (TemperatureCompensation{"Manual", 0.0}));
    // The text is taken from the last entry of the value map, so the test follows the map if its
    // wording changes.
    const std::string moistureType = valuemaps::moisture::moistureType().entries().back().value;
    runTask(driver->setMoistureType(moistureType));
    EXPECT_EQ(runTask(driver->getMoistureType()), moistureType);
    const std::string unit = valuemaps::moisture::temperatureUnit().entries().back().value;
    runTask(driver->setTemperatureUnits(unit));
    EXPECT_EQ(runTask(driver->getTemperatureUnit()), unit);
    // The unit read leaves the instrument connected; the others eject.
    EXPECT_TRUE(driver->connected());

    // The index is clamped to 0..3 before it is sent: 5 becomes 3, -1 becomes 0, and 2 passes
    // unchanged. The instrument thus stores the clamped number, which the read returns.
    const std::vector<std::pair<int, std::uint8_t>> indexes = {{5, 3}, {-1, 0}, {2, 2}};
    for (const auto& [index, sent] : indexes) {
        runTask(driver->setSelectedCustomMaterial(index));
        EXPECT_EQ(appendedTo({0x10, 0x1B}), Bytes{sent}) << index;
        EXPECT_EQ(runTask(driver->getSelectedCustomMaterial()), sent) << index;
    }
    simulator->setData(MoistureMeterSimulator::kCustomMaterialsSet, {0x01, 0x00, 0x01});
    EXPECT_EQ(runTask(driver->getNumberCustomMaterialsSet()), (std::vector<bool>{true, false, true}));
}

// Names and slot numbers are resolved before the driver connects, so a bad argument costs no
// traffic and the port stays empty through four failing calls.
TEST_F(MoistureSettingsTest, RefusalsComeBeforeAnythingIsSent) {
    auto driver = meter();
    EXPECT_EQ(failureOf([&] { runTask(driver->setMaterial("oakish")); }), "Bad state: No element");
    EXPECT_EQ(failureOf([&] { runTask(driver->setMoistureType("wet")); }), "Bad state: No element");
    EXPECT_EQ(failureOf([&] { runTask(driver->setTemperatureCompensation("Sometimes", 1.0)); }),
              "Bad state: No element");
    EXPECT_EQ(failureOf([&] { runTask(driver->getCustomMaterial(4)); }),
              "Invalid argument(s): Unknown Custom Material: 4");
    EXPECT_TRUE(port->written.empty());
    EXPECT_NE(log().find("Error in set Material: Bad state: No element"), std::string::npos);
}

// Most reads here swallow the silence and return a default, while the selected-material read and
// the write throw. A caller cannot tell the default material 0 from a reported one except through
// the log.
TEST_F(MoistureSettingsTest, ASilentInstrumentGivesDefaultsAndFailsWrites) {
    auto driver = meter();
    for (const Bytes& code : {Bytes{0x10, 0x01}, Bytes{0x10, 0x02}, Bytes{0x10, 0x03}, Bytes{0x10, 0x0A},
                              Bytes{0x10, 0x14}, Bytes{0x10, 0x15}, Bytes{0x10, 0x1C}}) {
        simulator->setFault(code, Fault::noReply);
    }
    EXPECT_EQ(runTask(driver->getMaterial()), 0);
    // The unit follows from the default material 0, which is not 47.
    EXPECT_EQ(runTask(driver->moistureUnit()), "%");
    EXPECT_EQ(runTask(driver->getMoistureType()), "N/A");
    EXPECT_EQ(runTask(driver->getTemperatureCompensation()), TemperatureCompensation{});
    EXPECT_TRUE(runTask(driver->getNumberCustomMaterialsSet()).empty());
    EXPECT_EQ(runTask(driver->getCustomMaterial(1)), CustomMaterial{});
    EXPECT_EQ(failureOf([&] { runTask(driver->getSelectedCustomMaterial()); }),
              "Exception: getSelectedCustomMaterial: Response is null");
    // The name is a valid one, so the lookup passes and the failure comes from the missing reply.
    EXPECT_EQ(failureOf([&] { runTask(driver->setMaterial("douglasFir")); }),
              "Exception: setMaterial: Response is null");
    EXPECT_FALSE(driver->transactionActive());
    EXPECT_NE(log().find("No response from command getMaterial"), std::string::npos);
    EXPECT_NE(log().find("No response from command _getCustomMaterial"), std::string::npos);
}

TEST_F(MoistureSettingsTest, CustomMaterialBlocks) {
    auto driver = meter();
    const Bytes oak = {'O', 'a', 'k'};
    const Bytes longName(25, 'x');
    struct Case {
        Bytes block;
        CustomMaterial expected;
    };
    // Cut to 70 bytes, the block keeps its flag, count and name but lacks the moisture half of the
    // pairs.
    Bytes truncated = MoistureMeterSimulator::customMaterialBlock(true, 2, oak, {1.0, 2.0}, {10.0, 20.0});
    truncated.resize(70);
    // Resistances and moistures are paired by position into a map keyed by resistance. The count
    // is returned as sent, so it can exceed the number of pairs: 2 with one pair for a repeated
    // key, 11 with none.
    const std::vector<Case> cases = {
        {MoistureMeterSimulator::customMaterialBlock(true, 2, oak, {1.0, 2.0}, {10.0, 20.0}),
         {false, true, 2, "Oak", {{1.0, 10.0}, {2.0, 20.0}}}},
        // A repeated resistance value: the later pair replaces the earlier.
        {MoistureMeterSimulator::customMaterialBlock(true, 2, oak, {1.0, 1.0}, {10.0, 20.0}),
         {false, true, 2, "Oak", {{1.0, 20.0}}}},
        // A name filling its field ends at the field, not in the floats after it.
        {MoistureMeterSimulator::customMaterialBlock(false, 1, longName, {3.0}, {30.0}),
         {false, false, 1, std::string(25, 'x'), {{3.0, 30.0}}}},
        // A count above ten keeps what came before it.
        {MoistureMeterSimulator::customMaterialBlock(true, 11, oak, {}, {}), {false, true, 11, "Oak", {}}},
        // Too short for its moisture floats: the fields before them stay.
        {truncated, {false, true, 2, "Oak", {}}},
    };
    // One driver reads the blocks in turn, so a malformed block must not spoil the read after it.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        simulator->setData(MoistureMeterSimulator::kCustomMaterial1, cases[i].block);
        EXPECT_EQ(runTask(driver->getCustomMaterial(1)), cases[i].expected) << i;
    }
    EXPECT_FALSE(driver->transactionActive());
}

TEST(ZeroTerminatedText, EndsAtTheFirstZeroByte) {
    // Decoding starts at offset 1, past the 0x01. The limit of 25 exceeds the seven bytes and is
    // tolerated. 0xC3 0xA9 is one UTF-8 character, and the 'z' after the zero is ignored.
    const Bytes bytes = {0x01, 'a', 0xC3, 0xA9, 0x00, 'z', 0x00};
    EXPECT_EQ(decodeZeroTerminatedText(bytes, 1, 25), "a\xC3\xA9");
    // Without a zero byte the result is empty, not the text read so far.
    EXPECT_EQ(decodeZeroTerminatedText(Bytes{'a', 'b'}, 0, 2), "");
    EXPECT_EQ(decodeZeroTerminatedText(Bytes{}, 0, 0), "");
    // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it, so malformed text throws
    // instead of being replaced.
    EXPECT_THROW(decodeZeroTerminatedText(Bytes{0xC3, 0x28, 0x00}, 0, 3), FormatException);
}

} // namespace
} // namespace hc
