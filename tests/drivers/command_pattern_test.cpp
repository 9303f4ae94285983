// The command-method pattern of the serial drivers: connect and eject steps around a named transaction,
// the reply's hex dump, a missing reply, and the idle wait against another open transaction.
#include "app/drivers/driver_families.h"
#include "app/drivers/serial_driver.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using namespace test;

class CommandPatternTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        simulator = attach(std::make_shared<ThermometerSimulator>(
            SimulatedIdentity{{1, 0, 0}, Bytes(10, 0), "Norvell-Kado 2"}, 4));
        simulator->answerData({0x01, 0x16}, {0x03});
        auto created = createDriver(kDriverPort, "Norvell-Kado 2");
        driver = std::dynamic_pointer_cast<SerialDriver>(created);
        ASSERT_TRUE(driver);
    }

    std::shared_ptr<ThermometerSimulator> simulator;
    std::shared_ptr<SerialDriver> driver;
};

TEST_F(CommandPatternTest, ConnectsRunsTheNamedTransactionEjectsAndLogsTheReply) {
    const auto reply = runTask(driver->plainCommand("getLanguage", Commands::cmdReadLanguage, CommandForm{}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, Bytes{0x03});
    EXPECT_EQ(port->written, (std::vector<Bytes>{{0xAA, 0xCC, 0x01, 0xC0, 0x02, 0, 0, 0, 0x01, 0x01},
                                                 {0xAA, 0xCC, 0x01, 0x07, 0x02, 0, 0, 0, 0x01, 0x16},
                                                 {0xAA, 0xCC, 0x01, 0xE0, 0x02, 0, 0, 0, 0x01, 0x02}}));
    EXPECT_FALSE(driver->connected());
    EXPECT_NE(log().find("_startTransaction getLanguage ["), std::string::npos);
    EXPECT_NE(log().find("getLanguage: 03"), std::string::npos);
}

TEST_F(CommandPatternTest, WithoutTheEjectStepTheInstrumentStaysConnected) {
    runTask(driver->plainCommand("readFluidType", Commands::cmdReadLanguage, CommandForm{true, true, false}));
    EXPECT_TRUE(driver->connected());
    EXPECT_EQ(port->written.size(), 2u);
}

TEST_F(CommandPatternTest, AMissingReplyGivesNoneWithoutAHexDump) {
    simulator->on({0x01, 0x16}, [](const InstrumentSimulator::Request&) { return std::nullopt; });
    EXPECT_FALSE(runTask(driver->plainCommand("getLanguage", Commands::cmdReadLanguage, CommandForm{})));
    EXPECT_EQ(log().find("getLanguage: "), std::string::npos);
    EXPECT_NE(log().find("Error sending request to device: "), std::string::npos);
    EXPECT_FALSE(driver->transactionActive());
}

TEST_F(CommandPatternTest, TheIdleWaitLetsAnOpenTransactionFinishFirst) {
    driver->_startTransaction("getRecords");
    bool done = false;
    auto run = [](std::shared_ptr<SerialDriver> d, bool& finished) -> QCoro::Task<> {
        co_await d->plainCommand("getLanguage", Commands::cmdReadLanguage, CommandForm{true, true, false});
        finished = true;
    }(driver, done);
    time.advance(Millis(3000));
    spinUntil([] { return false; }, Millis(20));
    EXPECT_FALSE(done);
    EXPECT_TRUE(port->written.empty());
    driver->_endTransaction("getRecords");
    time.advance(Millis(10));
    EXPECT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(port->written.size(), 2u);
}

TEST_F(CommandPatternTest, WithoutTheIdleWaitAnOpenTransactionFailsTheOperationAtOnce) {
    driver->_startTransaction("getRecords");
    EXPECT_EQ(failureOf([&] {
                  runTask(driver->plainCommand("getLanguage", Commands::cmdReadLanguage,
                                               CommandForm{false, false, false}));
              }),
              "Exception: Transaction getRecords is active. getLanguage wants to start");
    EXPECT_TRUE(port->written.empty());
    driver->_endTransaction("getRecords");
}

} // namespace
} // namespace hc
