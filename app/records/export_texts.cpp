/*
 * Formats dates and times with padded digits, and spans in whole units. The combined date and time
 * text is built from the two single ones, so a change to either reaches it; the CSV rows write the
 * same texts with their own faster code, which must be kept in step.
 */
#include "app/records/export_texts.h"

#include <cstdint>
#include <cstdio>

namespace hc {
namespace {

std::string twoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// A remainder that is never negative, whatever the sign of the span.
std::int64_t remainderOf(std::int64_t value, std::int64_t by) {
    // In C++ the remainder takes the sign of the left operand: -5 % 60 is -5, which becomes 55
    // here.
    const auto rest = value % by;
    return rest < 0 ? rest + by : rest;
}

} // namespace

std::string formatExportDate(const DateTime& dateTime) {
    char year[16];
    std::snprintf(year, sizeof year, "%04d", dateTime.year());
    return twoDigits(dateTime.day()) + "." + twoDigits(dateTime.month()) + "." + year;
}

std::string formatExportTime(const DateTime& dateTime, bool highAccuracy) {
    std::string text =
        twoDigits(dateTime.hour()) + ":" + twoDigits(dateTime.minute()) + ":" + twoDigits(dateTime.second());
    if (highAccuracy) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%03d%03d", dateTime.millisecond(), dateTime.microsecond());
        text += fraction;
    }
    return text;
}

std::string formatExportDateTime(const DateTime& dateTime, bool highAccuracy) {
    return formatExportDate(dateTime) + " - " + formatExportTime(dateTime, highAccuracy);
}

std::string formatDuration(const DateTime& start, const DateTime& end) {
    constexpr std::int64_t second = 1'000'000;
    const std::int64_t span = end.microsecondsSinceEpoch() - start.microsecondsSinceEpoch();
    const auto days = span / (86400 * second);
    // Each unit is counted over the whole span, then reduced: 90061 s is 1 day, 25 h reduced to 1,
    // 1501 min reduced to 1, and 1 s.
    const auto hours = remainderOf(span / (3600 * second), 24);
    const auto minutes = remainderOf(span / (60 * second), 60);
    const auto seconds = remainderOf(span / second, 60);
    const auto tail = std::to_string(minutes) + " min " + std::to_string(seconds) + " s";
    if (days != 0) {
        return std::to_string(days) + " day(s) " + std::to_string(hours) + " h " + tail;
    }
    if (hours != 0) {
        return std::to_string(hours) + " h " + tail;
    }
    // Zero minutes are dropped only when days and hours are zero too.
    if (minutes == 0) {
        return std::to_string(seconds) + " s";
    }
    return tail;
}

} // namespace hc
