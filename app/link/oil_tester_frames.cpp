/*
 * Turns a byte stream into measurement samples. The parser appends incoming bytes to its buffer,
 * checks the header as far as it has arrived, and hands a span of exactly the declared length to
 * the decoder, which checks the remaining markers and reads the values. What is left in the buffer
 * carries over to the next call.
 */
#include "app/link/oil_tester_frames.h"

#include <algorithm>

namespace hc {

namespace {

constexpr std::size_t kLengthOffset = 2;
constexpr std::size_t kRecordOffset = 6;
constexpr std::size_t kTotalPolarMatterOffset = 14;
constexpr std::size_t kValueMarkOffset = 20;
constexpr std::uint8_t kValueMark = '?';
constexpr std::size_t kTemperatureOffset = 22;
constexpr std::size_t kScaleOffset = 28;
constexpr std::uint8_t kFahrenheitMark = '#';

// The whole frame length the header declares, when it lies within the possible range.
std::optional<std::size_t> declaredFrameLength(std::span<const std::uint8_t> header) {
    ByteReader reader(header);
    reader.seek(kLengthOffset);
    // Widened to 64 bits before adding, so a huge declared value cannot overflow, and a negative
    // one falls below the minimum. A declared 27 gives 34, the shortest accepted frame; 505 gives
    // 512, the longest.
    const std::int64_t length = std::int64_t{reader.i32be()} + BleFrameParser::kFrameOverhead;
    if (length < std::int64_t{BleFrameParser::kMinFrameLength} ||
        length > std::int64_t{BleFrameParser::kMaxFrameLength}) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(length);
}

} // namespace

double fahrenheitToCelsius(double fahrenheit) {
    return (fahrenheit - 32) * 5 / 9;
}

std::optional<MeasurementValues> decodeOilTesterFrame(std::span<const std::uint8_t> frame) {
    // The size test comes first because the later operands index the frame; 34 bytes cover the
    // highest offset read, 28.
    if (frame.size() < BleFrameParser::kMinFrameLength || frame.front() != BleFrameParser::kStartByte ||
        frame[1] != BleFrameParser::kKindByte || frame[kRecordOffset] != BleFrameParser::kRecordByte ||
        frame.back() != BleFrameParser::kEndByte || frame[kValueMarkOffset] != kValueMark) {
        return std::nullopt;
    }
    ByteReader reader(frame);
    reader.seek(kTotalPolarMatterOffset);
    const double totalPolarMatter = reader.f32be();
    reader.seek(kTemperatureOffset);
    double temperature = reader.f32be();
    if (reader.u8At(kScaleOffset) == kFahrenheitMark) {
        // For example, 212 becomes (212 - 32) * 5 / 9 = 100.
        temperature = fahrenheitToCelsius(temperature);
    }
    return MeasurementValues{{temperature, totalPolarMatter}, {SampleError::ok, SampleError::ok}, 0};
}

std::vector<MeasurementValues> BleFrameParser::parseBleFrame(std::span<const std::uint8_t> bytes) {
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    std::vector<MeasurementValues> samples;
    // Each pass either stops for lack of bytes or removes at least one, so the loop ends.
    for (;;) {
        const auto start = std::find(m_buffer.begin(), m_buffer.end(), kStartByte);
        // Without a start byte, start is end() and the whole buffer is dropped.
        m_buffer.erase(m_buffer.begin(), start);
        // The header is judged as soon as its bytes are there, so a false start never holds the
        // buffer waiting for a length it only pretends to have.
        if (m_buffer.size() < 2) {
            break;
        }
        if (m_buffer[1] != kKindByte) {
            dropStart();
            continue;
        }
        // Seven bytes cover the length field at offsets 2 to 5 and the record byte at 6.
        if (m_buffer.size() < kRecordOffset + 1) {
            break;
        }
        const auto length = declaredFrameLength(m_buffer);
        if (!length || m_buffer[kRecordOffset] != kRecordByte) {
            dropStart();
            continue;
        }
        if (m_buffer.size() < *length) {
            break;
        }
        auto sample = decodeOilTesterFrame(std::span<const std::uint8_t>(m_buffer).first(*length));
        if (!sample) {
            // Only the start byte goes, not the declared length, because a real frame may begin
            // inside the rejected bytes.
            dropStart();
            continue;
        }
        samples.push_back(std::move(*sample));
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(*length));
    }
    return samples;
}

void BleFrameParser::dropStart() {
    // Needs a non-empty buffer; the callers have checked its size.
    m_buffer.erase(m_buffer.begin());
}

} // namespace hc
