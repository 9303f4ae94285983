// The cable tester's unit, offset and cable lists through its simulator: cables added, listed, selected
// and deleted; the blocks the arguments become; list and entry replies of odd lengths.
#include "app/drivers/cable_tester_driver.h"
#include "app/drivers/driver_decoding.h"
#include "app/drivers/driver_families.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using namespace test;

// Each test calls tester() first: it fills the simulator that appendedTo() and the fault settings
// work on.
class CableTesterTest : public DriverFixture {
protected:
    std::shared_ptr<CableTesterDriver> tester() {
        // The simulator is kept in the fixture as well as attached to the port, so a test can
        // inspect requests and change replies while the driver is talking to it.
        simulator = attach(std::make_shared<CableTesterSimulator>(searchIdentity("Norvell-Yuna 1", 2)));
        auto driver =
            std::dynamic_pointer_cast<CableTesterDriver>(createDriver(kDriverPort, "Norvell-Yuna 1"));
        EXPECT_TRUE(driver);
        return driver;
    }
    // Returns the data of the latest request with this code, because later matches overwrite
    // earlier ones. An empty result means either that no such request was sent or that it carried
    // no data.
    Bytes appendedTo(const Bytes& code) const {
        Bytes appended;
        for (const auto& request : simulator->requests()) {
            if (request.code == code) {
                appended = request.appended;
            }
        }
        return appended;
    }

    std::shared_ptr<CableTesterSimulator> simulator;
};

TEST_F(CableTesterTest, CablesAreAddedListedSelectedAndDeleted) {
    auto driver = tester();
    runTask(driver->addCustomCable({"Mine", "my coax", 0.66}));
    // The block is 25 bytes: the name padded with zeros to 20, one type byte (1 for coax), then
    // the velocity factor as a little-endian 32-bit float. 0.66 is 0x3F28F5C3, sent as C3 F5 28
    // 3F.
    EXPECT_EQ(appendedTo({0x11, 0x09}), (Bytes{'M', 'i', 'n', 'e', 0, 0, 0, 0,    0,    0,    0,    0,   0,
                                               0,   0,   0,   0,   0, 0, 0, 0x01, 0xC3, 0xF5, 0x28, 0x3F}));
    runTask(driver->addCustomCable({"Ünterputz", "installation", 0.6}));
    runTask(driver->addCustomCable({"Third", "communication", 0.7}));
    EXPECT_EQ(runTask(driver->getCustomCablesList()),
              (std::vector<std::string>{"Mine", "Ünterputz", "Third"}));
    EXPECT_EQ(runTask(driver->getCustomCableData(1)).Type, "installation");

    runTask(driver->selectCustomCable(0));
    const CableModel mine = runTask(driver->getSelectedCableData());
    EXPECT_EQ(mine.Name, "Mine");
    // Only the type byte travels, so the free text "my coax" comes back as the plain type name.
    EXPECT_EQ(mine.Type, "coax");
    EXPECT_FLOAT_EQ(mine.VoP, 0.66F);
    // The second coax cable of the catalogue.
    runTask(driver->selectPredefinedCable(1, CableType::coax));
    EXPECT_EQ(appendedTo({0x11, 0x02}), (Bytes{1, 1}));
    // The index counts within the given type, not over the whole catalogue: coax 1 is RG6,
    // although entry 1 of the full list is RG58.
    EXPECT_EQ(runTask(driver->getSelectedCableData()).Name, "RG6");
    EXPECT_EQ(runTask(driver->getPredefinedCableData(0, CableType::installation)).Name, "NYM 3x1.5");

    runTask(driver->deleteCustomCable(1));
    // Custom indexes start at 0, so deleting 1 removes "Ünterputz" and "Third" moves up into its
    // place.
    EXPECT_EQ(runTask(driver->getCustomCablesList()), (std::vector<std::string>{"Mine", "Third"}));
    runTask(driver->deleteAllCustomCables());
    // An empty list has no data to end the reply on: it ends when the line falls silent.
    port->readsUntilSilence = true;
    EXPECT_TRUE(runTask(driver->getCustomCablesList()).empty());
    // A write the instrument does not answer fails.
    simulator->setFault({0x11, 0x0B}, Fault::noReply);
    EXPECT_EQ(failureOf([&] { runTask(driver->deleteAllCustomCables()); }),
              "Exception: deleteAllCustomCables: Response is null");
    // The failed write must still close its transaction.
    EXPECT_FALSE(driver->transactionActive());
}

TEST_F(CableTesterTest, ThePredefinedListIsReadUntilTheLineFallsSilent) {
    auto driver = tester();
    port->readsUntilSilence = true;
    EXPECT_EQ(runTask(driver->getPredefinedCablesList()),
              (std::vector<std::string>{"CAT5", "RG58", "RG6", "NYM 3x1.5"}));
}

TEST_F(CableTesterTest, UnitAndOffset) {
    auto driver = tester();
    // Each row holds the unit written, the byte sent and the unit read back. "yards" is not
    // refused: it goes out as 0, the code for metres, and reads back as "m".
    const std::vector<std::tuple<std::string, std::uint8_t, std::string>> units = {
        {"ft", 1, "ft"}, {"m", 0, "m"}, {"yards", 0, "m"}};
    for (const auto& [unit, code, readBack] : units) {
        runTask(driver->writeUnitsYuna(unit));
        EXPECT_EQ(appendedTo({0x08, 0x03}), Bytes{code}) << unit;
        EXPECT_EQ(runTask(driver->readUnitYuna()), readBack) << unit;
    }
    simulator->setSetting(CableTesterSimulator::kUnitRead, {2});
    // An unlisted code and a missing reply both give "Unknown", without an exception.
    EXPECT_EQ(runTask(driver->readUnitYuna()), "Unknown");
    simulator->setFault(CableTesterSimulator::kUnitRead, Fault::noReply);
    EXPECT_EQ(runTask(driver->readUnitYuna()), "Unknown");

    // The offset write neither connects nor ejects: one frame on the line.
    port->written.clear();
    runTask(driver->setOffsetValueYuna(1.5));
    ASSERT_EQ(port->written.size(), 1U);
    // 1.5 is 0x3FC00000 as a 32-bit float, sent low byte first.
    EXPECT_EQ(appendedTo({0x11, 0x0C}), (Bytes{0x00, 0x00, 0xC0, 0x3F}));
    EXPECT_EQ(runTask(driver->getOffsetValueYuna()), std::optional(1.5));
    // Silent, or too few bytes: no offset, not 0.
    simulator->setSetting(CableTesterSimulator::kOffsetRead, {0x00, 0x00});
    EXPECT_EQ(runTask(driver->getOffsetValueYuna()), std::nullopt);
    simulator->setFault(CableTesterSimulator::kOffsetRead, Fault::noReply);
    EXPECT_EQ(runTask(driver->getOffsetValueYuna()), std::nullopt);
}

TEST_F(CableTesterTest, AddRefusalsComeBeforeAnythingIsSent) {
    auto driver = tester();
    EXPECT_EQ(failureOf([&] {
                  runTask(driver->addCustomCable({std::string(21, 'n'), "coax", 0.5}));
              }),
              "Invalid argument(s): Cable name longer than 20 bytes: " + std::string(21, 'n'));
    // Twenty bytes in eleven letters.
    EXPECT_EQ(failureOf([&] {
                  runTask(driver->addCustomCable({"ääääääääääö", "coax", 0.5}));
              }),
              "Invalid argument(s): Cable name longer than 20 bytes: ääääääääääö");
    // The type search is case-sensitive, so "Coax" is refused even though the name is fine.
    EXPECT_EQ(failureOf([&] {
                  runTask(driver->addCustomCable({"Mine", "Coax", 0.5}));
              }),
              "Invalid argument(s): No cable type in: Coax");
    // Checked after all three refusals, so it also shows that creating the driver writes nothing
    // to the port.
    EXPECT_TRUE(port->written.empty());
    // The limit counts UTF-8 bytes and includes 20 itself: ten two-byte letters just fit, giving
    // 20 + 1 + 4 = 25.
    EXPECT_EQ(customCableBlock({"ääääääääää", "coax", 0.5}).size(), 25U);
}

TEST(CableDecoding, TypesEntriesAndLists) {
    // A type is found anywhere in the text, and communication wins over coax when both words
    // occur.
    const std::vector<std::pair<std::string, std::optional<CableType>>> types = {
        {"indoor installation", CableType::installation},
        {"Coax", std::nullopt},
        {"coax and communication", CableType::communication},
        {"", std::nullopt}};
    for (const auto& [text, type] : types) {
        EXPECT_EQ(cableTypeFromText(text), type) << text;
    }
    Bytes entry = CableTesterSimulator::entry("AB", "coax", 0.66);
    // A line feed inside the name is dropped and reading goes on past it, so A, B, line feed, C
    // becomes "ABC".
    entry[2] = 0x0A;
    entry[3] = 'C';
    EXPECT_EQ(cableModelFromBytes(entry).Name, "ABC");
    // An entry cut to 45 bytes is refused as a whole rather than decoded in part.
    EXPECT_THROW(cableModelFromBytes(std::span(entry).first(45)), RangeError);

    // Names sit in slots of 21 bytes, so 42 bytes hold two, starting at 0 and 21.
    Bytes list(42, 0x00);
    list[0] = 'a';
    list[21] = 'b';
    EXPECT_EQ(decodeTextSlots(list), (std::vector<std::string>{"a", "b"}));
    // The last slot may lack its final byte, so 41 bytes still give both names; at 40 the list is
    // refused.
    EXPECT_EQ(decodeTextSlots(std::span(list).first(41)), (std::vector<std::string>{"a", "b"}));
    EXPECT_THROW(decodeTextSlots(std::span(list).first(40)), RangeError);
}

} // namespace
} // namespace hc
