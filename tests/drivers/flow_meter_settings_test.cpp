// The flow meter's measuring setup through its simulator: every setting written and read back, the bytes
// the arguments become, the decoding of codes without an entry, the defaults of silent reads, and writes
// that fail when the instrument did not take them.
#include <gmock/gmock.h>

#include <functional>

#include "app/drivers/driver_families.h"
#include "app/drivers/flow_meter_driver.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using namespace test;

// Runs a FlowMeterDriver against a FlowMeterSimulator and checks both ends: what the driver
// returns and which bytes reached the port. Two tables hold the text and number settings as read
// and write calls with their read codes, and the round-trip and silence tests loop over them.
// Every test calls start() first, then runs driver coroutines through runTask, and plants raw
// values or faults straight in the simulator. The read codes here are odd and the matching write
// code is one lower, so a setting written with 0x0C is read with 0x0D.
constexpr std::uint8_t kGroup = FlowMeterSimulator::kGroup;

class FlowMeterSettingsTest : public DriverFixture {
protected:
    // Must run before anything touches simulator or driver, which are null until then. The
    // simulator goes on the port before the driver is created for that port. The function returns
    // void because ASSERT_TRUE needs that.
    void start(Delivery delivery = Delivery::whole) {
        simulator =
            attach(std::make_shared<FlowMeterSimulator>(searchIdentity("Norvell-Riva 5", 2)), delivery);
        driver = std::dynamic_pointer_cast<FlowMeterDriver>(createDriver(kDriverPort, "Norvell-Riva 5"));
        ASSERT_TRUE(driver);
    }
    // The bytes appended to the last request with that code.
    Bytes appendedTo(const Bytes& code) const {
        // Stays empty when no request had the code, which the refusal checks use as proof that
        // nothing was sent. A request without appended bytes gives the same result.
        Bytes appended;
        for (const auto& request : port->simulator->requests()) {
            if (request.code == code) {
                // Overwritten on each match, so an earlier write with the same code does not hide
                // the latest one.
                appended = request.appended;
            }
        }
        return appended;
    }

    // The same object as port->simulator, kept under its own type so that tests can reach
    // setSetting, setFault and channelSetting.
    std::shared_ptr<FlowMeterSimulator> simulator;
    std::shared_ptr<FlowMeterDriver> driver;
};

using TextRead = std::function<QCoro::Task<std::string>(FlowMeterDriver&)>;
using TextWrite = std::function<QCoro::Task<>(FlowMeterDriver&, std::string)>;
using NumberRead = std::function<QCoro::Task<std::optional<double>>(FlowMeterDriver&)>;
using NumberWrite = std::function<QCoro::Task<>(FlowMeterDriver&, double)>;

struct TextSetting {
    std::string name;
    TextRead read;
    TextWrite write;
    std::string value;
    // Second byte of the read request, after kGroup. The expected write code is derived from it as
    // readCode - 1.
    std::uint8_t readCode;
    // What the write must append to its request: one code byte for most settings, two for the flow
    // velocity and flow rate units.
    Bytes sent;
};

// Builds an entry from one operation name: #op gives the trace name, and pasting gives the read
// and write methods. The byte list is passed in parentheses because the comma in Bytes{1, 0} would
// otherwise split it into two macro arguments.
#define HC_TEXT(op, value, code, sent)                                                                       \
    TextSetting {                                                                                            \
#op, [](FlowMeterDriver &                                                                            \
                d) { return d.read##op(); }, [](FlowMeterDriver & d,                                         \
                                                std::string v) { return d.write##op(std::move(v)); }, value, \
                                                                                                   code,     \
                                                                                                   sent      \
    }

// UnitTemperature is spelled out because its read is called getTemperatureUnit, which the macro's
// read##op cannot form. Every expected byte list starts with a nonzero code, so a write that fell
// back to code 0 would show.
const std::vector<TextSetting>& textSettings() {
    static const std::vector<TextSetting> settings = {
        HC_TEXT(FluidType, "Diesel", 0x0D, (Bytes{7})),
        HC_TEXT(PipeMaterial, "1.4571", 0x05, (Bytes{26})),
        HC_TEXT(LinerMaterial, "Rubber", 0x09, (Bytes{3})),
        HC_TEXT(TransducerType, "MR", 0x0F, (Bytes{4})),
        HC_TEXT(MeasurementMethod, "W", 0x11, (Bytes{3})),
        HC_TEXT(UnitFlowVelocity, "ft/s", 0x19, (Bytes{1, 0})),
        HC_TEXT(UnitFlowRate, "gal/min", 0x1B, (Bytes{2, 1})),
        HC_TEXT(UnitVolume, "cf", 0x1D, (Bytes{5})),
        HC_TEXT(UnitQuantityOfHeat, "kWh", 0x21, (Bytes{4})),
        HC_TEXT(UnitPower, "kBtu/h", 0x23, (Bytes{7})),
        HC_TEXT(CurrencyUnit, "zł", 0x2F, (Bytes{4})),
        HC_TEXT(DistanceUnit, "in", 0x35, (Bytes{1})),
        HC_TEXT(AlarmMode, "Window", 0x25, (Bytes{3})),
        TextSetting{"UnitTemperature", [](FlowMeterDriver& d) { return d.getTemperatureUnit(); },
                    [](FlowMeterDriver& d, std::string v) { return d.writeUnitTemperature(std::move(v)); },
                    "°F", 0x1F, Bytes{1}},
    };
    return settings;
}

// Has no value or expected bytes: the round-trip test picks the numbers and compares what comes
// back.
struct NumberSetting {
    std::string name;
    NumberRead read;
    NumberWrite write;
    std::uint8_t readCode;
};

#define HC_NUMBER(op, code)                                                                                  \
    NumberSetting {                                                                                          \
#op, [](FlowMeterDriver & d) { return d.read##op(); }, [](FlowMeterDriver & d,                       \
                                                                  double v) { return d.write##op(v); }, code \
    }

const std::vector<NumberSetting>& numberSettings() {
    static const std::vector<NumberSetting> settings = {
        HC_NUMBER(InnerPipeDiameter, 0x01),      HC_NUMBER(OuterPipeDiameter, 0x03),
        HC_NUMBER(PipeWallThickness, 0x07),      HC_NUMBER(LinerThickness, 0x0B),
        HC_NUMBER(ManualCompensationTemp, 0x17), HC_NUMBER(AlarmLowerLimit, 0x27),
        HC_NUMBER(AlarmUpperLimit, 0x29),        HC_NUMBER(CostsPerUnit, 0x31),
        HC_NUMBER(FlowVelocityThreshold, 0x33),
    };
    return settings;
}

TEST_F(FlowMeterSettingsTest, EverySettingReadsBackUnder64ByteChunksAndStaysConnected) {
    start(Delivery::bytes64);
    for (const auto& s : textSettings()) {
        SCOPED_TRACE(s.name);
        runTask(s.write(*driver, s.value));
        // The subtraction promotes to int, and the cast is needed because a braced byte list does
        // not accept that narrowing. FluidType has read code 0x0D, so its write is looked up under
        // 0x0C and must carry {7}.
        EXPECT_EQ(appendedTo({kGroup, static_cast<std::uint8_t>(s.readCode - 1)}), s.sent);
        EXPECT_EQ(runTask(s.read(*driver)), s.value);
    }
    double value = 12.5;
    for (const auto& s : numberSettings()) {
        SCOPED_TRACE(s.name);
        // Gives each setting its own number, from 13.75 for the first to 23.75 for the ninth, so a
        // read that reached another setting would not match. Multiples of 0.25 of this size are
        // exact in a 32-bit float, so the round trip loses nothing.
        value += 1.25;
        runTask(s.write(*driver, value));
        // value() throws on an empty optional, so a missing number fails the test instead of being
        // compared.
        EXPECT_DOUBLE_EQ(runTask(s.read(*driver)).value(), value);
    }
    runTask(driver->writeAlarmMeasurand(AlarmMeasurand::temperatureCH2));
    EXPECT_EQ(runTask(driver->readAlarmMeasurand()), AlarmMeasurand::temperatureCH2);
    // Written as a float, read back as whole seconds.
    runTask(driver->writeDampingTime(7.6));
    // The fraction leaves the driver intact; it is dropped on the way back.
    EXPECT_EQ(appendedTo({kGroup, 0x2C}), float32LEBytes(7.6));
    // 7.6 becomes 7, which shows truncation, as rounding would give 8.
    EXPECT_EQ(runTask(driver->readDampingTime()), std::optional(7));
    // Each channel keeps its own.
    runTask(driver->writeThermocoupleType(0, ThermometerCouple::T));
    runTask(driver->writeTemperatureChannelOffset(1, 0.5));
    // The channel number comes first, then 0.5 as a little-endian 32-bit float: 0x3F000000 goes
    // out as 00 00 00 3F.
    EXPECT_EQ(appendedTo({kGroup, 0x14}), (Bytes{0x01, 0x00, 0x00, 0x00, 0x3F}));
    EXPECT_EQ(runTask(driver->readThermocoupleType(0)), ThermometerCouple::T);
    // Channel 1 was not written, so it still has the simulator's starting type. A driver or
    // simulator that ignored the channel would return T here.
    EXPECT_EQ(runTask(driver->readThermocoupleType(1)), ThermometerCouple::K);
    EXPECT_EQ(runTask(driver->readTemperatureChannelOffset(1)), std::optional(0.5));
    EXPECT_EQ(runTask(driver->readTemperatureChannelOffset(0)), std::optional(0.0));

    // Connected once, never ejected.
    int connects = 0;
    // Walks the requests of the whole test, so a reconnect or eject between any two of the
    // settings above would be seen.
    for (const auto& request : port->simulator->requests()) {
        EXPECT_NE(request.code, (Bytes{0x01, 0x02})) << "ejected";
        connects += request.code == Bytes{0x01, 0x01} ? 1 : 0;
    }
    EXPECT_EQ(connects, 1);
    EXPECT_FALSE(driver->transactionActive());
}

TEST_F(FlowMeterSettingsTest, CodesAndTextsWithoutAnEntry) {
    start();
    struct ReadCase {
        std::uint8_t readCode;
        Bytes stored;
        TextRead read;
        std::string expected;
    };
    const TextRead pipe = [](FlowMeterDriver& d) { return d.readPipeMaterial(); };
    const TextRead rate = [](FlowMeterDriver& d) { return d.readUnitFlowRate(); };
    // Codes are planted raw because the driver's own writes would refuse them. A flow rate is a
    // volume code followed by a time code, and each half is decoded on its own: {0x01, 0x02} is L
    // and h, while an unknown 0x0C or 0x09 turns just its own half into N/A.
    const std::vector<ReadCase> reads = {
        {0x05, {3}, pipe, "N/A"},
        {0x05, {34}, pipe, "AISI 347"},
        {0x1B, {0x01, 0x02}, rate, "L/h"},
        {0x1B, {0x0C, 0x02}, rate, "N/A/h"},
        {0x1B, {0x01, 0x09}, rate, "L/N/A"},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.expected);
        simulator->setSetting({kGroup, c.readCode}, c.stored);
        EXPECT_EQ(runTask(c.read(*driver)), c.expected);
    }
    // An unlisted measurand code such as 8 decodes to the enum's unknown value instead of failing
    // the read.
    for (const auto& [stored, expected] : std::vector<std::pair<Bytes, AlarmMeasurand>>{
             {{6}, AlarmMeasurand::temperatureCH2}, {{8}, AlarmMeasurand::unknown}}) {
        simulator->setSetting({kGroup, 0x2B}, stored);
        EXPECT_EQ(runTask(driver->readAlarmMeasurand()), expected);
    }

    struct WriteCase {
        std::function<QCoro::Task<>(FlowMeterDriver&)> write;
        std::uint8_t writeCode;
        Bytes sent;
    };
    // A text the table lacks would go out as code 0, another value: refused, nothing sent.
    for (const std::string unit : {"K", "Kelvin"}) {
        EXPECT_THAT(failureOf([&] { runTask(driver->writeUnitTemperature(unit)); }),
                    ::testing::HasSubstr("the instrument has no code for"));
    }
    EXPECT_THAT(failureOf([&] { runTask(driver->writePipeMaterial("Unobtainium")); }),
                ::testing::HasSubstr("the instrument has no code for"));
    EXPECT_THAT(failureOf([&] { runTask(driver->writeUnitFlowVelocity("km/h")); }),
                ::testing::HasSubstr("the instrument has no code for"));
    // A flow rate needs a volume and a time code; "m³" alone would go out as m³/s.
    for (const std::string unit : {"m³", "L/week", "pints/h"}) {
        // The three texts miss in different ways: no time part, a time unit without a code, and a
        // volume unit without a code.
        EXPECT_THAT(failureOf([&] { runTask(driver->writeUnitFlowRate(unit)); }),
                    ::testing::HasSubstr("the instrument has no code for"))
            << unit;
    }
    // The write codes of the four settings refused above. The earlier reads used 0x05 and 0x1B, so
    // they leave no trace under these codes. The int cast prints a number, where the byte type
    // would print as a character.
    for (const std::uint8_t write : {0x04, 0x1E, 0x18, 0x1A}) {
        EXPECT_EQ(appendedTo({kGroup, write}), Bytes{}) << int(write);
    }
    // Unlike a text without an entry, the unknown measurand is accepted and goes out as code 0.
    const std::vector<WriteCase> writes = {
        {[](FlowMeterDriver& d) { return d.writeAlarmMeasurand(AlarmMeasurand::unknown); }, 0x2A, {0}},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(int(c.writeCode));
        runTask(c.write(*driver));
        EXPECT_EQ(appendedTo({kGroup, c.writeCode}), c.sent);
    }
}

TEST_F(FlowMeterSettingsTest, SilentAndShortReplies) {
    start();
    // Silent: each text read's default, no number at all; the transaction ended.
    for (const auto& s : textSettings()) {
        SCOPED_TRACE(s.name);
        simulator->setFault({kGroup, s.readCode}, Fault::noReply);
        EXPECT_EQ(runTask(s.read(*driver)), "N/A");
        // Checked inside the loop, because a transaction left open by one silent read could be
        // hidden by the next one.
        EXPECT_FALSE(driver->transactionActive());
    }
    for (const auto& s : numberSettings()) {
        SCOPED_TRACE(s.name);
        simulator->setFault({kGroup, s.readCode}, Fault::noReply);
        EXPECT_EQ(runTask(s.read(*driver)), std::nullopt);
    }
    // Read codes of the thermocouple type, the channel offset, the alarm measurand and the damping
    // time, which are in neither table.
    for (std::uint8_t code : {0x13, 0x15, 0x2B, 0x2D}) {
        simulator->setFault({kGroup, code}, Fault::noReply);
    }
    // A missing input type is a failure, never a type the instrument does not have; a missing offset or
    // damping is no number.
    EXPECT_THAT(failureOf([&] { runTask(driver->readThermocoupleType(1)); }),
                ::testing::HasSubstr("readThermocoupleType: the instrument did not answer"));
    EXPECT_EQ(runTask(driver->readTemperatureChannelOffset(0)), std::nullopt);
    EXPECT_FALSE(driver->transactionActive());
    // Silence gives the same result as an unlisted code, so a caller cannot tell the two apart.
    EXPECT_EQ(runTask(driver->readAlarmMeasurand()), AlarmMeasurand::unknown);
    EXPECT_EQ(runTask(driver->readDampingTime()), std::nullopt);

    // A float reply too short is no number either; a flow-rate reply without its time byte fails after
    // the transaction ended.
    simulator->setFault({kGroup, 0x01}, Fault::none);
    // Two bytes where a float needs four. The silence set on this code by the loop above had to be
    // lifted first, or the short reply would not be reached.
    simulator->setSetting({kGroup, 0x01}, {0x00, 0x3F});
    EXPECT_EQ(runTask(driver->readInnerPipeDiameter()), std::nullopt);
    simulator->setFault({kGroup, 0x15}, Fault::none);
    // Per-channel values are stored under the code plus a channel byte, here channel 0.
    simulator->setSetting({kGroup, 0x15, 0x00}, {0x00});
    EXPECT_EQ(runTask(driver->readTemperatureChannelOffset(0)), std::nullopt);
    simulator->setFault({kGroup, 0x1B}, Fault::none);
    simulator->setSetting({kGroup, 0x1B}, {0x01});
    EXPECT_THAT(failureOf([&] { runTask(driver->readUnitFlowRate()); }), ::testing::StartsWith("RangeError"));
    EXPECT_FALSE(driver->transactionActive());
}

TEST_F(FlowMeterSettingsTest, WritesTheInstrumentDidNotTakeFail) {
    start();
    simulator->setFault({kGroup, 0x04}, Fault::noReply);
    EXPECT_EQ(failureOf([&] { runTask(driver->writePipeMaterial("Steel")); }),
              "Exception: writePipeMaterial: Response is null");
    simulator->setFault({kGroup, 0x14}, Fault::errorFrame);
    // Any failure text will do for an error frame; the silent writes around it have their exact
    // text checked.
    EXPECT_NE(failureOf([&] { runTask(driver->writeTemperatureChannelOffset(1, 2.0)); }), "no failure");
    simulator->setFault({kGroup, 0x2C}, Fault::noReply);
    EXPECT_EQ(failureOf([&] { runTask(driver->writeDampingTime(3)); }),
              "Exception: writeDampingTime: Response is null");
    EXPECT_FALSE(driver->transactionActive());
    // What was refused was not kept.
    EXPECT_EQ(simulator->setting({kGroup, 0x05}), (Bytes{0x00}));
    EXPECT_EQ(simulator->channelSetting(0x15, 1), float32LEBytes(0.0));
}

} // namespace
} // namespace hc
