#include "app/drivers/driver_decoding.h"

#include <QStringDecoder>

#include "app/base/byte_io.h"
#include "app/base/errors.h"

namespace hc {
namespace {

constexpr std::size_t kSlotStride = 21;
constexpr std::size_t kSlotText = 20;

int floorDiv(int value, int divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

} // namespace

DateTime decodeDateTime2000(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    const int yearOffset = reader.u8();
    const int month = reader.u8();
    const int day = reader.u8();
    const int hour = reader.u8();
    const int minute = reader.u8();
    const int second = reader.u8();
    const int monthIndex = month - 1;
    const int yearCarry = floorDiv(monthIndex, 12);
    const DateTime firstOfMonth(2000 + yearOffset + yearCarry, monthIndex - 12 * yearCarry + 1, 1);
    const std::int64_t seconds =
        (static_cast<std::int64_t>(day) - 1) * 86400 + hour * 3600LL + minute * 60LL + second;
    return firstOfMonth.addMicroseconds(seconds * 1000000);
}

std::vector<std::string> decodeTextSlots(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> texts;
    ByteReader reader(bytes);
    for (std::size_t offset = 0; offset < bytes.size(); offset += kSlotStride) {
        reader.seek(offset);
        QByteArray kept;
        for (std::uint8_t byte : reader.view(kSlotText)) {
            if (byte != 0 && byte != 10) {
                kept.append(static_cast<char>(byte));
            }
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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

} // namespace hc
