#pragma once
// Bounds-checked reading and writing of binary frames. A reader never reads past its input: every
// read that would do so throws RangeError, which decoders turn into their own failure.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hc {

using Bytes = std::vector<std::uint8_t>;

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : m_data(data) {}

    std::size_t size() const { return m_data.size(); }
    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_data.size() - m_position; }
    void seek(std::size_t position);
    void skip(std::size_t count);

    std::uint8_t u8();
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16le();
    std::uint16_t u16be();
    std::int16_t i16le() { return static_cast<std::int16_t>(u16le()); }
    std::int16_t i16be() { return static_cast<std::int16_t>(u16be()); }
    std::uint32_t u32le();
    std::uint32_t u32be();
    std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
    std::int32_t i32be() { return static_cast<std::int32_t>(u32be()); }
    std::uint64_t u64le();
    float f32le();
    float f32be();
    double f64le();
    Bytes bytes(std::size_t count);
    std::span<const std::uint8_t> view(std::size_t count);

    // Reads at an absolute offset without moving the position.
    std::uint8_t u8At(std::size_t offset) const;

private:
    void require(std::size_t count) const;

    std::span<const std::uint8_t> m_data;
    std::size_t m_position = 0;
};

class ByteWriter {
public:
    ByteWriter& u8(std::uint8_t value);
    ByteWriter& u16le(std::uint16_t value);
    ByteWriter& u16be(std::uint16_t value);
    ByteWriter& u32le(std::uint32_t value);
    ByteWriter& u32be(std::uint32_t value);
    ByteWriter& f32le(float value);
    ByteWriter& f64le(double value);
    ByteWriter& bytes(std::span<const std::uint8_t> data);

    const Bytes& data() const { return m_data; }
    Bytes take() { return std::move(m_data); }

private:
    Bytes m_data;
};

// Bytes as two-digit lower-case hexadecimal numbers joined by ",".
std::string hexList(std::span<const std::uint8_t> data);

} // namespace hc
