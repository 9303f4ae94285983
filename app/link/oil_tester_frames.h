#pragma once
// The oil tester's notification frames: decoding one frame into a two-channel sample and the parser
// that cuts the stream of notifications into frames.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/base/byte_io.h"
#include "app/protocol/channel.h"

namespace hc {

// Degrees Fahrenheit to degrees Celsius.
double fahrenheitToCelsius(double fahrenheit);

// Decodes one whole frame (start byte to end byte) into [temperature in °C, total polar matter] with
// both states `ok` and timestamp 0; none when a marker is wrong or the frame is shorter than a record.
std::optional<MeasurementValues> decodeOilTesterFrame(std::span<const std::uint8_t> frame);

// Cuts notifications into frames, whatever the radio's packet boundaries: bytes before a frame start are
// dropped, a frame split over notifications is decoded when its last part arrives, each complete frame
// gives one sample, and an incomplete rest waits in the buffer. A frame whose declared length is out of
// range or whose markers are wrong is dropped by its start byte, and the search for a frame goes on
// behind it, so the buffer never grows past one frame.
class BleFrameParser {
public:
    static constexpr std::uint8_t kStartByte = 0xD5;
    static constexpr std::uint8_t kKindByte = 0x05;
    static constexpr std::uint8_t kRecordByte = 0xC3;
    static constexpr std::uint8_t kEndByte = 0x0D;
    // Bytes of a frame that its declared length does not count.
    static constexpr std::int64_t kFrameOverhead = 7;
    // A frame must hold the record up to its temperature scale and the bytes behind it.
    static constexpr std::size_t kMinFrameLength = 34;
    // The largest value one Bluetooth LE attribute can carry; a longer declared length is corrupt.
    static constexpr std::size_t kMaxFrameLength = 512;

    // Appends one notification's bytes; returns the samples of the frames it completed, in order.
    std::vector<MeasurementValues> parseBleFrame(std::span<const std::uint8_t> bytes);

    // The bytes waiting for the rest of a frame.
    const Bytes& buffer() const { return m_buffer; }

private:
    // Removes the frame start at the front so the search resumes behind it.
    void dropStart();

    Bytes m_buffer;
};

} // namespace hc
