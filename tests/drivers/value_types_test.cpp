// Equality, hashing and text forms of the driver value types, the channel setups per family with their
// argument failures, and the force-unit conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "app/base/value.h"
#include "app/drivers/channel_counts.h"
#include "app/drivers/channel_setup.h"
#include "app/drivers/driver_decoding.h"
#include "app/drivers/force_conversions.h"
#include "app/protocol/device_info.h"
#include "tests/drivers/driver_fixture.h"

namespace hc {
namespace {

using test::failureOf;

// Builds a model in which nothing but the name varies, so whatever the tests below select or count
// from it depends on the name alone.
DeviceModel model(const std::string& name) {
    return DeviceModel(name, "1.0.0", "42", "protocol", false, 0);
}

TEST(DriverValueTypes, ChannelDescriptorComparesByNameAndTypeAndPrintsBoth) {
    const ChannelDescriptor first{ChannelType::temperature, "1"};
    EXPECT_EQ(first, (ChannelDescriptor{ChannelType::temperature, "1"}));
    EXPECT_NE(first, (ChannelDescriptor{ChannelType::temperature, "2"}));
    EXPECT_NE(first, (ChannelDescriptor{ChannelType::humidity, "1"}));
    // Equal descriptors must hash alike, or a hashed container would look for one of them in the
    // wrong bucket and keep both.
    EXPECT_EQ(hashValue(first), hashValue(ChannelDescriptor{ChannelType::temperature, "1"}));
    EXPECT_EQ(first.textForm(), "(1:ChannelType.temperature)");
    // An empty name still prints the colon, so the type can be read from the same place in the
    // text.
    EXPECT_EQ((ChannelDescriptor{ChannelType::doseRadiation, ""}).textForm(), "(:ChannelType.doseRadiation)");
    // The list holds two equal descriptors. The set shrinks to one element if hash and equality
    // agree on them; a fault in either leaves two.
    std::unordered_set<ChannelDescriptor, ValueHash> set{first, {ChannelType::temperature, "1"}};
    EXPECT_EQ(set.size(), 1u);
}

TEST(DriverValueTypes, DeviceInfoComparesAllThreeTextsAndPrintsNameSerialAndFirmware) {
    // The fields are given as firmware, name, serial, while the text form prints name, serial,
    // firmware. All three are texts, so swapping two of them would still compile.
    const DeviceInfo info{"2.0.15", "Norvell-Kado 2", "0000000012"};
    EXPECT_EQ(info, (DeviceInfo{"2.0.15", "Norvell-Kado 2", "0000000012"}));
    // This line and the next two change one text each, so a comparison that skips a field fails on
    // the line for that field.
    EXPECT_NE(info, (DeviceInfo{"2.0.16", "Norvell-Kado 2", "0000000012"}));
    EXPECT_NE(info, (DeviceInfo{"2.0.15", "Norvell-Kado 9", "0000000012"}));
    EXPECT_NE(info, (DeviceInfo{"2.0.15", "Norvell-Kado 2", "0000000013"}));
    EXPECT_EQ(hashValue(info), hashValue(DeviceInfo{"2.0.15", "Norvell-Kado 2", "0000000012"}));
    EXPECT_EQ(info.textForm(), "Norvell-Kado 2=[sn=0000000012 fw=2.0.15]");
    EXPECT_EQ(DeviceInfo{}.textForm(), "=[sn= fw=]");
    EXPECT_EQ(DeviceInfo{}, (DeviceInfo{"", "", ""}));
}

// Pins the numbers in both directions, from position to value and from value to position. An
// enumerator inserted or moved further up shifts the ones after it, and stored numbers would then
// read as other types.
TEST(DriverValueTypes, StoredChannelTypePositionsStayFixed) {
    EXPECT_EQ(enumFromPosition<ChannelType>(24), ChannelType::doseRadiation);
    EXPECT_EQ(enumFromPosition<ChannelType>(23), ChannelType::pulses);
    EXPECT_EQ(position(ChannelType::flowRate), 0);
    EXPECT_EQ(position(ChannelType::noSensor), 30);
}

TEST(DriverValueTypes, MultiModelChannelCountsTestTheLargerModelFirst) {
    // "Norvell-Riva 5" is also the beginning of "Norvell-Riva 5+". A match on the shorter text
    // first would give the larger model 3 channels instead of 8.
    EXPECT_EQ(flowMeterChannelCount("Norvell-Riva 5+"), 8);
    EXPECT_EQ(flowMeterChannelCount("Norvell-Riva 5"), 3);
    // The bare family name carries no model number and counts as zero channels rather than
    // failing.
    EXPECT_EQ(flowMeterChannelCount("Norvell-Riva"), 0);
    EXPECT_EQ(dataLoggerChannelCount("Norvell-Moro 6"), 7);
    EXPECT_EQ(dataLoggerChannelCount("Norvell-Moro 8"), 3);
    EXPECT_EQ(dataLoggerChannelCount("Norvell-Moro"), 0);
}

TEST(DriverDecoding, DateTimesCountFromTheYear2000AndRollOverLikeCalendarArithmetic) {
    // The bytes are year offset, month, day, hour, minute, second: 2000 + 25 gives 2025.
    EXPECT_EQ(decodeDateTime2000(Bytes{25, 3, 7, 14, 5, 9}), DateTime(2025, 3, 7, 14, 5, 9));
    // Only the first six bytes count.
    EXPECT_EQ(decodeDateTime2000(Bytes{0, 1, 1, 0, 0, 0, 99}), DateTime(2000, 1, 1));
    // Month 13 of 2024 carries into January 2025; on the next line month 0 steps back to December
    // 2023.
    EXPECT_EQ(decodeDateTime2000(Bytes{24, 13, 1, 0, 0, 0}), DateTime(2025, 1, 1));
    EXPECT_EQ(decodeDateTime2000(Bytes{24, 0, 1, 0, 0, 0}), DateTime(2023, 12, 1));
    // Two carries at once: February 2024 has 29 days, so day 30 is 1 March, and 23:59:60 is
    // midnight of the following day, 2 March.
    EXPECT_EQ(decodeDateTime2000(Bytes{24, 2, 30, 23, 59, 60}), DateTime(2024, 3, 2));
    // Day 0 is the day before the first, here the last day of the previous year.
    EXPECT_EQ(decodeDateTime2000(Bytes{24, 1, 0, 0, 0, 0}), DateTime(2023, 12, 31));
    EXPECT_NE(failureOf([] { decodeDateTime2000(Bytes{24, 1, 1, 0, 0}); }), "no failure");
}

TEST(DriverDecoding, TheDataLoggerClockCountsFrom1900) {
    // 0x7D is 125, and 1900 + 125 is 2025. The rest reads 1, 15, 12, 30, 0.
    EXPECT_EQ(decodeDateTime1900(Bytes{0x7D, 0x01, 0x0F, 0x0C, 0x1E, 0x00}),
              DateTime(2025, 1, 15, 12, 30, 0));
    EXPECT_EQ(decodeDateTime1900(Bytes{0, 13, 1, 0, 0, 0}), DateTime(1901, 1, 1));
    EXPECT_NE(failureOf([] { decodeDateTime1900(Bytes{0x7D, 0x01}); }), "no failure");
}

TEST(DriverDecoding, ClockEncodersWriteSixBytesAndRefuseYearsTheirOffsetCannotHold) {
    const DateTime fifthOfMarch(2024, 3, 5, 7, 8, 9);
    // 2024 is offset 24 (0x18) from 2000 and 124 (0x7C) from 1900. The other five bytes are the
    // same in both encodings, so a mixed-up encoder shows in the first byte alone.
    EXPECT_EQ(encodeDateTime2000(fifthOfMarch), (Bytes{0x18, 0x03, 0x05, 0x07, 0x08, 0x09}));
    EXPECT_EQ(encodeDateTime1900(fifthOfMarch), (Bytes{0x7C, 0x03, 0x05, 0x07, 0x08, 0x09}));
    EXPECT_EQ(decodeDateTime2000(encodeDateTime2000(fifthOfMarch)), fifthOfMarch);
    EXPECT_EQ(decodeDateTime1900(encodeDateTime1900(fifthOfMarch)), fifthOfMarch);
    EXPECT_EQ(clockText(fifthOfMarch), "2024-03-05T07:08:09");

    // The function pointer lets one table drive both encoders, and one text column holds either
    // outcome.
    struct Case {
        Bytes (*encode)(const DateTime&);
        int year;
        std::string expected; // the offset byte, or the failure
    };
    // One byte holds offsets 0 to 255, so the ranges end at 2000 + 255 = 2255 and 1900 + 255 =
    // 2155. The rows take both ends of each range and the year just beyond them.
    const std::vector<Case> cases = {
        {encodeDateTime2000, 2000, "00"},
        {encodeDateTime2000, 2255, "ff"},
        {encodeDateTime2000, 1999, "Invalid argument(s): The year 1999 is outside 2000 to 2255"},
        {encodeDateTime2000, 2256, "Invalid argument(s): The year 2256 is outside 2000 to 2255"},
        // Not 2044, which the low 8 bits of the offset would give.
        {encodeDateTime2000, 2300, "Invalid argument(s): The year 2300 is outside 2000 to 2255"},
        {encodeDateTime1900, 1900, "00"},
        {encodeDateTime1900, 2155, "ff"},
        {encodeDateTime1900, 1899, "Invalid argument(s): The year 1899 is outside 1900 to 2155"},
        {encodeDateTime1900, 2156, "Invalid argument(s): The year 2156 is outside 1900 to 2155"},
    };
    for (const auto& c : cases) {
        // Declared outside the try block so that the encoded byte and the failure text meet in the
        // same comparison. A refusal where a byte is expected then shows its message.
        std::string result;
        try {
            result = hexList(Bytes{c.encode(DateTime(c.year, 12, 31, 23, 59, 59)).front()});
        } catch (const std::exception& e) {
            result = describe(e);
        }
        EXPECT_EQ(result, c.expected) << c.year;
    }
}

TEST(DriverDecoding, TextSlotsAreTwentyBytesEveryTwentyOneWithoutZeroAndLineFeedBytes) {
    // Two slots of 21 bytes: text at 0 to 19 and 21 to 40, separators at 20 and 41. The zero fill
    // stands in for padding that must not reach the texts.
    Bytes bytes(42, 0);
    const std::string first = "RG-58\ncoax";
    std::copy(first.begin(), first.end(), bytes.begin());
    bytes[20] = 'X'; // the separator byte between slots is not part of a text
    // The last two bytes are one UTF-8 character, which must come through whole.
    const std::string second = "Cat 6 \xC3\xA9";
    std::copy(second.begin(), second.end(), bytes.begin() + 21);
    EXPECT_EQ(decodeTextSlots(bytes), (std::vector<std::string>{"RG-58coax", "Cat 6 \xC3\xA9"}));
    // 50 bytes start a third slot at 42 with 8 bytes left, and a partial slot is a failure, not a
    // shorter text.
    EXPECT_NE(failureOf([] { decodeTextSlots(Bytes(50, 'a')); }), "no failure");
    // The length is a full slot, so the content is at fault: 0xC3 opens a two-byte UTF-8 sequence
    // and 0x28 cannot continue it.
    Bytes malformed(20, 'a');
    malformed[3] = 0xC3;
    malformed[4] = 0x28;
    EXPECT_NE(failureOf([&] { decodeTextSlots(malformed); }), "no failure");
    EXPECT_TRUE(decodeTextSlots(Bytes{}).empty());
}

TEST(DriverDecoding, ValuesMatchTheirDeviceCodes) {
    EXPECT_TRUE(matchesCode(SampleError::sensorNotPresent, 5));
    EXPECT_FALSE(matchesCode(SampleError::ok, 5));
    EXPECT_TRUE(matchesCode(ThermometerCouple::K, 3));
    EXPECT_FALSE(matchesCode(ThermometerCouple::K, 1));
}

struct SetupCase {
    std::string model;
    int channel;
    // Empty in the rows that go by channel number; where given, the expected name comes from this
    // text.
    std::optional<std::string> id;
    ChannelDescriptor expected;
};

TEST(ChannelSetups, EachFamilyMapsChannelNumbersToItsTable) {
    using T = ChannelType;
    // The channel count is no upper bound for the numbers: "Norvell-Riva 5+" counts 8 channels yet
    // maps number 10. In the "Norvell-Kado 2" rows the digits after "CH" count from 0, so "CH11"
    // gives "12" whatever the channel number. "T3" and lower-case "ch4" give an empty name, and
    // without an id channel 3 is named "3". The digits of the last row exceed 64 bits and must not
    // throw.
    const std::vector<SetupCase> cases = {
        {"Norvell-Riva 5", 1, {}, {T::flowVelocity, ""}},
        {"Norvell-Riva 5+", 4, {}, {T::temperature, "1"}},
        {"Norvell-Riva 5+", 5, {}, {T::temperature, "2"}},
        {"Norvell-Riva 5+", 10, {}, {T::dimension, ""}},
        {"Norvell-Riva 5+", 11, {}, {T::unknown, ""}},
        {"Norvell-Moro 6", 1, {}, {T::temperature, ""}},
        {"Norvell-Moro 6", 4, {}, {T::light, ""}},
        {"Norvell-Moro 6", 7, {}, {T::accelerationZ, ""}},
        {"Norvell-Moro 6", 8, {}, {T::unknown, ""}},
        {"Norvell-Moro 8", 1, {}, {T::accelerationX, ""}},
        {"Norvell-Moro 8", 3, {}, {T::accelerationZ, ""}},
        {"Norvell-Moro 8", 4, {}, {T::unknown, ""}},
        {"Norvell-Seno 72", 3, {}, {T::speed, ""}},
        {"Norvell-Seno 71", 4, {}, {T::distance, ""}},
        {"Norvell-Brio Q", 1, {}, {T::force, ""}},
        {"Halden Calder", 2, {}, {T::unknown, ""}},
        {"Norvell-Nubo", 1, {}, {T::unknown, ""}},
        {"Norvell-Quil 4", 2, {}, {T::radox, ""}},
        {"Norvell-Quil 4", 3, {}, {T::temperature, ""}},
        {"Norvell-Zeta 3", 1, {}, {T::radiation, ""}},
        {"Norvell-Zeta 3", 2, {}, {T::doseRadiation, ""}},
        {"Norvell-Zeta 3", 3, {}, {T::pulses, ""}},
        {"Norvell-Elva 2", 2, {}, {T::relativeHumidity, ""}},
        {"Norvell-Elva 2", 4, {}, {T::waterContent, ""}},
        {"Norvell-Elva 2", 0, {}, {T::unknown, ""}},
        {"Gora 3", 1, {}, {T::temperature, "1"}},
        {"Gora 3", 2, {}, {T::totalPolarMatter, "2"}},
        {"Norvell-Kado 9", 3, {}, {T::temperature, "3"}},
        {"Norvell-Kado 2", 3, "CH11", {T::temperature, "12"}},
        {"Norvell-Kado 2", 1, "Probe CH0 left", {T::temperature, "1"}},
        {"Norvell-Kado 2", 3, "T3", {T::temperature, ""}},
        {"Norvell-Kado 2", 3, "ch4", {T::temperature, ""}},
        {"Norvell-Kado 9", 3, "CH99999999999999999999", {T::temperature, "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model + " channel " + std::to_string(c.channel));
        const DeviceModel device = model(c.model);
        // The model is passed a second time because a setup is shared by its family and has to
        // tell the models apart on each call.
        EXPECT_EQ(selectChannelSetup(device).channelDescriptor(c.channel, device, c.id), c.expected);
    }
    // One shared setup per family.
    EXPECT_EQ(&selectChannelSetup(model("Norvell-Kado 2")), &selectChannelSetup(model("Norvell-Kado 9")));
}

TEST(ChannelSetups, FamiliesWithoutSetupAndForeignChannelsAreArgumentErrors) {
    // Covers bare family names as well as unknown and empty ones. "Norvell-Nubo" above differs: it
    // has a setup, which answers with the unknown type.
    for (const std::string name : {"Norvell-Riva", "Norvell-Moro", "Norvell-Yuna 1", "Acme Meter", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf([&] { selectChannelSetup(model(name)); }),
                  "Invalid argument(s): Invalid device type");
    }
    const DeviceModel oilTester = model("Gora 3");
    // The table above covers channels 1 and 2 of this model. Number 3 throws here, while other
    // families answer an unmapped number with the unknown type.
    EXPECT_EQ(failureOf([&] { selectChannelSetup(oilTester).channelDescriptor(3, oilTester); }),
              "Invalid argument(s): Invalid channel number");
    // The data-logger setup asked with the family entry's name knows no table.
    DataLoggerChannelSetup dataLogger;
    // Calling the setup directly bypasses the selection, which refuses this name.
    EXPECT_EQ(dataLogger.channelDescriptor(1, model("Norvell-Moro")),
              (ChannelDescriptor{ChannelType::unknown, ""}));
}

struct ForceCase {
    double (*convert)(std::string_view, double, double);
    // A function pointer prints no readable name, so the trace takes it from here.
    std::string name;
    std::string unit;
    double value;
    double gravity;
    double expected;
};

TEST(ForceConversions, ConvertBetweenKilogramsNewtonsAndTheDisplayUnits) {
    const double g = 9.81;
    // Conversions between mass and force go through gravity: 9810 N / 9.81 is 1000 kg, or 1 t. In
    // the four-decimal rows 9.806652 becomes 9.8067, a change of about 5e-5 that the tolerance
    // below is tight enough to notice.
    const std::vector<ForceCase> cases = {
        {convertForceFromKg, "fromKg", "t", 2500, g, 2.5},
        {convertForceFromKg, "fromKg", "lb", 1, g, 2.20462},
        {convertForceFromKg, "fromKg", "N", 2, g, 19.62},
        {convertForceFromKg, "fromKg", "kN", 1000, g, 9.81},
        {convertForceFromKg, "fromKg", "g", 1.5, g, 1500},
        {convertForceFromKg, "fromKg", "kg", 7, g, 7},
        {convertForceToKg, "toKg", "t", 2.5, g, 2500},
        {convertForceToKg, "toKg", "lb", 2.20462, g, 1},
        {convertForceToKg, "toKg", "N", 19.62, g, 2},
        {convertForceToKg, "toKg", "kN", 9.81, g, 1000},
        {convertForceToKg, "toKg", "g", 1500, g, 1.5},
        {convertForceToKg, "toKg", "kg", 7, g, 7},
        {convertForceFromNewton, "fromNewton", "t", 9810, g, 1},
        {convertForceFromNewton, "fromNewton", "lb", 10, g, 2.24809},
        {convertForceFromNewton, "fromNewton", "N", 5, g, 5},
        {convertForceFromNewton, "fromNewton", "kN", 5000, g, 5},
        {convertForceFromNewton, "fromNewton", "g", 9.81, g, 1000},
        {convertForceFromNewton, "fromNewton", "kg", 19.62, g, 2},
        {convertForceToNewton, "toNewton", "t", 1, g, 9810},
        // The exact inverse of the pound factor, so that a limit read and written back is the same float.
        {convertForceToNewton, "toNewton", "lb", 1, g, 1 / 0.224809},
        {convertForceToNewton, "toNewton", "N", 5, g, 5},
        {convertForceToNewton, "toNewton", "kN", 5, g, 5000},
        {convertForceToNewton, "toNewton", "g", 1000, g, 9.81},
        {convertForceToNewton, "toNewton", "kg", 2, g, 19.62},
        // The gravity is used with four decimals.
        {convertForceToNewton, "toNewton", "kg", 1, 9.806652, 9.8067},
        {convertForceFromKg, "fromKg", "N", 1, 9.80664, 9.8066},
        // Unit texts are compared exactly; anything else leaves the value alone.
        {convertForceFromNewton, "fromNewton", "N ", 12, g, 12},
        {convertForceFromKg, "fromKg", "KG", 12, g, 12},
        {convertForceToKg, "toKg", "", 12, g, 12},
        {convertForceToNewton, "toNewton", "mN", 12, g, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.unit + " " + std::to_string(c.value));
        // The tolerance is relative above 1 and absolute below it: 1e-9 for an expected 1, about
        // 1e-5 for 9810. A purely relative one would shrink towards zero with small expected
        // values.
        EXPECT_NEAR(c.convert(c.unit, c.value, c.gravity), c.expected,
                    1e-9 * std::max(1.0, std::abs(c.expected)));
    }
}

} // namespace
} // namespace hc
