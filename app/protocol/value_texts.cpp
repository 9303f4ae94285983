#include "app/protocol/value_texts.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace hc {

namespace {

// The exact decimal digits of a finite, non-negative double: every double is m x 2^e, so its expansion
// ends after as many fractional digits as it has fractional bits, and the C library prints it exactly.
struct ExactDecimal {
    std::string integerDigits;
    std::string fractionDigits;
};

ExactDecimal exactDecimal(double magnitude) {
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    while (mantissa != 0 && (mantissa & 1U) == 0) {
        mantissa >>= 1;
        ++exponent;
    }
    const int fractionalBits = mantissa == 0 || exponent >= 0 ? 0 : -exponent;
    std::vector<char> buffer(static_cast<std::size_t>(fractionalBits) + 400);
    std::snprintf(buffer.data(), buffer.size(), "%.*f", fractionalBits, magnitude);
    const std::string text(buffer.data());
    const auto point = text.find('.');
    if (point == std::string::npos) {
        return {text, {}};
    }
    return {text.substr(0, point), text.substr(point + 1)};
}

// The number of fractional bits of a finite, non-negative double (0 for a whole number).
int fractionalBits(double magnitude) {
    if (magnitude == 0.0) {
        return 0;
    }
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent = exponent - 53 + std::countr_zero(mantissa);
    return exponent >= 0 ? 0 : -exponent;
}

// Adds one unit in the last place of a digit string; returns true when it carried out of the front.
bool incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

std::string notFiniteText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    return value < 0 ? "-Infinity" : "Infinity";
}

std::string threeSignificantDigits(double value) {
    const ExactDecimal exact = exactDecimal(value);
    const std::string all = exact.integerDigits + exact.fractionDigits;
    const auto first = all.find_first_not_of('0');
    int exponent = static_cast<int>(exact.integerDigits.size()) - 1 - static_cast<int>(first);
    std::string kept = all.substr(first, 3);
    kept.resize(3, '0');
    const bool roundUp = first + 3 < all.size() && all[first + 3] >= '5';
    if (roundUp && incrementDigits(kept)) {
        kept = "100";
        ++exponent;
    }
    if (exponent < -6 || exponent >= 3) {
        return kept.substr(0, 1) + "." + kept.substr(1) + "e" + (exponent < 0 ? "-" : "+") +
               std::to_string(std::abs(exponent));
    }
    if (exponent < 0) {
        return "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + kept;
    }
    const auto integerCount = static_cast<std::size_t>(exponent) + 1;
    return integerCount >= 3 ? kept : kept.substr(0, integerCount) + "." + kept.substr(integerCount);
}

} // namespace

std::string formatFixed(double value, int digits) {
    if (!std::isfinite(value)) {
        return notFiniteText(value);
    }
    const int count = std::max(digits, 0);
    const double magnitude = std::fabs(value);
    // A double with b fractional bits has exactly b fractional decimal digits, the last one a 5. So the
    // kept digits are followed by exactly one 5 (a tie) only when b is one more than they are; there the
    // digits are written exactly and the 5 rounds away from zero. Every other value is rounded to the
    // nearest by to_chars, which works on the exact value too.
    const bool tie = fractionalBits(magnitude) == count + 1;
    const int written = tie ? count + 1 : count;
    // Up to 309 integer digits, the point and the fraction.
    constexpr std::size_t kSmall = 400;
    char small[kSmall];
    std::string large;
    char* first = small;
    std::size_t size = kSmall;
    if (static_cast<std::size_t>(written) + 320 > kSmall) {
        large.resize(static_cast<std::size_t>(written) + 320);
        first = large.data();
        size = large.size();
    }
    const auto result = std::to_chars(first, first + size, magnitude, std::chars_format::fixed, written);
    std::string text = value < 0 ? "-" : "";
    if (!tie) {
        text.append(first, result.ptr);
        return text;
    }
    std::string digitsOnly(first, result.ptr - 1);
    const auto point = digitsOnly.find('.');
    if (point != std::string::npos) {
        digitsOnly.erase(point, 1);
    }
    if (incrementDigits(digitsOnly)) {
        digitsOnly.insert(digitsOnly.begin(), '1');
    }
    const std::size_t integerCount = digitsOnly.size() - static_cast<std::size_t>(count);
    text.append(digitsOnly, 0, integerCount);
    if (count > 0) {
        text += '.';
        text.append(digitsOnly, integerCount);
    }
    return text;
}

int channelValueDecimals(ChannelType type) {
    switch (type) {
    case ChannelType::flowRate:
    case ChannelType::force:
        return 2;
    case ChannelType::temperature:
    case ChannelType::power:
    case ChannelType::quantityOfHeat:
    case ChannelType::moistureContent:
    case ChannelType::waterContent:
    case ChannelType::relativeHumidity:
        return 1;
    default:
        return 3;
    }
}

std::string formatChannelValue(double value, ChannelType type) {
    if (value > 10000 || (value > 0 && value < 0.0001)) {
        return threeSignificantDigits(value);
    }
    return formatFixed(value, channelValueDecimals(type));
}

} // namespace hc
