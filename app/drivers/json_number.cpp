#include "app/drivers/json_number.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace hc {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Powers of ten a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A value too large or too small for std::from_chars: what the C library gives, as the JSON library
// reads it (an underflow reads as zero, an overflow is no number).
bool readOutOfRange(const char* begin, const char* end, double& value) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string copy(begin, end);
    value = strtod_l(copy.c_str(), nullptr, cLocale);
    return std::isfinite(value);
}

} // namespace

Json jsonNumber(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

double requireNumber(const Json& object, std::string_view key) {
    const Json& value = requireMember(object, key);
    if (value.is_null()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (!value.is_number()) {
        throw TypeError("\"" + std::string(key) + "\" is not a number");
    }
    return value.get<double>();
}

char* writeJsonNumber(char* out, double value) {
    if (!std::isfinite(value)) {
        static constexpr char kNull[] = {'n', 'u', 'l', 'l'};
        for (char c : kNull) {
            *out++ = c;
        }
        return out;
    }
    // The library's own digits: a shorter form from another algorithm would change stored texts.
    return nlohmann::detail::to_chars(out, out + kMaxJsonNumberText, value);
}

const char* scanJsonNumber(const char* text, const char* end, JsonNumber& number) {
    const char* p = text;
    const bool negative = p < end && *p == '-';
    if (negative) {
        ++p;
    }
    if (p == end || !isDigit(*p)) {
        return nullptr;
    }
    // Up to 19 significant digits are gathered for the exact quick path.
    std::uint64_t mantissa = 0;
    int digits = 0;
    int exponent = 0;
    bool dropped = false;
    auto gather = [&](char c, bool fraction) {
        if (digits == 0 && c == '0') {
            if (fraction) {
                --exponent;
            }
            return;
        }
        if (digits < 19) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            ++digits;
            if (fraction) {
                --exponent;
            }
        } else {
            dropped = true;
            if (!fraction) {
                ++exponent;
            }
        }
    };
    if (*p == '0') {
        ++p;
    } else {
        while (p < end && isDigit(*p)) {
            gather(*p++, false);
        }
    }
    bool integral = true;
    if (p < end && *p == '.') {
        integral = false;
        ++p;
        if (p == end || !isDigit(*p)) {
            return nullptr;
        }
        while (p < end && isDigit(*p)) {
            gather(*p++, true);
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        integral = false;
        ++p;
        bool negativeExponent = false;
        if (p < end && (*p == '+' || *p == '-')) {
            negativeExponent = *p == '-';
            ++p;
        }
        if (p == end || !isDigit(*p)) {
            return nullptr;
        }
        int written = 0;
        while (p < end && isDigit(*p)) {
            if (written < 100000) {
                written = written * 10 + (*p - '0');
            }
            ++p;
        }
        exponent += negativeExponent ? -written : written;
    }

    if (integral) {
        if (!negative) {
            auto result = std::from_chars(text, p, number.unsignedValue);
            if (result.ec == std::errc()) {
                number.kind = JsonNumber::Kind::unsignedInteger;
                return p;
            }
        } else {
            auto result = std::from_chars(text, p, number.integer);
            if (result.ec == std::errc()) {
                number.kind = JsonNumber::Kind::integer;
                return p;
            }
        }
        // Too large for an integer: read as a double, as the JSON library does.
    }
    number.kind = JsonNumber::Kind::floating;
    if (!dropped && mantissa < (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
        // Both operands are exact, so one correctly rounded operation gives the correctly rounded value.
        double value = static_cast<double>(mantissa);
        value = exponent < 0 ? value / kExactPowers[-exponent] : value * kExactPowers[exponent];
        number.floating = negative ? -value : value;
        return p;
    }
    double value = 0.0;
    auto result = std::from_chars(text, p, value);
    if (result.ec == std::errc::result_out_of_range) {
        if (!readOutOfRange(text, p, value)) {
            return nullptr;
        }
    } else if (result.ec != std::errc() || result.ptr != p || !std::isfinite(value)) {
        return nullptr;
    }
    number.floating = value;
    return p;
}

} // namespace hc
