// The number forms of measured values: rounding on the exact binary value, ties away from zero, and
// the three-significant-digit form outside 0.0001 to 10000.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/protocol/value_texts.h"

namespace hc {
namespace {

TEST(ValueTextsTest, FormatFixedRoundsTheExactValueWithTiesAwayFromZero) {
    struct Case {
        double value;
        int digits;
        const char* text;
    };
    const Case cases[] = {
        {0.0000004, 6, "0.000000"},
        {-0.25, 6, "-0.250000"},
        {-0.0000004, 6, "-0.000000"},
        // Exact ties: 0.125 and 2.5 are exact in binary and go up, not to the even digit.
        {0.125, 2, "0.13"},
        {2.5, 0, "3"},
        {-0.125, 2, "-0.13"},
        // 1.005 is stored as 1.00499999999999989..., so it is not a tie.
        {1.005, 2, "1.00"},
        {9.9996, 3, "10.000"},
        {99.95, 1, "100.0"},
        {123456789.0, 1, "123456789.0"},
        {0.0, 3, "0.000"},
        {-0.0, 1, "0.0"},
        {1e21, 1, "1000000000000000000000.0"},
        {std::numeric_limits<double>::quiet_NaN(), 3, "NaN"},
        {-std::numeric_limits<double>::infinity(), 3, "-Infinity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatFixed(c.value, c.digits), c.text) << c.value << " with " << c.digits;
    }
}

TEST(ValueTextsTest, FormatChannelValueByRangeAndChannelType) {
    struct Case {
        double value;
        ChannelType type;
        const char* text;
    };
    const Case cases[] = {
        {12345, ChannelType::temperature, "1.23e+4"},
        {100000, ChannelType::volume, "1.00e+5"},
        {99999.5, ChannelType::volume, "1.00e+5"},
        {10000.5, ChannelType::force, "1.00e+4"},
        {0.00001234, ChannelType::temperature, "0.0000123"},
        {0.0000001234, ChannelType::temperature, "1.23e-7"},
        {0.000001, ChannelType::ph, "0.00000100"},
        {0.00009999, ChannelType::ph, "0.000100"},
        // Inside the range and every negative value: decimals by channel type.
        {10000, ChannelType::flowRate, "10000.00"},
        {0.0001, ChannelType::volume, "0.000"},
        {21.55, ChannelType::temperature, "21.6"},
        {3.14159, ChannelType::flowRate, "3.14"},
        {3.14159, ChannelType::force, "3.14"},
        {3.14159, ChannelType::relativeHumidity, "3.1"},
        {3.14159, ChannelType::moistureContent, "3.1"},
        {3.14159, ChannelType::radiation, "3.142"},
        {3.14159, ChannelType::noSensor, "3.142"},
        {-123456, ChannelType::temperature, "-123456.0"},
        {0.0, ChannelType::power, "0.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatChannelValue(c.value, c.type), c.text) << c.value;
    }
}

} // namespace
} // namespace hc
