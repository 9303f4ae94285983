/*
 * Implements a date and time value that stores calendar fields, microseconds and a flag for UTC or
 * local time. The public constructor checks the field ranges, and now, parse, the epoch
 * conversions and addMicroseconds build their results through it. UTC values are converted to and
 * from the epoch by day-count arithmetic, local ones by the C library's mktime and localtime_r.
 * Text is read by parseIso, which walks a Cursor over it and reports failure as an empty optional,
 * and is written by format.
 */
#include "app/drivers/date_time.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <tuple>

#include "app/base/errors.h"

namespace hc {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month indexes the table, so it must already be known to lie in 1 to 12. Both callers test
// the month before they ask for its days.
int daysInMonth(std::int64_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
    // negative years, which keeps the year of the era in 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0: 1 March gives 0, and 1 April gives 155 / 5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant moves day 0 from 1 March of year 0 to 1 January 1970. That date has era 4, year
    // of era 369 and day of year 306, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of daysFromCivil, with the same eras and March-based years.
Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The terms take out the leap days so that dividing by 365 gives the year. On the last day of
    // an era, 146096 - 100 + 4 - 1 = 145999 gives year 399; without the final term it would come
    // out as 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // Turns the month counted from March back into 1 to 12. January and February then get their
    // calendar year back by adding one in the line below.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

// Rounds towards minus infinity, where C++ division rounds towards zero: -1 by 1000 gives -1, not
// 0. Times before 1970 need this to land in the right second and day. The divisors used here are
// positive.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

void checkRange(bool ok, const char* what, long long value) {
    if (!ok) {
        throw ArgumentError(std::string("Invalid ") + what + ": " + std::to_string(value));
    }
}

// A small cursor over the text being parsed.
class Cursor {
public:
    // The cursor keeps a view and no copy, so the text must outlive it.
    explicit Cursor(std::string_view text) : m_text(text) {}
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return peekAt(0); }
    char peekAt(std::size_t offset) const {
        // Past the end this returns a null character, so the parser can look ahead without testing
        // the length first.
        return m_pos + offset < m_text.size() ? m_text[m_pos + offset] : '\0';
    }
    bool take(char c) {
        if (peek() == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    std::size_t digitRun() const {
        std::size_t n = 0;
        while (m_pos + n < m_text.size() && isDigit(m_text[m_pos + n])) {
            ++n;
        }
        return n;
    }
    // Reads exactly count digits.
    std::optional<std::int64_t> digits(std::size_t count) {
        // A failed read leaves the position unchanged, and digits beyond the count stay for the
        // next read. Callers ask for six at most, so the value cannot overflow.
        if (digitRun() < count) {
            return std::nullopt;
        }
        std::int64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value = value * 10 + (m_text[m_pos++] - '0');
        }
        return value;
    }
    // Passes over count digits without reading them.
    void skipDigits(std::size_t count) { m_pos += count; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// The defaults stand for parts the text leaves out, so a date alone means midnight in local time.
// A non-zero offset occurs only together with utc set.
struct Parsed {
    std::int64_t year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    bool utc = false;
    int offsetMinutes = 0;
};

// Accepts a date, optionally followed by a time and a zone, with or without separators. Whatever
// does not fit, including leftover characters at the end, gives nullopt. The year is not held
// against the class limits here; the constructor does that.
std::optional<Parsed> parseIso(std::string_view text) {
    Cursor c(text);
    Parsed p;
    int sign = 1;
    if (c.take('-')) {
        sign = -1;
    } else {
        c.take('+');
    }
    // Without separators ("YYYYMMDD") the month and day are the last four digits of the run.
    const std::size_t run = c.digitRun();
    const bool separated = c.peekAt(run) == '-';
    // In "20240131" the run is 8 digits, so the year takes 4; in "2024-01-31" the run is the year
    // itself. With fewer than four digits the subtraction wraps, but the test below looks at run
    // first and rejects the text.
    const std::size_t yearDigits = separated ? run : run - 4;
    if (run < 4 || yearDigits < 4 || yearDigits > 6) {
        return std::nullopt;
    }
    p.year = sign * *c.digits(yearDigits);
    const bool extended = c.take('-');
    auto month = c.digits(2);
    // The separators go together: once a dash follows the year, another must follow the month, so
    // "2024-0131" is refused.
    if (!month || (extended && !c.take('-'))) {
        return std::nullopt;
    }
    auto day = c.digits(2);
    if (!day) {
        return std::nullopt;
    }
    p.month = static_cast<int>(*month);
    p.day = static_cast<int>(*day);
    if (!c.atEnd()) {
        if (!c.take('T') && !c.take(' ')) {
            return std::nullopt;
        }
        auto hour = c.digits(2);
        if (!hour) {
            return std::nullopt;
        }
        p.hour = static_cast<int>(*hour);
        const bool colon = c.take(':');
        // Minutes may follow with or without a colon, or be absent: "T10", "T1030" and "T10:30"
        // all pass. After a colon the two digits are required. Seconds follow the same rule.
        if (colon || c.digitRun() >= 2) {
            auto minute = c.digits(2);
            if (!minute) {
                return std::nullopt;
            }
            p.minute = static_cast<int>(*minute);
            const bool colon2 = c.take(':');
            if (colon2 || c.digitRun() >= 2) {
                auto second = c.digits(2);
                if (!second) {
                    return std::nullopt;
                }
                p.second = static_cast<int>(*second);
                if (c.take('.') || c.take(',')) {
                    const std::size_t n = c.digitRun();
                    if (n == 0) {
                        return std::nullopt;
                    }
                    // The fraction is brought to exactly six digits: "5" becomes 500000, and
                    // "1234567" becomes 123456, cut and not rounded. The surplus digits must still
                    // be passed over, or the zone after them would not be found.
                    std::int64_t micros = *c.digits(n < 6 ? n : 6);
                    for (std::size_t i = n; i < 6; ++i) {
                        micros *= 10;
                    }
                    if (n > 6) {
                        c.skipDigits(n - 6);
                    }
                    p.microsecond = static_cast<int>(micros);
                }
            } else if (colon2) {
                return std::nullopt;
            }
        } else if (colon) {
            return std::nullopt;
        }
        c.take(' ');
        if (c.take('Z') || c.take('z')) {
            p.utc = true;
        } else if (c.peek() == '+' || c.peek() == '-') {
            // The comma expression consumes the plus sign and yields 1. So "+02:00" is stored as
            // 120 minutes and "-0530" as -330.
            const int offsetSign = c.take('-') ? -1 : (c.take('+'), 1);
            auto hours = c.digits(2);
            if (!hours) {
                return std::nullopt;
            }
            std::int64_t minutes = 0;
            const bool offsetColon = c.take(':');
            if (offsetColon || c.digitRun() >= 2) {
                auto m = c.digits(2);
                if (!m) {
                    return std::nullopt;
                }
                minutes = *m;
            }
            if (*hours > 23 || minutes > 59) {
                return std::nullopt;
            }
            // An offset also marks the value as UTC, though the fields still hold the time as
            // written. parse subtracts the offset afterwards.
            p.utc = true;
            p.offsetMinutes = offsetSign * static_cast<int>(*hours * 60 + minutes);
        }
    }
    if (!c.atEnd()) {
        return std::nullopt;
    }
    // The order matters: the month is tested before daysInMonth uses it as an index. Second 60 is
    // refused.
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > daysInMonth(p.year, p.month) || p.hour > 23 ||
        p.minute > 59 || p.second > 59) {
        return std::nullopt;
    }
    return p;
}

void appendPadded(std::string& out, std::int64_t value, int width) {
    char buffer[24];
    // The width counts a minus sign too, so -44 at width 6 would print as "-00044". format
    // therefore writes the sign itself and passes the absolute value.
    const int n = std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
    out.append(buffer, static_cast<std::size_t>(n));
}

} // namespace

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int microsecond,
                   bool isUtc) {
    // The checks run before the fields are stored, since narrowing to eight bits first would let a
    // month of 257 pass as 1. The month also has to be checked before the day, whose limit depends
    // on it.
    checkRange(year >= kMinYear && year <= kMaxYear, "year", year);
    checkRange(month >= 1 && month <= 12, "month", month);
    checkRange(day >= 1 && day <= daysInMonth(year, month), "day", day);
    checkRange(hour >= 0 && hour <= 23, "hour", hour);
    checkRange(minute >= 0 && minute <= 59, "minute", minute);
    checkRange(second >= 0 && second <= 59, "second", second);
    checkRange(microsecond >= 0 && microsecond < kMicrosPerSecond, "microsecond", microsecond);
    m_year = year;
    m_month = static_cast<std::uint8_t>(month);
    m_day = static_cast<std::uint8_t>(day);
    m_hour = static_cast<std::uint8_t>(hour);
    m_minute = static_cast<std::uint8_t>(minute);
    m_second = static_cast<std::uint8_t>(second);
    m_microsecond = microsecond;
    m_utc = isUtc;
}

DateTime DateTime::now() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return fromMicrosecondsSinceEpoch(static_cast<std::int64_t>(ts.tv_sec) * kMicrosPerSecond +
                                      ts.tv_nsec / 1000);
}

DateTime DateTime::fromMillisecondsSinceEpoch(std::int64_t milliseconds, bool isUtc) {
    std::int64_t microseconds = 0;
    // Detects a product that does not fit in 64 bits, so a huge input throws and does not wrap to
    // a wrong date.
    if (__builtin_mul_overflow(milliseconds, 1000, &microseconds)) {
        throw ArgumentError("Time out of range: " + std::to_string(milliseconds));
    }
    return fromMicrosecondsSinceEpoch(microseconds, isUtc);
}

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t microseconds, bool isUtc) {
    // One microsecond before the epoch gives second -1 and a remainder of -1, which becomes
    // 999999. In UTC that is 1969-12-31 23:59:59.999999.
    const std::int64_t seconds = floorDiv(microseconds, kMicrosPerSecond);
    // From the remainder: seconds * kMicrosPerSecond overflows at the ends of the range.
    const std::int64_t remainder = microseconds % kMicrosPerSecond;
    const auto micros = static_cast<int>(remainder < 0 ? remainder + kMicrosPerSecond : remainder);
    if (isUtc) {
        // Rounding down keeps the second of the day in 0 to 86399 for negative times as well, so
        // the hour, minute and second derived from it are in range.
        const std::int64_t days = floorDiv(seconds, 86'400);
        const std::int64_t secondOfDay = seconds - days * 86'400;
        const Civil civil = civilFromDays(days);
        return DateTime(static_cast<int>(civil.year), static_cast<int>(civil.month),
                        static_cast<int>(civil.day), static_cast<int>(secondOfDay / 3600),
                        static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60), micros,
                        true);
    }
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // localtime_r returns null when the year does not fit its structure, for example.
    if (::localtime_r(&t, &local) == nullptr) {
        throw ArgumentError("Time out of range: " + std::to_string(microseconds));
    }
    // tm counts years from 1900 and months from 0. It may also report second 60 for a leap second,
    // which the constructor would refuse, so that is held at 59.
    return DateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    local.tm_sec > 59 ? 59 : local.tm_sec, micros, false);
}

DateTime DateTime::parse(std::string_view text) {
    auto parsed = parseIso(text);
    if (!parsed) {
        throw ArgumentError("Invalid date format " + std::string(text));
    }
    const Parsed& p = *parsed;
    DateTime value(static_cast<int>(p.year), p.month, p.day, p.hour, p.minute, p.second, p.microsecond,
                   p.utc);
    // A time ahead of UTC has to move back: "2024-01-01T00:30+02:00" is first built as 00:30 UTC,
    // then shifted by -120 minutes to 2023-12-31 22:30 UTC.
    if (p.offsetMinutes != 0) {
        value = value.addMicroseconds(-static_cast<std::int64_t>(p.offsetMinutes) * 60 * kMicrosPerSecond);
    }
    return value;
}

std::optional<DateTime> DateTime::tryParse(std::string_view text) {
    // Besides malformed text this covers values the constructor refuses, such as a year outside
    // the class limits. Other exceptions pass through.
    try {
        return parse(text);
    } catch (const ArgumentError&) {
        return std::nullopt;
    }
}

std::int64_t DateTime::microsecondsSinceEpoch() const {
    if (m_utc) {
        const std::int64_t days = daysFromCivil(m_year, m_month, m_day);
        return days * kMicrosPerDay + (m_hour * 3600LL + m_minute * 60LL + m_second) * kMicrosPerSecond +
               m_microsecond;
    }
    std::tm local{};
    local.tm_year = m_year - 1900;
    local.tm_mon = m_month - 1;
    local.tm_mday = m_day;
    local.tm_hour = m_hour;
    local.tm_min = m_minute;
    local.tm_sec = m_second;
    // A negative value asks mktime to find out for itself whether daylight saving time applies on
    // that date.
    local.tm_isdst = -1;
    errno = 0;
    const std::time_t seconds = ::mktime(&local);
    return static_cast<std::int64_t>(seconds) * kMicrosPerSecond + m_microsecond;
}

std::int64_t DateTime::millisecondsSinceEpoch() const {
    // Rounds down, so one microsecond before the epoch is millisecond -1 and not 0.
    return floorDiv(microsecondsSinceEpoch(), 1000);
}

DateTime DateTime::toUtc() const {
    return m_utc ? *this : fromMicrosecondsSinceEpoch(microsecondsSinceEpoch(), true);
}

DateTime DateTime::toLocal() const {
    return m_utc ? fromMicrosecondsSinceEpoch(microsecondsSinceEpoch(), false) : *this;
}

// Moves the clock reading, not the instant: the fields are treated as UTC even for a local value,
// so no daylight saving change enters. Adding 24 hours to a local 12:00 gives 12:00 on the next
// day. The original flag has to be put back afterwards, because the helper call marks its result
// as UTC.
DateTime DateTime::addMicroseconds(std::int64_t microseconds) const {
    const std::int64_t fields = daysFromCivil(m_year, m_month, m_day) * kMicrosPerDay +
                                (m_hour * 3600LL + m_minute * 60LL + m_second) * kMicrosPerSecond +
                                m_microsecond;
    std::int64_t wallClock = 0;
    if (__builtin_add_overflow(fields, microseconds, &wallClock)) {
        throw ArgumentError("Time out of range: " + std::to_string(microseconds) + " microseconds after " +
                            toIso8601String());
    }
    DateTime moved = fromMicrosecondsSinceEpoch(wallClock, true);
    moved.m_utc = m_utc;
    return moved;
}

std::string DateTime::format(char separator) const {
    std::string out;
    out.reserve(32);
    if (m_year >= 0 && m_year <= 9999) {
        appendPadded(out, m_year, 4);
    } else {
        // Years outside 0 to 9999 get a sign and six digits, such as "-000044" or "+012024", a
        // form parseIso reads back.
        out.push_back(m_year < 0 ? '-' : '+');
        appendPadded(out, m_year < 0 ? -static_cast<std::int64_t>(m_year) : m_year, 6);
    }
    out.push_back('-');
    appendPadded(out, m_month, 2);
    out.push_back('-');
    appendPadded(out, m_day, 2);
    out.push_back(separator);
    appendPadded(out, m_hour, 2);
    out.push_back(':');
    appendPadded(out, m_minute, 2);
    out.push_back(':');
    appendPadded(out, m_second, 2);
    out.push_back('.');
    appendPadded(out, m_microsecond / 1000, 3);
    // The last three digits appear only when they are not all zero: 250000 microseconds print as
    // ".250", and 250 print as ".000250".
    if (m_microsecond % 1000 != 0) {
        appendPadded(out, m_microsecond % 1000, 3);
    }
    if (m_utc) {
        out.push_back('Z');
    }
    return out;
}

std::string DateTime::toIso8601String() const {
    return format('T');
}

std::string DateTime::toString() const {
    return format(' ');
}

std::weak_ordering DateTime::operator<=>(const DateTime& other) const {
    // A UTC and a local value are compared as instants, because their fields are not comparable.
    // Two values of the same kind are compared field by field, the largest unit first, without a
    // call to the C library.
    if (m_utc != other.m_utc) {
        return microsecondsSinceEpoch() <=> other.microsecondsSinceEpoch();
    }
    return std::tie(m_year, m_month, m_day, m_hour, m_minute, m_second, m_microsecond) <=>
           std::tie(other.m_year, other.m_month, other.m_day, other.m_hour, other.m_minute, other.m_second,
                    other.m_microsecond);
}

} // namespace hc

std::size_t std::hash<hc::DateTime>::operator()(const hc::DateTime& value) const noexcept {
    // Packs the fields into one number. Each multiplier exceeds the largest value of the field
    // added next (13 for the month, 32 for the day), so two times that differ in a field down to
    // the second never share a number before mixing.
    std::size_t seed = std::hash<std::int64_t>{}(
        ((((static_cast<std::int64_t>(value.year()) * 13 + value.month()) * 32 + value.day()) * 24 +
          value.hour()) *
             60 +
         value.minute()) *
            60 +
        value.second());
    seed ^=
        std::hash<int>{}(value.subSecondMicroseconds()) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    // Flips the lowest bit for UTC, so the same fields hash differently as a UTC and as a local
    // time.
    return seed ^ (value.isUtc() ? 1U : 0U);
}
