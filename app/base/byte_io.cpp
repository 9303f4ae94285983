/*
 * Decodes and builds binary data in either byte order. Each multi-byte read first checks its whole
 * width through require(), then assembles the value by shifts and moves the position, so a failed
 * read leaves the position where it was. The floating-point reads reinterpret the bits of the
 * integer reads, and the floating-point writes do the reverse. Writer calls append at the end and
 * return the writer, so they can be chained.
 */
#include "app/base/byte_io.h"

#include <bit>
#include <cstring>

#include "app/base/errors.h"

namespace hc {

// Compares with remaining() instead of adding count to the position, so a huge count cannot wrap
// around. This relies on the position never passing the size: at position 6 of 8, a count of 2
// passes and 3 throws.
void ByteReader::require(std::size_t count) const {
    if (count > remaining()) {
        throw RangeError("Not enough bytes: needed " + std::to_string(count) + " at offset " +
                         std::to_string(m_position) + " of " + std::to_string(m_data.size()));
    }
}

// The end itself is a valid position: in 8 bytes, seek(8) leaves nothing to read, and seek(9)
// throws with the position unchanged.
void ByteReader::seek(std::size_t position) {
    if (position > m_data.size()) {
        throw RangeError("Offset " + std::to_string(position) + " beyond " + std::to_string(m_data.size()));
    }
    m_position = position;
}

void ByteReader::skip(std::size_t count) {
    require(count);
    m_position += count;
}

std::uint8_t ByteReader::u8() {
    require(1);
    return m_data[m_position++];
}

std::uint8_t ByteReader::u8At(std::size_t offset) const {
    // Unlike in seek(), an offset equal to the size is refused, since no byte lies there.
    if (offset >= m_data.size()) {
        throw RangeError("Offset " + std::to_string(offset) + " beyond " + std::to_string(m_data.size()));
    }
    return m_data[offset];
}

std::uint16_t ByteReader::u16le() {
    require(2);
    std::uint16_t v = static_cast<std::uint16_t>(m_data[m_position] | (m_data[m_position + 1] << 8));
    m_position += 2;
    return v;
}

std::uint16_t ByteReader::u16be() {
    require(2);
    std::uint16_t v = static_cast<std::uint16_t>((m_data[m_position] << 8) | m_data[m_position + 1]);
    m_position += 2;
    return v;
}

std::uint32_t ByteReader::u32le() {
    require(4);
    std::uint32_t v = 0;
    // Runs from the last byte down, so the first byte ends up lowest: 01 02 00 00 gives 0x0201,
    // which is 513.
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | m_data[m_position + static_cast<std::size_t>(i)];
    }
    m_position += 4;
    return v;
}

std::uint32_t ByteReader::u32be() {
    require(4);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v = (v << 8) | m_data[m_position + static_cast<std::size_t>(i)];
    }
    m_position += 4;
    return v;
}

std::uint64_t ByteReader::u64le() {
    require(8);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | m_data[m_position + static_cast<std::size_t>(i)];
    }
    m_position += 8;
    return v;
}

float ByteReader::f32le() {
    return std::bit_cast<float>(u32le());
}

float ByteReader::f32be() {
    return std::bit_cast<float>(u32be());
}

double ByteReader::f64le() {
    return std::bit_cast<double>(u64le());
}

Bytes ByteReader::bytes(std::size_t count) {
    auto v = view(count);
    return Bytes(v.begin(), v.end());
}

// The span points into the reader's input without copying, so it is valid only as long as that
// data; bytes() returns an independent copy.
std::span<const std::uint8_t> ByteReader::view(std::size_t count) {
    require(count);
    auto v = m_data.subspan(m_position, count);
    m_position += count;
    return v;
}

ByteWriter& ByteWriter::u8(std::uint8_t value) {
    m_data.push_back(value);
    return *this;
}

ByteWriter& ByteWriter::u16le(std::uint16_t value) {
    m_data.push_back(static_cast<std::uint8_t>(value & 0xff));
    m_data.push_back(static_cast<std::uint8_t>(value >> 8));
    return *this;
}

ByteWriter& ByteWriter::u16be(std::uint16_t value) {
    m_data.push_back(static_cast<std::uint8_t>(value >> 8));
    m_data.push_back(static_cast<std::uint8_t>(value & 0xff));
    return *this;
}

ByteWriter& ByteWriter::u32le(std::uint32_t value) {
    // Lowest byte first: 0x0201 is appended as 01 02 00 00.
    for (int i = 0; i < 4; ++i) {
        m_data.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xff));
    }
    return *this;
}

ByteWriter& ByteWriter::u32be(std::uint32_t value) {
    for (int i = 3; i >= 0; --i) {
        m_data.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xff));
    }
    return *this;
}

ByteWriter& ByteWriter::f32le(float value) {
    return u32le(std::bit_cast<std::uint32_t>(value));
}

ByteWriter& ByteWriter::f64le(double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        m_data.push_back(static_cast<std::uint8_t>((bits >> (8 * i)) & 0xff));
    }
    return *this;
}

ByteWriter& ByteWriter::bytes(std::span<const std::uint8_t> data) {
    m_data.insert(m_data.end(), data.begin(), data.end());
    return *this;
}

std::string hexList(std::span<const std::uint8_t> data) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 3);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The comma goes before every byte but the first, so 0x0a and 0xff give "0a,ff", and empty
        // input gives an empty text.
        if (i) {
            out.push_back(',');
        }
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xf]);
    }
    return out;
}

} // namespace hc
