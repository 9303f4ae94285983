// Display units: the flow meter's conversions into channel units, each family's unit resolver and
// settings object through the serial connection service, and the channel list built from them.
#include <gtest/gtest.h>

#include <cmath>

#include "app/base/errors.h"
#include "app/link/serial_connection_service.h"
#include "app/records/channel_units.h"
#include "app/records/display_units.h"
#include "tests/support/fake_driver.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Builds the smallest channel the conversion tests need: number 1, no points, an empty second
// field in the descriptor and default settings. Type and unit are the only inputs that vary, so a
// changed result can come from nothing else.
ChannelModel channel(ChannelType type, std::string unit) {
    return ChannelModel::live(std::move(unit), 1, {}, {type, ""}, ChannelSettingsObject{});
}

// The table is compared with EXPECT_EQ, which asks for bit-equal doubles. Floating-point
// multiplication is not associative, so the expected values are spelled in the order the
// conversion multiplies. Folding ((1 * gal) * 0.000001) * 86400 into a single factor may change
// the last bit and fail the row.
TEST(DisplayUnitsTest, ConvertsIntoTheChannelUnitWithTheExactFactors) {
    struct Case {
        ChannelType type;
        std::string unit;
        double value;
        double expected;
    };
    // Gallons in a cubic metre and Btu/h in a watt. The rows for "m³" and "W" return their input
    // unchanged, which makes those two the base units here.
    const double gal = 264.17205236;
    const double btu = 3.412141633128;
    // Flow starts as m³/s, so 0.001 in "L/min" becomes 0.001 * 1000 * 60 = 60. "L/x/min" takes "L"
    // before the first slash and "min" after the last, giving 60000, while "L" alone gets the
    // volume factor only. An unrecognised spelling leaves the value alone: lower-case "k" keeps
    // 20. The channel type decides before the unit does, so a currency channel in "kW" keeps its
    // 5.
    const std::vector<Case> cases = {
        // flow rate: volume factor, then time factor; the unit is split at its first and last "/"
        {ChannelType::flowRate, "L/min", 0.001, 0.001 * 1000 * 60},
        {ChannelType::flowRate, "gal/h", 1, 1 * gal * 3600},
        {ChannelType::flowRate, "m³/h", 1, 3600},
        {ChannelType::flowRate, "igl/d", 2, 2 * 219.9692482991 * 86400},
        {ChannelType::flowRate, "cf/s", 1, 35.3147},
        {ChannelType::flowRate, "bal/min", 1, 8.3864 * 60},
        {ChannelType::flowRate, "ib/h", 1, 6.110256897197 * 3600},
        {ChannelType::flowRate, "ob/d", 1, 6.2898 * 86400},
        {ChannelType::flowRate, "mgl/d", 1, ((1 * gal) * 0.000001) * 86400},
        {ChannelType::flowRate, "L/x/min", 1, 60000},
        {ChannelType::flowRate, "L", 1, 1000},
        // volume
        {ChannelType::volume, "mgl", 1000, (1000 * gal) * 0.000001},
        {ChannelType::volume, "L", 2, 2000},
        {ChannelType::volume, "m³", 2, 2},
        // velocity
        {ChannelType::flowVelocity, "ft/s", 2, 2 * 3.28084},
        {ChannelType::flowVelocity, "m/s", 2, 2},
        // temperature from °C
        {ChannelType::temperature, "K", 20, 293.15},
        {ChannelType::temperature, "°F", 20, 68},
        {ChannelType::temperature, "°C", 20, 20},
        {ChannelType::temperature, "k", 20, 20},
        // power from W
        {ChannelType::power, "kW", 1500, 1500 * 0.001},
        {ChannelType::power, "MW", 1500, 1500 * 0.000001},
        {ChannelType::power, "J/h", 2, 7200},
        {ChannelType::power, "kJ/h", 2, 2 * 3.6},
        {ChannelType::power, "MJ/h", 7, (7 * 3.6) * 0.001},
        {ChannelType::power, "Btu/h", 1, btu},
        {ChannelType::power, "kBtu/h", 7, (7 * btu) * 0.001},
        {ChannelType::power, "Mbtu/h", 7, (7 * btu) * 0.000001},
        {ChannelType::power, "W", 7, 7},
        // heat from J
        {ChannelType::quantityOfHeat, "kJ", 7, 7 * 0.001},
        {ChannelType::quantityOfHeat, "MJ", 7, 7 * 0.000001},
        {ChannelType::quantityOfHeat, "Wh", 3600000, 1000},
        {ChannelType::quantityOfHeat, "kWh", 3600000, 3600000 * 2.7777777777777776e-7},
        {ChannelType::quantityOfHeat, "MWh", 7, 7 * 2.7777777777777777e-10},
        {ChannelType::quantityOfHeat, "Btu", 7, 7 / 1055.05585262},
        {ChannelType::quantityOfHeat, "kBtu", 7, 7 * 9.478171203133172e-7},
        {ChannelType::quantityOfHeat, "Mbtu", 7, 7 * 9.478171203133171e-10},
        // no conversion for the other types
        {ChannelType::temperatureDifference, "K", 5, 5},
        {ChannelType::currency, "kW", 5, 5},
        {ChannelType::force, "L/min", 5, 5},
    };
    for (const auto& c : cases) {
        // The stored value and the channel go in together because the type picks the group of
        // units and the unit then picks the factor.
        EXPECT_EQ(convertToChannelUnit(c.value, channel(c.type, c.unit)), c.expected)
            << name(c.type) << " " << c.unit;
    }
    // The kWh factor is a rounded decimal, so 3600000 J need not land on exactly 1. Hence a
    // tolerance instead of equality.
    EXPECT_NEAR(convertEnergyUnit(3600000, "kWh"), 1.0, 1e-15);
    // The expected value is a written-out decimal, not the same chain of products, so the
    // comparison allows a few units in the last place: 1000 * 264.17205236 * 0.000001 =
    // 0.26417205236.
    EXPECT_DOUBLE_EQ(convertToChannelUnit(1000, channel(ChannelType::volume, "mgl")), 0.26417205236);
}

TEST(DisplayUnitsTest, TemperaturePairsConvertBothWays) {
    struct Case {
        std::string from;
        std::string to;
        double value;
        double expected;
    };
    // Fahrenheit and kelvin meet through Celsius: 212 °F gives 180 / 1.8 = 100 °C and then 373.15
    // K. At -40 the two scales agree, which checks factor and offset together. Equal units return
    // the value as it is, and so do names without the degree sign: "F" to "C" keeps 12.
    const std::vector<Case> cases = {
        {"°F", "°C", 212, (212 - 32) / 1.8},
        {"°F", "K", 212, (212 - 32) / 1.8 + 273.15},
        {"K", "°C", 300, 300 - 273.15},
        {"K", "°F", 300, (300 - 273.15) * 1.8 + 32},
        {"°C", "°F", -40, -40},
        {"°C", "K", 0, 273.15},
        {"°F", "°F", 12, 12},
        {"F", "C", 12, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convertTemperatureUnit(c.value, c.from, c.to), c.expected) << c.from << " -> " << c.to;
    }
}

// Gives each test its own connection service and fake driver, so scripted answers, failures and
// recorded calls do not carry over from one test to the next.
class ChannelUnitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_driver = std::make_shared<test::FakeDriver>();
        // The port name has to match the one in device() below, since that is how the service
        // finds the driver for a device. The fixture keeps its own pointer so that tests can
        // change answers after registration.
        m_service.setPortDriver("/dev/ttyUSB0", m_driver);
    }
    // Only the name and the channel count vary. As the other fields are constant, the setup chosen
    // by selectChannelSetup depends on the name in these tests.
    static SerialDeviceModel device(const std::string& name, int channels = 4) {
        return SerialDeviceModel("/dev/ttyUSB0", name, "1.0.0", "5", "protocol", false, channels, true);
    }
    // Selects the setup for the model and runs its unit resolver to the end. Errors from the
    // selection and from the driver read both leave this method as exceptions, which the failure
    // test relies on.
    std::string unit(const std::string& model, ChannelType type) {
        const DeviceModel d = device(model);
        return test::runTask(unitOf(selectChannelSetup(d), d, {type, ""}, m_service));
    }

    std::shared_ptr<test::FakeDriver> m_driver;
    SerialConnectionService m_service;
};

TEST_F(ChannelUnitsTest, EachFamilyLabelsItsChannelsWithFixedOrReadUnits) {
    // Answers are keyed by the driver call they belong to. Temperature answers "°F" on purpose: a
    // family with a fixed "°C" can then be told apart from one that reads its unit.
    m_driver->answers = {
        {"readUnitFlowRate", std::string("L/min")}, {"readUnitFlowVelocity", std::string("ft/s")},
        {"readUnitVolume", std::string("gal")},     {"getTemperatureUnit", std::string("°F")},
        {"readUnitPower", std::string("kW")},       {"readUnitQuantityOfHeat", std::string("kWh")},
        {"getWeightUnit", std::string("lb")},       {"getRadiationUnit", std::string("µSv")},
        {"getPulsesUnit", std::string("cpm")},      {"moistureUnit", std::string("%WME")},
    };
    struct Case {
        std::string model;
        ChannelType type;
        std::string unit;
    };
    // The first model uses the temperature answer for temperature differences too. Radiation is
    // the read dose unit with "/h" appended, so "µSv" becomes "µSv/h", while the dose itself stays
    // "µSv". One thermometer row has the type unknown and still gets "°F", because that family
    // does not depend on the type. For a type outside its range a family answers with an empty
    // label or with "N/A", and the difference is part of the expected behaviour.
    const std::vector<Case> cases = {
        {"Norvell-Riva 5", ChannelType::flowRate, "L/min"},
        {"Norvell-Riva 5", ChannelType::flowVelocity, "ft/s"},
        {"Norvell-Riva 5", ChannelType::volume, "gal"},
        {"Norvell-Riva 5", ChannelType::temperature, "°F"},
        {"Norvell-Riva 5", ChannelType::temperatureDifference, "°F"},
        {"Norvell-Riva 5", ChannelType::power, "kW"},
        {"Norvell-Riva 5", ChannelType::quantityOfHeat, "kWh"},
        {"Norvell-Riva 5", ChannelType::currency, ""},
        {"Norvell-Kado 2", ChannelType::temperature, "°F"},
        {"Norvell-Kado 9", ChannelType::unknown, "°F"},
        {"Norvell-Brio Q", ChannelType::force, "lb"},
        {"Halden Calder", ChannelType::force, "lb"},
        {"Halden Calder", ChannelType::unknown, ""},
        {"Norvell-Quil 4", ChannelType::ph, "pH"},
        {"Norvell-Quil 4", ChannelType::radox, "mV"},
        {"Norvell-Quil 4", ChannelType::temperature, "°F"},
        {"Norvell-Quil 4", ChannelType::humidity, ""},
        {"Norvell-Zeta 3", ChannelType::radiation, "µSv/h"},
        {"Norvell-Zeta 3", ChannelType::doseRadiation, "µSv"},
        {"Norvell-Zeta 3", ChannelType::pulses, "cpm"},
        {"Norvell-Zeta 3", ChannelType::temperature, ""},
        {"Norvell-Moro 8", ChannelType::temperature, "°C"},
        {"Norvell-Moro 8", ChannelType::humidity, "%"},
        {"Norvell-Moro 8", ChannelType::airPressure, "mBar"},
        {"Norvell-Moro 8", ChannelType::light, "Lux"},
        {"Norvell-Moro 6", ChannelType::accelerationX, "g"},
        {"Norvell-Moro 6", ChannelType::accelerationY, "g"},
        {"Norvell-Moro 6", ChannelType::accelerationZ, "g"},
        {"Norvell-Moro 6", ChannelType::acceleration, "N/A"},
        {"Norvell-Seno 7X", ChannelType::accelerationX, "m/s²"},
        {"Norvell-Seno 7X", ChannelType::accelerationY, "m/s²"},
        {"Norvell-Seno 7X", ChannelType::speed, "mm/s"},
        {"Norvell-Seno 7X", ChannelType::distance, "µm"},
        {"Norvell-Seno 7X", ChannelType::accelerationZ, "N/A"},
        {"Norvell-Elva 2", ChannelType::temperature, "°F"},
        {"Norvell-Elva 2", ChannelType::moistureContent, "%WME"},
        {"Norvell-Elva 2", ChannelType::waterContent, "%WME"},
        {"Norvell-Elva 2", ChannelType::relativeHumidity, "%"},
        {"Norvell-Elva 2", ChannelType::speed, ""},
        {"Norvell-Nubo", ChannelType::unknown, ""},
        {"Gora 3", ChannelType::temperature, "°C"},
        {"Gora 3", ChannelType::totalPolarMatter, "%TPM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unit(c.model, c.type), c.unit) << c.model << " " << name(c.type);
    }
    // The moisture meter's humidity is fixed whatever its moisture unit.
    m_driver->answers["moistureUnit"] = std::string("%");
    EXPECT_EQ(unit("Norvell-Elva 2", ChannelType::relativeHumidity), "%");
}

TEST_F(ChannelUnitsTest, ReadFailuresAndForeignTypesFailTheResolver) {
    // This family rejects a type it does not measure instead of returning an empty label or "N/A"
    // as the families above do.
    EXPECT_THROW(unit("Gora 3", ChannelType::humidity), ArgumentError);
    // Makes this one driver call fail. The resolver has to pass the error on, not label the
    // channel with an empty unit.
    m_driver->failing = {"getWeightUnit"};
    EXPECT_THROW(unit("Halden Calder", ChannelType::force), AppException);
    // A model without a channel setup fails before any read.
    const DeviceModel yuna = device("Norvell-Yuna 1");
    // The selection is an ordinary call and throws directly, so no task has to be run here.
    EXPECT_THROW(selectChannelSetup(yuna), ArgumentError);
}

TEST_F(ChannelUnitsTest, CreatedChannelsCarryColourDescriptorUnitAndSettings) {
    // Kelvin makes the conversion of the alarm limits visible further down; with "°C" they would
    // come out unchanged.
    m_driver->answers["getTemperatureUnit"] = std::string("K");
    m_driver->answers["getChannelStatesAndTcTypes"] =
        std::vector<ChannelState>{{true, ThermometerCouple::K}, {false, ThermometerCouple::J}};
    // The second entries of both lists differ from the first in each field, so a channel that took
    // its neighbour's settings would be noticed.
    m_driver->answers["getAlarmStatesAndValues"] =
        std::vector<AlarmLimits>{{false, false, "0", "0"}, {true, true, "30", "-5"}};
    const DeviceModel kado = device("Norvell-Kado 2", 2);
    const auto channels = test::runTask(createRecordChannels(selectChannelSetup(kado), kado, m_service, 2));
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[1].unit, "K");
    // Channel numbers start at one: the element at index 1 has the colour of channel 2.
    EXPECT_EQ(channels[1].colour, channelColour(2));
    EXPECT_EQ(channels[1].channelType.type, ChannelType::temperature);
    EXPECT_TRUE(channels[1].points().empty());
    // The limits arrive as Celsius text and are stored in the channel's unit with one decimal:
    // "30" is 303.15 K and becomes "303.1", "-5" is 268.15 K and becomes "268.1".
    EXPECT_EQ(channels[1].channelSettings,
              ChannelSettingsObject(
                  ChannelSettings{{false, ThermometerCouple::J}, {true, true, "303.1", "268.1"}}));

    // Other families: the default settings, no exchange for them; units given are not read.
    m_driver->calls.clear();
    const DeviceModel riva = device("Norvell-Riva 5", 3);
    // One unit is passed for each of the three channels, in channel order.
    const auto given = test::runTask(createRecordChannels(selectChannelSetup(riva), riva, m_service, 3,
                                                          std::vector<std::string>{"m/s", "m³/h", "m³"}));
    EXPECT_TRUE(m_driver->calls.empty());
    EXPECT_EQ(given[2].unit, "m³");
    // The defaults are an active channel with a type K thermocouple and both alarms off, with
    // limits of "0".
    EXPECT_EQ(given[0].channelSettings,
              ChannelSettingsObject(ChannelSettings{{true, ThermometerCouple::K}, {false, false, "0", "0"}}));

    // Force gauges keep their gravity.
    m_driver->answers["getGravityValue"] = GravitySetting{1, 9.8123};
    const DeviceModel calder = device("Halden Calder", 1);
    const auto force = test::runTask(createRecordChannels(selectChannelSetup(calder), calder, m_service, 1));
    // The settings object holds a gravity setting here in place of thermocouple and alarm
    // settings, with its four decimals intact.
    EXPECT_EQ(force[0].channelSettings, ChannelSettingsObject(GravitySetting{1, 9.8123}));
}

TEST_F(ChannelUnitsTest, TwelveChannelsAreTheMostAndShortListsFail) {
    const DeviceModel kado9 = device("Norvell-Kado 9", 12);
    // An empty list of channel states does not stop the twelve channels from being built.
    m_driver->answers["getChannelStatesAndTcTypes"] = std::vector<ChannelState>{};
    // Thirteen entries, so that the failure for thirteen channels below cannot be put down to a
    // short alarm list.
    m_driver->answers["getAlarmStatesAndValues"] = std::vector<AlarmLimits>(13, {false, false, "0", "0"});
    const auto twelve = test::runTask(createRecordChannels(selectChannelSetup(kado9), kado9, m_service, 12));
    // An assertion, not an expectation, because the next line indexes the last element.
    ASSERT_EQ(twelve.size(), 12u);
    EXPECT_EQ(twelve[11].colour, channelColour(12));
    EXPECT_THROW(test::runTask(createRecordChannels(selectChannelSetup(kado9), kado9, m_service, 13)),
                 RangeError);
    // Two channels with a single unit: the missing unit is an error, and no channel is made with
    // an empty one.
    EXPECT_THROW(test::runTask(createRecordChannels(selectChannelSetup(kado9), kado9, m_service, 2,
                                                    std::vector<std::string>{"°C"})),
                 RangeError);
}

} // namespace
} // namespace hc
