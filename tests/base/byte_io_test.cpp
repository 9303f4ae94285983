/*
 * Checks reading and writing numbers in both byte orders, the refusal to read past the end, and
 * the hex text form of bytes. The reader is tested on fixed bytes first, then serves to check the
 * writer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/base/byte_io.h"
#include "app/base/errors.h"

namespace hc {
namespace {

TEST(ByteReaderTest, ReadsLittleAndBigEndianValues) {
    // The values use 2, 2, 4, 4 and 1 bytes, 13 in all. The bytes 00 00 80 3f are 0x3f800000, the
    // float 1.0.
    const Bytes data{0x34, 0x12, 0x12, 0x34, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3f, 0xff};
    ByteReader r(data);
    EXPECT_EQ(r.u16le(), 0x1234);
    EXPECT_EQ(r.u16be(), 0x1234);
    EXPECT_EQ(r.u32le(), 0x12345678u);
    EXPECT_FLOAT_EQ(r.f32le(), 1.0f);
    EXPECT_EQ(r.i8(), -1);
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReaderTest, RefusesToReadPastItsInput) {
    const Bytes data{1, 2, 3};
    ByteReader r(data);
    EXPECT_THROW(r.u32le(), RangeError);
    EXPECT_EQ(r.position(), 0u); // a refused read consumes nothing
    EXPECT_EQ(r.u16le(), 0x0201);
    // One byte is left, so each two-byte request must fail and leave it for the u8 below.
    EXPECT_THROW(r.u16be(), RangeError);
    EXPECT_THROW(r.bytes(2), RangeError);
    EXPECT_THROW(r.skip(2), RangeError);
    EXPECT_THROW(r.seek(4), RangeError);
    EXPECT_THROW(r.u8At(3), RangeError);
    EXPECT_EQ(r.u8(), 3);
    EXPECT_THROW(r.u8(), RangeError);
    ByteReader empty{std::span<const std::uint8_t>{}};
    EXPECT_THROW(empty.u8(), RangeError);
}

TEST(ByteWriterTest, RoundTripsThroughTheReader) {
    ByteWriter w;
    // The writes must match the reads below in order and width, as no types are stored.
    w.u8(0xaa).u16le(0xbeef).u16be(0xbeef).u32le(0xdeadbeef).u32be(7).f32le(-2.5f).f64le(M_PI);
    const auto data = w.take();
    ByteReader r(data);
    EXPECT_EQ(r.u8(), 0xaa);
    EXPECT_EQ(r.u16le(), 0xbeef);
    EXPECT_EQ(r.u16be(), 0xbeef);
    EXPECT_EQ(r.u32le(), 0xdeadbeefu);
    EXPECT_EQ(r.u32be(), 7u);
    EXPECT_FLOAT_EQ(r.f32le(), -2.5f);
    EXPECT_DOUBLE_EQ(r.f64le(), M_PI);
}

TEST(HexListTest, LowerCaseTwoDigitsJoinedByCommas) {
    EXPECT_EQ(hexList(Bytes{0x00, 0x0a, 0xff, 0x10}), "00,0a,ff,10");
    EXPECT_EQ(hexList(Bytes{}), "");
}

} // namespace
} // namespace hc
