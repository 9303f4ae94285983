/*
 * Turns a report's channels and its language map into ready-made strings, leaving fonts, pages and
 * drawing to the layout. Labels are read through one table of keys and member pointers, which
 * serves both the list of required keys and the reading of the map. The statistics and the table
 * rows take their numbers from the same value formatter, so a value looks alike in both. Nothing
 * is kept between calls except the key tables, which are built on first use and then only read.
 */
#include "app/records/pdf_report_data.h"

#include <algorithm>
#include <utility>

#include "app/base/errors.h"
#include "app/protocol/value_texts.h"
#include "app/records/export_texts.h"

namespace hc {

namespace {

using TextMember = std::string ReportTexts::*;

// Pairs each language file key with the member it fills. A new label needs an entry here as well
// as its member: without one the key isn't demanded and the member stays empty. The order of the
// entries decides which missing key is reported first.
const std::vector<std::pair<std::string, TextMember>>& reportTextMembers() {
    static const std::vector<std::pair<std::string, TextMember>> members = {
        {"columnNumber", &ReportTexts::columnNumber},
        {"date", &ReportTexts::date},
        {"columnTime", &ReportTexts::columnTime},
        {"general", &ReportTexts::general},
        {"startTime", &ReportTexts::startTime},
        {"endTime", &ReportTexts::endTime},
        {"numberOfPoints", &ReportTexts::numberOfPoints},
        {"duration", &ReportTexts::duration},
        {"minimum", &ReportTexts::minimum},
        {"maximum", &ReportTexts::maximum},
        {"average", &ReportTexts::average},
        {"norvellGermanyAddress", &ReportTexts::norvellGermanyAddress},
        {"norvellPhoneAndEmail", &ReportTexts::norvellPhoneAndEmail},
        {"generalInformation", &ReportTexts::generalInformation},
        {"name", &ReportTexts::name},
        {"description", &ReportTexts::description},
        {"statistics", &ReportTexts::statistics},
        {"chart", &ReportTexts::chart},
        {"table", &ReportTexts::table},
        {"outsideOfRange", &ReportTexts::outsideOfRange},
        {"errorUnknown", &ReportTexts::errorUnknown},
        {"ok", &ReportTexts::ok},
        {"underVoltage", &ReportTexts::underVoltage},
        {"noSensor", &ReportTexts::noSensor},
        {"serialNumber", &ReportTexts::serialNumber},
        {"email", &ReportTexts::email},
        {"company", &ReportTexts::company},
        {"phoneNumber", &ReportTexts::phoneNumber},
        {"profileData", &ReportTexts::profileData},
    };
    return members;
}

} // namespace

const std::vector<std::string>& reportTextKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> result;
        for (const auto& [key, member] : reportTextMembers()) {
            result.push_back(key);
        }
        return result;
    }();
    return keys;
}

ReportTexts reportTextsFromMap(const Json& map) {
    ReportTexts texts;
    for (const auto& [key, member] : reportTextMembers()) {
        const auto found = map.is_object() ? map.find(key) : map.end();
        // The object test comes first, so for anything but an object the iterator isn't looked at
        // and the first key of the table is the one reported.
        if (!map.is_object() || found == map.end() || !found->is_string()) {
            throw ArgumentError("Report text \"" + key + "\" is missing");
        }
        texts.*member = found->get<std::string>();
    }
    return texts;
}

std::string reportStatusText(SampleError error, const ReportTexts& texts) {
    switch (error) {
    case SampleError::ok:
        return {};
    case SampleError::underVoltage:
        return texts.underVoltage;
    case SampleError::sensorDisconnected:
        return texts.noSensor;
    case SampleError::outOfRange:
        return texts.outsideOfRange;
    case SampleError::unknown:
        return texts.errorUnknown;
    case SampleError::sensorNotPresent:
        return "-";
    }
    // Reached only by a value outside the listed cases; its cell stays blank.
    return {};
}

std::string formatReportValue(double value, ChannelType type) {
    return formatChannelValue(value, type);
}

// Makes one pass over each channel. Points of 4.0 ok, one failed and 2.0 ok give minimum 2.0,
// maximum 4.0 and average 6.0 / 2 = 3.0.
ReportStatistics reportStatistics(const std::vector<ChannelModel>& channels) {
    ReportStatistics statistics;
    std::optional<std::size_t> firstKept;
    std::optional<std::size_t> lastKept;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const auto& points = channels[i].points();
        const ChannelType type = channels[i].channelType.type;
        std::size_t okCount = 0;
        double sum = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
        for (const auto& point : points) {
            if (point.error != SampleError::ok) {
                continue;
            }
            // The first ok point seeds both extremes. Starting from the 0.0 above would report a
            // minimum of 0 for a channel whose values are all positive.
            minimum = okCount == 0 ? point.value : std::min(minimum, point.value);
            maximum = okCount == 0 ? point.value : std::max(maximum, point.value);
            sum += point.value;
            ++okCount;
        }
        // Skipping here avoids dividing by zero, and it means a kept channel has at least one
        // point, which front() and back() below rely on.
        if (okCount == 0) {
            continue;
        }
        // Points that are not ok carry no measurement, so they neither count nor weigh in the average.
        statistics.channels.push_back({i, formatReportValue(minimum, type), formatReportValue(maximum, type),
                                       formatReportValue(sum / static_cast<double>(okCount), type)});
        if (!firstKept) {
            firstKept = i;
        }
        lastKept = i;
    }
    // Both positions are set in the same pass, so testing one covers the other; with a single kept
    // channel they are equal.
    if (lastKept) {
        const auto& last = channels[*lastKept].points();
        const auto& first = channels[*firstKept].points();
        // Size, first and last point include points that are not ok, so the number of points can
        // exceed the count behind the average.
        statistics.general = ReportGeneralStatistics{
            formatExportDateTime(last.front().dateTime), formatExportDateTime(last.back().dateTime),
            std::to_string(last.size()), formatDuration(first.front().dateTime, first.back().dateTime)};
    }
    return statistics;
}

// Rows are matched by position, not by time: row 5 shows each channel's sixth point beside the
// first channel's date and time. Points beyond the first channel's length get no row.
std::vector<std::vector<ReportTableRow>> reportTableSections(const std::vector<ChannelModel>& channels,
                                                             const ReportTexts& texts) {
    std::vector<std::vector<ReportTableRow>> sections;
    if (channels.empty()) {
        return sections;
    }
    const auto& leading = channels.front().points();
    for (std::size_t row = 0; row < leading.size(); ++row) {
        // Row 0 opens the first section, so back() below has one to add to. With 40 rows, sections
        // open at rows 0, 16 and 32 and hold 16, 16 and 8 rows.
        if (row % reportTableRowsPerSection == 0) {
            sections.emplace_back();
        }
        const RecordDataPoint& first = leading[row];
        ReportTableRow line{std::to_string(first.index),
                            formatExportDate(first.dateTime),
                            formatExportTime(first.dateTime, first.highAccuracyTime),
                            {}};
        for (const auto& channel : channels) {
            const auto& points = channel.points();
            if (row >= points.size()) {
                line.cells.emplace_back("-");
            } else if (points[row].error == SampleError::ok) {
                line.cells.push_back(formatReportValue(points[row].value, channel.channelType.type));
            } else {
                line.cells.push_back(reportStatusText(points[row].error, texts));
            }
        }
        sections.back().push_back(std::move(line));
    }
    return sections;
}

} // namespace hc
