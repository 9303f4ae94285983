// Identification and connection of every serial family through its simulator: model name, serial number
// and firmware under every chunking, the channel count the search records, the cache, the families'
// failure texts and the exact request frames.
#include <functional>
#include <set>

#include "app/drivers/data_logger_driver.h"
#include "app/drivers/driver_families.h"
#include "app/drivers/oil_tester_driver.h"
#include "app/drivers/serial_driver.h"
#include "app/drivers/vibration_meter_driver.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/data_logger_simulator.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/simulators/vibration_meter_simulator.h"

namespace hc {
namespace {

using namespace test;

// The serial number is ten bytes with one digit each, which read as "0000000012". The firmware
// numbers print in decimal, 2.0.15.
SimulatedIdentity modelIdentity(std::string name) {
    return {{2, 0, 15}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2}, std::move(name)};
}

// `device` supplies the name that is asked for and `expected` what the instrument answers; the two
// names may differ. The channel count belongs to the answered name.
struct ModelCase {
    Device device;
    std::function<std::shared_ptr<InstrumentSimulator>()> simulator;
    DeviceInfo expected;
    int channelCount;
};

// Mirrors the firmware and serial number in modelIdentity(); the two have to be changed together.
DeviceInfo common(std::string name) {
    return {"2.0.15", std::move(name), "0000000012"};
}

// The identification test checks this list against the device enumeration, so a new device needs
// an entry here or an exception there.
std::vector<ModelCase> modelCases() {
    return {
        {Device::norvellRiva5Plus,
         [] { return std::make_shared<FlowMeterSimulator>(modelIdentity("Norvell-Riva 5+")); },
         common("Norvell-Riva 5+"), 8},
        {Device::norvellRiva5,
         [] { return std::make_shared<FlowMeterSimulator>(modelIdentity("Norvell-Riva 5")); },
         common("Norvell-Riva 5"), 3},
        // A line feed in the name reads as a blank.
        {Device::norvellRiva,
         [] { return std::make_shared<FlowMeterSimulator>(modelIdentity("Norvell-Riva 5\n")); },
         common("Norvell-Riva 5 "), 3},
        {Device::norvellKado2,
         [] { return std::make_shared<ThermometerSimulator>(modelIdentity("Norvell-Kado 2"), 4); },
         common("Norvell-Kado 2"), 4},
        {Device::norvellKado9,
         [] { return std::make_shared<ThermometerSimulator>(modelIdentity("Norvell-Kado 9"), 12); },
         common("Norvell-Kado 9"), 12},
        {Device::norvellMoro8,
         [] {
             // The last argument picks the model the simulator reports: 2 gives the Moro 8 with 3
             // channels, while 0 and 1 in the next two cases give the Moro 6 with 7. Unlike the
             // common families, the firmware has four numbers and the serial number is free text.
             return std::make_shared<DataLoggerSimulator>("SN-0815", Bytes{1, 4, 7, 2}, 2);
         },
         {"1.4.7.2", "Norvell-Moro 8", "SN-0815"},
         3},
        {Device::norvellMoro6,
         [] {
             return std::make_shared<DataLoggerSimulator>("A1", Bytes{3, 0, 1, 0}, 1);
         },
         {"3.0.1.0", "Norvell-Moro 6", "A1"},
         7},
        // The family entry accepts either model; no serial text reads as "N/A".
        {Device::norvellMoro,
         [] {
             // The empty text stands for a logger without a serial number, for which the driver
             // puts in "N/A".
             return std::make_shared<DataLoggerSimulator>("", Bytes{3, 0, 1, 0}, 0);
         },
         {"3.0.1.0", "Norvell-Moro 6", "N/A"},
         7},
        {Device::norvellSeno7X,
         [] {
             // This family prints its bytes in hex without padding: firmware 1, 10, 255 reads as
             // "1.a.ff". The nine serial bytes give 12, 34, 0, 1, 2, 3, 4, 5, ab, and a final 0
             // follows them. The first argument 2 makes it a Seno 72; 1 makes it a Seno 71.
             return std::make_shared<VibrationMeterSimulator>(2, Bytes{1, 10, 255},
                                                              Bytes{0x12, 0x34, 0, 1, 2, 3, 4, 5, 0xAB});
         },
         {"1.a.ff", "Norvell-Seno 72", "1234012345ab0"},
         4},
        {Device::norvellBrioQ,
         [] { return std::make_shared<ForceGaugeSimulator>(modelIdentity("Norvell-Brio Q")); },
         common("Norvell-Brio Q"), 1},
        {Device::haldenCalder,
         [] { return std::make_shared<ForceGaugeSimulator>(modelIdentity("Halden Calder")); },
         common("Halden Calder"), 1},
        {Device::norvellNubo, [] { return std::make_shared<NuboSimulator>(modelIdentity("Norvell-Nubo")); },
         common("Norvell-Nubo"), 0},
        {Device::norvellQuil4,
         [] { return std::make_shared<PhMeterSimulator>(modelIdentity("Norvell-Quil 4")); },
         common("Norvell-Quil 4"), 3},
        {Device::norvellZeta3,
         [] { return std::make_shared<RadiationMeterSimulator>(modelIdentity("Norvell-Zeta 3")); },
         common("Norvell-Zeta 3"), 3},
        {Device::norvellElva2,
         [] { return std::make_shared<MoistureMeterSimulator>(modelIdentity("Norvell-Elva 2")); },
         common("Norvell-Elva 2"), 4},
        {Device::norvellYuna1,
         [] { return std::make_shared<CableTesterSimulator>(modelIdentity("Norvell-Yuna 1")); },
         common("Norvell-Yuna 1"), 1},
    };
}

class IdentificationTest : public DriverFixture {};

TEST_F(IdentificationTest, EverySerialModelIsIdentifiedUnderEveryChunking) {
    std::set<Device> covered;
    for (const auto& model : modelCases()) {
        covered.insert(model.device);
        for (const Delivery delivery : allDeliveries()) {
            SCOPED_TRACE(displayName(model.device) + ", " + deliveryName(delivery));
            // A new simulator and driver for each chunking, because the driver caches its answer
            // and would otherwise not read again.
            attach(model.simulator(), delivery);
            auto driver = createDriver(kDriverPort, displayName(model.device));
            ASSERT_TRUE(driver);
            const DeviceInfo info = runTask(driver->getDeviceInfo());
            EXPECT_EQ(info, model.expected);
            // What the search accepts: the answered name contains the requested one.
            EXPECT_NE(info.name.find(displayName(model.device)), std::string::npos);
            // Asked with the answered name, not the requested one: plain "Norvell-Moro" has a
            // count of 0, while the "Norvell-Moro 6" it answers with has 7.
            EXPECT_EQ(driver->channelCountForModel(info.name), model.channelCount);
            EXPECT_FALSE(driver->connected());
            EXPECT_FALSE(driver->transactionActive());

            // The answer is cached: a second read sends nothing.
            const auto sent = port->written.size();
            EXPECT_EQ(runTask(driver->getDeviceInfo()), model.expected);
            EXPECT_EQ(port->written.size(), sent);
        }
    }
    // Walks the enumeration itself, so a device added without a case above fails here by name.
    // norvellPavo1 is the one exception.
    for (const Device device : enumValues<Device>()) {
        if (device != Device::norvellPavo1) {
            EXPECT_TRUE(covered.contains(device)) << displayName(device);
        }
    }
}

TEST_F(IdentificationTest, EveryFamilyAnswersAChannelCountForTheSearch) {
    struct Count {
        std::string modelName;
        int expected;
    };
    // The count depends on the name alone, so no simulator is attached. A bare family name such as
    // "Norvell-Riva" or "Norvell-Moro" does not settle the model and gives 0, and Norvell-Nubo
    // gives 0 as well.
    const std::vector<Count> counts = {
        {"Norvell-Riva 5+", 8}, {"Norvell-Riva 5", 3}, {"Norvell-Riva", 0},   {"Norvell-Kado 2", 4},
        {"Norvell-Kado 9", 12}, {"Norvell-Moro 6", 7}, {"Norvell-Moro 8", 3}, {"Norvell-Moro", 0},
        {"Norvell-Seno 71", 4}, {"Norvell-Brio Q", 1}, {"Halden Calder", 1},  {"Norvell-Nubo", 0},
        {"Norvell-Quil 4", 3},  {"Norvell-Zeta 3", 3}, {"Norvell-Elva 2", 4}, {"Norvell-Yuna 1", 1},
        {"Gora 3", 2},
    };
    for (const auto& count : counts) {
        SCOPED_TRACE(count.modelName);
        auto driver = createDriver(kDriverPort, count.modelName);
        ASSERT_TRUE(driver);
        EXPECT_EQ(driver->channelCountForModel(count.modelName), count.expected);
    }
    // A name that no family claims yields no driver, so callers have to check the result for null.
    EXPECT_FALSE(createDriver(kDriverPort, "Acme Meter"));
}

TEST_F(IdentificationTest, CommonIdentificationFailsWhenTheReadGetsNoUsableReply) {
    for (const Fault fault : {Fault::noReply, Fault::errorFrame, Fault::shortReply}) {
        SCOPED_TRACE(static_cast<int>(fault));
        auto simulator = attach(std::make_shared<ThermometerSimulator>(modelIdentity("Norvell-Kado 2"), 4));
        // Only the identification read is disturbed. Connect and eject have codes of their own and
        // still work, so the failure arises in the middle of the exchange.
        simulator->setFault({0x01, 0x03}, fault);
        // A reply cut short never reaches the length awaited, so the port has to end the read when
        // the line falls silent. The assignment also switches this off for the other faults.
        port->readsUntilSilence = fault == Fault::shortReply;
        auto driver = createDriver(kDriverPort, "Norvell-Kado 2");
        // The three faults look the same to the caller; what went wrong in detail is left to the
        // log, which is checked after the loop.
        EXPECT_EQ(failureOf([&] { runTask(driver->getDeviceInfo()); }),
                  "Exception: getDeviceInfo: Response is null");
        // The exchange ran and ejected; nothing stays locked.
        EXPECT_FALSE(driver->transactionActive());
        EXPECT_FALSE(driver->connected());
    }
    EXPECT_NE(log().find("Error sending request to device: "), std::string::npos);
}

TEST_F(IdentificationTest, CommonIdentificationFailsWhenTheConnectionIsRefused) {
    auto simulator = attach(std::make_shared<PhMeterSimulator>(modelIdentity("Norvell-Quil 4")));
    // Silences the connect command itself, so the identification read is never reached.
    simulator->setFault({0x01, 0x01}, Fault::noReply);
    auto driver = createDriver(kDriverPort, "Norvell-Quil 4");
    EXPECT_EQ(failureOf([&] { runTask(driver->getDeviceInfo()); }),
              "Exception: getDeviceInfo: Could not connect to device!");
    EXPECT_NE(log().find("ERROR: getDeviceInfo: Could not connect to device!"), std::string::npos);
    // Only the connect frame went out.
    EXPECT_EQ(port->written.size(), 1u);
}

TEST_F(IdentificationTest, CommonIdentificationDecodesTheDocumentedPayload) {
    // Three firmware bytes, ten serial digits, then the name up to the end. The line feed at the
    // end of the name becomes a blank, and zeros within the serial number are kept.
    const Bytes payload = {1, 4, 7, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 'A', 'B', 'C', '\n'};
    EXPECT_EQ(decodeCommonDeviceInfo(payload), (DeviceInfo{"1.4.7", "ABC ", "0000000012"}));
    // Serial bytes are printed as decimal numbers, not checked to be digits: 3, 12 and eight zeros
    // give "312" and eight zeros, eleven characters. The payload ends right after them, so an
    // empty name is accepted.
    EXPECT_EQ(decodeCommonDeviceInfo({2, 0, 15, 3, 12, 0, 0, 0, 0, 0, 0, 0, 0}).serialNumber, "31200000000");
    // Four bytes reach only one byte into the serial number, so decoding has to fail rather than
    // return part of it.
    EXPECT_NE(failureOf([] { decodeCommonDeviceInfo({1, 2, 3, 4}); }), "no failure");
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it. The name is thus not
    // valid text, and decoding fails instead of replacing the bytes.
    EXPECT_NE(failureOf([] {
                  decodeCommonDeviceInfo({1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC3, 0x28});
              }),
              "no failure");
}

TEST_F(IdentificationTest, CommonFamiliesSendTheirIdentificationFrames) {
    struct Frames {
        std::function<std::shared_ptr<InstrumentSimulator>()> simulator;
        std::string model;
        Bytes identification;
    };
    // The cable tester identifies under its own code 05 01 where the other two use 01 03. Connect
    // and eject are the same for the three, as the loop below checks.
    const std::vector<Frames> cases = {
        {[] { return std::make_shared<ThermometerSimulator>(modelIdentity("Norvell-Kado 2"), 4); },
         "Norvell-Kado 2",
         {0xAA, 0xCC, 0x01, 0x07, 0x02, 0, 0, 0, 0x01, 0x03}},
        {[] { return std::make_shared<CableTesterSimulator>(modelIdentity("Norvell-Yuna 1")); },
         "Norvell-Yuna 1",
         {0xAA, 0xCC, 0x01, 0x07, 0x02, 0, 0, 0, 0x05, 0x01}},
        {[] { return std::make_shared<MoistureMeterSimulator>(modelIdentity("Norvell-Elva 2")); },
         "Norvell-Elva 2",
         {0xAA, 0xCC, 0x01, 0x07, 0x02, 0, 0, 0, 0x01, 0x03}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        attach(c.simulator());
        port->written.clear();
        auto driver = createDriver(kDriverPort, c.model);
        runTask(driver->getDeviceInfo());
        // Connect, identification, eject, in that order. The ASSERT stops the test before the
        // indexing below can run past a shorter list.
        ASSERT_EQ(port->written.size(), 3u);
        EXPECT_EQ(port->written[0], (Bytes{0xAA, 0xCC, 0x01, 0xC0, 0x02, 0, 0, 0, 0x01, 0x01}));
        EXPECT_EQ(port->written[1], c.identification);
        EXPECT_EQ(port->written[2], (Bytes{0xAA, 0xCC, 0x01, 0xE0, 0x02, 0, 0, 0, 0x01, 0x02}));
    }
}

TEST_F(IdentificationTest, DataLoggerSendsItsThreePacketsWithoutConnecting) {
    attach(std::make_shared<DataLoggerSimulator>("7", Bytes{1, 2, 3, 4}, 1));
    DataLoggerDriver driver(kDriverPort);
    runTask(driver.getDeviceInfo());
    // One packet for each step: the identification first, then the firmware and the type. None of
    // them is a connect or an eject, so the driver never counts as connected.
    EXPECT_EQ(port->written, (std::vector<Bytes>{{0xAA, 0xCC, 0x01, 0x0D, 0x02, 0x80, 0x00},
                                                 {0xAA, 0xCC, 0x01, 0x0B, 0x01, 0x88},
                                                 {0xAA, 0xCC, 0x01, 0x10, 0x01, 0x90}}));
    EXPECT_TRUE(driver.fullSensorSet());
    EXPECT_FALSE(driver.connected());
}

// Each block has its own simulator and driver, so the cache starts empty and a fault does not
// reach the next block. Only the first step ends the whole call; the later two are logged and
// leave their field empty.
TEST_F(IdentificationTest, DataLoggerStepsFailOnTheirOwn) {
    {
        auto simulator = attach(std::make_shared<DataLoggerSimulator>("S9", Bytes{1, 2, 0, 5}, 2));
        // Without the first answer there is nothing to report, so this failure reaches the caller
        // and no partial result is returned.
        simulator->setFault(DataLoggerSimulator::kIdentification, Fault::noReply);
        DataLoggerDriver driver(kDriverPort);
        EXPECT_EQ(failureOf([&] { runTask(driver.getDeviceInfo()); }),
                  "Exception: NorvellDeviceV error in obtaining getDeviceInfo response.");
        EXPECT_FALSE(driver.transactionActive());
    }
    {
        // A failed firmware step leaves the firmware empty; name and serial number are still read.
        auto simulator = attach(std::make_shared<DataLoggerSimulator>("S9", Bytes{1, 2, 0, 5}, 2));
        // The code in the error frame decides the logged text: 0x45 becomes the message about the
        // missing SD card.
        simulator->setFault(DataLoggerSimulator::kFirmware, Fault::errorFrame, 0x45);
        DataLoggerDriver driver(kDriverPort);
        EXPECT_EQ(runTask(driver.getDeviceInfo()), (DeviceInfo{"", "Norvell-Moro 8", "S9"}));
        // With the firmware unread the driver must not claim the full sensor set, which it does
        // report after the successful identification in the test above.
        EXPECT_FALSE(driver.fullSensorSet());
        EXPECT_NE(
            log().find(
                "Error getting firmware version: Invalid argument(s): SD-CardError: SD-Card Not Present"),
            std::string::npos);
    }
    {
        // A failed type step leaves the name empty, so the next call reads again. The reply cut short
        // ends when the line falls silent.
        auto simulator = attach(std::make_shared<DataLoggerSimulator>("S9", Bytes{1, 2, 0, 5}, 2));
        simulator->setFault(DataLoggerSimulator::kLoggerType, Fault::shortReply);
        port->readsUntilSilence = true;
        DataLoggerDriver driver(kDriverPort);
        EXPECT_EQ(runTask(driver.getDeviceInfo()), (DeviceInfo{"1.2.0.5", "", "S9"}));
        EXPECT_NE(log().find("Error getting device name: "), std::string::npos);
        simulator->setFault(DataLoggerSimulator::kLoggerType, Fault::none);
        const auto sent = port->written.size();
        EXPECT_EQ(runTask(driver.getDeviceInfo()).name, "Norvell-Moro 8");
        // All three packets go out again, not only the one that failed: a result without a name
        // does not count as cached.
        EXPECT_EQ(port->written.size(), sent + 3);
    }
}

TEST_F(IdentificationTest, VibrationMeterConnectsReadsAndEjectsWithItsOwnFrames) {
    attach(std::make_shared<VibrationMeterSimulator>(1, Bytes{2, 0, 0x1F}, Bytes(9, 0)));
    VibrationMeterDriver driver(kDriverPort);
    std::vector<std::int64_t> expectedSizes;
    // Samples the driver at the moment each frame is written, since the expected size exists only
    // during an exchange. The hook refers to local variables of this test, so it must not be
    // called after the test ends.
    port->onWrite = [&](const Bytes&) { expectedSizes.push_back(driver.expectedReplySize()); };
    EXPECT_EQ(runTask(driver.getDeviceInfo()), (DeviceInfo{"2.0.1f", "Norvell-Seno 71", "0000000000"}));
    EXPECT_EQ(port->written, (std::vector<Bytes>{{0xAA, 0xCC, 0x01, 0xC0, 0x01, 0, 0, 0, 0x80},
                                                 {0xAA, 0xCC, 0x01, 0x0D, 0x01, 0, 0, 0, 0x81},
                                                 {0xAA, 0xCC, 0x01, 0xE0, 0x01, 0, 0, 0, 0x84}}));
    // Twice the frame plus 1 and plus 2 around its own 23-byte identification reply; nothing outlives
    // its exchange.
    EXPECT_EQ(expectedSizes, (std::vector<std::int64_t>{19, 23, 20}));
    EXPECT_EQ(driver.expectedReplySize(), 0);
    EXPECT_FALSE(driver.connected());
}

TEST_F(IdentificationTest, VibrationMeterPassesOnFailedReplyChecksWithTheTransactionEnded) {
    struct Case {
        Fault fault;
        std::string text;
    };
    // An empty reply fails the minimum length of 10 bytes. The other two are long enough for that
    // check and fail at the checksum. The texts arrive as the check wrote them, without the
    // "getDeviceInfo:" that the common families put in front.
    const std::vector<Case> cases = {
        {Fault::noReply, "Invalid argument(s): Inconsistent packet: 0 bytes but at least 10 bytes expected."},
        {Fault::errorFrame, "Invalid argument(s): Packet CRC error"},
        {Fault::shortReply, "Invalid argument(s): Packet CRC error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto simulator = attach(std::make_shared<VibrationMeterSimulator>(2, Bytes{1, 2, 3}, Bytes(9, 1)));
        simulator->setFault(VibrationMeterSimulator::kIdentification, c.fault, 0x21);
        // The ten-byte error answer and the cut reply stay below the 23 bytes awaited: they end by silence.
        port->readsUntilSilence = true;
        VibrationMeterDriver driver(kDriverPort);
        EXPECT_EQ(failureOf([&] { runTask(driver.getDeviceInfo()); }), c.text);
        EXPECT_FALSE(driver.transactionActive());
    }
}

TEST_F(IdentificationTest, VibrationMeterCountsAsConnectedWhateverTheConnectReplyHolds) {
    auto simulator = attach(std::make_shared<VibrationMeterSimulator>(2, Bytes{1, 2, 3}, Bytes(9, 1)));
    // The opposite of the common families, where an unanswered connect ends the identification:
    // here silence still leaves the driver connected, and a later command would be the first to
    // notice.
    simulator->setFault(VibrationMeterSimulator::kConnect, Fault::noReply);
    VibrationMeterDriver driver(kDriverPort);
    EXPECT_TRUE(runTask(driver.connect()));
    EXPECT_TRUE(driver.connected());
    EXPECT_TRUE(runTask(driver.eject()));
    EXPECT_FALSE(driver.connected());
}

TEST_F(IdentificationTest, BootloaderJumpConnectsSendsThePlainCommandAndDoesNotEject) {
    auto simulator = attach(std::make_shared<RadiationMeterSimulator>(modelIdentity("Norvell-Zeta 3")));
    auto driver = createDriver(kDriverPort, "Norvell-Zeta 3");
    runTask(driver->switchToDfu());
    // Connect and the command, with no eject as the third frame that other operations send. The
    // driver therefore still counts as connected afterwards.
    EXPECT_EQ(port->written, (std::vector<Bytes>{{0xAA, 0xCC, 0x01, 0xC0, 0x02, 0, 0, 0, 0x01, 0x01},
                                                 {0xAA, 0xCC, 0x01, 0x07, 0x02, 0, 0, 0, 0x01, 0x1A}}));
    EXPECT_TRUE(driver->connected());
    EXPECT_FALSE(driver->transactionActive());

    // A silent instrument: nothing reaches the caller.
    simulator->setFault({0x01, 0x1A}, Fault::noReply);
    // failureOf returns this text when nothing was thrown. A caller cannot tell from this call
    // whether the instrument took the command.
    EXPECT_EQ(failureOf([&] { runTask(driver->switchToDfu()); }), "no failure");
    EXPECT_FALSE(driver->transactionActive());
}

TEST_F(IdentificationTest, OilTesterConnectsWithoutAnyExchange) {
    // No simulator is attached, because connect and eject only change the driver's own state and
    // send no frame.
    auto driver = createDriver(kDriverPort, "Gora 3");
    ASSERT_TRUE(std::dynamic_pointer_cast<OilTesterDriver>(driver));
    EXPECT_TRUE(runTask(driver->connect()));
    EXPECT_TRUE(driver->connected());
    // Eject returns false here although it does clear the connected state, so the state has to be
    // read from connected(), not from the result.
    EXPECT_FALSE(runTask(driver->eject()));
    EXPECT_FALSE(driver->connected());
    EXPECT_TRUE(port->written.empty());
}

} // namespace
} // namespace hc
