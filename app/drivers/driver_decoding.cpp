/*
 * Converts between raw instrument bytes or texts and the values the drivers work with. The
 * six-byte date-times go through one decoder and one encoder that take the base year, so the 2000
 * and 1900 forms differ in that number alone. Decoding lets odd field values roll over, while
 * encoding refuses a year that one byte cannot hold. Text slots and limit texts are strict:
 * malformed input throws and gives no partial result.
 */
#include "app/drivers/driver_decoding.h"

#include <charconv>

#include <QStringDecoder>

#include "app/base/byte_io.h"
#include "app/base/errors.h"

namespace hc {
namespace {

constexpr std::size_t kSlotStride = 21;
constexpr std::size_t kSlotText = 20;

// Rounds down for a positive divisor, where plain division rounds toward zero. A month byte of 0
// gives index -1, and -((1 + 11) / 12) is -1: December of the year before.
int floorDivide(int value, int divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

DateTime decodeDateTimeFrom(int baseYear, std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    const int yearOffset = reader.u8();
    const int month = reader.u8();
    const int day = reader.u8();
    const int hour = reader.u8();
    const int minute = reader.u8();
    const int second = reader.u8();
    const int monthIndex = month - 1;
    const int yearCarry = floorDivide(monthIndex, 12);
    // Day 1 exists in every month, so the constructor accepts it whatever the day byte holds. The
    // rest is added as elapsed time: 30 February 2023 is 1 February plus 29 days, 2 March.
    const DateTime firstOfMonth(baseYear + yearOffset + yearCarry, monthIndex - 12 * yearCarry + 1, 1);
    const std::int64_t seconds =
        (static_cast<std::int64_t>(day) - 1) * 86400 + hour * 3600LL + minute * 60LL + second;
    return firstOfMonth.addMicroseconds(seconds * 1000000);
}

Bytes encodeDateTimeFrom(int baseYear, const DateTime& value) {
    const int offset = value.year() - baseYear;
    // Checked before the narrowing cast, which would wrap: 1999 counted from 2000 is -1 and would
    // be stored as 255. Microseconds and the UTC flag are not encoded.
    if (offset < 0 || offset > 0xFF) {
        throw ArgumentError("The year " + std::to_string(value.year()) + " is outside " +
                            std::to_string(baseYear) + " to " + std::to_string(baseYear + 0xFF));
    }
    return {static_cast<std::uint8_t>(offset),         static_cast<std::uint8_t>(value.month()),
            static_cast<std::uint8_t>(value.day()),    static_cast<std::uint8_t>(value.hour()),
            static_cast<std::uint8_t>(value.minute()), static_cast<std::uint8_t>(value.second())};
}

std::string twoDigits(int value) {
    std::string text = std::to_string(value);
    if (value >= 0 && value < 10) {
        text.insert(text.begin(), '0');
    }
    return text;
}

} // namespace

DateTime decodeDateTime2000(std::span<const std::uint8_t> bytes) {
    return decodeDateTimeFrom(2000, bytes);
}

DateTime decodeDateTime1900(std::span<const std::uint8_t> bytes) {
    return decodeDateTimeFrom(1900, bytes);
}

Bytes encodeDateTime2000(const DateTime& value) {
    return encodeDateTimeFrom(2000, value);
}

Bytes encodeDateTime1900(const DateTime& value) {
    return encodeDateTimeFrom(1900, value);
}

std::string clockText(const DateTime& value) {
    std::string year = std::to_string(value.year());
    year.insert(0, year.size() < 4 ? 4 - year.size() : 0, '0');
    return year + "-" + twoDigits(value.month()) + "-" + twoDigits(value.day()) + "T" +
           twoDigits(value.hour()) + ":" + twoDigits(value.minute()) + ":" + twoDigits(value.second());
}

std::vector<std::string> decodeTextSlots(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> texts;
    ByteReader reader(bytes);
    for (std::size_t offset = 0; offset < bytes.size(); offset += kSlotStride) {
        // The view covers 20 bytes of the 21-byte stride, so each slot starts with a seek. With 41
        // bytes the second slot, 21 to 40, just fits.
        reader.seek(offset);
        QByteArray kept;
        for (std::uint8_t byte : reader.view(kSlotText)) {
            // Skips these bytes wherever they stand and does not stop at a zero. Neither value
            // occurs inside a multi-byte UTF-8 character, so none is split.
            if (byte != 0 && byte != 10) {
                kept.append(static_cast<char>(byte));
            }
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The conversion to QString runs the decoder, so hasError() has an answer only after this
        // line. Stateless makes a character cut off at the slot's end an error.
        const QString text = utf8.decode(kept);
        if (utf8.hasError()) {
            throw AppException("Malformed UTF-8 in a text slot at " + std::to_string(offset));
        }
        texts.push_back(text.toStdString());
    }
    return texts;
}

bool matchesCode(SampleError value, std::int64_t code) {
    return sampleErrorCode(value) == code;
}

bool matchesCode(ThermometerCouple value, std::int64_t code) {
    return thermocoupleCode(value) == code;
}

// A limit text as a number; the text must be a decimal number and nothing else.
double parseLimitText(const std::string& text) {
    std::string_view digits = text;
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front()))) {
        digits.remove_prefix(1);
    }
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.back()))) {
        digits.remove_suffix(1);
    }
    // from_chars takes no leading plus, so one is removed: "+5" reads as 5. "+-5" keeps its plus
    // and is refused.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') {
        digits.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw FormatException("Invalid double: " + text);
    }
    return value;
}

} // namespace hc
