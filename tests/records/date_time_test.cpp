/*
 * Checks a date and time value that is read from ISO 8601 text, held as calendar fields with a UTC
 * flag, and converted to and from counts since the epoch. Most cases take a text in, apply one
 * operation and compare the text that comes out, so reading and writing are checked together.
 * Where the result depends on local time, a scope object sets the process's time zone for the
 * length of the case. Input that does not fit must be refused with an ArgumentError rather than
 * adjusted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "app/base/errors.h"
#include "app/drivers/date_time.h"

namespace hc {
namespace {

// Runs the case under a time zone with daylight saving, restoring the previous one afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        // The value is copied because the pointer from getenv() may no longer be valid once
        // setenv() has changed the same variable.
        if (const char* previous = std::getenv("TZ")) {
            m_previous = previous;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // An unset variable is removed again rather than set to an empty text, since the C library can
    // treat the two differently. tzset() then makes it take up the change.
    ~ZoneScope() {
        if (m_previous) {
            ::setenv("TZ", m_previous->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, which is distinct from TZ set to an empty text.
    std::optional<std::string> m_previous;
};

TEST(DateTimeTest, StoredTextsReadBackAndWriteOutByteForByte) {
    const char* texts[] = {
        "2024-05-06T07:08:09.000",     "2024-05-06T07:08:09.002500", "2024-05-06T07:08:09.000001Z",
        "2024-02-29T23:59:59.999999",  "0000-01-01T00:00:00.000",    "9999-12-31T23:59:59.999Z",
        "-000001-12-31T23:59:59.000Z", "+010000-01-01T00:00:00.000", "-271821-04-20T00:00:00.000Z",
    };
    // The fraction has three digits when the microseconds below the millisecond are zero and six
    // otherwise, and a year outside four digits carries a sign and six digits. Texts in that form
    // must come back unchanged, with or without the Z.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DateTime::parse(text).toIso8601String(), text);
    }
}

TEST(DateTimeTest, FieldsAndDisplayForm) {
    const DateTime value = DateTime::parse("2024-05-06T07:08:09.002500Z");
    EXPECT_EQ(value.year(), 2024);
    EXPECT_EQ(value.month(), 5);
    EXPECT_EQ(value.day(), 6);
    EXPECT_EQ(value.hour(), 7);
    EXPECT_EQ(value.minute(), 8);
    EXPECT_EQ(value.second(), 9);
    // The fraction .002500 is split into two fields, 2 ms and 500 µs; microsecond() is the rest
    // below the millisecond and not the whole fraction.
    EXPECT_EQ(value.millisecond(), 2);
    EXPECT_EQ(value.microsecond(), 500);
    EXPECT_TRUE(value.isUtc());
    EXPECT_EQ(value.toString(), "2024-05-06 07:08:09.002500Z");
    EXPECT_EQ(DateTime(-5, 1, 2).toString(), "-000005-01-02 00:00:00.000");
    // The last argument is in microseconds: 11000 of them are 11 ms and print as .011.
    EXPECT_EQ(DateTime(12345, 6, 7, 8, 9, 10, 11000).toString(), "+012345-06-07 08:09:10.011");
}

TEST(DateTimeTest, OtherIso8601FormsAreRead) {
    struct Case {
        const char* text;
        const char* stored;
    };
    const Case cases[] = {
        {"2024-05-06", "2024-05-06T00:00:00.000"},
        {"20240506T070809", "2024-05-06T07:08:09.000"},
        {"2024-05-06 07:08", "2024-05-06T07:08:00.000"},
        {"2024-05-06T07", "2024-05-06T07:00:00.000"},
        {"2024-05-06T07:08:09,5", "2024-05-06T07:08:09.500"},
        {"2024-05-06T07:08:09.1234567", "2024-05-06T07:08:09.123456"},
        {"2024-05-06T07:08:09z", "2024-05-06T07:08:09.000Z"},
        {"2024-05-06T01:30:00+02:00", "2024-05-05T23:30:00.000Z"},
        {"2024-12-31T23:00:00-0130", "2025-01-01T00:30:00.000Z"},
        {"+2024-05-06T07:08:09.000", "2024-05-06T07:08:09.000"},
    };
    // A text with an offset is stored in UTC: 01:30 at +02:00 goes back to 23:30 of the day
    // before, and 23:00 at -0130 goes forward to 00:30 of the next year. A seventh fraction digit
    // is cut and not rounded, so .1234567 gives .123456.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTime::parse(c.text).toIso8601String(), c.stored);
    }
}

TEST(DateTimeTest, TextsThatAreNotDateTimesFail) {
    const char* texts[] = {"",
                           "2024",
                           "24-05-06",
                           "2024-13-01T00:00:00.000",
                           "2023-02-29T00:00:00.000",
                           "2024-05-06T24:00:00.000",
                           "2024-05-06T07:60:00.000",
                           "2024-05-06T07:08:09.",
                           "2024-05-06X07:08:09",
                           "2024-05-06T07:08:09.000+25:00",
                           "2024-05-06T07:08:09.000 extra",
                           "1234567-01-01T00:00:00.000"};
    // Fields out of range are refused and not carried over, so 29 February 2023 does not become 1
    // March. Both entry points must agree: parse() throws where tryParse() returns no value.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(DateTime::parse(text), ArgumentError);
        EXPECT_EQ(DateTime::tryParse(text), std::nullopt);
    }
}

TEST(DateTimeTest, FractionDigitsPastTheSixthAreSkippedUnread) {
    // Summing the skipped digits overflowed 64 bits.
    const std::string text = "20240506T070809." + std::string(25, '9');
    // The first six nines are kept and the rest dropped without rounding, so the second stays at
    // 09 instead of being carried to 10.
    EXPECT_EQ(DateTime::parse(text).toIso8601String(), "2024-05-06T07:08:09.999999");
    // The Z behind 400 skipped digits must still be found: skipping ends at the first character
    // that is not a digit, and the value stays UTC.
    EXPECT_EQ(DateTime::parse("2024-05-06T07:08:09.000000" + std::string(400, '7') + "Z").toIso8601String(),
              "2024-05-06T07:08:09.000Z");
}

TEST(DateTimeTest, OnlyYearsWhoseMicrosecondsFit64BitsAreAccepted) {
    // The first and last whole years of the 64-bit microsecond range read, convert and move.
    const DateTime first = DateTime::parse("-290307-01-01T00:00:00.000Z");
    const DateTime last = DateTime::parse("+294246-12-31T23:59:59.999999Z");
    EXPECT_EQ(first.toIso8601String(), "-290307-01-01T00:00:00.000Z");
    EXPECT_EQ(last.toIso8601String(), "+294246-12-31T23:59:59.999999Z");
    // Going through the 64-bit count and back must give the same value even at both ends of the
    // range.
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(last.microsecondsSinceEpoch(), true), last);
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(first.microsecondsSinceEpoch(), true), first);
    EXPECT_LT(first, DateTime(2024, 1, 1));
    EXPECT_GT(last, DateTime(2024, 1, 1));
    // The range applies to the moment after the offset: 23:00 at +14:00 is 09:00 UTC on the last
    // day and fits, while the same hour at -01:00 falls into year 294247 and is refused below.
    EXPECT_EQ(DateTime::parse("+294246-12-31T23:00:00.000+14:00").toIso8601String(),
              "+294246-12-31T09:00:00.000Z");

    // A year beyond them read back as a date about 170000 years before the epoch once an offset moved it.
    const char* refused[] = {"999999-01-01T00+01", "999999-01-01", "+294247-01-01T00:00:00.000Z",
                             "-290308-12-31T23:59:59.999Z", "+294246-12-31T23:00:00.000-01:00"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(DateTime::parse(text), ArgumentError);
        EXPECT_EQ(DateTime::tryParse(text), std::nullopt);
    }
    EXPECT_THROW(DateTime(999999, 1, 1), ArgumentError);
    EXPECT_THROW(last.addMicroseconds(1), ArgumentError);
    EXPECT_THROW(first.addMicroseconds(-1), ArgumentError);
    // Here the sum itself does not fit in 64 bits, so the overflow has to be detected before a
    // wrapped result could pass as a valid date.
    EXPECT_THROW(last.addMicroseconds(INT64_MAX), ArgumentError);
    EXPECT_THROW(first.addMicroseconds(INT64_MIN), ArgumentError);
    // The extreme counts lie in years that fit only in part, 294247 and -290308, so they are
    // refused although they are valid 64-bit numbers.
    EXPECT_THROW(DateTime::fromMicrosecondsSinceEpoch(INT64_MAX, true), ArgumentError);
    EXPECT_THROW(DateTime::fromMicrosecondsSinceEpoch(INT64_MIN, true), ArgumentError);
    // The smallest millisecond count whose product with 1000 no longer fits in 64 bits.
    EXPECT_THROW(DateTime::fromMillisecondsSinceEpoch(INT64_MAX / 1000 + 1, true), ArgumentError);
    EXPECT_THROW(DateTime::fromMillisecondsSinceEpoch(INT64_MIN, true), ArgumentError);
}

TEST(DateTimeTest, LocalWallClockIsNotMovedByDaylightSaving) {
    ZoneScope zone("Europe/Berlin");
    // 02:30 does not exist on 31 March 2024 in Berlin and exists twice on 27 October 2024.
    for (const char* text : {"2024-03-31T02:30:00.250", "2024-10-27T02:30:00.000"}) {
        SCOPED_TRACE(text);
        // The fields are kept as written. Going through local time and back would turn the missing
        // 02:30 into another hour, which the check on the hour would show.
        const DateTime value = DateTime::parse(text);
        EXPECT_EQ(value.toIso8601String(), text);
        EXPECT_EQ(value.hour(), 2);
    }
}

TEST(DateTimeTest, EpochConversions) {
    ZoneScope zone("Europe/Berlin");
    EXPECT_EQ(DateTime::fromMillisecondsSinceEpoch(0, true).toIso8601String(), "1970-01-01T00:00:00.000Z");
    // One microsecond before the epoch must borrow from the second and the day, giving .999999 of
    // the previous day; a division rounding toward zero would give a wrong second.
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1, true).toIso8601String(),
              "1969-12-31T23:59:59.999999Z");
    EXPECT_EQ(DateTime::fromMillisecondsSinceEpoch(1714972089123, true).toIso8601String(),
              "2024-05-06T05:08:09.123Z");
    // Summer time in Berlin is two hours ahead of UTC.
    EXPECT_EQ(DateTime::fromMillisecondsSinceEpoch(1714972089123).toIso8601String(),
              "2024-05-06T07:08:09.123");
    // The reverse way uses the zone as well: 07:08:09 in Berlin less two hours is 05:08:09 UTC,
    // the same count as above.
    EXPECT_EQ(DateTime::parse("2024-05-06T07:08:09.123").millisecondsSinceEpoch(), 1714972089123);
    EXPECT_EQ(DateTime::parse("2024-05-06T07:08:09.123").toUtc().toIso8601String(),
              "2024-05-06T05:08:09.123Z");
    // In January the difference is one hour, so 07:08 UTC becomes 08:08. The offset has to be that
    // of the date and not a fixed one for the zone.
    EXPECT_EQ(DateTime::parse("2024-01-06T07:08:09.000Z").toLocal().toIso8601String(),
              "2024-01-06T08:08:09.000");
}

TEST(DateTimeTest, WallClockArithmeticCrossesMonthsAndYears) {
    // 999600 + 400 = 1000000 µs, a full second, which carries through minute, hour, day and month
    // into the next year.
    EXPECT_EQ(DateTime::parse("2024-12-31T23:59:59.999600").addMicroseconds(400).toIso8601String(),
              "2025-01-01T00:00:00.000");
    EXPECT_EQ(DateTime::parse("2024-03-01T00:00:00.000Z").addMicroseconds(-1).toIso8601String(),
              "2024-02-29T23:59:59.999999Z");
    // 2500 µs are 2 ms and 500 µs, so the text changes from three fraction digits to six.
    EXPECT_EQ(DateTime::parse("2024-05-06T07:08:09.000").addMicroseconds(2500).toIso8601String(),
              "2024-05-06T07:08:09.002500");
}

TEST(DateTimeTest, OrderingAndEquality) {
    const DateTime a = DateTime::parse("2024-05-06T07:08:09.000001");
    const DateTime b = DateTime::parse("2024-05-06T07:08:09.000002");
    EXPECT_LT(a, b);
    EXPECT_EQ(a, DateTime::parse("2024-05-06T07:08:09.000001"));
    // The same fields in UTC and local time are different values.
    EXPECT_NE(DateTime::parse("2024-05-06T07:08:09.000Z"), DateTime::parse("2024-05-06T07:08:09.000"));
    // The constructor applies the same calendar check as reading does and does not roll over to 1
    // March.
    EXPECT_THROW(DateTime(2024, 2, 30), ArgumentError);
}

} // namespace
} // namespace hc
