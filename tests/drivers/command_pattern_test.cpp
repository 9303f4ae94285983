// The command-method pattern of the serial drivers: connect and eject steps around a named transaction,
// the reply's hex dump, a missing reply, the write form that fails where a read answers its default, and
// the idle wait against another open transaction.
#include <cerrno>
#include <functional>

#include "app/drivers/driver_families.h"
#include "app/drivers/serial_driver.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using namespace test;

// Sends the language read and the language write through the serial driver to a simulated
// thermometer, and judges them by the frames on the port, the log and the state left behind. SetUp
// attaches the simulator before it creates the driver; the tests then vary the CommandForm, the
// simulator's answer or the port's error. A missing reply or a port that will not open makes
// plainCommand return an empty result, while plainWrite throws. In both cases the transaction has
// to be closed again, because an operation that skips the idle wait is refused while another one
// is open.
class CommandPatternTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        simulator = attach(std::make_shared<ThermometerSimulator>(
            SimulatedIdentity{{1, 0, 0}, Bytes(10, 0), "Norvell-Kado 2"}, 4));
        // 01 16 is the code that cmdReadLanguage sends, so a test that sets no other answer reads
        // back the single data byte 03.
        simulator->answerData({0x01, 0x16}, {0x03});
        auto created = createDriver(kDriverPort, "Norvell-Kado 2");
        driver = std::dynamic_pointer_cast<SerialDriver>(created);
        // The cast gives null for a driver of another type. A fatal failure in SetUp keeps the
        // test body from running, so no test dereferences a null driver.
        ASSERT_TRUE(driver);
    }

    std::shared_ptr<ThermometerSimulator> simulator;
    std::shared_ptr<SerialDriver> driver;
};

TEST_F(CommandPatternTest, ConnectsRunsTheNamedTransactionEjectsAndLogsTheReply) {
    const auto reply = runTask(driver->plainCommand("getLanguage", Commands::cmdReadLanguage, CommandForm{}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, Bytes{0x03});
    // The order matters as much as the content: connect (code 01 01), the read itself (01 16),
    // then eject (01 02). The last two bytes of these frames are the command code.
    EXPECT_EQ(port->written, (std::vector<Bytes>{{0xAA, 0xCC, 0x01, 0xC0, 0x02, 0, 0, 0, 0x01, 0x01},
                                                 {0xAA, 0xCC, 0x01, 0x07, 0x02, 0, 0, 0, 0x01, 0x16},
                                                 {0xAA, 0xCC, 0x01, 0xE0, 0x02, 0, 0, 0, 0x01, 0x02}}));
    EXPECT_FALSE(driver->connected());
    EXPECT_NE(log().find("_startTransaction getLanguage ["), std::string::npos);
    EXPECT_NE(log().find("getLanguage: 03"), std::string::npos);
}

TEST_F(CommandPatternTest, WithoutTheEjectStepTheInstrumentStaysConnected) {
    // The third flag is the eject step. With it off, only the connect and read frames go out,
    // which gives the count of two below.
    runTask(driver->plainCommand("readFluidType", Commands::cmdReadLanguage, CommandForm{true, true, false}));
    EXPECT_TRUE(driver->connected());
    EXPECT_EQ(port->written.size(), 2u);
}

TEST_F(CommandPatternTest, AMissingReplyGivesNoneWithoutAHexDump) {
    simulator->on({0x01, 0x16}, [](const InstrumentSimulator::Request&) { return std::nullopt; });
    EXPECT_FALSE(runTask(driver->plainCommand("getLanguage", Commands::cmdReadLanguage, CommandForm{})));
    // The start line logs the name followed by a space and a bracket, so "getLanguage: " with the
    // colon can only match the dump of a reply.
    EXPECT_EQ(log().find("getLanguage: "), std::string::npos);
    EXPECT_NE(log().find("Error sending request to device: "), std::string::npos);
    EXPECT_FALSE(driver->transactionActive());
}

TEST_F(CommandPatternTest, AWriteFailsAfterItsTransactionAndEjectWhenTheInstrumentDidNotTakeIt) {
    const Bytes eject = {0xAA, 0xCC, 0x01, 0xE0, 0x02, 0, 0, 0, 0x01, 0x02};
    struct Case {
        std::string name;
        std::function<void(ThermometerSimulator&)> fault;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"silent",
         [](ThermometerSimulator& s) {
             s.setFault({0x01, 0x17}, Fault::noReply);
         },
         "Exception: setLanguage: Response is null"},
        {"error frame",
         [](ThermometerSimulator& s) {
             s.setFault({0x01, 0x17}, Fault::errorFrame, 0x21);
         },
         "Invalid argument(s): Second frame returns error instead of valid data: Data logger is running"},
        {"cut short",
         [](ThermometerSimulator& s) {
             s.setFault({0x01, 0x17}, Fault::shortReply);
         },
         "Invalid argument(s): Second frame contains 8 bytes but 11 expected."},
    };
    port->readsUntilSilence = true; // the reply cut short ends by silence on purpose
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The simulator keeps a fault until it is replaced, so it is reset before the next case
        // sets its own. Clearing the written frames makes the count of three below belong to this
        // case alone.
        simulator->setFault({0x01, 0x17}, Fault::none);
        c.fault(*simulator);
        port->written.clear();
        EXPECT_EQ(failureOf([&] {
                      runTask(driver->plainWrite("setLanguage", Commands::cmdWriteLanguage, CommandForm{},
                                                 std::vector<int>{8}));
                  }),
                  c.expected);
        // Connect, write and eject: a failed write must still reach the eject. The fatal form
        // guards back(), which is undefined on an empty vector.
        ASSERT_EQ(port->written.size(), 3u);
        EXPECT_EQ(port->written.back(), eject);
        EXPECT_FALSE(driver->transactionActive());
        EXPECT_FALSE(driver->connected());
    }
    // The exchange logged each failure; no hex dump of a reply.
    EXPECT_NE(log().find("Error sending request to device: Invalid argument(s): No bytes in <response>"),
              std::string::npos)
        << log();
    // This has to be checked before the successful write further down, which logs "setLanguage:
    // 00" itself.
    EXPECT_EQ(log().find("setLanguage: "), std::string::npos);

    // A taken write gives the reply data; the next operation starts normally.
    simulator->setFault({0x01, 0x17}, Fault::none);
    EXPECT_EQ(runTask(driver->plainWrite("setLanguage", Commands::cmdWriteLanguage, CommandForm{},
                                         std::vector<int>{8})),
              Bytes{0x00});
    EXPECT_NE(log().find("setLanguage: 00"), std::string::npos);
}

TEST_F(CommandPatternTest, AWriteWhosePortCannotBeOpenedFailsWithThePortsError) {
    port->openError = SerialPortError("Device or resource busy", EBUSY, SerialPortFailure::busy);
    EXPECT_EQ(failureOf([&] {
                  runTask(driver->plainWrite("setLanguage", Commands::cmdWriteLanguage,
                                             CommandForm{false, false, false}, std::vector<int>{8}));
              }),
              "Device or resource busy, errno = 16");
    // The failure to open the port comes after the name was taken, so the write must release the
    // transaction on this path as well.
    EXPECT_FALSE(driver->transactionActive());
    // A read through the same failure answers with nothing instead.
    EXPECT_FALSE(runTask(
        driver->plainCommand("getLanguage", Commands::cmdReadLanguage, CommandForm{false, false, false})));
}

TEST_F(CommandPatternTest, TheIdleWaitLetsAnOpenTransactionFinishFirst) {
    driver->_startTransaction("getRecords");
    bool done = false;
    // The coroutine is started without runTask, which would wait for a result while the test still
    // has to end the transaction. The driver and the flag are passed as parameters because the
    // coroutine frame keeps those; captures would live in the temporary closure, which is gone
    // after the first suspension.
    auto run = [](std::shared_ptr<SerialDriver> d, bool& finished) -> QCoro::Task<> {
        co_await d->plainCommand("getLanguage", Commands::cmdReadLanguage, CommandForm{true, true, false});
        finished = true;
    }(driver, done);
    time.advance(Millis(3000));
    // The predicate is never true, so this runs the event loop for the full 20 ms and gives a
    // coroutine that resumed too early the chance to show itself.
    spinUntil([] { return false; }, Millis(20));
    EXPECT_FALSE(done);
    EXPECT_TRUE(port->written.empty());
    driver->_endTransaction("getRecords");
    // The waiting operation notices the free transaction only when the test clock moves on, so the
    // time is advanced before spinning.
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
    // The refused operation must not have taken over or closed the open transaction, so it is
    // ended here under its own name.
    driver->_endTransaction("getRecords");
}

} // namespace
} // namespace hc
