// Thermometer channel settings and the unit reads of the thermometers, the pH meter and the radiation
// meter through their simulators: write-then-read round trips for both channel counts, the block layouts,
// limit texts, the request frames with their own types, and what a silent or odd instrument gives.
#include <cmath>
#include <functional>

#include "app/drivers/driver_families.h"
#include "app/drivers/radiation_meter_driver.h"
#include "app/drivers/serial_driver.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using namespace test;

// The pH, radiation and Nubo tests below build their identities here too, so a change to the
// second argument reaches more than the thermometers.
SimulatedIdentity thermometerIdentity(std::string name) {
    return searchIdentity(std::move(name), 2);
}

// Four bytes per value come out, in the order given. The alarm block test relies on that size when
// it cuts 4 bytes to drop exactly one limit.
Bytes floats(const std::vector<double>& values) {
    Bytes out;
    appendFloats(out, values);
    return out;
}

// Tests call thermometer() first: it attaches a simulator for the wanted channel count, keeps it
// in the simulator field and returns the driver that talks to it. Calling it again, as the loops
// over 4 and 12 channels do, replaces both, so settings and recorded requests start afresh. The
// Nubo, pH and radiation tests attach their own simulators and leave the field null.
class ThermometerSettingsTest : public DriverFixture {
protected:
    // The channel count reaches the simulator directly but the driver only through the model name,
    // so the two must agree. Anything other than 4 selects the second model, which makes 4 and 12
    // the counts to pass.
    std::shared_ptr<SerialDriver> thermometer(int channels, Delivery delivery = Delivery::whole) {
        const std::string model = channels == 4 ? "Norvell-Kado 2" : "Norvell-Kado 9";
        simulator =
            attach(std::make_shared<ThermometerSimulator>(thermometerIdentity(model), channels), delivery);
        // A failed cast is reported here but does not stop the test, because a function that
        // returns a value cannot use ASSERT. The null pointer then goes back to the caller.
        auto driver = std::dynamic_pointer_cast<SerialDriver>(createDriver(kDriverPort, model));
        EXPECT_TRUE(driver);
        return driver;
    }
    // The frame written with that code.
    Bytes frameWith(const Bytes& code) const {
        // The first match wins, so a code sent twice yields its earlier frame. A code that was
        // never sent gives empty bytes, which makes the caller's comparison fail instead of
        // crashing.
        for (const auto& request : simulator->requests()) {
            if (request.code == code) {
                return request.frame;
            }
        }
        return {};
    }

    // Null until thermometer() has run; frameWith dereferences it without a check.
    std::shared_ptr<ThermometerSimulator> simulator;
};

TEST_F(ThermometerSettingsTest, ChannelSettingsReadBackOnBothModelsUnderChunkedDelivery) {
    for (int n : {4, 12}) {
        SCOPED_TRACE(n);
        auto driver = thermometer(n, Delivery::bytes64);
        std::vector<ChannelState> states;
        std::vector<ChannelOffset> offsets;
        std::vector<AlarmLimits> limits;
        const ThermometerCouple couples[] = {ThermometerCouple::B, ThermometerCouple::K, ThermometerCouple::S,
                                             ThermometerCouple::E, ThermometerCouple::N, ThermometerCouple::T,
                                             ThermometerCouple::J, ThermometerCouple::R};
        // The values are chosen so that mix-ups show. Offsets run in half steps from -1.25 to 4.25
        // for twelve channels, and limits end in .5 or .25; single precision holds all of these
        // exactly, so comparing with == after the round trip is valid. Upper and lower alarm
        // states follow different patterns: channel 2 has only its upper limit on, channel 3 only
        // its lower. The type index wraps after eight, so channel 8 gets B again.
        for (int i = 0; i < n; ++i) {
            states.push_back({i % 3 != 0, couples[i % 8]});
            offsets.push_back({i % 2 == 0, i * 0.5 - 1.25});
            limits.push_back(
                {i % 2 == 0, i % 3 == 0, std::to_string(100 + i) + ".5", "-" + std::to_string(i) + ".25"});
        }
        // All four settings are written before the first one is read back, so a write that spilled
        // into another block would be noticed.
        runTask(driver->setChannelStatesAndTcTypes(states));
        runTask(driver->setOffsetStatesAndValues(offsets));
        runTask(driver->setAlarmStatesAndValues(limits));
        runTask(driver->setTemperatureUnits("°F"));

        EXPECT_EQ(runTask(driver->getChannelStatesAndTcTypes()), states);
        EXPECT_EQ(runTask(driver->getOffsetStatesAndValues()), offsets);
        const auto readLimits = runTask(driver->getAlarmStatesAndValues());
        // This stops the test on a wrong size, because the loop below indexes up to n - 1.
        ASSERT_EQ(readLimits.size(), static_cast<std::size_t>(n));
        // Limits cannot be compared as whole structures like the states and offsets, since their
        // text changes on the way: "100.5" goes out as a float and comes back with two decimals as
        // "100.50".
        for (int i = 0; i < n; ++i) {
            const auto& limit = readLimits[static_cast<std::size_t>(i)];
            EXPECT_EQ(limit.upperLimitEnabled, i % 2 == 0);
            EXPECT_EQ(limit.lowerLimitEnabled, i % 3 == 0);
            EXPECT_EQ(limit.upperLimitValue, std::to_string(100 + i) + ".50");
            EXPECT_EQ(limit.lowerLimitValue, "-" + std::to_string(i) + ".25");
        }
        EXPECT_EQ(runTask(driver->getTemperatureUnit()), "°F");
        // Only the unit commands eject.
        EXPECT_FALSE(driver->connected());
    }
}

TEST_F(ThermometerSettingsTest, RequestsCarryTheirOwnFrameTypesAndAppendedBlocks) {
    auto driver = thermometer(4);
    runTask(driver->getChannelStatesAndTcTypes());
    runTask(driver->setChannelStatesAndTcTypes({{true, ThermometerCouple::K},
                                                {false, ThermometerCouple::T},
                                                {true, ThermometerCouple::R},
                                                {false, ThermometerCouple::B}}));
    runTask(driver->getAlarmStatesAndValues());
    runTask(driver->getTemperatureUnit());
    runTask(driver->setTemperatureUnits("K"));
    // A frame is AA CC 01, a type byte, a four-byte length with the low byte first, then the code.
    // Reading the states uses type D0.
    EXPECT_EQ(frameWith({0x04, 0x02}), (Bytes{0xAA, 0xCC, 0x01, 0xD0, 0x02, 0, 0, 0, 0x04, 0x02}));
    // Writing uses type 0D, and the length stays 2: it covers the code alone, although eight bytes
    // follow. Those are the four states 1 0 1 0, then the type codes K 3, T 7, R 5 and B 0.
    EXPECT_EQ(frameWith({0x04, 0x03}),
              (Bytes{0xAA, 0xCC, 0x01, 0x0D, 0x02, 0, 0, 0, 0x04, 0x03, 1, 0, 1, 0, 3, 7, 5, 0}));
    EXPECT_EQ(frameWith({0x04, 0x06}), (Bytes{0xAA, 0xCC, 0x01, 0x0E, 0x02, 0, 0, 0, 0x04, 0x06}));
    EXPECT_EQ(frameWith({0x01, 0x06}), (Bytes{0xAA, 0xCC, 0x01, 0x06, 0x02, 0, 0, 0, 0x01, 0x06}));
    // The unit code is a payload byte the length field counts.
    EXPECT_EQ(frameWith({0x01, 0x07}), (Bytes{0xAA, 0xCC, 0x01, 0x07, 0x03, 0, 0, 0, 0x01, 0x07, 0x02}));
    EXPECT_NE(log().find("getChannelStatesAndTypes channelCount=4"), std::string::npos) << log();

    const std::vector<std::pair<std::string, Bytes>> units = {{"K", {2}}, {"°C", {0}}, {"°F", {1}}};
    for (const auto& [unit, code] : units) {
        runTask(driver->setTemperatureUnits(unit));
        EXPECT_EQ(simulator->setting(ThermometerSimulator::kUnitRead), code) << unit;
    }
    // Any other spelling would go out as code 0 (°C): refused, nothing sent.
    simulator->clearRequests();
    // The check has to come before the first frame, since the unit setter would otherwise
    // overwrite the instrument's unit with a wrong one.
    EXPECT_THROW(runTask(driver->setTemperatureUnits("Kelvin")), ArgumentError);
    EXPECT_TRUE(simulator->requests().empty());
    // Code 1 is what the last pass of the loop stored for °F. A refused text that still went out
    // as 0 would have changed it.
    EXPECT_EQ(simulator->setting(ThermometerSimulator::kUnitRead), Bytes{1});
}

// The driver was made for four channels, yet the reply decides: 7 bytes give 7 / 2 = 3 channels,
// with states in bytes 0 to 2 and types in bytes 3 to 5. A state byte of 2 counts as on, so a
// state is tested for non-zero and not for 1.
TEST_F(ThermometerSettingsTest, TheChannelCountOfAStatesReplyIsHalfItsLength) {
    auto driver = thermometer(4);
    struct Case {
        Bytes reply;
        std::vector<ChannelState> expected;
    };
    const std::vector<Case> cases = {
        // Code 9 belongs to no thermocouple and reads as B.
        {{1, 0, 1, 0, 3, 7, 9, 0},
         {{true, ThermometerCouple::K},
          {false, ThermometerCouple::T},
          {true, ThermometerCouple::B},
          {false, ThermometerCouple::B}}},
        // The odd last byte is ignored.
        {{1, 2, 0, 6, 2, 4, 0xFF},
         {{true, ThermometerCouple::S}, {true, ThermometerCouple::J}, {false, ThermometerCouple::N}}},
    };
    for (const auto& c : cases) {
        simulator->setSetting(ThermometerSimulator::kStatesRead, c.reply);
        EXPECT_EQ(runTask(driver->getChannelStatesAndTcTypes()), c.expected) << hexList(c.reply);
    }
}

// For n channels the block holds n upper states, n lower states, n upper floats and n lower
// floats, 10n bytes in all: 40 for four channels and 120 for twelve.
TEST_F(ThermometerSettingsTest, AlarmBlocksPlaceTheLimitRunsAfterBothStateRuns) {
    for (int n : {4, 12}) {
        SCOPED_TRACE(n);
        auto driver = thermometer(n);
        const auto count = static_cast<std::size_t>(n);
        std::vector<double> upper;
        std::vector<double> lower;
        for (int i = 0; i < n; ++i) {
            upper.push_back(10.0 * i);
            lower.push_back(-0.5 * i);
        }
        // These three cover the text forms: 1820.5 is padded to two decimals, NaN becomes a word,
        // and 100.125 keeps its third decimal. The last channel is left alone even with n = 4, so
        // the formula checks on it below still hold.
        upper[0] = 1820.5;
        upper[1] = std::nan("");
        upper[2] = 100.125;
        Bytes block(count, 1);               // upper states
        block.insert(block.end(), count, 0); // lower states
        const Bytes upperBytes = floats(upper);
        const Bytes lowerBytes = floats(lower);
        block.insert(block.end(), upperBytes.begin(), upperBytes.end()); // from byte 2n
        block.insert(block.end(), lowerBytes.begin(), lowerBytes.end()); // from byte 6n
        simulator->setSetting(ThermometerSimulator::kAlarmsRead, block);
        const auto limits = runTask(driver->getAlarmStatesAndValues());
        ASSERT_EQ(limits.size(), count);
        EXPECT_EQ(limits[0].upperLimitValue, "1820.50");
        EXPECT_EQ(limits[1].upperLimitValue, "NaN");
        EXPECT_EQ(limits[2].upperLimitValue, "100.125") << "every digit the float holds";
        EXPECT_EQ(limits[count - 1].upperLimitValue, std::to_string(10 * (n - 1)) + ".00");
        EXPECT_EQ(limits[count - 1].lowerLimitValue, n == 4 ? "-1.50" : "-5.50");
        // Upper states are all 1 and lower states all 0, so reading one run in place of the other
        // would fail here.
        EXPECT_TRUE(limits[count - 1].upperLimitEnabled);
        EXPECT_FALSE(limits[count - 1].lowerLimitEnabled);

        // A limit the reply is too short to hold is not known: an empty text, never 0. One value short
        // leaves only the last lower limit out.
        simulator->setSetting(ThermometerSimulator::kAlarmsRead, Bytes(2 * count + 3, 1));
        // The reply has 2n + 3 bytes, 11 for four channels: every state is present, but the first
        // upper limit is one byte short, so no limit is complete.
        const auto shortLimits = runTask(driver->getAlarmStatesAndValues());
        EXPECT_EQ(shortLimits[count - 1].upperLimitValue, "");
        EXPECT_EQ(shortLimits[count - 1].lowerLimitValue, "");
        Bytes oneShort = block;
        // Dropping one float leaves 10n - 4 bytes. The neighbouring limits are compared with the
        // full read to show that they neither move nor vanish.
        oneShort.resize(block.size() - 4);
        simulator->setSetting(ThermometerSimulator::kAlarmsRead, oneShort);
        const auto oneShortLimits = runTask(driver->getAlarmStatesAndValues());
        EXPECT_EQ(oneShortLimits[count - 1].lowerLimitValue, "");
        EXPECT_EQ(oneShortLimits[count - 2].lowerLimitValue, limits[count - 2].lowerLimitValue);
        EXPECT_EQ(oneShortLimits[count - 1].upperLimitValue, limits[count - 1].upperLimitValue);
    }
}

TEST_F(ThermometerSettingsTest, ALimitThatIsNotANumberIsRefusedBeforeAnythingIsSent) {
    auto driver = thermometer(4);
    for (const std::string bad : {"abc", "12,5", "", "1.2.3"}) {
        port->written.clear();
        std::vector<AlarmLimits> limits(4, {true, true, "1820.50", "-3"});
        // The bad text sits on the third channel behind valid ones, so the driver has to convert
        // the whole list before it sends. Converting while sending would leave bytes on the port.
        limits[2].lowerLimitValue = bad;
        EXPECT_EQ(failureOf([&] { runTask(driver->setAlarmStatesAndValues(limits)); }),
                  "FormatException: Invalid double: " + bad);
        // The port is checked rather than the simulator's requests, so bytes sent to connect would
        // count as well.
        EXPECT_TRUE(port->written.empty()) << bad;
    }
    // The next operation starts normally and writes what it was given.
    runTask(driver->setAlarmStatesAndValues(std::vector<AlarmLimits>(4, {true, false, " 1820.50", "+2"})));
    // A leading blank and a plus sign are accepted, and the text read back is normalised: "
    // 1820.50" returns as "1820.50" and "+2" as "2.00".
    const auto limits = runTask(driver->getAlarmStatesAndValues());
    EXPECT_EQ(limits[3].upperLimitValue, "1820.50");
    EXPECT_EQ(limits[3].lowerLimitValue, "2.00");
}

TEST_F(ThermometerSettingsTest, ReadsOfASilentOrOddInstrument) {
    auto driver = thermometer(4);
    simulator->setFault(ThermometerSimulator::kOffsetsRead, Fault::noReply);
    EXPECT_TRUE(runTask(driver->getOffsetStatesAndValues()).empty());
    // A fault stays set until it is replaced. Without this reset the next check would see silence
    // instead of the short block.
    simulator->setFault(ThermometerSimulator::kOffsetsRead, Fault::none);
    // States without their floats are no offsets: not zeros the instrument does not hold.
    simulator->setSetting(ThermometerSimulator::kOffsetsRead, Bytes{1, 0, 1, 0, 0x00});
    // Four state bytes are followed by a single byte, a quarter of one float, so the result is
    // empty as it is for silence.
    EXPECT_TRUE(runTask(driver->getOffsetStatesAndValues()).empty());

    simulator->setSetting(ThermometerSimulator::kUnitRead, Bytes{5});
    EXPECT_EQ(runTask(driver->getTemperatureUnit()), "Unknown");
    // The reads of their own frames have no default: a silent instrument fails them.
    simulator->setFault(ThermometerSimulator::kUnitRead, Fault::noReply);
    EXPECT_EQ(failureOf([&] { runTask(driver->getTemperatureUnit()); }),
              "Invalid argument(s): No bytes in <response>");
    simulator->setFault(ThermometerSimulator::kStatesRead, Fault::errorFrame);
    EXPECT_EQ(failureOf([&] { runTask(driver->getChannelStatesAndTcTypes()); }),
              "Invalid argument(s): Second frame returns error instead of valid data: General error");
    // Both failures above must have closed their transaction.
    EXPECT_FALSE(driver->transactionActive());
}

TEST_F(ThermometerSettingsTest, FamiliesWithoutAChannelCountFailBeforeSending) {
    attach(std::make_shared<NuboSimulator>(thermometerIdentity("Norvell-Nubo")));
    auto driver = std::dynamic_pointer_cast<SerialDriver>(createDriver(kDriverPort, "Norvell-Nubo"));
    ASSERT_TRUE(driver);
    EXPECT_EQ(failureOf([&] { runTask(driver->getAlarmStatesAndValues()); }),
              "Bad state: channelCount has not been initialized");
    // The missing channel count is noticed before connecting, so not even a connect frame goes
    // out.
    EXPECT_TRUE(port->written.empty());
}

TEST_F(ThermometerSettingsTest, PhAndRadiationUnitsComeFromTheirOwnCommandsWithoutConnecting) {
    auto ph = attach(std::make_shared<PhMeterSimulator>(thermometerIdentity("Norvell-Quil 4")));
    auto phDriver = std::dynamic_pointer_cast<SerialDriver>(createDriver(kDriverPort, "Norvell-Quil 4"));
    ASSERT_TRUE(phDriver);
    const std::vector<std::pair<std::optional<Bytes>, std::string>> phCases = {
        {Bytes{1}, "°F"}, {Bytes{0}, "°C"}, {Bytes{2}, "N/A"}, {std::nullopt, "N/A"}};
    // An empty optional stands for an instrument that does not answer. Unlike the thermometer,
    // whose unit read fails on silence, the pH meter then gives "N/A", the same text as for the
    // unlisted code 2.
    for (const auto& [stored, expected] : phCases) {
        ph->setFault(PhMeterSimulator::kUnitRead, stored ? Fault::none : Fault::noReply);
        if (stored) {
            ph->setSetting(PhMeterSimulator::kUnitRead, *stored);
        }
        port->written.clear();
        EXPECT_EQ(runTask(phDriver->getTemperatureUnit()), expected);
        // 04 06 as a plain command (type 07), alone: no connect, and nothing to eject.
        EXPECT_EQ(port->written, (std::vector<Bytes>{{0xAA, 0xCC, 0x01, 0x07, 0x02, 0, 0, 0, 0x04, 0x06}}));
    }

    auto radiation = attach(std::make_shared<RadiationMeterSimulator>(thermometerIdentity("Norvell-Zeta 3")));
    auto radiationDriver =
        std::dynamic_pointer_cast<RadiationMeterDriver>(createDriver(kDriverPort, "Norvell-Zeta 3"));
    ASSERT_TRUE(radiationDriver);
    using Read = std::function<QCoro::Task<std::string>(RadiationMeterDriver&)>;
    // Both getters are wrapped in one callable type, so a single loop can run them from the table.
    // The wrapper takes the driver by reference, and radiationDriver outlives each task run on it.
    const Read dose = [](RadiationMeterDriver& d) { return d.getRadiationUnit(); };
    const Read pulses = [](RadiationMeterDriver& d) { return d.getPulsesUnit(); };
    struct Case {
        Read read;
        Bytes code;
        std::optional<Bytes> stored;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {dose, RadiationMeterSimulator::kRadiationUnitRead, Bytes{1}, "mrem"},
        {dose, RadiationMeterSimulator::kRadiationUnitRead, Bytes{2}, "N/A"},
        {dose, RadiationMeterSimulator::kRadiationUnitRead, Bytes{0}, "µSv"},
        {pulses, RadiationMeterSimulator::kPulseUnitRead, Bytes{1}, "cpm"},
        {pulses, RadiationMeterSimulator::kPulseUnitRead, std::nullopt, "N/A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The fault is set in every pass, also to none, so that an earlier case on the same code
        // cannot leak into this one.
        radiation->setFault(c.code, c.stored ? Fault::none : Fault::noReply);
        if (c.stored) {
            radiation->setSetting(c.code, *c.stored);
        }
        EXPECT_EQ(runTask(c.read(*radiationDriver)), c.expected);
        EXPECT_FALSE(radiationDriver->transactionActive());
    }
}

} // namespace
} // namespace hc
