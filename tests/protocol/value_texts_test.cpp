// The number forms of measured values: rounding on the exact binary value, ties away from zero, and
// the three-significant-digit form outside 0.0001 to 10000.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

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
        // 1/128 = 0.0078125 exactly: a tie at six digits.
        {0.0078125, 6, "0.007813"},
        {-0.0078125, 6, "-0.007813"},
        {5e-324, 6, "0.000000"},
        {0.5, 20, "0.50000000000000000000"},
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

// The rounding rule written out on the full decimal expansion (every double has at most 1074 fractional
// digits): the fast form must agree with it on any value.
std::string roundedOnTheExpansion(double value, int digits) {
    std::vector<char> buffer(1500);
    std::snprintf(buffer.data(), buffer.size(), "%.1100f", std::fabs(value));
    std::string text(buffer.data());
    const auto point = text.find('.');
    std::string whole = text.substr(0, point) + text.substr(point + 1, static_cast<std::size_t>(digits));
    if (text[point + 1 + static_cast<std::size_t>(digits)] >= '5') {
        auto it = whole.rbegin();
        for (; it != whole.rend() && *it == '9'; ++it) {
            *it = '0';
        }
        if (it == whole.rend()) {
            whole.insert(whole.begin(), '1');
        } else {
            ++*it;
        }
    }
    const std::size_t integers = whole.size() - static_cast<std::size_t>(digits);
    std::string result = value < 0 ? "-" : "";
    result += whole.substr(0, integers);
    if (digits > 0) {
        result += "." + whole.substr(integers);
    }
    return result;
}

TEST(ValueTextsTest, FormatFixedAgreesWithTheFullExpansion) {
    std::mt19937_64 random(75);
    std::uniform_real_distribution<double> measured(-5000.0, 5000.0);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 4000; ++i) {
        const int digits = i % 8;
        // Measured-looking values, values on a grid of binary fractions (ties), and any bit pattern.
        double value = measured(random);
        if (i % 3 == 1) {
            value = std::ldexp(std::round(value * 64.0), -(digits + 1 + i % 4));
        } else if (i % 3 == 2) {
            const std::uint64_t pattern = bits(random);
            std::memcpy(&value, &pattern, sizeof value);
            if (!std::isfinite(value)) {
                continue;
            }
        }
        ASSERT_EQ(formatFixed(value, digits), roundedOnTheExpansion(value, digits))
            << std::hexfloat << value << " with " << digits;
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
