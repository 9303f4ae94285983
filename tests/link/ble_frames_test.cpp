// Cutting the oil tester's notifications into frames and decoding them into samples.
#include <gtest/gtest.h>

#include "app/link/oil_tester_frames.h"
#include "tests/support/fake_ble_client.h"

namespace hc {
namespace {

using test::oilTesterFrame;

// Feeds hand-built byte sequences to BleFrameParser and decodeOilTesterFrame() and compares the
// samples. Good frames come from oilTesterFrame(); the helpers here join, cut or alter copies of
// them, so the original stays usable for the next case. A parser keeps unfinished bytes between
// calls, which is why cases use a fresh one and check its buffer as well as its samples.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Takes the bytes from `from` up to but not including `to`; both must lie within the input and be
// in order, as nothing is checked here.
Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

MeasurementValues frameSample(double temperature, double totalPolarMatter) {
    return {{temperature, totalPolarMatter}, {SampleError::ok, SampleError::ok}, 0};
}

// The frame with its declared length replaced (bytes 2-5, big-endian).
Bytes withDeclaredLength(Bytes frame, std::uint32_t length) {
    for (int i = 0; i < 4; ++i) {
        // The shift runs 24, 16, 8, 0, so the highest byte comes first: 506 is 0x1FA and is stored
        // as 00 00 01 FA.
        frame[2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    }
    return frame;
}

Bytes withByte(Bytes frame, std::size_t offset, std::uint8_t value) {
    frame[offset] = value;
    return frame;
}

TEST(OilTesterFrames, TemperatureScales) {
    struct Case {
        const char* name;
        Bytes frame;
        MeasurementValues expected;
    };
    // Frames take polar matter first, samples temperature first. Fahrenheit values are converted
    // by (f - 32) * 5 / 9, so 212 becomes 100, while -40 is the same on both scales.
    const std::vector<Case> cases = {
        {"celsius", oilTesterFrame(12.5f, 25.5f), frameSample(25.5, 12.5)},
        {"fahrenheit 104", oilTesterFrame(8.0f, 104.0f, true), frameSample(40.0, 8.0)},
        {"fahrenheit 212", oilTesterFrame(30.5f, 212.0f, true), frameSample(100.0, 30.5)},
        {"fahrenheit below zero", oilTesterFrame(1.0f, -40.0f, true), frameSample(-40.0, 1.0)},
        {"any other scale byte is celsius", withByte(oilTesterFrame(8.0f, 104.0f), 28, 0x00),
         frameSample(104.0, 8.0)},
    };
    for (const auto& c : cases) {
        BleFrameParser parser;
        const auto samples = parser.parseBleFrame(c.frame);
        ASSERT_EQ(samples.size(), 1u) << c.name;
        EXPECT_EQ(samples[0], c.expected) << c.name;
        EXPECT_TRUE(parser.buffer().empty()) << c.name;
    }
    EXPECT_DOUBLE_EQ(fahrenheitToCelsius(104.0), 40.0);
    EXPECT_DOUBLE_EQ(fahrenheitToCelsius(32.0), 0.0);
}

TEST(OilTesterFrames, FrameSplitAcrossNotifications) {
    const Bytes frame = oilTesterFrame(12.5f, 25.5f);
    // Cut points: inside the start, inside the length, before the record byte, inside the values, before
    // the end byte.
    const std::vector<std::vector<std::size_t>> cuts = {{1}, {4}, {6}, {7, 20}, {16, 24, 30}, {34}};
    for (const auto& points : cuts) {
        BleFrameParser parser;
        std::size_t from = 0;
        for (const std::size_t to : points) {
            EXPECT_TRUE(parser.parseBleFrame(slice(frame, from, to)).empty()) << "cut at " << to;
            from = to;
        }
        const auto samples = parser.parseBleFrame(slice(frame, from, frame.size()));
        ASSERT_EQ(samples.size(), 1u) << "last cut at " << from;
        EXPECT_EQ(samples[0], frameSample(25.5, 12.5));
        EXPECT_TRUE(parser.buffer().empty());
    }
}

TEST(OilTesterFrames, SeveralFramesInOneNotificationEachGiveASample) {
    const Bytes first = oilTesterFrame(1.0f, 20.0f);
    const Bytes second = oilTesterFrame(2.0f, 68.0f, true);
    const Bytes third = oilTesterFrame(3.0f, 22.0f);
    BleFrameParser parser;

    // Two whole frames and 10 bytes of a third arrive together. The second one's 68 °F gives 20
    // °C, the same temperature as the first, so the polar matter values 1 and 2 tell the samples
    // apart.
    const auto samples = parser.parseBleFrame(join({first, second, slice(third, 0, 10)}));
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0], frameSample(20.0, 1.0));
    EXPECT_EQ(samples[1], frameSample(20.0, 2.0));
    EXPECT_EQ(parser.buffer(), slice(third, 0, 10)); // the rest waits

    const auto rest = parser.parseBleFrame(slice(third, 10, third.size()));
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], frameSample(22.0, 3.0));
    EXPECT_TRUE(parser.buffer().empty());
}

TEST(OilTesterFrames, GarbageAndBrokenFramesAreDroppedAndTheNextFrameStillDecodes) {
    // The good frame carries other values than the one being damaged, so a sample wrongly decoded
    // from the damaged bytes cannot pass for the expected one.
    const Bytes good = oilTesterFrame(12.5f, 25.5f);
    const Bytes frame = oilTesterFrame(7.0f, 30.0f);
    struct Case {
        const char* name;
        Bytes before;
    };
    // Impossible lengths must be rejected at once, since waiting for that many bytes would hold
    // back the good frame. Seven bytes come on top of the declared length: 506 makes 513, one more
    // than the 512 allowed, and adding 7 to 0x7FFFFFFF would overflow a signed 32-bit number.
    const std::vector<Case> cases = {
        {"two stray bytes", {0x11, 0x22}},
        {"a stray start byte", {0xD5, 0x00, 0x17}},
        {"kind byte 0x06", withByte(frame, 1, 0x06)},
        {"record byte wrong", withByte(frame, 6, 0xC4)},
        {"value mark wrong", withByte(frame, 20, '!')},
        {"end byte wrong", withByte(frame, 34, 0x0A)},
        {"declared length negative", withDeclaredLength(frame, 0xFFFFFFFF)},
        {"declared length huge", withDeclaredLength(frame, 0x7FFFFFFF)},
        {"declared length past the largest frame", withDeclaredLength(frame, 512 - 7 + 1)},
        // A 27-byte frame with every marker it can hold in place: shorter than a record, so it is never
        // read past its end.
        {"shorter than a record", withByte(withDeclaredLength(slice(frame, 0, 27), 20), 26, 0x0D)},
        {"truncated frame", slice(frame, 0, 20)},
    };
    for (const auto& c : cases) {
        BleFrameParser parser;
        // After the 20-byte stump, a frame of the declared size would take in the first 15 bytes
        // of the good one. The parser must therefore not discard the whole declared span when the
        // markers do not fit.
        const auto samples = parser.parseBleFrame(join({c.before, good}));
        ASSERT_EQ(samples.size(), 1u) << c.name;
        EXPECT_EQ(samples[0], frameSample(25.5, 12.5)) << c.name;
        EXPECT_TRUE(parser.buffer().empty()) << c.name;
    }
}

TEST(OilTesterFrames, BrokenFramesAloneGiveNothingAndLeaveNoBuffer) {
    const Bytes frame = oilTesterFrame(7.0f, 30.0f);
    // With nothing following, rejected bytes must not linger: 1000 bytes of noise have to leave
    // the buffer empty, or it would grow with every notification.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"kind byte 0x06", withByte(frame, 1, 0x06)},
        {"end byte wrong", withByte(frame, 34, 0x0A)},
        {"declared length negative", withDeclaredLength(frame, 0xFFFFFFFF)},
        {"shorter than a record", withDeclaredLength(frame, 20)},
        {"noise without a start byte", Bytes(1000, 0x5A)},
    };
    for (const auto& [name, bytes] : cases) {
        BleFrameParser parser;
        EXPECT_TRUE(parser.parseBleFrame(bytes).empty()) << name;
        EXPECT_TRUE(parser.buffer().empty()) << name;
    }

    // A truncated frame at the end of the stream is kept for the notification that would complete it.
    BleFrameParser parser;
    EXPECT_TRUE(parser.parseBleFrame(slice(frame, 0, 20)).empty());
    EXPECT_EQ(parser.buffer().size(), 20u);
}

TEST(OilTesterFrames, DecodingAWholeFrameChecksEveryMarker) {
    const Bytes frame = oilTesterFrame(12.5f, 25.5f);
    EXPECT_EQ(decodeOilTesterFrame(frame), frameSample(25.5, 12.5));
    // The decoder works on one complete frame and, unlike the parser, keeps nothing for later: a
    // frame two bytes short or with a wrong marker simply gives no sample.
    EXPECT_FALSE(decodeOilTesterFrame(slice(frame, 0, 33)));
    EXPECT_FALSE(decodeOilTesterFrame(withByte(frame, 0, 0xD4)));
    EXPECT_FALSE(decodeOilTesterFrame(withByte(frame, 20, '>')));
}

} // namespace
} // namespace hc
