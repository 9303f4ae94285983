#pragma once
// A calendar date-time with microseconds and a UTC flag, kept as its fields. Local wall-clock values are
// never converted through epoch time to be stored or printed, so a stored text reads back and writes out
// byte for byte whatever the machine's time zone or daylight-saving rules are.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hc {

class DateTime {
public:
    // The years every moment of which, under any time zone or UTC offset, is a count of microseconds
    // since the epoch that 64 bits hold (that range ends on 21 December -290308 and 10 January 294247).
    static constexpr int kMinYear = -290307;
    static constexpr int kMaxYear = 294246;

    // Midnight of 1 January of year 0 (local); a placeholder, not a meaningful time.
    DateTime() = default;
    // The fields as given; throws ArgumentError when one is outside its calendar range or the year is
    // outside kMinYear to kMaxYear.
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int microsecond = 0,
             bool isUtc = false);

    // The current local wall-clock time.
    static DateTime now();
    // The local (or, with isUtc, the UTC) date-time of a moment given in microseconds since the epoch;
    // ArgumentError for a moment in a year the constructor refuses.
    static DateTime fromMicrosecondsSinceEpoch(std::int64_t microseconds, bool isUtc = false);
    static DateTime fromMillisecondsSinceEpoch(std::int64_t milliseconds, bool isUtc = false);

    // ISO 8601 reader: date ("YYYY-MM-DD" or "YYYYMMDD", years with an optional sign and up to six
    // digits), optionally "T" or a blank and the time ("HH", "HH:MM", "HH:MM:SS" with an optional
    // fraction of the second, digits after the sixth are dropped), optionally "Z" or an offset, which
    // gives the UTC time. Throws ArgumentError for any other text.
    static DateTime parse(std::string_view text);
    static std::optional<DateTime> tryParse(std::string_view text);

    int year() const { return m_year; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    int second() const { return m_second; }
    int millisecond() const { return m_microsecond / 1000; }
    int microsecond() const { return m_microsecond % 1000; }
    // Microseconds within the second (0 to 999999).
    int subSecondMicroseconds() const { return m_microsecond; }
    bool isUtc() const { return m_utc; }

    // The moment in microseconds since the epoch (a local time through the machine's time zone).
    std::int64_t microsecondsSinceEpoch() const;
    std::int64_t millisecondsSinceEpoch() const;
    DateTime toUtc() const;
    DateTime toLocal() const;

    // Moves the wall-clock fields by the given amount (calendar arithmetic, no time-zone rules);
    // ArgumentError when that leaves the years the constructor accepts.
    DateTime addMicroseconds(std::int64_t microseconds) const;

    // "YYYY-MM-DDTHH:MM:SS.mmm", three more digits when the microseconds are not zero, "Z" for UTC;
    // years outside 0 to 9999 as a sign and six digits.
    std::string toIso8601String() const;
    // The same with a blank in place of the "T": the form used in record identities and log lines.
    std::string toString() const;

    bool operator==(const DateTime&) const = default;
    // Same-zone values compare by their fields; a local and a UTC value by their moments.
    std::weak_ordering operator<=>(const DateTime& other) const;

private:
    std::string format(char separator) const;

    std::int32_t m_year = 0;
    std::uint8_t m_month = 1;
    std::uint8_t m_day = 1;
    std::uint8_t m_hour = 0;
    std::uint8_t m_minute = 0;
    std::uint8_t m_second = 0;
    bool m_utc = false;
    std::int32_t m_microsecond = 0;
};

} // namespace hc

template <> struct std::hash<hc::DateTime> {
    std::size_t operator()(const hc::DateTime& value) const noexcept;
};
