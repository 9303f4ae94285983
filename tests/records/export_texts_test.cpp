/*
 * Checks the texts that exports use for dates, times and durations. The tables pair an input with
 * the exact text expected, and the joined date and time is built from the two single texts, so the
 * three formatters have to agree. Durations are measured between a fixed start and that start
 * moved by a number of microseconds.
 */
#include <gtest/gtest.h>

#include "app/records/export_texts.h"

namespace hc {
namespace {

TEST(ExportTexts, DatesAndTimesInTheirFixedForms) {
    struct Case {
        DateTime at;
        bool highAccuracy;
        std::string date;
        std::string time;
    };
    // The fraction is padded to six digits, so 7250 microseconds read .007250, and the year to
    // four, so 987 reads 0987.
    const Case cases[] = {
        {DateTime(2024, 3, 7, 9, 15, 3, 7250), true, "07.03.2024", "09:15:03.007250"},
        {DateTime(2024, 3, 7, 9, 15, 3, 7250), false, "07.03.2024", "09:15:03"},
        {DateTime(2023, 12, 31, 23, 59, 59, 999999), true, "31.12.2023", "23:59:59.999999"},
        {DateTime(987, 1, 1, 0, 0, 0, 0), true, "01.01.0987", "00:00:00.000000"},
        {DateTime(2024, 6, 1, 13, 5, 0, 0, true), false, "01.06.2024", "13:05:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatExportDate(c.at), c.date);
        EXPECT_EQ(formatExportTime(c.at, c.highAccuracy), c.time);
        EXPECT_EQ(formatExportDateTime(c.at, c.highAccuracy), c.date + " - " + c.time);
    }
    // Without the second argument the fraction is left out: 8 characters against 15, the point and
    // six digits making the 7.
    EXPECT_EQ(formatExportTime(DateTime(2024, 3, 7, 9, 15, 3, 7250)).size() + 7,
              formatExportTime(DateTime(2024, 3, 7, 9, 15, 3, 7250), true).size());
}

TEST(ExportTexts, DurationsLeaveOutLeadingUnitsThatAreZero) {
    const DateTime start(2024, 3, 7, 10, 0, 0);
    struct Case {
        std::int64_t microseconds;
        std::string text;
    };
    // Once a unit is not zero, the smaller ones follow even at zero: 172,803 s give 2 days, 0 h, 0
    // min and 3 s. Part seconds are cut, so 999,999 microseconds stay 0 s.
    const Case cases[] = {
        {0, "0 s"},
        {999'999, "0 s"},
        {59'000'000, "59 s"},
        {60'000'000, "1 min 0 s"},
        {3'599'000'000, "59 min 59 s"},
        {3'600'000'000, "1 h 0 min 0 s"},
        {86'399'000'000, "23 h 59 min 59 s"},
        {2 * 86'400'000'000 + 3'000'000, "2 day(s) 0 h 0 min 3 s"},
        {86'400'000'000 + 3'600'000'000 + 61'000'000, "1 day(s) 1 h 1 min 1 s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDuration(start, start.addMicroseconds(c.microseconds)), c.text) << c.microseconds;
    }
    // A span that runs backwards: whole units cut towards zero, then the non-negative remainders
    // (-1 min and -90 s give 59 min 30 s).
    EXPECT_EQ(formatDuration(start, start.addMicroseconds(-90'000'000)), "59 min 30 s");
    // A UTC start and a local end are compared as moments.
    const DateTime utc(2024, 3, 7, 10, 0, 0, 0, true);
    EXPECT_EQ(formatDuration(utc, utc.addMicroseconds(65'000'000).toLocal()), "1 min 5 s");
}

} // namespace
} // namespace hc
