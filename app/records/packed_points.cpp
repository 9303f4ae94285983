/*
 * Packs the measuring points of channels into one byte string and reads them back. The set starts
 * with a short mark; each appendPackedChannel call then adds a header and the points, stored
 * mostly as differences from what the point before predicts. packedChannels checks the mark and
 * splits the set by the headers, and unpackPoints rebuilds one channel's points. Packing and
 * unpacking keep the same running index, time, step and date, so a change to one must be matched
 * in the other. Damage that the checks find ends in PackedPointsError.
 */
#include "app/records/packed_points.h"

#include "app/records/channel_model.h"
#include "app/records/large_pages.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace hc {
namespace {

// "HCP" and the version of the set's layout.
constexpr char kMagic[] = {'H', 'C', 'P', '\x01'};
// The first value that is too large for a time of day: 24 * 3600 * 1,000,000.
constexpr std::int64_t kMicrosPerDay = 86'400'000'000;

// Flags byte of a point; the top three bits hold the SampleError code.
constexpr unsigned kHighAccuracy = 1U << 0;
constexpr unsigned kUtc = 1U << 1;
constexpr unsigned kIndexJump = 1U << 2; // the index is not the previous one plus one
constexpr unsigned kNewDate = 1U << 3;   // year, month and day follow
constexpr unsigned kNoValue = 1U << 4;   // NaN: no value bytes
constexpr unsigned kErrorShift = 5;
// Longest point: flags, three ten-byte numbers, month, day and the value.
constexpr std::size_t kMaxPackedPoint = 1 + 3 * 10 + 2 + 8;
// Four bytes of position, then offset, point count and byte length at eight bytes each: 28 in all.
constexpr std::size_t kMaxChannelHeader = 4 + 3 * 8;
static_assert(6 <= (1U << (8 - kErrorShift)), "every SampleError code fits the flags byte");

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3.
std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t value) {
    // The right-hand side is 0 for an even value and all ones for an odd one, which flips the
    // bits: 3 gives 1 with its bits flipped, or -2.
    return static_cast<std::int64_t>((value >> 1) ^ (~(value & 1) + 1));
}

// Writes seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes
// 0xAC 0x02. A 64-bit value takes up to ten bytes, for which the caller must have room.
char* putVarint(char* out, std::uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

template <class T> char* putFixed(char* out, T value) {
    // Copies in the machine's own byte order, as Reader::fixed() reads it, and works at any
    // alignment.
    std::memcpy(out, &value, sizeof value);
    return out + sizeof value;
}

void appendFixed(std::string& out, auto value) {
    char buffer[sizeof value];
    putFixed(buffer, value);
    out.append(buffer, sizeof value);
}

std::int64_t microOfDay(const DateTime& time) {
    // 60LL makes the sum 64-bit from the start; a whole day in microseconds does not fit in 32
    // bits.
    return ((time.hour() * 60LL + time.minute()) * 60LL + time.second()) * 1'000'000LL +
           time.subSecondMicroseconds();
}

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(std::int64_t year, unsigned month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be known to be 1 to 12, as it indexes the table.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// A bounds-checked reader over packed bytes.
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_p(bytes.data()), m_end(bytes.data() + bytes.size()) {}
    bool atEnd() const { return m_p == m_end; }
    std::size_t left() const { return static_cast<std::size_t>(m_end - m_p); }
    std::uint8_t byte() {
        need(1);
        return static_cast<std::uint8_t>(*m_p++);
    }
    std::uint64_t varint() {
        std::uint64_t value = 0;
        // Allows ten bytes, at shifts 0 to 63; if the tenth still announces another, the number is
        // refused.
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte();
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                return value;
            }
        }
        throw PackedPointsError("a number runs too long");
    }
    template <class T> T fixed() {
        need(sizeof(T));
        T value;
        std::memcpy(&value, m_p, sizeof value);
        m_p += sizeof value;
        return value;
    }
    std::string_view take(std::uint64_t size) {
        // Compared at full width before the cast and the pointer move, so a huge stored length is
        // refused, not cut short.
        if (size > left()) {
            throw PackedPointsError("they end early");
        }
        std::string_view bytes(m_p, static_cast<std::size_t>(size));
        m_p += size;
        return bytes;
    }

private:
    void need(std::size_t size) const {
        if (left() < size) {
            throw PackedPointsError("they end early");
        }
    }
    const char* m_p;
    const char* m_end;
};

} // namespace

// Accepts just the years that unpackPoints accepts. appendPackedChannel makes no such check, so
// this has to come first. An empty list passes.
bool canPackPoints(const std::vector<RecordDataPoint>& points) {
    for (const auto& point : points) {
        if (point.dateTime.year() > DateTime::kMaxYear || point.dateTime.year() < DateTime::kMinYear) {
            return false;
        }
    }
    return true;
}

void appendPackedChannel(std::string& set, std::uint32_t position, std::uint64_t offset,
                         const std::vector<RecordDataPoint>& points) {
    if (set.empty()) {
        reserveText(set, sizeof kMagic + kMaxChannelHeader + points.size() * kMaxPackedPoint);
        set.append(kMagic, sizeof kMagic);
    } else {
        reserveText(set, set.size() + kMaxChannelHeader + points.size() * kMaxPackedPoint);
    }
    appendFixed(set, position);
    appendFixed(set, offset);
    appendFixed(set, static_cast<std::uint64_t>(points.size()));
    const std::size_t lengthAt = set.size();
    // Holds the place of the byte length, known only after the points are packed. That place is
    // kept as an offset because appending can move the string's buffer.
    appendFixed(set, std::uint64_t{0});
    const std::size_t start = set.size();

    std::int64_t previousIndex = 0;
    std::int64_t previousTime = 0;
    std::int64_t previousStep = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    bool first = true;
    char buffer[kMaxPackedPoint];
    for (const auto& point : points) {
        // Byte 0 is left for the flags, which are complete only after the other fields.
        char* out = buffer + 1;
        unsigned flags = static_cast<unsigned>(sampleErrorCode(point.error)) << kErrorShift;
        if (point.highAccuracyTime) {
            flags |= kHighAccuracy;
        }
        if (point.dateTime.isUtc()) {
            flags |= kUtc;
        }
        // The index is expected to go up by one from 0, so 1, 2, 3 cost nothing and 7 after 3
        // stores 3. Unsigned subtraction wraps where signed would overflow.
        const auto indexJump = static_cast<std::int64_t>(static_cast<std::uint64_t>(point.index) -
                                                         static_cast<std::uint64_t>(previousIndex) - 1);
        if (indexJump != 0) {
            flags |= kIndexJump;
            out = putVarint(out, zigzag(indexJump));
        }
        const DateTime& time = point.dateTime;
        // The first point carries its date in any case, as unpackPoints refuses a channel that
        // starts without one.
        if (first || time.year() != year || time.month() != month || time.day() != day) {
            flags |= kNewDate;
            year = time.year();
            month = time.month();
            day = time.day();
            out = putVarint(out, zigzag(year));
            *out++ = static_cast<char>(month);
            *out++ = static_cast<char>(day);
        }
        // Regular sampling makes the change of the step zero: one byte.
        const std::int64_t timeOfDay = microOfDay(time);
        // At 10:00:00, 10:00:01 and 10:00:02 the steps are 36,000,000,000, 1,000,000 and
        // 1,000,000, so the third point stores 0. Past midnight the step turns negative, which
        // zigzag can hold.
        const std::int64_t step = timeOfDay - previousTime;
        out = putVarint(out, zigzag(step - previousStep));
        // Infinity is treated like NaN here, and both are read back as NaN.
        if (std::isfinite(point.value)) {
            out = putFixed(out, point.value);
        } else {
            flags |= kNoValue;
        }
        buffer[0] = static_cast<char>(flags);
        set.append(buffer, out);
        previousIndex = point.index;
        previousTime = timeOfDay;
        previousStep = step;
        first = false;
    }
    const auto length = static_cast<std::uint64_t>(set.size() - start);
    std::memcpy(set.data() + lengthAt, &length, sizeof length);
}

std::vector<PackedChannel> packedChannels(std::string_view set) {
    std::vector<PackedChannel> channels;
    if (set.empty()) {
        return channels;
    }
    // The mark includes the layout version, so a set of another version is refused as well.
    if (set.size() < sizeof kMagic || std::memcmp(set.data(), kMagic, sizeof kMagic) != 0) {
        throw PackedPointsError("unknown layout");
    }
    Reader reader(set.substr(sizeof kMagic));
    while (!reader.atEnd()) {
        PackedChannel channel;
        channel.position = reader.fixed<std::uint32_t>();
        channel.offset = reader.fixed<std::uint64_t>();
        channel.count = reader.fixed<std::uint64_t>();
        channel.bytes = reader.take(reader.fixed<std::uint64_t>());
        // Every point takes at least two bytes: a count beyond that is damage, not a reason to allocate.
        if (channel.count > channel.bytes.size() / 2) {
            throw PackedPointsError("more points than bytes");
        }
        channels.push_back(channel);
    }
    return channels;
}

std::vector<RecordDataPoint> unpackPoints(const PackedChannel& channel) {
    Reader reader(channel.bytes);
    std::vector<RecordDataPoint> points;
    reservePoints(points, static_cast<std::size_t>(channel.count));
    std::uint64_t index = 0;
    std::uint64_t previousTime = 0;
    std::uint64_t previousStep = 0;
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    for (std::uint64_t i = 0; i < channel.count; ++i) {
        const unsigned flags = reader.byte();
        RecordDataPoint point;
        // Mirrors the packing: an index is the last one plus one, plus the jump if one was stored.
        index += 1;
        if ((flags & kIndexJump) != 0) {
            index += static_cast<std::uint64_t>(unzigzag(reader.varint()));
        }
        point.index = static_cast<std::int64_t>(index);
        if ((flags & kNewDate) != 0) {
            const std::int64_t newYear = unzigzag(reader.varint());
            month = reader.byte();
            day = reader.byte();
            // The month is tested before daysInMonth uses it as an index; the chain stops at the
            // first test that holds.
            if (newYear > DateTime::kMaxYear || newYear < DateTime::kMinYear || month < 1 || month > 12 ||
                day < 1 || static_cast<int>(day) > daysInMonth(newYear, month)) {
                throw PackedPointsError("a date is out of range");
            }
            year = static_cast<int>(newYear);
        } else if (i == 0) {
            throw PackedPointsError("the first point has no date");
        }
        // Unsigned arithmetic: damaged steps wrap instead of overflowing, and fail the range check.
        const std::uint64_t step = previousStep + static_cast<std::uint64_t>(unzigzag(reader.varint()));
        const std::uint64_t timeOfDay = previousTime + step;
        // A time below zero has wrapped to a huge number, so this one comparison catches both
        // ends.
        if (timeOfDay >= static_cast<std::uint64_t>(kMicrosPerDay)) {
            throw PackedPointsError("a time of day is out of range");
        }
        previousStep = step;
        previousTime = timeOfDay;
        point.value =
            (flags & kNoValue) != 0 ? std::numeric_limits<double>::quiet_NaN() : reader.fixed<double>();
        auto error = sampleErrorOfStoredCode(flags >> kErrorShift);
        if (!error) {
            throw PackedPointsError("an unknown error code");
        }
        point.error = *error;
        point.highAccuracyTime = (flags & kHighAccuracy) != 0;
        // 3,661,500,000 gives 3661 seconds: hour 1, minute 61 % 60 = 1, second 1, and 500,000
        // microseconds.
        const auto seconds = static_cast<int>(timeOfDay / 1'000'000);
        point.dateTime =
            DateTime(year, static_cast<int>(month), static_cast<int>(day), seconds / 3600, seconds / 60 % 60,
                     seconds % 60, static_cast<int>(timeOfDay % 1'000'000), (flags & kUtc) != 0);
        points.push_back(point);
    }
    // The point count and the byte length must agree, so spare bytes are treated as damage.
    if (!reader.atEnd()) {
        throw PackedPointsError("bytes are left over");
    }
    return points;
}

} // namespace hc
